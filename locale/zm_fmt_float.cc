// The float, character and string writers.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "locale/zm_fmt.h"
#include "locale/zm_internal.h"
#include "locale/zm_num_chars.h"

namespace {
// Returns false whatever the error is, so a bool method can leave with "return fail(...)", and
// "fail(...) ? 0 : -1" works out as -1.
bool fail(zm_locale* loc, int32_t error) {
  zm_set_error(loc, error);
  return false;
}

// The C library's text of the magnitude, in memory from the malloc hook.
char* c_text(zm_locale* loc, double magnitude, char letter, int32_t width, int32_t precision,
             int32_t flags) {
  // The longest spec is "%#-0*.*" plus the letter and the closing 0, nine characters.
  char spec[32];
  int at = 0;
  spec[at++] = '%';
  if (flags & ZM_FMT_ALT) spec[at++] = '#';
  if (flags & ZM_FMT_LEFT) spec[at++] = '-';
  if (flags & ZM_FMT_ZERO) spec[at++] = '0';
  spec[at++] = '*';
  spec[at++] = '.';
  spec[at++] = '*';
  spec[at++] = letter;
  spec[at] = '\0';
  int p = precision < 0 ? 6 : precision;
  // snprintf reads a negative "*" width as left justification, so a width used up by sign and
  // separators becomes 0, no padding.
  int w = width > 0 ? width : 0;
  // The first pass only counts. The second writes into a block of that length plus the closing 0,
  // which the caller must release with zm_free.
  int n = snprintf(nullptr, 0, spec, w, p, magnitude);
  if (n < 0) return nullptr;
  char* text = static_cast<char*>(zm_malloc(static_cast<size_t>(n) + 1));
  if (text == nullptr) {
    zm_set_error(loc, ZM_E_NOMEM);
    return nullptr;
  }
  snprintf(text, static_cast<size_t>(n) + 1, spec, w, p, magnitude);
  return text;
}

// Integer digits of the text (the run of digits before ".", "e" or the end,
// after any blanks).
int32_t integer_digits(const char* text) {
  while (*text == ' ') ++text;
  // "inf" and "nan" give 0. Padding zeros would be counted as digits, so the caller passes text
  // made without a width.
  int32_t n = 0;
  while (text[n] >= '0' && text[n] <= '9') ++n;
  return n;
}

// Works on the caller's count and write position through pointers, so the two advance together and
// stay right when a put fails half way.
struct emitter {
  zm_locale* loc;
  int32_t* count;
  int32_t size;
  zm_wchar** out;
  bool put(zm_wchar c) {
    // The test comes before the store, so at most size characters are written. The closing 0 is
    // not part of size here.
    if (*count >= size) return fail(loc, ZM_E_FULL);
    *(*out)++ = c;
    ++*count;
    return true;
  }
  bool put_all(const zm_wchar* s) {
    if (s != nullptr)
      for (; *s != 0; ++s)
        if (!put(*s)) return false;
    return true;
  }
  bool blanks(int32_t n) {
    for (int32_t i = 0; i < n; ++i)
      if (!put(' ')) return false;
    return true;
  }
};
}  // namespace

// Counts columns as the output will have them: "." is measured as the locale's decimal point, so
// with the point "<>" and one-column characters "2.5" takes 4.
int32_t zm_fmt_float_width(zm_locale* loc, const char* text) {
  int32_t w = 0;
  for (; *text != '\0'; ++text)
    w += *text == '.' ? zm_nc_wcswidth(loc, loc->w_decimal_point)
                      : zm_nc_wcwidth(loc, static_cast<unsigned char>(*text));
  return w;
}

