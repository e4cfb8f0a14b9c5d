// Registry keys by id: their paths, opening or creating them, and the root
// of another machine.
#include "oslib/oslib.h"

namespace {

// True when no bit outside PW_KEY_READ is asked for, so an access of 0 counts as reading too.
bool is_read_access(uint32_t access) { return (access & ~PW_KEY_READ) == 0; }

}  // namespace

// Gives 0 with the path set, a registry error, or -1 for an id without a text; on failure *path is
// left as it was.
int32_t reg_key_path(int32_t id, std::string* path) {
  if (id == REG_ID_ENVIRONMENT) {
    // The current server's environment; without a server there is no such key.
    const char* server = reg_env_value("ZEZEVEVEZIZIVO");
    if (server == nullptr || *server == '\0') return PW_ERROR_FILE_NOT_FOUND;
    *path = std::string("Software\\Quorvane\\Zentor\\") + server + "\\Environment";
    return 0;
  }
  // Spelled out here because the table's texts for these ids are in mixed case, "SqlHosts" and
  // "OSAHosts".
  if (id == REG_ID_SQLHOSTS || id == REG_ID_OSAHOSTS) {
    *path = id == REG_ID_SQLHOSTS ? "Software\\Quorvane\\SQLHOSTS" : "Software\\Quorvane\\OSAHOSTS";
    return 0;
  }
  const char* software = reg_id_text(REG_ID_SOFTWARE);
  const char* maker = reg_id_text(REG_ID_QUORVANE);
  const char* name = reg_id_text(id);
  if (software == nullptr || maker == nullptr || name == nullptr) return -1;
  *path = std::string(software) + "\\" + maker + "\\" + name;
  return 0;
}

// Read access only opens, so a missing key is an error; other access creates the key when it is
// not there.
int32_t reg_open_qvrn_key(pw_hkey root, int32_t id, uint32_t access, pw_hkey* key) {
  std::string path;
  int32_t rc = reg_key_path(id, &path);
  if (rc != 0) return rc;
  if (is_read_access(access))
    return static_cast<int32_t>(pw_reg_open(root, path.c_str(), access, key));
  uint32_t disposition = 0;
  return static_cast<int32_t>(pw_reg_create(root, path.c_str(), REG_QVRN_CLASS,
                                            PW_REG_OPTION_NON_VOLATILE, access, key, &disposition));
}

// Type 1 reads; every other type asks for full access and can therefore create the key.
int32_t reg_open_by_type(pw_hkey root, int32_t id, int32_t type, pw_hkey* key) {
  return reg_open_qvrn_key(root, id, type == 1 ? PW_KEY_READ : PW_KEY_ALL_ACCESS, key);
}

int32_t reg_connect_machine(const char* machine, pw_hkey* root) {
  uint32_t rc = pw_reg_connect(machine, PW_HKEY_LOCAL_MACHINE, root);
  // Only this error falls back to the local root; others, such as access denied, reach the caller.
  if (rc == PW_ERROR_RPC_S_SERVER_UNAVAILABLE) {
    *root = PW_HKEY_LOCAL_MACHINE;  // a silent machine: read this one instead
    return 0;
  }
  return static_cast<int32_t>(rc);
}
