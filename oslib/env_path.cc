// Path joins, the home directory and list tokens of the environment routines.
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "oslib/os_testing.h"
#include "oslib/oslib.h"

// Joins paths, finds the home directory and splits semicolon lists, each giving a malloc'd string
// that the caller frees. A null result comes with the reason in env_status, which is thread-local
// and must be read on the same thread. The home directory can be replaced for tests through a
// process-wide setting.
thread_local int32_t env_status = ENV_OK;

char* env_path_join(const char* dir, const char* name, const char* suffix) {
  bool has_dir = dir != nullptr && *dir != '\0';
  std::size_t dlen = has_dir ? std::strlen(dir) : 0;
  std::size_t nlen = name != nullptr ? std::strlen(name) : 0;
  std::size_t slen = suffix != nullptr ? std::strlen(suffix) : 0;
  // For "d", "msg", ".xmf" this is 1 + 1 + 3 + 4 = 9, and 10 bytes are allocated. The slash counts
  // even without a name, so "d" alone gives "d/".
  std::size_t total = dlen + (has_dir ? 1 : 0) + nlen + slen;
  if (total == 0) {
    env_status = ENV_EMPTY_PATH;
    return nullptr;
  }
  char* out = static_cast<char*>(std::malloc(total + 1));
  if (out == nullptr) {
    env_status = ENV_NO_MEMORY;
    return nullptr;
  }
  char* p = out;
  if (has_dir) {
    std::memcpy(p, dir, dlen);
    p += dlen;
    *p++ = '/';
  }
  if (nlen > 0) std::memcpy(p, name, nlen);
  p += nlen;
  if (slen > 0) std::memcpy(p, suffix, slen);
  p[slen] = '\0';
  env_status = ENV_OK;
  return out;
}

namespace {

bool home_set_by_test = false;
std::string test_home;

}  // namespace

void os_test_set_home_dir(const char* dir) {
  // Null restores the password entry; an empty string means no home.
  home_set_by_test = dir != nullptr;
  test_home = dir != nullptr ? dir : "";
}

char* env_home_dir() {
  std::string home;
  pw_user_record user;
  if (home_set_by_test)
    home = test_home;
  else if (pw_user_by_id(getuid(), &user))
    home = user.home;
  if (home.empty()) {
    env_status = ENV_NO_USER;
    return nullptr;
  }
  char* copy = strdup(home.c_str());
  env_status = copy != nullptr ? ENV_OK : ENV_NO_MEMORY;
  return copy;
}

char* env_next_token(const char** cursor) {
  if (cursor == nullptr || *cursor == nullptr) {
    env_status = ENV_NULL_ARGUMENT;
    return nullptr;
  }
  const char* start = *cursor;
  if (*start == '\0') {
    env_status = ENV_LIST_END;
    return nullptr;
  }
  // "q1;;q2" yields "q1", "" and "q2", but a final semicolon adds no empty token. The cursor moves
  // only once the token is allocated.
  const char* end = std::strchr(start, ';');
  std::size_t len = end != nullptr ? static_cast<std::size_t>(end - start) : std::strlen(start);
  char* token = static_cast<char*>(std::malloc(len + 1));
  if (token == nullptr) {
    env_status = ENV_NO_MEMORY;
    return nullptr;
  }
  std::memcpy(token, start, len);
  token[len] = '\0';
  *cursor = end != nullptr ? end + 1 : start + len;
  env_status = ENV_OK;
  return token;
}
