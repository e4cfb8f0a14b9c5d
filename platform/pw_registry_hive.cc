// Hive files of the registry store: where they lie, locking between processes,
// the parsed cache, and replacing a hive through a temporary file and rename.
//
//   R/local/HKLM.reg            this machine's HKEY_LOCAL_MACHINE
//   R/local/HKCU/<login>.reg    HKEY_CURRENT_USER of each login (0600 in 0700)
//   R/remote/<NAME>/HKLM.reg    another machine's HKEY_LOCAL_MACHINE
//   R/remote/<NAME>/state       optional: "down" or "deny"
//
// A hive is only ever replaced by rename, never written in place. The cache
// keeps the loaded file open, so its inode number cannot be reused while the
// cache relies on it to notice a change.
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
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
std::string root_override;

struct CachedHive {
  std::unique_ptr<Key> root;
  bool exists = false;
  int fd = -1;
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  timespec mtim{};
  std::string boot;  // boot id current when loaded
};

std::map<std::string, CachedHive>& cache() {
  static auto* hives = new std::map<std::string, CachedHive>();  // never destroyed
  return *hives;
}

void drop_cached(const std::string& file) {
  auto it = cache().find(file);
  if (it == cache().end()) return;
  if (it->second.fd >= 0) close(it->second.fd);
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

uint32_t ensure_hive_dir(const HiveFile& hive) {
  std::string dir = parent_dir(hive.file);
  if (hive.per_user) {
    uint32_t rc = make_dirs(parent_dir(dir), 0755);
    if (rc != 0) return rc;
    return make_dirs(dir, 0700);
  }
  return make_dirs(dir, 0755);
}

std::string login_name() {
  char buf[4096];
  struct passwd pw;
  struct passwd* found = nullptr;
  uid_t uid = geteuid();
  if (getpwuid_r(uid, &pw, buf, sizeof buf, &found) == 0 && found != nullptr &&
      found->pw_name[0] != '\0' && std::string(found->pw_name).find('/') == std::string::npos)
    return found->pw_name;
  return "uid" + std::to_string(uid);
}

bool machine_name_ok(const std::string& name) {
  if (name.empty() || name[0] == '.') return false;
  for (char c : name)
    if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20) return false;
  return true;
}

bool same_file(const CachedHive& c, const struct stat& st) {
  return c.exists && c.dev == st.st_dev && c.ino == st.st_ino && c.size == st.st_size &&
         c.mtim.tv_sec == st.st_mtim.tv_sec && c.mtim.tv_nsec == st.st_mtim.tv_nsec;
}

