// Conversion objects (.cvo) between two charmaps, mapped through Unicode
// points. Characters of the source without a counterpart in the target are
// left out of the table, so converting them fails as not convertible.
#include <cstdio>
#include <cstring>

#include "locale/writer/zm_table_writer.h"
#include "tools/zmlc.h"

namespace {
// The low three bits of an element's first byte hold the target length, at most 4, so these flags
// do not overlap it.
enum : int { kValid = 0x10, kEnd = 0x08 };

bool all_zero(const std::string& bytes) {
  for (char c : bytes)
    if (c != 0) return false;
  return true;
}
}  // namespace

// Lists the UTF-8 form of every point in the other charmap. The maps are filled because
// zmlc_compile_cvo walks them directly; surrogates are passed over, as UTF-8 has no form for them.
void zmlc_utf8_charmap(const zmlc_charmap& other, zmlc_charmap& out) {
  out = zmlc_charmap{};
  out.codeset = "utf8";
  for (const auto& [point, bytes] : other.bytes_of) {
    if (point >= 0xD800 && point <= 0xDFFF) continue;
    std::string u = zmlc_utf8(point);
    out.bytes_of[point] = u;
    out.point_of[u] = point;
    int32_t n = static_cast<int32_t>(u.size());
    if (out.max_len < n) out.max_len = n;
    if (out.min_len == 0 || out.min_len > n) out.min_len = n;
  }
}

bool zmlc_compile_cvo(const zmlc_charmap& from, const zmlc_charmap& to, const std::string& origin,
                      std::string& out, zmlc_error& error) {
  std::map<std::string, std::string> pairs;  // source bytes -> target bytes
  // The limits start at the opposite extremes and cover just the pairs kept, not the whole
  // charmaps.
  int32_t smin = 4, smax = 1, tmin = 4, tmax = 1;
  double expansion = 1.0;
  for (const auto& [bytes, point] : from.point_of) {
    auto it = to.bytes_of.find(point);
    if (it == to.bytes_of.end()) continue;
    if (all_zero(bytes) != all_zero(it->second)) {
      error = {origin, "NUL must map to NUL"};
      return false;
    }
    pairs[bytes] = it->second;
    int32_t s = static_cast<int32_t>(bytes.size()), t = static_cast<int32_t>(it->second.size());
    smin = std::min(smin, s);
    smax = std::max(smax, s);
    tmin = std::min(tmin, t);
    tmax = std::max(tmax, t);
    expansion = std::max(expansion, static_cast<double>(t) / s);
  }
  // The zero character is looked up at the source's shortest length, so a two-byte code set needs
  // 00 00.
  if (pairs.empty() || pairs.count(std::string(static_cast<size_t>(from.min_len), '\0')) == 0) {
    error = {origin, "the conversion has no NUL character"};
    return false;
  }
  zm_table_source table;
  table.element_size = tmax + 1;
  // The all-zero default lacks kValid, which sets characters without a pair apart from converted
  // ones.
  table.default_element.assign(static_cast<size_t>(tmax) + 1, 0);
  for (const auto& [source, target] : pairs) {
    std::vector<uint8_t> e(static_cast<size_t>(tmax) + 1, 0);
    // A two-byte target starts with 0x12 and a one-byte NUL with 0x19. Shorter targets are padded
    // with zeros, as all elements have the same size.
    e[0] = static_cast<uint8_t>(target.size() | kValid | (all_zero(source) ? kEnd : 0));
    memcpy(e.data() + 1, target.data(), target.size());
    table.chars[source] = e;
  }
  char numbers[160];
  snprintf(numbers, sizeof numbers, "0 0\n0000\n%d %d 0 0 %d %d 0\n%.6f\n", tmin, tmax, smin, smax,
           expansion);
  out = "FILE_TYPE=codeset_conversion_object\nCOMPILER_VERSION=9\nHEADER_LINES=5\n";
  // These two comment lines complete the five lines that HEADER_LINES announces.
  out += "# " + from.codeset + " to " + to.codeset + ", from " + origin + "\n";
  out += "# written by zmlc\n";
  out += numbers;
  std::string reason;
  if (!zm_table_write(out, table, smax > 1, &zm_write_cv_element, &reason)) {
    error = {origin, reason};
    return false;
  }
  out += "\n";
  return true;
}
