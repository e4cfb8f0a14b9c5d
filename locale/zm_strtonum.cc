// Text to number under the locale's signs, separators and grouping; the
// arithmetic is the C library's on a plain ASCII copy of the number.
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "locale/zm_fmt.h"
#include "locale/zm_internal.h"
#include "locale/zm_num_chars.h"

namespace {
// Bounds the work buffers below, which add room for a terminator and, where needed, a sign.
constexpr int32_t kTextLimit = 255;

// Characters of sign when it is not empty and begins the text, else 0.
int32_t sign_at(zm_locale* loc, const zm_wchar* p, const zm_wchar* sign) {
  if (sign == nullptr || sign[0] == 0) return 0;
  int32_t n = zm_nc_wcs_begins(loc, p, sign);
  return n > 0 ? n : 0;
}

// Reads the sign at *p: the locale's strings, then "-" and "+".
bool read_sign(zm_locale* loc, const zm_wchar** p, const zm_wchar* neg, const zm_wchar* pos) {
  // The negative string is tried first, so a text that matches both counts as negative. At most
  // one sign is consumed, and *p stays put when there is none.
  int32_t n;
  if ((n = sign_at(loc, *p, neg)) > 0) {
    *p += n;
    return true;
  }
  if ((n = sign_at(loc, *p, pos)) > 0) {
    *p += n;
    return false;
  }
  if (**p == '-') {
    ++*p;
    return true;
  }
  if (**p == '+') ++*p;
  return false;
}

// The integer text after the sign, as bytes, with the input position of each
// byte (separators dropped). False with error 7 when the grouping is wrong.
struct digit_copy {
  char text[kTextLimit + 2];
  // source[i] is where text[i] was read. Callers need it to turn a count of converted bytes back
  // into an input position once separators have been dropped.
  const zm_wchar* source[kTextLimit + 2];
  int32_t n;
};

bool copy_plain(const zm_wchar* p, digit_copy* c) {
  c->n = 0;
  // Stopping at a value above 255 or at the limit is not an error; the converter decides later
  // where the number ends.
  while (c->n < kTextLimit && p[c->n] != 0 && p[c->n] <= 255) {
    c->text[c->n] = static_cast<char>(p[c->n]);
    c->source[c->n] = p + c->n;
    ++c->n;
  }
  c->text[c->n] = '\0';
  return true;
}

// Grouped: the whole rest of the text, read from its end.
bool copy_grouped(zm_locale* loc, const zm_wchar* p, const zm_wchar* sep, const int32_t* grouping,
                  digit_copy* c) {
  // Group sizes count from the last digit, hence the backward walk. For "1,234" with groups of 3
  // it takes 4, 3, 2, skips the comma and takes 1; the reversed text is "1234". Because the walk
  // starts at the terminator, the text must end with the number.
  int32_t len = zm_nc_wcslen(p);
  int32_t sep_len = zm_nc_wcslen(sep);
  if (len > kTextLimit) {
    zm_set_error(loc, ZM_E_CUT);
    return false;
  }
  char rev[kTextLimit + 2];
  const zm_wchar* rev_src[kTextLimit + 2];
  int32_t n = 0, in_group = 0, k = 0;
  // A group size of 0 switches the separator check off, so without a separator the characters are
  // simply copied.
  int32_t group = sep_len > 0 ? zm_group_size(grouping, 0, false) : 0;
  int32_t i = len;
  while (i > 0) {
    // A full group needs a separator only if more text precedes it, so "234" passes. "12,34"
    // fails: after three characters, comma included, the one before them is '2'.
    if (group > 0 && in_group == group) {
      // The test on i comes first so that the comparison cannot start before p.
      if (i < sep_len || memcmp(p + i - sep_len, sep, sizeof(zm_wchar) * sep_len) != 0) {
        zm_set_error(loc, ZM_E_CUT);
        return false;
      }
      i -= sep_len;
      in_group = 0;
      group = zm_group_size(grouping, ++k, false);
      if (i == 0) {  // a separator before the leading digit
        zm_set_error(loc, ZM_E_CUT);
        return false;
      }
      continue;
    }
    --i;
    // '?' stands in for a character that does not fit a byte; it is no digit, so the conversion
    // stops there.
    rev[n] = p[i] <= 255 ? static_cast<char>(p[i]) : '?';
    rev_src[n] = p + i;
    ++n;
    ++in_group;
  }
  for (int32_t j = 0; j < n; ++j) {
    c->text[j] = rev[n - 1 - j];
    c->source[j] = rev_src[n - 1 - j];
  }
  c->n = n;
  c->text[n] = '\0';
  return true;
}

template <typename T, typename Convert>
T wcs_to_integer(zm_locale* loc, const zm_wchar* text, const zm_wchar** end, int32_t base,
                 int32_t grouping, bool locale_signs, T error_value, Convert convert) {
  if (end != nullptr) *end = text;
  if (text == nullptr) {
    zm_set_error(loc, ZM_E_NULL);
    return error_value;
  }
  const zm_wchar* p = text;
  while (*p != 0 && zm_nc_is_space(loc, *p)) ++p;
  // Once white space is skipped, a text without a number leaves *end here and not at text, which
  // differs from strtol.
  const zm_wchar* after_white = p;
  bool negative = false;
  // Without locale signs the sign remains in the copied text and is left to convert.
  if (locale_signs)
    negative = read_sign(loc, &p, loc->w_num_negative_sign, loc->w_num_positive_sign);
  digit_copy c;
  if (grouping) {
    if (!copy_grouped(loc, p, loc->w_thousands_sep, loc->grouping, &c)) {
      if (end != nullptr) *end = after_white;
      return error_value;
    }
  } else {
    copy_plain(p, &c);
  }
  // Holds one sign, up to 255 characters and the terminator.
  char number[kTextLimit + 3];
  int at = 0;
  if (negative) number[at++] = '-';
  memcpy(number + at, c.text, static_cast<size_t>(c.n) + 1);
  char* stop = number;
  // An unsupported base skips the conversion; stop then still equals number, so the code below
  // treats it as no number found.
  T v = (base == 0 || (base >= 2 && base <= 36)) ? convert(number, &stop, base) : 0;
  // The '-' added above has no source position and is subtracted. For "-12x", stop is 3 bytes in,
  // used is 2, and *end becomes source[1] + 1, the 'x'.
  int32_t used = static_cast<int32_t>(stop - number) - at;
  if (end != nullptr) {
    if (stop == number || used <= 0)
      *end = after_white;
    else
      *end = c.source[used - 1] + 1;
  }
  return v;
}
}  // namespace

