// The tool's character tests and case through the client locale.
#include <cstring>

#include "locale/zm.h"
#include "sqltool/sqltool.h"
#include "values/values.h"

namespace {
enum : int32_t { CLASS_UPPER = 0x1, CLASS_SPACE = 0x10, CODESET_UTF8 = 57372 };

bool c_is_space(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The bytes of text a character read there may take (never past the end).
int32_t byte_limit(zm_locale* loc, const char* text) {
  int32_t max = _zm_mb_loc_max(loc);
  if (max < 1) max = 1;
  return static_cast<int32_t>(strnlen(text, static_cast<std::size_t>(max)));
}

const unsigned char* bytes(const char* text) {
  return reinterpret_cast<const unsigned char*>(text);
}
}  // namespace

zm_locale* tool_multibyte_locale() {
  zm_locale* loc = client_locale;
  return loc && !loc->single_byte ? loc : nullptr;
}

int tool_byte_order_mark() {
  zm_locale* loc = tool_multibyte_locale();
  int32_t error = 0;
  if (!loc || _zm_cs_name2cs_num(&error, loc->codeset_name[0], nullptr) != CODESET_UTF8) return -1;
  zm_wchar wc = 0;
  if (_zm_full_mbtowc(loc, &wc, bytes("\xEF\xBB\xBF"), 3) != 3) return -1;
  return static_cast<int>(wc);
}

int tool_mblen(const char* text) {
  if (*text == '\0') return 0;
  zm_locale* loc = tool_multibyte_locale();
  if (!loc) return 1;
  int32_t len = _zm_full_mblen(loc, bytes(text), byte_limit(loc, text));
  return len > 0 ? len : -1;
}

int tool_char_len(const char* text) {
  int len = tool_mblen(text);
  return len < 0 ? 1 : len;
}

bool tool_is_space(int wc) {
  zm_locale* loc = client_locale;
  if (wc == -1) return false;
  if (!loc) return c_is_space(wc);
  // A character of four bytes has the top bit set: it is negative here.
  if (loc->single_byte) return wc >= 0 && wc <= 255 && (loc->sb_class[wc] & CLASS_SPACE) != 0;
  return __zm_im_iswctype(loc, static_cast<zm_wchar>(wc), CLASS_SPACE) != 0;
}

bool tool_is_space_at(const char* text) {
  if (*text == '\0') return false;
  zm_locale* loc = tool_multibyte_locale();
  if (!loc) return tool_is_space(bytes(text)[0]);
  return __qvn_zm_im_ismctype(loc, bytes(text), byte_limit(loc, text), CLASS_SPACE) != 0;
}

int tool_char_at(const char* text, int* len) {
  int c = bytes(text)[0];
  *len = c ? 1 : 0;
  zm_locale* loc = tool_multibyte_locale();
  if (!loc || c == 0) return c;
  zm_wchar wc = 0;
  int32_t n = _zm_full_mbtowc(loc, &wc, bytes(text), byte_limit(loc, text));
  if (n <= 0) return c;  // a byte that starts no character stands for itself
  *len = n;
  return static_cast<int>(wc);
}

int tool_lower_at(const char* text, int* len) {
  int c = tool_char_at(text, len);
  zm_locale* loc = client_locale;
  if (!loc) return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
  if (loc->single_byte) return (loc->sb_class[c] & CLASS_UPPER) ? loc->sb_lower[c] : c;
  zm_wchar wc = static_cast<zm_wchar>(c);
  if (__zm_im_iswctype(loc, wc, CLASS_UPPER) != 0) wc = __zm_im_towlower(loc, wc);
  return static_cast<int>(wc);
}
