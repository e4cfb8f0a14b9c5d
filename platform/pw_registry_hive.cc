// Hive files of the registry store: where they lie, locking between processes,
// the parsed cache, and replacing a hive through a temporary file and rename.
//
//   R/local/HKLM.reg             this machine's HKEY_LOCAL_MACHINE (0644)
//   R/local/shared/HKLM.reg      its id table, written by every user of the tool
//   R/local/HKCU/<login>.reg     HKEY_CURRENT_USER of each login (0600 in 0700)
//   R/local/accounts/accounts.reg  the logon hashes (0600 in 0700)
//   R/remote/<NAME>/HKLM.reg     another machine's HKEY_LOCAL_MACHINE (and
//                                its shared/HKLM.reg)
//   R/remote/<NAME>/state        optional: "down" or "deny"
//
// A hive file is only ever replaced by rename, never written in place. The
// cache keeps the loaded files open, so their inode numbers cannot be reused
// while the cache relies on them to notice a change.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>

#include "platform/platform.h"
#include "platform/pw_registry_internal.h"

namespace pwreg {

namespace {

std::mutex store_mutex;

// One file of a cached hive as it was read or last written.
struct PartState {
  bool exists = false;
  int fd = -1;
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  timespec mtim{};
  std::string sections;  // what the file holds, as the tree splits it
};

struct CachedHive {
  std::unique_ptr<Key> root;
  std::vector<PartState> parts;
  std::string boot;  // boot id current when loaded
};

std::map<std::string, CachedHive>& cache() {
  static auto* hives = new std::map<std::string, CachedHive>();  // never destroyed
  return *hives;
}

void close_parts(CachedHive* c) {
  for (PartState& p : c->parts)
    if (p.fd >= 0) close(p.fd);
  c->parts.clear();
}

void drop_cached(const std::string& file) {
  auto it = cache().find(file);
  if (it == cache().end()) return;
  close_parts(&it->second);
  cache().erase(it);
}

std::string parent_dir(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

uint32_t make_dirs(const std::string& dir, mode_t mode) {
  struct stat st;
  if (stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? 0u : PW_ERROR_PATH_NOT_FOUND;
  std::string parent = parent_dir(dir);
  if (parent != dir) {
    uint32_t rc = make_dirs(parent, 0755);
    if (rc != 0) return rc;
  }
  if (mkdir(dir.c_str(), mode) != 0 && errno != EEXIST) return pw_w32_from_errno(errno);
  return 0;
}

uint32_t ensure_part_dir(const HivePart& part) {
  return make_dirs(parent_dir(part.file), part.kind == FileKind::PRIVATE ? 0700 : 0755);
}

std::string login_name() {
  uid_t uid = geteuid();
  pw_user_record user;
  if (pw_user_by_id(uid, &user) && !user.name.empty() && user.name.find('/') == std::string::npos)
    return user.name;
  return "uid" + std::to_string(uid);
}

bool machine_name_ok(const std::string& name) {
  if (name.empty() || name[0] == '.') return false;
  for (char c : name)
    if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20) return false;
  return true;
}

bool same_file(const PartState& p, const struct stat& st) {
  return p.exists && p.dev == st.st_dev && p.ino == st.st_ino && p.size == st.st_size &&
         p.mtim.tv_sec == st.st_mtim.tv_sec && p.mtim.tv_nsec == st.st_mtim.tv_nsec;
}

void remember_file(PartState* p, int fd, const struct stat& st) {
  if (p->fd >= 0) close(p->fd);
  p->fd = fd;
  p->exists = true;
  p->dev = st.st_dev;
  p->ino = st.st_ino;
  p->size = st.st_size;
  p->mtim = st.st_mtim;
}

uint32_t read_all(int fd, std::string* text) {
  text->clear();
  char buf[65536];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return pw_w32_from_errno(errno);
    if (n == 0) return 0;
    text->append(buf, static_cast<std::size_t>(n));
  }
}

// Reads and parses one file of a hive into tree; *fd stays open on success.
uint32_t read_part(const HivePart& part, const std::string& boot, Key* tree, int* fd,
                   struct stat* st) {
  *fd = open(part.file.c_str(), O_RDONLY | O_CLOEXEC);
  if (*fd < 0) return pw_w32_from_errno(errno);
  std::string text, file_boot, error;
  uint32_t rc = fstat(*fd, st) == 0 ? read_all(*fd, &text) : pw_w32_from_errno(errno);
  if (rc == 0 && !parse_hive(text, tree, &file_boot, &error)) rc = PW_ERROR_BADDB;
  if (rc != 0) {
    close(*fd);
    *fd = -1;
    return rc;
  }
  if (file_boot != boot) drop_volatile(tree);
  return 0;
}

// Loads the hive into the cache unless the cached copy is current.
uint32_t load_hive(const HiveFile& hive, Key** root) {
  std::string boot = pw_boot_id();
  std::vector<HivePart> parts = hive_parts(hive);
  std::vector<struct stat> st(parts.size());
  std::vector<bool> exists(parts.size());
  for (std::size_t i = 0; i < parts.size(); ++i) {
    exists[i] = stat(parts[i].file.c_str(), &st[i]) == 0;
    if (!exists[i] && errno != ENOENT) return pw_w32_from_errno(errno);
  }
  CachedHive& c = cache()[hive.file];
  bool current = c.root != nullptr && c.boot == boot && c.parts.size() == parts.size();
  for (std::size_t i = 0; current && i < parts.size(); ++i)
    current = exists[i] ? same_file(c.parts[i], st[i]) : !c.parts[i].exists;
  if (current) {
    *root = c.root.get();
    return 0;
  }
  auto tree = std::make_unique<Key>();
  std::vector<PartState> states(parts.size());
  uint32_t rc = 0;
  for (std::size_t i = 0; rc == 0 && i < parts.size(); ++i) {
    if (!exists[i]) continue;
    auto part_tree = std::make_unique<Key>();
    int fd = -1;
    rc = read_part(parts[i], boot, i == 0 ? tree.get() : part_tree.get(), &fd, &st[i]);
    if (rc == 0) remember_file(&states[i], fd, st[i]);
    if (rc == 0 && i > 0 && !graft_part(parts[i], part_tree.get(), tree.get()))
      rc = PW_ERROR_BADDB;
  }
  if (rc != 0) {
    for (PartState& p : states)
      if (p.fd >= 0) close(p.fd);
    drop_cached(hive.file);
    return rc;
  }
  // A missing file holds nothing; the tree's part goes to it at the next change.
  const Key nothing;
  for (std::size_t i = 0; i < parts.size(); ++i)
    states[i].sections = format_hive(states[i].exists ? *tree : nothing, "", parts[i].filter);
  close_parts(&c);
  c.root = std::move(tree);
  c.parts = std::move(states);
  c.boot = boot;
  *root = c.root.get();
  return 0;
}

// 0 when the effective user may replace the file: write rights on it when it
// exists, and on the nearest directory above it that exists.
uint32_t check_replaceable(const std::string& file) {
  if (access(file.c_str(), F_OK) == 0 && faccessat(AT_FDCWD, file.c_str(), W_OK, AT_EACCESS) != 0)
    return PW_ERROR_ACCESS_DENIED;
  std::string dir = parent_dir(file);
  while (access(dir.c_str(), F_OK) != 0) {
    std::string parent = parent_dir(dir);
    if (parent == dir) break;
    dir = parent;
  }
  if (faccessat(AT_FDCWD, dir.c_str(), W_OK, AT_EACCESS) != 0) return PW_ERROR_ACCESS_DENIED;
  return 0;
}

// Mode, owner and group of a new copy of the file. An existing file keeps
// its mode (a private one stays 0600), and its owner and group where this
// process can give them; a new shared file takes its directory's group
// write right.
uint32_t settle_owner(const HiveFile& hive, const HivePart& part, int fd) {
  struct stat old, dir, now;
  bool had = stat(part.file.c_str(), &old) == 0;
  if (stat(parent_dir(part.file).c_str(), &dir) != 0 || fstat(fd, &now) != 0)
    return pw_w32_from_errno(errno);
  mode_t mode = part.kind == FileKind::PRIVATE ? 0600 : 0644;
  if (had && part.kind != FileKind::PRIVATE) mode = old.st_mode & 0777;
  if (!had && part.kind == FileKind::SHARED) mode |= dir.st_mode & S_IWGRP;
  if (fchmod(fd, mode) != 0) return pw_w32_from_errno(errno);
  uid_t uid = now.st_uid;
  gid_t gid = now.st_gid;
  if (had && geteuid() == 0) {
    uid = old.st_uid;
    gid = old.st_gid;
  } else if (had && part.kind == FileKind::SHARED) {
    gid = old.st_gid;  // the file stays its group's
  } else if (!had && geteuid() == 0 && hive.owner_from_dir) {
    uid = dir.st_uid;
    gid = dir.st_gid;
  }
  if ((uid != now.st_uid || gid != now.st_gid) && fchown(fd, uid, gid) != 0)
    return pw_w32_from_errno(errno);
  return 0;
}

// Replaces one file of the hive with text.
uint32_t write_part(const HiveFile& hive, const HivePart& part, const std::string& text,
                    PartState* state) {
  std::string tmp = part.file + ".tmp." + std::to_string(getpid());
  int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0 && errno == EEXIST) {
    // Left behind by a dead process of the same id; only lock holders write it.
    unlink(tmp.c_str());
    fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  }
  if (fd < 0) return pw_w32_from_errno(errno);
  uint32_t rc = settle_owner(hive, part, fd);
  if (rc == 0 && !pw_write_all(fd, text.data(), text.size())) rc = pw_w32_from_errno(errno);
  if (rc == 0 && fdatasync(fd) != 0) rc = pw_w32_from_errno(errno);
  if (rc == 0 && rename(tmp.c_str(), part.file.c_str()) != 0) rc = pw_w32_from_errno(errno);
  struct stat st;
  if (rc == 0 && fstat(fd, &st) != 0) rc = pw_w32_from_errno(errno);
  if (rc != 0) {
    close(fd);
    unlink(tmp.c_str());
    return rc;
  }
  remember_file(state, fd, st);
  return 0;
}

}  // namespace