void remember_file(CachedHive* c, int fd, const struct stat& st) {
  if (c->fd >= 0) close(c->fd);
  c->fd = fd;
  c->exists = true;
  c->dev = st.st_dev;
  c->ino = st.st_ino;
  c->size = st.st_size;
  c->mtim = st.st_mtim;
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

uint32_t write_all(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return pw_w32_from_errno(errno);
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

// Loads the hive into the cache unless the cached copy is current.
uint32_t load_hive(const HiveFile& hive, Key** root) {
  std::string boot = pw_boot_id();
  CachedHive& c = cache()[hive.file];
  struct stat st;
  if (stat(hive.file.c_str(), &st) != 0) {
    if (errno != ENOENT) return pw_w32_from_errno(errno);
    if (c.root == nullptr || c.exists) {
      if (c.fd >= 0) close(c.fd);
      c = CachedHive();
      c.root = std::make_unique<Key>();
    }
    c.boot = boot;
    *root = c.root.get();
    return 0;
  }
  if (c.root != nullptr && same_file(c, st) && c.boot == boot) {
    *root = c.root.get();
    return 0;
  }
  int fd = open(hive.file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return pw_w32_from_errno(errno);
  std::string text;
  uint32_t rc = fstat(fd, &st) == 0 ? read_all(fd, &text) : pw_w32_from_errno(errno);
  auto tree = std::make_unique<Key>();
  std::string file_boot, error;
  if (rc == 0 && !parse_hive(text, tree.get(), &file_boot, &error)) rc = PW_ERROR_BADDB;
  if (rc != 0) {
    close(fd);
    drop_cached(hive.file);
    return rc;
  }
  if (file_boot != boot) drop_volatile(tree.get());
  c.root = std::move(tree);
  c.boot = boot;
  remember_file(&c, fd, st);
  *root = c.root.get();
  return 0;
}

}  // namespace

void store_lock() { store_mutex.lock(); }
void store_unlock() { store_mutex.unlock(); }

std::string store_root() {
  if (!root_override.empty()) return root_override;
  const char* env = std::getenv("QVREG_ROOT");
  if (env != nullptr && *env != '\0') return env;
  return pw_quorvanedir() + "/registry";
}

void set_store_root(const char* path) {
  root_override = path != nullptr ? path : "";
  hive_cache_flush();
}

std::string find_machine_dir(const std::string& name) {
  if (!machine_name_ok(name)) return "";
  std::string base = store_root() + "/remote";
  DIR* dir = opendir(base.c_str());
  if (dir == nullptr) return "";
  std::string found, folded = fold(name);
  while (struct dirent* e = readdir(dir)) {
    std::string entry = e->d_name;
    if (entry == name) {
      found = entry;
      break;
    }
    if (found.empty() && fold(entry) == folded) found = entry;
  }
  closedir(dir);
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
  out->per_user = false;
  switch (hive.kind) {
    case HiveName::LOCAL_MACHINE:
      out->file = root + "/local/HKLM.reg";
      return 0;
    case HiveName::CURRENT_USER:
      out->file = root + "/local/HKCU/" + login_name() + ".reg";
      out->per_user = true;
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
      return 0;
    }
  }
  return PW_ERROR_INVALID_PARAMETER;
}

HiveSession::~HiveSession() {
  if (lock_fd >= 0) close(lock_fd);  // releases the flock
}

uint32_t hive_begin(const HiveFile& hive, bool writing, HiveSession* session) {
  session->hive = hive;
  session->writing = writing;
  std::string lock_file = hive.file + ".lock";
  if (writing) {
    uint32_t rc = ensure_hive_dir(hive);
    if (rc != 0) return rc;
    int fd = open(lock_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, hive.per_user ? 0600 : 0644);
    if (fd < 0) return pw_w32_from_errno(errno);
    session->lock_fd = fd;
    while (flock(fd, LOCK_EX) != 0)
      if (errno != EINTR) return pw_w32_from_errno(errno);
  } else {
    // Readers always see a whole file, since writers rename; the shared lock
    // only keeps them off a hive in the middle of a change.
    int fd = open(lock_file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
      session->lock_fd = fd;
      while (flock(fd, LOCK_SH) != 0)
        if (errno != EINTR) return pw_w32_from_errno(errno);
    }
  }
  return load_hive(hive, &session->root);
}

uint32_t hive_commit(HiveSession* session) {
  const HiveFile& hive = session->hive;
  CachedHive& c = cache()[hive.file];
  std::string text = format_hive(*session->root, pw_boot_id());
  mode_t mode = hive.per_user ? 0600 : 0644;
  struct stat old;
  if (!hive.per_user && stat(hive.file.c_str(), &old) == 0) mode = old.st_mode & 0777;
  std::string tmp = hive.file + ".tmp." + std::to_string(getpid());
  int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0 && errno == EEXIST) {
    // Left behind by a dead process of the same id; only lock holders write it.
    unlink(tmp.c_str());
    fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  }
  if (fd < 0) {
    uint32_t rc = pw_w32_from_errno(errno);
    drop_cached(hive.file);
    return rc;
  }
  uint32_t rc = fchmod(fd, mode) == 0 ? write_all(fd, text) : pw_w32_from_errno(errno);
  if (rc == 0 && fdatasync(fd) != 0) rc = pw_w32_from_errno(errno);
  if (rc == 0 && rename(tmp.c_str(), hive.file.c_str()) != 0) rc = pw_w32_from_errno(errno);
  struct stat st;
  if (rc == 0 && fstat(fd, &st) != 0) rc = pw_w32_from_errno(errno);
  if (rc != 0) {
    close(fd);
    unlink(tmp.c_str());
    drop_cached(hive.file);
    return rc;
  }
  remember_file(&c, fd, st);
  return 0;
}

void hive_abandon(HiveSession* session) { drop_cached(session->hive.file); }

uint32_t hive_check_writable(const HiveFile& hive) {
  std::string path = hive.file;
  while (access(path.c_str(), F_OK) != 0) {
    std::string parent = parent_dir(path);
    if (parent == path) break;
    path = parent;
  }
  if (faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) return PW_ERROR_ACCESS_DENIED;
  return 0;
}

void hive_cache_flush() {
  for (auto& [file, c] : cache())
    if (c.fd >= 0) close(c.fd);
  cache().clear();
}

}  // namespace pwreg
