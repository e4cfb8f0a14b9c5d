// DECIMAL numbers, number text, and the money and number settings with
// money text.
#pragma once

#include <cstddef>
#include <cstdint>

#include "values/value_status.h"

// A base-100 floating decimal: 0.d1 d2 ... dn times 100 to the exponent.
struct decimal_value {
  int16_t exponent;  // -64..63; zero has -64
  int16_t sign;      // 1 positive (and zero), 0 negative, -1 null
  int16_t count;     // digits in use, 0..16
  unsigned char digits[16];
};
constexpr int DECIMAL_MAX_DIGITS = 16;
constexpr int DECIMAL_MAX_STORED = 18;  // bytes of a stored form that carry meaning
constexpr int DECIMAL_MIN_EXPONENT = -64;
constexpr int DECIMAL_MAX_EXPONENT = 63;
constexpr int DECIMAL_FLOATING_SCALE = 255;

void decimal_set_null(decimal_value* d);
void decimal_set_zero(decimal_value* d);
bool decimal_is_null(const decimal_value* d);
bool decimal_is_zero(const decimal_value* d);

// Builds a normalized decimal from raw base-100 digits (which may alias
// result's digits). Overflow gives a null and -1200, underflow zero and -1201.
int decimal_normalize(decimal_value* result, int sign, int exponent, const unsigned char* digits,
                      int count);

// Stored column form: (precision + (scale & 1) + 3) / 2 bytes for a column.
int decimal_stored_size(int precision_word);
// Reads n bytes (reads nothing past them); a digit byte above 99 is not a
// number: null and -1213.
int decimal_load(const unsigned char* bytes, int n, decimal_value* result);
// Writes exactly n bytes, rounding half away from zero at the last byte.
// A rounding carry past the largest exponent writes a null and gives -1200.
int decimal_store(const decimal_value* d, unsigned char* bytes, int n);

int decimal_add(const decimal_value* a, const decimal_value* b, decimal_value* result);
int decimal_sub(const decimal_value* a, const decimal_value* b, decimal_value* result);
int decimal_mul(const decimal_value* a, const decimal_value* b, decimal_value* result);
// In place; places may be negative. Rounding is half away from zero; a
// rounding overflow gives a null and -1200.
int decimal_round(decimal_value* d, int places);
void decimal_trunc(decimal_value* d, int places);
// -1, 0, 1; -2 when either is null.
int decimal_compare(const decimal_value* a, const decimal_value* b);

int decimal_prec_scale(const decimal_value* d);
int decimal_precision_word(const decimal_value* d);
// Rounds d to fit a column of the precision word: 0, or -1 when its integer
// digits do not fit (d is then left as it was).
int decimal_fit_precision(decimal_value* d, int precision_word);

int decimal_from_short(int16_t v, decimal_value* result);
int decimal_from_long(int32_t v, decimal_value* result);
int decimal_to_long(const decimal_value* d, int32_t* result);
// 16 (double) and 8 (float) significant digits; NaN and infinities give a
// null and -1200; the float null (all bytes 0xFF) gives a null and 0.
int decimal_from_double(double v, decimal_value* result);
int decimal_from_float(double v, decimal_value* result);
int decimal_to_double(const decimal_value* d, double* result);

// The float null: a double whose eight bytes are all 0xFF.
double double_null();
bool double_is_null(double v);
float float_null();
bool float_is_null(float v);

// Number text with the thread's numeric decimal separator.
int text_to_double(const char* text, double* result);
int text_to_decimal(const char* text, int length, decimal_value* result);
// Number text of SQL: '.' is the point whatever the settings, and no
// thousands separators.
int sql_number_to_decimal(const char* text, int length, decimal_value* result);
int text_to_short(const char* text, int32_t* result);
int text_to_long(const char* text, int32_t* result);
int text_is_blank(const char* text);

// Digit string of d in the thread's number text buffer (valid until the
// thread's next call): mode 0 gives n significant digits, mode 2 n digits
// after the point, rounded half away from zero at the last one.
constexpr int DIGITS_SIGNIFICANT = 0;
constexpr int DIGITS_PLACES = 2;
const char* decimal_digits(const decimal_value* d, int n, int* point, int* negative, int mode);

// Fill a field of `width` bytes (no terminator written).
int decimal_to_fixed_text(const decimal_value* d, char* field, int width, int places);
// The same field, and in *length the bytes before its trailing blanks.
int decimal_to_fixed_text_length(const decimal_value* d, char* field, int width, int places,
                                 int* length);
int decimal_to_float_text(const decimal_value* d, char* field, int width, int places);
int decimal_to_exponent_text(const decimal_value* d, char* field, int width, int point,
                             int negative);
// Display text of a double in `width` bytes, NUL-terminated; null on failure
// with the thread's last conversion status set.
char* double_to_text(double v, char* out, int width, int double_flag);
void localize_decimal_point(char* text, int size);

// --- Money and number settings and money text --------------------------------

// The thread's separators and currency symbols, filled once per thread on
// first use from DBMONEY or from the client locale, and refreshed only when
// the thread is given settings of its own (values_thread_environment).
struct money_format {
  char back_symbol[65];
  char front_symbol[65];
  int8_t state;         // 0 not read yet, 1 from DBMONEY, 2 from the locale
  char decimal_sep[5];  // numeric decimal separator, one character
  int32_t decimal_sep_len;
  int32_t decimal_sep_width;
  char thousands_sep[5];  // possibly empty
  int32_t thousands_sep_len;
  char currency_symbol[65];  // the locale's
  char mon_decimal_sep[5];
  int32_t mon_decimal_sep_len;
  int32_t mon_decimal_sep_width;
  char mon_thousands_sep[5];
  int32_t mon_thousands_sep_len;
  int8_t frac_digits;
  int8_t symbol_precedes;
};

// Fills the calling thread's record unless it is read already.
void money_settings_init();
// The calling thread's record, read on first use.
const money_format& money_settings();
// Copies the client locale's numeric and monetary settings into m.
void money_locale_settings(money_format* m);
int money_prefix_len();
int money_suffix_len();
// The locale's fraction digits of money, at most 32.
int money_frac_digits();
// Front symbol + number with each numeric decimal separator replaced by the
// monetary one + back symbol into out (size bytes with the terminator): 0, or
// -1207 when it does not fit (out is then empty).
int money_text_decorate(const char* number, char* out, size_t size);
// The plain number text of a money text of length bytes: 0, or -1207.
int money_text_strip(const char* text, int length, char* out, size_t size);
