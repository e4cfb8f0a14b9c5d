// Ordered decimal blobs and the decimal functions and aggregates of SQL.
#include "server/forms_decimal.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "server/engine_internal.h"

namespace {

// Turns SQL arguments into decimals, computes on them and returns each result as a trimmed blob,
// or as an error text that carries a status. Scalar functions fetch decimal arguments through arg,
// which settles NULL and conversion failures before any arithmetic. The aggregates share one step
// function and keep their state in SQLite's per-group memory until a final function reads it.
// qvs_register_functions binds all this to SQL names on a connection, and qvs_function_status
// recovers the status from the error text.
constexpr int kDivideByZero = -1202;

void fail(sqlite3_context* ctx, int status) { qvs_fn_fail(ctx, status); }
void result_decimal(sqlite3_context* ctx, const decimal_value& d) { qvs_fn_result_decimal(ctx, d); }

// The decimal argument i; false after the result is set (NULL or an error).
bool arg(sqlite3_context* ctx, sqlite3_value** argv, int i, decimal_value* d) {
  int status = 0;
  if (!qvs_decimal_of(argv[i], d, &status)) {
    fail(ctx, status);
    return false;
  }
  if (decimal_is_null(d)) {
    sqlite3_result_null(ctx);
    return false;
  }
  return true;
}

// A blob counts as already being in stored form and passes through byte for byte; other values are
// converted.
void fn_dec(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_BLOB) {
    sqlite3_result_value(ctx, argv[0]);
    return;
  }
  decimal_value d;
  if (arg(ctx, argv, 0, &d)) result_decimal(ctx, d);
}

using binary_op = int (*)(const decimal_value*, const decimal_value*, decimal_value*);

// Declared ahead because avg_final calls it before its definition.
int decimal_divide(const decimal_value* a, const decimal_value* b, decimal_value* r);

// The operation is a template argument because SQLite takes a plain function pointer. The left
// argument is settled first, so a NULL there gives NULL even when the right one would not convert.
template <binary_op op>
void fn_binary(sqlite3_context* ctx, int, sqlite3_value** argv) {
  decimal_value a, b, r;
  if (!arg(ctx, argv, 0, &a) || !arg(ctx, argv, 1, &b)) return;
  int status = op(&a, &b, &r);
  if (status != 0) {
    fail(ctx, status);
    return;
  }
  result_decimal(ctx, r);
}

void fn_neg(sqlite3_context* ctx, int, sqlite3_value** argv) {
  decimal_value d;
  if (!arg(ctx, argv, 0, &d)) return;
  // Sign 1 is positive. Zero keeps its sign, so no negative zero arises that would differ in bytes
  // from zero.
  if (!decimal_is_zero(&d)) d.sign = d.sign == 1 ? 0 : 1;
  result_decimal(ctx, d);
}

void fn_fit(sqlite3_context* ctx, int, sqlite3_value** argv) {
  decimal_value d;
  if (!arg(ctx, argv, 0, &d)) return;
  // Whatever nonzero status the fit returns, the caller sees DECIMAL_E_PRECISION.
  if (decimal_fit_precision(&d, sqlite3_value_int(argv[1])) != 0) {
    fail(ctx, DECIMAL_E_PRECISION);
    return;
  }
  result_decimal(ctx, d);
}

void fn_round(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  decimal_value d;
  if (!arg(ctx, argv, 0, &d)) return;
  int places = argc > 1 ? sqlite3_value_int(argv[1]) : 0;
  int status = decimal_round(&d, places);
  if (status != 0) {
    fail(ctx, status);
    return;
  }
  result_decimal(ctx, d);
}

void fn_trunc(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  decimal_value d;
  if (!arg(ctx, argv, 0, &d)) return;
  decimal_trunc(&d, argc > 1 ? sqlite3_value_int(argv[1]) : 0);
  result_decimal(ctx, d);
}

