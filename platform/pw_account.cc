// POSIX users standing in for the machine's accounts.
#include <unistd.h>

#include <string>

#include "platform/platform.h"

namespace {

std::string name_of_uid(uid_t uid) {
  pw_user_record user;
  if (pw_user_by_id(uid, &user)) return user.name;
  return "uid" + std::to_string(uid);
}

}  // namespace

std::string pw_process_account_name() { return name_of_uid(geteuid()); }

std::string pw_system_account_name() { return name_of_uid(0); }
