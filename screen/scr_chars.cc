// The screen's view of the client locale's characters: byte lengths and
// display widths through the locale library, over the client locale that the
// value library's start-up made.
#include <cstring>

#include "locale/zm.h"
#include "screen/scr_internal.h"
#include "values/values.h"

namespace {

zm_locale* screen_locale() {
  if (client_locale == nullptr) locale_ensure_init();
  return client_locale;
}

}  // namespace

bool scr_single_byte_locale() {
  zm_locale* loc = screen_locale();
  return loc == nullptr || loc->single_byte != 0;
}

int32_t scr_char_length(const unsigned char* s, int32_t n) {
  if (n <= 0) return -1;
  if (scr_single_byte_locale()) return s[0] != 0 ? 1 : 0;
  return _zm_full_mblen(screen_locale(), s, n > 4 ? 4 : n);
}

int32_t scr_char_width(const unsigned char* s, int32_t len) {
  zm_locale* loc = screen_locale();
  if (loc == nullptr) return 1;
  unsigned char one[5] = {0, 0, 0, 0, 0};
  std::memcpy(one, s, static_cast<std::size_t>(len < 0 ? 0 : len > 4 ? 4 : len));
  return _zm_mbwidth(loc, one);
}
