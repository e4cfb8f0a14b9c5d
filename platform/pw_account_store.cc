// Account store and logon against crypt(3) hashes kept in the registry.
#include <pwd.h>
#include <strings.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace {

const char kAccountsKey[] = "SOFTWARE\\QvPortable\\Accounts";

struct pw_token {
  std::string user;
  int64_t uid;
};

void destroy_token(void* object) { delete static_cast<pw_token*>(object); }

bool valid_account_name(const char* user) {
  if (user == nullptr || *user == '\0' || std::strlen(user) > 255) return false;
  for (const char* p = user; *p != '\0'; ++p)
    if (*p == '\\' || static_cast<unsigned char>(*p) < 0x20) return false;
  return true;
}

std::string account_key(const char* user) { return std::string(kAccountsKey) + "\\" + user; }

// The stored hash, empty when the account has none.
std::string stored_hash(const char* user) {
  pw_hkey key = nullptr;
  if (pw_reg_open(PW_HKEY_LOCAL_MACHINE, account_key(user).c_str(), PW_KEY_READ, &key) != 0)
    return "";
  std::vector<char> data(512);
  uint32_t size = static_cast<uint32_t>(data.size());
  uint32_t type = 0;
  uint32_t rc = pw_reg_query_value(key, "Hash", &type, data.data(), &size);
  pw_reg_close(key);
  if (rc != 0 || type != PW_REG_SZ || size == 0) return "";
  return std::string(data.data(), strnlen(data.data(), size));
}

int64_t posix_uid(const char* user) {
  std::vector<char> buf(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwnam_r(user, &entry, buf.data(), buf.size(), &found) == 0 && found != nullptr)
    return found->pw_uid;
  return -1;
}

bool is_this_machine(const char* domain) {
  return domain == nullptr || *domain == '\0' || std::strcmp(domain, ".") == 0 ||
         strcasecmp(domain, pw_computer_name().c_str()) == 0;
}

}  // namespace

uint32_t pw_account_set_password(const char* user, const char* password) {
  if (!valid_account_name(user) || password == nullptr || *password == '\0')
    return PW_ERROR_INVALID_PARAMETER;
  std::string hash = pw_hash_password(password);
  if (hash.empty()) return PW_ERROR_GEN_FAILURE;
  pw_hkey key = nullptr;
  uint32_t rc = pw_reg_create(PW_HKEY_LOCAL_MACHINE, account_key(user).c_str(), "", 0,
                              PW_KEY_ALL_ACCESS, &key, nullptr);
  if (rc != 0) return rc;
  rc = pw_reg_set_value(key, "Hash", PW_REG_SZ, hash.c_str(),
                        static_cast<uint32_t>(hash.size() + 1));
  pw_reg_close(key);
  return rc;
}

uint32_t pw_lookup_account(const char* server, const char* name, std::string* domain) {
  (void)server;  // the only domain is this machine
  if (!valid_account_name(name)) return PW_ERROR_NONE_MAPPED;
  if (stored_hash(name).empty() && posix_uid(name) < 0) return PW_ERROR_NONE_MAPPED;
  if (domain != nullptr) *domain = pw_computer_name();
  return 0;
}

uint32_t pw_logon_user(const char* user, const char* domain, const char* password,
                       intptr_t* token) {
  if (token != nullptr) *token = 0;
  if (password == nullptr) return PW_ERROR_INVALID_PASSWORD;
  if (*password == '\0' || !valid_account_name(user) || !is_this_machine(domain))
    return PW_ERROR_LOGON_FAILURE;
  std::string hash = stored_hash(user);
  if (hash.empty() || !pw_verify_password(password, hash)) return PW_ERROR_LOGON_FAILURE;
  intptr_t h = pw_handle_add(PW_HANDLE_TOKEN, new pw_token{user, posix_uid(user)}, destroy_token);
  if (token != nullptr) {
    *token = h;
  } else {
    pw_close_handle(h);
  }
  return 0;
}

std::string pw_token_user(intptr_t token) {
  auto* t = static_cast<pw_token*>(pw_handle_object(token, PW_HANDLE_TOKEN));
  return t == nullptr ? "" : t->user;
}