// qv_to(x, type, length[, from type, from length]): x in the SQLite form of a
// column type, through the type's stored form, so that range and precision
// are those of a column. The from type is the one x's SQLite form does not
// tell (a DATE is an integer, a MONEY a decimal blob).
void fn_to(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  const auto* session = static_cast<const qvs_engine_context*>(sqlite3_user_data(ctx));
  qvs_engine_column type;
  type.type = static_cast<int16_t>(sqlite3_value_int(argv[1]) & 0xFF);
  type.length = static_cast<int16_t>(sqlite3_value_int(argv[2]));
  const int t = type.type & SQLT_TYPE_MASK;
  // Read as unsigned, so a length word with its top bit set does not turn negative.
  const int w = static_cast<uint16_t>(type.length);
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL || t == SQLT_BYTE || t == SQLT_TEXT) {
    sqlite3_result_value(ctx, argv[0]);
    return;
  }
  value_record r;
  if (argc == 5)
    qvs_value_of_sql(argv[0], sqlite3_value_int(argv[3]) & SQLT_TYPE_MASK,
                     static_cast<uint16_t>(sqlite3_value_int(argv[4])), &r);
  else
    qvs_value_of_sql(argv[0], t, w, &r);
  // Characters are cut before the conversion below, while the value is still a record; without a
  // session nothing is cut.
  if (session) qvs_fit_db_chars(&r, t, w, *session);
  unsigned char form[512];
  int size = sqltype_column_size(t, w);
  // A type whose form has no positive size, or does not fit the 512-byte buffer, gives the
  // argument back unconverted.
  if (size <= 0 || size > static_cast<int>(sizeof form)) {
    sqlite3_result_value(ctx, argv[0]);
    return;
  }
  int status = value_convert(&r, form, t, w, sizeof form);
  if (status != 0) {
    fail(ctx, status);
    return;
  }
  qvs_sql_value v;
  qvs_failure f;
  if (!qvs_form_to_sql(type, form, static_cast<std::size_t>(size), &v, &f)) {
    // This step fails with a table row rather than a status, so the row's code takes the status's
    // place in the error text.
    fail(ctx, qvs_error(f.id).code);
    return;
  }
  qvs_sql_result(ctx, v);
}

// SUM and AVG: the exact sum and the count of the values that are not NULL.
struct sum_state {
  // SQLite zero-fills this memory on a group's first step, so a new group begins not started, with
  // status 0 and count 0.
  bool started;
  int status;
  int64_t count;
  decimal_value sum;
};

void agg_step(sqlite3_context* ctx, int, sqlite3_value** argv) {
  auto* s = static_cast<sum_state*>(sqlite3_aggregate_context(ctx, sizeof(sum_state)));
  // The first failure sticks: later rows are skipped and the final function reports it.
  if (s == nullptr || s->status != 0) return;
  decimal_value d;
  int status = 0;
  if (!qvs_decimal_of(argv[0], &d, &status)) {
    s->status = status;
    return;
  }
  // NULLs leave both sum and count alone, so AVG divides by the number of values, not of rows.
  if (decimal_is_null(&d)) return;
  // The first value is copied rather than added, so the zero-filled sum is never used as an
  // operand.
  if (!s->started) {
    s->sum = d;
    s->started = true;
  } else {
    decimal_value r;
    s->status = decimal_add(&s->sum, &d, &r);
    s->sum = r;
  }
  ++s->count;
}

void sum_final(sqlite3_context* ctx) {
  // Size 0 asks for existing state without allocating any; it is null when no row was stepped, and
  // SUM is then NULL.
  auto* s = static_cast<sum_state*>(sqlite3_aggregate_context(ctx, 0));
  if (s == nullptr || !s->started) {
    // Not started but with a status means the first value that was not NULL failed to convert.
    if (s != nullptr && s->status != 0) fail(ctx, s->status);
    else sqlite3_result_null(ctx);
    return;
  }
  if (s->status != 0) {
    fail(ctx, s->status);
    return;
  }
  result_decimal(ctx, s->sum);
}

// For 1, NULL and 2 the sum is 3 and the count 2, giving 1.5. A group without values ends in NULL
// before the division, so the count is never a zero divisor.
void avg_final(sqlite3_context* ctx) {
  auto* s = static_cast<sum_state*>(sqlite3_aggregate_context(ctx, 0));
  if (s == nullptr || !s->started || s->status != 0) {
    if (s != nullptr && s->status != 0) fail(ctx, s->status);
    else sqlite3_result_null(ctx);
    return;
  }
  decimal_value n, r;
  qvs_decimal_from_int64(s->count, &n);
  int status = decimal_divide(&s->sum, &n, &r);
  if (status != 0) {
    fail(ctx, status);
    return;
  }
  result_decimal(ctx, r);
}

