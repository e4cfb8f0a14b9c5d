// Conversion objects over small test converters, for the tests of the value
// library and of the libraries above it.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "locale/zm.h"

namespace lctest {

// A conversion object over a test converter: Latin-1 to UTF-8, where 0x80
// becomes the three bytes E2 82 AC and 0xFF is refused (error 1), or UTF-8
// of U+0000-U+00FF back to Latin-1.
struct test_cv {
  zm_table table{};  // stands for the conversion table the converter replaces
  zm_cv cv{};
  test_cv(zm_cv_converter converter, float expansion) {
    cv.forward_table = &table;
    cv.converter = converter;
    cv.expansion = expansion;
  }
  zm_cv* get() { return &cv; }
};

inline bool put(unsigned char*& out, int32_t& outleft, std::initializer_list<unsigned char> b) {
  if (static_cast<int32_t>(b.size()) > outleft) return false;
  for (unsigned char c : b) *out++ = c;
  outleft -= static_cast<int32_t>(b.size());
  return true;
}

inline int32_t convert(zm_cv* cv, bool to_utf8, const unsigned char** in, int32_t* inleft,
                       unsigned char** out, int32_t* outleft) {
  for (;;) {
    if (inleft && *inleft <= 0) return 0;
    unsigned char c = **in;
    int consumed = 1;
    bool ok;
    if (to_utf8) {
      if (c == 0xFF) return cv->error = 1, -1;
      if (c == 0x80)
        ok = put(*out, *outleft, {0xE2, 0x82, 0xAC});
      else if (c < 0x80)
        ok = put(*out, *outleft, {c});
      else
        ok = put(*out, *outleft,
                 {static_cast<unsigned char>(0xC0 | (c >> 6)),
                  static_cast<unsigned char>(0x80 | (c & 0x3F))});
    } else if (c < 0x80) {
      ok = put(*out, *outleft, {c});
    } else {
      if (inleft && *inleft < 2) return cv->error = 7, -1;
      unsigned char d = (*in)[1];
      if ((c & 0xFE) != 0xC2 || (d & 0xC0) != 0x80) return cv->error = 1, -1;
      ok = put(*out, *outleft, {static_cast<unsigned char>(((c & 3) << 6) | (d & 0x3F))});
      consumed = 2;
    }
    if (!ok) return cv->error = 14, -1;
    *in += consumed;
    if (inleft) *inleft -= consumed;
    if (!inleft && c == 0) return 0;
  }
}

inline int32_t latin1_to_utf8(zm_cv* cv, const unsigned char** in, int32_t* inleft,
                              unsigned char** out, int32_t* outleft, int32_t* lossy) {
  *lossy = 0;
  return convert(cv, true, in, inleft, out, outleft);
}
inline int32_t utf8_to_latin1(zm_cv* cv, const unsigned char** in, int32_t* inleft,
                              unsigned char** out, int32_t* outleft, int32_t* lossy) {
  *lossy = 0;
  return convert(cv, false, in, inleft, out, outleft);
}

}  // namespace lctest
