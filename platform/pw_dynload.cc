// Dynamic loading through the system's loader, and the trust checks for the
// files a process loads code or configuration from.
#include <dlfcn.h>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/platform.h"

namespace {

// One text per thread, so a failure in one thread does not overwrite the reason another is about
// to read.
thread_local std::string last_dl_error;

// Reading dlerror also clears it, so the text is copied here for pw_dl_error to return later, as
// often as asked.
void keep_error() {
  const char* e = dlerror();
  last_dl_error = e ? e : "";
}

bool trusted_node(const std::string& path, uint32_t uid, bool dir, std::string* why) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    *why = path + ": cannot be examined";
    return false;
  }
  if (dir ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode)) {
    *why = path + (dir ? ": not a directory" : ": not a regular file");
    return false;
  }
  if (st.st_uid != 0 && st.st_uid != uid) {
    *why = path + ": owned by another user";
    return false;
  }
  // A sticky directory lets nobody replace another's file.
  bool sticky = dir && (st.st_mode & S_ISVTX);
  // One write bit for group or others is enough to refuse: 0664 fails through 0020, 0646 through
  // 0002.
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) && !sticky) {
    *why = path + ": writable by others";
    return false;
  }
  return true;
}

}  // namespace

void* pw_dl_open(const char* path) {
  // dlopen takes a null path as the main program itself, so it is refused before the call.
  if (path == nullptr || path[0] == '\0') {
    pw_set_last_error(PW_ERROR_MOD_NOT_FOUND);
    last_dl_error = "no library named";
    return nullptr;
  }
  // RTLD_NOW makes an unresolved symbol fail here rather than at a later call; RTLD_LOCAL keeps
  // the library's symbols from resolving references in libraries loaded afterwards.
  void* h = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (h == nullptr) {
    keep_error();
    pw_set_last_error(PW_ERROR_MOD_NOT_FOUND);
  }
  return h;
}

void* pw_dl_symbol(void* library, const char* name) {
  if (library == nullptr || name == nullptr) {
    pw_set_last_error(PW_ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // Drops any older message, so that keep_error picks up only what this dlsym reports.
  dlerror();
  void* p = dlsym(library, name);
  if (p == nullptr) {
    keep_error();
    pw_set_last_error(PW_ERROR_PROC_NOT_FOUND);
  }
  return p;
}

int pw_dl_close(void* library) {
  if (library == nullptr) return -1;
  return dlclose(library) == 0 ? 0 : -1;
}

std::string pw_dl_error() { return last_dl_error; }

bool pw_path_trusted(const char* path, uint32_t uid, std::string* why) {
  std::string local;
  // The checks write their reason unconditionally, so a caller that wants none gets a local string
  // in its place.
  if (why == nullptr) why = &local;
  if (path == nullptr || path[0] != '/') {
    *why = std::string(path ? path : "") + ": not an absolute path";
    return false;
  }
  std::string p = path;
  if (!trusted_node(p, uid, false, why)) return false;
  // For "/m.so" the part before the last slash is empty, and "/" is examined instead.
  std::string dir = p.substr(0, p.rfind('/'));
  return trusted_node(dir.empty() ? "/" : dir, uid, true, why);
}

bool pw_other_rights() {
  // AT_SECURE also covers rights gained in ways the ids do not show, such as file capabilities.
  return getuid() != geteuid() || getgid() != getegid() || getauxval(AT_SECURE) != 0;
}

std::string pw_installation_dir() { return DALVQ_DEFAULT_QUORVANEDIR; }
