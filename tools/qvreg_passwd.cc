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
      std::fprintf(stderr, "qvreg: passwd: the passwords do not match\n");
      return false;
    }
    *password = first;
    wipe(&first);
    return true;
  }
  std::getline(std::cin, *password);
  if (!password->empty() && password->back() == '\r') password->pop_back();
  return true;
}

}  // namespace

int qvreg_cmd_passwd(const std::vector<std::string>& args) {
  std::string password;
  if (!read_password(&password)) return 1;
  uint32_t rc = pw_account_set_password(args[0].c_str(), password.c_str());
  wipe(&password);
  return rc == 0 ? 0 : qvreg_fail("passwd", rc);
}
