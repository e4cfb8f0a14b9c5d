// The menu-link file: a 16-byte header, the directory, then one block per
// menu. Numbers are big-endian; texts end with a NUL and are padded to an
// even length.
#include <cstring>

#include "platform/byteorder.h"
#include "tools/lmkc.h"

namespace {

using bytes = std::vector<unsigned char>;

void put16(bytes* out, uint16_t v) {
  unsigned char b[2];
  bo::put_be16(b, v);
  out->insert(out->end(), b, b + 2);
}
void put32(bytes* out, uint32_t v) {
  unsigned char b[4];
  bo::put_be32(b, v);
  out->insert(out->end(), b, b + 4);
}
void put_text(bytes* out, const std::string& text) {
  out->insert(out->end(), text.begin(), text.end());
  out->push_back(0);
  // The parity tested is that of the whole buffer, so a text is padded rightly only while it
  // starts at an even length. The title "Main" takes 4 bytes and a NUL, 5 in all, and gets one
  // more to make 6.
  if (out->size() % 2) out->push_back(0);
}

const char control_mark[] = "<CTRLKEY>";  // 8 bytes, then '>' and a NUL

bytes block_of(const lmkc_menu& m) {
  bytes b;
  put_text(&b, m.title);
  for (const lmkc_item& item : m.items) {
    if (item.control) {
      // A control item is the mark and its key alone. Nine characters are copied and the NUL is
      // pushed separately, which makes 10 bytes and keeps the block even for the next text.
      b.insert(b.end(), control_mark, control_mark + 9);
      b.push_back(0);
      put16(&b, static_cast<uint16_t>(item.key));
      continue;
    }
    put_text(&b, item.label);
    put16(&b, static_cast<uint16_t>(item.number));
    put16(&b, static_cast<uint16_t>(item.key));
    put_text(&b, item.description);
    put32(&b, static_cast<uint32_t>(item.help));
  }
  return b;
}

// Must agree with what lmkc_encode writes per entry: name length 2, item count 2, offset 4, block
// size 4, plus the name rounded up to even. The name "abc" gives 12 + 3 + 1 = 16.
std::size_t entry_size(const lmkc_menu& m) { return 12 + m.name.size() + (m.name.size() % 2); }

}  // namespace

std::vector<unsigned char> lmkc_encode(const std::vector<lmkc_menu>& menus) {
  std::size_t directory = 0;
  for (const lmkc_menu& m : menus) directory += entry_size(m);
  // The directory takes at least LMK_DIRECTORY_ENTRY_MAX bytes per menu, more if the entries
  // themselves need it.
  if (directory < menus.size() * LMK_DIRECTORY_ENTRY_MAX)
    directory = menus.size() * LMK_DIRECTORY_ENTRY_MAX;
  bytes out;
  put32(&out, LMK_MAGIC);
  put32(&out, LMK_VERSION);
  put32(&out, 16);
  put32(&out, static_cast<uint32_t>(menus.size()));
  std::vector<bytes> blocks;
  // Offsets count from the start of the file, and the first block follows the whole reserved
  // directory, not the last entry written.
  std::size_t offset = 16 + directory;
  for (const lmkc_menu& m : menus) {
    blocks.push_back(block_of(m));
    put16(&out, static_cast<uint16_t>(m.name.size()));
    out.insert(out.end(), m.name.begin(), m.name.end());
    if (m.name.size() % 2) out.push_back(0);
    put16(&out, static_cast<uint16_t>(m.items.size()));
    put32(&out, static_cast<uint32_t>(offset));
    put32(&out, static_cast<uint32_t>(blocks.back().size()));
    offset += blocks.back().size();
  }
  // Fills the unused end of the directory with zeros. Without it the blocks would start earlier
  // than the offsets already written say.
  out.resize(16 + directory, 0);
  for (const bytes& b : blocks) out.insert(out.end(), b.begin(), b.end());
  return out;
}

std::string lmkc_key_list(const std::vector<lmkc_menu>& menus) {
  std::string out;
  for (const lmkc_menu& m : menus) {
    out += m.name + "  " + m.title + "\n";
    for (const lmkc_item& item : m.items)
      if (!item.control)
        out += std::string("  ") + static_cast<char>(item.key) + "  " +
               std::to_string(item.number) + "  " + item.label + "\n";
  }
  return out;
}
