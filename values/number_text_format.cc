// Decimals and doubles to text: digit strings, fixed, float and exponent
// fields, display text of doubles, and the localized decimal point.
#include <charconv>
#include <cmath>
#include <cstring>
#include <vector>

#include "locale/zm.h"
#include "values/digit_pairs.h"
#include "values/number_text_internal.h"
#include "values/values.h"

namespace {

// The thread's number text buffer: the digit string of the last call.
thread_local std::vector<char> digit_buffer;
constexpr int MAX_DIGIT_STRING = 1 << 16;

int decimal_places_held(const decimal_value* d) {
  if (d->count <= 0) return 1;
  int places = (d->count - d->exponent) * 2;
  if (d->digits[d->count - 1] % 10 == 0) --places;
  return places < 1 ? 1 : places;
}

// Whether one of the first count digits is not 0.
bool has_nonzero(const char* digits, int count) {
  for (int i = 0; i < count && digits[i]; ++i) {
    if (digits[i] != '0') return true;
  }
  return false;
}

// A decimal's digits as characters, without the leading 0 of its first
// pair, and the point's place among them.
struct digit_run {
  char all[2 * DECIMAL_MAX_DIGITS];
  const char* digits;
  int length;
  int point;
  int negative;
};

void load_run(const decimal_value* d, digit_run* r) {
  int len = 0;
  int count = d->count > 0 ? d->count : 0;
  for (int i = 0; i < count; ++i) {
    r->all[len++] = static_cast<char>('0' + d->digits[i] / 10);
    r->all[len++] = static_cast<char>('0' + d->digits[i] % 10);
  }
  int q = count == 0 ? 0 : d->exponent * 2;
  int start = 0;
  if (len > 0 && r->all[0] == '0') {
    start = 1;
    --q;
  }
  r->digits = r->all + start;
  r->length = len - start;
  r->point = q;
  r->negative = d->sign == 0 && count > 0;
}

// The digits a string of n (at most MAX_DIGIT_STRING) holds: n places
// and the point's distance either way count, since below 0.1 the string
// runs past the last place shown, which is then cut rather than rounded.
int run_length(const digit_run& r, int n, int mode) {
  if (mode == DIGITS_PLACES) n += r.point < 0 ? -r.point : r.point;
  return n > MAX_DIGIT_STRING ? MAX_DIGIT_STRING : n;
}

// The first n digits of the run rounded into out (n + 2 bytes), ended by a
// NUL; returns the point, one place further on a carry out of the first
// digit.
int round_run(const digit_run& r, int n, int mode, char* out) {
  std::memset(out, '0', static_cast<std::size_t>(n) + 2);
  std::memcpy(out, r.digits, static_cast<std::size_t>(r.length < n ? r.length : n));
  int q = r.point;
  if (r.length > n && r.digits[n] >= '5') {
    int i = n - 1;
    while (i >= 0 && out[i] == '9') out[i--] = '0';
    if (i >= 0) {
      ++out[i];
    } else {
      // Carry out of the first digit: "1" and zeros.
      out[0] = '1';
      for (int j = 1; j <= n; ++j) out[j] = '0';
      ++q;
      if (mode == DIGITS_PLACES) ++n;
    }
  }
  out[n] = '\0';
  return q;
}

// Room for the digit strings of common fields, kept on the stack.
constexpr int LOCAL_DIGITS = 128;

int exponent_overhead(int negative, int e) {
  return (negative ? 1 : 0) + 4 + (e < 0 ? 1 : 0) + (e < -99 || e > 99 ? 1 : 0);
}

int fill_field(const decimal_value* d, char* field, int width, int places, bool float_form) {
  if (width <= 0) return decimal_is_null(d) ? 0 : -1;
  std::memset(field, ' ', width);
  if (decimal_is_null(d)) return 0;
  const money_format& ms = money_settings();
  const int sep_len = ms.decimal_sep_len;
  if (places < 0) places = decimal_places_held(d);
  // More places than the field holds only matter beyond the smallest point
  // position (-128), so a bound keeps the counts small.
  if (places > width + 256) places = width + 256;
  digit_run run;
  load_run(d, &run);
  char local[LOCAL_DIGITS];
  for (;;) {
    int q = 0;
    int negative = run.negative;
    const char* digits = local;
    if (int n = run_length(run, places, DIGITS_PLACES); n + 2 <= LOCAL_DIGITS)
      q = round_run(run, n, DIGITS_PLACES, local);
    else
      digits = decimal_digits(d, places, &q, &negative, DIGITS_PLACES);
    if (digits == nullptr) return VALUE_E_NOMEM;
    bool show_sign = negative && has_nonzero(digits, q + places);
    int need = (show_sign ? 1 : 0) + (q > 1 ? q : 1) + (places > 0 ? places + sep_len : 0);
    if (need > width) {
      int excess = need - width;
      if (q > -4 && q > -places) {
        if (excess <= places) {
          places -= excess;
          continue;
        }
        if (excess <= places + sep_len && places != 0) {
          places = 0;
          continue;
        }
      }
      if (decimal_to_exponent_text(d, field, width, q, negative) != 0) {
        std::memset(field, '*', width);
        return -1;
      }
      return 0;
    }
    const int real_len = static_cast<int>(std::strlen(digits));
    int len = real_len;
    if (float_form && q <= 0) {
      while (len > 1 && digits[len - 1] == '0') --len;
      if (len == 1 && digits[0] == '0') len = 2;  // "00": the places of a zero
    }
    auto digit_at = [&](int i) -> char {
      if (i < 0) return '0';
      if (i < len) return i < real_len ? digits[i] : '0';
      return float_form ? '\0' : '0';
    };
    char* out = field;
    if (show_sign) *out++ = '-';
    if (q <= 0) {
      *out++ = '0';
    } else {
      std::memcpy(out, digits, q);
      out += q;
    }
    if (places > 0) {
      std::memcpy(out, ms.decimal_sep, sep_len);
      out += sep_len;
      for (int i = 0; i < places; ++i) *out++ = digit_at(q + i);
    }
    return 0;
  }
}

// A fixed field that shows every digit the decimal holds, written straight
// from its digit pairs: the text the rounding way writes, its length before
// the blanks in *length. False, with the field as it was, when a digit would
// be rounded away or the text does not fit: those take the rounding way.
bool unrounded_fixed_field(const decimal_value* d, char* field, int width, int places,
                           int* length) {
  if (width <= 0 || places < 0 || decimal_is_null(d)) return false;
  const int count = d->count > 0 ? d->count : 0;
  const int e = count == 0 ? 0 : d->exponent;
  if (2 * (count - e) > places) return false;
  const unsigned char* pairs = d->digits;
  const int start = count > 0 && pairs[0] < 10 ? 1 : 0;
  const int whole = e > 0 ? 2 * e - start : 0;
  bool nonzero = false;
  for (int i = 0; i < count && !nonzero; ++i) nonzero = pairs[i] != 0;
  const bool show_sign = d->sign == 0 && count > 0 && nonzero;
  const money_format& ms = money_settings();
  const int sep_len = ms.decimal_sep_len;
  int need = (show_sign ? 1 : 0) + (whole > 1 ? whole : 1) + (places > 0 ? places + sep_len : 0);
  if (need > width) return false;
  char* out = field;
  if (show_sign) *out++ = '-';
  if (whole <= 0) {
    *out++ = '0';
  } else {
    // The whole pairs, past the digits as zeros; a first pair below 10 shows
    // its units alone.
    for (int k = 0; k < e; ++k) {
      const char* two = k < count ? kDigitPairs + 2 * pairs[k] : "00";
      if (k == 0 && start) {
        *out++ = two[1];
      } else {
        std::memcpy(out, two, 2);
        out += 2;
      }
    }
  }
  if (places > 0) {
    if (sep_len == 1)
      *out = ms.decimal_sep[0];
    else
      std::memcpy(out, ms.decimal_sep, static_cast<std::size_t>(sep_len));
    out += sep_len;
    // The pairs after the point in their places, zeros before and after them.
    const int first = e > 0 ? e : 0;
    char* at = out;
    for (char* pairs_at = out + 2 * (first - e); at < pairs_at;) *at++ = '0';
    for (int k = first; k < count; ++k, at += 2) std::memcpy(at, kDigitPairs + 2 * pairs[k], 2);
    out += places;
    while (at < out) *at++ = '0';
  }
  *length = static_cast<int>(out - field);
  if (*length < width) std::memset(out, ' ', static_cast<std::size_t>(width - *length));
  return true;
}

}  // namespace

