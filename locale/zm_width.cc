// Display widths: 0 for the NUL character, 2 for characters of the locale's
// "full_width" class, 1 for other printable characters.
#include "locale/zm_mb.h"

namespace {
// Width of a character of class mask; -1 (no error stored) when not printable.
int32_t width_of_mask(zm_locale* loc, uint16_t mask) {
  if ((mask & ZM_MASK_PRINT) == 0) return -1;
  // "full_width" is no standard class: without named classes nothing is wide.
  if (loc->class_count == 0) return 1;
  int32_t full = _zm_ctype(loc, "full_width");
  return full != 0 && (mask & full) != 0 ? 2 : 1;
}

int32_t wc_width(zm_locale* loc, zm_wchar wc) {
  if (wc == 0) return 0;
  uint16_t mask = 0;
  int32_t w = zm_wc_mask(loc, wc, &mask) ? width_of_mask(loc, mask) : -1;
  if (w < 0) zm_set_error(loc, ZM_E_CUT);
  return w;
}

// Width of the character at s and its length in len; -1 when it is none or
// not printable (the walk's error, if any, stays).
int32_t mb_width(zm_locale* loc, const unsigned char* s, int32_t* len) {
  uint16_t mask = 0;
  *len = zm_char_len(loc, s, -1, &mask);
  if (*len < 0) return -1;
  return width_of_mask(loc, mask);
}
}  // namespace

extern "C" {

int32_t _zm_wcwidth(zm_locale* loc, zm_wchar wc) { return wc_width(loc, wc); }

int32_t _zm_mbwidth(zm_locale* loc, const unsigned char* s) {
  if (s == nullptr) {
    zm_set_error(loc, ZM_E_NULL);
    return -1;
  }
  if (zm_at_term(loc, s)) return 0;
  int32_t len = 0;
  int32_t w = mb_width(loc, s, &len);
  if (w < 0) zm_set_error(loc, ZM_E_CUT);
  return w;
}

int32_t _zm_wcswidth(zm_locale* loc, const zm_wchar* ws, int32_t n) {
  if (ws == nullptr) {
    zm_set_error(loc, ZM_E_NULL);
    return -1;
  }
  if (n < 0) {
    zm_set_error(loc, ZM_E_NEGATIVE);
    return -1;
  }
  int32_t sum = 0;
  for (int32_t i = 0; i < n && ws[i] != 0; ++i) {
    int32_t w = wc_width(loc, ws[i]);
    if (w < 0) return -1;
    sum += w;
  }
  return sum;
}

int32_t _zm_mbswidth(zm_locale* loc, const unsigned char* s, int32_t n) {
  if (s == nullptr) {
    zm_set_error(loc, ZM_E_NULL);
    return -1;
  }
  if (n < 0) {
    zm_set_error(loc, ZM_E_NEGATIVE);
    return -1;
  }
  int32_t sum = 0;
  for (int32_t i = 0; i < n && !zm_at_term(loc, s); ++i) {
    int32_t len = 0;
    int32_t w = mb_width(loc, s, &len);
    if (w < 0) {
      zm_set_error(loc, ZM_E_CUT);
      return -1;
    }
    sum += w;
    s += len;
  }
  return sum;
}

int32_t _zm_wcspwidth(zm_locale* loc, const zm_wchar* first, const zm_wchar* last) {
  if (first == nullptr || last == nullptr) {
    zm_set_error(loc, ZM_E_NULL);
    return -1;
  }
  if (last < first) {
    zm_set_error(loc, ZM_E_AT_START);
    return -1;
  }
  int32_t sum = 0;
  for (const zm_wchar* p = first; p < last && *p != 0; ++p) {
    int32_t w = wc_width(loc, *p);
    if (w < 0) return -1;
    sum += w;
  }
  return sum;
}

int32_t _zm_mbspwidth(zm_locale* loc, const unsigned char* s, const unsigned char* end) {
  zm_set_error(loc, ZM_E_NONE);
  if (s == nullptr || end == nullptr) {
    zm_set_error(loc, ZM_E_NULL);
    return -1;
  }
  if (end < s) {
    zm_set_error(loc, ZM_E_AT_START);
    return -1;
  }
  int32_t sum = 0;
  while (s < end && !zm_at_term(loc, s)) {
    int32_t len = 0;
    int32_t w = mb_width(loc, s, &len);
    if (w < 0) {
      if (zm_get_error(loc) == 0) zm_set_error(loc, ZM_E_CUT);
      return -1;
    }
    sum += w;
    s += len;
  }
  return sum;
}

}  // extern "C"
