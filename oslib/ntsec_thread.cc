// Per-thread name buffers of the security part.
#include <string>

#include "oslib/ntsec_internal.h"
#include "oslib/oslib.h"

namespace {
thread_local std::string own_account;
thread_local std::string passwd_name;
}  // namespace

std::string& ntsec_thread_own_account() { return own_account; }
std::string& ntsec_thread_passwd_name() { return passwd_name; }

// Swapping with an empty string gives the memory back, where clear() may keep it. Pointers taken
// from these buffers end here.
void os_thread_cleanup() {
  std::string().swap(own_account);
  std::string().swap(passwd_name);
}
