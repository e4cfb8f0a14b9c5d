// Host form of the libraries' logical paths.
#include "platform/platform.h"

std::string pw_host_path(const std::string& logical) {
  std::string path(logical);
  for (char& c : path) {
    if (c == '\\' || c == '\xff') c = '/';
  }
  return path;
}