// Long division in base 100 to the 16 digits a decimal holds.
int decimal_divide(const decimal_value* a, const decimal_value* b, decimal_value* r) {
  if (decimal_is_null(a) || decimal_is_null(b)) {
    decimal_set_null(r);
    return 0;
  }
  // Tested before the zero numerator, so 0/0 is an error too. The subtraction loop below would not
  // end with a zero divisor.
  if (decimal_is_zero(b)) {
    decimal_set_null(r);
    return kDivideByZero;
  }
  if (decimal_is_zero(a)) {
    decimal_set_zero(r);
    return 0;
  }
  // Numerator and divisor as digit arrays; quotient digits one by one.
  const int n = DECIMAL_MAX_DIGITS + 2;
  int num[2 * DECIMAL_MAX_DIGITS + 4] = {};
  for (int i = 0; i < a->count; ++i) num[i] = a->digits[i];
  unsigned char q[DECIMAL_MAX_DIGITS + 2] = {};
  // rem holds the running remainder in base 100, most significant first.
  std::vector<int> rem;
  auto rem_ge = [&](void) {
    // rem >= b (b with count digits), both as integers.
    std::size_t len = rem.size();
    std::size_t lead = 0;
    while (lead < len && rem[lead] == 0) ++lead;
    std::size_t rl = len - lead;
    auto bl = static_cast<std::size_t>(b->count);
    // With leading zeros skipped, the longer number is the larger. This relies on b's first digit
    // not being zero.
    if (rl != bl) return rl > bl;
    for (std::size_t i = 0; i < bl; ++i)
      if (rem[lead + i] != b->digits[i]) return rem[lead + i] > b->digits[i];
    return true;
  };
  // Subtracts b from the right with borrow. Called only when rem >= b, so no borrow is left over
  // at the end.
  auto rem_sub = [&](void) {
    int borrow = 0;
    std::size_t len = rem.size();
    for (std::size_t i = 0; i < len; ++i) {
      std::size_t ri = len - 1 - i;
      int bd = i < static_cast<std::size_t>(b->count) ? b->digits[b->count - 1 - i] : 0;
      int v = rem[ri] - bd - borrow;
      borrow = v < 0 ? 1 : 0;
      rem[ri] = v + 100 * borrow;
    }
  };
  // The quotient's exponent: digits before the point of a less those of b.
  int got = 0;
  int lead_zero = 0;
  bool seen = false;
  // Yields two digits more than a decimal holds and leaves the excess to decimal_normalize. Once
  // a's digits run out, zeros are brought down.
  for (int step = 0; got < n && step < 2 * DECIMAL_MAX_DIGITS + 4; ++step) {
    rem.push_back(step < a->count ? num[step] : 0);
    int digit = 0;
    // rem is below b before each new digit is brought down, so at most 99 subtractions follow and
    // the count fits one base-100 digit.
    while (rem_ge()) {
      rem_sub();
      ++digit;
    }
    // Leading zeros are counted, not stored, and lower the exponent. For 1/3, step 0 has 1 < 3, so
    // lead_zero is 1; step 1 has 100, giving digit 33 and remainder 1. The exponent is 1 - 1 + 1 -
    // 1 = 0, thus 0.3333...
    if (!seen && digit == 0) {
      ++lead_zero;
      continue;
    }
    seen = true;
    q[got++] = static_cast<unsigned char>(digit);
  }
  // a = 0.A x 100^ea, b = 0.B x 100^eb; A/B as integers taken digit by digit
  // makes the quotient 0.q x 100^(ea - eb + count_b - lead_zero).
  int exponent = a->exponent - b->exponent + b->count - lead_zero;
  int sign = a->sign == b->sign ? 1 : 0;
  return decimal_normalize(r, sign, exponent, q, got);
}

}  // namespace

void qvs_fn_fail(sqlite3_context* ctx, int status) {
  std::string text = "qvs:" + std::to_string(status);
  // SQLite copies the message, so the local string may go afterwards.
  sqlite3_result_error(ctx, text.c_str(), -1);
}

void qvs_fn_result_decimal(sqlite3_context* ctx, const decimal_value& d) {
  if (decimal_is_null(&d)) {
    sqlite3_result_null(ctx);
    return;
  }
  std::string blob = qvs_decimal_blob(d);
  // SQLITE_TRANSIENT makes SQLite copy the bytes before blob is destroyed.
  sqlite3_result_blob(ctx, blob.data(), static_cast<int>(blob.size()), SQLITE_TRANSIENT);
}

std::string qvs_decimal_blob(const decimal_value& d) {
  std::string blob;
  qvs_decimal_blob_into(d, &blob);
  return blob;
}

// Trailing zero digits are dropped so that equal numbers give equal bytes: digits 1, 50, 0 are
// stored as the head byte and two digits.
void qvs_decimal_blob_into(const decimal_value& d, std::string* blob) {
  unsigned char bytes[DECIMAL_MAX_DIGITS + 1];
  int count = d.count;
  while (count > 0 && d.digits[count - 1] == 0) --count;
  decimal_store(&d, bytes, count + 1);
  blob->assign(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(count + 1));
}

