// Directory enumeration for a file-name pattern "[dir/]*suffix" (either
// separator), one match at a time.
#include <dirent.h>
#include <fnmatch.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "netassoc/netassoc.h"

struct osl_dir {
  std::string dir;
  std::string name_pattern;
  DIR* handle;
  int32_t started;
  osl_dirent result;
};

namespace {

void set_error(int32_t code) {
  osl_set_os_error(code);
  osl_set_os_status(code);
}

void clear_words() {
  osl_set_os_error(0);
  osl_set_os_status(0);
}

}  // namespace

osl_dir* osl_opendir(const char* pattern) {
  clear_words();
  if (pattern == nullptr) {
    osl_set_os_status(-7);
    return nullptr;
  }
  if (*pattern == '\0') {
    osl_set_os_status(-6);
    return nullptr;
  }
  if (std::strlen(pattern) > OSL_PATTERN_MAX) {
    set_error(PW_ERROR_BUFFER_OVERFLOW);
    return nullptr;
  }
  auto* d = new (std::nothrow) osl_dir;
  if (d == nullptr) {
    osl_set_os_status(-2);
    return nullptr;
  }
  std::string p(pattern);
  std::size_t cut = p.find_last_of("/\\");
  if (cut == std::string::npos) {
    d->dir.assign(1, '.');
    d->name_pattern = p;
  } else {
    d->dir = p.substr(0, cut == 0 ? 1 : cut);
    d->name_pattern = p.substr(cut + 1);
  }
  d->handle = nullptr;
  d->started = 0;
  d->result = osl_dirent{0, 0, nullptr};
  return d;
}

osl_dirent* osl_readdir(osl_dir* d) {
  clear_words();
  if (d == nullptr) {
    osl_set_os_status(-7);
    return nullptr;
  }
  bool first = d->started == 0;
  if (first) {
    d->started = 1;
    d->handle = ::opendir(d->dir.c_str());
    if (d->handle == nullptr) {
      set_error(static_cast<int32_t>(pw_w32_from_errno(errno)));
      return nullptr;
    }
  }
  if (d->handle == nullptr) {
    set_error(PW_ERROR_NO_MORE_FILES);
    return nullptr;
  }
  for (;;) {
    errno = 0;
    dirent* e = ::readdir(d->handle);
    if (e == nullptr) {
      if (errno != 0)
        set_error(static_cast<int32_t>(pw_w32_from_errno(errno)));
      else
        set_error(first && d->result.present == 0 ? PW_ERROR_FILE_NOT_FOUND
                                                  : PW_ERROR_NO_MORE_FILES);
      return nullptr;
    }
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    if (::fnmatch(d->name_pattern.c_str(), e->d_name, 0) != 0) continue;
    std::size_t n = std::strlen(e->d_name);
    char* copy = static_cast<char*>(std::malloc(n + 1));
    if (copy == nullptr) {
      osl_set_os_status(-2);
      return nullptr;
    }
    std::memcpy(copy, e->d_name, n + 1);
    std::free(d->result.name);
    d->result.name = copy;
    d->result.length = static_cast<uint16_t>(n);
    d->result.present = 1;
    return &d->result;
  }
}

void osl_closedir(osl_dir* d) {
  if (d == nullptr) return;
  if (d->handle != nullptr) ::closedir(d->handle);
  std::free(d->result.name);
  delete d;
}
