// sqlstate_map SOURCE OUTPUT: compiles the SQLSTATE map source into the
// binary map, written whole or not at all.
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "tools/sqlstate_map.h"
#include "tools/tool_report.h"

int main(int argc, char** argv) {
  if (argc != 3) return tool_usage("sqlstate_map SOURCE OUTPUT");
  std::vector<sqlstate_map_row> rows;
  std::vector<unsigned char> out;
  std::string error;
  if (!sqlstate_map_read(argv[1], &rows, &error) ||
      !sqlstate_map_encode(argv[1], std::move(rows), &out, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  std::string tmp = std::string(argv[2]) + ".tmp";
  FILE* f = std::fopen(tmp.c_str(), "wb");
  if (!f || std::fwrite(out.data(), 1, out.size(), f) != out.size() || std::fclose(f) != 0 ||
      std::rename(tmp.c_str(), argv[2]) != 0)
    return tool_fail("sqlstate_map", std::string("cannot write ") + argv[2]);
  return 0;
}
