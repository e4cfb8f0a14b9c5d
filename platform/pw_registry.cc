// Registry calls over the file-backed store. A handle holds its hive, the
// path of its key and its access; every call finds the key again by path, so
// changes made by other processes are seen.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "platform/platform.h"
#include "platform/pw_registry_internal.h"
#include "platform/pw_testing.h"

using namespace pwreg;

namespace {

// An empty path means the root of the hive. access holds the rights asked for at opening, which
// later changes are tested against.
struct KeyHandle {
  HiveName hive;
  std::vector<std::string> path;
  uint32_t access = 0;
};

// Access bits beyond reading.
const uint32_t WRITE_BITS = ~(PW_KEY_READ | 0x0100u | 0x0200u);  // wow64 view flags ignored

// The table and next_handle have no lock of their own; each public call that reaches them holds a
// StoreGuard.
std::map<uintptr_t, KeyHandle>& handles() {
  static auto* table = new std::map<uintptr_t, KeyHandle>();  // never destroyed
  return *table;
}
uintptr_t next_handle = 0x100;

// The two predefined roots are not in the table and come with an empty path and full access. Other
// handles are copied out, so callers may extend the path in out without changing the open handle.
uint32_t resolve(pw_hkey h, KeyHandle* out) {
  if (h == PW_HKEY_LOCAL_MACHINE || h == PW_HKEY_CURRENT_USER) {
    out->hive.kind = h == PW_HKEY_LOCAL_MACHINE ? HiveName::LOCAL_MACHINE : HiveName::CURRENT_USER;
    out->hive.machine.clear();
    out->path.clear();
    out->access = PW_KEY_ALL_ACCESS;
    return 0;
  }
  auto it = handles().find(reinterpret_cast<uintptr_t>(h));
  if (it == handles().end()) return PW_ERROR_INVALID_HANDLE;
  *out = it->second;
  return 0;
}

pw_hkey add_handle(const KeyHandle& k) {
  // Numbers run from 0x100 to just below 0x80000000, then start again at 0x100, skipping those
  // still open. A closed number is therefore not reused until the range has wrapped.
  while (handles().count(next_handle) != 0 || next_handle >= 0x80000000u) {
    next_handle = next_handle >= 0x80000000u ? 0x100 : next_handle + 1;
  }
  uintptr_t id = next_handle++;
  handles()[id] = k;
  return reinterpret_cast<pw_hkey>(id);
}

// Starts a session on the handle's hive and finds the handle's key.
uint32_t begin_on_key(const KeyHandle& k, bool writing, HiveSession* s, Key** key) {
  HiveFile file;
  uint32_t rc = locate_hive(k.hive, false, &file);
  if (rc == 0) rc = hive_begin(file, writing, s);
  if (rc != 0) return rc;
  *key = walk(s->root, k.path);
  // The path was found when the handle was opened, so a miss now means that the key has gone
  // since. The key returned is a node under s->root and is used only while the caller's session
  // lives.
  return *key == nullptr ? PW_ERROR_KEY_DELETED : 0u;
}

// The path of the key subpath names below the handle's key; false when it
// would be deeper than a hive allows.
bool full_path(const KeyHandle& k, const std::vector<std::string>& names,
               std::vector<std::string>* out) {
  // The limit applies to the depth from the root of the hive, so a handle 3 keys deep and a
  // subpath of 2 names count as 5.
  if (k.path.size() + names.size() > MAX_KEY_DEPTH) return false;
  *out = k.path;
  out->insert(out->end(), names.begin(), names.end());
  return true;
}

// 0 when this user may change the key of names in the handle's hive.
uint32_t check_writable(const KeyHandle& k, const std::vector<std::string>& names) {
  HiveFile file;
  uint32_t rc = locate_hive(k.hive, false, &file);
  return rc != 0 ? rc : hive_check_writable(file, names);
}

// Finds the handle's key for reading.
uint32_t read_key(pw_hkey h, HiveSession* s, Key** node) {
  KeyHandle k;
  uint32_t rc = resolve(h, &k);
  return rc != 0 ? rc : begin_on_key(k, false, s, node);
}

// Finds the handle's key for a change of its values.
uint32_t change_values(pw_hkey h, HiveSession* s, Key** node) {
  KeyHandle k;
  uint32_t rc = resolve(h, &k);
  if (rc != 0) return rc;
  // The handle must have been opened for setting values, whatever the user may do. The check of
  // the user's own rights follows, and only then does the writing session begin.
  if ((k.access & PW_KEY_SET_VALUE) == 0) return PW_ERROR_ACCESS_DENIED;
  if ((rc = check_writable(k, k.path)) != 0) return rc;
  return begin_on_key(k, true, s, node);
}

bool is_string_type(uint32_t type) { return type == PW_REG_SZ || type == PW_REG_EXPAND_SZ; }

// Strings are stored without their closing null, which the caller's size must count: "abc" is held
// as 3 bytes and reported as 4. Other types are reported as they are.
uint32_t stored_size(const Value& v) {
  return static_cast<uint32_t>(v.data.size() + (is_string_type(v.type) ? 1 : 0));
}

// Copies a value out by the query rules: null data gives the size only.
uint32_t copy_value(const Value& v, uint32_t* type, void* data, uint32_t* size) {
  if (data != nullptr && size == nullptr) return PW_ERROR_INVALID_PARAMETER;
  uint32_t needed = stored_size(v);
  if (type != nullptr) *type = v.type;
  if (data == nullptr) {
    if (size != nullptr) *size = needed;
    return 0;
  }
  // A short buffer receives no data, but the type and the needed size are still filled in, so the
  // caller can retry. For "abc" a size of 3 comes back as 4.
  if (*size < needed) {
    *size = needed;
    return PW_ERROR_MORE_DATA;
  }
  std::memcpy(data, v.data.data(), v.data.size());
  if (is_string_type(v.type)) static_cast<char*>(data)[v.data.size()] = '\0';
  *size = needed;
  return 0;
}

// Copies a name into a buffer of *chars characters.
uint32_t name_to_caller(const std::string& n, char* name, uint32_t* chars) {
  if (name == nullptr || chars == nullptr) return PW_ERROR_INVALID_PARAMETER;
  // On entry the count includes the closing null and on success it does not: "abc" needs 4 and
  // returns 3. When the buffer is too short the count stays as it was, so the caller does not
  // learn the needed size.
  if (n.size() + 1 > *chars) return PW_ERROR_MORE_DATA;
  std::memcpy(name, n.c_str(), n.size() + 1);
  *chars = static_cast<uint32_t>(n.size());
  return 0;
}

// The caller must already hold the StoreGuard, which lets pw_reg_create call this under its own.
uint32_t open_locked(pw_hkey parent, const char* subpath, uint32_t access, pw_hkey* out) {
  if (out == nullptr) return PW_ERROR_INVALID_PARAMETER;
  KeyHandle k;
  uint32_t rc = resolve(parent, &k);
  if (rc != 0) return rc;
  std::vector<std::string> names, full;
  if (!split_path(subpath, &names) || !full_path(k, names, &full))
    return PW_ERROR_INVALID_PARAMETER;
  // The right to write is checked before the key is looked up, so a refusal comes ahead of
  // PW_ERROR_FILE_NOT_FOUND.
  if ((access & WRITE_BITS) != 0 && (rc = check_writable(k, full)) != 0) return rc;
  HiveSession s;
  Key* key = nullptr;
  if ((rc = begin_on_key(k, false, &s, &key)) != 0) return rc;
  for (const std::string& n : names) {
    key = find_subkey(key, n);
    if (key == nullptr) return PW_ERROR_FILE_NOT_FOUND;
    // The handle keeps the name as the key has it, not as the caller spelled it.
    k.path.push_back(key->name);
  }
  k.access = access;
  *out = add_handle(k);
  return 0;
}

}  // namespace

