/*
 * Gives number and money code one set of character operations for single-byte and multibyte
 * locales. Each basic operation looks at the record: a single-byte locale, or one without a class
 * table, is mostly handled byte by byte, and other records go to the locale's own character
 * functions. String operations are loops over these, and zm_nc_mbs_widen counts the characters
 * first to size its buffer. Failures are stored in the record's error and reported by the return
 * value.
 */
#include "locale/zm_num_chars.h"

#include <cstring>

#include "locale/zm_internal.h"

bool zm_nc_is_class(zm_locale* loc, zm_wchar wc, uint16_t mask) {
  // A single-byte record without sb_class falls through to the tests below.
  if (loc->single_byte && loc->sb_class != nullptr) {
    if (wc > 255) {
      zm_set_error(loc, ZM_E_ILSEQ);
      return false;
    }
    return (loc->sb_class[wc] & mask) != 0;
  }
  if (loc->ctype_table == nullptr) {
    // A record without class data: the C classes.
    if (wc > 127) return false;
    uint16_t m = 0;
    if (wc >= '0' && wc <= '9') m |= ZM_CLASS_DIGIT;
    if (wc == ' ' || (wc >= '\t' && wc <= '\r')) m |= ZM_CLASS_SPACE;
    if (wc == ' ' || wc == '\t') m |= ZM_CLASS_BLANK;
    if (wc >= ' ' && wc < 127) m |= ZM_CLASS_PRINT;
    return (m & mask) != 0;
  }
  return __zm_im_iswctype(loc, wc, mask) != 0;
}

bool zm_nc_is_space(zm_locale* loc, zm_wchar wc) {
  return wc != 0 && zm_nc_is_class(loc, wc, ZM_CLASS_SPACE);
}

bool zm_nc_is_blank(zm_locale* loc, zm_wchar wc) {
  return wc != 0 && zm_nc_is_class(loc, wc, ZM_CLASS_BLANK);
}

int32_t zm_nc_wcwidth(zm_locale* loc, zm_wchar wc) {
  if (wc == 0) return 0;
  if (loc->ctype_table == nullptr) return 1;
  // A character without a display width (a control character) takes none.
  int32_t saved = loc->error;
  // Called for its width only, so the error it may store is put back below and an earlier error
  // survives.
  int32_t w = _zm_wcwidth(loc, wc);
  if (w < 0) {
    loc->error = saved;
    return 0;
  }
  return w;
}

int32_t zm_nc_wcswidth(zm_locale* loc, const zm_wchar* ws) {
  int32_t w = 0;
  if (ws != nullptr)
    for (; *ws != 0; ++ws) w += zm_nc_wcwidth(loc, *ws);
  return w;
}

int32_t zm_nc_wctomb(zm_locale* loc, unsigned char* dst, zm_wchar wc) {
  if (loc->single_byte || loc->ctype_table == nullptr) {
    if (wc > 255) {
      zm_set_error(loc, ZM_E_ILSEQ);
      return -1;
    }
    dst[0] = static_cast<unsigned char>(wc);
    return 1;
  }
  return _zm_full_wctomb(loc, dst, wc);
}

int32_t zm_nc_wclen(zm_locale* loc, zm_wchar wc) {
  if (loc->single_byte || loc->ctype_table == nullptr) return 1;
  return _zm_wclen(loc, wc);
}

int32_t zm_nc_mbtowc(zm_locale* loc, zm_wchar* wc, const unsigned char* s, int32_t n) {
  // Checked before s is read, so a used-up input is never touched.
  if (n <= 0) {
    zm_set_error(loc, ZM_E_CUT);
    return -1;
  }
  if (loc->single_byte || loc->ctype_table == nullptr) {
    *wc = s[0];
    return s[0] == 0 ? 0 : 1;
  }
  return _zm_full_mbtowc(loc, wc, s, n);
}

int32_t zm_nc_term_len(zm_locale* loc) {
  int32_t n = _zm_mb_loc_min(loc);
  // Keeps a terminator at one byte or more, whatever the record says.
  return n < 1 ? 1 : n;
}

int32_t zm_nc_mbsterm(zm_locale* loc, unsigned char* dst) {
  int32_t n = zm_nc_term_len(loc);
  memset(dst, 0, static_cast<size_t>(n));
  return n;
}

const unsigned char* zm_nc_mbs_skip(zm_locale* loc, const unsigned char* s, int32_t n) {
  for (int32_t i = 0; i < n; ++i) {
    zm_wchar wc;
    int32_t len = zm_nc_mbtowc(loc, &wc, s, 4);
    if (len < 0) return nullptr;
    // The NUL character has length 0, so the terminator's length is stepped over instead. The loop
    // does not stop there: n must not exceed the characters s holds.
    s += len == 0 ? zm_nc_term_len(loc) : len;
  }
  return s;
}

int32_t zm_nc_mbs_chars(zm_locale* loc, const unsigned char* s) {
  int32_t count = 0;
  for (;;) {
    zm_wchar wc;
    int32_t len = zm_nc_mbtowc(loc, &wc, s, 4);
    if (len < 0) return -1;
    if (len == 0) return count;
    s += len;
    ++count;
  }
}

// Two passes: count the characters, then convert into n + 1 elements. The caller owns the result,
// which comes from zm_malloc.
zm_wchar* zm_nc_mbs_widen(zm_locale* loc, const unsigned char* s, int32_t* count) {
  int32_t n = zm_nc_mbs_chars(loc, s);
  if (n < 0) return nullptr;
  auto* w = static_cast<zm_wchar*>(zm_malloc((static_cast<size_t>(n) + 1) * sizeof(zm_wchar)));
  if (w == nullptr) {
    zm_set_error(loc, ZM_E_NOMEM);
    return nullptr;
  }
  // A record without a converter counts as a failed conversion.
  int32_t got = loc->mbstowcs_fn != nullptr ? loc->mbstowcs_fn(loc, w, s, n + 1) : -1;
  if (got < 0) {
    zm_free(w);
    return nullptr;
  }
  // The converter may return up to n + 1, one past the last index. With n = 3 a result of 4 is cut
  // to 3, the last element.
  w[got < n ? got : n] = 0;
  if (count != nullptr) *count = got < n ? got : n;
  return w;
}

int32_t zm_nc_wcslen(const zm_wchar* ws) { return ws == nullptr ? 0 : _zm_wcslen(ws); }

// Text shorter than the prefix fails at its own terminator and is not read further: "US" against
// "USD" compares 0 with 'D' and gives -1, while "USD 5" gives 3.
int32_t zm_nc_wcs_begins(zm_locale*, const zm_wchar* text, const zm_wchar* prefix) {
  if (prefix == nullptr) return 0;
  int32_t n = 0;
  for (; prefix[n] != 0; ++n)
    if (text[n] != prefix[n]) return -1;
  return n;
}
