// Passwd-style queries and the names of accounts.
#include <cstdio>
#include <cstring>
#include <string>

#include "oslib/ntsec_internal.h"
#include "oslib/oslib.h"
#include "oslib/reg_text.h"

namespace {

// One record serves the whole process, so a result holds only until the next successful query;
// callers copy what they want to keep.
os_passwd passwd_record;
std::string passwd_home;
char blank[] = " ";
char shell[] = "/bin/sh";

std::string home_of(const std::string& name) {
  pw_user_record user;
  return pw_user_by_name(name.c_str(), &user) ? user.home : "";
}

// pw_name points into the calling thread's buffer, which the next fill or os_thread_cleanup on
// that thread changes; pw_dir points into the shared passwd_home.
os_passwd* fill(const std::string& name, uint16_t id) {
  std::string& buffer = ntsec_thread_passwd_name();
  buffer = name;
  passwd_home = home_of(name);
  passwd_record.pw_name = buffer.data();
  passwd_record.pw_passwd = blank;
  passwd_record.pw_uid = id;
  passwd_record.pw_gid = 0;
  passwd_record.pw_quota = 0;
  passwd_record.pw_comment = blank;
  passwd_record.pw_gecos = blank;
  passwd_record.pw_dir = passwd_home.data();
  passwd_record.pw_shell = shell;
  return &passwd_record;
}

os_passwd* unknown() {
  os_errno = 22;
  return nullptr;
}

}  // namespace

// Gives 1 while no user is current, as before ntsec_init or after ntsec_term.
int32_t os_getuid() {
  std::lock_guard<std::recursive_mutex> guard(ntsec_lock());
  ntsec_state& s = ntsec_global();
  return s.current != nullptr ? s.current->id : 1;
}

int32_t os_getgid() { return 0; }
int32_t os_chown(const char*, int32_t, int32_t) { return 0; }
void os_setpwent() {}
void os_endpwent(int32_t) {}

// Looks in the cache first, then for a row such as "UID102" in the Usernames key, so users
// released from the cache are still found.
os_passwd* os_getpwuid(int32_t uid) {
  // Must come before the narrowing casts: 65637 would otherwise turn into 101.
  if (uid < 0 || uid > 65535) return unknown();
  ntsec_state& s = ntsec_global();
  {
    std::lock_guard<std::recursive_mutex> guard(ntsec_lock());
    // The lock is held through fill, because the name is read straight from the cached record.
    if (ntsec_user* cached = ntsec_find_cached(static_cast<uint16_t>(uid)))
      return fill(cached->name, cached->id);
  }
  char row[16];
  std::snprintf(row, sizeof row, "UID%d", uid);
  std::string qualified;
  if (reg_read_text(s.security_root, ntsec_users_path(s.server) + "\\Usernames", row, 512,
                    &qualified) != 0)
    return unknown();
  // Table rows are qualified: "QVTESTHOST\alice" gives "alice".
  std::size_t slash = qualified.find('\\');
  return fill(slash == std::string::npos ? qualified : qualified.substr(slash + 1),
              static_cast<uint16_t>(uid));
}

// The account must exist and already have an id row; the query hands out no new id. A domain
// written in the name wins over the one the lookup finds.
os_passwd* os_getpwnam(const char* name) {
  if (name == nullptr || *name == '\0') return unknown();
  ntsec_state& s = ntsec_global();
  std::string bare, domain;
  ntsec_split_qualified(name, &domain, &bare);
  std::string found_domain;
  if (pw_lookup_account(s.auth_server.c_str(), bare.c_str(), &found_domain) != 0) return unknown();
  if (domain.empty()) domain = found_domain;
  uint16_t id = 0;
  if (ntsec_table_id(domain + "\\" + bare, &id) != 0) return unknown();
  return fill(bare, id);
}

// Falls back to the platform's names where the state has none yet. The text lasts until the
// thread's next call or its os_thread_cleanup.
const char* ntsec_own_account_name() {
  ntsec_state& s = ntsec_global();
  std::string& buffer = ntsec_thread_own_account();
  std::string account = s.account.empty() ? pw_process_account_name() : s.account;
  std::string domain = s.account_domain.empty() ? pw_computer_name() : s.account_domain;
  buffer = domain + "\\" + account;
  return buffer.c_str();
}

const char* ntsec_system_account() {
  static const std::string* name = new std::string(pw_system_account_name());
  return name->c_str();
}

// Knows only rid 18. Returns 0 with the buffer untouched when the name and its terminator don't
// fit; nothing is cut short.
int32_t ntsec_account_by_rid(uint32_t rid, char* out, uint32_t size) {
  if (rid != 18 || out == nullptr || size == 0) return 0;
  std::string name = ntsec_system_account();
  if (name.size() + 1 > size) return 0;
  std::memcpy(out, name.c_str(), name.size() + 1);
  return 1;
}
