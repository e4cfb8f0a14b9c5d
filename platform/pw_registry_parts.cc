// Hives kept in more than one file. Every user of the tool writes the id
// table of each server (its Users key: UIDSeed, Usernames and the Lock);
// only the administrator writes the rest of a machine's hive. The id table
// therefore lives in a file of its own, which the installation makes
// writable by the tool's group, and is merged into the machine's tree when
// the hive is loaded.
#include "platform/pw_registry_internal.h"

namespace pwreg {

namespace {

// The id table's key path; "*" is any one name (the server).
const char* const ID_TABLE[] = {"software", "quorvane", "zentor", "*", "security", "users"};
constexpr std::size_t ID_TABLE_DEPTH = sizeof ID_TABLE / sizeof ID_TABLE[0];

// How many leading names follow the id table's path.
std::size_t id_table_match(const std::vector<std::string>& names) {
  std::size_t n = 0;
  while (n < names.size() && n < ID_TABLE_DEPTH &&
         (ID_TABLE[n][0] == '*' || fold(names[n]) == ID_TABLE[n]))
    ++n;
  return n;
}

Visit id_table_keys(const std::vector<std::string>& names) {
  std::size_t n = id_table_match(names);
  if (n == ID_TABLE_DEPTH) return Visit::IN;
  return n == names.size() ? Visit::ABOVE : Visit::OUT;
}

Visit machine_keys(const std::vector<std::string>& names) {
  return id_table_match(names) == ID_TABLE_DEPTH ? Visit::OUT : Visit::IN;
}

std::string parent_dir(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

bool carries_nothing(const Key& key) {
  return !key.is_volatile && key.key_class.empty() && key.values.empty();
}

// The key of names below root, made where missing.
Key* make_path(Key* root, const std::vector<std::string>& names) {
  Key* key = root;
  for (const std::string& n : names) {
    Key* next = find_subkey(key, n);
    key = next != nullptr ? next : add_subkey(key, n);
  }
  return key;
}

// Moves the keys below from that part takes into root; names is the path of
// from. The keys above them must carry nothing and lead to some.
bool move_taken(const HivePart& part, Key* from, std::vector<std::string>* names, Key* root) {
  for (auto& [folded, child] : from->subkeys) {
    names->push_back(child->name);
    Visit v = part.filter(*names);
    if (v == Visit::IN) {
      names->pop_back();
      make_path(root, *names)->subkeys[folded] = std::move(child);
      continue;
    }
    if (v == Visit::OUT || !carries_nothing(*child) || child->subkeys.empty() ||
        !move_taken(part, child.get(), names, root))
      return false;
    names->pop_back();
  }
  return true;
}

}  // namespace

std::vector<HivePart> hive_parts(const HiveFile& hive) {
  std::vector<HivePart> parts;
  parts.push_back(HivePart{hive.file, hive.kind, hive.split ? machine_keys : nullptr});
  if (hive.split)
    parts.push_back(HivePart{parent_dir(hive.file) + "/shared/HKLM.reg", FileKind::SHARED,
                             id_table_keys});
  return parts;
}

std::size_t part_of(const HiveFile& hive, const std::vector<std::string>& names) {
  return hive.split && id_table_match(names) == ID_TABLE_DEPTH ? 1 : 0;
}

bool graft_part(const HivePart& part, Key* tree, Key* root) {
  std::vector<std::string> names;
  return part.filter != nullptr && carries_nothing(*tree) && move_taken(part, tree, &names, root);
}

}  // namespace pwreg