uint32_t pw_reg_open(pw_hkey parent, const char* subpath, uint32_t access, pw_hkey* out) {
  StoreGuard guard;
  return open_locked(parent, subpath, access, out);
}

uint32_t pw_reg_create(pw_hkey parent, const char* subpath, const char* key_class, uint32_t options,
                       uint32_t access, pw_hkey* out, uint32_t* disposition) {
  StoreGuard guard;
  if (out == nullptr || (options & ~PW_REG_OPTION_VOLATILE) != 0) return PW_ERROR_INVALID_PARAMETER;
  KeyHandle k;
  uint32_t rc = resolve(parent, &k);
  if (rc != 0) return rc;
  std::vector<std::string> names, full;
  if (!split_path(subpath, &names) || !full_path(k, names, &full))
    return PW_ERROR_INVALID_PARAMETER;
  // An existing key is opened as pw_reg_open would.
  rc = open_locked(parent, subpath, access, out);
  // Success and errors other than a missing key are final; only a missing key goes on to be
  // created.
  if (rc != PW_ERROR_FILE_NOT_FOUND) {
    if (rc == 0 && disposition != nullptr) *disposition = PW_REG_OPENED_EXISTING_KEY;
    return rc;
  }
  // This right is needed on the parent handle only when a key has to be made, so opening an
  // existing one works without it.
  if ((k.access & PW_KEY_CREATE_SUB_KEY) == 0) return PW_ERROR_ACCESS_DENIED;
  if ((rc = check_writable(k, full)) != 0) return rc;
  HiveSession s;
  Key* key = nullptr;
  if ((rc = begin_on_key(k, true, &s, &key)) != 0) return rc;
  // Look again under the exclusive lock: another process may have made it.
  std::size_t depth = 0;
  // Follows the part of the path that exists, and depth counts the names found. For names A, B and
  // C with only A present it stops at 1, and B and C are made below.
  while (depth < names.size()) {
    Key* next = find_subkey(key, names[depth]);
    if (next == nullptr) break;
    key = next;
    k.path.push_back(key->name);
    ++depth;
  }
  uint32_t disp = PW_REG_OPENED_EXISTING_KEY;
  if (depth < names.size()) {
    // Keys made on the way take the kind of the key they are made under.
    bool under_volatile = key->is_volatile;
    // key is the deepest existing key here. A lasting key under a volatile one is refused before
    // anything is added.
    if (under_volatile && options == PW_REG_OPTION_NON_VOLATILE)
      return PW_ERROR_CHILD_MUST_BE_VOLATILE;
    // If B and C are made as volatile under a lasting key A, B is lasting like A and only C, the
    // last name, is volatile.
    for (; depth < names.size(); ++depth) {
      key = add_subkey(key, names[depth]);
      key->is_volatile =
          depth + 1 == names.size() ? options == PW_REG_OPTION_VOLATILE : under_volatile;
      k.path.push_back(key->name);
    }
    // The class goes to the last key alone, and an existing key keeps the one it has.
    if (key_class != nullptr) key->key_class = key_class;
    // The commit comes before add_handle, so a failed one leaves the caller without a handle.
    if ((rc = hive_commit(&s)) != 0) return rc;
    disp = PW_REG_CREATED_NEW_KEY;
  }
  k.access = access;
  *out = add_handle(k);
  if (disposition != nullptr) *disposition = disp;
  return 0;
}

