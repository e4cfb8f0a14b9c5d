// The 6-byte session header of the first response, parsed from received
// buffers of the sizes the input chooses, then the older-level reading of a
// response that has none. The first byte: session class (bits 0-1) and the
// size of the pieces (bits 2-4, 0 meaning all at once).
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "netassoc/asf_layer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 4096) return 0;
  static const int32_t classes[] = {1, 2, 4, 3};
  int32_t klass = classes[data[0] & 3];
  size_t piece = (data[0] >> 2) & 7;
  std::vector<unsigned char> rest(data + 1, data + size);
  sl_hdr h{};
  size_t at = 0;
  asf_cursor c{rest.data(), 0};
  while (h.taken < SL_HDR_LEN && at < rest.size()) {
    size_t n = piece == 0 ? rest.size() - at : std::min(piece, rest.size() - at);
    c = {rest.data() + at, static_cast<int32_t>(n)};
    sl_hdr_parse(&c, &h);
    at += n - static_cast<size_t>(c.len);
    if (c.len > 0) break;
  }
  if (h.taken > SL_HDR_LEN || at > rest.size()) std::abort();
  if (!sl_hdr_is_older(&h)) return 0;
  int32_t give_back = 0;
  bool drop_rest = false;
  if (sl_hdr_fixup(&h, klass, &give_back, &drop_rest) != 0) return 0;
  // What the reader gives back must be bytes the header took.
  if (h.type != 0 && (give_back < 0 || give_back > h.taken)) std::abort();
  return 0;
}
