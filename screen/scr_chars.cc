// The screen's view of the client locale's characters: byte lengths and
// display widths of the client locale that the value library's start-up
// made, started here when it has not been yet.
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
