// The numeric format engine and its wide and multibyte entries.
#include <cstdarg>
#include <cstring>

#include "locale/zm_fmt.h"
#include "locale/zm_internal.h"
#include "locale/zm_num_chars.h"

namespace {
// Returns -1 whatever the error is, the failure result of the methods here.
int32_t fail(zm_locale* loc, int32_t error) {
  zm_set_error(loc, error);
  return -1;
}

// The integer argument of a conversion: 32 bits, or the low 16 with h.
int32_t integer_argument(va_list* args, int length, bool is_signed) {
  int32_t v;
  // A long may have 64 bits and must be fetched as one; only its low 32 bits are kept.
  if (length == 'l')
    v = static_cast<int32_t>(static_cast<uint32_t>(va_arg(*args, long)));
  else
    v = va_arg(*args, int);
  // 65535 becomes -1 when read as signed and stays 65535 when read as unsigned.
  if (length == 'h') v = is_signed ? static_cast<int16_t>(v) : static_cast<uint16_t>(v);
  return v;
}

// Without "l" the argument is a pointer to a multibyte character, not an int as in the C library's
// "%c".
int32_t write_char(zm_locale* loc, va_list* args, int length, int32_t* count, int32_t size,
                   zm_wchar** out, int32_t width, int32_t flags) {
  zm_wchar wc;
  if (length == 'l') {
    wc = va_arg(*args, zm_wchar);
  } else {
    const unsigned char* s = va_arg(*args, const unsigned char*);
    // A null pointer or an empty string fails without setting an error number.
    if (s == nullptr || s[0] == 0) return -1;
    if (loc->single_byte) {
      wc = s[0];
    } else if (zm_nc_mbtowc(loc, &wc, s, 4) <= 0) {
      return -1;
    }
  }
  return zm_fmt_char(loc, wc, count, size, out, width, flags);
}

int32_t write_string(zm_locale* loc, va_list* args, int length, int32_t* count, int32_t size,
                     zm_wchar** out, int32_t width, int32_t precision, int32_t flags) {
  if (length == 'l')
    return zm_fmt_string(loc, va_arg(*args, const zm_wchar*), count, size, out, width, precision,
                         flags);
  const unsigned char* s = va_arg(*args, const unsigned char*);
  if (s == nullptr) return fail(loc, ZM_E_NULL);
  zm_wchar* w = zm_nc_mbs_widen(loc, s, nullptr);
  if (w == nullptr) return -1;
  // The widened copy is released before the result is returned, so a failed write leaks nothing.
  int32_t r = zm_fmt_string(loc, w, count, size, out, width, precision, flags);
  zm_free(w);
  return r;
}
}  // namespace

// Copies literal text and hands each directive to a writer that advances out and count together.
// The buffer needs room for size characters and a closing 0. Returns the number of characters
// without that 0, or -1.
int32_t zm_fnum_engine(zm_locale* loc, zm_wchar* out, int32_t size, const zm_wchar* format,
                       va_list ap) {
  va_list args;
  // A va_list parameter may be an array that has decayed to a pointer, so its address would have
  // the wrong type for the helpers that take a va_list*. A local copy avoids that.
  va_copy(args, ap);
  int32_t count = 0;
  int32_t result = -1;
  const zm_wchar* f = format;
  for (;;) {
    if (*f == 0) {
      *out = 0;
      result = count;
      break;
    }
    // "%%" is handled here as a literal, so a directive is parsed only for a "%" followed by
    // something else, which includes the end of the format.
    if (*f != '%' || f[1] == '%') {
      if (count >= size) {
        fail(loc, ZM_E_FULL);
        break;
      }
      *out++ = *f;
      ++count;
      f += *f == '%' ? 2 : 1;
      continue;
    }
    ++f;
    // Reset for each directive, so nothing carries over from the one before. A precision of -1
    // means none was given.
    int32_t flags = ZM_FMT_STAR_ARG, width = 0, precision = -1, pad_value = 0;
    zm_wchar pad_char = ' ';
    // Receives the argument list because "*" takes its value from there, ahead of the value to be
    // formatted.
    if (zm_fmt_directive_parse(loc, &f, &pad_value, &pad_char, &width, &precision, &flags, nullptr,
                               &args) != 0)
      break;
    if (*f == 0) {
      fail(loc, ZM_E_NOFORMAT);
      break;
    }
    int length = zm_fmt_length(&f);
    zm_wchar conversion = *f;
    // The format may also end after the length letter, as in "%l".
    if (conversion == 0) {
      fail(loc, ZM_E_NOFORMAT);
      break;
    }
    ++f;
    if (width < 0) {  // a negative "*" width left-justifies, as in the C library
      width = -width;
      flags |= ZM_FMT_LEFT;
      flags &= ~ZM_FMT_ZERO;
    }
    int32_t r;
    switch (conversion) {
      case 'd':
      case 'i':
      case 'o':
      case 'x':
      case 'X':
      case 'b':
      case 'q': {
        int32_t base = conversion == 'o'                          ? 8
                       : conversion == 'b'                        ? 2
                       : conversion == 'q'                        ? 4
                       : (conversion == 'x' || conversion == 'X') ? 16
                                                                  : 10;
        if (conversion == 'X') flags |= ZM_FMT_UPPER;
        int32_t v = integer_argument(&args, length, true);
        // Unsigned subtraction yields the magnitude of INT32_MIN, 2147483648, where negating the
        // int would overflow.
        uint32_t magnitude = v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
        r = zm_fmt_integer(loc, magnitude, v < 0, base, &count, size, &out, width, precision,
                           flags);
        break;
      }
      case 'u':
        r = zm_fmt_integer(loc, static_cast<uint32_t>(integer_argument(&args, length, false)),
                           false, 10, &count, size, &out, width, precision, flags);
        break;
      case 'c':
        r = write_char(loc, &args, length, &count, size, &out, width, flags);
        break;
      case 's':
        r = write_string(loc, &args, length, &count, size, &out, width, precision, flags);
        break;
      case 'e':
      case 'E':
      case 'f':
      case 'g':
      case 'G':
        r = zm_fmt_float(loc, va_arg(args, double), conversion, &count, size, &out, width,
                         precision, flags);
        break;
      default:
        r = fail(loc, ZM_E_DIRECTIVE);
        break;
    }
    if (r != 0) break;
  }
  // After a failure the text written so far stays and is closed with a 0. As count never exceeds
  // size, this is at the latest element number size.
  if (result < 0) *out = 0;
  va_end(args);
  return result;
}

