// Entries of the time formatting engine: wide and multibyte formatting, the
// measure of a format, and copies of the locale's time name lists.
#include <cstring>

#include "locale/zm_internal.h"
#include "locale/zm_num_chars.h"
#include "locale/zm_time_fmt.h"

namespace {
// Bytes of the multibyte form of a wide text, or -1.
int64_t multibyte_length(zm_locale* loc, const zm_wchar* ws) {
  int64_t n = 0;
  for (; *ws != 0; ++ws) {
    // A single character that the locale cannot encode fails the whole text, so a partial sum is
    // not returned.
    int32_t len = _zm_wclen(loc, *ws);
    if (len < 0) return -1;
    n += len;
  }
  return n;
}

// An empty text where the terminator has room.
void terminate_empty(zm_locale* loc, unsigned char* out, int32_t size) {
  if (out != nullptr && size >= zm_nc_term_len(loc)) zm_nc_mbsterm(loc, out);
}

// The count from _zm_mbsbytes is both the allocation size and the copy length, and nothing is
// appended here. The caller owns the copy.
unsigned char* duplicate_name(zm_locale* loc, const unsigned char* s) {
  if (s == nullptr) return nullptr;
  int32_t n = _zm_mbsbytes(loc, s);
  auto* copy = static_cast<unsigned char*>(zm_malloc(static_cast<size_t>(n)));
  if (copy != nullptr) memcpy(copy, s, static_cast<size_t>(n));
  return copy;
}
}  // namespace

extern "C" {

// Returns the engine's count, where 0 stands for a failure as well as an empty text. A null format
// is not caught here but passed on to the engine.
int32_t _zm_wcsftime(zm_locale* loc, zm_wchar* out, int32_t size, const zm_wchar* format,
                     const zm_tm* tm) {
  if (loc == nullptr) return 0;
  if (out == nullptr || tm == nullptr) {
    zm_set_error(loc, ZM_E_NULL);
    return 0;
  }
  zm_caltm date;
  zm_tm_widen(tm, &date);
  return zm_ftime_engine(loc, out, size, format, &date, nullptr, nullptr);
}

int32_t _zm_mbsftime(zm_locale* loc, unsigned char* out, int32_t size, const unsigned char* format,
                     const zm_tm* tm) {
  if (loc == nullptr) return 0;
  // A null format returns 0 with no error set and the output untouched, unlike a null output or
  // date.
  if (format == nullptr) return 0;
  if (out == nullptr || tm == nullptr) {
    zm_set_error(loc, ZM_E_NULL);
    return 0;
  }
  zm_wide_text wformat;
  if (!wformat.convert(loc, format)) {
    terminate_empty(loc, out, size);
    // A format that cannot be converted gives -1, while a lack of memory gives 0 like the later
    // failures.
    return wformat.out_of_memory() ? 0 : -1;
  }
  zm_wide_text result;
  // A character takes at least one byte, so a text that fits in size bytes also fits in size wide
  // characters. The size is tested first to keep zero and negative values out of reserve.
  if (size < 1 || !result.reserve(loc, size)) {
    if (size < 1) zm_set_error(loc, ZM_E_FULL);
    terminate_empty(loc, out, size);
    return 0;
  }
  zm_caltm date;
  zm_tm_widen(tm, &date);
  if (zm_ftime_engine(loc, result.data(), size, wformat.data(), &date, nullptr, nullptr) == 0) {
    terminate_empty(loc, out, size);
    return 0;
  }
  int64_t bytes = multibyte_length(loc, result.data());
  // The engine checked room in characters, so bytes are checked again before anything is written.
  // In UTF-8, "fév" passes the engine with size 4, but its 4 bytes and the terminator need 5.
  if (bytes < 0 || bytes + zm_nc_term_len(loc) > size) {
    zm_set_error(loc, bytes < 0 ? ZM_E_ILSEQ : ZM_E_FULL);
    terminate_empty(loc, out, size);
    return 0;
  }
  int32_t n = loc->single_byte ? __zm_is_wcstombs(loc, out, result.data(), size)
                               : _zm_full_wcstombs(loc, out, result.data(), size);
  if (n < 0) {
    terminate_empty(loc, out, size);
    return 0;
  }
  return n;
}

// Runs the engine with no output and no date, so it only adds up the byte count. The engine's own
// result is dropped: after a bad directive, the caller gets the count reached so far.
int32_t _zm_mbsfmtexpand(zm_locale* loc, int32_t mode, const unsigned char* format) {
  if (loc == nullptr || mode != 1) return -1;
  if (format == nullptr) return 0;
  zm_wide_text wformat;
  if (!wformat.convert(loc, format)) return -1;
  int32_t bytes = 0;
  zm_ftime_engine(loc, nullptr, 0, wformat.data(), nullptr, nullptr, &bytes);
  return bytes;
}

int32_t zm_wcsfmtexpand(zm_locale* loc, int32_t mode, const zm_wchar* format) {
  if (loc == nullptr || mode != 1) return -1;
  if (format == nullptr) return 0;
  int32_t chars = 0;
  zm_ftime_engine(loc, nullptr, 0, format, nullptr, &chars, nullptr);
  return chars;
}

// On success the caller owns the array and each string in it, and must free them separately. A
// kind outside 1 to 8 returns before the outputs are touched.
int32_t _zm_mbstimeinfo(zm_locale* loc, int32_t kind, unsigned char*** out, int32_t* count) {
  if (loc == nullptr || kind < 1 || kind > 8) return -1;
  if (out == nullptr || count == nullptr) {
    zm_set_error(loc, ZM_E_NULL);
    return -1;
  }
  // The two strings are separate fields of the locale, so they are gathered here for the shared
  // copy loop.
  unsigned char* ampm[2] = {loc->am_str, loc->pm_str};
  unsigned char* const* list = nullptr;
  int32_t n = 0;
  bool eras = kind == 5 || kind == 6;
  switch (kind) {
    case 1:
      list = loc->day, n = 7;
      break;
    case 2:
      list = loc->abday, n = 7;
      break;
    case 3:
      list = loc->mon, n = loc->mon_count;
      break;
    case 4:
      list = loc->abmon, n = loc->abmon_count;
      break;
    case 5:
    case 6:
      n = loc->eras != nullptr ? loc->era_count : 0;
      break;
    case 7:
      list = loc->alt_digits, n = loc->alt_digit_count;
      break;
    case 8:
      list = ampm, n = 2;
      break;
  }
  *out = nullptr;
  *count = 0;
  // An empty list is a failure, but the outputs are already cleared, so the caller sees null and
  // 0.
  if (n <= 0 || (list == nullptr && !eras)) return -1;
  auto* array =
      static_cast<unsigned char**>(zm_calloc(sizeof(unsigned char*) * static_cast<size_t>(n)));
  if (array == nullptr) {
    zm_set_error(loc, ZM_E_NOMEM);
    return -1;
  }
  for (int32_t i = 0; i < n; ++i) {
    const unsigned char* s =
        eras ? (kind == 5 ? loc->eras[i].era_name : loc->eras[i].era_name2) : list[i];
    array[i] = duplicate_name(loc, s);
    if (array[i] == nullptr) zm_set_error(loc, ZM_E_NULL);
  }
  *out = array;
  *count = n;
  return 0;
}

}  // extern "C"
