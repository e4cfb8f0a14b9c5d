// The numeric parse engine (scanf-like) and its integer and float readers.
#include <cstdarg>
#include <cstring>

#include "locale/zm_fmt.h"
#include "locale/zm_internal.h"
#include "locale/zm_num_chars.h"

namespace {
int32_t fail(zm_locale* loc, int32_t error) {
  zm_set_error(loc, error);
  return -1;
}

// A digit of the base: the digit class below ten, letters above.
bool is_base_digit(zm_locale* loc, zm_wchar wc, int32_t base) {
  if (wc >= '0' && wc <= '9')
    return zm_nc_is_class(loc, wc, ZM_CLASS_DIGIT) && static_cast<int32_t>(wc - '0') < base;
  // 99 lies above the bases the engine passes (2, 4, 8, 10 and 16), so a character that is neither
  // digit nor letter is turned down by the comparison.
  int32_t v = wc >= 'a' && wc <= 'z'   ? static_cast<int32_t>(wc - 'a') + 10
              : wc >= 'A' && wc <= 'Z' ? static_cast<int32_t>(wc - 'A') + 10
                                       : 99;
  return v < base;
}

// The negative sign at p: "-" or the whole of num_negative_sign; its length.
int32_t negative_sign_at(zm_locale* loc, const zm_wchar* p) {
  // A plain "-" is accepted even when the locale has a sign of its own.
  if (*p == '-') return 1;
  const zm_wchar* neg = loc->w_num_negative_sign;
  if (neg == nullptr || neg[0] == 0) return 0;
  int32_t n = zm_nc_wcs_begins(loc, p, neg);
  return n > 0 ? n : 0;
}

// Allocates one character more than asked, for the terminator. The caller frees the buffer; on
// null the error is already set.
zm_wchar* work_buffer(zm_locale* loc, int32_t chars) {
  auto* w = static_cast<zm_wchar*>(zm_malloc((static_cast<size_t>(chars) + 1) * sizeof(zm_wchar)));
  if (w == nullptr) zm_set_error(loc, ZM_E_NOMEM);
  return w;
}

// Stores one character in its multibyte form; false when it has none.
bool store_mb(zm_locale* loc, unsigned char** dst, zm_wchar wc) {
  if (loc->single_byte) {
    *(*dst)++ = static_cast<unsigned char>(wc);
    return true;
  }
  int32_t n = zm_nc_wctomb(loc, *dst, wc);
  if (n < 0) return false;
  *dst += n;
  return true;
}
}  // namespace

