// Byte-table reader on arbitrary text, then lookups on what it accepted.
#include <cstdio>

#include "locale/zm_internal.h"

// Reads a table of 16-bit elements from arbitrary text and, if it is accepted, probes it with
// overlapping 4-byte windows of the same input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FILE* f = fmemopen(const_cast<uint8_t*>(data), size, "r");
  if (f == nullptr) return 0;
  uint16_t def = 0;
  zm_table* t = zm_table_create(2, 0, &def);
  if (t != nullptr && zm_table_read(f, t, 4, &zm_read_hex16) == 0) {
    unsigned char probe[8] = {};
    // At most 64 windows, each wholly inside the input; the upper half of probe stays zero.
    for (size_t i = 0; i + 4 <= size && i < 64; ++i) {
      for (int k = 0; k < 4; ++k) probe[k] = data[i + k];
      int32_t error = 0, length = 0;
      zm_table_lookup_mb(probe, t, &length, &error);
      // The length runs through 0 to 4, so empty and cut characters are tried too.
      zm_table_lookup_mbn(probe, t, static_cast<int32_t>(i % 5), &error);
      zm_table_lookup_wc(&error, (zm_wchar(probe[0]) << 8) | probe[1], t);
      zm_table_lookup_pair_lowfirst(probe, t, 2, &error);
    }
  }
  zm_table_free(t);
  fclose(f);
  return 0;
}
