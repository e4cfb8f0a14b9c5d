// Code-set conversion of the pieces of a TEXT value, with the bytes of a
// character cut at a piece's end carried into the next piece.
#include <cstring>

#include "locale/zm.h"
#include "sqlclient/client_internal.h"
#include "sqlclient/sqlclient.h"

int sqli_convert_piece(zm_cv* cv, const char* input, int32_t n, char* output, int32_t* out_length,
                       char* carry, int32_t* carry_count) {
  *out_length = 0;
  *carry_count = 0;
  const auto* in = reinterpret_cast<const unsigned char*>(input);
  int32_t inleft = n;
  auto* out = reinterpret_cast<unsigned char*>(output);
  int32_t outleft = SQLI_BLOB_CONVERTED_MAX;
  int32_t lossy = 0;
  if (_zm_miconv(cv, &in, &inleft, &out, &outleft, &lossy) != 0 && cv->error != ZM_E_CUT) return -1;
  if (inleft > SQLI_BLOB_CARRY_MAX) return -1;
  *out_length = SQLI_BLOB_CONVERTED_MAX - outleft;
  if (inleft > 0) std::memcpy(carry, in, static_cast<size_t>(inleft));
  *carry_count = inleft;
  return 0;
}