int decimal_fixed_text_rounding(const decimal_value* d, char* field, int width, int places) {
  return fill_field(d, field, width, places, false);
}

const char* decimal_digits(const decimal_value* d, int n, int* point, int* negative, int mode) {
  if (n < 0) n = 0;
  if (n > MAX_DIGIT_STRING) n = MAX_DIGIT_STRING;
  std::vector<char>& buf = digit_buffer;
  if (decimal_is_null(d)) {
    buf.assign(n + 1, ' ');
    buf[n] = '\0';
    return buf.data();
  }
  digit_run run;
  load_run(d, &run);
  n = run_length(run, n, mode);
  buf.resize(static_cast<std::size_t>(n) + 2);
  *point = round_run(run, n, mode, buf.data());
  *negative = run.negative;
  return buf.data();
}

int decimal_to_fixed_text_length(const decimal_value* d, char* field, int width, int places,
                                 int* length) {
  if (!decimal_is_null(d)) {
    int status = locale_ensure_init();
    if (status < 0) return status;
    if (unrounded_fixed_field(d, field, width, places, length)) return 0;
  }
  int status = fill_field(d, field, width, places, false);
  int n = width > 0 ? width : 0;
  while (n > 0 && field[n - 1] == ' ') --n;
  *length = n;
  return status;
}

