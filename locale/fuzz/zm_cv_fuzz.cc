// Conversion object reader on arbitrary text, then a conversion of the same
// bytes with what it accepted.
#include <cstdio>
#include <cstring>

#include "locale/zm_cv_internal.h"

// Feeds arbitrary bytes to the conversion object reader and, when it accepts them, converts at
// most the first 64 of the same bytes twice. The first pass has no state and writes to a buffer;
// the second has a state and a null output, so it only counts.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FILE* f = fmemopen(const_cast<uint8_t*>(data), size, "r");
  if (f == nullptr) return 0;
  auto* cv = static_cast<zm_cv*>(zm_calloc(sizeof(zm_cv)));
  if (cv != nullptr && zm_cv_read(f, cv) == 0) {
    zm_cv_choose_converter(cv);
    unsigned char out[256];
    const unsigned char* in = data;
    unsigned char* op = out;
    int32_t inleft = static_cast<int32_t>(size < 64 ? size : 64), outleft = sizeof out, lossy = 0;
    _zm_cv_mconv(cv, nullptr, &in, &inleft, &op, &outleft, &lossy);
    zm_cv_state st = {1, 1, 0, 0};
    in = data;
    inleft = static_cast<int32_t>(size < 64 ? size : 64);
    outleft = sizeof out;
    // The source is marked stateful only if there is a shifted table to switch to.
    cv->source_stateful = cv->shifted_table != nullptr;
    cv->target_stateful = 1;
    _zm_cv_mconv(cv, &st, &in, &inleft, nullptr, &outleft, &lossy);
  }
  fclose(f);
  _zm_cv_unload(cv);
  return 0;
}
