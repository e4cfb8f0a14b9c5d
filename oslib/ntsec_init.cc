// Start and end of the security part.
#include <strings.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "oslib/ntsec_internal.h"
#include "oslib/oslib.h"
#include "oslib/reg_text.h"

namespace {

const char kBase[] = "SOFTWARE\\Quorvane\\Zentor\\";

// Ignores case, so "qvhost" and "QVHOST" count as one machine or domain.
bool same_name(const std::string& a, const std::string& b) {
  return strcasecmp(a.c_str(), b.c_str()) == 0;
}

// Stops at the first value that can't be read and returns its error; names read before that stay
// filled in. All five reads must succeed for the start to go on.
uint32_t read_groups(ntsec_state& s) {
  std::string sec = ntsec_security_path(s.server) + "\\";
  uint32_t rc = reg_read_text(s.security_root, sec + "QVDBSA Group", "Name", 259, &s.dbsa_name);
  if (rc == 0)
    rc = reg_read_text(s.security_root, sec + "QVDBSA Group", "Domain", 259, &s.dbsa_domain);
  if (rc == 0)
    rc = reg_read_text(s.security_root, sec + "QVDBSSO Group", "Name", 259, &s.dbsso_name);
  if (rc == 0) rc = reg_read_text(s.security_root, sec + "QVAAO Group", "Name", 259, &s.aao_name);
  if (rc == 0)
    rc = reg_read_text(s.security_root, sec + "QVUSERS Group", "Name", 259, &s.users_name);
  return rc;
}

// Closes only a root that came from a connection, then falls back to the local one, so a second
// call has nothing left to close.
void release_root(ntsec_state& s) {
  if (s.remote_root) pw_reg_close(s.security_root);
  s.security_root = PW_HKEY_LOCAL_MACHINE;
  s.remote_root = false;
}

}  // namespace

// Made on first use and not deleted, so it still exists while static objects are destroyed at
// exit.
ntsec_state& ntsec_global() {
  static ntsec_state* state = new ntsec_state;
  return *state;
}

std::recursive_mutex& ntsec_lock() {
  static std::recursive_mutex* lock = new std::recursive_mutex;
  return *lock;
}

std::string ntsec_security_path(const std::string& server) { return kBase + server + "\\Security"; }

std::string ntsec_users_path(const std::string& server) {
  return ntsec_security_path(server) + "\\Users";
}

// Returns 0, 1 when no server is named, or the error of the step that failed. Steps that fail
// after the remote connection was made give it back before returning.
int32_t ntsec_init() {
  ntsec_state& s = ntsec_global();
  if (s.started) ntsec_term();
  const char* server = std::getenv("ZEZEVEVEZIZIVO");
  if (server == nullptr || *server == '\0') return 1;
  s.server = server;
  s.computer = pw_computer_name();
  s.account = pw_process_account_name();
  s.account_domain = s.computer;

  std::string env = kBase + s.server + "\\Environment";
  std::string regmachine, auth_server;
  pw_hkey key = nullptr;
  // Opened only to prove that the key exists. The two reads below treat a failure as an empty
  // value, so a missing key would otherwise go unnoticed.
  uint32_t rc = pw_reg_open(PW_HKEY_LOCAL_MACHINE, env.c_str(), PW_KEY_READ, &key);
  if (rc != 0) return static_cast<int32_t>(rc);
  pw_reg_close(key);
  if (reg_read_text(PW_HKEY_LOCAL_MACHINE, env, "REGMACHINE", 259, &regmachine) != 0)
    regmachine.clear();
  if (reg_read_text(PW_HKEY_LOCAL_MACHINE, env, "Domain Authentication Server", 15, &auth_server) !=
      0)
    auth_server.clear();
  // REGMACHINE carries two leading backslashes. Empty, or naming this computer, it keeps the local
  // root.
  if (!regmachine.empty() && !same_name(regmachine, "\\\\" + s.computer)) {
    rc = pw_reg_connect(regmachine.c_str(), PW_HKEY_LOCAL_MACHINE, &s.security_root);
    if (rc != 0) {
      s.security_root = PW_HKEY_LOCAL_MACHINE;
      return static_cast<int32_t>(rc);
    }
    s.remote_root = s.security_root != PW_HKEY_LOCAL_MACHINE;
  }
  rc = read_groups(s);
  if (rc != 0) {
    release_root(s);
    return static_cast<int32_t>(rc);
  }
  // This machine is the only domain; "." or no name stands for it too.
  s.is_admin_domain =
      same_name(s.computer, s.dbsa_domain) || s.dbsa_domain == "." || s.dbsa_domain.empty();
  if (s.is_admin_domain) {
    s.auth_server.clear();
  } else if (!auth_server.empty()) {
    s.auth_server = auth_server;
  } else {
    release_root(s);
    return static_cast<int32_t>(PW_ERROR_NO_SUCH_DOMAIN);
  }
  {
    // The buckets must be in place before the own account is cached below.
    std::lock_guard<std::recursive_mutex> guard(ntsec_lock());
    s.buckets.assign(ntsec_bucket_count(1000), nullptr);
  }
  s.started = true;
  uint32_t error = 0;
  // On a first start this also gives the account its id in the table, so errors of the id lock or
  // seed come out here.
  ntsec_user* own = ntsec_user_ref(s.account, s.account_domain, &error);
  if (own == nullptr) {
    ntsec_term();
    return static_cast<int32_t>(error);
  }
  s.own = s.current = own;
  return 0;
}

// Works after a failed start too. Of the per-thread name buffers it empties only those of the
// calling thread.
int32_t ntsec_term() {
  ntsec_state& s = ntsec_global();
  ntsec_cache_free();
  release_root(s);
  s.started = false;
  s.own = s.current = nullptr;
  os_thread_cleanup();
  return 0;
}

// Writes *out only on success. The bytes are read lowest first: 65 00 00 00 in hex gives 101.
uint32_t ntsec_read_number(pw_hkey key, const char* name, uint32_t* out) {
  unsigned char bytes[4] = {};
  uint32_t size = sizeof bytes;
  uint32_t type = 0;
  uint32_t rc = pw_reg_query_value(key, name, &type, bytes, &size);
  if (rc != 0) return rc;
  if (type != PW_REG_DWORD || size != 4) return PW_ERROR_INVALID_PARAMETER;
  *out = bo::get_le32(bytes);
  return 0;
}
