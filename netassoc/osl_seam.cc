// The seam to the OS and registry layer, with a built-in table on POSIX.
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

namespace {

// Puts the OS services behind one replaceable table, with a POSIX table as the default.
// asf_os_seam_get hands out the current table and asf_os_seam_set swaps it atomically. The
// look-ups store their error code through the current table, not straight into os_error, so a
// replacement's own error word receives it. The POSIX status and error words are per thread, while
// its connected word is shared by all threads.
thread_local int32_t os_status = 0;
thread_local int32_t os_error = 0;
// Owns the text that posix_computer_name returns, so that pointer is good until the same thread
// asks again.
thread_local std::string computer;
thread_local char pw_name[256];
int32_t connected = 0;

int posix_gethostname(char* buf, std::size_t size) {
  if (buf == nullptr || size == 0) return -1;
  if (::gethostname(buf, size) != 0) return -1;
  // POSIX leaves open whether a host name cut to fit is terminated, so the last byte is forced to
  // zero.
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
  // The record's strings live in buf, which ends with this call, so the name is copied to
  // per-thread storage. The next call on the same thread overwrites it.
  std::snprintf(pw_name, sizeof pw_name, "%s", pw.pw_name);
  return pw_name;
}

// The cast to unsigned char matters: tolower is undefined for negative values other than EOF,
// which bytes above 127 become where char is signed.
void posix_downshift(char* text) {
  for (; text != nullptr && *text != '\0'; ++text)
    *text = static_cast<char>(std::tolower(static_cast<unsigned char>(*text)));
}

const char* posix_getenv(const char* name) { return name ? std::getenv(name) : nullptr; }

// Turns resolver codes into Windows Sockets ones. An unknown name is final and EAI_AGAIN may be
// retried; everything else, including 0 from a call that gave no result, becomes
// PW_WSANO_RECOVERY.
int32_t lookup_error(int eai) {
  switch (eai) {
    case EAI_NONAME:
#ifdef EAI_NODATA
    case EAI_NODATA:
#endif
      return PW_WSAHOST_NOT_FOUND;
    case EAI_AGAIN:
      return PW_WSATRY_AGAIN;
    default:
      return PW_WSANO_RECOVERY;
  }
}

int posix_gethostbyname(const char* name, asf_host_entry* out) {
  addrinfo hints{};
  // Asking for IPv4 only is what makes the sockaddr_in cast and the four-byte copy below valid.
  // Only the first result is used.
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_CANONNAME;
  addrinfo* res = nullptr;
  int r = ::getaddrinfo(name, nullptr, &hints, &res);
  if (r != 0 || res == nullptr) {
    *asf_os_seam_get()->os_error_word() = lookup_error(r);
    if (res) ::freeaddrinfo(res);
    return -1;
  }
  std::memset(out, 0, sizeof *out);
  std::snprintf(out->name, sizeof out->name, "%s", res->ai_canonname ? res->ai_canonname : name);
  out->type = PW_AF_INET;
  out->length = 4;
  const auto* in = reinterpret_cast<const sockaddr_in*>(res->ai_addr);
  std::memcpy(out->addr, &in->sin_addr.s_addr, 4);
  ::freeaddrinfo(res);
  *asf_os_seam_get()->os_error_word() = 0;
  return 0;
}

int posix_getservbyname(const char* name, const char* proto, asf_service_entry* out) {
  servent se{};
  servent* res = nullptr;
  char buf[4096];
  // getservbyname_r returns 0 with a null result when the service is merely absent, so both must
  // be tested.
  if (::getservbyname_r(name, proto, &se, buf, sizeof buf, &res) != 0 || res == nullptr) {
    *asf_os_seam_get()->os_error_word() = PW_WSANO_DATA;
    return -1;
  }
  std::memset(out, 0, sizeof *out);
  std::snprintf(out->name, sizeof out->name, "%s", se.s_name);
  // The port stays in network order, and the cast through uint16_t keeps it from turning negative.
  // On a little-endian machine port 21 (0x0015) is stored as 0x1500, which is 5376.
  out->port_be = static_cast<int32_t>(static_cast<uint16_t>(se.s_port));
  std::snprintf(out->protocol, sizeof out->protocol, "%s", se.s_proto);
  *asf_os_seam_get()->os_error_word() = 0;
  return 0;
}

int posix_gethostbyaddr(const unsigned char* addr, int len, int type, asf_host_entry* out) {
  if (type != PW_AF_INET || len != 4) {
    *asf_os_seam_get()->os_error_word() = PW_WSAEAFNOSUPPORT;
    return -1;
  }
  sockaddr_in in{};
  in.sin_family = AF_INET;
  std::memcpy(&in.sin_addr.s_addr, addr, 4);
  std::memset(out, 0, sizeof *out);
  // NI_NAMEREQD makes an address without a name fail; otherwise the numeric address would come
  // back as the name.
  int r = ::getnameinfo(reinterpret_cast<sockaddr*>(&in), sizeof in, out->name, sizeof out->name,
                        nullptr, 0, NI_NAMEREQD);
  if (r != 0) {
    *asf_os_seam_get()->os_error_word() = lookup_error(r);
    return -1;
  }
  out->type = type;
  out->length = len;
  std::memcpy(out->addr, addr, 4);
  return 0;
}

int32_t* posix_connected_word() { return &connected; }
int32_t* posix_status_word() { return &os_status; }
int32_t* posix_error_word() { return &os_error; }
// No password store without the OS layer: every logon is refused.
int posix_logon(char*, const char*, int32_t*) { return -1; }

// The initialisers are positional and must keep the field order of asf_os_seam.
const asf_os_seam posix_seam = {
    posix_gethostname,   posix_computer_name, posix_getuid,         posix_getgid,
    posix_getpwuid_name, posix_downshift,     posix_getenv,         posix_gethostbyname,
    posix_getservbyname, posix_gethostbyaddr, posix_connected_word, posix_status_word,
    posix_error_word,    posix_logon,
};

std::atomic<const asf_os_seam*> current{&posix_seam};

}  // namespace

const asf_os_seam* asf_os_seam_posix() { return &posix_seam; }
const asf_os_seam* asf_os_seam_get() { return current.load(std::memory_order_acquire); }
// Returns the previous table so the caller can put it back; null selects the POSIX table. Only the
// pointer is kept, so a table must outlive its use.
const asf_os_seam* asf_os_seam_set(const asf_os_seam* seam) {
  return current.exchange(seam ? seam : &posix_seam, std::memory_order_acq_rel);
}

int32_t osl_os_error() { return *asf_os_seam_get()->os_error_word(); }
void osl_set_os_error(int32_t e) { *asf_os_seam_get()->os_error_word() = e; }
int32_t osl_os_status() { return *asf_os_seam_get()->os_status_word(); }
void osl_set_os_status(int32_t s) { *asf_os_seam_get()->os_status_word() = s; }
