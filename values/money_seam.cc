/*
 * Turns plain number text into money text and back, with the settings that
 * number_seam_settings_current returns at each call. Decorating swaps the numeric decimal
 * separator for the monetary one between the two symbols; stripping goes the other way and also
 * drops thousands separators. Formatting a double reads no settings. The source number is a
 * process-wide variable that the text functions do not consult.
 */
#include "values/money_seam.h"

#include <charconv>
#include <cstring>

#include "values/number_seam.h"

namespace {
int source = 1;
}

void money_seam_set_source(int s) { source = s; }

int money_seam_source() { return source; }

int money_seam_frac_digits() { return 2; }

int money_seam_decorate(const char* text, char* out, std::size_t size) {
  const number_seam_settings& ms = number_seam_settings_current();
  std::size_t at = 0;
  auto put = [&](const char* s, std::size_t n) {
    // Refuses when at + n reaches size, which keeps one byte free for the NUL: six characters need
    // a size of 7.
    if (at + n >= size) return false;
    std::memcpy(out + at, s, n);
    at += n;
    return true;
  };
  if (!put(ms.front_symbol, std::strlen(ms.front_symbol))) return -1;
  std::size_t sep = static_cast<std::size_t>(ms.decimal_sep_len);
  for (const char* p = text; *p;) {
    bool is_sep = sep > 0 && std::strncmp(p, ms.decimal_sep, sep) == 0;
    if (is_sep ? !put(ms.mon_decimal_sep, static_cast<std::size_t>(ms.mon_decimal_sep_len))
               : !put(p, 1)) {
      return -1;
    }
    p += is_sep ? sep : 1;
  }
  if (!put(ms.back_symbol, std::strlen(ms.back_symbol))) return -1;
  out[at] = '\0';
  return static_cast<int>(at);
}

void money_seam_strip(const char* text, int length, char* out, std::size_t size) {
  if (size == 0) return;
  const number_seam_settings& ms = number_seam_settings_current();
  int at = 0;
  while (at < length && text[at] == ' ') ++at;
  // Matches byte by byte and stops at the first difference, so a partly typed front symbol is
  // skipped as far as it agrees.
  for (const char* f = ms.front_symbol; *f && at < length && text[at] == *f; ++f) ++at;
  std::size_t o = 0;
  const int msep = ms.mon_decimal_sep_len;
  const int tsep = ms.thousands_sep_len;
  while (at < length && text[at] != '\0' && text[at] != ms.back_symbol[0]) {
    if (msep > 0 && at + msep <= length && std::strncmp(text + at, ms.mon_decimal_sep, msep) == 0) {
      for (int i = 0; i < ms.decimal_sep_len && o + 1 < size; ++i) out[o++] = ms.decimal_sep[i];
      at += msep;
    } else if (tsep > 0 && at + tsep <= length &&
               std::strncmp(text + at, ms.thousands_sep, tsep) == 0) {
      at += tsep;
    } else {
      if (o + 1 < size) out[o++] = text[at];
      ++at;
    }
  }
  out[o] = '\0';
}

int money_seam_format(double value, int places, char* out, std::size_t size) {
  if (size == 0) return -1;
  // to_chars writes no terminator, so the last byte is held back for it.
  auto r = std::to_chars(out, out + size - 1, value, std::chars_format::fixed, places);
  if (r.ec != std::errc()) return -1;
  *r.ptr = '\0';
  return static_cast<int>(r.ptr - out);
}
