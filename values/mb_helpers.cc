// Small multibyte routines over the client's locale record.
#include <cstring>

#include "locale/zm.h"
#include "values/values.h"

namespace {

const unsigned char* bytes(const char* s) { return reinterpret_cast<const unsigned char*>(s); }

// Bytes of the character at s, reading no further than the text's
// terminator; 0 at the terminator, -1 for a non-character.
int32_t char_length(zm_locale* loc, const char* s) {
  if (*s == '\0') return 0;
  // Offers at most four bytes and stops before the terminator, so a character cut off by the end
  // of the text is not read past it.
  int32_t limit = static_cast<int32_t>(strnlen(s, 4));
  return _zm_full_mblen(loc, bytes(s), limit);
}

}  // namespace

// Returns bytes, not columns, and never splits a character: with 3 columns and two characters of 3
// bytes and 2 columns each, the result is 3. A non-character or one without positive width also
// ends the scan.
int32_t mb_fit_width(const char* text, int32_t columns, zm_locale* loc) {
  if (text == nullptr) return 0;
  int32_t pos = 0;
  int32_t used = 0;
  for (;;) {
    int32_t len = char_length(loc, text + pos);
    if (len <= 0) break;
    zm_wchar wc = 0;
    if (_zm_full_mbtowc(loc, &wc, bytes(text + pos), len) != len) break;
    int32_t width = _zm_wcwidth(loc, wc);
    if (width <= 0 || used + width > columns) break;
    used += width;
    pos += len;
  }
  return pos;
}

int text_has_8bit(const char* text) {
  if (text == nullptr) return 0;
  for (const unsigned char* p = bytes(text); *p; ++p)
    if (*p & 0x80) return 1;
  return 0;
}

uint32_t mb_next_char(zm_locale* loc, const char* text, char* out, int32_t* byte_length) {
  int32_t len = char_length(loc, text);
  // Covers the terminator and a non-character too: one byte is copied and the length is 1, so a
  // caller's loop must test for the end itself.
  if (len <= 1) {
    out[0] = text[0];
    *byte_length = 1;
    return bytes(text)[0];
  }
  std::memcpy(out, text, static_cast<size_t>(len));
  *byte_length = len;
  zm_wchar wc = 0;
  if (_zm_full_mbtowc(loc, &wc, bytes(text), len) != len) return bytes(text)[0];
  return wc;
}

// Only a character's start is held against byte_count: a 2-byte character counts as 1 even when
// byte_count is 1.
int32_t mb_char_count(zm_locale* loc, const char* text, int32_t byte_count) {
  int32_t count = 0;
  for (int32_t pos = 0; pos < byte_count && text[pos] != '\0'; ++count) {
    int32_t len = char_length(loc, text + pos);
    if (len <= 0) return -1;
    pos += len;
  }
  return count;
}
