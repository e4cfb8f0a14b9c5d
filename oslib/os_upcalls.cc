// Defaults of the calls into the upper libraries.
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "oslib/oslib.h"

namespace {

int default_locale_ensure_init() { return 0; }
void default_trace_start() {}
int default_env_value_convert(const char*, char** out) {
  *out = nullptr;
  return 0;
}
int default_file_getc(FILE* stream) {
  int c = std::fgetc(stream);
  return c == EOF ? -1 : c;
}
int default_char_length(const char*, std::size_t) { return 1; }
int default_case_factor() { return 1; }

int default_case_char(int direction, const char* src, std::size_t srclen, char* out,
                      std::size_t outsize, std::size_t* outlen) {
  if (srclen == 0) return -1;
  if (outsize < 1) return 0;
  unsigned char c = static_cast<unsigned char>(*src);
  out[0] = static_cast<char>(direction == RT_CASE_UPPER ? nls_upper_table[c] : nls_lower_table[c]);
  *outlen = 1;
  return 1;
}

int default_collate(const char* a, const char* b) { return std::strcmp(a, b); }

struct local_dir {
  intptr_t handle;
  bool started;
  std::string pattern;
  nt_find_data entry;
};

void* default_dir_open(const char* pattern) {
  auto* d = new (std::nothrow) local_dir{-1, false, pattern, {}};
  return d;
}

const char* default_dir_read(void* dir) {
  auto* d = static_cast<local_dir*>(dir);
  if (!d->started) {
    d->started = true;
    d->handle = nt_findfirst(d->pattern.c_str(), &d->entry);
    return d->handle == -1 ? nullptr : d->entry.name;
  }
  if (d->handle == -1 || nt_findnext(d->handle, &d->entry) == 0) return nullptr;
  return d->entry.name;
}

void default_dir_close(void* dir) {
  auto* d = static_cast<local_dir*>(dir);
  if (d->handle != -1) nt_findclose(d->handle);
  delete d;
}

char* default_home_dir() {
  long hint = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buf(hint > 0 ? static_cast<std::size_t>(hint) : 4096);
  struct passwd pw;
  struct passwd* found = nullptr;
  while (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == ERANGE) {
    buf.resize(buf.size() * 2);
  }
  if (found == nullptr || found->pw_dir == nullptr || found->pw_dir[0] == '\0') return nullptr;
  return strdup(found->pw_dir);
}

constexpr os_upcall_table defaults = {
    default_locale_ensure_init,
    default_trace_start,
    default_env_value_convert,
    nt_access,
    default_file_getc,
    default_char_length,
    default_case_factor,
    default_case_char,
    default_collate,
    default_dir_open,
    default_dir_read,
    default_dir_close,
    default_home_dir,
};

}  // namespace

os_upcall_table os_upcalls = defaults;

void os_upcalls_reset() { os_upcalls = defaults; }
