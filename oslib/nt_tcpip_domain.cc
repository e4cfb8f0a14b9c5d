// The TCP/IP domain of this machine, from the registry.
#include <cstring>
#include <mutex>
#include <string>

#include "oslib/nt_host_internal.h"
#include "oslib/oslib.h"

namespace {

std::mutex domain_lock;
bool domain_read = false;
std::string domain;

}  // namespace

int32_t os_tcpip_domain(char* out, int32_t* size) {
  if (out == nullptr || size == nullptr || *size <= 0) return 0;
  out[0] = '\0';
  pw_hkey key = nullptr;
  if (pw_reg_open(PW_HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters",
                  PW_KEY_READ, &key) != 0)
    return 0;
  uint32_t type = 0;
  uint32_t n = static_cast<uint32_t>(*size);
  uint32_t rc = pw_reg_query_value(key, "Domain", &type, out, &n);
  pw_reg_close(key);
  if (rc != 0 || type != PW_REG_SZ || n == 0) {
    out[0] = '\0';
    return 0;
  }
  out[n - 1] = '\0';
  *size = static_cast<int32_t>(n);
  return 1;
}

const std::string& os_host_domain() {
  std::lock_guard<std::mutex> guard(domain_lock);
  if (!domain_read) {
    char buffer[256] = {};
    int32_t size = sizeof buffer;
    domain = os_tcpip_domain(buffer, &size) == 1 ? buffer : "";
    domain_read = true;
  }
  return domain;
}

void os_host_domain_forget() {
  std::lock_guard<std::mutex> guard(domain_lock);
  domain_read = false;
  domain.clear();
}
