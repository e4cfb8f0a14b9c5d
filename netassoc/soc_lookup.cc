// Host and service look-ups with the layer's retry rule: only a temporary
// failure is tried again (up to 31 attempts, the 18th on after a 1 s sleep); an
// unknown name is final at once.
#include <cstring>

#include "netassoc/netassoc.h"

namespace {

constexpr int kAttempts = 31;
constexpr int kFirstSleep = 18;

template <typename F>
int with_retries(F lookup) {
  for (int attempt = 1; attempt <= kAttempts; ++attempt) {
    if (attempt >= kFirstSleep) osl_sleep(1);
    osl_set_os_error(0);
    if (lookup() == 0) return 0;
    if (osl_os_error() != PW_WSATRY_AGAIN) return -1;
  }
  return -1;
}

}  // namespace

int osl_gethostbyname(const char* name, asf_host_entry* out, void*) {
  if (name == nullptr || out == nullptr) return -1;
  return with_retries([&] { return asf_os_seam_get()->gethostbyname(name, out); });
}

int osl_getservbyname(const char* name, const char* proto, asf_service_entry* out, void*) {
  if (name == nullptr || out == nullptr) return -1;
  return with_retries([&] { return asf_os_seam_get()->getservbyname(name, proto, out); });
}

int osl_gethostbyaddr(const unsigned char* addr, int len, int type, asf_host_entry* out, void*) {
  if (addr == nullptr || out == nullptr) return -1;
  osl_set_os_error(0);
  return asf_os_seam_get()->gethostbyaddr(addr, len, type, out);
}
