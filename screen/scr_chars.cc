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

const unsigned char* bytes_of(const char* s) { return reinterpret_cast<const unsigned char*>(s); }

}  // namespace

bool scr_single_byte_locale() {
  zm_locale* loc = screen_locale();
  return loc == nullptr || loc->single_byte != 0;
}

int32_t scr_locale_char_length(zm_locale* loc, const unsigned char* s, int32_t n) {
  if (n <= 0) return -1;
  if (loc == nullptr || loc->single_byte != 0) return s[0] != 0 ? 1 : 0;
  return _zm_full_mblen(loc, s, n > 4 ? 4 : n);
}

int32_t scr_char_length(const unsigned char* s, int32_t n) {
  return scr_locale_char_length(screen_locale(), s, n);
}

int32_t scr_char_width(const unsigned char* s, int32_t len) {
  zm_locale* loc = screen_locale();
  if (loc == nullptr) return 1;
  unsigned char one[5] = {0, 0, 0, 0, 0};
  std::memcpy(one, s, static_cast<std::size_t>(len < 0 ? 0 : len > 4 ? 4 : len));
  return _zm_mbwidth(loc, one);
}

int32_t scr_prefix_width(const char* text, int32_t n) {
  if (text == nullptr || n <= 0) return 0;
  zm_locale* loc = screen_locale();
  if (loc == nullptr) return n;
  int32_t w = _zm_mbspwidth(loc, bytes_of(text), bytes_of(text) + n);
  return w < 0 ? 0 : w;
}

int32_t scr_text_width(const char* text) {
  return text == nullptr ? 0 : scr_prefix_width(text, static_cast<int32_t>(std::strlen(text)));
}

int32_t scr_last_char_start(const char* text, int32_t n) {
  if (n <= 0) return 0;
  return n - 1 - client_char_offset(text, n, n - 1);
}

bool scr_char_printable(const unsigned char* s, int32_t len) {
  const char* c = reinterpret_cast<const char*>(s);
  int n = 0;
  return client_char_is(client_char_at(c, static_cast<std::size_t>(len), &n), ZM_CLASS_PRINT);
}