int32_t zm_fmt_float(zm_locale* loc, double value, zm_wchar letter, int32_t* count, int32_t size,
                     zm_wchar** out, int32_t width, int32_t precision, int32_t flags) {
  // Widths of 100 and more are refused before anything is allocated.
  if (width >= 100) return fail(loc, ZM_E_FULL) ? 0 : -1;
  // The comparison is false for -0.0 and NaN, so both are written without a negative sign, and
  // -0.0 prints as "0.000000".
  bool negative = value < 0;
  double magnitude = std::fabs(value);
  const zm_wchar* neg = loc->w_num_negative_sign;
  const zm_wchar* pos = loc->w_num_positive_sign;
  const zm_wchar* sep = loc->w_thousands_sep;
  int32_t sep_len = zm_nc_wcslen(sep);
  char c_letter = static_cast<char>(letter);

  int32_t separators = 0;
  int32_t int_digits = 0;
  // Separators take columns from the width, so their number must be known before the padded text
  // is made. The digits are counted after rounding: 999.9 with precision 0 is "1000", four digits
  // and one separator.
  if (letter == 'f' && (flags & ZM_FMT_GROUP) && sep_len > 0) {
    char* plain = c_text(loc, magnitude, 'f', 0, precision, 0);
    if (plain == nullptr) return -1;
    int_digits = integer_digits(plain);
    zm_free(plain);
    separators = zm_group_plan(loc->grouping, int_digits, true);
  }
  int32_t sign_room = negative                                 ? zm_nc_wcswidth(loc, neg)
                      : (flags & (ZM_FMT_PLUS | ZM_FMT_SPACE)) ? zm_nc_wcswidth(loc, pos)
                                                               : 0;
  int32_t neg_len = zm_nc_wcslen(neg), pos_len = zm_nc_wcslen(pos);
  // Both signs fill a slot as long as the longer one. The shorter gets blanks in front, which
  // keeps positive and negative numbers aligned.
  int32_t slot = neg_len > pos_len ? neg_len : pos_len;
  // The columns left for the C library. "%'14.2f" of 1234567.891 has two separators, so 12 remain;
  // the ten characters of "1234567.89" get two blanks and the result is 14 wide.
  int32_t effective = width - sign_room - separators * zm_nc_wcswidth(loc, sep);

  char* text = c_text(loc, magnitude, c_letter, effective, precision, flags);
  if (text == nullptr) return -1;
  if (effective > 0) {
    int32_t measured = zm_fmt_float_width(loc, text);
    if (measured > effective) {
      zm_free(text);
      // The locale's point can be wider than ".", so the excess is taken off the width. For
      // "%7.1f" of 2.5 with the point "<>", the text measures 8 against 7, and 2 * 7 - 8 = 6 makes
      // the final text 7 wide. If the number alone is too wide, the smaller width does no harm,
      // being a minimum.
      text = c_text(loc, magnitude, c_letter, 2 * effective - measured, precision, flags);
      if (text == nullptr) return -1;
    }
  }

  emitter e{loc, count, size, out};
  bool ok = true;
  // Leading blanks go out before the sign so that it touches the digits. Padding zeros stay behind
  // it, as in "-0001.50".
  const char* p = text;
  while (ok && *p == ' ') ok = e.put(*p++);
  if (ok) {
    if (negative)
      ok = e.blanks(slot - neg_len) && e.put_all(neg);
    else if (flags & ZM_FMT_PLUS)
      ok = e.blanks(slot - pos_len) && e.put_all(pos);
    else if (flags & ZM_FMT_SPACE)
      ok = e.blanks(slot);
  }
  // Integer digits: padding zeros first, then the grouped digits.
  int32_t run = 0;
  while (p[run] >= '0' && p[run] <= '9') ++run;
  // Only the last int_digits of the run belong to the value; the rest are padding zeros and take
  // no separators.
  int32_t grouped = separators > 0 ? int_digits : 0;
  if (grouped > run) grouped = run;
  for (int32_t i = 0; ok && i < run; ++i) {
    int32_t left = run - i;  // digits from here to the decimal point
    // The strict comparison keeps a separator from standing before the first digit of the value.
    if (grouped > 0 && left < grouped) {
      // A separator stands before digit i when the digits to its right end a group.
      int32_t right = left;
      int32_t covered = 0;
      // Adds up group sizes from the decimal point. With groups of 3, left = 6 is reached exactly
      // by 3 + 3 and gets a separator; left = 5 is overshot and gets none.
      for (int32_t k = 0;; ++k) {
        int32_t s = zm_group_size(loc->grouping, k, true);
        if (s <= 0 || covered + s > right) break;
        covered += s;
        if (covered == right) {
          ok = e.put_all(sep);
          break;
        }
      }
    }
    if (ok) ok = e.put(static_cast<unsigned char>(p[i]));
  }
  p += run;
  while (ok && *p != '\0' && *p != ' ') {
    char c = *p++;
    if (c == '.') {
      for (const zm_wchar* d = loc->w_decimal_point; ok && d != nullptr && *d != 0; ++d) {
        if (zm_nc_wclen(loc, *d) < 0) ok = fail(loc, ZM_E_ILSEQ);
        if (ok) ok = e.put(*d);
      }
    } else if ((c == 'e' || c == 'E') && (*p == '+' || *p == '-')) {
      // The exponent's sign is replaced by the locale's sign string, filled to the same slot as
      // the leading one.
      bool minus = *p++ == '-';
      ok = e.put(static_cast<unsigned char>(c));
      if (ok)
        ok = minus ? e.blanks(slot - neg_len) && e.put_all(neg)
                   : e.blanks(slot - pos_len) && e.put_all(pos);
      int32_t digits = 0;
      while (p[digits] >= '0' && p[digits] <= '9') ++digits;
      // A three-digit exponent with a leading zero is cut to two digits, so e+004 becomes e+04
      // while e+100 stays.
      if (digits == 3 && *p == '0') {
        ++p;
        --digits;
      }
      for (int32_t i = 0; ok && i < digits; ++i) ok = e.put(static_cast<unsigned char>(*p++));
    } else {
      ok = e.put(static_cast<unsigned char>(c));
    }
  }
  while (ok && *p == ' ') ok = e.put(*p++);
  // Reached on success and failure alike, because the loops above stop on ok instead of returning.
  zm_free(text);
  return ok ? 0 : -1;
}

