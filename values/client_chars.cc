// Characters of the client locale (or of a given one) over the locale
// library's character calls; the C locale's rules while none is loaded.
#include "values/client_chars.h"

#include <cstring>

#include "locale/zm.h"
#include "values/values.h"

namespace {

const unsigned char* bytes(const char* s) { return reinterpret_cast<const unsigned char*>(s); }

// Keeps a locale's error word as it was across the calls made.
struct error_word_kept {
  zm_locale* loc;
  int32_t saved;
  // Reads through l at once, so it must not be null; callers handle the no-locale case before
  // making one.
  explicit error_word_kept(zm_locale* l) : loc(l), saved(l->error) {}
  ~error_word_kept() { loc->error = saved; }
  error_word_kept(const error_word_kept&) = delete;
  error_word_kept& operator=(const error_word_kept&) = delete;
};

// No locale counts as single-byte, so a true result also proves loc is not null, which the code
// after each check relies on.
bool multibyte(const zm_locale* loc) { return loc != nullptr && !loc->single_byte; }

// The bytes a character at s may be read from: n, cut at the first NUL and at
// the locale's longest character.
int32_t read_limit(zm_locale* loc, const char* s, std::size_t n) {
  int32_t longest = _zm_mb_loc_max(loc);
  std::size_t most = longest < 1 ? 1 : static_cast<std::size_t>(longest);
  // For n = 10, a longest character of 4 and the text "ab", the limit is 2. The cap also brings
  // CLIENT_TO_NUL down to a value that fits int32_t.
  return static_cast<int32_t>(strnlen(s, n < most ? n : most));
}

int char_len(zm_locale* loc, const char* s, std::size_t n) {
  if (n == 0 || s[0] == '\0') return 0;
  if (!multibyte(loc)) return 1;
  error_word_kept kept(loc);
  int32_t len = _zm_full_mblen(loc, bytes(s), read_limit(loc, s, n));
  // A zero from the library is reported as invalid too, since the end of the text was already
  // handled above.
  return len > 0 ? len : -1;
}

uint32_t char_at(zm_locale* loc, const char* s, std::size_t n, int* len) {
  *len = n == 0 || s[0] == '\0' ? 0 : 1;
  if (*len == 0 || !multibyte(loc)) return bytes(s)[0];
  error_word_kept kept(loc);
  zm_wchar wc = 0;
  int32_t got = _zm_full_mbtowc(loc, &wc, bytes(s), read_limit(loc, s, n));
  // One-byte characters and invalid bytes both end here with *len still 1, so a caller that must
  // tell them apart has to ask char_len.
  if (got <= 1) return bytes(s)[0];
  *len = got;
  return wc;
}

int char_width(zm_locale* loc, const char* s, std::size_t n) {
  int len = 0;
  uint32_t wc = char_at(loc, s, n, &len);
  if (len == 0) return 0;
  // Without a locale, bytes from 0x80 up take one column although c_classes gives them no class.
  if (loc == nullptr) return wc >= 0x20 && wc != 0x7f ? 1 : 0;
  // char_at reports invalid bytes as an ordinary one-byte character, so they are singled out here
  // before their value reaches the width lookup.
  if (char_len(loc, s, n) < 0) return 1;
  error_word_kept kept(loc);
  int32_t w = _zm_wcwidth(loc, wc);
  return w > 0 ? w : 0;
}

// The C locale's class bits of a character.
int32_t c_classes(uint32_t c) {
  if (c > 0x7f) return 0;
  int32_t m = 0;
  if (c >= 'A' && c <= 'Z') m |= ZM_CLASS_UPPER | ZM_CLASS_ALPHA;
  if (c >= 'a' && c <= 'z') m |= ZM_CLASS_LOWER | ZM_CLASS_ALPHA;
  if (c >= '0' && c <= '9') m |= ZM_CLASS_DIGIT;
  if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'))
    m |= ZM_CLASS_XDIGIT;
  if (c == ' ' || (c >= '\t' && c <= '\r')) m |= ZM_CLASS_SPACE;
  if (c == ' ' || c == '\t') m |= ZM_CLASS_BLANK;
  if (c < 0x20 || c == 0x7f) m |= ZM_CLASS_CNTRL;
  if (c >= 0x20 && c < 0x7f) m |= ZM_CLASS_PRINT;
  if (c > 0x20 && c < 0x7f) {
    m |= ZM_CLASS_GRAPH;
    // Relies on the letter and digit bits set above, so this test has to stay after them. '_' has
    // neither and becomes punctuation.
    if (!(m & ZM_CLASS_ALNUM)) m |= ZM_CLASS_PUNCT;
  }
  return m;
}

uint32_t to_case(zm_locale* loc, uint32_t wc, bool upper) {
  if (loc == nullptr) {
    if (upper) return wc >= 'a' && wc <= 'z' ? wc - ('a' - 'A') : wc;
    return wc >= 'A' && wc <= 'Z' ? wc + ('a' - 'A') : wc;
  }
  if (loc->single_byte) {
    const unsigned char* table = upper ? loc->sb_upper : loc->sb_lower;
    // The range test keeps a wide value from indexing past the byte table; such a value, or a
    // missing table, leaves the character unchanged.
    return wc <= 0xff && table != nullptr ? table[wc] : wc;
  }
  error_word_kept kept(loc);
  return upper ? __zm_im_towupper(loc, wc) : __zm_im_towlower(loc, wc);
}

int char_put(zm_locale* loc, uint32_t wc, char* out) {
  if (!multibyte(loc)) {
    if (wc > 0xff) return -1;
    out[0] = static_cast<char>(wc);
    return 1;
  }
  error_word_kept kept(loc);
  int32_t n = _zm_full_wctomb(loc, reinterpret_cast<unsigned char*>(out), wc);
  return n > 0 ? n : -1;
}

}  // namespace