void store_lock() { store_mutex.lock(); }
void store_unlock() { store_mutex.unlock(); }

std::string store_root() {
  const char* env = std::getenv("QVREG_ROOT");
  if (env != nullptr && *env != '\0') return env;
  return pw_quorvanedir() + "/registry";
}

std::string find_machine_dir(const std::string& name) {
  if (!machine_name_ok(name)) return "";
  std::string base = store_root() + "/remote";
  std::vector<std::string> entries;
  if (!pw_list_directory(base.c_str(), &entries)) return "";
  std::string found, folded = fold(name);
  for (const std::string& entry : entries) {
    if (entry == name) {
      found = entry;
      break;
    }
    if (found.empty() && fold(entry) == folded) found = entry;
  }
  if (found.empty()) return "";
  struct stat st;
  std::string path = base + "/" + found;
  if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return "";
  return path;
}

uint32_t machine_state(const std::string& machine_dir) {
  int fd = open((machine_dir + "/state").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  std::string text;
  read_all(fd, &text);
  close(fd);
  std::size_t end = text.find_first_of(" \t\r\n");
  std::string word = fold(text.substr(0, end));
  if (word == "down") return PW_ERROR_RPC_S_SERVER_UNAVAILABLE;
  if (word == "deny") return PW_ERROR_ACCESS_DENIED;
  return 0;
}

uint32_t locate_hive(const HiveName& hive, bool create, HiveFile* out) {
  std::string root = store_root();
  *out = HiveFile();
  switch (hive.kind) {
    case HiveName::LOCAL_MACHINE:
      out->file = root + "/local/HKLM.reg";
      out->split = true;
      return 0;
    case HiveName::CURRENT_USER:
      out->file = root + "/local/HKCU/" + login_name() + ".reg";
      out->kind = FileKind::PRIVATE;
      return 0;
    case HiveName::REMOTE_MACHINE: {
      if (!machine_name_ok(hive.machine)) return PW_ERROR_BAD_NETPATH;
      std::string dir = find_machine_dir(hive.machine);
      if (dir.empty()) {
        if (!create) return PW_ERROR_BAD_NETPATH;
        dir = root + "/remote/" + hive.machine;
        uint32_t rc = make_dirs(dir, 0755);
        if (rc != 0) return rc;
      }
      out->file = dir + "/HKLM.reg";
      out->machine = dir.substr(dir.rfind('/') + 1);
      out->split = true;
      return 0;
    }
  }
  return PW_ERROR_INVALID_PARAMETER;
}

HiveFile accounts_file() {
  HiveFile f;
  f.file = store_root() + "/local/accounts/accounts.reg";
  f.kind = FileKind::PRIVATE;
  f.owner_from_dir = true;
  return f;
}

HiveSession::~HiveSession() {
  for (int fd : lock_fds) close(fd);  // releases the flocks
}

uint32_t hive_begin(const HiveFile& hive, bool writing, HiveSession* session) {
  session->hive = hive;
  session->writing = writing;
  // Every file's lock, in the order of the parts. A writer cannot make the
  // lock of a part it has no right to change, and will not change that part.
  for (const HivePart& part : hive_parts(hive)) {
    std::string lock_file = part.file + ".lock";
    int fd = -1;
    if (writing) {
      uint32_t rc = ensure_part_dir(part);
      if (rc == PW_ERROR_ACCESS_DENIED) continue;
      if (rc != 0) return rc;
      fd = open(lock_file.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC,
                part.kind == FileKind::PRIVATE ? 0600 : 0644);
      if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS)) continue;
      if (fd < 0) return pw_w32_from_errno(errno);
    } else {
      // Readers always see a whole file, since writers rename; the shared
      // lock only keeps them off a hive in the middle of a change.
      fd = open(lock_file.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) continue;
    }
    session->lock_fds.push_back(fd);
    while (flock(fd, writing ? LOCK_EX : LOCK_SH) != 0)
      if (errno != EINTR) return pw_w32_from_errno(errno);
  }
  return load_hive(hive, &session->root);
}

