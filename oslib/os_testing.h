// Test controls of the OS layer, for the tests of every library above it.
#pragma once

#include "oslib/oslib.h"

// Puts every upcall back to its default.
void os_test_reset_upcalls();
// The upcalls installed now.
const os_upcall_table& os_test_upcalls();
// env_home_dir answers a copy of dir instead of the user's home from the
// system's user records; null puts the user records back, "" stands for a
// user without a home.
void os_test_set_home_dir(const char* dir);
// Forgets the TCP/IP domain read at the first host-name call.
void os_test_forget_host_domain();
