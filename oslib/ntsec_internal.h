// Internals of the security part shared between its files.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/platform.h"

struct ntsec_user {
  ntsec_user* next;
  std::string name;
  std::string domain;
  uint16_t id;
  intptr_t token;  // 0 for none
  int32_t references;
};

// Process-wide state of the security part, from ntsec_init to ntsec_term.
struct ntsec_state {
  bool started = false;
  std::string server;  // ZEZEVEVEZIZIVO
  pw_hkey security_root = PW_HKEY_LOCAL_MACHINE;
  bool remote_root = false;
  std::string computer;
  std::string account, account_domain;
  std::string dbsa_name, dbsa_domain, dbsso_name, aao_name, users_name;
  std::string auth_server;  // empty: this machine
  bool is_admin_domain = false;
  std::vector<ntsec_user*> buckets;
  ntsec_user* own = nullptr;
  ntsec_user* current = nullptr;
};

ntsec_state& ntsec_global();
// The critical section guarding the user cache (entered again by one thread
// where logon and caching nest).
std::recursive_mutex& ntsec_lock();

// Key paths under the security root.
std::string ntsec_security_path(const std::string& server);
std::string ntsec_users_path(const std::string& server);

// A 4-byte value; 0 or the registry's error.
uint32_t ntsec_read_number(pw_hkey key, const char* name, uint32_t* out);

// Splits "domain\\user"; false (domain empty) when the text has no domain.
bool ntsec_split_qualified(const std::string& text, std::string* domain, std::string* user);
// Bucket count for an expected number of users.
std::size_t ntsec_bucket_count(int32_t expected_users);
// Cached record of an id, or null (caller holds the lock).
ntsec_user* ntsec_find_cached(uint16_t id);
// The user's id from the table, or from a new row; 0 or 12877/12878/12885.
uint32_t ntsec_assign_uid(const std::string& qualified, uint16_t* id);
// The id of a name in the table without handing out a new one; 0 or an error.
uint32_t ntsec_table_id(const std::string& qualified, uint16_t* id);
// Caches the user with one more reference; the record, or null with *error.
ntsec_user* ntsec_user_ref(const std::string& user, const std::string& domain, uint32_t* error);
void ntsec_cache_free();

std::string& ntsec_thread_own_account();
std::string& ntsec_thread_passwd_name();