uint32_t pw_reg_close(pw_hkey key) {
  StoreGuard guard;
  // The predefined roots have no table entry, so closing them succeeds and changes nothing.
  if (key == PW_HKEY_LOCAL_MACHINE || key == PW_HKEY_CURRENT_USER) return 0;
  return handles().erase(reinterpret_cast<uintptr_t>(key)) == 1 ? 0u : PW_ERROR_INVALID_HANDLE;
}

uint32_t pw_reg_query_value(pw_hkey key, const char* name, uint32_t* type, void* data,
                            uint32_t* size) {
  StoreGuard guard;
  HiveSession s;
  Key* node = nullptr;
  uint32_t rc = read_key(key, &s, &node);
  if (rc != 0) return rc;
  // A null name means the same as an empty one, here and in the set and delete calls.
  Value* v = find_value(node, name != nullptr ? name : "");
  if (v == nullptr) return PW_ERROR_FILE_NOT_FOUND;
  return copy_value(*v, type, data, size);
}

uint32_t pw_reg_set_value(pw_hkey key, const char* name, uint32_t type, const void* data,
                          uint32_t size) {
  StoreGuard guard;
  std::string vname = name != nullptr ? name : "";
  if (vname.size() > MAX_VALUE_NAME || size > MAX_VALUE_DATA || (data == nullptr && size > 0))
    return PW_ERROR_INVALID_PARAMETER;
  std::string bytes = size > 0 ? std::string(static_cast<const char*>(data), size) : "";
  // One closing null is dropped because stored_size adds it back. "abc" therefore reads back as 4
  // bytes whether it was set with size 3 or with size 4.
  if (is_string_type(type) && !bytes.empty() && bytes.back() == '\0') bytes.pop_back();
  HiveSession s;
  Key* node = nullptr;
  uint32_t rc = change_values(key, &s, &node);
  if (rc != 0) return rc;
  set_value(node, vname, type, bytes);
  return hive_commit(&s);
}

