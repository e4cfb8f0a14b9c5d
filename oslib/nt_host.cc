// Host and service look-up, host name, computer name.
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "oslib/nt_host_internal.h"
#include "oslib/oslib.h"

namespace {

enum : int32_t {
  kWsaEfault = 10014,
  kWsaEafnosupport = 10047,
  kWsaNotEnoughMemory = 8,
};

// The per-thread host entry handed out by the look-ups.
struct host_record {
  // The pointers in this entry lead into the members below, so they hold just as long as those are
  // left unchanged.
  hostent entry{};
  std::string name;
  std::vector<char*> aliases;
  std::vector<std::array<char, 4>> addresses;
  std::vector<char*> address_pointers;
};

struct service_record {
  servent entry{};
  std::vector<char> buffer;
};

// Look-ups by name and by address share this record. A returned hostent is good until the same
// thread's next successful host look-up, so callers must copy what they want to keep.
thread_local host_record host;
thread_local service_record service;
thread_local int32_t net_error = 0;

// Stores the code twice: os_errno is also set by calls outside networking, while net_error keeps
// the last look-up result for os_net_errno.
int32_t set_net_error(int32_t code) {
  net_error = code;
  os_errno = code;
  return code;
}

int32_t wsa_from_gai(int rc) {
  switch (rc) {
    case EAI_NONAME:
      return PW_WSAHOST_NOT_FOUND;
    case EAI_AGAIN:
      return PW_WSATRY_AGAIN;
    case EAI_NODATA:
    case EAI_ADDRFAMILY:
      return PW_WSANO_DATA;
    case EAI_MEMORY:
      return kWsaNotEnoughMemory;
    default:
      return PW_WSANO_RECOVERY;
  }
}

// Fills the storage first and takes pointers afterwards, because assigning the strings and vectors
// may move their data. Both lists end in a null pointer; the alias list is nothing but that end
// mark.
hostent* publish_host(const std::string& name, const std::vector<std::array<char, 4>>& addrs) {
  host.name = name;
  host.aliases.assign(1, nullptr);
  host.addresses = addrs;
  host.address_pointers.clear();
  for (auto& a : host.addresses) host.address_pointers.push_back(a.data());
  host.address_pointers.push_back(nullptr);
  host.entry.h_name = host.name.data();
  host.entry.h_aliases = host.aliases.data();
  host.entry.h_addrtype = AF_INET;
  host.entry.h_length = 4;
  host.entry.h_addr_list = host.address_pointers.data();
  set_net_error(0);
  return &host.entry;
}

}  // namespace

std::string os_host_with_domain(const std::string& name, const std::string& domain) {
  if (name.find('.') != std::string::npos || domain.empty()) return name;
  return name + "." + domain;
}

hostent* os_gethostbyname(const char* name) {
  std::string wanted;
  if (name != nullptr) {
    wanted = name;
  } else {
    // One byte less than the buffer is offered, so the last zero stays as terminator even if the
    // host name is cut.
    char own[256] = {};
    if (gethostname(own, sizeof own - 1) != 0) {
      set_net_error(PW_WSAHOST_NOT_FOUND);
      return nullptr;
    }
    wanted = own;
  }
  addrinfo hints{};
  hints.ai_family = AF_INET;
  // Naming one socket type keeps the resolver from listing the same address once per type.
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_CANONNAME;
  addrinfo* found = nullptr;
  int rc = getaddrinfo(wanted.c_str(), nullptr, &hints, &found);
  if (rc != 0) {
    set_net_error(wsa_from_gai(rc));
    return nullptr;
  }
  std::vector<std::array<char, 4>> addrs;
  // The canonical name belongs to the result list, so it is copied before freeaddrinfo releases
  // it.
  std::string official = found->ai_canonname != nullptr ? found->ai_canonname : wanted;
  for (addrinfo* a = found; a != nullptr; a = a->ai_next) {
    std::array<char, 4> bytes{};
    std::memcpy(bytes.data(), &reinterpret_cast<sockaddr_in*>(a->ai_addr)->sin_addr, 4);
    // Drops repeated addresses and keeps the resolver's order for the rest.
    bool seen = false;
    for (const auto& b : addrs) seen = seen || b == bytes;
    if (!seen) addrs.push_back(bytes);
  }
  freeaddrinfo(found);
  return publish_host(official, addrs);
}

