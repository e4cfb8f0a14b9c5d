// The user cache: logged-on users with their tokens and references.
#include <strings.h>

#include <cstring>
#include <new>
#include <string>

#include "oslib/ntsec_internal.h"
#include "oslib/oslib.h"

namespace {

std::string qualify(const std::string& domain, const std::string& user) {
  return domain + "\\" + user;
}

// Puts the record at the end of its bucket's chain. The callers of append and remove hold
// ntsec_lock, as neither takes it.
void append(ntsec_user* user) {
  ntsec_state& s = ntsec_global();
  ntsec_user** link = &s.buckets[user->id % s.buckets.size()];
  while (*link != nullptr) link = &(*link)->next;
  *link = user;
}

void remove(ntsec_user* user) {
  ntsec_state& s = ntsec_global();
  // Walks the links instead of the records, so taking out the first record needs no special case.
  ntsec_user** link = &s.buckets[user->id % s.buckets.size()];
  while (*link != nullptr && *link != user) link = &(*link)->next;
  if (*link == user) *link = user->next;
  if (user->token != 0) pw_close_handle(user->token);
  delete user;
}

}  // namespace

// Splits at the first backslash: "CORP\ann" gives "CORP" and "ann" with true. Plain "ann" gives an
// empty domain and false, which tells the caller to find a domain itself.
bool ntsec_split_qualified(const std::string& text, std::string* domain, std::string* user) {
  std::size_t slash = text.find('\\');
  if (slash == std::string::npos) {
    domain->clear();
    *user = text;
    return false;
  }
  *domain = text.substr(0, slash);
  *user = text.substr(slash + 1);
  return true;
}

// Aims at about 0.6 users per bucket and takes the next listed size: 100 users want 1000 / 6 =
// 166, so 307. Zero, negative and very large numbers get 3037.
std::size_t ntsec_bucket_count(int32_t expected_users) {
  static const std::size_t sizes[] = {31, 71, 163, 307, 509, 751, 997, 1301, 1753, 2207, 3037};
  std::size_t wanted = expected_users > 0 ? static_cast<std::size_t>(expected_users) * 10 / 6 : 0;
  if (wanted == 0) return 3037;
  for (std::size_t n : sizes)
    if (n >= wanted) return n;
  return 3037;
}

ntsec_user* ntsec_find_cached(uint16_t id) {
  ntsec_state& s = ntsec_global();
  // The table is empty after ntsec_cache_free, and the modulo below would then divide by zero.
  // This function takes no lock; its callers in the cache hold it.
  if (s.buckets.empty()) return nullptr;
  for (ntsec_user* u = s.buckets[id % s.buckets.size()]; u != nullptr; u = u->next)
    if (u->id == id) return u;
  return nullptr;
}

// Success counts one reference for the caller, on a new record or on the cached one. On failure
// the result is null and *error holds the reason; on success *error is not written.
ntsec_user* ntsec_user_ref(const std::string& user, const std::string& domain, uint32_t* error) {
  uint16_t id = 0;
  uint32_t rc = ntsec_assign_uid(qualify(domain, user), &id);
  if (rc != 0) {
    *error = rc;
    return nullptr;
  }
  std::lock_guard<std::recursive_mutex> guard(ntsec_lock());
  ntsec_state& s = ntsec_global();
  if (s.buckets.empty()) {
    *error = NTSEC_NOT_CACHED;
    return nullptr;
  }
  if (ntsec_user* cached = ntsec_find_cached(id)) {
    ++cached->references;
    return cached;
  }
  // A new record starts with no token and one reference, the state by which ntsec_logon recognises
  // it.
  auto* record = new (std::nothrow) ntsec_user{nullptr, user, domain, id, 0, 1};
  if (record == nullptr) {
    *error = NTSEC_NO_MEMORY;
    return nullptr;
  }
  append(record);
  return record;
}

void ntsec_cache_free() {
  std::lock_guard<std::recursive_mutex> guard(ntsec_lock());
  ntsec_state& s = ntsec_global();
  // The loop variable refers to the bucket itself, so every bucket ends as null. Records go
  // whatever their reference count, so pointers to them must not be used afterwards.
  for (ntsec_user*& head : s.buckets) {
    while (head != nullptr) {
      ntsec_user* next = head->next;
      if (head->token != 0) pw_close_handle(head->token);
      delete head;
      head = next;
    }
  }
  s.buckets.clear();
}

int32_t ntsec_logon(char* user, const char* domain, const char* password, int32_t* uid) {
  // Set first, so every failure below leaves 1 in *uid.
  if (uid != nullptr) *uid = 1;
  if (user == nullptr) return static_cast<int32_t>(PW_ERROR_INVALID_PARAMETER);
  if (password == nullptr) return static_cast<int32_t>(PW_ERROR_INVALID_PASSWORD);
  ntsec_state& s = ntsec_global();
  std::string name, qualified_domain;
  // A name with a domain keeps it; else the given domain, the domain the
  // account is known under, or the process account's.
  if (!ntsec_split_qualified(user, &qualified_domain, &name)) {
    if (domain != nullptr && *domain != '\0') {
      qualified_domain = domain;
    } else if (pw_lookup_account(s.auth_server.c_str(), name.c_str(), &qualified_domain) != 0) {
      qualified_domain = s.account_domain;
    }
  }
  // "." and any spelling of this machine's name are one domain in the table.
  if (qualified_domain == "." || strcasecmp(qualified_domain.c_str(), s.computer.c_str()) == 0)
    qualified_domain = s.computer;
  // Writes the bare name back into the caller's buffer, even if the logon then fails. It is the
  // input or its tail after the backslash, so it fits: "CORP\ann" becomes "ann".
  std::memmove(user, name.c_str(), name.size() + 1);
  intptr_t token = 0;
  uint32_t rc = pw_logon_user(name.c_str(), qualified_domain.c_str(), password, &token);
  if (rc != 0) return static_cast<int32_t>(rc);
  // Taken after the logon, so other threads need not wait for it. ntsec_user_ref locks again,
  // which the recursive mutex allows, and no release can slip in between the reference and the
  // token.
  std::lock_guard<std::recursive_mutex> guard(ntsec_lock());
  uint32_t error = 0;
  ntsec_user* cached = ntsec_user_ref(name, qualified_domain, &error);
  if (cached == nullptr) {
    pw_close_handle(token);
    return static_cast<int32_t>(error);
  }
  // The first logon hands its token to the record, which closes it on removal. A later logon of
  // the same user finds two or more references and closes its own token, so one token stays per
  // record. The process's own user gets none.
  if (cached->references == 1 && cached->token == 0 && cached != s.own) {
    cached->token = token;
  } else {
    pw_close_handle(token);
  }
  if (uid != nullptr) *uid = cached->id;
  return 0;
}

int32_t ntsec_release_uid(int32_t uid) {
  std::lock_guard<std::recursive_mutex> guard(ntsec_lock());
  ntsec_state& s = ntsec_global();
  // The cast wraps, so 65537 would find user 1. The range check below rejects such an id before
  // the record is touched.
  ntsec_user* cached = ntsec_find_cached(static_cast<uint16_t>(uid));
  if (cached == nullptr || uid < 0 || uid > 65535) return NTSEC_NOT_CACHED_ID;
  // The record of the process's own user is not counted down, so releases cannot remove it.
  if (cached == s.own) return 0;
  if (--cached->references <= 0) remove(cached);
  return 0;
}
