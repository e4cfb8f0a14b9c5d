// Host name, current directory, lower-casing, user record, connected flag.
#include <unistd.h>

#include <cstring>

#include "netassoc/netassoc.h"
#include "values/values.h"

int osl_gethostname(char* buf, int length) {
  char name[256];
  if (buf == nullptr || length < 1 || asf_os_seam_get()->gethostname(name, sizeof name) != 0) {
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
  asf_os_seam_get()->downshift(text);
  osl_set_os_status(0);
  return 0;
}

const char* osl_getpwuid(uint16_t uid) { return asf_os_seam_get()->getpwuid_name(uid); }

int32_t osl_get_connected() {
  int32_t* w = asf_os_seam_get()->connected_word();
  return w ? *w : 0;
}

int32_t* osl_set_connected(int32_t value) {
  int32_t* w = asf_os_seam_get()->connected_word();
  if (w) *w = value;
  return w;
}

const char* asf_computer_name() { return asf_os_seam_get()->computer_name(); }
