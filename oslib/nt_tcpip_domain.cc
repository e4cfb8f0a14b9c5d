// The TCP/IP domain of this machine, from the registry.
#include <cstring>
#include <mutex>
#include <string>

#include "oslib/nt_host_internal.h"
#include "oslib/os_testing.h"
#include "oslib/oslib.h"
#include "oslib/reg_text.h"

namespace {

// Guards the flag and the string together, so a first call from two threads reads the registry
// once.
std::mutex domain_lock;
bool domain_read = false;
std::string domain;

}  // namespace

// Gives 1 and sets *size to the length with the terminator, 10 for "corp.test". When the value
// cannot be read it gives 0 and leaves *size alone.
int32_t os_tcpip_domain(char* out, int32_t* size) {
  if (out == nullptr || size == nullptr || *size <= 0) return 0;
  if (reg_read_text_into(PW_HKEY_LOCAL_MACHINE,
                         "SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters", "Domain", out,
                         static_cast<std::size_t>(*size)) != 0)
    return 0;
  *size = static_cast<int32_t>(std::strlen(out) + 1);
  return 1;
}

const std::string& os_host_domain() {
  std::lock_guard<std::mutex> guard(domain_lock);
  // The flag decides, not the text, so a machine without a domain is not read again at every call.
  if (!domain_read) {
    char buffer[256] = {};
    int32_t size = sizeof buffer;
    domain = os_tcpip_domain(buffer, &size) == 1 ? buffer : "";
    domain_read = true;
  }
  return domain;
}

// Makes the next os_host_domain call read the registry again. References given out before name
// this same string and see it emptied.
void os_test_forget_host_domain() {
  std::lock_guard<std::mutex> guard(domain_lock);
  domain_read = false;
  domain.clear();
}