// Takes IPv4 alone. A length above 4 is accepted, but just the first four bytes are read, and they
// must be in network order.
hostent* os_gethostbyaddr(const char* address, int32_t length, int32_t type) {
  if (address == nullptr || length < 4) {
    set_net_error(kWsaEfault);
    return nullptr;
  }
  if (type != AF_INET) {
    set_net_error(kWsaEafnosupport);
    return nullptr;
  }
  sockaddr_in sin{};
  sin.sin_family = AF_INET;
  std::memcpy(&sin.sin_addr, address, 4);
  char name[NI_MAXHOST] = {};
  // NI_NAMEREQD turns an address without a name into an error; otherwise the call would succeed
  // with the address as text.
  int rc = getnameinfo(reinterpret_cast<sockaddr*>(&sin), sizeof sin, name, sizeof name, nullptr, 0,
                       NI_NAMEREQD);
  if (rc != 0) {
    set_net_error(wsa_from_gai(rc));
    return nullptr;
  }
  std::array<char, 4> bytes{};
  std::memcpy(bytes.data(), address, 4);
  return publish_host(os_host_with_domain(name, os_host_domain()), {bytes});
}

servent* os_getservbyname(const char* name, const char* protocol) {
  if (name == nullptr) {
    set_net_error(kWsaEfault);
    return nullptr;
  }
  // The entry's strings lie in this buffer, so the result lasts until the thread's next service
  // look-up. ERANGE means too small, and the size doubles from 4096 to 8192 and onwards until it
  // fits.
  service.buffer.resize(4096);
  servent* found = nullptr;
  int rc;
  while ((rc = getservbyname_r(name, protocol, &service.entry, service.buffer.data(),
                               service.buffer.size(), &found)) == ERANGE)
    service.buffer.resize(service.buffer.size() * 2);
  // A service that does not exist can come back with rc 0 and a null result, so both are tested.
  if (rc != 0 || found == nullptr) {
    set_net_error(PW_WSANO_DATA);
    return nullptr;
  }
  set_net_error(0);
  return &service.entry;
}

int32_t os_net_errno() { return net_error; }

// On entry *size is the room in the buffer, on success the length without the terminator.
// "vm.corp.test" has 12 characters, so it needs a size of 13 and returns 12. On failure neither
// buffer nor size is changed.
int32_t os_gethostname(char* buffer, int32_t* size) {
  if (buffer == nullptr || size == nullptr || *size <= 0) {
    os_errno = 14;
    return -1;
  }
  char own[256] = {};
  std::string name;
  if (gethostname(own, sizeof own - 1) == 0 && own[0] != '\0') {
    name = os_host_with_domain(own, os_host_domain());
  } else {
    // Without a usable host name the computer name stands in, turned to lower case and without a
    // domain.
    const char* computer = os_computer_name(0);
    if (computer != nullptr) name = computer;
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  if (name.empty() || name.size() + 1 > static_cast<std::size_t>(*size)) {
    os_errno = 14;
    return -1;
  }
  std::memcpy(buffer, name.c_str(), name.size() + 1);
  *size = static_cast<int32_t>(name.size());
  return 0;
}

const char* os_computer_name(int32_t unused) {
  (void)unused;
  static char buffer[16];
  std::string name = pw_computer_name();
  if (name.empty()) return nullptr;
  // At most 15 characters are copied, so the last byte of the static buffer stays zero. strncpy
  // fills the rest with zeros, which clears what a longer earlier name left. The next call
  // overwrites the result.
  std::strncpy(buffer, name.c_str(), sizeof buffer - 1);
  return buffer;
}
