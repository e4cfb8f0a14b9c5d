// The sqlhosts rows and groups of server resolution, from the registry
// through the OS layer.
#include <cstdio>
#include <cstring>
#include <vector>

#include "netassoc/asf_resolve.h"
#include "oslib/oslib.h"
#include "oslib/qvrn.h"

namespace {

constexpr std::size_t kRowNameMax = sizeof(qvrn_sqlhosts_entry::name) - 1;

// The machine that keeps the rows (QUORVANESQLHOSTS); empty for this one.
void rows_machine(char* machine, uint32_t size) {
  uint32_t n = size;
  if (QvrnRegGetEnv(PW_HKEY_LOCAL_MACHINE, "QUORVANESQLHOSTS", machine, &n) != 0) machine[0] = 0;
  machine[size - 1] = 0;
}

void row_of(const qvrn_sqlhosts_entry& e, sqlh_row* out) {
  *out = sqlh_row{};
  std::snprintf(out->server, sizeof out->server, "%s", e.name);
  std::snprintf(out->nettype, sizeof out->nettype, "%.16s", e.protocol);
  std::snprintf(out->host, sizeof out->host, "%s", e.host);
  std::snprintf(out->service, sizeof out->service, "%s", e.service);
  std::snprintf(out->options, sizeof out->options, "%s", e.options);
}

}  // namespace

int sqlh_registry_row(const char* server, sqlh_row* out) {
  if (server == nullptr || server[0] == 0 || std::strlen(server) > kRowNameMax) return -1;
  char machine[18];
  rows_machine(machine, sizeof machine);
  qvrn_sqlhosts_entry e{};
  std::memcpy(e.name, server, std::strlen(server));
  int32_t rc = QvrnRegSqlHostsEx(machine, QVRN_OP_READ, QVRN_KEY_SQLHOSTS, 1, &e);
  // A machine that cannot be reached: this machine's rows.
  if (rc == -2 && machine[0] != 0)
    rc = QvrnRegSqlHostsEx(nullptr, QVRN_OP_READ, QVRN_KEY_SQLHOSTS, 1, &e);
  if (rc != 0) return -1;
  row_of(e, out);
  return 0;
}

namespace {

// The SQLHOSTS key of the rows' machine, or of this machine when that one
// cannot be reached or has none.
int open_sqlhosts(pw_hkey* root, pw_hkey* key) {
  char machine[16];
  rows_machine(machine, sizeof machine);
  if (reg_connect_machine(machine, root) != 0) *root = PW_HKEY_LOCAL_MACHINE;
  if (reg_open_by_type(*root, REG_ID_SQLHOSTS, 1, key) == 0) return 0;
  if (*root != PW_HKEY_LOCAL_MACHINE) {
    pw_reg_close(*root);
    *root = PW_HKEY_LOCAL_MACHINE;
    if (reg_open_by_type(*root, REG_ID_SQLHOSTS, 1, key) == 0) return 0;
  }
  return -1;
}

}  // namespace

int sqlh_registry_members(const char* group, sqlh_row* rows, int32_t* count) {
  if (group == nullptr || rows == nullptr || count == nullptr || *count <= 0) return -1;
  pw_hkey root = PW_HKEY_LOCAL_MACHINE, key = nullptr;
  if (open_sqlhosts(&root, &key) != 0) return -1;
  int32_t wanted = reg_group_count(key, group);
  if (wanted > *count) wanted = *count;
  int rc = -1;
  if (wanted > 0) {
    std::vector<qvrn_sqlhosts_entry> entries(static_cast<std::size_t>(wanted));
    int32_t filled = wanted;
    if (reg_read_group(key, group, entries.data(), &filled) == 0) {
      for (int32_t i = 0; i < filled; ++i) row_of(entries[static_cast<std::size_t>(i)], &rows[i]);
      *count = filled;
      rc = 0;
    }
  }
  pw_reg_close(key);
  if (root != PW_HKEY_LOCAL_MACHINE) pw_reg_close(root);
  return rc;
}
