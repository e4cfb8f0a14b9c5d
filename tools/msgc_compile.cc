// Writing a message file: header, index sorted by signed number (short
// entries when every number fits 16 bits), the texts each followed by a NUL,
// and padding so that a reader of whole 8-entry chunks never meets the end.
#include <algorithm>

#include "platform/byteorder.h"
#include "tools/msgc.h"

std::vector<unsigned char> msgc_compile(std::vector<msgc_entry> entries) {
  std::sort(entries.begin(), entries.end(),
            [](const msgc_entry& a, const msgc_entry& b) { return a.number < b.number; });
  bool fits_short = std::all_of(entries.begin(), entries.end(), [](const msgc_entry& e) {
    return e.number >= INT16_MIN && e.number <= INT16_MAX;
  });
  size_t entry_size = fits_short ? 8 : 10;
  size_t count = entries.size();
  size_t texts_at = 4 + count * entry_size;
  std::vector<unsigned char> out(texts_at);
  bo::put_be16(out.data(), fits_short ? 0xFE68 : 0xFE69);
  bo::put_be16(out.data() + 2, static_cast<uint16_t>(count));
  for (size_t i = 0; i < count; ++i) {
    const msgc_entry& e = entries[i];
    unsigned char* p = out.data() + 4 + i * entry_size;
    uint32_t offset = static_cast<uint32_t>(out.size());
    if (fits_short) {
      bo::put_be16(p, static_cast<uint16_t>(e.number));
      bo::put_be16(p + 2, static_cast<uint16_t>(e.text.size()));
      bo::put_be32(p + 4, offset);
    } else {
      bo::put_be32(p, static_cast<uint32_t>(e.number));
      bo::put_be16(p + 4, static_cast<uint16_t>(e.text.size()));
      bo::put_be32(p + 6, offset);
    }
    out.insert(out.end(), e.text.begin(), e.text.end());
    out.push_back('\0');
  }
  size_t least = 4 + (count + 7) * entry_size;
  if (out.size() < least) out.resize(least, 0);
  return out;
}