int decimal_to_fixed_text(const decimal_value* d, char* field, int width, int places) {
  int length = 0;
  return decimal_to_fixed_text_length(d, field, width, places, &length);
}

int decimal_to_float_text(const decimal_value* d, char* field, int width, int places) {
  return fill_field(d, field, width, places, true);
}

int decimal_to_exponent_text(const decimal_value* d, char* field, int width, int point,
                             int negative) {
  if (decimal_is_null(d)) {
    if (width > 0) std::memset(field, ' ', width);
    return 0;
  }
  const money_format& ms = money_settings();
  const int sep_len = ms.decimal_sep_len;
  for (int attempt = 0; attempt < 2; ++attempt) {
    int fixed = exponent_overhead(negative, point - 1);
    if (width <= fixed) return 1;
    int ndig = width - fixed;
    if (ndig > 1 && sep_len > 1) ndig -= sep_len - 1;
    if (ndig < 1) ndig = 1;
    int q = 0;
    int neg = 0;
    const char* digits = decimal_digits(d, ndig, &q, &neg, DIGITS_SIGNIFICANT);
    if (digits == nullptr) return 1;
    if (exponent_overhead(neg, q - 1) > fixed) {
      // The rounding carried into a wider exponent: measure again.
      point = q;
      negative = neg;
      continue;
    }
    int len = static_cast<int>(std::strlen(digits));
    while (len > 1 && digits[len - 1] == '0') --len;
    int e = q - 1;
    char* out = field;
    if (neg) *out++ = '-';
    *out++ = digits[0];
    if (len > 1) {
      std::memcpy(out, ms.decimal_sep, sep_len);
      out += sep_len;
      std::memcpy(out, digits + 1, len - 1);
      out += len - 1;
    }
    *out++ = 'e';
    if (e < 0) *out++ = '-';
    int magnitude = e < 0 ? -e : e;
    if (magnitude >= 100) *out++ = static_cast<char>('0' + magnitude / 100);
    *out++ = static_cast<char>('0' + magnitude / 10 % 10);
    *out++ = static_cast<char>('0' + magnitude % 10);
    return 0;
  }
  return 1;
}

char* double_to_text(double v, char* out, int width, int double_flag) {
  if (lib_context() == nullptr) return nullptr;
  if (width <= 0) {
    lib_set_status(VALUE_E_NOFIT);
    return nullptr;
  }
  bool null = double_is_null(v);
  if (!null && !std::isfinite(v)) {
    lib_set_status(DECIMAL_E_OVERFLOW);
    return nullptr;
  }
  double magnitude = std::fabs(v);
  if (!null && (magnitude < 1e-125 || magnitude > 1e125)) {
    char text[40];
    auto r = std::to_chars(text, text + sizeof text, v, std::chars_format::scientific, 6);
    int len = static_cast<int>(r.ptr - text);
    int sep_len = money_settings().decimal_sep_len;
    if (len + (sep_len > 1 ? sep_len - 1 : 0) > width - 1) {
      lib_set_status(VALUE_E_NOFIT);
      return nullptr;
    }
    std::memcpy(out, text, len);
    out[len] = '\0';
    localize_decimal_point(out, width);
    return out;
  }
  decimal_value d;
  int status = double_flag ? decimal_from_double(v, &d) : decimal_from_float(v, &d);
  if (status != 0) {
    lib_set_status(status);
    return nullptr;
  }
  status = decimal_to_fixed_text(&d, out, width - 1, -1);
  if (status != 0) {
    lib_set_status(status);
    return nullptr;
  }
  int len = width - 1;
  while (len > 0 && out[len - 1] == ' ') --len;
  out[len] = '\0';
  return out;
}

void localize_decimal_point(char* text, int size) {
  if (size <= 0) return;
  const money_format& ms = money_settings();
  int sep_len = ms.decimal_sep_len;
  if (sep_len <= 0 || (sep_len == 1 && ms.decimal_sep[0] == '.')) return;
  int len = static_cast<int>(strnlen(text, size));
  char* point = static_cast<char*>(std::memchr(text, '.', len));
  if (point == nullptr) return;
  if (sep_len == 1) {
    *point = ms.decimal_sep[0];
    return;
  }
  int at = static_cast<int>(point - text);
  if (at + sep_len >= size) {
    std::memset(point, '\0', size - at);
    return;
  }
  // Move the rest (and its terminator when there is one) right by sep_len - 1.
  int tail = len - at - 1 + (len < size ? 1 : 0);
  int room = size - (at + sep_len);
  std::memmove(point + sep_len, point + 1, tail < room ? tail : room);
  std::memcpy(point, ms.decimal_sep, sep_len);
  if (len + sep_len - 1 >= size) text[size - 1] = '\0';  // cut: keep it terminated
}
