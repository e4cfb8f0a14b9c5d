// lmkc -o FILE.lmk SOURCE        compiles a menu source
// lmkc --keys SOURCE             prints the item keys of a source
// lmkc --check-keys FILE SOURCE  fails when FILE is not the key list of SOURCE
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/lmkc.h"
#include "tools/tool_report.h"

namespace {

// Runs the menu compiler from the command line: one mode writes the compiled file, the others
// print a source's key list or compare it with a stored one. main picks the mode from the argument
// count and the flag. Both working functions start with read_checked, so the encoder, which checks
// nothing itself, gets only menus that passed lmkc_check.
bool read_checked(const std::string& source, std::vector<lmkc_menu>* menus, std::string* error) {
  return lmkc_read_source(source, menus, error) && lmkc_check(source, *menus, error);
}

int compile(const std::string& out_path, const std::string& source) {
  std::vector<lmkc_menu> menus;
  std::string error;
  if (!read_checked(source, &menus, &error)) return tool_fail("lmkc", error);
  std::vector<unsigned char> bytes = lmkc_encode(menus);
  // Opened after reading, checking and encoding, because truncation empties an existing file: a
  // refused source leaves the old output as it was.
  std::ofstream out(out_path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  // A failed open or write leaves the stream in a failed state, so this one test after the flush
  // catches both.
  if (!out.flush()) {
    out.close();
    std::remove(out_path.c_str());  // no half-written file is left behind
    return tool_fail("lmkc", out_path + ": cannot be written");
  }
  return 0;
}

int keys(const std::string& source, const char* expected_path) {
  std::vector<lmkc_menu> menus;
  std::string error;
  if (!read_checked(source, &menus, &error)) return tool_fail("lmkc", error);
  std::string list = lmkc_key_list(menus);
  if (!expected_path) {
    std::fwrite(list.data(), 1, list.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  std::ifstream in(expected_path, std::ios::binary);
  if (!in) return tool_fail("lmkc", std::string(expected_path) + ": cannot be read");
  std::string expected((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Compared byte for byte, so a different line end or a missing last newline also counts as a
  // difference.
  if (expected != list)
    return tool_fail("lmkc", std::string(expected_path) + " is not the key list of " + source +
                                 " (lmkc --keys " + source + ")");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "-o") == 0) return compile(argv[2], argv[3]);
  if (argc == 3 && std::strcmp(argv[1], "--keys") == 0) return keys(argv[2], nullptr);
  if (argc == 4 && std::strcmp(argv[1], "--check-keys") == 0) return keys(argv[3], argv[2]);
  return tool_usage("lmkc -o FILE.lmk SOURCE | lmkc --keys SOURCE | lmkc --check-keys FILE SOURCE");
}
