// The message functions' ways to the library environment and the locale
// library's message-directory name of a locale specifier.
#include "values/msg_seams.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "locale/zm.h"
#include "oslib/oslib.h"

namespace {

msg_access_fn access_test = nullptr;

}  // namespace

const char* msg_getenv(const char* name) { return qvn_getenv(name); }

int msg_dbnls_mode() { return env_dbnls_mode(); }

int msg_locale_msgdir(const char* spec, char* out) {
  if (!spec || std::strlen(spec) > 285) return -1;
  int32_t slot = 0;
  return _zm_lc_spec2msg_dname(&slot, spec, out, nullptr, nullptr) == 0 ? 0 : -1;
}

void msg_set_access_test(msg_access_fn fn) { access_test = fn; }

bool msg_path_readable(const char* path) {
  if (access_test) return access_test(path);
  struct stat st;
  return ::stat(path, &st) == 0 && S_ISREG(st.st_mode) && ::access(path, R_OK) == 0;
}