void qvs_decimal_from_int64(int64_t v, decimal_value* d) {
  // Ten base-100 digits suffice, as a 64-bit magnitude has at most 19 decimal digits here.
  unsigned char digits[10];
  // Negating as unsigned keeps the smallest int64, whose magnitude has no signed counterpart, well
  // defined.
  uint64_t m = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  int n = 0;
  unsigned char rev[10];
  while (m > 0) {
    rev[n++] = static_cast<unsigned char>(m % 100);
    m /= 100;
  }
  // Remainders come lowest first and are reversed: 12345 gives 45, 23, 1, then digits 1, 23, 45
  // with exponent 3.
  for (int i = 0; i < n; ++i) digits[i] = rev[n - 1 - i];
  decimal_normalize(d, v < 0 ? 0 : 1, n, digits, n);
}

std::size_t qvs_decimal_digits_end(const unsigned char* form, std::size_t n) {
  if (n < 2 || n - 1 > static_cast<std::size_t>(DECIMAL_MAX_DIGITS)) return 0;
  std::size_t last = 0;
  for (std::size_t i = 1; i < n; ++i) {
    if (form[i] > 99) return 0;
    if (form[i] != 0) last = i;
  }
  if (last == 0) return 0;
  // A negative form's digits are complemented: a leading 99 stands for 0
  // unless the digit is the last one.
  const bool positive = (form[0] & 0x80) != 0;
  // Hex 3E 63 00 is -1: its last nonzero digit is 99, so the result is 2. In 3E 63 05 the 99
  // precedes another digit and stands for a leading zero, so the result is 0.
  const bool leading_zero = positive ? form[1] == 0 : form[1] == 99 && last > 1;
  return leading_zero ? 0 : last + 1;
}

bool qvs_decimal_of(sqlite3_value* v, decimal_value* d, int* status) {
  *status = 0;
  switch (sqlite3_value_type(v)) {
    case SQLITE_NULL:
      decimal_set_null(d);
      return true;
    case SQLITE_INTEGER:
      qvs_decimal_from_int64(sqlite3_value_int64(v), d);
      return true;
    case SQLITE_FLOAT:
      *status = decimal_from_double(sqlite3_value_double(v), d);
      return *status == 0;
    case SQLITE_BLOB:
      *status = decimal_load(static_cast<const unsigned char*>(sqlite3_value_blob(v)),
                             sqlite3_value_bytes(v), d);
      return *status == 0;
    default: {
      const char* text = reinterpret_cast<const char*>(sqlite3_value_text(v));
      // Asked for after sqlite3_value_text, which may change the encoding and with it the length.
      int n = sqlite3_value_bytes(v);
      // Blank text counts as NULL, not as a conversion error.
      if (text == nullptr || text_is_blank(text)) {
        decimal_set_null(d);
        return true;
      }
      *status = text_to_decimal(text, n, d);
      return *status == 0;
    }
  }
}

// Undoes qvs_fn_fail: "qvs:-1202" gives -1202, while SQLite's own messages lack the prefix and
// give 0.
int qvs_function_status(const char* message) {
  if (message == nullptr || std::strncmp(message, "qvs:", 4) != 0) return 0;
  return std::atoi(message + 4);
}

bool qvs_register_functions(sqlite3* db, const qvs_engine_context* session) {
  struct scalar {
    const char* name;
    int args;
    void (*fn)(sqlite3_context*, int, sqlite3_value**);
  };
  static const scalar kScalars[] = {
      {"qv_dec", 1, fn_dec},
      {"qv_add", 2, fn_binary<decimal_add>},
      {"qv_sub", 2, fn_binary<decimal_sub>},
      {"qv_mul", 2, fn_binary<decimal_mul>},
      {"qv_div", 2, fn_binary<decimal_divide>},
      {"qv_neg", 1, fn_neg},
      {"qv_fit", 2, fn_fit},
      {"qv_to", 3, fn_to},
      {"qv_to", 5, fn_to},
      {"qv_round", 1, fn_round},
      {"qv_round", 2, fn_round},
      {"qv_trunc", 1, fn_trunc},
      {"qv_trunc", 2, fn_trunc},
  };
  const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
  for (const scalar& s : kScalars) {
    // qv_to cuts character values by the session's database code set.
    void* data = s.fn == fn_to ? const_cast<qvs_engine_context*>(session) : nullptr;
    // The session pointer is registered without a destructor and stays the caller's; it must
    // remain valid while db can run qv_to.
    if (sqlite3_create_function_v2(db, s.name, s.args, flags, data, s.fn, nullptr, nullptr,
                                   nullptr) != SQLITE_OK)
      return false;
  }
  // Both aggregates accumulate alike and differ only in the final function.
  return sqlite3_create_function_v2(db, "qv_sum", 1, flags, nullptr, nullptr, agg_step,
                                    sum_final, nullptr) == SQLITE_OK &&
         sqlite3_create_function_v2(db, "qv_avg", 1, flags, nullptr, nullptr, agg_step,
                                    avg_final, nullptr) == SQLITE_OK;
}
