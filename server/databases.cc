// Databases as directories of the data directory.
#include "server/databases.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/platform.h"

namespace fs = std::filesystem;

namespace {

// Keeps databases as directories below one data directory, and counts in the shared qvs_store who
// is using them. qvs_store_init has to run first, because the paths are built from the resolved
// data_dir it stores. A client's name passes through qvs_db_name, and the folded result is what
// create, open and drop work with. Open and drop check and change under store->mu, so a drop
// cannot slip in between another session's check and its count. The monitoring database is
// answered from code and has no directory.
const char* const kLoggingWords[] = {"none", "log", "buffered", "ansi"};

// Accepts 1 to QVS_DB_NAME_MAX ASCII letters, digits and underscores, not starting with a digit. A
// slash or dot cannot pass, so an accepted name stays a single path component below data_dir.
bool is_identifier(const std::string& s) {
  if (s.empty() || s.size() > QVS_DB_NAME_MAX) return false;
  auto c0 = static_cast<unsigned char>(s[0]);
  if (!std::isalpha(c0) && c0 != '_') return false;
  for (char ch : s) {
    auto c = static_cast<unsigned char>(ch);
    if (c >= 0x80 || (!std::isalnum(c) && c != '_')) return false;
  }
  return true;
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// An empty result means the path could not be resolved. It never equals the data_dir of an
// initialised store, so qvs_db_name can compare without a separate test.
std::string real_path(const std::string& path) {
  char buf[PATH_MAX];
  return ::realpath(path.c_str(), buf) != nullptr ? std::string(buf) : std::string();
}

std::string db_dir(const qvs_store& store, const std::string& name) {
  return store.data_dir + "/" + name + QVS_DB_SUFFIX;
}

bool is_monitor(const qvs_store& store, const std::string& name) {
  return store.kind == QVS_KIND_FULL && name == QVS_MONITOR_DB;
}

// Writes the description beside its final name and renames it into place.
int write_info(const std::string& dir, const qvs_db_info& info) {
  // The temporary file lies in the same directory because rename cannot cross file systems.
  // mkstemp replaces the X's in place and creates the file with mode 0600, which the final file
  // keeps.
  std::string tmp = dir + "/.qvdb.info.XXXXXX";
  int fd = ::mkstemp(tmp.data());
  if (fd < 0) return errno;
  std::string text = qvs_db_info_text(info);
  // The text is flushed to disk before the rename, so the final name does not come to stand for
  // data still unwritten.
  bool ok = pw_write_all(fd, text.data(), text.size()) && ::fsync(fd) == 0;
  // Saved at once, since close and unlink may change errno.
  int e = errno;
  ::close(fd);
  if (ok && ::rename(tmp.c_str(), (dir + "/" + QVS_DB_INFO).c_str()) == 0) return 0;
  if (ok) e = errno;
  ::unlink(tmp.c_str());
  // Zero means success to the caller, so a failure that left no errno is reported as EIO.
  return e != 0 ? e : EIO;
}

// False covers both a file that cannot be opened and one that does not parse; callers do not learn
// which.
bool read_info(const qvs_store& store, const std::string& name, qvs_db_info* info) {
  std::ifstream in(db_dir(store, name) + "/" + QVS_DB_INFO, std::ios::binary);
  if (!in) return false;
  std::stringstream text;
  text << in.rdbuf();
  return qvs_db_info_parse(text.str(), info);
}

// The database's directory is there (not a link) with or without its
// description.
bool dir_exists(const qvs_store& store, const std::string& name) {
  struct stat st {};
  return ::lstat(db_dir(store, name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string today() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[16];
  std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
  return buf;
}

}  // namespace

bool qvs_store_init(qvs_store* store, const std::string& data_dir, qvs_kind kind,
                    std::string* error) {
  if (data_dir.empty()) {
    *error = "no data directory given";
    return false;
  }
  // Only the last component is made, so the parent must exist. EEXIST also comes back for a plain
  // file, which the stat below sorts out.
  if (::mkdir(data_dir.c_str(), 0700) != 0 && errno != EEXIST) {
    *error = data_dir + ": " + std::strerror(errno);
    return false;
  }
  std::string real = real_path(data_dir);
  struct stat st {};
  if (real.empty() || ::stat(real.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    *error = data_dir + ": not a directory";
    return false;
  }
  if (::access(real.c_str(), R_OK | W_OK | X_OK) != 0) {
    *error = data_dir + ": " + std::strerror(errno);
    return false;
  }
  // The store is touched only after all the checks, so a false return leaves it as it was.
  store->data_dir = real;
  store->kind = kind;
  return true;
}

// With data_dir /srv/data on the file-based kind, /srv/data/../data/Stores splits into a directory
// that resolves to /srv/data and the base Stores, and gives stores. The failure carries the name
// as given, not the part cut from it.
bool qvs_db_name(const qvs_store& store, const std::string& given, std::string* name,
                 qvs_failure* failure) {
  std::string base = given;
  if (given.find('/') != std::string::npos) {
    std::size_t slash = given.rfind('/');
    if (store.kind != QVS_KIND_FILE || given[0] != '/') {
      *failure = qvs_fail(QVS_E_DB_NAME, given);
      return false;
    }
    // For a path such as /stores the part before the slash would be empty, so the root is put in.
    std::string dir = slash == 0 ? "/" : given.substr(0, slash);
    if (real_path(dir) != store.data_dir) {
      *failure = qvs_fail(QVS_E_DB_NOT_FOUND, given);
      return false;
    }
    base = given.substr(slash + 1);
  }
  if (!is_identifier(base)) {
    *failure = qvs_fail(QVS_E_DB_NAME, given);
    return false;
  }
  *name = lower(base);
  return true;
}

bool qvs_db_create(qvs_store* store, const std::string& name, const qvs_db_info& info,
                   qvs_failure* failure) {
  // Runs before anything is made on disk. A log_file holding a line break and logging=none would
  // add a second logging line, and the later line wins when the description is read.
  for (const std::string* field : {&info.owner, &info.created, &info.dbspace, &info.log_file})
    for (char c : *field)
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
        *failure = qvs_fail(QVS_E_DB_CREATE, name);  // a line of its own in the description
        return false;
      }
  // Refused on both kinds, also on the one where the monitoring database is not built in.
  if (name == QVS_MONITOR_DB) {
    *failure = qvs_fail(QVS_E_DB_MONITOR, name);
    return false;
  }
  std::string dir = db_dir(*store, name);
  std::lock_guard<std::mutex> g(store->mu);
  // mkdir tests for the name and claims it in one step. It also reports EEXIST for a directory or
  // file that is not a database.
  if (::mkdir(dir.c_str(), 0700) != 0) {
    if (errno == EEXIST) {
      *failure = qvs_fail(QVS_E_DB_EXISTS, name);
    } else {
      *failure = qvs_fail(QVS_E_DB_CREATE, name);
      failure->isam = static_cast<int16_t>(-errno);
    }
    return false;
  }
  qvs_db_info written = info;
  if (written.created.empty()) written.created = today();
  int e = write_info(dir, written);
  if (e != 0) {
    std::error_code ec;
    // Takes the half-made directory away so that the name can be used again; an error here is
    // ignored and the first one reported.
    fs::remove_all(dir, ec);
    *failure = qvs_fail(QVS_E_DB_CREATE, name);
    // The system error goes out negated: errno 13 becomes -13.
    failure->isam = static_cast<int16_t>(-e);
    return false;
  }
  return true;
}

bool qvs_db_open(qvs_store* store, const std::string& name, qvs_db_info* info,
                 qvs_failure* failure) {
  // Answered before the lock and without counting, so a matching qvs_db_close finds no entry and
  // does nothing.
  if (is_monitor(*store, name)) {
    *info = qvs_db_info{};
    info->owner = "quorvane";
    info->dbspace = QVS_ROOT_DBSPACE;
    return true;
  }
  std::lock_guard<std::mutex> g(store->mu);
  if (!dir_exists(*store, name)) {
    *failure = qvs_fail(QVS_E_DB_NOT_FOUND, name);
    return false;
  }
  if (!read_info(*store, name, info)) {
    *failure = qvs_fail(QVS_E_DB_READ, name);
    return false;
  }
  // Counted only once the description has been read, so a failed open needs no close.
  ++store->open_count[name];
  return true;
}

void qvs_db_close(qvs_store* store, const std::string& name) {
  std::lock_guard<std::mutex> g(store->mu);
  auto it = store->open_count.find(name);
  // The entry goes when its count reaches zero, because qvs_db_drop tests only whether there is
  // one. A name that is not open is ignored.
  if (it != store->open_count.end() && --it->second <= 0) store->open_count.erase(it);
}

void qvs_db_hold_rows(qvs_store* store, const std::string& name, int change) {
  std::lock_guard<std::mutex> g(store->mu);
  // The index makes a zero entry when there is none. Changes of 1, 1 and -1 leave 1, and another
  // -1 erases it, so an entry exists only while some session holds the lock.
  int& n = store->rows_held[name];
  n += change;
  if (n <= 0) store->rows_held.erase(name);
}

bool qvs_db_rows_held(qvs_store* store, const std::string& name) {
  std::lock_guard<std::mutex> g(store->mu);
  return store->rows_held.count(name) != 0;
}

bool qvs_db_take_turn(qvs_store* store, const std::string& name) {
  std::lock_guard<std::mutex> g(store->mu);
  // insert reports false when the name is already in the set; the call does not wait for the turn.
  return store->statement_turns.insert(name).second;
}

void qvs_db_give_turn(qvs_store* store, const std::string& name) {
  std::lock_guard<std::mutex> g(store->mu);
  // Nothing records who took the turn, so call this only after a successful qvs_db_take_turn, or
  // another statement loses its turn.
  store->statement_turns.erase(name);
}

// The answer may be out of date once the lock is released; to claim the turn, use the result of
// qvs_db_take_turn.
bool qvs_db_turn_taken(qvs_store* store, const std::string& name) {
  std::lock_guard<std::mutex> g(store->mu);
  return store->statement_turns.count(name) != 0;
}

bool qvs_db_drop(qvs_store* store, const std::string& name, qvs_failure* failure) {
  if (name == QVS_MONITOR_DB) {
    *failure = qvs_fail(is_monitor(*store, name) ? QVS_E_DB_MONITOR : QVS_E_DB_NOT_FOUND, name);
    return false;
  }
  // Static and atomic because stores have separate mutexes. With the process id it keeps the moved
  // names apart, as in .dropped.stores.4242.0, which lacks the .dbs ending and so is not listed.
  static std::atomic<unsigned> serial{0};
  std::string moved;
  {
    std::lock_guard<std::mutex> g(store->mu);
    qvs_db_info info;
    if (!dir_exists(*store, name)) {
      *failure = qvs_fail(QVS_E_DB_NOT_FOUND, name);
      return false;
    }
    // A directory without a readable description is left in place, not removed.
    if (!read_info(*store, name, &info)) {
      *failure = qvs_fail(QVS_E_DB_READ, name);
      return false;
    }
    if (store->open_count.count(name) != 0) {
      *failure = qvs_fail(QVS_E_DB_IN_USE, name);
      return false;
    }
    // Out of the way at once, so that the name is free while it is removed.
    moved = store->data_dir + "/.dropped." + name + "." + std::to_string(::getpid()) + "." +
            std::to_string(serial++);
    if (::rename(db_dir(*store, name).c_str(), moved.c_str()) != 0) {
      *failure = qvs_fail(QVS_E_DB_CREATE, name);
      failure->isam = static_cast<int16_t>(-errno);
      return false;
    }
  }
  std::error_code ec;
  // Done outside the lock, so that a large removal does not hold up other sessions. An error is
  // ignored, as the name is already free.
  fs::remove_all(moved, ec);
  return true;
}

std::vector<std::string> qvs_db_list(qvs_store* store) {
  std::vector<std::string> names;
  if (store->kind == QVS_KIND_FULL) names.push_back(QVS_MONITOR_DB);
  std::lock_guard<std::mutex> g(store->mu);
  std::error_code ec;
  const std::string suffix = QVS_DB_SUFFIX;
  // If the directory cannot be opened, ec takes the error and the loop does not run.
  for (const fs::directory_entry& e : fs::directory_iterator(store->data_dir, ec)) {
    std::string file = e.path().filename().string();
    // The length test also turns away a file called just .dbs, whose name would be empty.
    if (file.size() <= suffix.size() ||
        file.compare(file.size() - suffix.size(), suffix.size(), suffix) != 0)
      continue;
    std::string name = file.substr(0, file.size() - suffix.size());
    std::error_code sc;
    qvs_db_info info;
    // Names with capitals are left out because qvs_db_name folds to lower case and could not reach
    // them. symlink_status does not follow links, in line with dir_exists.
    if (is_identifier(name) && name == lower(name) && e.symlink_status(sc).type() ==
                                                           fs::file_type::directory &&
        read_info(*store, name, &info))
      names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

bool qvs_db_logged(const qvs_db_info& info) { return info.logging != QVS_LOG_NONE; }

// ANSI logging sets the logged bit as well, so on the full kind it gives 1 + 2 + 4 = 7.
int16_t qvs_db_flags(const qvs_db_info& info, qvs_kind kind) {
  int16_t f = 0;
  if (qvs_db_logged(info)) f |= QVS_DBF_LOGGED;
  if (info.logging == QVS_LOG_ANSI) f |= QVS_DBF_ANSI;
  if (kind == QVS_KIND_FULL) f |= QVS_DBF_FULL;
  return f;
}

std::string qvs_db_info_text(const qvs_db_info& info) {
  std::string t = "# A database of the dalvq server stand-in.\nversion=1\n";
  // The enum value is the index, so kLoggingWords must keep the order of qvs_logging.
  t += std::string("logging=") + kLoggingWords[info.logging] + "\n";
  t += "owner=" + info.owner + "\n";
  t += "created=" + info.created + "\n";
  t += "dbspace=" + info.dbspace + "\n";
  t += "logfile=" + info.log_file + "\n";
  return t;
}

bool qvs_db_info_parse(const std::string& text, qvs_db_info* info) {
  *info = qvs_db_info{};
  bool version = false, logging = false;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    // Only the first equals sign divides the line, so a value may contain more of them.
    std::size_t eq = line.find('=');
    if (eq == std::string::npos) return false;
    std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    if (key == "version") {
      if (value != "1") return false;
      version = true;
    } else if (key == "logging") {
      for (int i = 0; i < 4; ++i)
        if (value == kLoggingWords[i]) {
          info->logging = static_cast<qvs_logging>(i);
          logging = true;
        }
      if (!logging) return false;
    } else if (key == "owner") {
      info->owner = value;
    } else if (key == "created") {
      info->created = value;
    } else if (key == "dbspace") {
      info->dbspace = value;
    } else if (key == "logfile") {
      info->log_file = value;
    }
  }
  // Unknown keys are passed over and the other fields may be missing, but these two must be there.
  // On false, info may be partly filled.
  return version && logging;
}
