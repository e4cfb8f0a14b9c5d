// Import and export of registry texts, and keys opened by full name.

#include "platform/platform.h"
#include "platform/pw_registry_internal.h"

using namespace pwreg;

namespace {

// Registry text is parsed into sections and merged into hives, or a hive or one key is written
// back as text. Both directions go through a HiveSession: the hive is located, a session is begun,
// its tree is read or changed, and an import ends in a commit or an abandon. Sections carry their
// own hive name, and this comparison, which ignores the case of the machine name, groups them by
// hive. Import, export and the file lookup take a StoreGuard, while opening by name goes through
// the handle calls.
bool same_hive(const HiveName& a, const HiveName& b) {
  return a.kind == b.kind && fold(a.machine) == fold(b.machine);
}

// Merges one section into the tree.
uint32_t apply_section(Key* root, const ImportSection& s) {
  // Walks down from the root and creates what is missing. Keys, values and flags already there
  // stay unless the section names them: an existing key keeps its is_volatile, and an empty class
  // does not clear a stored one.
  Key* key = root;
  for (const std::string& n : s.path) {
    Key* next = find_subkey(key, n);
    if (next == nullptr) {
      // Only the last key of the path can take the volatile mark, and the address comparison finds
      // it even when a name repeats, as in A\B\A. With X and Y both missing, a volatile section
      // X\Y creates X as stored and Y as volatile.
      bool make_volatile = s.key->is_volatile && &n == &s.path.back();
      // A stored key must not hang below a volatile one, since drop_volatile removes a volatile
      // key with its whole subtree.
      if (key->is_volatile && !make_volatile) return PW_ERROR_CHILD_MUST_BE_VOLATILE;
      next = add_subkey(key, n);
      next->is_volatile = make_volatile;
    }
    key = next;
  }
  if (!s.key->key_class.empty()) key->key_class = s.key->key_class;
  for (const Value& v : s.key->values) set_value(key, v.name, v.type, v.data);
  return 0;
}

uint32_t import_hive(const std::vector<ImportSection>& sections, const HiveName& hive) {
  HiveFile file;
  uint32_t rc = locate_hive(hive, true, &file);
  // Every section of this hive is checked before the session begins, so a part that cannot be
  // written stops the import before the tree is touched. After the first failure the loop does no
  // more checks.
  for (const ImportSection& sec : sections)
    if (rc == 0 && same_hive(sec.hive, hive)) rc = hive_check_writable(file, sec.path);
  HiveSession s;
  if (rc == 0) rc = hive_begin(file, true, &s);
  if (rc != 0) return rc;
  for (const ImportSection& sec : sections) {
    if (!same_hive(sec.hive, hive)) continue;
    if ((rc = apply_section(s.root, sec)) != 0) {
      // Earlier sections may already have changed the session's tree, so it is abandoned rather
      // than committed half merged.
      hive_abandon(&s);
      return rc;
    }
  }
  return hive_commit(&s);
}

uint32_t export_hive(const HiveName& hive, const std::vector<std::string>& path, std::string* out) {
  HiveFile file;
  uint32_t rc = locate_hive(hive, false, &file);
  HiveSession s;
  if (rc == 0) rc = hive_begin(file, false, &s);
  if (rc != 0) return rc;
  HiveName spelled = hive;
  // The prefix uses the machine name as locate_hive reports it, not as the caller typed it.
  spelled.machine = file.machine;
  std::string prefix = hive_prefix(spelled);
  Key* key = s.root;
  std::string canonical;
  for (const std::string& n : path) {
    key = find_subkey(key, n);
    if (key == nullptr) return PW_ERROR_FILE_NOT_FOUND;
    // Builds the path from the stored names, so a request for software\x yields Software\X when
    // the keys were created with that case.
    canonical += (canonical.empty() ? "" : "\\") + key->name;
  }
  if (!path.empty()) {
    format_sections(*key, canonical, prefix, out);
    return 0;
  }
  // With no path, each top-level key starts its own run of sections, in the order of the folded
  // names.
  for (const auto& [folded, child] : key->subkeys)
    format_sections(*child, child->name, prefix, out);
  return 0;
}

}  // namespace

