// The screen's view of the client locale's characters: byte lengths and
// display widths of the client locale that the value library's start-up
// made, started here when it has not been yet.
#include <cstring>

#include "locale/zm.h"
#include "screen/scr_internal.h"
#include "values/client_chars.h"
#include "values/values.h"

namespace {

void ensure_client_locale() {
  if (client_locale == nullptr) locale_ensure_init();
}

const char* chars_of(const unsigned char* s) { return reinterpret_cast<const char*>(s); }

}  // namespace

int32_t scr_char_length(const unsigned char* s, int32_t n) {
  if (n <= 0) return -1;
  ensure_client_locale();
  return client_char_len(chars_of(s), static_cast<std::size_t>(n > 4 ? 4 : n));
}

int32_t scr_char_width(const unsigned char* s, int32_t len) {
  ensure_client_locale();
  return client_char_width(chars_of(s), static_cast<std::size_t>(len < 0 ? 0 : len > 4 ? 4 : len));
}

int32_t scr_prefix_width(const char* text, int32_t n) {
  if (text == nullptr || n <= 0) return 0;
  ensure_client_locale();
  if (client_locale == nullptr) return n;
  const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
  int32_t w = _zm_mbspwidth(client_locale, s, s + n);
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
  int n = 0;
  return client_char_is(client_char_at(chars_of(s), static_cast<std::size_t>(len), &n),
                        ZM_CLASS_PRINT);
}
