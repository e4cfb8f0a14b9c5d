// The seam to the OS and registry layer. The built-in table takes logon and
// look-ups from the OS layer; ids, names and the host name from POSIX.
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "netassoc/netassoc.h"
#include "oslib/oslib.h"

namespace {

thread_local int32_t os_status = 0;
thread_local int32_t os_error = 0;
thread_local std::string computer;
thread_local char pw_name[256];
int32_t connected = 0;

int posix_gethostname(char* buf, std::size_t size) {
  if (buf == nullptr || size == 0) return -1;
  if (::gethostname(buf, size) != 0) return -1;
  buf[size - 1] = '\0';
  return 0;
}

const char* posix_computer_name() {
  computer = pw_computer_name();
  return computer.empty() ? nullptr : computer.c_str();
}

uint16_t posix_getuid() { return static_cast<uint16_t>(::getuid()); }
int32_t posix_getgid() { return static_cast<int32_t>(::getgid()); }

const char* posix_getpwuid_name(uint16_t uid) {
  passwd pw{};
  passwd* res = nullptr;
  char buf[4096];
  if (::getpwuid_r(uid, &pw, buf, sizeof buf, &res) != 0 || res == nullptr) return nullptr;
  std::snprintf(pw_name, sizeof pw_name, "%s", pw.pw_name);
  return pw_name;
}

void posix_downshift(char* text) {
  for (; text != nullptr && *text != '\0'; ++text)
    *text = static_cast<char>(std::tolower(static_cast<unsigned char>(*text)));
}

const char* posix_getenv(const char* name) { return name ? std::getenv(name) : nullptr; }

void host_entry_of(const hostent* h, asf_host_entry* out) {
  std::memset(out, 0, sizeof *out);
  std::snprintf(out->name, sizeof out->name, "%s", h->h_name ? h->h_name : "");
  out->type = PW_AF_INET;
  out->length = 4;
  if (h->h_addr_list != nullptr && h->h_addr_list[0] != nullptr)
    std::memcpy(out->addr, h->h_addr_list[0], 4);
}

// Look-ups of the OS layer, its socket error into the layer's error word.
int os_layer_gethostbyname(const char* name, asf_host_entry* out) {
  int32_t* error = asf_os_seam_get()->os_error_word();
  const hostent* h = name != nullptr ? os_gethostbyname(name) : nullptr;
  if (h == nullptr) {
    *error = name != nullptr ? os_net_errno() : static_cast<int32_t>(PW_WSAHOST_NOT_FOUND);
    return -1;
  }
  if (h->h_addrtype != AF_INET || h->h_length != 4) {
    *error = PW_WSANO_DATA;
    return -1;
  }
  host_entry_of(h, out);
  *error = 0;
  return 0;
}

int os_layer_getservbyname(const char* name, const char* proto, asf_service_entry* out) {
  const servent* se = os_getservbyname(name, proto);
  if (se == nullptr) {
    *asf_os_seam_get()->os_error_word() = os_net_errno();
    return -1;
  }
  std::memset(out, 0, sizeof *out);
  std::snprintf(out->name, sizeof out->name, "%s", se->s_name);
  out->port_be = static_cast<int32_t>(static_cast<uint16_t>(se->s_port));
  std::snprintf(out->protocol, sizeof out->protocol, "%s", se->s_proto);
  *asf_os_seam_get()->os_error_word() = 0;
  return 0;
}

int os_layer_gethostbyaddr(const unsigned char* addr, int len, int type, asf_host_entry* out) {
  if (type != PW_AF_INET || len != 4) {
    *asf_os_seam_get()->os_error_word() = PW_WSAEAFNOSUPPORT;
    return -1;
  }
  const hostent* h = os_gethostbyaddr(reinterpret_cast<const char*>(addr), len, AF_INET);
  if (h == nullptr) {
    *asf_os_seam_get()->os_error_word() = os_net_errno();
    return -1;
  }
  host_entry_of(h, out);
  std::memcpy(out->addr, addr, 4);
  return 0;
}

int32_t* posix_connected_word() { return &connected; }
int32_t* posix_status_word() { return &os_status; }
int32_t* posix_error_word() { return &os_error; }
// The OS layer's logon, with no domain; its error is not passed on.
int os_layer_logon(char* user, const char* password, int32_t* uid) {
  if (user == nullptr || password == nullptr) return -1;
  return ntsec_logon(user, nullptr, password, uid) == 0 ? 0 : -1;
}

const asf_os_seam posix_seam = {
    posix_gethostname,      posix_computer_name,    posix_getuid,         posix_getgid,
    posix_getpwuid_name,    posix_downshift,        posix_getenv,         os_layer_gethostbyname,
    os_layer_getservbyname, os_layer_gethostbyaddr, posix_connected_word, posix_status_word,
    posix_error_word,       os_layer_logon,
};

std::atomic<const asf_os_seam*> current{&posix_seam};

}  // namespace

const asf_os_seam* asf_os_seam_posix() { return &posix_seam; }
const asf_os_seam* asf_os_seam_get() { return current.load(std::memory_order_acquire); }
const asf_os_seam* asf_os_seam_set(const asf_os_seam* seam) {
  return current.exchange(seam ? seam : &posix_seam, std::memory_order_acq_rel);
}

int32_t osl_os_error() { return *asf_os_seam_get()->os_error_word(); }
void osl_set_os_error(int32_t e) { *asf_os_seam_get()->os_error_word() = e; }
int32_t osl_os_status() { return *asf_os_seam_get()->os_status_word(); }
void osl_set_os_status(int32_t s) { *asf_os_seam_get()->os_status_word() = s; }
