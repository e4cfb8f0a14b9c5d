// Host and service look-ups through the OS layer, with the layer's retry
// rule: only a temporary failure is tried again (up to 31 attempts, the 18th
// on after a 1 s sleep); an unknown name is final at once.
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <cstdio>
#include <cstring>

#include "netassoc/asf_testing.h"
#include "netassoc/osl.h"
#include "oslib/oslib.h"

namespace {

// Each look-up goes through a replaceable table of functions, current, which starts as the
// OS-backed one. The OS functions copy the system's results into entries the caller owns and
// report failure as -1 plus a code in the layer's error word. with_retries decides from that word
// alone, so a resolver must set it before returning -1. The look-up by address makes one call and
// has no retries.
constexpr int kAttempts = 31;
// Attempts 18 to 31 each sleep first, so a name that keeps failing temporarily costs 14 sleeps
// before -1.
constexpr int kFirstSleep = 18;

void host_entry_of(const hostent* h, asf_host_entry* out) {
  std::memset(out, 0, sizeof *out);
  std::snprintf(out->name, sizeof out->name, "%s", h->h_name ? h->h_name : "");
  out->type = PW_AF_INET;
  out->length = 4;
  // Only the first address is kept; an entry without one leaves the zeros from the memset.
  if (h->h_addr_list != nullptr && h->h_addr_list[0] != nullptr)
    std::memcpy(out->addr, h->h_addr_list[0], 4);
}

// The OS layer's socket error goes into the layer's error word.
int os_layer_gethostbyname(const char* name, asf_host_entry* out) {
  const hostent* h = name != nullptr ? os_gethostbyname(name) : nullptr;
  if (h == nullptr) {
    // A null name made no OS call, so there is no socket error to read; this code also ends the
    // retries.
    osl_set_os_error(name != nullptr ? os_net_errno() : static_cast<int32_t>(PW_WSAHOST_NOT_FOUND));
    return -1;
  }
  // host_entry_of copies a fixed 4 bytes, so other families and lengths must stop here.
  if (h->h_addrtype != AF_INET || h->h_length != 4) {
    osl_set_os_error(PW_WSANO_DATA);
    return -1;
  }
  host_entry_of(h, out);
  osl_set_os_error(0);
  return 0;
}

int os_layer_getservbyname(const char* name, const char* proto, asf_service_entry* out) {
  const servent* se = os_getservbyname(name, proto);
  if (se == nullptr) {
    osl_set_os_error(os_net_errno());
    return -1;
  }
  std::memset(out, 0, sizeof *out);
  std::snprintf(out->name, sizeof out->name, "%s", se->s_name);
  // The port stays in network byte order. The 16-bit cast drops any sign extension: 9088 on a
  // little-endian machine is 0x8023, and 0xFFFF8023 would become 0x8023 too.
  out->port_be = static_cast<int32_t>(static_cast<uint16_t>(se->s_port));
  std::snprintf(out->protocol, sizeof out->protocol, "%s", se->s_proto);
  osl_set_os_error(0);
  return 0;
}

int os_layer_gethostbyaddr(const unsigned char* addr, int len, int type, asf_host_entry* out) {
  if (type != PW_AF_INET || len != 4) {
    osl_set_os_error(PW_WSAEAFNOSUPPORT);
    return -1;
  }
  const hostent* h = os_gethostbyaddr(reinterpret_cast<const char*>(addr), len, AF_INET);
  if (h == nullptr) {
    osl_set_os_error(os_net_errno());
    return -1;
  }
  host_entry_of(h, out);
  // The caller gets back the address it asked about, whatever the entry lists first.
  std::memcpy(out->addr, addr, 4);
  return 0;
}

const osl_resolver os_layer = {os_layer_gethostbyname, os_layer_getservbyname,
                               os_layer_gethostbyaddr};
std::atomic<const osl_resolver*> current{&os_layer};

template <typename F>
int with_retries(F lookup) {
  for (int attempt = 1; attempt <= kAttempts; ++attempt) {
    if (attempt >= kFirstSleep) osl_sleep(1);
    // Without this, a code left by an earlier call could decide whether this failure is retried.
    osl_set_os_error(0);
    if (lookup() == 0) return 0;
    if (osl_os_error() != PW_WSATRY_AGAIN) return -1;
  }
  return -1;
}

}  // namespace

const osl_resolver* osl_resolver_os() { return &os_layer; }
const osl_resolver* osl_resolver_get() { return current.load(std::memory_order_acquire); }
// Returns the previous table so that a test can put it back; null selects the OS table. Only the
// pointer is stored, so the table must outlive its use.
const osl_resolver* asf_test_resolver_set(const osl_resolver* resolver) {
  return current.exchange(resolver ? resolver : &os_layer, std::memory_order_acq_rel);
}

int osl_gethostbyname(const char* name, asf_host_entry* out, void*) {
  if (name == nullptr || out == nullptr) return -1;
  // The table is loaded again on each attempt, so an exchange takes effect between retries.
  return with_retries([&] { return osl_resolver_get()->gethostbyname(name, out); });
}

int osl_getservbyname(const char* name, const char* proto, asf_service_entry* out, void*) {
  if (name == nullptr || out == nullptr) return -1;
  return with_retries([&] { return osl_resolver_get()->getservbyname(name, proto, out); });
}

int osl_gethostbyaddr(const unsigned char* addr, int len, int type, asf_host_entry* out, void*) {
  if (addr == nullptr || out == nullptr) return -1;
  osl_set_os_error(0);
  return osl_resolver_get()->gethostbyaddr(addr, len, type, out);
}
