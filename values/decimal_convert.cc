// Conversions between decimals and 16-bit, 32-bit and floating-point numbers.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "locale/zm.h"
#include "values/values.h"

// A null double is the pattern of all one bits. That pattern is a NaN, so it is copied in as bits
// and not written as a number.
double double_null() {
  uint64_t bits = ~uint64_t{0};
  double v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

// Compares bits because a NaN is unequal even to itself; a NaN with other bits is not null.
bool double_is_null(double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return bits == ~uint64_t{0};
}

float float_null() {
  uint32_t bits = ~uint32_t{0};
  float v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

bool float_is_null(float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return bits == ~uint32_t{0};
}

int decimal_from_long(int32_t v, decimal_value* result) {
  if (v == INT32_MIN) {
    decimal_set_null(result);
    return 0;
  }
  // Negating in unsigned arithmetic keeps the step free of signed overflow.
  uint32_t magnitude = v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
  unsigned char digits[5];
  // Five pairs hold the ten digits of the largest magnitude. 1234 gives 0, 0, 0, 12, 34 with
  // exponent 5, and normalization drops the leading zero pairs.
  for (int i = 4; i >= 0; --i) {
    digits[i] = static_cast<unsigned char>(magnitude % 100);
    magnitude /= 100;
  }
  return decimal_normalize(result, v < 0 ? 0 : 1, 5, digits, 5);
}

int decimal_from_short(int16_t v, decimal_value* result) {
  // The short null must be caught before widening, since -32768 is an ordinary 32-bit number.
  if (v == INT16_MIN) {
    decimal_set_null(result);
    return 0;
  }
  return decimal_from_long(v, result);
}

int decimal_to_long(const decimal_value* d, int32_t* result) {
  if (decimal_is_null(d)) {
    *result = INT32_MIN;
    return 0;
  }
  // Five pairs before the point are ten digits, which also keeps the 64-bit sum below far from
  // overflow.
  if (d->exponent > 5) return DECIMAL_E_OVERFLOW;
  int64_t magnitude = 0;
  // Pairs past count are zeros that are not held: 1200 is the single pair 12 with exponent 2, so
  // the loop forms 12 * 100 + 0.
  for (int i = 0; i < d->exponent; ++i)
    magnitude = magnitude * 100 + (i < d->count ? d->digits[i] : 0);
  bool has_fraction = d->exponent > 0 && d->count > d->exponent;
  // The fraction is cut off, yet 2147483647.5 is refused because it lies above the range.
  // -2147483648 is refused too, as its pattern means null.
  if (magnitude > INT32_MAX || (magnitude == INT32_MAX && has_fraction)) return DECIMAL_E_OVERFLOW;
  *result = static_cast<int32_t>(d->sign == 0 ? -magnitude : magnitude);
  return 0;
}

namespace {

// Rounds v to `significant` decimal digits and makes a decimal of them.
int decimal_from_binary(double v, int significant, decimal_value* result) {
  if (double_is_null(v)) {
    decimal_set_null(result);
    return 0;
  }
  if (!std::isfinite(v)) {
    decimal_set_null(result);
    return DECIMAL_E_OVERFLOW;
  }
  if (v == 0) {
    decimal_set_zero(result);
    return 0;
  }
  char text[40];
  auto r = std::to_chars(text, text + sizeof text, std::fabs(v), std::chars_format::scientific,
                         significant - 1);
  *r.ptr = '\0';
  // text is "d.ddd...e[+-]xx"
  char digit_chars[DECIMAL_MAX_DIGITS + 2];
  int n = 0;
  digit_chars[n++] = text[0];
  const char* p = text + 1;
  if (*p == '.') {
    for (++p; *p >= '0' && *p <= '9'; ++p) digit_chars[n++] = *p;
  }
  int exp10 = 0;
  // from_chars takes a minus sign but no plus, so a plus is skipped along with the 'e'.
  std::from_chars(p + (p[1] == '+' ? 2 : 1), r.ptr, exp10);
  int q = exp10 + 1;  // the value is 0.digits times 10 to q
  unsigned char digits[DECIMAL_MAX_DIGITS + 1];
  int count = 0;
  int i = 0;
  // Pairs must line up with the decimal point, so an odd q puts one digit alone in the first pair.
  // 123.456 has q = 3 and gives 1, 23, 45, 60.
  if (q & 1) digits[count++] = static_cast<unsigned char>(digit_chars[i++] - '0');
  for (; i < n; i += 2) {
    int hi = digit_chars[i] - '0';
    int lo = i + 1 < n ? digit_chars[i + 1] - '0' : 0;
    digits[count++] = static_cast<unsigned char>(hi * 10 + lo);
  }
  // Half of q rounded up, also below zero: q = 3 gives 2, q = -3 gives -1.
  int exponent = q >= -1 ? (q + 1) / 2 : -((-(q + 1) + 1) / 2);
  return decimal_normalize(result, v < 0 ? 0 : 1, exponent, digits, count);
}

}  // namespace

int decimal_from_double(double v, decimal_value* result) {
  return decimal_from_binary(v, 16, result);
}

// The argument is a double, so null here is the double pattern, not the one float_null makes.
int decimal_from_float(double v, decimal_value* result) {
  return decimal_from_binary(v, 8, result);
}

int decimal_to_double(const decimal_value* d, double* result) {
  if (decimal_is_null(d)) {
    *result = double_null();
    return 0;
  }
  int status = locale_ensure_init();
  if (status < 0) return status;
  // "[-]0.<digit pairs>e<2 x exponent>", read correctly rounded.
  char text[8 + 2 * DECIMAL_MAX_DIGITS + 8];
  char* p = text;
  if (d->sign == 0) *p++ = '-';
  *p++ = '0';
  *p++ = '.';
  if (d->count <= 0) *p++ = '0';
  for (int i = 0; i < d->count; ++i) {
    *p++ = static_cast<char>('0' + d->digits[i] / 10);
    *p++ = static_cast<char>('0' + d->digits[i] % 10);
  }
  *p++ = 'e';
  p = std::to_chars(p, text + sizeof text, 2 * d->exponent).ptr;
  double v = 0;
  auto r = std::from_chars(text, p, v);
  if (r.ec != std::errc() || r.ptr != p || !std::isfinite(v)) return DECIMAL_E_OVERFLOW;
  *result = v;
  return 0;
}
