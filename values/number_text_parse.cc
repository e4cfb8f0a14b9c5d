// Number text to double, DECIMAL, SMALLINT and INTEGER values, with the
// thread's numeric separators. Doubles are read correctly rounded.
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

#include "locale/zm.h"
#include "platform/platform.h"
#include "values/number_text_internal.h"
#include "values/values.h"

namespace {

// Turns number texts into integers, doubles and decimals. The short and long readers share
// text_to_integer; the double reader checks the text by hand and rebuilds it in ASCII for
// std::from_chars; the two decimal readers share read_decimal and differ in the separators they
// pass. In these readers a blank text is a null value, not an error. Where the thread's separators
// are used, locale_ensure_init() runs before money_settings(). plain_text_to_long is a shortcut
// whose false means that the general reading has to decide.
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A length of 0 matches nothing; if an empty thousands separator matched, the loop in read_decimal
// would advance by 0 and not end.
bool starts_with(std::string_view s, std::size_t at, const char* what, int len) {
  if (len <= 0 || at >= s.size() || s[at] != what[0]) return false;
  return s.size() - at >= static_cast<std::size_t>(len) &&
         std::memcmp(s.data() + at + 1, what + 1, len - 1) == 0;
}

// What may follow a number: the end, a newline or a blank.
bool is_number_end(std::string_view s, std::size_t at) {
  return at >= s.size() || s[at] == '\n' || s[at] == ' ' || s[at] == '\t';
}

// "0x..." after the sign: hexadecimal digits, blanks, then the end or a newline.
int read_hex(std::string_view s, std::size_t at, bool negative, decimal_value* result) {
  at += 2;
  uint64_t v = 0;
  std::size_t first = at;
  for (; at < s.size() && pw_hex_digit(s[at]) >= 0; ++at) {
    v = v * 16 + pw_hex_digit(s[at]);
    // Testing after each digit keeps v below 2^36, so it cannot overflow however long the text is.
    if (v > 0xffffffffu) return NUMTEXT_E_BADCHAR;
  }
  if (at == first) return NUMTEXT_E_BADCHAR;
  while (at < s.size() && (s[at] == ' ' || s[at] == '\t')) ++at;
  if (at < s.size() && s[at] != '\n') return NUMTEXT_E_BADCHAR;
  uint32_t bits = static_cast<uint32_t>(v);
  // The 32 bits are a signed pattern: 0xFFFFFFFF gives -1, and -0x10 is negated in unsigned
  // arithmetic to 0xFFFFFFF0, which is -16.
  if (negative) bits = 0u - bits;
  return decimal_from_long(static_cast<int32_t>(bits), result);
}

// The limit is tested before the sign is applied, so digits cannot yield the null value: with
// maximum 32767, "-32768" reaches v = 32768 and returns range_status. *result is left untouched on
// an error.
int text_to_integer(const char* text, int32_t maximum, int range_status, int32_t null_value,
                    int32_t* result) {
  const char* p = text;
  while (pw_is_white(*p)) ++p;
  if (*p == '\0') {
    *result = null_value;
    return 0;
  }
  bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  if (!is_digit(*p)) return NUMTEXT_E_BADCHAR;
  int64_t v = 0;
  for (; is_digit(*p); ++p) {
    v = v * 10 + (*p - '0');
    if (v > maximum) return range_status;
  }
  // A blank or newline ends the number, and what follows it is not looked at: "42 x" reads as 42.
  if (*p != '\0' && *p != '\n' && *p != ' ' && *p != '\t') return NUMTEXT_E_BADCHAR;
  *result = static_cast<int32_t>(negative ? -v : v);
  return 0;
}

}  // namespace

int text_is_blank(const char* text) {
  for (; *text; ++text) {
    if (!pw_is_white(*text)) return 0;
  }
  return 1;
}

int text_to_short(const char* text, int32_t* result) {
  return text_to_integer(text, INT16_MAX, NUMTEXT_E_SHORTRANGE, INT16_MIN, result);
}

int text_to_long(const char* text, int32_t* result) {
  return text_to_integer(text, INT32_MAX, NUMTEXT_E_LONGRANGE, INT32_MIN, result);
}

