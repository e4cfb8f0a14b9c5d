// The built-in monitoring database: a memory database of each engine that
// asks for it, made with the catalog and the tables of dbspaces and
// databases as the store has them when it is made.
#include <sys/stat.h>

#include <string>

#include "server/engine_internal.h"
#include "values/values.h"

namespace {

const char* const kMonitorTables[] = {
    "create table sysdbstab (name char(18), dbsnum integer, flags integer, nchunks integer, "
    "created integer, owner char(8))",
    "create table sysdatabases (name char(128), partnum integer, owner char(8), created date, "
    "is_logging smallint, is_buff_log smallint, is_ansi smallint)",
};

// Goes through the engine's own prepare and execute, where fill hands its SQL to SQLite. The
// prepared statement is freed whether or not it ran well.
bool run_text(qvs_engine* e, const std::string& text, qvs_failure* failure) {
  qvs_prepared* p = nullptr;
  qvs_statement_info info;
  if (!qvs_engine_prepare(e, text, &p, &info, failure)) return false;
  qvs_exec_result r;
  bool ok = qvs_engine_execute(p, &r, failure);
  qvs_engine_free(p);
  return ok;
}

// Binds the values in the form they are stored in: a date as its day number, the logging columns
// as 1 or 0.
bool fill(qvs_engine* e, qvs_failure* failure) {
  struct stat st {};
  int64_t created = ::stat(e->store->data_dir.c_str(), &st) == 0 ? st.st_mtime : 0;
  if (!qvs_sql_run(e,
                   "INSERT INTO sysdbstab (name, dbsnum, flags, nchunks, created, owner) "
                   "VALUES (?1, 1, 0, 1, ?2, ?3)",
                   {qvs_sql_text(QVS_ROOT_DBSPACE), qvs_sql_int(created),
                    qvs_sql_text(QVS_CATALOG_OWNER)},
                   failure))
    return false;
  int n = 0;
  for (const std::string& name : qvs_db_list(e->store)) {
    // Counts the databases skipped below too, so partnum can have gaps; the first gets (1 << 20) |
    // 1 = 1048577.
    ++n;
    qvs_db_info info;
    qvs_failure ignored;
    // The monitoring database is not opened here, and its info keeps the defaults apart from the
    // owner. Another is opened just to read its info and closed at once; one that fails to open is
    // left out without failing the build.
    if (name != QVS_MONITOR_DB) {
      if (!qvs_db_open(e->store, name, &info, &ignored)) continue;
      qvs_db_close(e->store, name);
    } else {
      info.owner = QVS_CATALOG_OWNER;
    }
    mdy_date mdy{};
    int32_t day = 0;
    // Read by position: 2024-03-15 gives 2024, 3 and 15. Text of another length, or a date that
    // does not convert, leaves day 0.
    if (info.created.size() == 10) {
      mdy.year = static_cast<int16_t>(std::atoi(info.created.substr(0, 4).c_str()));
      mdy.month = static_cast<int16_t>(std::atoi(info.created.substr(5, 2).c_str()));
      mdy.day = static_cast<int16_t>(std::atoi(info.created.substr(8, 2).c_str()));
      if (mdy_to_day_number(&mdy, &day) != 0) day = 0;
    }
    if (!qvs_sql_run(e,
                     "INSERT INTO sysdatabases (name, partnum, owner, created, is_logging, "
                     "is_buff_log, is_ansi) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
                     {qvs_sql_text(name), qvs_sql_int((int64_t{1} << 20) | n),
                      qvs_sql_text(info.owner), qvs_sql_int(day),
                      qvs_sql_int(qvs_db_logged(info) ? 1 : 0),
                      qvs_sql_int(info.logging == QVS_LOG_BUFFERED ? 1 : 0),
                      qvs_sql_int(info.logging == QVS_LOG_ANSI ? 1 : 0)},
                     failure))
      return false;
  }
  return true;
}

}  // namespace

bool qvs_monitor_build(qvs_engine* e, qvs_failure* failure) {
  if (!qvs_sql_exec(e, "BEGIN", failure)) return false;
  bool ok = qvs_catalog_create(e, failure);
  for (const char* text : kMonitorTables) {
    if (!ok) break;
    // The tables are created under the catalog's owner; the session's context comes back even when
    // the statement fails.
    qvs_engine_context saved = e->ctx;
    e->ctx.owner = QVS_CATALOG_OWNER;
    ok = run_text(e, text, failure);
    e->ctx = saved;
  }
  ok = ok && fill(e, failure);
  if (!ok) {
    // Run on SQLite directly, so failure keeps the error that stopped the build.
    sqlite3_exec(e->db, "ROLLBACK", nullptr, nullptr, nullptr);
    return false;
  }
  return qvs_sql_exec(e, "COMMIT", failure);
}
