// A readable dump of a compiled message file: the header, then one line per
// index entry with its number, offset, length and text.
#include <cstdio>

#include "platform/byteorder.h"
#include "tools/msgc.h"

namespace {

// Keeps a text on one line of the dump, whatever bytes it holds: byte 0xE9 comes out as \xe9, and
// quotes and backslashes are escaped so that the closing quote stays clear.
std::string escaped(const unsigned char* p, size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    unsigned char c = p[i];
    if (c == '\n')
      s += "\\n";
    else if (c == '\t')
      s += "\\t";
    else if (c == '\f')
      s += "\\f";
    else if (c == '\\')
      s += "\\\\";
    else if (c == '"')
      s += "\\\"";
    else if (c < 0x20 || c > 0x7E) {
      char b[8];
      std::snprintf(b, sizeof b, "\\x%02x", c);
      s += b;
    } else {
      s.push_back(static_cast<char>(c));
    }
  }
  return s;
}

}  // namespace

bool msgc_dump(const std::vector<unsigned char>& bytes, std::string* out, std::string* error) {
  if (bytes.size() < 4) {
    *error = "shorter than its header";
    return false;
  }
  uint16_t magic = bo::get_be16(bytes.data());
  // Read as signed, so a stored count of 0x8000 or more turns negative and is refused below.
  int16_t count = static_cast<int16_t>(bo::get_be16(bytes.data() + 2));
  if ((magic != 0xFE68 && magic != 0xFE69) || count < 0) {
    *error = "not a message file";
    return false;
  }
  bool is_long = magic == 0xFE69;
  size_t es = is_long ? 10 : 8;
  // Done before the loop so that no index read passes the end: 3 short entries need 4 + 3 * 8 = 28
  // bytes.
  if (bytes.size() < 4 + static_cast<size_t>(count) * es) {
    *error = "index cut short";
    return false;
  }
  char line[96];
  std::snprintf(line, sizeof line, "magic 0x%04x %s entries %d\n", magic,
                is_long ? "long" : "short", count);
  *out += line;
  bool sorted = true;
  // Lies below every 32-bit number, so the first entry always passes the order test.
  int64_t previous = INT64_MIN;
  for (int i = 0; i < count; ++i) {
    const unsigned char* p = bytes.data() + 4 + i * es;
    // The cast through int16_t restores the sign of a short number: 0xFB35 becomes -1227.
    int32_t number =
        is_long ? static_cast<int32_t>(bo::get_be32(p)) : static_cast<int16_t>(bo::get_be16(p));
    int16_t length = static_cast<int16_t>(bo::get_be16(p + (is_long ? 4 : 2)));
    uint32_t offset = bo::get_be32(p + (is_long ? 6 : 4));
    if (number <= previous) sorted = false;
    previous = number;
    // The offset is compared first so that the subtraction cannot wrap. In a file of 100 bytes,
    // offset 98 with length 3 fails, as only 2 bytes remain.
    if (length < 0 || offset > bytes.size() ||
        bytes.size() - offset < static_cast<size_t>(length)) {
      *error = "entry " + std::to_string(number) + " points past the end";
      return false;
    }
    std::snprintf(line, sizeof line, "%d offset %u length %d ", number, offset, length);
    *out += line;
    *out += "\"" + escaped(bytes.data() + offset, static_cast<size_t>(length)) + "\"\n";
  }
  // Reported only after the loop, so out then holds the lines of all entries. Equal numbers count
  // as unsorted too.
  if (!sorted) {
    *error = "index not sorted";
    return false;
  }
  return true;
}
