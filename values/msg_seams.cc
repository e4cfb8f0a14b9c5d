// The message functions' ways to the library environment, and a stand-in for
// the message-directory name of a locale specification until the locale
// library provides it.
#include "values/msg_seams.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "oslib/oslib.h"

namespace {

msg_access_fn access_test = nullptr;

// The code-set number of a code-set name: all digits read as decimal, else
// the few names the message search meets; -1 for others.
long codeset_number(const char* name, size_t length) {
  if (length == 0) return -1;
  bool digits = true;
  for (size_t i = 0; i < length; ++i) digits = digits && std::isdigit((unsigned char)name[i]);
  if (digits) {
    if (length > 5) return -1;
    long v = std::strtol(std::string(name, length).c_str(), nullptr, 10);
    return v <= 0xFFFF ? v : -1;
  }
  struct known {
    const char* name;
    long number;
  };
  static const known table[] = {{"8859-1", 819}, {"latin-1", 819}, {"utf8", 57372}};
  for (const known& k : table)
    if (std::strlen(k.name) == length && strncasecmp(k.name, name, length) == 0) return k.number;
  return -1;
}

}  // namespace

const char* msg_getenv(const char* name) { return qvn_getenv(name); }

int msg_dbnls_mode() { return env_dbnls_mode(); }

int msg_locale_msgdir(const char* spec, char* out) {
  if (!spec) return -1;
  const char* m = std::strstr(spec, "ZM_MESSAGES = ");
  if (m) spec = m + std::strlen("ZM_MESSAGES = ");
  if (!std::isalpha((unsigned char)spec[0]) || !std::isalpha((unsigned char)spec[1]) ||
      spec[2] != '_' || !std::isalpha((unsigned char)spec[3]) ||
      !std::isalpha((unsigned char)spec[4]) || spec[5] != '.')
    return -1;
  const char* cs = spec + 6;
  size_t n = 0;
  while (cs[n] && cs[n] != '@' && cs[n] != ' ' && std::isprint((unsigned char)cs[n])) ++n;
  if (n > 21) return -1;
  long number = codeset_number(cs, n);
  if (number < 0) return -1;
  std::snprintf(out, 11, "%c%c_%c%c\\%04x", std::tolower((unsigned char)spec[0]),
                std::tolower((unsigned char)spec[1]), std::tolower((unsigned char)spec[3]),
                std::tolower((unsigned char)spec[4]), static_cast<unsigned>(number & 0xFFFF));
  return 0;
}

void msg_set_access_test(msg_access_fn fn) { access_test = fn; }

bool msg_path_readable(const char* path) {
  if (access_test) return access_test(path);
  struct stat st;
  return ::stat(path, &st) == 0 && S_ISREG(st.st_mode) && ::access(path, R_OK) == 0;
}
