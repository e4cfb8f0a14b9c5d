// Charmaps: "<bytes>[..<bytes>] U+XXXX[..U+YYYY]" lines, "codeset NAME",
// "#" comments. Byte ranges step the last byte.
#include <fstream>
#include <sstream>

#include "tools/zmlc.h"

namespace {
// Takes one to four bytes as pairs of hex digits: "C3A9" gives C3 A9, while "C3A" fails on its odd
// length. Empty text fails as well, so a parsed result has a last byte that the caller can step.
bool parse_hex_bytes(const std::string& text, std::string& out) {
  if (text.empty() || text.size() % 2 != 0 || text.size() > 8) return false;
  out.clear();
  for (size_t i = 0; i < text.size(); i += 2) {
    char* end = nullptr;
    std::string pair = text.substr(i, 2);
    long v = strtol(pair.c_str(), &end, 16);
    if (*end != '\0') return false;
    out.push_back(static_cast<char>(v));
  }
  return true;
}

bool split_range(const std::string& text, std::string& first, std::string& last) {
  // Without dots the whole text becomes both ends, so a single character follows the same path as
  // a range of length one.
  size_t dots = text.find("..");
  first = text.substr(0, dots);
  last = dots == std::string::npos ? first : text.substr(dots + 2);
  return true;
}
}  // namespace

bool zmlc_parse_point(const std::string& text, uint32_t* out) {
  if (text.size() < 3 || text.compare(0, 2, "U+") != 0) return false;
  char* end = nullptr;
  unsigned long v = strtoul(text.c_str() + 2, &end, 16);
  if (*end != '\0' || v > 0x10FFFF) return false;
  *out = static_cast<uint32_t>(v);
  return true;
}

bool zmlc_read_charmap(const std::string& path, zmlc_charmap& out, zmlc_error& error) {
  std::ifstream in(path);
  if (!in) {
    error = {path, "cannot open the charmap"};
    return false;
  }
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    std::string where = path + ":" + std::to_string(number);
    size_t hash = line.find('#');
    if (hash != std::string::npos) line.erase(hash);
    std::istringstream words(line);
    std::string a, b;
    if (!(words >> a)) continue;
    if (a == "codeset") {
      words >> out.codeset;
      continue;
    }
    if (!(words >> b)) {
      error = {where, "a character line needs bytes and a point"};
      return false;
    }
    std::string bytes_first, bytes_last, point_first, point_last, first, last;
    uint32_t p0, p1;
    split_range(a, bytes_first, bytes_last);
    split_range(b, point_first, point_last);
    // The parses stand first because the tests after them need non-empty strings and points that
    // have been set. Both ends must agree in length and in all bytes but the last, and the last
    // byte must move as far as the point does: 00..FF fits U+0000..U+00FF, 255 steps on each side.
    if (!parse_hex_bytes(bytes_first, first) || !parse_hex_bytes(bytes_last, last) ||
        !zmlc_parse_point(point_first, &p0) || !zmlc_parse_point(point_last, &p1) ||
        first.size() != last.size() ||
        first.substr(0, first.size() - 1) != last.substr(0, last.size() - 1) ||
        static_cast<uint8_t>(last.back()) - static_cast<uint8_t>(first.back()) !=
            static_cast<int>(p1 - p0)) {
      error = {where, "malformed character line"};
      return false;
    }
    for (uint32_t p = p0; p <= p1; ++p) {
      std::string bytes = first;
      bytes.back() = static_cast<char>(static_cast<uint8_t>(first.back()) + (p - p0));
      if (out.point_of.count(bytes) != 0) {
        error = {where, "bytes listed twice"};
        return false;
      }
      out.point_of[bytes] = p;
      // Two byte sequences may share a point, although the same bytes may not be listed twice.
      // emplace keeps the first sequence listed, and that one is used when text is encoded.
      out.bytes_of.emplace(p, bytes);
      int32_t n = static_cast<int32_t>(bytes.size());
      if (out.max_len < n) out.max_len = n;
      // A min_len of 0 stands for no character seen so far, so the first character sets it.
      if (out.min_len == 0 || out.min_len > n) out.min_len = n;
    }
  }
  if (out.point_of.empty()) {
    error = {path, "the charmap lists no characters"};
    return false;
  }
  return true;
}

// Expects a point that UTF-8 can carry; surrogates and the upper limit are left to the caller.
// U+00E9 gives 0xC0 | 3 and 0x80 | 0x29, which is C3 A9.
std::string zmlc_utf8(uint32_t p) {
  std::string s;
  if (p < 0x80) {
    s += char(p);
  } else if (p < 0x800) {
    s += char(0xC0 | (p >> 6));
    s += char(0x80 | (p & 0x3F));
  } else if (p < 0x10000) {
    s += char(0xE0 | (p >> 12));
    s += char(0x80 | ((p >> 6) & 0x3F));
    s += char(0x80 | (p & 0x3F));
  } else {
    s += char(0xF0 | (p >> 18));
    s += char(0x80 | ((p >> 12) & 0x3F));
    s += char(0x80 | ((p >> 6) & 0x3F));
    s += char(0x80 | (p & 0x3F));
  }
  return s;
}

bool zmlc_bytes_of(const zmlc_charmap& charmap, uint32_t point, std::string* bytes) {
  if (charmap.utf8) {
    if (point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return false;
    *bytes = zmlc_utf8(point);
    return true;
  }
  auto it = charmap.bytes_of.find(point);
  if (it == charmap.bytes_of.end()) return false;
  *bytes = it->second;
  return true;
}

// Sets the flag and lengths without listing characters, so the bytes of a point must be asked for
// through zmlc_bytes_of and not looked up in bytes_of.
void zmlc_full_utf8_charmap(zmlc_charmap& out) {
  out = zmlc_charmap{};
  out.codeset = "utf8";
  out.max_len = 4;
  out.min_len = 1;
  out.utf8 = true;
}

bool zmlc_encode(const zmlc_charmap& charmap, const std::string& utf8, std::string& out,
                 std::string& reason) {
  out.clear();
  for (size_t i = 0; i < utf8.size();) {
    auto c = static_cast<uint8_t>(utf8[i]);
    // The count of leading one bits gives the length; 0 marks a byte that cannot start a
    // character, such as a continuation byte.
    int n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > utf8.size()) {
      reason = "the text is not UTF-8";
      return false;
    }
    // The mask keeps the lead byte's payload: 0x1F, 0x0F or 0x07 for two, three or four bytes. E2
    // 82 AC starts as 2, becomes 0x82 and ends as 0x20AC.
    uint32_t p = n == 1 ? c : c & (0x7F >> n);
    for (int k = 1; k < n; ++k) p = (p << 6) | (static_cast<uint8_t>(utf8[i + k]) & 0x3F);
    std::string bytes;
    if (!zmlc_bytes_of(charmap, p, &bytes)) {
      char buf[32];
      snprintf(buf, sizeof buf, "U+%04X", p);
      reason = std::string(buf) + " is not in the charmap";
      return false;
    }
    out += bytes;
    i += n;
  }
  return true;
}
