// Directory enumeration for a file-name pattern "[dir/]*suffix" (either
// separator), one match at a time, over the OS layer's directory search.
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "netassoc/osl.h"
#include "oslib/oslib.h"

// Walks the files that match one pattern by driving the OS layer's search. osl_opendir only checks
// and stores the pattern; the first osl_readdir starts the search and later ones step it, so a
// missing directory shows up at the first read, not at the open. Successful reads return the same
// record, whose name lasts until the next successful read or osl_closedir.
struct osl_dir {
  std::string pattern;  // with '/' before the file-name part
  intptr_t handle;      // the search, -1 before the first read or after a failure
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
  d->pattern = pattern;
  std::size_t cut = d->pattern.find_last_of("/\\");
  if (cut != std::string::npos) d->pattern[cut] = '/';
  d->handle = -1;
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
  nt_find_data entry{};
  if (d->started == 0) {
    d->started = 1;
    d->handle = nt_findfirst(d->pattern.c_str(), &entry);
    if (d->handle == -1) {
      set_error(static_cast<int32_t>(pw_last_error()));
      return nullptr;
    }
  } else if (d->handle == -1) {
    // The first search failed and is not tried again; further reads report the end of the list.
    set_error(PW_ERROR_NO_MORE_FILES);
    return nullptr;
  } else if (nt_findnext(d->handle, &entry) == 0) {
    set_error(static_cast<int32_t>(pw_last_error()));
    return nullptr;
  }
  // The length is bounded by the array, so a name that fills it without a terminator is not read
  // past its end.
  std::size_t n = strnlen(entry.name, sizeof entry.name);
  char* copy = static_cast<char*>(std::malloc(n + 1));
  if (copy == nullptr) {
    osl_set_os_status(-2);
    return nullptr;
  }
  std::memcpy(copy, entry.name, n);
  copy[n] = '\0';
  // The old name goes only once the new copy exists, so a failed allocation leaves the previous
  // result intact.
  std::free(d->result.name);
  d->result.name = copy;
  d->result.length = static_cast<uint16_t>(n);
  d->result.present = 1;
  return &d->result;
}

void osl_closedir(osl_dir* d) {
  if (d == nullptr) return;
  if (d->handle != -1) nt_findclose(d->handle);
  std::free(d->result.name);
  delete d;
}
