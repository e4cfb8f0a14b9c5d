// Exported sqlhosts interface: rows of SQLHOSTS (or OSAHOSTS) on a machine.
#include <cstring>
#include <string>

#include "oslib/oslib.h"
#include "oslib/qvrn.h"
#include "oslib/qvrn_list.h"

namespace {

enum : uint32_t { kRowNameChars = 18 };

bool valid_key_id(int32_t id) { return id == QVRN_KEY_SQLHOSTS || id == QVRN_KEY_OSAHOSTS; }

// A row's name is used as a subkey name. An empty one names no row, and a backslash would reach
// below a row, such as to a member key of a group.
bool valid_row_name(const std::string& name) {
  return !name.empty() && name.find('\\') == std::string::npos;
}

struct field_ref {
  const char* name;
  std::size_t offset;
  std::size_t size;
};

// Reading and writing both walk this table in order, so a new text field needs one entry here. The
// row's name is absent because it is the key itself and not a value.
const field_ref kRowFields[] = {
    {"HOST", offsetof(qvrn_sqlhosts_entry, host), sizeof(qvrn_sqlhosts_entry::host)},
    {"SERVICE", offsetof(qvrn_sqlhosts_entry, service), sizeof(qvrn_sqlhosts_entry::service)},
    {"PROTOCOL", offsetof(qvrn_sqlhosts_entry, protocol), sizeof(qvrn_sqlhosts_entry::protocol)},
    {"OPTIONS", offsetof(qvrn_sqlhosts_entry, options), sizeof(qvrn_sqlhosts_entry::options)},
};

int32_t read_row(pw_hkey rows_key, qvrn_sqlhosts_entry* row) {
  std::string name = qvrn_field(row->name, sizeof row->name);
  // The caller passes the name in the same struct that receives the values, so it is checked
  // before any key is opened.
  if (!valid_row_name(name)) return PW_ERROR_INVALID_PARAMETER;
  pw_hkey key = nullptr;
  uint32_t rc = pw_reg_open(rows_key, name.c_str(), PW_KEY_READ, &key);
  if (rc != 0) return static_cast<int32_t>(rc);
  int32_t result = qvrn_read_row_values(key, row);
  pw_reg_close(key);
  return result;
}

int32_t write_row(pw_hkey rows_key, const qvrn_sqlhosts_entry* row) {
  std::string name = qvrn_field(row->name, sizeof row->name);
  if (!valid_row_name(name)) return PW_ERROR_INVALID_PARAMETER;
  pw_hkey key = nullptr;
  uint32_t rc = pw_reg_create(rows_key, name.c_str(), REG_QVRN_CLASS, PW_REG_OPTION_NON_VOLATILE,
                              PW_KEY_ALL_ACCESS, &key, nullptr);
  if (rc != 0) return static_cast<int32_t>(rc);
  int32_t result = 0;
  const char* base = reinterpret_cast<const char*>(row);
  for (const field_ref& f : kRowFields) {
    std::string text = qvrn_field(base + f.offset, f.size);
    result = reg_value(key, REG_OP_WRITE, f.name, text.data(), nullptr);
    // The first failure stops the row; values written before it stay in the registry.
    if (result != 0) break;
  }
  pw_reg_close(key);
  return result;
}

// Deletes a key with everything below it.
uint32_t delete_tree(pw_hkey parent, const std::string& name) {
  // Children go first, and the key itself is deleted only after it has been emptied and closed.
  // For a group with three members, the loop deletes three subkeys, gets PW_ERROR_NO_MORE_ITEMS on
  // the fourth pass, and then the group's own key goes.
  pw_hkey key = nullptr;
  uint32_t rc = pw_reg_open(parent, name.c_str(), PW_KEY_ALL_ACCESS, &key);
  if (rc != 0) return rc;
  for (;;) {
    char sub[256];
    uint32_t chars = sizeof sub;
    // The index stays 0 because each pass deletes the subkey it found; counting up would skip keys
    // as the rest move down.
    rc = pw_reg_enum_key(key, 0, sub, &chars);
    if (rc != 0) break;
    rc = delete_tree(key, sub);
    if (rc != 0) break;
  }
  pw_reg_close(key);
  // Running out of subkeys is the one good way out of the loop. Any other code leaves this key in
  // place, though some of its children may be gone.
  if (rc != PW_ERROR_NO_MORE_ITEMS) return rc;
  return pw_reg_delete_key(parent, name.c_str());
}

int32_t delete_row(pw_hkey rows_key, const qvrn_sqlhosts_entry* row) {
  std::string name = qvrn_field(row->name, sizeof row->name);
  if (!valid_row_name(name)) return PW_ERROR_INVALID_PARAMETER;
  uint32_t rc = delete_tree(rows_key, name);
  // A row that is already missing counts as deleted, so repeating a delete succeeds.
  return rc == PW_ERROR_FILE_NOT_FOUND ? 0 : static_cast<int32_t>(rc);
}

}  // namespace

int32_t qvrn_read_row_values(pw_hkey row_key, qvrn_sqlhosts_entry* row) {
  char* base = reinterpret_cast<char*>(row);
  for (const field_ref& f : kRowFields) {
    // The size goes in by pointer, so a local copy is passed and the table stays constant.
    uint32_t size = static_cast<uint32_t>(f.size);
    int32_t rc = reg_value(row_key, REG_OP_READ, f.name, base + f.offset, &size);
    // Fields read before the failing one have already been changed in the caller's row.
    if (rc != 0) return rc;
  }
  return 0;
}

