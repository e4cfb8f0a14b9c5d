// Number to text with optional grouping by the locale's thousands separator.
#include <cstring>

#include "locale/zm_fmt.h"
#include "locale/zm_internal.h"
#include "locale/zm_num_chars.h"

namespace {
// Size of the wide work area in to_mbs. It also caps the multibyte result, even when the caller's
// buffer is larger.
constexpr int32_t kWorkChars = 256;

// Returns the length with the terminator counted. For -1234 in base 10, grouped by three with a
// one-character separator, that is 1 + 4 + 1 + 1 = 7.
int32_t to_wcs(zm_locale* loc, zm_wchar* out, int32_t size, bool negative, unsigned long magnitude,
               int32_t base, int32_t grouping) {
  if (out == nullptr) {
    zm_set_error(loc, ZM_E_NULL);
    return -1;
  }
  // Done before the checks below, so a failure leaves an empty string wherever there is room for
  // one.
  if (size > 0) out[0] = 0;
  if (base < 2 || base > 36) {
    zm_set_error(loc, ZM_E_BADARG);
    return -1;
  }
  // Base 2 gives the longest text, at most 64 digits for a 64-bit magnitude, so 72 is enough.
  zm_wchar digits[72];
  int32_t n = 0;
  zm_wchar reversed[72];
  // The test comes after the body so that a magnitude of 0 still yields one digit.
  do {
    unsigned long d = magnitude % static_cast<unsigned long>(base);
    reversed[n++] = static_cast<zm_wchar>(d < 10 ? '0' + d : 'A' + d - 10);
    magnitude /= static_cast<unsigned long>(base);
  } while (magnitude != 0);
  for (int32_t i = 0; i < n; ++i) digits[i] = reversed[n - 1 - i];
  const zm_wchar* sep = loc->w_thousands_sep;
  int32_t sep_len = zm_nc_wcslen(sep);
  int32_t separators = grouping && sep_len > 0 ? zm_group_plan(loc->grouping, n, false) : 0;
  // The whole length is worked out before a digit is written, so text that doesn't fit is refused
  // instead of cut short.
  int64_t needed = (negative ? 1 : 0) + n + 1 + static_cast<int64_t>(separators) * sep_len;
  if (needed > size) {
    zm_set_error(loc, ZM_E_FULL);
    return -1;
  }
  zm_wchar* w = out;
  if (negative) *w++ = '-';
  if (separators > 0)
    w += zm_group_insert(loc->grouping, false, digits, n, sep, w);
  else
    for (int32_t i = 0; i < n; ++i) *w++ = digits[i];
  *w = 0;
  return static_cast<int32_t>(needed);
}

int32_t to_mbs(zm_locale* loc, unsigned char* out, int32_t size, bool negative,
               unsigned long magnitude, int32_t base, int32_t grouping) {
  if (out == nullptr) {
    zm_set_error(loc, ZM_E_NULL);
    return -1;
  }
  zm_wchar work[kWorkChars];
  // A character needs at least one byte, so text with more characters than the buffer has bytes
  // can be refused while still wide.
  int32_t wide_size = size < kWorkChars ? size : kWorkChars;
  if (to_wcs(loc, work, wide_size, negative, magnitude, base, grouping) < 0) {
    if (size > 0) out[0] = 0;
    return -1;
  }
  int32_t limit = size < kWorkChars ? size : kWorkChars;
  int32_t r = __zm_get_mbstring(loc, out, work, limit);
  // Wipes what a failed conversion may have left in the buffer.
  if (r < 0 && size > 0) out[0] = 0;
  return r;
}
}  // namespace

extern "C" {

int32_t _zm_ltowcs(zm_locale* loc, zm_wchar* out, int32_t size, long value, int32_t base,
                   int32_t grouping) {
  int32_t v = static_cast<int32_t>(value);
  // The value is first cut to 32 bits. Negating it as unsigned keeps INT32_MIN defined: its
  // magnitude comes out as 2147483648, which int32_t can't hold.
  unsigned long magnitude = v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
  return to_wcs(loc, out, size, v < 0, magnitude, base, grouping);
}

int32_t _zm_ultowcs(zm_locale* loc, zm_wchar* out, int32_t size, unsigned long value, int32_t base,
                    int32_t grouping) {
  // Only the low 32 bits are written, also where long has 64.
  return to_wcs(loc, out, size, false, static_cast<uint32_t>(value), base, grouping);
}

int32_t _zm_ltombs(zm_locale* loc, unsigned char* out, int32_t size, long value, int32_t base,
                   int32_t grouping) {
  int32_t v = static_cast<int32_t>(value);
  unsigned long magnitude = v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
  return to_mbs(loc, out, size, v < 0, magnitude, base, grouping);
}

int32_t _zm_ultombs(zm_locale* loc, unsigned char* out, int32_t size, unsigned long value,
                    int32_t base, int32_t grouping) {
  return to_mbs(loc, out, size, false, static_cast<uint32_t>(value), base, grouping);
}

}  // extern "C"
