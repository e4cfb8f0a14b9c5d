// Compiles the SQLSTATE map source (lines "code value SQLSTATE", '#' starts a
// comment) into the binary map: "qtox00", a big-endian record count, then
// 13-byte records (code, value, SQLSTATE) in descending order of code.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/byteorder.h"

namespace {

struct map_row {
  int32_t code;
  int32_t value;
  std::string sqlstate;
};

bool valid_sqlstate(const std::string& s) {
  return s.size() == 5 && std::all_of(s.begin(), s.end(), [](unsigned char c) {
           return std::isdigit(c) || std::isupper(c);
         });
}

bool parse(const char* path, std::vector<map_row>& rows) {
  std::ifstream in(path);
  if (!in) {
    std::fprintf(stderr, "sqlstate_map: cannot open %s\n", path);
    return false;
  }
  std::string line;
  for (int n = 1; std::getline(in, line); ++n) {
    line = line.substr(0, line.find('#'));
    std::istringstream fields(line);
    long long code, value;
    std::string state, extra;
    if (!(fields >> code)) continue;  // blank or comment line
    if (!(fields >> value >> state) || (fields >> extra) || !valid_sqlstate(state) ||
        code < INT32_MIN || code > INT32_MAX || value < INT32_MIN || value > INT32_MAX) {
      std::fprintf(stderr, "%s:%d: expected \"code value SQLSTATE\"\n", path, n);
      return false;
    }
    rows.push_back({static_cast<int32_t>(code), static_cast<int32_t>(value), state});
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: sqlstate_map SOURCE OUTPUT\n");
    return 2;
  }
  std::vector<map_row> rows;
  if (!parse(argv[1], rows)) return 1;
  std::sort(rows.begin(), rows.end(),
            [](const map_row& a, const map_row& b) { return a.code > b.code; });
  for (size_t i = 1; i < rows.size(); ++i)
    if (rows[i].code == rows[i - 1].code) {
      std::fprintf(stderr, "%s: code %d mapped twice\n", argv[1], rows[i].code);
      return 1;
    }
  std::vector<unsigned char> out(10 + 13 * rows.size());
  std::copy_n("qtox00", 6, out.begin());
  bo::put_be32(&out[6], static_cast<uint32_t>(rows.size()));
  unsigned char* p = &out[10];
  for (const map_row& r : rows) {
    bo::put_be32(p, static_cast<uint32_t>(r.code));
    bo::put_be32(p + 4, static_cast<uint32_t>(r.value));
    std::copy_n(r.sqlstate.begin(), 5, p + 8);
    p += 13;
  }
  std::string tmp = std::string(argv[2]) + ".tmp";
  FILE* f = std::fopen(tmp.c_str(), "wb");
  if (!f || std::fwrite(out.data(), 1, out.size(), f) != out.size() || std::fclose(f) != 0 ||
      std::rename(tmp.c_str(), argv[2]) != 0) {
    std::fprintf(stderr, "sqlstate_map: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