// Reads sign and digits and moves the input past them. field_length is a minimum to be used up by
// sign, digits and trailing blanks; zero or less means there is none. negative is only ever set to
// true here, so the caller must start it at false.
int32_t zm_scan_integer(zm_locale* loc, uint32_t* magnitude, bool* negative, int32_t base,
                        const zm_wchar** input, int32_t width, int32_t field_length) {
  const zm_wchar* p = *input;
  if (width <= 0) {
    int32_t sign = negative_sign_at(loc, p);
    if (sign > 0) {
      *negative = true;
      p += sign;
      // The sign takes one off the length, however many characters it has.
      --field_length;
    }
    const zm_wchar* end = p;
    unsigned long v = _zm_wcstoul(loc, p, &end, base, 0);
    if (end == p) return fail(loc, ZM_E_BADARG);
    field_length -= static_cast<int32_t>(end - p);
    *magnitude = static_cast<uint32_t>(v);
    // Blanks after the digits may fill the rest of the length. With "%.3d", "5  x" uses one digit
    // and two blanks and succeeds, while "5x" is still two short and returns -1 without setting an
    // error.
    for (const zm_wchar* q = end; field_length > 0 && zm_nc_is_blank(loc, *q); ++q) --field_length;
    *input = end;
    return field_length > 0 ? -1 : 0;
  }
  while (width > 0 && zm_nc_is_space(loc, *p)) {
    width -= zm_nc_wcwidth(loc, *p++);
    --field_length;
  }
  int32_t sign = negative_sign_at(loc, p);
  if (sign > 0) {
    *negative = true;
    // In the width branch the sign costs its real columns: "(-)" uses up three.
    for (int32_t i = 0; i < sign; ++i) width -= zm_nc_wcwidth(loc, *p++);
    --field_length;
  }
  // The sign or white space took the whole width, so no column is left for a digit.
  if (width <= 0) return -1;
  int32_t copied = 0, copied_width = 0;
  // Only digits inside the width are copied, so the conversion can't see the ones after it: "%3d"
  // on "12345" converts "123" and leaves "45" for the next field.
  while (copied_width < width && is_base_digit(loc, p[copied], base))
    copied_width += zm_nc_wcwidth(loc, p[copied++]);
  zm_wchar* copy = work_buffer(loc, copied);
  if (copy == nullptr) return -1;
  memcpy(copy, p, sizeof(zm_wchar) * static_cast<size_t>(copied));
  copy[copied] = 0;
  const zm_wchar* end = copy;
  unsigned long v = _zm_wcstoul(loc, copy, &end, base, 0);
  int32_t converted = static_cast<int32_t>(end - copy);
  zm_free(copy);
  if (converted == 0) return fail(loc, ZM_E_BADARG);
  *magnitude = static_cast<uint32_t>(v);
  width -= copied_width;
  field_length -= converted;
  p += copied;
  // Columns left over take in white space after the digits. For "%5d" on "-42 " the sign and
  // digits use three, and the blank is consumed as well.
  if (width > 0) {
    while (zm_nc_is_blank(loc, *p)) {
      ++p;
      --field_length;
      --width;
    }
    while (width > 0 && zm_nc_is_space(loc, *p)) {
      ++p;
      --field_length;
      --width;
    }
  }
  *input = p;
  return field_length > 0 ? -1 : 0;
}

int32_t zm_scan_float(zm_locale* loc, double* value, const zm_wchar** input, int32_t width,
                      int32_t flags) {
  const zm_wchar* p = *input;
  // Reached with white space only when a flag kept the engine from skipping it. No error is set,
  // so "%-f" on " 1.5" just ends the parse with the count so far.
  if (zm_nc_is_space(loc, *p)) return -1;
  int32_t grouping = (flags & ZM_FMT_GROUP) ? 1 : 0;
  if (width > 0) {
    // With a width the whole field is consumed, even if the number ends earlier: "%5f" on "1.5abc"
    // copies "1.5ab", stores 1.5 and leaves "c". Without a width, reading resumes right after the
    // number.
    int32_t copied = 0, copied_width = 0;
    while (copied_width < width && p[copied] != 0) copied_width += zm_nc_wcwidth(loc, p[copied++]);
    zm_wchar* copy = work_buffer(loc, copied);
    if (copy == nullptr) return -1;
    memcpy(copy, p, sizeof(zm_wchar) * static_cast<size_t>(copied));
    copy[copied] = 0;
    const zm_wchar* end = copy;
    double v = _zm_wcstod(loc, copy, &end, grouping);
    // Compared while the copy still exists; end points into it.
    bool read = end != copy;
    zm_free(copy);
    if (!read) return fail(loc, ZM_E_BADARG);
    *value = v;
    *input = p + copied;
    return 0;
  }
  const zm_wchar* end = p;
  double v = _zm_wcstod(loc, p, &end, grouping);
  if (end == p) return fail(loc, ZM_E_BADARG);
  *value = v;
  *input = end;
  return 0;
}

// Handles one piece of plain format text: 1 when it was matched, 0 when a directive starts at f,
// -1 on a mismatch. White space in the format matches any run of it in the input, including none.
int32_t zm_scan_literal(zm_locale* loc, const zm_wchar** f, const zm_wchar** in) {
  if (zm_nc_is_space(loc, **f)) {
    while (zm_nc_is_space(loc, **f)) ++*f;
    while (zm_nc_is_space(loc, **in)) ++*in;
    return 1;
  }
  if (**f == '%' && (*f)[1] != '%') return 0;
  if (**in != **f) return fail(loc, ZM_E_DIRECTIVE);
  ++*in;
  *f += **f == '%' ? 2 : 1;
  return 1;
}

