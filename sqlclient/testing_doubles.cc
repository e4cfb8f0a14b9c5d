// Doubles of the operating-system layer and the value library for tests.
#include <sys/stat.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/platform.h"
#include "sqlclient/neighbours.h"
#include "sqlclient/testing.h"

namespace {

int locale_status = 0;
bool msg_dir_set = false;
std::string msg_dir;
int32_t connected_flag = 0;
thread_local std::string found_path;
alignas(16) unsigned char context_storage[64];

int32_t double_connected() { return connected_flag; }

bool readable_file(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

const char* qvn_getenv(const char* name) { return std::getenv(name); }

void rt_downshift(char* text) {
  for (; text && *text; ++text)
    *text = static_cast<char>(std::tolower(static_cast<unsigned char>(*text)));
}

os_context* os_context_get() { return reinterpret_cast<os_context*>(context_storage); }

int locale_ensure_init() { return locale_status; }

const char* msg_find_file(const char* name) {
  if (!name) return nullptr;
  std::string dir = msg_dir_set ? msg_dir : pw_quorvanedir();
  if (!dir.empty() && dir.back() != '/') dir += '/';
  for (const char* sub : {"msg/en_us/0333/", "msg/en_US.8859-1/", "msg/", "msg/english/"}) {
    std::string path = dir + sub + name;
    if (readable_file(path)) {
      found_path = path;
      return found_path.c_str();
    }
  }
  return "";
}

// The stored column form of a decimal in n bytes.
void decimal_store(const decimal_value* d, unsigned char* bytes, int n) {
  if (n <= 0) return;
  std::memset(bytes, 0, static_cast<size_t>(n));
  if (d->sign == -1) return;
  int exponent = d->exponent + 64;
  for (int i = 1; i < n && i <= d->count; ++i) bytes[i] = d->digits[i - 1];
  if (d->count > n - 1 && d->digits[n - 1] >= 50) {
    int i = n - 1;
    while (i >= 1 && ++bytes[i] == 100) bytes[i--] = 0;
    if (i < 1) {
      bytes[1] = 1;
      ++exponent;
    }
  }
  bytes[0] = static_cast<unsigned char>(exponent & 0x7F);
  if (d->sign != 0 || d->count == 0) {
    bytes[0] |= 0x80;
    return;
  }
  bytes[0] ^= 0x7F;
  int i = n - 1;
  while (i >= 1 && bytes[i] == 0) --i;
  if (i >= 1) {
    bytes[i] = static_cast<unsigned char>(100 - bytes[i]);
    for (--i; i >= 1; --i) bytes[i] = static_cast<unsigned char>(99 - bytes[i]);
  }
}

void double_set_locale_status(int status) { locale_status = status; }

void double_set_msg_dir(const std::string& dir) {
  msg_dir = dir;
  msg_dir_set = true;
}

void double_clear_msg_dir() {
  msg_dir.clear();
  msg_dir_set = false;
}

void double_set_connected(int32_t connected) {
  connected_flag = connected;
  sqli_asf.get_connected = double_connected;
}
