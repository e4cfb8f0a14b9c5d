// Registry reader on arbitrary files: caching and direct lookups.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "locale/zm_internal.h"
#include "tests/fuzz_input.h"

// Writes each input to one temporary file, made on the first run and removed at exit, then looks
// up the same four names directly and again after caching the file.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::string file = fuzz_temp_pattern("zm_registry_fuzz");
  static int fd = [] {
    int d = mkstemp(file.data());
    if (d >= 0) std::atexit([] { unlink(file.c_str()); });
    return d;
  }();
  if (fd < 0) return 0;
  const char* path = file.c_str();
  FILE* f = fopen(path, "w");
  fwrite(data, 1, size, f);
  fclose(f);
  int32_t error = 0;
  // The cache is process-wide, so it is emptied first to make the first lookups read this input's
  // file.
  _zm_free_registry_cache();
  for (const char* name : {"utf8", "a", "819", "zz"}) _zm_cs_name2cs_num(&error, name, path);
  _zm_cache_registry(&error, path);
  for (const char* name : {"utf8", "a", "819", "zz"}) _zm_cs_name2cs_num(&error, name, path);
  _zm_free_registry_cache();
  return 0;
}