// Returns the number of fields stored, or -1. Input that doesn't fit a numeric field ends the
// parse with the count so far; a bad directive or a literal mismatch gives -1, even if earlier
// fields were stored. The input pointer is moved in either case.
int32_t zm_pnum_engine(zm_locale* loc, const zm_wchar** input, const zm_wchar* format, va_list ap) {
  va_list args;
  va_copy(args, ap);
  const zm_wchar* in = *input;
  const zm_wchar* f = format;
  int32_t count = 0;
  int32_t result;
  for (;;) {
    if (*f == 0) {
      result = count;
      break;
    }
    int32_t literal = zm_scan_literal(loc, &f, &in);
    if (literal < 0) {
      result = -1;
      break;
    }
    if (literal > 0) continue;
    ++f;
    int32_t flags = 0, width = 0, precision = -1, pad_value = 0;
    zm_wchar pad_char = ' ';
    if (zm_fmt_directive_parse(loc, &f, &pad_value, &pad_char, &width, &precision, &flags, nullptr,
                               &args) != 0) {
      result = -1;
      break;
    }
    int length = zm_fmt_length(&f);
    zm_wchar conversion = *f;
    if (conversion == 0) {
      result = fail(loc, ZM_E_NOFORMAT);
      break;
    }
    ++f;
    // A starred numeric field is read but takes no argument and isn't counted: "%*d%d" on "7 8"
    // stores only 8 and returns 1.
    bool skip = (flags & ZM_FMT_STAR) != 0;
    int32_t skipped = 0;
    if (!(flags & (ZM_FMT_LEFT | ZM_FMT_ZERO)))
      while (zm_nc_is_space(loc, *in)) {
        ++in;
        ++skipped;
      }
    // "%5c" is read like a string: it stops at white space and gets a terminator. A plain "%c"
    // stores one character with no terminator.
    bool as_string = conversion == 's' || (conversion == 'c' && width > 1);
    if (conversion == 'c' && width > 1 && precision != -1) {
      result = fail(loc, ZM_E_DIRECTIVE);
      break;
    }
    if (as_string) {
      if (skip) continue;
      void* dst = va_arg(args, void*);
      int32_t taken_width = 0;
      zm_wchar* wdst = static_cast<zm_wchar*>(dst);
      unsigned char* mdst = static_cast<unsigned char*>(dst);
      bool stop = false;
      // The width limits columns, not bytes, so it doesn't bound what is written in multibyte
      // form; the caller's buffer must allow for that. Empty input stores an empty string and
      // still counts.
      while (*in != 0 && !zm_nc_is_space(loc, *in) && (width <= 0 || taken_width < width)) {
        if (length == 'l') {
          *wdst++ = *in;
        } else if (!store_mb(loc, &mdst, *in)) {
          zm_set_error(loc, ZM_E_ILSEQ);
          stop = true;
          break;
        }
        taken_width += zm_nc_wcwidth(loc, *in);
        ++in;
      }
      if (stop) {
        result = count;
        break;
      }
      if (length == 'l')
        *wdst = 0;
      else
        zm_nc_mbsterm(loc, mdst);
      ++count;
      continue;
    }
    if (conversion == 'c') {
      if (*in == 0) {
        result = count;
        break;
      }
      zm_wchar c = *in++;
      if (skip) continue;
      if (length == 'l') {
        *va_arg(args, int32_t*) = static_cast<int32_t>(c);
      } else {
        unsigned char* mdst = va_arg(args, unsigned char*);
        if (!store_mb(loc, &mdst, c)) {
          zm_set_error(loc, ZM_E_ILSEQ);
          result = count;
          break;
        }
      }
      ++count;
      continue;
    }
    if (conversion == 'e' || conversion == 'E' || conversion == 'f' || conversion == 'g' ||
        conversion == 'G') {
      // Cleared so that the ZM_E_NOMEM test below can only see an error from this field.
      loc->error = ZM_E_NONE;
      double v = 0;
      if (zm_scan_float(loc, &v, &in, width, flags) != 0) {
        result = loc->error == ZM_E_NOMEM ? -1 : count;
        break;
      }
      if (skip) continue;
      *va_arg(args, double*) = v;
      ++count;
      continue;
    }
    int32_t base;
    switch (conversion) {
      // 'i' is plain decimal here, unlike in the C library's scanf, where a prefix picks the base.
      case 'd':
      case 'i':
      case 'u':
        base = 10;
        break;
      case 'o':
        base = 8;
        break;
      case 'x':
      case 'X':
        base = 16;
        break;
      case 'b':
        base = 2;
        break;
      case 'q':
        base = 4;
        break;
      default:
        base = 0;
    }
    if (base == 0) {
      result = fail(loc, ZM_E_DIRECTIVE);
      break;
    }
    loc->error = ZM_E_NONE;
    uint32_t magnitude = 0;
    bool negative = false;
    // The white space passed over for the field counts in its length.
    int32_t field_length = precision >= 0 ? precision - skipped : -1;
    // White space alone has met the minimum, so none is left. In the other direction, "%.3d" on "
    // 5" has skipped two, which leaves a length of 1 for the digit.
    if (precision >= 0 && field_length <= 0) field_length = 0;
    if (zm_scan_integer(loc, &magnitude, &negative, base, &in, width, field_length) != 0) {
      result = loc->error == ZM_E_NOMEM ? -1 : count;
      break;
    }
    if (conversion == 'u' && negative) {
      result = fail(loc, ZM_E_DIRECTIVE);
      break;
    }
    if (skip) continue;
    // Unsigned negation wraps, so a magnitude of 2147483648 becomes the bit pattern of INT32_MIN
    // without signed overflow.
    uint32_t v = negative ? 0u - magnitude : magnitude;
    // Only 'h' changes the size of the store. "%ld" also writes 32 bits, so its argument must be
    // an int32_t pointer, not a long.
    if (length == 'h')
      *va_arg(args, int16_t*) = static_cast<int16_t>(v);
    else
      *va_arg(args, int32_t*) = static_cast<int32_t>(v);
    ++count;
  }
  *input = in;
  va_end(args);
  return result;
}