uint32_t hive_commit(HiveSession* session) {
  const HiveFile& hive = session->hive;
  CachedHive& c = cache()[hive.file];
  std::vector<HivePart> parts = hive_parts(hive);
  if (c.root.get() != session->root || c.parts.size() != parts.size()) {
    drop_cached(hive.file);
    return PW_ERROR_GEN_FAILURE;
  }
  std::vector<std::string> sections(parts.size());
  std::vector<std::size_t> changed;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    sections[i] = format_hive(*session->root, "", parts[i].filter);
    if (sections[i] != c.parts[i].sections) changed.push_back(i);
  }
  for (std::size_t i : changed) {
    if (check_replaceable(parts[i].file) != 0) {
      drop_cached(hive.file);
      return PW_ERROR_ACCESS_DENIED;
    }
  }
  std::string boot = pw_boot_id();
  for (std::size_t i : changed) {
    std::string text = format_hive(*session->root, boot, parts[i].filter);
    uint32_t rc = write_part(hive, parts[i], text, &c.parts[i]);
    if (rc != 0) {
      drop_cached(hive.file);
      return rc;
    }
    c.parts[i].sections = sections[i];
  }
  return 0;
}

void hive_abandon(HiveSession* session) { drop_cached(session->hive.file); }

uint32_t hive_check_writable(const HiveFile& hive, const std::vector<std::string>& names) {
  return check_replaceable(hive_parts(hive)[part_of(hive, names)].file);
}

void hive_cache_flush() {
  for (auto& [file, c] : cache()) close_parts(&c);
  cache().clear();
}

}  // namespace pwreg
