// The registry key tree: names matched without case, case kept, subkeys sorted
// by folded name, values in insertion order.
#include <cstring>

#include "platform/pw_registry_internal.h"

namespace pwreg {

// The in-memory tree of one hive is searched, extended, pruned and freed here. Each key owns its
// subkeys through unique_ptr in a map indexed by the folded name, while the name as first written
// stays in the key itself. Lookups therefore have to fold in the same way as insertions. The
// pointers handed out belong to the tree and last only until the key is removed or, for values,
// until the value vector changes. The destructor moves children onto a heap list, so every key is
// freed with no subkeys left.
Key::~Key() {
  // A deep tree would overflow the stack if every key freed its subkeys.
  std::vector<std::unique_ptr<Key>> pending;
  for (auto& [folded, child] : subkeys) pending.push_back(std::move(child));
  subkeys.clear();
  while (!pending.empty()) {
    std::unique_ptr<Key> key = std::move(pending.back());
    pending.pop_back();
    if (key == nullptr) continue;
    for (auto& [folded, child] : key->subkeys) pending.push_back(std::move(child));
    key->subkeys.clear();
  }
}

std::string fold(const std::string& name) {
  std::string out = name;
  // Folds ASCII letters only, independent of the locale; other bytes, including those of UTF-8
  // sequences, pass unchanged.
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

Key* find_subkey(Key* key, const std::string& name) {
  auto it = key->subkeys.find(fold(name));
  return it == key->subkeys.end() ? nullptr : it->second.get();
}

Value* find_value(Key* key, const std::string& name) {
  std::string folded = fold(name);
  for (Value& v : key->values)
    if (v.name.size() == name.size() && fold(v.name) == folded) return &v;
  return nullptr;
}

Key* add_subkey(Key* key, const std::string& name) {
  auto child = std::make_unique<Key>();
  child->name = name;
  Key* raw = child.get();
  // Assigning to the slot frees any key already under this folded name, subtree included, so
  // callers look with find_subkey first.
  key->subkeys[fold(name)] = std::move(child);
  return raw;
}

void set_value(Key* key, const std::string& name, uint32_t type, const std::string& data) {
  Value* v = find_value(key, name);
  // A new value goes to the end. An existing one keeps its place and the case of its name; only
  // type and data change.
  if (v == nullptr) {
    key->values.push_back(Value{name, type, data});
    return;
  }
  v->type = type;
  v->data = data;
}

bool remove_value(Key* key, const std::string& name) {
  std::string folded = fold(name);
  for (auto it = key->values.begin(); it != key->values.end(); ++it) {
    if (fold(it->name) == folded) {
      key->values.erase(it);
      return true;
    }
  }
  return false;
}

void drop_volatile(Key* key) {
  for (auto it = key->subkeys.begin(); it != key->subkeys.end();) {
    if (it->second->is_volatile) {
      // Erasing frees the whole volatile subtree, and the returned iterator continues the loop;
      // the erased one is no longer valid.
      it = key->subkeys.erase(it);
    } else {
      drop_volatile(it->second.get());
      ++it;
    }
  }
}

bool split_path(const char* path, std::vector<std::string>* names) {
  names->clear();
  if (path == nullptr || *path == '\0') return true;
  std::size_t len = std::strlen(path);
  // One trailing backslash is allowed: "a\b\" gives a and b, but "a\\" with two of them fails on
  // the empty name.
  if (path[len - 1] == '\\') --len;
  std::size_t start = 0;
  // The bound includes len so that an empty last name is seen and refused. For "a\b" start goes 0,
  // 2, 4, and 4 is past len 3, which ends the loop.
  while (start <= len) {
    std::size_t end = start;
    while (end < len && path[end] != '\\') ++end;
    if (end == start || end - start > MAX_KEY_NAME) return false;
    for (std::size_t i = start; i < end; ++i)
      if (static_cast<unsigned char>(path[i]) < 0x20) return false;
    if (names->size() == MAX_KEY_DEPTH) return false;
    names->emplace_back(path + start, end - start);
    start = end + 1;
  }
  return true;
}

Key* walk(Key* key, const std::vector<std::string>& names) {
  for (const std::string& n : names) {
    key = find_subkey(key, n);
    if (key == nullptr) return nullptr;
  }
  return key;
}

}  // namespace pwreg