int32_t qvrn_open_rows(const char* machine, int32_t key_id, bool writing, pw_hkey* root,
                       pw_hkey* rows) {
  *root = PW_HKEY_LOCAL_MACHINE;
  if (writing) {
    // Changes go to the named machine or nowhere.
    if (pw_reg_connect(machine, PW_HKEY_LOCAL_MACHINE, root) != 0) return -2;
    if (reg_open_by_type(*root, key_id, 2, rows) == 0) return 0;
    // The connection is closed here because callers do not call qvrn_close_rows after a failure.
    qvrn_close_rows(*root, nullptr);
    *root = PW_HKEY_LOCAL_MACHINE;
    return -2;
  }
  if (reg_connect_machine(machine, root) != 0) return -2;
  if (reg_open_by_type(*root, key_id, 1, rows) == 0) return 0;
  // The machine answered but has no such key, so a read falls back to the local one. With a local
  // root that attempt was just made, and the result is -2 at once.
  if (*root != PW_HKEY_LOCAL_MACHINE) {
    pw_reg_close(*root);
    *root = PW_HKEY_LOCAL_MACHINE;
    if (reg_open_by_type(*root, key_id, 1, rows) == 0) return 0;
  }
  return -2;
}

void qvrn_close_rows(pw_hkey root, pw_hkey rows) {
  if (rows != nullptr) pw_reg_close(rows);
  // The predefined local root was not opened by a connect, so only a connected root is closed.
  if (root != PW_HKEY_LOCAL_MACHINE) pw_reg_close(root);
}

extern "C" int32_t QvrnRegSqlHostsEx(const char* machine, int32_t operation, int32_t key_id,
                                     int32_t count, qvrn_sqlhosts_entry* rows) {
  if ((operation != QVRN_OP_READ && operation != QVRN_OP_WRITE && operation != QVRN_OP_DELETE) ||
      !valid_key_id(key_id) || count <= 0 || rows == nullptr)
    return PW_ERROR_INVALID_PARAMETER;
  pw_hkey root = nullptr, rows_key = nullptr;
  if (qvrn_open_rows(machine, key_id, operation != QVRN_OP_READ, &root, &rows_key) != 0) return -2;
  int32_t rc = 0;
  // Rows are handled in order up to the first error. Earlier rows of a write or delete are not
  // undone, and the result does not say which row failed.
  for (int32_t i = 0; i < count && rc == 0; ++i) {
    if (operation == QVRN_OP_READ) {
      rc = read_row(rows_key, &rows[i]);
    } else if (operation == QVRN_OP_WRITE) {
      rc = write_row(rows_key, &rows[i]);
    } else {
      rc = delete_row(rows_key, &rows[i]);
    }
  }
  qvrn_close_rows(root, rows_key);
  return rc;
}

extern "C" int32_t QvrnRegSqlHosts(const char* machine, int32_t operation, int32_t key_id,
                                   int32_t count, qvrn_sqlhosts_short* rows) {
  if (count <= 0 || rows == nullptr) return PW_ERROR_INVALID_PARAMETER;
  for (int32_t i = 0; i < count; ++i) {
    // Each short row goes through the full interface by itself, so the machine is connected and
    // the key opened anew for every row.
    qvrn_sqlhosts_entry full{};
    // One copy covers all fields before options, which requires both structs to have the same
    // layout up to that point.
    std::memcpy(&full, &rows[i], offsetof(qvrn_sqlhosts_entry, options));
    qvrn_set_field(full.options, sizeof full.options,
                   qvrn_field(rows[i].options, sizeof rows[i].options));
    int32_t rc = QvrnRegSqlHostsEx(machine, operation, key_id, 1, &full);
    if (rc != 0) return rc;
    // The copy back ends at the size of the short row, so longer options are cut in the middle and
    // the next line restores the NUL. A 20-byte field keeps 19 characters:
    // "b=8192,k=1,r=1,s=0,c=1" comes back as "b=8192,k=1,r=1,s=0,".
    std::memcpy(&rows[i], &full, sizeof rows[i]);
    rows[i].options[sizeof rows[i].options - 1] = '\0';
  }
  return 0;
}

extern "C" int32_t QvrnRegSqlHostsEnum(const char* machine, int32_t key_id, char* buffer,
                                       uint32_t* size, uint32_t* count) {
  if (!valid_key_id(key_id) || size == nullptr) return PW_ERROR_INVALID_PARAMETER;
  pw_hkey root = nullptr, rows_key = nullptr;
  if (qvrn_open_rows(machine, key_id, false, &root, &rows_key) != 0) return -2;
  // The size is the buffer's capacity on the way in and is handed to qvrn_list_finish for the way
  // out.
  qvrn_list list{buffer, *size};
  int32_t rc = qvrn_each_subkey(rows_key, kRowNameChars, [&](const std::string& name) {
    qvrn_list_add(&list, name);
    return 0;
  });
  qvrn_close_rows(root, rows_key);
  int32_t listed = qvrn_list_finish(&list, size, count);
  // The list is finished even after a failed walk, but the walk's error wins over the list's
  // result.
  return rc != 0 ? rc : listed;
}
