// Server groups: sqlhosts rows whose PROTOCOL is "group", their members being
// the row's subkeys.
#include <cstring>
#include <string>

#include "oslib/oslib.h"
#include "oslib/qvrn.h"
#include "oslib/qvrn_list.h"

namespace {

// The two belong together: 18 characters and a NUL make the 19 bytes of a row's fixed text field.
enum : uint32_t { kRowNameChars = 18, kProtocolSize = 19 };

// PROTOCOL of a row: 0, or the registry's error (2 missing, 234 too long).
int32_t row_protocol(pw_hkey sqlhosts, const std::string& row, std::string* protocol) {
  pw_hkey key = nullptr;
  uint32_t rc = pw_reg_open(sqlhosts, row.c_str(), PW_KEY_READ, &key);
  if (rc != 0) return static_cast<int32_t>(rc);
  // Zeroed and later read with a bound, since registry data may come without a terminator.
  char buffer[kProtocolSize] = {};
  uint32_t size = sizeof buffer;
  uint32_t type = 0;
  rc = pw_reg_query_value(key, "PROTOCOL", &type, buffer, &size);
  pw_reg_close(key);
  if (rc != 0) return static_cast<int32_t>(rc);
  *protocol = std::string(buffer, strnlen(buffer, sizeof buffer));
  return 0;
}

// Visits the group rows of SQLHOSTS; a PROTOCOL that cannot be read ends the
// walk with its error.
template <typename Visit>
int32_t each_group(pw_hkey sqlhosts, Visit visit) {
  return qvrn_each_subkey(sqlhosts, kRowNameChars, [&](const std::string& row) {
    std::string protocol;
    int32_t rc = row_protocol(sqlhosts, row, &protocol);
    if (rc != 0) return rc;
    if (protocol == "group") visit(row);
    return 0;
  });
}

}  // namespace

// A null name, a missing row and an unreadable PROTOCOL all count as not being a group.
bool reg_is_group(pw_hkey sqlhosts, const char* row) {
  std::string protocol;
  return row != nullptr && row_protocol(sqlhosts, row, &protocol) == 0 && protocol == "group";
}

// Counts the subkeys without looking up their rows, so the number can exceed what reg_read_group
// fills. Every failure gives 0, the same as an empty group.
int32_t reg_group_count(pw_hkey sqlhosts, const char* row) {
  if (!reg_is_group(sqlhosts, row)) return 0;
  pw_hkey key = nullptr;
  if (pw_reg_open(sqlhosts, row, PW_KEY_READ, &key) != 0) return 0;
  uint32_t subkeys = 0;
  if (pw_reg_query_info(key, &subkeys, nullptr, nullptr) != 0) subkeys = 0;
  pw_reg_close(key);
  return static_cast<int32_t>(subkeys);
}

// *count is the capacity of rows on entry and the number filled on return. If reading a member's
// values fails, that error is returned and *count keeps its old value; a group without usable
// members gives -1 and a count of 0.
int32_t reg_read_group(pw_hkey sqlhosts, const char* group, qvrn_sqlhosts_entry* rows,
                       int32_t* count) {
  if (rows == nullptr || count == nullptr || !reg_is_group(sqlhosts, group)) return -1;
  pw_hkey key = nullptr;
  if (pw_reg_open(sqlhosts, group, PW_KEY_READ, &key) != 0) return -1;
  int32_t wanted = *count, filled = 0, rc = 0;
  // i walks the members and filled the output, so a skipped member takes no slot.
  for (uint32_t i = 0; filled < wanted; ++i) {
    char member[kRowNameChars + 1];
    uint32_t chars = sizeof member;
    uint32_t e = pw_reg_enum_key(key, i, member, &chars);
    if (e == PW_ERROR_MORE_DATA) continue;  // no row can carry that name
    if (e != 0) break;
    pw_hkey row_key = nullptr;
    // The group's subkey supplies only a name; the data is in the row of that name directly under
    // sqlhosts. A member without such a row is skipped.
    if (pw_reg_open(sqlhosts, member, PW_KEY_READ, &row_key) != 0) continue;
    qvrn_sqlhosts_entry& row = rows[filled];
    std::memset(&row, 0, sizeof row);
    qvrn_set_field(row.name, sizeof row.name, member);
    rc = qvrn_read_row_values(row_key, &row);
    pw_reg_close(row_key);
    if (rc != 0) break;
    ++filled;
  }
  pw_reg_close(key);
  if (rc != 0) return rc;
  *count = filled;
  return filled == 0 ? -1 : 0;
}

extern "C" int32_t QvrnRegNoGroups(const char* machine, uint32_t* count) {
  if (count == nullptr) return PW_ERROR_INVALID_PARAMETER;
  *count = 0;
  pw_hkey root = nullptr, rows = nullptr;
  if (qvrn_open_rows(machine, QVRN_KEY_SQLHOSTS, false, &root, &rows) != 0) return -2;
  // Counts straight into the caller's variable, so after an error it holds the groups found up to
  // that point.
  int32_t rc = each_group(rows, [&](const std::string&) { ++*count; });
  qvrn_close_rows(root, rows);
  return rc;
}

extern "C" int32_t QvrnRegGroupsEnum(const char* machine, char* buffer, uint32_t* size,
                                     uint32_t* count) {
  if (size == nullptr) return PW_ERROR_INVALID_PARAMETER;
  pw_hkey root = nullptr, rows = nullptr;
  if (qvrn_open_rows(machine, QVRN_KEY_SQLHOSTS, false, &root, &rows) != 0) return -2;
  qvrn_list list{buffer, *size};
  int32_t rc = each_group(rows, [&](const std::string& row) { qvrn_list_add(&list, row); });
  qvrn_close_rows(root, rows);
  int32_t listed = qvrn_list_finish(&list, size, count);
  // A buffer that is too small outranks an error of the walk. The size and count are set in both
  // cases and then cover only the groups visited.
  return listed != 0 ? listed : rc;
}
