// Host-name helpers shared by the look-ups and their tests.
#pragma once

#include <string>

// The name with "." and the domain appended when it holds no "." and the
// domain is not empty.
std::string os_host_with_domain(const std::string& name, const std::string& domain);
// The TCP/IP domain, read from the registry at the first call of the process.
const std::string& os_host_domain();