int text_to_double(const char* text, double* result) {
  int status = locale_ensure_init();
  if (status < 0) return status;
  const money_format& ms = money_settings();
  std::string_view s(text);
  std::size_t at = 0;
  while (at < s.size() && pw_is_white(s[at])) ++at;
  if (at == s.size()) {
    *result = double_null();
    return 0;
  }
  bool negative = s[at] == '-';
  if (s[at] == '-' || s[at] == '+') ++at;
  bool at_point = starts_with(s, at, ms.decimal_sep, ms.decimal_sep_len);
  // Past this check s[at] lies inside the text, which the reads below rely on.
  if (!(at < s.size() && is_digit(s[at])) && !at_point) return NUMTEXT_E_BADCHAR;
  if (s[at] == '0' && at + 1 < s.size() && (s[at + 1] == 'x' || s[at + 1] == 'X')) {
    decimal_value d;
    // Read without its sign, which is applied to the double below: "-0x1F" is read as 31, then
    // negated.
    status = read_hex(s, at, false, &d);
    if (status != 0) return status;
    double v;
    status = decimal_to_double(&d, &v);
    if (status != 0) return status;
    *result = negative ? -v : v;
    return 0;
  }
  // An ASCII copy for the correctly rounded reading.
  std::string ascii;
  if (negative) ascii += '-';
  bool any_digit = false;
  // Leading zeros stay out of the copy and out of int_digits, which the range check needs as the
  // count of significant whole digits; any_digit still records that "000" is a number.
  while (at < s.size() && s[at] == '0') {
    ++at;
    any_digit = true;
  }
  int int_digits = 0;
  for (; at < s.size() && is_digit(s[at]); ++at, ++int_digits) ascii += s[at];
  if (int_digits == 0) ascii += '0';
  int lead_zeros = 0;  // fraction zeros before the first significant digit
  bool significant = int_digits > 0;
  if (starts_with(s, at, ms.decimal_sep, ms.decimal_sep_len)) {
    at += ms.decimal_sep_len;
    ascii += '.';
    for (; at < s.size() && is_digit(s[at]); ++at) {
      if (!significant && s[at] == '0') ++lead_zeros;
      if (s[at] != '0') significant = true;
      ascii += s[at];
      any_digit = true;
    }
  }
  any_digit = any_digit || int_digits > 0;
  if (!any_digit) return NUMTEXT_E_BADCHAR;
  int exponent = 0;
  if (at < s.size() && (s[at] == 'e' || s[at] == 'E')) {
    int32_t e;
    std::string rest(s.substr(at + 1));
    // A blank exponent comes back as INT16_MIN, the null of text_to_short, so "1e" is turned away
    // by the second test.
    if (text_to_short(rest.c_str(), &e) != 0 || e == INT16_MIN) return NUMTEXT_E_BADEXPONENT;
    exponent = e;
  } else if (!is_number_end(s, at)) {
    return NUMTEXT_E_BADCHAR;
  }
  if (significant) {
    // The power of ten of the first significant digit: "123e2" gives 2 + 2 = 4, "0.005" has two
    // lead zeros and gives -3. A zero has no such digit and skips the check.
    int decimal_exponent = (int_digits > 0 ? int_digits - 1 : -(lead_zeros + 1)) + exponent;
    if (decimal_exponent > 308 || decimal_exponent < -308) return NUMTEXT_E_EXPRANGE;
  }
  ascii += 'e';
  ascii += std::to_string(exponent);
  double v = 0;
  auto r = std::from_chars(ascii.data(), ascii.data() + ascii.size(), v);
  // The check above goes by the power of ten alone, so "1.9e308" passes it and is caught here as
  // too large for a double.
  if (r.ec != std::errc() || !std::isfinite(v)) return NUMTEXT_E_EXPRANGE;
  *result = v;
  return 0;
}