int client_char_len(const char* s, std::size_t n) { return char_len(client_locale, s, n); }

int client_char_step(const char* s, std::size_t n) {
  if (n == 0) return 0;
  int len = char_len(client_locale, s, n);
  // Invalid bytes and a NUL advance by one, so a loop stepping through a text cannot stall on
  // them.
  return len > 0 ? len : 1;
}

uint32_t client_char_at(const char* s, std::size_t n, int* len) {
  return char_at(client_locale, s, n, len);
}

int client_char_put(uint32_t wc, char* out) { return char_put(client_locale, wc, out); }

// Walks from the start of s, because character boundaries are found only by stepping over the
// characters before them. With characters of 1, 3 and 1 bytes and pos 3, the walk reaches 1, sees
// that 1 + 3 passes 3, and returns 2. A pos at or beyond len gives 0.
int client_char_offset(const char* s, int len, int pos) {
  int at = 0;
  while (at < pos && at < len) {
    int n = client_char_step(s + at, static_cast<std::size_t>(len - at));
    if (at + n > pos) return pos - at;
    at += n;
  }
  return 0;
}

int client_char_width(const char* s, std::size_t n) { return char_width(client_locale, s, n); }

int client_is_multibyte() {
  zm_locale* loc = client_locale;
  // A locale not marked single-byte still answers 0 when its longest character is one byte.
  return multibyte(loc) && _zm_mb_loc_max(loc) > 1 ? 1 : 0;
}

bool client_char_is(uint32_t wc, int32_t mask) {
  zm_locale* loc = client_locale;
  if (loc == nullptr) return (c_classes(wc) & mask) != 0;
  if (loc->single_byte)
    return wc <= 0xff && loc->sb_class != nullptr && (loc->sb_class[wc] & mask) != 0;
  error_word_kept kept(loc);
  return __zm_im_iswctype(loc, wc, mask) != 0;
}

uint32_t client_char_lower(uint32_t wc) { return to_case(client_locale, wc, false); }
uint32_t client_char_upper(uint32_t wc) { return to_case(client_locale, wc, true); }

