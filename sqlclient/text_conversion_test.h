// Conversion objects for the client's tests over small converters: Latin-1
// to UTF-8 (0xFF refused) and UTF-8 of U+0000-U+00FF back to Latin-1, where
// a character cut at the end of the input is reported as cut.
#pragma once

#include "locale/zm.h"

namespace textconv {

inline int32_t latin1_to_utf8(zm_cv* cv, const unsigned char** in, int32_t* inleft,
                              unsigned char** out, int32_t* outleft, int32_t* lossy) {
  *lossy = 0;
  for (; *inleft > 0; ++*in, --*inleft) {
    unsigned char c = **in;
    if (c == 0xFF) return cv->error = ZM_E_ILSEQ, -1;
    int32_t n = c < 0x80 ? 1 : 2;
    if (*outleft < n) return cv->error = ZM_E_FULL, -1;
    if (n == 1) {
      *(*out)++ = c;
    } else {
      *(*out)++ = static_cast<unsigned char>(0xC0 | (c >> 6));
      *(*out)++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
    }
    *outleft -= n;
  }
  return 0;
}

inline int32_t utf8_to_latin1(zm_cv* cv, const unsigned char** in, int32_t* inleft,
                              unsigned char** out, int32_t* outleft, int32_t* lossy) {
  *lossy = 0;
  while (*inleft > 0) {
    unsigned char c = **in;
    int32_t n = c < 0x80 ? 1 : 2;
    if (n == 2 && *inleft < 2) return cv->error = ZM_E_CUT, -1;
    if (n == 2 && ((c & 0xFE) != 0xC2 || ((*in)[1] & 0xC0) != 0x80))
      return cv->error = ZM_E_ILSEQ, -1;
    if (*outleft < 1) return cv->error = ZM_E_FULL, -1;
    *(*out)++ = n == 1 ? c : static_cast<unsigned char>(((c & 3) << 6) | ((*in)[1] & 0x3F));
    --*outleft;
    *in += n;
    *inleft -= n;
  }
  return 0;
}

// A conversion object whose converter stands for its tables.
struct conversion {
  zm_table table{};
  zm_cv cv{};
  conversion(zm_cv_converter converter, float expansion) {
    cv.forward_table = &table;
    cv.converter = converter;
    cv.expansion = expansion;
  }
  zm_cv* get() { return &cv; }
};

}  // namespace textconv