extern "C" {

long _zm_wcstol(zm_locale* loc, const zm_wchar* text, const zm_wchar** end, int32_t base,
                int32_t grouping) {
  return wcs_to_integer<long>(loc, text, end, base, grouping, true, 2147483647L,
                              [](const char* s, char** e, int b) {
                                // Where long has 64 bits, strtol accepts values beyond the 32-bit
                                // range, so they are clamped here: 3000000000 becomes 2147483647
                                // with ERANGE, and *end still follows the last digit.
                                long v = strtol(s, e, b);
                                // The 32-bit range of the library's long.
                                if (v > INT32_MAX) {
                                  errno = ERANGE;
                                  return static_cast<long>(INT32_MAX);
                                }
                                if (v < INT32_MIN) {
                                  errno = ERANGE;
                                  return static_cast<long>(INT32_MIN);
                                }
                                return v;
                              });
}

unsigned long _zm_wcstoul(zm_locale* loc, const zm_wchar* text, const zm_wchar** end, int32_t base,
                          int32_t grouping) {
  // The false argument leaves out the locale's sign strings; only a plain '-' or '+' is handled,
  // by the lambda.
  return wcs_to_integer<unsigned long>(loc, text, end, base, grouping, false, 2147483647UL,
                                       [](const char* s, char** e, int b) {
                                         // strtoul's "-" negates modulo 2^32 here, as for a 32-bit
                                         // long.
                                         const char* p = s;
                                         bool negative = *p == '-';
                                         if (negative || *p == '+') ++p;
                                         char* stop = const_cast<char*>(p);
                                         unsigned long long v = 0;
                                         // strtoull would itself skip a blank or accept another
                                         // sign, so "--5" is caught here; stop stays at p and no
                                         // conversion is reported.
                                         if (*p != '-' && *p != '+' && *p != ' ')
                                           v = strtoull(p, &stop, b);
                                         if (stop == p) {
                                           *e = const_cast<char*>(s);
                                           return 0UL;
                                         }
                                         *e = stop;
                                         if (v > UINT32_MAX) {
                                           errno = ERANGE;
                                           return static_cast<unsigned long>(UINT32_MAX);
                                         }
                                         uint32_t r = static_cast<uint32_t>(v);
                                         // Unsigned 32-bit subtraction wraps: "-1" gives
                                         // 4294967295. The range check above has already clamped
                                         // larger values, whatever the sign.
                                         return static_cast<unsigned long>(negative ? 0u - r : r);
                                       });
}

}  // extern "C"