uint32_t pw_reg_delete_value(pw_hkey key, const char* name) {
  StoreGuard guard;
  HiveSession s;
  Key* node = nullptr;
  uint32_t rc = change_values(key, &s, &node);
  if (rc != 0) return rc;
  if (!remove_value(node, name != nullptr ? name : "")) return PW_ERROR_FILE_NOT_FOUND;
  return hive_commit(&s);
}

uint32_t pw_reg_delete_key(pw_hkey parent, const char* subpath) {
  StoreGuard guard;
  KeyHandle k;
  uint32_t rc = resolve(parent, &k);
  if (rc != 0) return rc;
  std::vector<std::string> names, full;
  // An empty subpath would name the handle's own key, which has no parent at hand to remove it
  // from.
  if (!split_path(subpath, &names) || names.empty() || !full_path(k, names, &full))
    return PW_ERROR_INVALID_PARAMETER;
  if ((rc = check_writable(k, full)) != 0) return rc;
  HiveSession s;
  Key* node = nullptr;
  if ((rc = begin_on_key(k, true, &s, &node)) != 0) return rc;
  // The last name is split off because the removal takes place in the key above it: for A, B and C
  // the walk ends at B, and C is erased there.
  std::string last = names.back();
  names.pop_back();
  Key* above = walk(node, names);
  Key* target = above != nullptr ? find_subkey(above, last) : nullptr;
  if (target == nullptr) return PW_ERROR_FILE_NOT_FOUND;
  // A key with subkeys is kept, so a tree must be deleted from its leaves up. Values do not
  // prevent the deletion.
  if (!target->subkeys.empty()) return PW_ERROR_ACCESS_DENIED;
  // The subkeys are indexed by folded name, so the caller's spelling must be folded to find the
  // entry.
  above->subkeys.erase(fold(last));
  return hive_commit(&s);
}

uint32_t pw_reg_enum_key(pw_hkey key, uint32_t index, char* name, uint32_t* name_chars) {
  StoreGuard guard;
  if (name == nullptr || name_chars == nullptr) return PW_ERROR_INVALID_PARAMETER;
  HiveSession s;
  Key* node = nullptr;
  uint32_t rc = read_key(key, &s, &node);
  if (rc != 0) return rc;
  // The index is a position in the key as it is now, since each call reads it anew. Deleting key 0
  // moves key 1 into its place, so a loop that deletes while it enumerates must not step on.
  if (index >= node->subkeys.size()) return PW_ERROR_NO_MORE_ITEMS;
  auto it = node->subkeys.begin();
  std::advance(it, index);
  return name_to_caller(it->second->name, name, name_chars);
}

