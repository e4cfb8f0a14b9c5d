// Trailing blanks: counts up to the last character that is not a trailing
// blank, and truncation of the run of trailing blanks.
#include "locale/zm_mb.h"

namespace {
bool mb_trailing_blank(uint16_t mask) {
  return (mask & ZM_MASK_BLANK) != 0 && (mask & ZM_MASK_CNTRL) == 0;
}

bool wc_in(zm_locale* loc, zm_wchar wc, uint16_t want, uint16_t refuse) {
  uint16_t mask = 0;
  if (!zm_wc_mask(loc, wc, &mask)) return false;
  return (mask & want) != 0 && (mask & refuse) == 0;
}

// Walks the multibyte string (n bytes, or -1 up to the terminator); count and
// bytes receive the character and byte counts up to the last character that is
// not a trailing blank. -1 on a failed walk.
int32_t mb_scan(zm_locale* loc, const unsigned char* s, int32_t n, int32_t* count, int32_t* bytes) {
  if (s == nullptr) {
    zm_set_error(loc, ZM_E_NULL);
    return -1;
  }
  if (n < -1) {
    zm_set_error(loc, ZM_E_BADARG);
    return -1;
  }
  int32_t chars = 0, at = 0;
  *count = *bytes = 0;
  while (n < 0 ? !zm_at_term(loc, s + at) : at < n) {
    uint16_t mask = 0;
    int32_t len = zm_char_len(loc, s + at, n < 0 ? -1 : n - at, &mask);
    if (len < 0) return -1;
    at += len;
    ++chars;
    if (!mb_trailing_blank(mask)) {
      *count = chars;
      *bytes = at;
    }
  }
  return 0;
}

int32_t wc_scan(zm_locale* loc, const zm_wchar* ws, int32_t n) {
  if (ws == nullptr) {
    zm_set_error(loc, ZM_E_NULL);
    return -1;
  }
  if (n < -1) {
    zm_set_error(loc, ZM_E_BADARG);
    return -1;
  }
  int32_t result = 0;
  for (int32_t i = 0; n < 0 ? ws[i] != 0 : i < n; ++i)
    if (!wc_in(loc, ws[i], ZM_MASK_SPACE, ZM_MASK_CNTRL)) result = i + 1;
  return result;
}
}  // namespace

extern "C" {

int32_t __qvn_zm_mbsntslen(zm_locale* loc, const unsigned char* s, int32_t n) {
  int32_t count = 0, bytes = 0;
  return mb_scan(loc, s, n, &count, &bytes) < 0 ? -1 : count;
}

int32_t _zm_mbsntslen(zm_locale* loc, const unsigned char* s) {
  return __qvn_zm_mbsntslen(loc, s, -1);
}

int32_t __qvn_zm_mbsntsbytes(zm_locale* loc, const unsigned char* s, int32_t n) {
  int32_t count = 0, bytes = 0;
  return mb_scan(loc, s, n, &count, &bytes) < 0 ? -1 : bytes;
}

int32_t _zm_mbsntsbytes(zm_locale* loc, const unsigned char* s) {
  return __qvn_zm_mbsntsbytes(loc, s, -1);
}

int32_t __qvn_zm_wcsntslen(zm_locale* loc, const zm_wchar* ws, int32_t n) {
  return wc_scan(loc, ws, n);
}

int32_t _zm_wcsntslen(zm_locale* loc, const zm_wchar* ws) { return wc_scan(loc, ws, -1); }

unsigned char* _zm_mbsntstrunc(zm_locale* loc, unsigned char* s) {
  int32_t count = 0, bytes = 0;
  if (mb_scan(loc, s, -1, &count, &bytes) < 0) return nullptr;
  if (zm_at_term(loc, s + bytes)) return nullptr;
  zm_put_term(loc, s + bytes);
  return s + bytes;
}

void _zm_wcsntstrunc(zm_locale* loc, zm_wchar* ws) {
  if (ws == nullptr) {
    zm_set_error(loc, ZM_E_NULL);
    return;
  }
  int32_t keep = 0;
  for (int32_t i = 0; ws[i] != 0; ++i)
    if (!wc_in(loc, ws[i], ZM_MASK_SPACE, 0)) keep = i + 1;
  ws[keep] = 0;
}

}  // extern "C"