uint32_t pw_reg_import_text(const std::string& text, std::string* error) {
  std::vector<ImportSection> sections;
  std::string message;
  // The whole text is parsed before the guard is taken, so a malformed text changes nothing and
  // its parse message goes to the caller.
  if (!parse_import(text, &sections, &message)) {
    if (error != nullptr) *error = message;
    return PW_ERROR_INVALID_PARAMETER;
  }
  StoreGuard guard;
  std::vector<HiveName> hives;
  for (const ImportSection& s : sections) {
    bool seen = false;
    // Collects each hive once, in order of first appearance, because import_hive handles all
    // sections of a hive in one session.
    for (const HiveName& h : hives) seen = seen || same_hive(h, s.hive);
    if (!seen) hives.push_back(s.hive);
  }
  for (const HiveName& h : hives) {
    // Hives are committed one after another. If the second fails, the first keeps its changes and
    // the remaining ones are not tried.
    uint32_t rc = import_hive(sections, h);
    if (rc != 0) {
      if (error != nullptr) *error = hive_prefix(h) + ": cannot be changed";
      return rc;
    }
  }
  return 0;
}

uint32_t pw_reg_export_text(const char* name, std::string* out) {
  StoreGuard guard;
  // The text grows in a local string and reaches out only on success, so a failed export leaves
  // the caller's string as it was.
  std::string text = "QVREG 1\n";
  uint32_t rc = 0;
  if (name == nullptr || *name == '\0') {
    HiveName lm, cu;
    cu.kind = HiveName::CURRENT_USER;
    rc = export_hive(lm, {}, &text);
    if (rc == 0) rc = export_hive(cu, {}, &text);
  } else {
    HiveName hive;
    std::string path;
    std::vector<std::string> names;
    if (!parse_key_name(name, &hive, &path) || !split_path(path.c_str(), &names))
      return PW_ERROR_INVALID_PARAMETER;
    rc = export_hive(hive, names, &text);
  }
  if (rc == 0) *out = text;
  return rc;
}

uint32_t pw_reg_open_name(const char* name, bool create, uint32_t access, pw_hkey* out) {
  HiveName hive;
  std::string path;
  if (name == nullptr || !parse_key_name(name, &hive, &path)) return PW_ERROR_INVALID_PARAMETER;
  pw_hkey root = hive.kind == HiveName::CURRENT_USER ? PW_HKEY_CURRENT_USER : PW_HKEY_LOCAL_MACHINE;
  uint32_t rc = 0;
  // The predefined root goes in and the connected one replaces it. A failed connect returns at
  // once, before anything is opened.
  if (hive.kind == HiveName::REMOTE_MACHINE &&
      (rc = pw_reg_connect(("\\\\" + hive.machine).c_str(), root, &root)) != 0)
    return rc;
  if (create)
    rc = pw_reg_create(root, path.c_str(), nullptr, PW_REG_OPTION_NON_VOLATILE, access, out,
                       nullptr);
  else
    rc = pw_reg_open(root, path.c_str(), access, out);
  // Runs whether or not the key was opened, so a connected root is released on both paths; rc
  // still holds the result of the open or create.
  pw_reg_close(root);
  return rc;
}

std::string pw_reg_value_text(uint32_t type, const void* data, uint32_t size) {
  std::string bytes = size > 0 ? std::string(static_cast<const char*>(data), size) : "";
  // Drops one terminating NUL from string types, so the four bytes "abc\0" are shown as abc; a
  // second NUL would stay in the text.
  if ((type == PW_REG_SZ || type == PW_REG_EXPAND_SZ) && !bytes.empty() && bytes.back() == '\0')
    bytes.pop_back();
  return value_text(type, bytes);
}

std::string pw_reg_file_of(const char* name) {
  HiveName hive;
  std::string path;
  std::vector<std::string> names;
  if (name == nullptr || !parse_key_name(name, &hive, &path) || !split_path(path.c_str(), &names))
    return "";
  StoreGuard guard;
  HiveFile file;
  if (locate_hive(hive, false, &file) != 0) return "";
  // The part is chosen from the path names alone, so the key itself is not looked up here.
  return hive_parts(file)[part_of(file, names)].file;
}