int client_case_convert(int direction, const char* src, std::size_t n, char* out,
                        std::size_t outsize, std::size_t* outlen) {
  zm_locale* loc = client_locale;
  int len = char_len(loc, src, n);
  // char_len gives 0 both for no input and for a NUL byte; n tells them apart.
  if (len == 0 && n > 0) len = 1;  // a NUL byte stays a NUL byte
  if (len <= 0) return -1;
  int at = 0;
  uint32_t wc = char_at(loc, src, n, &at);
  char converted[8];
  int put = char_put(loc, to_case(loc, wc, direction == RT_CASE_UPPER), converted);
  // When the locale cannot encode the converted character, the source bytes are copied unchanged
  // rather than failing.
  if (put < 0) {
    std::memcpy(converted, src, static_cast<std::size_t>(len));
    put = len;
  }
  // Nothing has been written to out or *outlen yet, so the caller can retry the same character
  // with more room.
  if (static_cast<std::size_t>(put) > outsize) return 0;
  std::memcpy(out, converted, static_cast<std::size_t>(put));
  *outlen = static_cast<std::size_t>(put);
  // Counts source bytes, which may differ from *outlen: advance src by this and out by *outlen.
  return len;
}

int client_case_factor() {
  zm_locale* loc = client_locale;
  if (!multibyte(loc)) return 1;
  int32_t factor = _zm_case_conv_outbuflen(loc, 1);
  return factor > 1 ? factor : 1;
}

int client_collate(const char* a, const char* b) {
  zm_locale* loc = client_locale;
  // The locale's own collation function comes first; the byte or character comparisons below serve
  // only when it is absent or code point order is set.
  if (loc != nullptr && !loc->code_point_coll && loc->coll_fn != nullptr) {
    error_word_kept kept(loc);
    return loc->coll_fn(loc, bytes(a), bytes(b));
  }
  // strcmp compares bytes as unsigned, so high bytes sort after ASCII. Locales whose shortest
  // character is longer than one byte need the character comparison below.
  if (loc == nullptr || _zm_mb_loc_min(loc) == 1) return std::strcmp(a, b);
  error_word_kept kept(loc);
  return _zm_full_mbscmp(loc, bytes(a), bytes(b));
}

int32_t mb_fit_width(const char* text, int32_t columns, zm_locale* loc) {
  if (text == nullptr) return 0;
  int32_t pos = 0;
  int32_t used = 0;
  for (;;) {
    int len = char_len(loc, text + pos, CLIENT_TO_NUL);
    if (len <= 0) break;
    int width = char_width(loc, text + pos, CLIENT_TO_NUL);
    // A character is taken whole or not at all: with 5 columns and characters 2 wide, two fit and
    // the third would make 6, so the bytes of two are returned.
    if (width <= 0 || used + width > columns) break;
    used += width;
    pos += len;
  }
  return pos;
}

uint32_t mb_next_char(zm_locale* loc, const char* text, char* out, int32_t* byte_length) {
  int len = 0;
  uint32_t wc = char_at(loc, text, CLIENT_TO_NUL, &len);
  // At the end of the text the NUL itself is copied and counted as one byte, so out always
  // receives at least one byte.
  if (len < 1) len = 1;
  std::memcpy(out, text, static_cast<std::size_t>(len));
  *byte_length = len;
  return wc;
}

int32_t mb_char_count(zm_locale* loc, const char* text, int32_t byte_count) {
  int32_t count = 0;
  for (int32_t pos = 0; pos < byte_count && text[pos] != '\0'; ++count) {
    // The read limit is the NUL, not byte_count, so a character that starts inside the range but
    // ends beyond it counts as one: byte_count 2 over a 3-byte character gives 1.
    int len = char_len(loc, text + pos, CLIENT_TO_NUL);
    if (len <= 0) return -1;
    pos += len;
  }
  return count;
}

int text_has_8bit(const char* text) {
  if (text == nullptr) return 0;
  for (const unsigned char* p = bytes(text); *p; ++p)
    if (*p & 0x80) return 1;
  return 0;
}