uint32_t pw_reg_enum_value(pw_hkey key, uint32_t index, char* name, uint32_t* name_chars,
                           uint32_t* type, void* data, uint32_t* data_size) {
  StoreGuard guard;
  if (name == nullptr || name_chars == nullptr) return PW_ERROR_INVALID_PARAMETER;
  HiveSession s;
  Key* node = nullptr;
  uint32_t rc = read_key(key, &s, &node);
  if (rc != 0) return rc;
  if (index >= node->values.size()) return PW_ERROR_NO_MORE_ITEMS;
  const Value& v = node->values[index];
  // The name is written before the value is copied, so a data buffer that is too small still
  // leaves name_chars changed. For "abc" a count of 4 has become 3, and the caller must restore it
  // before trying again.
  if ((rc = name_to_caller(v.name, name, name_chars)) != 0) return rc;
  return copy_value(v, type, data, data_size);
}

uint32_t pw_reg_query_info(pw_hkey key, uint32_t* subkeys, uint32_t* values,
                           uint32_t* max_subkey_len) {
  StoreGuard guard;
  HiveSession s;
  Key* node = nullptr;
  uint32_t rc = read_key(key, &s, &node);
  if (rc != 0) return rc;
  // The length is that of the longest name without its closing null, so a buffer for
  // pw_reg_enum_key needs one more. It is 0 when there are no subkeys.
  uint32_t longest = 0;
  for (const auto& [folded, child] : node->subkeys)
    longest = std::max(longest, static_cast<uint32_t>(child->name.size()));
  if (subkeys != nullptr) *subkeys = static_cast<uint32_t>(node->subkeys.size());
  if (values != nullptr) *values = static_cast<uint32_t>(node->values.size());
  if (max_subkey_len != nullptr) *max_subkey_len = longest;
  return 0;
}

uint32_t pw_reg_connect(const char* machine, pw_hkey root, pw_hkey* out) {
  StoreGuard guard;
  if (out == nullptr) return PW_ERROR_INVALID_PARAMETER;
  if (root != PW_HKEY_LOCAL_MACHINE && root != PW_HKEY_CURRENT_USER) return PW_ERROR_INVALID_HANDLE;
  std::string name = machine != nullptr ? machine : "";
  // Two leading backslashes are optional and are removed before the names are compared.
  if (name.compare(0, 2, "\\\\") == 0) name.erase(0, 2);
  // For this machine the caller gets the predefined root itself, so no table entry is made and
  // closing it does nothing.
  if (name.empty() || fold(name) == fold(pw_computer_name())) {
    *out = root;
    return 0;
  }
  // Another machine offers only its local-machine hive; the current-user root is accepted for this
  // computer alone.
  if (root != PW_HKEY_LOCAL_MACHINE) return PW_ERROR_INVALID_PARAMETER;
  std::string dir = find_machine_dir(name);
  if (dir.empty()) return PW_ERROR_BAD_NETPATH;
  uint32_t rc = machine_state(dir);
  if (rc != 0) return rc;
  KeyHandle k;
  k.hive.kind = HiveName::REMOTE_MACHINE;
  // The machine is named by the last part of the directory found, not by the caller's spelling: a
  // directory ending in "/HOST" gives "HOST".
  k.hive.machine = dir.substr(dir.rfind('/') + 1);
  // The handle carries full access, but changes through it still have to pass check_writable.
  k.access = PW_KEY_ALL_ACCESS;
  *out = add_handle(k);
  return 0;
}

void pw_test_reg_flush_cache() {
  StoreGuard guard;
  hive_cache_flush();
}

std::string pw_reg_root() {
  StoreGuard guard;
  return store_root();
}
