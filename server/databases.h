// Databases as files: a database is the directory <data>/<name>.dbs holding
// its description (qvdb.info) and, with the engine, its SQLite file
// (data.sqlite3). The monitoring database is built in and has no directory.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "server/errors.h"
#include "server/server.h"

enum qvs_logging { QVS_LOG_NONE = 0, QVS_LOG_UNBUFFERED, QVS_LOG_BUFFERED, QVS_LOG_ANSI };

inline constexpr const char* QVS_MONITOR_DB = "dadevuvuz";
inline constexpr const char* QVS_ROOT_DBSPACE = "rootdbs";
inline constexpr const char* QVS_DB_SUFFIX = ".dbs";
inline constexpr const char* QVS_DB_INFO = "qvdb.info";
inline constexpr const char* QVS_DB_FILE = "data.sqlite3";
enum : std::size_t { QVS_DB_NAME_MAX = 128 };

// Database flags: the warning word of a completion that opens a database
// and of the connection response.
enum : int16_t { QVS_DBF_LOGGED = 0x01, QVS_DBF_ANSI = 0x02, QVS_DBF_FULL = 0x04 };

struct qvs_db_info {
  qvs_logging logging = QVS_LOG_NONE;
  std::string owner;    // the creator's login name, its first 8 characters
  std::string created;  // YYYY-MM-DD
  std::string dbspace;  // full kind
  std::string log_file; // file-based kind: the log file named at creation
};

// The data directory of one server, and which databases sessions have open.
struct qvs_store {
  std::string data_dir;  // absolute, without symbolic links
  qvs_kind kind = QVS_KIND_FULL;
  std::mutex mu;
  std::map<std::string, int> open_count;
  // Sessions whose rows put (without log) hold a database's write lock,
  // which they give up at the end of the put when another asks for it.
  std::map<std::string, int> rows_held;
  // Databases a statement outside a transaction is writing: one at a time.
  std::set<std::string> statement_turns;
};

// Makes the data directory when it does not exist (mode 0700) and fills the
// store; false with a message when it cannot be used.
bool qvs_store_init(qvs_store* store, const std::string& data_dir, qvs_kind kind,
                    std::string* error);

// The database name of a name as a client gives it: an identifier, folded to
// lower case; on the file-based kind also an absolute path whose directory is
// the data directory.
bool qvs_db_name(const qvs_store& store, const std::string& given, std::string* name,
                 qvs_failure* failure);

bool qvs_db_create(qvs_store* store, const std::string& name, const qvs_db_info& info,
                   qvs_failure* failure);
// Opens a database for a session (counted until qvs_db_close).
bool qvs_db_open(qvs_store* store, const std::string& name, qvs_db_info* info,
                 qvs_failure* failure);
void qvs_db_close(qvs_store* store, const std::string& name);
// A session's rows put take (1) or give up (-1) the database's write lock;
// whether some session's do hold it.
void qvs_db_hold_rows(qvs_store* store, const std::string& name, int change);
bool qvs_db_rows_held(qvs_store* store, const std::string& name);
// A statement outside a transaction takes the database's turn to write
// (false: another statement has it) and gives it back at its end.
bool qvs_db_take_turn(qvs_store* store, const std::string& name);
void qvs_db_give_turn(qvs_store* store, const std::string& name);
bool qvs_db_turn_taken(qvs_store* store, const std::string& name);
// Drops a database no session has open.
bool qvs_db_drop(qvs_store* store, const std::string& name, qvs_failure* failure);
// The databases of the server, sorted.
std::vector<std::string> qvs_db_list(qvs_store* store);

int16_t qvs_db_flags(const qvs_db_info& info, qvs_kind kind);
bool qvs_db_logged(const qvs_db_info& info);

// The description file's text and its reading.
std::string qvs_db_info_text(const qvs_db_info& info);
bool qvs_db_info_parse(const std::string& text, qvs_db_info* info);