namespace {
template <typename T, typename Wide>
T mbs_to_number(zm_locale* loc, const unsigned char* text, const unsigned char** end, T error_value,
                Wide wide) {
  if (end != nullptr) *end = text;
  if (text == nullptr) {
    zm_set_error(loc, ZM_E_NULL);
    return error_value;
  }
  // Empty text is an error in the multibyte functions, while the wide ones report no number found.
  if (text[0] == 0) {
    zm_set_error(loc, ZM_E_OVERFLOW);
    return error_value;
  }
  // At most 255 characters of the input are read.
  zm_wchar w[kTextLimit + 1];
  int32_t n = 0;
  const unsigned char* p = text;
  while (n < kTextLimit) {
    // An invalid character ends the input just as the terminator does, and whatever came before it
    // is still converted.
    int32_t len = zm_nc_mbtowc(loc, &w[n], p, 4);
    if (len < 0) break;
    if (len == 0) break;
    p += len;
    ++n;
  }
  w[n] = 0;
  if (n == 0) return error_value;
  const zm_wchar* wend = nullptr;
  // The wide functions set their end pointer to the start of the text before anything else, so
  // wend - w is valid even when they fail.
  T v = wide(w, &wend);
  if (end != nullptr) {
    // The wide end is a count of characters, so the original text is walked again to find the
    // matching byte position. If that fails, *end stays at text.
    const unsigned char* m = zm_nc_mbs_skip(loc, text, static_cast<int32_t>(wend - w));
    if (m == nullptr) return static_cast<T>(-1);
    *end = m;
  }
  return v;
}
}  // namespace