namespace {

// The separators a number text is read with.
struct number_separators {
  const char* point;
  int point_len;
  const char* thousands;
  int thousands_len;
};

// Reads the number at s[at], which must exist: the callers deal with blank texts first. The digits
// collected stand for 0.ddd times ten to decimal_exponent: "123.45" gives 12345 and 3, "0.05"
// gives 5 and -1. A malformed text sets *result to zero.
int read_decimal(std::string_view s, std::size_t at, const number_separators& ms,
                 decimal_value* result) {
  int status = 0;
  auto fail = [result]() {
    decimal_set_zero(result);
    return NUMTEXT_E_BADCHAR;
  };
  bool negative = s[at] == '-';
  if (s[at] == '-' || s[at] == '+') ++at;
  bool at_point = starts_with(s, at, ms.point, ms.point_len);
  if (!(at < s.size() && is_digit(s[at])) && !at_point) return fail();
  if (s[at] == '0' && at + 1 < s.size() && (s[at + 1] == 'x' || s[at + 1] == 'X')) {
    status = read_hex(s, at, negative, result);
    return status == NUMTEXT_E_BADCHAR ? fail() : status;
  }
  constexpr int max_digits = 2 * DECIMAL_MAX_DIGITS;
  char digits[max_digits];
  int ndigits = 0;
  int decimal_exponent = 0;
  bool seen_point = false;
  bool any_digit = false;
  // Separators that begin with a digit are looked for before the digits.
  const bool digit_separator = (ms.point_len > 0 && is_digit(ms.point[0])) ||
                               (ms.thousands_len > 0 && is_digit(ms.thousands[0]));
  while (at < s.size()) {
    char c = s[at];
    // With ordinary separators a digit is settled here at once. When a separator begins with a
    // digit, the separator tests must come first, and the two digit branches further down do this
    // same work.
    if (is_digit(c) && !digit_separator) {
      if (c == '0' && ndigits == 0) {
        if (seen_point) --decimal_exponent;
      } else {
        // Digits past the room are cut, not rounded, but whole ones still raise the exponent, so
        // the magnitude stays right.
        if (ndigits < max_digits) digits[ndigits++] = c;
        if (!seen_point) ++decimal_exponent;
      }
      any_digit = true;
      ++at;
    } else if (starts_with(s, at, ms.point, ms.point_len)) {
      if (seen_point) return fail();
      seen_point = true;
      at += ms.point_len;
    } else if (starts_with(s, at, ms.thousands, ms.thousands_len)) {
      // A blank separator is let through after the point because the same byte may be a trailing
      // blank, as in "1.5 ". The size of the groups is not checked: with ",", "1,2,3" is 123.
      if (ms.thousands[0] != ' ' && seen_point) return fail();
      at += ms.thousands_len;
    } else if (c == '0' && ndigits == 0) {
      if (seen_point) --decimal_exponent;
      any_digit = true;
      ++at;
    } else if (is_digit(c)) {
      if (ndigits < max_digits) digits[ndigits++] = c;
      if (!seen_point) ++decimal_exponent;
      any_digit = true;
      ++at;
    } else {
      break;
    }
  }
  // A point alone passed the first check, but it holds no digit.
  if (!any_digit) return fail();
  if (at < s.size() && (s[at] == 'e' || s[at] == 'E')) {
    ++at;
    bool exp_negative = at < s.size() && s[at] == '-';
    if (at < s.size() && (s[at] == '-' || s[at] == '+')) ++at;
    if (!(at < s.size() && is_digit(s[at]))) return fail();
    long e = 0;
    for (; at < s.size() && is_digit(s[at]); ++at) {
      // Later digits are passed over once e reaches 100000, so a long exponent cannot overflow.
      if (e < 100000) e = e * 10 + (s[at] - '0');
    }
    long total = decimal_exponent + (exp_negative ? -e : e);
    // These ends are base-100 exponents -64 and 63 after the halving below. A zero is held to them
    // too.
    if (total < -129 || total > 125) return fail();
    decimal_exponent = static_cast<int>(total);
  }
  while (at < s.size() && (s[at] == ' ' || s[at] == '\t')) ++at;
  // Stricter than text_to_integer: after trailing blanks only a newline or the end may follow.
  if (at < s.size() && s[at] != '\n') return fail();
  // One pair more than DECIMAL_MAX_DIGITS, since a full digit buffer with an odd exponent starts
  // with a lone digit and ends with a half-filled pair.
  unsigned char pairs[DECIMAL_MAX_DIGITS + 1];
  int count = 0;
  int i = 0;
  // Pairs must line up with the point, so an odd exponent puts the first digit in a pair alone:
  // 12345 with 3 becomes 01 23 45, and 5 with 0 becomes 50.
  bool odd = (decimal_exponent & 1) != 0;
  if (odd && ndigits > 0) pairs[count++] = static_cast<unsigned char>(digits[i++] - '0');
  for (; i < ndigits; i += 2) {
    int hi = digits[i] - '0';
    int lo = i + 1 < ndigits ? digits[i + 1] - '0' : 0;
    pairs[count++] = static_cast<unsigned char>(hi * 10 + lo);
  }
  // Half of decimal_exponent, rounded up: 3 gives 2, -1 gives 0, -3 gives -1. The negative branch
  // divides a positive number and negates it.
  int exponent =
      decimal_exponent + 1 >= 0 ? (decimal_exponent + 1) / 2 : -((-decimal_exponent) / 2);
  return decimal_normalize(result, negative ? 0 : 1, exponent, pairs, count);
}

// The first byte after the leading blanks of s; s.size() when it is blank.
std::size_t skip_blanks(std::string_view s) {
  std::size_t at = 0;
  while (at < s.size() && pw_is_white(s[at])) ++at;
  return at;
}

}  // namespace

