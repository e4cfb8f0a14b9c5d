// String lengths in bytes and characters, and wide strings to multibyte.
#include "locale/zm_mb.h"

extern "C" {

// Byte size with the terminator counted: the body plus zm_mb_min. A null string and a body that
// cannot be measured both give 0, which _zm_full_putmbsi takes as failure.
int32_t _zm_mbsbytes(zm_locale* loc, const unsigned char* s) {
  if (s == nullptr) return 0;
  int32_t body = zm_mbs_body(loc, s);
  return body < 0 ? 0 : body + zm_mb_min(loc);
}

// Steps from character to character until _zm_full_mblen reports length 0. A null string counts as
// 0 here, while __qvn_zm_im_mbfslen gives -1 for it.
int32_t __zm_im_mbslen(zm_locale* loc, const unsigned char* s) {
  if (s == nullptr) return 0;
  int32_t count = 0;
  for (;;) {
    int32_t len = _zm_full_mblen(loc, s, 4);
    if (len < 0) return -1;
    if (len == 0) return count;
    s += len;
    ++count;
  }
}

// n counts bytes, the result counts characters; -1 first measures the string up to its terminator.
int32_t __qvn_zm_im_mbfslen(zm_locale* loc, const unsigned char* s, int32_t n) {
  if (s == nullptr) {
    zm_set_error(loc, ZM_E_NULL);
    return -1;
  }
  if (n < -1) {
    zm_set_error(loc, ZM_E_BADARG);
    return -1;
  }
  if (n == -1) {
    n = zm_mbs_body(loc, s);
    if (n < 0) return -1;
  }
  int32_t count = 0;
  for (int32_t at = 0; at < n; ++count) {
    int32_t len = zm_char_len(loc, s + at, n - at, nullptr);
    if (len < 0) {
      // A character that runs past n counts as malformed, so the cut error becomes ZM_E_ILSEQ.
      if (zm_get_error(loc) == ZM_E_CUT) zm_set_error(loc, ZM_E_ILSEQ);
      return -1;
    }
    at += len;
  }
  return count;
}

int32_t _zm_wcslen(const zm_wchar* ws) {
  if (ws == nullptr) return 0;
  int32_t n = 0;
  while (ws[n] != 0) ++n;
  return n;
}

// Room for the terminator is included: three characters need 4 * (3 + 1) = 16 bytes, and null
// gives 4.
int32_t _zm_wcsbytes(const zm_wchar* ws) { return 4 * (_zm_wcslen(ws) + 1); }

int32_t __qvn_zm_is_wcstombs(zm_locale* loc, unsigned char* dst, const zm_wchar* ws, int32_t n,
                             int32_t max) {
  if (dst == nullptr || ws == nullptr) {
    zm_set_error(loc, ZM_E_NULL);
    return -1;
  }
  if (n < -1) {
    zm_set_error(loc, ZM_E_BADARG);
    return -1;
  }
  int32_t w = 0;
  for (; w < max && (n < 0 || w < n); ++w) {
    if (n < 0 && ws[w] == 0) break;
    if (ws[w] > 0xFF) {
      zm_set_error(loc, ZM_E_ILSEQ);
      return -1;
    }
    dst[w] = static_cast<unsigned char>(ws[w]);
  }
  // The terminator goes in only if room is left: "abc" with max 3 returns 3 and leaves dst without
  // one. A counted n never adds one.
  if (n < 0 && w < max) dst[w] = 0;
  return w;
}

int32_t __zm_is_wcstombs(zm_locale* loc, unsigned char* dst, const zm_wchar* ws, int32_t max) {
  return __qvn_zm_is_wcstombs(loc, dst, ws, -1, max);
}

int32_t __qvn_zm_full_wcstombs(zm_locale* loc, unsigned char* dst, const zm_wchar* ws, int32_t n,
                               int32_t max) {
  if (dst == nullptr || ws == nullptr) {
    zm_set_error(loc, ZM_E_NULL);
    return -1;
  }
  if (n < -1) {
    zm_set_error(loc, ZM_E_BADARG);
    return -1;
  }
  int32_t written = 0;
  for (int32_t i = 0; n < 0 || i < n; ++i) {
    zm_wchar wc = ws[i];
    if (n < 0 && wc == 0) {
      // The terminator is written only when it fits whole, and the result leaves it out either
      // way.
      if (written + zm_mb_min(loc) <= max) zm_put_term(loc, dst + written);
      return written;
    }
    int32_t need = loc->single_byte ? 1 : zm_wc_size(loc, wc);
    // A character is never split: with max 5 and 2-byte characters, two are written and 4 is
    // returned.
    if (written + need > max) return written;
    int32_t put = _zm_full_wctomb(loc, dst + written, wc);
    if (put < 0) return -1;
    written += put;
  }
  return written;
}

int32_t _zm_full_wcstombs(zm_locale* loc, unsigned char* dst, const zm_wchar* ws, int32_t max) {
  return __qvn_zm_full_wcstombs(loc, dst, ws, -1, max);
}

}  // extern "C"
