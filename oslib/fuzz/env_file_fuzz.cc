// The user's environment file ($HOME/.quorvane) on any bytes, read into a
// fresh table of a new thread: every variable then has a value that ends.
// DBNLS set in the file brings in the locale defaults from LANG.
#include <stdlib.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "oslib/env_internal.h"
#include "oslib/os_testing.h"
#include "oslib/oslib.h"
#include "tests/fuzz_input.h"

namespace {

std::string home = fuzz_temp_pattern("env_file_fuzz");

struct home_setup {
  std::string file;
  home_setup() {
    if (mkdtemp(home.data()) == nullptr) std::abort();
    std::atexit([] { std::filesystem::remove_all(home); });
    os_test_set_home_dir(home.c_str());
    file = home + "/.quorvane";
  }
};

void read_all() {
  for (const env_default_pair* p = env_builtin_list; p->name != nullptr; ++p)
    if (const char* v = qvn_getenv(p->name)) (void)std::strlen(v);
  for (const char* name : {"LANG", "LC_COLLATE", "LC_CTYPE", "LC_TIME", "DBNLS"})
    if (const char* v = qvn_getenv(name)) (void)std::strlen(v);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 16384) return 0;
  static home_setup setup;
  std::FILE* f = std::fopen(setup.file.c_str(), "wb");
  if (f == nullptr) std::abort();
  if (size > 0) std::fwrite(data, 1, size, f);
  std::fclose(f);
  std::thread reader(read_all);
  reader.join();
  return 0;
}
