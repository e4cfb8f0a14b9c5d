// Internals of the file-backed registry store: the key tree, its text form and
// the hive files it lives in.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace pwreg {

// Name limits, in characters, and the deepest key below a hive root.
enum : std::size_t {
  MAX_KEY_NAME = 255,
  MAX_KEY_DEPTH = 512,
  MAX_VALUE_NAME = 16383,
  MAX_VALUE_DATA = 1u << 20
};

struct Value {
  std::string name;  // case kept
  uint32_t type = 0;
  std::string data;  // REG_SZ without its terminator
};

struct Key {
  std::string name;  // case kept
  std::string key_class;
  bool is_volatile = false;
  std::vector<Value> values;                            // insertion order
  std::map<std::string, std::unique_ptr<Key>> subkeys;  // by folded name
  Key() = default;
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  ~Key();  // frees the subtree without recursion
};

// ASCII case folding used for every name comparison.
std::string fold(const std::string& name);
Key* find_subkey(Key* key, const std::string& name);
Value* find_value(Key* key, const std::string& name);
// Adds a subkey (the caller checked that it is missing).
Key* add_subkey(Key* key, const std::string& name);
// Sets a value in place, or appends it.
void set_value(Key* key, const std::string& name, uint32_t type, const std::string& data);
bool remove_value(Key* key, const std::string& name);
void drop_volatile(Key* key);
// Splits "a\b\c" into names. False for an empty element, a name that is too
// long or holds a control character, or more than MAX_KEY_DEPTH names. A
// single trailing "\" is allowed.
bool split_path(const char* path, std::vector<std::string>* names);
// Walks names down from key; null when one is missing.
Key* walk(Key* key, const std::vector<std::string>& names);

// --- Text form ---------------------------------------------------------------

// Which hive a section of an import text belongs to.
struct HiveName {
  enum Kind { LOCAL_MACHINE, CURRENT_USER, REMOTE_MACHINE } kind = LOCAL_MACHINE;
  std::string machine;  // for REMOTE_MACHINE
};

// Parses "HKLM\a\b", "HKEY_CURRENT_USER\a", "\\NAME\HKLM\a" into the hive
// and the path below it.
bool parse_key_name(const std::string& text, HiveName* hive, std::string* path);
std::string hive_prefix(const HiveName& hive);

std::string escape_text(const std::string& text);
// The data part of a value line: "text", dword:0000000a or hex:01,02.
std::string value_text(uint32_t type, const std::string& data);
std::string value_line(const Value& value);

// Which keys of a tree a text holds, asked of each key by its names from the
// root: IN (the key and what follows below), OUT (neither), or ABOVE (not
// the key, but keys below it may be).
enum class Visit { IN, OUT, ABOVE };
typedef Visit (*KeyFilter)(const std::vector<std::string>& names);

// Hive file: "QVREG 1", "boot ID", then sections relative to the hive root;
// with a filter, only the keys it takes.
std::string format_hive(const Key& root, const std::string& boot_id, KeyFilter filter = nullptr);
// Appends the sections of key and of its subtree; path names the key (not
// empty), prefix ("HKLM" and the like, or empty in a hive file) goes in front.
void format_sections(const Key& key, const std::string& path, const std::string& prefix,
                     std::string* out);
// Parses a hive file. False with a message on a malformed text.
bool parse_hive(const std::string& text, Key* root, std::string* boot_id, std::string* error);

struct ImportSection {
  HiveName hive;
  std::vector<std::string> path;
  std::unique_ptr<Key> key;  // class, volatile flag and values of the section
};
// Parses an import text: "QVREG 1", an optional "boot" line, then sections
// with hive prefixes.
bool parse_import(const std::string& text, std::vector<ImportSection>* sections,
                  std::string* error);

// --- Hive files --------------------------------------------------------------

// Who may use a file: SYSTEM files are written by their owner and read by all
// (0644 in 0755); SHARED files by a group as well (they keep the group
// write right of their directory); PRIVATE files only by their owner (0600
// in 0700).
enum class FileKind { SYSTEM, SHARED, PRIVATE };

// One file of a hive.
struct HivePart {
  std::string file;
  FileKind kind = FileKind::SYSTEM;
  KeyFilter filter = nullptr;  // null: every key no other part takes
};

struct HiveFile {
  std::string file;     // R/local/HKLM.reg and the like: the first part
  std::string machine;  // a remote machine's name as its directory spells it
  FileKind kind = FileKind::SYSTEM;
  // A new file made by root goes to the owner of its directory.
  bool owner_from_dir = false;
  // Keys a machine hive keeps in files of their own (below), besides file.
  bool split = false;
};

// The files of a hive, the main file first. A machine hive keeps the id
// table that every user of the tool writes (the key Users below
// Software\Quorvane\Zentor\<server>\Security) in shared/HKLM.reg beside
// its main file.
std::vector<HivePart> hive_parts(const HiveFile& hive);
// The part that holds the key of names (index into hive_parts).
std::size_t part_of(const HiveFile& hive, const std::vector<std::string>& names);
// Merges the tree of part (its file's text parsed into tree) into root;
// false when the file holds keys the part does not take.
bool graft_part(const HivePart& part, Key* tree, Key* root);

std::string store_root();
// Location of a hive; 53 for an unknown or malformed machine name. With create
// set, a remote machine's directory is made when missing.
uint32_t locate_hive(const HiveName& hive, bool create, HiveFile* out);
// Reads the state file of a remote machine: 0, 1722 ("down") or 5 ("deny").
uint32_t machine_state(const std::string& machine_dir);
// Directory of a remote machine, matched without case; empty when none.
std::string find_machine_dir(const std::string& name);

// The logon hashes: a private file of the store, outside every hive.
HiveFile accounts_file();

// One locked use of a hive. The tree stays valid while the session lives.
struct HiveSession {
  HiveFile hive;
  bool writing = false;
  std::vector<int> lock_fds;
  Key* root = nullptr;
  HiveSession() = default;
  HiveSession(const HiveSession&) = delete;
  HiveSession& operator=(const HiveSession&) = delete;
  ~HiveSession();
};
// Locks the hive (shared or exclusive) and loads it, reusing the cache when
// the file did not change.
uint32_t hive_begin(const HiveFile& hive, bool writing, HiveSession* session);
// Writes each changed part of the tree through a temporary file and a
// rename; 5, writing nothing, when this user may not change one of them.
uint32_t hive_commit(HiveSession* session);
// Forgets the cached tree after a change that will not be written.
void hive_abandon(HiveSession* session);
// 0 when the effective user may change the part of the hive that holds the
// key of names, else 5.
uint32_t hive_check_writable(const HiveFile& hive, const std::vector<std::string>& names);
void hive_cache_flush();

// The store's lock, held by every public call.
void store_lock();
void store_unlock();
struct StoreGuard {
  StoreGuard() { store_lock(); }
  ~StoreGuard() { store_unlock(); }
  StoreGuard(const StoreGuard&) = delete;
  StoreGuard& operator=(const StoreGuard&) = delete;
};

}  // namespace pwreg