int32_t zm_fmt_char(zm_locale* loc, zm_wchar wc, int32_t* count, int32_t size, zm_wchar** out,
                    int32_t width, int32_t flags) {
  zm_wchar pad_char = (flags & ZM_FMT_ZERO) ? '0' : ' ';
  int32_t w = zm_nc_wcwidth(loc, wc);
  int32_t pad_width = zm_nc_wcwidth(loc, pad_char);
  // Padding is a number of characters, so the missing columns are divided by the pad character's
  // width, rounded to nearest.
  int32_t padding = width >= w ? (width - w + pad_width / 2) / pad_width : 0;
  // Checked for the whole field before the first store, in 64 bits so that a huge width cannot
  // overflow the sum.
  if (static_cast<int64_t>(*count) + padding + 1 > size) return fail(loc, ZM_E_FULL) ? 0 : -1;
  if (flags & ZM_FMT_LEFT) {
    *(*out)++ = wc;
    for (int32_t i = 0; i < padding; ++i) *(*out)++ = ' ';
  } else {
    for (int32_t i = 0; i < padding; ++i) *(*out)++ = pad_char;
    *(*out)++ = wc;
  }
  *count += padding + 1;
  return 0;
}

int32_t zm_fmt_string(zm_locale* loc, const zm_wchar* s, int32_t* count, int32_t size,
                      zm_wchar** out, int32_t width, int32_t precision, int32_t flags) {
  if (s == nullptr) {
    zm_set_error(loc, ZM_E_NULL);
    return -1;
  }
  int32_t length = zm_nc_wcslen(s);
  // With neither width nor precision the whole string is taken. A width alone also acts as the
  // precision, so "%5s" cuts "abcdefgh" to "abcde".
  if (width == 0 && precision == -1) width = precision = length;
  if (precision == -1) precision = width;
  int32_t taken = 0, shown = 0;
  int64_t bytes = 0;
  while (taken < precision && s[taken] != 0) {
    shown += zm_nc_wcwidth(loc, s[taken]);
    int32_t b = zm_nc_wclen(loc, s[taken]);
    // The room is checked against the multibyte length, although characters are stored. Each
    // character counts as at least one byte, so the characters fit whenever the bytes do.
    bytes += b > 0 ? b : 1;
    ++taken;
  }
  int32_t padding = width > shown ? width - shown : 0;
  if (*count + bytes + padding > size) return fail(loc, ZM_E_FULL) ? 0 : -1;
  if (flags & ZM_FMT_LEFT) {
    for (int32_t i = 0; i < taken; ++i) *(*out)++ = s[i];
    for (int32_t i = 0; i < padding; ++i) *(*out)++ = ' ';
  } else {
    zm_wchar pad = (flags & ZM_FMT_ZERO) ? '0' : ' ';
    for (int32_t i = 0; i < padding; ++i) *(*out)++ = pad;
    for (int32_t i = 0; i < taken; ++i) *(*out)++ = s[i];
  }
  *count += taken + padding;
  return 0;
}
