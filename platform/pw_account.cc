// POSIX users standing in for the machine's accounts.
#include <pwd.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/platform.h"

namespace {

std::string name_of_uid(uid_t uid) {
  std::vector<char> buf(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(uid, &entry, buf.data(), buf.size(), &found) == 0 && found != nullptr)
    return found->pw_name;
  return "uid" + std::to_string(uid);
}

}  // namespace

std::string pw_process_account_name() { return name_of_uid(geteuid()); }

std::string pw_system_account_name() { return name_of_uid(0); }
