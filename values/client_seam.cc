#include "values/client_seam.h"

#include <cstring>

namespace {

bool double_byte = false;

bool ascii_alpha(uint32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

void client_seam_set_double_byte(bool on) { double_byte = on; }

int client_is_multibyte() { return double_byte ? 1 : 0; }

int client_char_len(const unsigned char* s, std::size_t n) {
  if (n == 0) return 0;
  if (!double_byte || s[0] < 0x80) return 1;
  return n >= 2 && s[1] != 0 ? 2 : -1;
}

int client_char_offset(const unsigned char* s, int len, int pos) {
  int at = 0;
  while (at < pos && at < len) {
    int n = client_char_len(s + at, static_cast<std::size_t>(len - at));
    if (n <= 0) n = 1;
    if (at + n > pos) return pos - at;
    at += n;
  }
  return 0;
}

bool client_is_alpha(uint32_t wc) { return ascii_alpha(wc); }
bool client_is_digit(uint32_t wc) { return wc >= '0' && wc <= '9'; }
bool client_is_punct(uint32_t wc) {
  return wc > ' ' && wc < 0x7f && !ascii_alpha(wc) && !client_is_digit(wc);
}
bool client_is_space(uint32_t wc) { return wc == ' ' || (wc >= '\t' && wc <= '\r'); }
bool client_is_lower(uint32_t wc) { return wc >= 'a' && wc <= 'z'; }
int client_tolower(int c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }

int client_mbs_to_wcs(const char* text, uint32_t* out, int max) {
  const auto* s = reinterpret_cast<const unsigned char*>(text);
  std::size_t left = std::strlen(text);
  int count = 0;
  while (left > 0 && count < max) {
    int n = client_char_len(s, left);
    if (n <= 0) return -1;
    out[count++] = n == 1 ? s[0] : (static_cast<uint32_t>(s[0]) << 8 | s[1]);
    s += n;
    left -= static_cast<std::size_t>(n);
  }
  return count;
}

int client_wcs_to_mbs(const uint32_t* wcs, int n, char* out, std::size_t size) {
  std::size_t at = 0;
  for (int i = 0; i < n; ++i) {
    uint32_t wc = wcs[i];
    std::size_t need = wc > 0xff ? 2 : 1;
    if (at + need >= size) return -1;
    if (need == 2) out[at++] = static_cast<char>(wc >> 8);
    out[at++] = static_cast<char>(wc & 0xff);
  }
  if (at >= size) return -1;
  out[at] = '\0';
  return static_cast<int>(at);
}

int client_collate(const char* a, const char* b) { return std::strcmp(a, b); }
