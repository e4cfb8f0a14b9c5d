// DECIMAL, MONEY, DATETIME and INTERVAL values in SQLite: a blob of the
// decimal's stored form in as many bytes as its digits need, which sorts
// and compares by memcmp as the numbers do. The value library's decimal
// arithmetic is registered as SQL functions and aggregates over them.
#pragma once

#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "values/values.h"

std::string qvs_decimal_blob(const decimal_value& d);
// The same into blob, whose room is used again.
void qvs_decimal_blob_into(const decimal_value& d, std::string* blob);
void qvs_decimal_from_int64(int64_t v, decimal_value* d);
// The bytes of a decimal's stored form (sign and exponent byte, then base-100
// digits, complemented when negative) up to its last digit that is not zero,
// when the form is canonical: no digit above 99, at most DECIMAL_MAX_DIGITS
// of them, and the first not zero. 0 for any other form, zero included.
std::size_t qvs_decimal_digits_end(const unsigned char* form, std::size_t n);
// The decimal of any SQLite value (text read as a number); false when it is
// none, with the value library's status.
bool qvs_decimal_of(sqlite3_value* v, decimal_value* d, int* status);

// A function's failure ("qvs:<status>") and its decimal result (NULL for a
// null decimal).
void qvs_fn_fail(sqlite3_context* ctx, int status);
void qvs_fn_result_decimal(sqlite3_context* ctx, const decimal_value& d);

// The functions: qv_dec(x), qv_add, qv_sub, qv_mul, qv_div, qv_neg, qv_fit(x,
// precision word), qv_to(x, type, length word), qv_round(x, n), qv_trunc(x, n),
// qv_sum and qv_avg. A failure is the error text "qvs:<status>". qv_to cuts
// a character value to the characters of the session's database code set.
struct qvs_engine_context;
bool qvs_register_functions(sqlite3* db, const qvs_engine_context* session);
// The status of a function's error text, 0 when the text is none of them.
int qvs_function_status(const char* message);