extern "C" {

int32_t zm_wcspnum(zm_locale* loc, const zm_wchar* input, const zm_wchar* format, ...) {
  if (loc == nullptr) return -1;
  if (input == nullptr || format == nullptr) return fail(loc, ZM_E_NULL);
  loc->error = ZM_E_NONE;
  va_list args;
  va_start(args, format);
  int32_t r = zm_pnum_engine(loc, &input, format, args);
  va_end(args);
  // Running out of memory gives -1, whatever count the engine had reached.
  return loc->error == ZM_E_NOMEM ? -1 : r;
}

int32_t zm_mbspnum(zm_locale* loc, const unsigned char* input, const unsigned char* format, ...) {
  if (loc == nullptr) return -1;
  if (input == nullptr || format == nullptr) return fail(loc, ZM_E_NULL);
  zm_wchar* winput = zm_nc_mbs_widen(loc, input, nullptr);
  if (winput == nullptr) return -1;
  zm_wchar* wformat = zm_nc_mbs_widen(loc, format, nullptr);
  if (wformat == nullptr) {
    zm_free(winput);
    return -1;
  }
  // Cleared only after both strings are widened, so a failure there keeps the error it set.
  loc->error = ZM_E_NONE;
  const zm_wchar* in = winput;
  va_list args;
  va_start(args, format);
  int32_t r = zm_pnum_engine(loc, &in, wformat, args);
  va_end(args);
  zm_free(winput);
  zm_free(wformat);
  return loc->error == ZM_E_NOMEM ? -1 : r;
}

}  // extern "C"
