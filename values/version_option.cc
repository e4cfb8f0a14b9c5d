// The version option: a lone "-V" or "-v" prints the banner and ends the
// process with 0.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/platform.h"
#include "values/values.h"

const char* const version_banner_table[] = {
    "Dalvoq Version 7.30.TC2  ",
    "7.30.TC2  ",
    nullptr,
};

int version_option(int argc, const char* first_arg, const char* banner) {
  if (argc != 2 || !first_arg ||
      (std::strcmp(first_arg, "-V") != 0 && std::strcmp(first_arg, "-v") != 0))
    return 0;
  std::string line = std::string(banner ? banner : "") + "\n";
  // A closed output is an error, not a banner shown.
  bool written = pw_write_all(1, line.data(), line.size());
  // The process ends as the OS layer's exit does: streams flushed first.
  std::fflush(nullptr);
  std::exit(written ? 0 : 1);
}
