// The version option: a lone "-V" or "-v" prints the banner and ends the
// process with 0.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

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
  const char* p = line.data();
  size_t left = line.size();
  bool written = true;
  while (left > 0) {
    ssize_t n = ::write(1, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      written = false;  // a closed output is an error, not a banner shown
      break;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  // The process ends as the OS layer's exit does: streams flushed first.
  std::fflush(nullptr);
  std::exit(written ? 0 : 1);
}
