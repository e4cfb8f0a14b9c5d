// qvreg passwd USER: sets the password of an account in the account store.
// On a terminal the password is asked twice without echo; otherwise the first
// line of standard input is the password. It is never printed or logged.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "oslib/oslib.h"
#include "tools/qvreg.h"
#include "tools/tool_report.h"

namespace {

void wipe(std::string* s) {
  explicit_bzero(s->data(), s->size());
  s->clear();
}

bool read_password(std::string* password) {
  if (isatty(STDIN_FILENO)) {
    std::string first = os_getpass("New password: ");
    char* again = os_getpass("Retype new password: ");
    bool same = first == again;
    explicit_bzero(again, std::strlen(again));
    if (!same) {
      wipe(&first);
      tool_fail("qvreg", "passwd: the passwords do not match");
      return false;
    }
    *password = first;
    wipe(&first);
    return true;
  }
  std::getline(std::cin, *password);
  if (std::cin.bad()) {
    wipe(password);
    tool_fail("qvreg", "passwd: cannot read the password from standard input");
    return false;
  }
  if (!password->empty() && password->back() == '\r') password->pop_back();
  return true;
}

// Why the store cannot take the password, or null.
const char* unstorable(const std::string& password) {
  if (password.empty()) return "the password is empty";
  if (password.find('\0') != std::string::npos) return "the password holds a NUL byte";
  if (password.size() > PW_PASSWORD_MAX) return "the password is longer than 511 bytes";
  return nullptr;
}

}  // namespace

static_assert(PW_PASSWORD_MAX == 511, "the message names the limit");

int qvreg_cmd_passwd(const std::vector<std::string>& args) {
  std::string password;
  if (!read_password(&password)) return 1;
  if (const char* why = unstorable(password)) {
    wipe(&password);
    return tool_fail("qvreg", std::string("passwd: ") + why + "; nothing was changed");
  }
  uint32_t rc = pw_account_set_password(args[0].c_str(), password.c_str());
  wipe(&password);
  if (rc == PW_ERROR_INVALID_PARAMETER) {
    // The password passed the checks above: the name is at fault.
    return tool_fail("qvreg", "passwd: not an account name: " +
                                  pw_reg_value_text(PW_REG_SZ, args[0].data(),
                                                    static_cast<uint32_t>(args[0].size())));
  }
  return rc == 0 ? 0 : qvreg_fail("passwd", rc);
}
