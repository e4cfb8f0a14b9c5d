// The layer's status and error words, and what it asks the OS layer: host
// name, computer name, current directory, lower-casing, user records and
// the connected word of the OS context.
#include <unistd.h>

#include <cstring>

#include "netassoc/osl.h"
#include "oslib/oslib.h"
#include "values/values.h"

namespace {

thread_local int32_t os_status = 0;
thread_local int32_t os_error = 0;

}  // namespace

int32_t osl_os_error() { return os_error; }
void osl_set_os_error(int32_t e) { os_error = e; }
int32_t osl_os_status() { return os_status; }
void osl_set_os_status(int32_t s) { os_status = s; }

int osl_gethostname(char* buf, int length) {
  char name[256];
  int32_t size = sizeof name;
  if (buf == nullptr || length < 1 || os_gethostname(name, &size) != 0) {
    osl_set_os_error(static_cast<int32_t>(pw_wsa_last_error()));
    return -1;
  }
  std::size_t n = std::strlen(name);
  std::size_t room = static_cast<std::size_t>(length) - 1;
  if (n > room) n = room;
  std::memcpy(buf, name, n);
  buf[n] = '\0';
  return 0;
}

// The current directory in the client's code set when file names are
// converted; the whole converted name must fit OSL_CWD_LEN - 1 bytes.
int osl_getcwd(char* buf) {
  if (buf == nullptr) return -1;
  char name[OSL_CWD_LEN];
  char* dir = conv_server_to_client != nullptr ? name : buf;
  if (::getcwd(dir, OSL_CWD_LEN - 1) == nullptr) {
    buf[0] = '\0';
    return -1;
  }
  if (dir == buf) return 0;
  int truncated = 0;
  int32_t n =
      cs_convert_buffer(conv_server_to_client, name, nullptr, buf, OSL_CWD_LEN - 1, &truncated);
  if (n < 0 || truncated || std::memchr(buf, '\0', OSL_CWD_LEN - 1) == nullptr) {
    buf[0] = '\0';
    return -1;
  }
  return 0;
}

int osl_downshift(char* text) {
  if (text == nullptr) {
    osl_set_os_status(-7);
    return -1;
  }
  rt_downshift(text);
  osl_set_os_status(0);
  return 0;
}

const char* osl_getpwuid(uint16_t uid) {
  const os_passwd* pw = os_getpwuid(uid);
  return pw != nullptr ? pw->pw_name : nullptr;
}

int32_t osl_get_connected() {
  const os_context* ctx = os_context_get();
  return ctx != nullptr ? ctx->connected : 0;
}

int32_t* osl_set_connected(int32_t value) {
  os_context* ctx = os_context_get();
  if (ctx == nullptr) return nullptr;
  ctx->connected = value;
  return &ctx->connected;
}

const char* asf_computer_name() { return os_computer_name(0); }
