// Account store and logon against crypt(3) hashes kept in the store's
// private accounts file: a key per user holding the value "Hash".
#include <strings.h>

#include <cstring>
#include <string>

#include "platform/platform.h"
#include "platform/pw_registry_internal.h"

namespace {

// Keeps password hashes in the accounts file and checks logons against them, handing out a token
// handle that remembers the user name and uid. Setting a password hashes it first and then writes
// it in one guarded session. A logon reads the hash through stored_hash, whose guard and session
// end on return, so the slow verification runs without them.
struct pw_token {
  std::string user;
  int64_t uid;
};

void destroy_token(void* object) { delete static_cast<pw_token*>(object); }

// The name becomes a key in the accounts file, so backslashes and control characters such as a
// newline are refused. The unsigned cast lets bytes from 0x80 up pass, as in UTF-8 names.
bool valid_account_name(const char* user) {
  if (user == nullptr || *user == '\0' || std::strlen(user) > 255) return false;
  for (const char* p = user; *p != '\0'; ++p)
    if (*p == '\\' || static_cast<unsigned char>(*p) < 0x20) return false;
  return true;
}

// The stored hash, empty when the account has none; 0 or the store's error.
uint32_t stored_hash(const char* user, std::string* hash) {
  hash->clear();
  pwreg::StoreGuard guard;
  pwreg::HiveSession s;
  uint32_t rc = pwreg::hive_begin(pwreg::accounts_file(), false, &s);
  if (rc != 0) return rc;
  pwreg::Key* key = pwreg::find_subkey(s.root, user);
  pwreg::Value* v = key != nullptr ? pwreg::find_value(key, "Hash") : nullptr;
  // A missing key, a missing value and a value of another type all leave the hash empty with
  // return code 0, so callers must test both.
  if (v != nullptr && v->type == PW_REG_SZ) *hash = v->data;
  return 0;
}

int64_t posix_uid(const char* user) {
  pw_user_record record;
  // The signed 64-bit result leaves room for -1, "not known to the system", beside the whole range
  // of uids.
  return pw_user_by_name(user, &record) ? static_cast<int64_t>(record.uid) : -1;
}

bool is_this_machine(const char* domain) {
  return domain == nullptr || *domain == '\0' || std::strcmp(domain, ".") == 0 ||
         strcasecmp(domain, pw_computer_name().c_str()) == 0;
}

}  // namespace

uint32_t pw_account_set_password(const char* user, const char* password) {
  if (!valid_account_name(user) || password == nullptr || *password == '\0' ||
      std::strlen(password) > PW_PASSWORD_MAX)
    return PW_ERROR_INVALID_PARAMETER;
  // Hashing comes before the guard, so a failure here leaves the store untouched and other users
  // of the store do not wait for the slow hash.
  std::string hash = pw_hash_password(password);
  if (hash.empty()) return PW_ERROR_GEN_FAILURE;
  pwreg::StoreGuard guard;
  pwreg::HiveSession s;
  uint32_t rc = pwreg::hive_begin(pwreg::accounts_file(), true, &s);
  if (rc != 0) return rc;
  pwreg::Key* key = pwreg::find_subkey(s.root, user);
  if (key == nullptr) key = pwreg::add_subkey(s.root, user);
  pwreg::set_value(key, "Hash", PW_REG_SZ, hash);
  return pwreg::hive_commit(&s);
}

uint32_t pw_lookup_account(const char* server, const char* name, std::string* domain) {
  (void)server;  // the only domain is this machine
  if (!valid_account_name(name)) return PW_ERROR_NONE_MAPPED;
  // Whoever may not read the hashes still knows the system's accounts.
  std::string hash;
  // A store error is not passed on here: the system's accounts can still answer for the name.
  if ((stored_hash(name, &hash) != 0 || hash.empty()) && posix_uid(name) < 0)
    return PW_ERROR_NONE_MAPPED;
  if (domain != nullptr) *domain = pw_computer_name();
  return 0;
}

uint32_t pw_logon_user(const char* user, const char* domain, const char* password,
                       intptr_t* token) {
  // Cleared before the checks, so a failed logon leaves 0 in the caller's token.
  if (token != nullptr) *token = 0;
  // A null password has its own code (86), while an empty one counts as a failed logon (1326).
  if (password == nullptr) return PW_ERROR_INVALID_PASSWORD;
  if (*password == '\0' || !valid_account_name(user) || !is_this_machine(domain))
    return PW_ERROR_LOGON_FAILURE;
  std::string hash;
  uint32_t rc = stored_hash(user, &hash);
  if (rc != 0) return rc;
  if (hash.empty() || !pw_verify_password(password, hash)) return PW_ERROR_LOGON_FAILURE;
  // An account known only to the store gets uid -1. destroy_token goes along with the record so
  // that it is deleted as the type it was created with.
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
