#include "values/client_seam.h"

#include <cstring>

#include "values/number_seam.h"

// With a client locale loaded its character services answer; without one,
// the C locale's (or the test's double-byte code set).
namespace {

bool double_byte = false;

zm_locale* client() { return double_byte ? nullptr : number_seam_client_locale(); }

bool ascii_alpha(uint32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool in_class(zm_locale* loc, uint32_t wc, const char* name) {
  int32_t mask = _zm_ctype(loc, name);
  return mask != 0 && __zm_im_iswctype(loc, wc, mask) > 0;
}

}  // namespace

void client_seam_set_double_byte(bool on) { double_byte = on; }

int client_is_multibyte() {
  if (zm_locale* loc = client()) return _zm_mb_loc_max(loc) > 1 ? 1 : 0;
  return double_byte ? 1 : 0;
}

int client_char_len(const unsigned char* s, std::size_t n) {
  if (n == 0) return 0;
  if (zm_locale* loc = client()) {
    int32_t len = _zm_full_mblen(loc, s, n < 4 ? static_cast<int32_t>(n) : 4);
    return len == 0 ? 1 : len;  // a zero byte inside a counted text is one byte
  }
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

bool client_is_alpha(uint32_t wc) {
  if (zm_locale* loc = client()) return wc <= 255 && in_class(loc, wc, "alpha");
  return ascii_alpha(wc);
}
bool client_is_digit(uint32_t wc) {
  if (zm_locale* loc = client()) return wc <= 255 && in_class(loc, wc, "digit");
  return wc >= '0' && wc <= '9';
}
bool client_is_punct(uint32_t wc) {
  if (zm_locale* loc = client()) return wc <= 255 && in_class(loc, wc, "punct");
  return wc > ' ' && wc < 0x7f && !ascii_alpha(wc) && !(wc >= '0' && wc <= '9');
}
bool client_is_space(uint32_t wc) {
  if (zm_locale* loc = client()) return wc <= 255 && in_class(loc, wc, "space");
  return wc == ' ' || (wc >= '\t' && wc <= '\r');
}
bool client_is_lower(uint32_t wc) {
  if (zm_locale* loc = client()) return in_class(loc, wc, "lower");
  return wc >= 'a' && wc <= 'z';
}
int client_tolower(int c) {
  if (zm_locale* loc = client()) {
    zm_wchar lower = __zm_im_towlower(loc, static_cast<zm_wchar>(c));
    return lower <= 255 ? static_cast<int>(lower) : c;
  }
  return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
}

int client_mbs_to_wcs(const char* text, uint32_t* out, int max) {
  const auto* s = reinterpret_cast<const unsigned char*>(text);
  std::size_t left = std::strlen(text);
  int count = 0;
  while (left > 0 && count < max) {
    int n = client_char_len(s, left);
    if (n <= 0) return -1;
    uint32_t wc = 0;
    for (int i = 0; i < n; ++i) wc = wc << 8 | s[i];
    out[count++] = wc;
    s += n;
    left -= static_cast<std::size_t>(n);
  }
  return count;
}

int client_wcs_to_mbs(const uint32_t* wcs, int n, char* out, std::size_t size) {
  std::size_t at = 0;
  for (int i = 0; i < n; ++i) {
    uint32_t wc = wcs[i];
    std::size_t need = wc > 0xffffff ? 4 : wc > 0xffff ? 3 : wc > 0xff ? 2 : 1;
    if (at + need >= size) return -1;
    for (std::size_t k = need; k-- > 0;) out[at++] = static_cast<char>((wc >> (8 * k)) & 0xff);
  }
  if (at >= size) return -1;
  out[at] = '\0';
  return static_cast<int>(at);
}

int client_collate(const char* a, const char* b) { return std::strcmp(a, b); }
