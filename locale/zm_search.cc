// Data-file search: marked paths, absolute names, ZM_PATH, the installation.
#include <cctype>
#include <string>

#include "locale/zm_internal.h"
#include "platform/platform.h"

#ifndef DALVQ_DEFAULT_QUORVANEDIR
#define DALVQ_DEFAULT_QUORVANEDIR "/usr/local/share/quorvane"
#endif

namespace {
typedef FILE* (*opener_fn)(const char* path, const char* mode);

FILE* crt_fopen(const char* path, const char* mode) { return fopen(path, mode); }

FILE* try_open(const std::string& logical, opener_fn opener) {
  std::string path = zm_host_path(logical);
  FILE* f = opener(path.c_str(), "r");
  zm_log_printf(f != nullptr ? "Opened: %s" : "Could not open: %s", path.c_str());
  return f;
}

FILE* search(void* error_slot, const char* name, const char* kind, const char* version,
             opener_fn opener) {
  if (name == nullptr) {
    zm_set_error(error_slot, ZM_E_NOFILE);
    return nullptr;
  }
  std::string n(name);
  // A 0xff byte marks a path that is opened as given, before the absolute test and without any
  // directory search.
  if (n.find('\xff') != std::string::npos) return zm_open_marked_path(error_slot, name);
  if (zm_is_absolute(name)) {
    if (FILE* f = try_open(n, opener)) return f;
  } else if (const char* zm_path = zm_getenv_nonempty("ZM_PATH")) {
    std::string list(zm_path);
    size_t start = 0;
    // Splits at semicolons. A trailing one leaves start at list.size() and an empty entry, which
    // the length test skips; start then passes the end and the loop stops.
    while (start <= list.size()) {
      size_t end = list.find(';', start);
      if (end == std::string::npos) end = list.size();
      if (end > start) {
        if (FILE* f = try_open(list.substr(start, end - start) + "\\" + n, opener)) return f;
      }
      start = end + 1;
    }
  } else {
    // Reached only when ZM_PATH is unset or empty. For kind lc and version 11 the directory
    // zms\lc11 is tried before zms\lc.
    const char* dir = zm_getenv_nonempty("QUORVANEDIR");
    std::string base = dir != nullptr ? std::string(dir) + "\\" : DALVQ_DEFAULT_QUORVANEDIR "\\";
    if (FILE* f = try_open(base + "zms\\" + kind + version + "\\" + n, opener)) return f;
    if (FILE* f = try_open(base + "zms\\" + kind + "\\" + n, opener)) return f;
  }
  // After the lines of the single attempts, one more gives the name as requested.
  zm_log_printf("Could not open: %s", name);
  zm_set_error(error_slot, ZM_E_NOFILE);
  return nullptr;
}
}  // namespace

std::string zm_host_path(const std::string& logical) { return pw_host_path(logical); }

bool zm_is_absolute(const char* name) {
  if (name[0] == '\\' || name[0] == '/') return true;
  unsigned char c = static_cast<unsigned char>(name[0]);
  // The tests run left to right, so name[2] is read only after a colon at name[1] and a short name
  // is not overrun. A drive letter without a slash, as in c:x, is not absolute.
  return c < 0x80 && isalpha(c) && name[1] == ':' && (name[2] == '\\' || name[2] == '/');
}

FILE* zm_open_marked_path(void* error_slot, const char* path) {
  FILE* f = try_open(path, &__zm_ext_fopen);
  if (f == nullptr) zm_set_error(error_slot, ZM_E_NOFILE);
  return f;
}

FILE* zm_open_data_file(void* error_slot, const char* name, const char* kind, const char* version) {
  return search(error_slot, name, kind, version, &__zm_ext_fopen);
}

// Goes past __zm_ext_fopen, except for a marked path, which search hands to zm_open_marked_path
// and so to the hook.
FILE* zm_open_data_file_crt(void* error_slot, const char* name, const char* kind,
                            const char* version) {
  return search(error_slot, name, kind, version, &crt_fopen);
}