// Runs the engine on a wide buffer and converts the result. Both work buffers are released on each
// path that got them.
int32_t zm_mbs_format(zm_locale* loc, zm_format_engine engine, unsigned char* out, int32_t size,
                      const unsigned char* format, va_list args) {
  // Without a locale there is nowhere to store an error number.
  if (loc == nullptr) return -1;
  if (out == nullptr || format == nullptr) return fail(loc, ZM_E_NULL);
  if (size < 0) return fail(loc, ZM_E_NEGATIVE);
  // The extra element holds the engine's closing 0.
  auto* wide =
      static_cast<zm_wchar*>(zm_malloc((static_cast<size_t>(size) + 1) * sizeof(zm_wchar)));
  if (wide == nullptr) return fail(loc, ZM_E_NOMEM);
  zm_wchar* wformat = zm_nc_mbs_widen(loc, format, nullptr);
  if (wformat == nullptr) {
    zm_free(wide);
    return -1;
  }
  int32_t r = engine(loc, wide, size, wformat, args);
  // The size is applied again here, now in bytes and including the terminator. "abcde" with size 5
  // passes the engine but is refused at this step.
  if (r >= 0) r = __zm_get_mbstring(loc, out, wide, size);
  zm_free(wformat);
  zm_free(wide);
  return r;
}

int32_t zm_wcs_format(zm_locale* loc, zm_format_engine engine, zm_wchar* out, int32_t size,
                      const zm_wchar* format, va_list args) {
  if (loc == nullptr) return -1;
  if (out == nullptr || format == nullptr) return fail(loc, ZM_E_NULL);
  if (size < 0) return fail(loc, ZM_E_NEGATIVE);
  return engine(loc, out, size, format, args);
}

// Moves past one length letter at most, so "lld" leaves the second "l" to be read as the
// conversion. Returns 0 when there is none.
int zm_fmt_length(const zm_wchar** f) {
  zm_wchar c = **f;
  if (c == 'h' || c == 'H') {
    ++*f;
    return 'h';
  }
  if (c == 'l' || c == 'L') {
    ++*f;
    return 'l';
  }
  return 0;
}

extern "C" {

int32_t zm_wcsfnum(zm_locale* loc, zm_wchar* out, int32_t size, const zm_wchar* format, ...) {
  va_list args;
  va_start(args, format);
  int32_t r = zm_wcs_format(loc, &zm_fnum_engine, out, size, format, args);
  va_end(args);
  return r;
}

// Converts wide text to the locale's bytes and returns their number without the terminator, which
// may be longer than one byte.
int32_t __zm_get_mbstring(zm_locale* loc, unsigned char* out, const zm_wchar* text, int32_t size) {
  if (loc == nullptr) return -1;
  if (out == nullptr || text == nullptr) return fail(loc, ZM_E_NULL);
  int32_t term = zm_nc_term_len(loc);
  int32_t at = 0;
  for (; *text != 0; ++text) {
    unsigned char bytes[4];
    int32_t n;
    if (loc->single_byte) {
      bytes[0] = static_cast<unsigned char>(*text);
      n = 1;
    } else if ((n = zm_nc_wctomb(loc, bytes, *text)) < 0) {
      return fail(loc, ZM_E_ILSEQ);
    }
    // Each character must leave room for the terminator as well, so the memset at the end stays
    // within size.
    if (static_cast<int64_t>(at) + n + term > size) return fail(loc, ZM_E_FULL);
    memcpy(out + at, bytes, static_cast<size_t>(n));
    at += n;
  }
  // Needed for empty text, where the loop and its test never run.
  if (at + term > size) return fail(loc, ZM_E_FULL);
  memset(out + at, 0, static_cast<size_t>(term));
  return at;
}

int32_t zm_mbsfnum(zm_locale* loc, unsigned char* out, int32_t size, const unsigned char* format,
                   ...) {
  va_list args;
  va_start(args, format);
  int32_t r = zm_mbs_format(loc, &zm_fnum_engine, out, size, format, args);
  va_end(args);
  return r;
}

}  // extern "C"
