// Internal helpers of the character model: geometry, the terminator, the
// bounded character walk and class masks.
#pragma once

#include <cstring>

#include "locale/zm_internal.h"

// Shortest character of the locale's code set (1 when it has no CTYPE table).
inline int32_t zm_mb_min(const zm_locale* loc) {
  return loc->ctype_table != nullptr ? loc->ctype_table->min_len : 1;
}

inline bool zm_at_term(const zm_locale* loc, const unsigned char* s) {
  int32_t min = zm_mb_min(loc);
  for (int32_t i = 0; i < min; ++i)
    if (s[i] != 0) return false;
  return true;
}

inline void zm_put_term(const zm_locale* loc, unsigned char* dst) {
  memset(dst, 0, static_cast<size_t>(zm_mb_min(loc)));
}

// Length of the character at s within n bytes (n < 0: unbounded), the NUL
// character included; -1 with error 7 (cut, n of 0) or 1 (no character).
// mask_out, when given, receives the character's class mask.
int32_t zm_char_len(zm_locale* loc, const unsigned char* s, int32_t n, uint16_t* mask_out);

// Bytes of the string before its terminator; -1 with the walk's error.
int32_t zm_mbs_body(zm_locale* loc, const unsigned char* s);

// Validates the n bytes at s as whole characters; -1 with error 7 or 1.
int32_t zm_mbs_validate(zm_locale* loc, const unsigned char* s, int32_t n);

// Class mask of a wide character; false with error 1 when it is none.
bool zm_wc_mask(zm_locale* loc, zm_wchar wc, uint16_t* mask);

// Wide value of the len bytes at s, high byte first.
inline zm_wchar zm_wc_of(const unsigned char* s, int32_t len) {
  zm_wchar wc = 0;
  for (int32_t i = 0; i < len; ++i) wc = (wc << 8) | s[i];
  return wc;
}

// Bytes a wide value takes by the data-model rule.
inline int32_t zm_wc_size(const zm_locale* loc, zm_wchar wc) {
  int32_t n = zm_mb_min(loc);
  if (wc > 0xFF && n < 2) n = 2;
  if (wc > 0xFFFF && n < 3) n = 3;
  if (wc > 0xFFFFFF) n = 4;
  return n;
}

enum {
  ZM_MASK_SPACE = 16,
  ZM_MASK_CNTRL = 32,
  ZM_MASK_PRINT = 256,
  ZM_MASK_BLANK = 1024,
};

// The length rule of a two-string multibyte explicit form: 0 for both -1,
// 1 for both explicit, -1 with error 56 or 9.
int32_t zm_mb_two_lengths(zm_locale* loc, int32_t a, int32_t b);

// Bytes of the first count characters of s, stopping at its terminator; -1
// with error 4 for a negative count or the walk's error.
int32_t zm_mbs_prefix(zm_locale* loc, const unsigned char* s, int32_t count);