// The text ends at length or at a NUL, whichever comes first; a length of 0 or less is a null.
// Blank texts return before the locale is needed.
int text_to_decimal(const char* text, int length, decimal_value* result) {
  std::string_view s(text, length > 0 ? strnlen(text, length) : 0);
  std::size_t at = skip_blanks(s);
  if (at == s.size()) {
    decimal_set_null(result);
    return 0;
  }
  int status = locale_ensure_init();
  if (status < 0) return status;
  const money_format& ms = money_settings();
  return read_decimal(s, at, {ms.decimal_sep, ms.decimal_sep_len, ms.thousands_sep, ms.thousands_sep_len},
                      result);
}

int sql_number_to_decimal(const char* text, int length, decimal_value* result) {
  std::string_view s(text, length > 0 ? strnlen(text, length) : 0);
  std::size_t at = skip_blanks(s);
  if (at == s.size()) {
    decimal_set_null(result);
    return 0;
  }
  // Fixed separators keep this reading independent of the thread's settings.
  return read_decimal(s, at, {".", 1, "", 0}, result);
}

namespace {
// A separator that could be read in a plain integer text.
bool plain_separator(const char* sep, int len) {
  // A separator matters to a plain text only if its first byte can occur there: with point "1",
  // "212" is 2.2, so the shortcut must decline.
  if (len <= 0) return false;
  char c = sep[0];
  return is_digit(c) || c == '+' || c == '-' || c == ' ' || c == '\t';
}
}  // namespace

bool plain_text_to_long(const char* text, int length, int32_t* result) {
  int at = 0;
  while (at < length && text[at] != '\0' && pw_is_white(text[at])) ++at;
  bool negative = at < length && text[at] == '-';
  if (at < length && (text[at] == '-' || text[at] == '+')) ++at;
  while (at < length && text[at] == '0') ++at;
  int first = at;
  int32_t value = 0;
  for (; at < length && is_digit(text[at]); ++at) {
    // Nine digits fit in 32 bits whatever they are, a tenth might not. Leading zeros were skipped
    // and do not count.
    if (at - first == 9) return false;
    value = value * 10 + (text[at] - '0');
  }
  // The byte before at is a digit if one was read, a skipped zero included; for "-" or a blank
  // text it is not.
  if (at == 0 || !is_digit(text[at - 1])) return false;
  while (at < length && (text[at] == ' ' || text[at] == '\t')) ++at;
  if (at < length && text[at] != '\0') return false;
  if (locale_ensure_init() != 0) return false;
  const money_format& ms = money_settings();
  if (plain_separator(ms.decimal_sep, ms.decimal_sep_len) ||
      plain_separator(ms.thousands_sep, ms.thousands_sep_len))
    return false;
  *result = negative ? -value : value;
  return true;
}
