// Internals of the security part shared between its files.
#pragma once

#include <string>

std::string& ntsec_thread_own_account();
std::string& ntsec_thread_passwd_name();