extern "C" {

long _zm_mbstol(zm_locale* loc, const unsigned char* text, const unsigned char** end, int32_t base,
                int32_t grouping) {
  return mbs_to_number<long>(
      loc, text, end, 2147483647L,
      [&](const zm_wchar* w, const zm_wchar** e) { return _zm_wcstol(loc, w, e, base, grouping); });
}

unsigned long _zm_mbstoul(zm_locale* loc, const unsigned char* text, const unsigned char** end,
                          int32_t base, int32_t grouping) {
  // This error value covers null, empty or unreadable text. A grouping error comes from the wide
  // function and gives 2147483647 instead.
  return mbs_to_number<unsigned long>(loc, text, end, 4294967295UL,
                                      [&](const zm_wchar* w, const zm_wchar** e) {
                                        return _zm_wcstoul(loc, w, e, base, grouping);
                                      });
}

double _zm_wcstod_num_mon(zm_locale* loc, const zm_wchar* text, const zm_wchar** end,
                          int32_t grouping, int32_t kind) {
  const zm_wchar* p = text;
  // *end moves only at the successful finish, so the early returns leave it at text, before any
  // white space.
  if (end != nullptr) *end = text;
  if (text == nullptr) {
    zm_set_error(loc, ZM_E_NULL);
    return 0.0;
  }
  bool mon = kind == 1;
  while (*p != 0 && zm_nc_is_space(loc, *p)) ++p;
  bool negative = mon ? read_sign(loc, &p, loc->w_negative_sign, loc->w_positive_sign)
                      : read_sign(loc, &p, loc->w_num_negative_sign, loc->w_num_positive_sign);
  const zm_wchar* sep = mon ? loc->w_mon_thousands_sep : loc->w_thousands_sep;
  const zm_wchar* point = mon ? loc->w_mon_decimal_point : loc->w_decimal_point;
  const int32_t* groups = mon ? loc->mon_grouping : loc->grouping;
  int32_t sep_len = zm_nc_wcslen(sep);

  char number[kTextLimit + 2];
  int32_t at = 0;
  // Characters are refused once 255 are stored, which leaves room for the terminator.
  auto add = [&](zm_wchar c) {
    if (at >= kTextLimit) return false;
    number[at++] = static_cast<char>(c);
    return true;
  };
  if (negative) add('-');
  if (grouping) {
    // The grouped copy needs the number on its own, so the stretch of digits and separators is
    // measured first and copied out.
    int32_t run = 0;
    for (;;) {
      if (sep_len > 0 && zm_nc_wcs_begins(loc, p + run, sep) == sep_len) {
        run += sep_len;
      } else if (p[run] != 0 && zm_nc_is_class(loc, p[run], ZM_CLASS_DIGIT)) {
        ++run;
      } else {
        break;
      }
      if (run > 256) {
        zm_set_error(loc, ZM_E_CUT);
        return 0.0;
      }
    }
    // The run holds at most 256 characters; its end decides the groups.
    zm_wchar copy[258];
    memcpy(copy, p, sizeof(zm_wchar) * static_cast<size_t>(run));
    copy[run] = 0;
    digit_copy c;
    if (run > 0 && !copy_grouped(loc, copy, sep, groups, &c)) return 0.0;
    if (run == 0) c.n = 0;
    for (int32_t i = 0; i < c.n; ++i) {
      // The digit class and the grouping check can let other characters through. For ",23" with
      // groups of 3 no separator is demanded, and the leading comma is rejected here.
      if (c.text[i] < '0' || c.text[i] > '9') return 0.0;
      add(static_cast<unsigned char>(c.text[i]));
    }
    p += run;
  } else {
    while (*p >= '0' && *p <= '9') add(*p++);
  }
  // A stored '-' does not count as a digit.
  bool have_digits = at > (negative ? 1 : 0);
  int32_t point_len = zm_nc_wcslen(point);
  bool fraction = false;
  // ".5" and "5." are both accepted, but a point with no digit on either side is not.
  if (point_len > 0 && zm_nc_wcs_begins(loc, p, point) == point_len &&
      (have_digits || (p[point_len] >= '0' && p[point_len] <= '9'))) {
    // An empty integer part is accepted when a digit follows the point.
    add('.');
    p += point_len;
    while (*p >= '0' && *p <= '9') add(*p++);
    fraction = true;
  }
  if (!have_digits && !fraction) return 0.0;
  // The exponent is taken only when a digit follows it, so "2e+" yields 2 and *end points at the
  // 'e'.
  if ((*p == 'e' || *p == 'E')) {
    const zm_wchar* q = p + 1;
    if (*q == '+' || *q == '-') ++q;
    if (*q >= '0' && *q <= '9') {
      while (p < q) add(*p++);
      while (*p >= '0' && *p <= '9') add(*p++);
    }
  }
  number[at] = '\0';
  double v = 0.0;
  // from_chars ignores the C library's locale, so the '.' written above is always read as the
  // decimal point.
  auto r = std::from_chars(number, number + at, v);
  if (r.ec == std::errc::result_out_of_range) {
    // As strtod reports it: a huge value for overflow, zero for underflow.
    errno = ERANGE;
    // A number of at most 255 characters can leave the range of double only through its exponent,
    // so the exponent's sign decides: "1e999" is huge and "1e-999" is zero.
    bool big = false;
    for (int32_t i = 0; i < at; ++i)
      if (number[i] == 'e' || number[i] == 'E') big = number[i + 1] != '-';
    v = big ? HUGE_VAL : 0.0;
    if (negative) v = -v;
  }
  if (end != nullptr) *end = p;
  return v;
}

double _zm_wcstod(zm_locale* loc, const zm_wchar* text, const zm_wchar** end, int32_t grouping) {
  return _zm_wcstod_num_mon(loc, text, end, grouping, 0);
}

double _zm_mbstod(zm_locale* loc, const unsigned char* text, const unsigned char** end,
                  int32_t grouping) {
  // The value 2147483647.0 is returned for null, empty or unreadable text; a text without a number
  // gives 0.0 from the wide function.
  return mbs_to_number<double>(
      loc, text, end, 2147483647.0,
      [&](const zm_wchar* w, const zm_wchar** e) { return _zm_wcstod(loc, w, e, grouping); });
}

}  // extern "C"
