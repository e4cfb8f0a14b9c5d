// A session's SQLite connection to one database: creating the file with its
// catalog, opening it with the logging mode's durability, other databases
// attached by name, and SQLite's errors as the system's.
#include <strings.h>
#include <sys/stat.h>

#include <cerrno>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "platform/platform.h"
#include "server/engine_internal.h"
#include "server/forms_decimal.h"
#include "server/forms_time.h"
#include "server/sql_functions.h"

namespace {

// The longest a session waits for a lock when it asked to wait without end:
// the lock error then, never a hang.
constexpr int32_t kLongestWaitMs = 30000;
// The longest an open waits for a session that is finishing with the file.
constexpr int32_t kOpenWaitMs = 5000;

std::string db_path(const qvs_store* store, const std::string& name) {
  return store->data_dir + "/" + name + QVS_DB_SUFFIX + "/" + QVS_DB_FILE;
}

// The OS error behind SQLite's last failure as an ISAM code, 0 for none.
int16_t os_error(qvs_engine* e) {
  return static_cast<int16_t>(e->db != nullptr ? -qvs_os_error_number(sqlite3_system_errno(e->db))
                                               : 0);
}

// The longest a session that does not wait for locks waits for the rows
// put of another that hold the lock: their session commits them at the end
// of its put, or after a short wait for its next one (QVS_ROWS_IDLE_MS).
constexpr int32_t kRowsHeldWaitMs = 50;

// The longest a statement that does not wait for locks waits for the turn
// of another statement outside a transaction, and the steps it looks again
// at: even ones, since such turns follow each other closely when many
// sessions write, and steps that grow would lose the turn to each newcomer.
constexpr int32_t kTurnWaitMs = 1000;
constexpr int32_t kTurnStepMs = 1;

std::atomic<uint64_t> lock_waits{0};

qvs_failure locked(const qvs_engine* e) {
  qvs_failure f = qvs_fail(QVS_E_LOCKED);
  f.isam = e->ctx.lock_wait_ms != 0 ? QVS_ISAM_LOCK_TIMEOUT : QVS_ISAM_LOCKED;
  return f;
}

bool interrupted(const qvs_engine* e) {
  return e->ctx.interrupted != nullptr && e->ctx.interrupted(e->ctx.interrupt_arg);
}

// One step of a wait for a lock, on the platform's clock: steps that grow to
// 100 ms, until limit_ms have passed (the steps of SQLite's own busy
// timeout); 0 once they have.
int lock_step(int32_t limit_ms, int count) {
  static constexpr int32_t steps[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};
  static constexpr int32_t before[] = {0, 1, 3, 8, 18, 33, 53, 78, 103, 128, 178, 228};
  constexpr int last = static_cast<int>(std::size(steps)) - 1;
  int64_t step = steps[count < last ? count : last];
  int64_t waited = count < last ? before[count] : before[last] + step * (count - last);
  if (waited + step > limit_ms) step = limit_ms - waited;
  if (step <= 0) return 0;
  pw_clock()->sleep_ms(step);
  return 1;
}

// SQLite's wait for a lock, up to the session's lock wait (limit, in ms).
int wait_for_lock(void* limit, int count) {
  lock_waits.fetch_add(1, std::memory_order_relaxed);
  return lock_step(static_cast<int32_t>(reinterpret_cast<intptr_t>(limit)), count);
}

// A session that does not wait for locks: only for another's statement
// outside a transaction (a transaction's first write), and for rows put
// that hold the lock.
int wait_for_short_holds(void* engine, int count) {
  lock_waits.fetch_add(1, std::memory_order_relaxed);
  auto* e = static_cast<qvs_engine*>(engine);
  if (e->store == nullptr) return 0;
  if (!e->statement_turn && qvs_db_turn_taken(e->store, e->name)) {
    if (count >= kTurnWaitMs / kTurnStepMs) return 0;
    pw_clock()->sleep_ms(kTurnStepMs);
    return 1;
  }
  if (!qvs_db_rows_held(e->store, e->name)) return 0;
  return lock_step(kRowsHeldWaitMs, count);
}

// Waits up to ms milliseconds for a lock; 0 not at all.
void set_lock_wait(qvs_engine* e, int32_t ms) {
  if (e->busy_ms == ms) return;
  e->busy_ms = ms;
  if (ms <= 0) {
    sqlite3_busy_handler(e->db, wait_for_short_holds, e);
    return;
  }
  sqlite3_busy_handler(e->db, wait_for_lock, reinterpret_cast<void*>(static_cast<intptr_t>(ms)));
}

}  // namespace

bool qvs_engine_take_turn(qvs_engine* e, qvs_failure* failure) {
  if (e->store == nullptr) return true;
  int32_t limit = e->ctx.lock_wait_ms;
  if (limit == 0) limit = kTurnWaitMs;
  if (limit < 0 || limit > kLongestWaitMs) limit = kLongestWaitMs;
  for (int32_t waited = 0;; waited += kTurnStepMs) {
    if (qvs_db_take_turn(e->store, e->name)) {
      e->statement_turn = true;
      return true;
    }
    if (waited >= limit) {
      *failure = locked(e);
      return false;
    }
    if (interrupted(e)) {
      *failure = qvs_fail(QVS_E_INTERRUPTED);
      return false;
    }
    lock_waits.fetch_add(1, std::memory_order_relaxed);
    pw_clock()->sleep_ms(kTurnStepMs);
  }
}

void qvs_engine_give_turn(qvs_engine* e) {
  if (!e->statement_turn) return;
  qvs_db_give_turn(e->store, e->name);
  e->statement_turn = false;
}

namespace {

void apply_lock_wait(qvs_engine* e) {
  int32_t ms = e->ctx.lock_wait_ms;
  if (ms < 0 || ms > kLongestWaitMs) ms = kLongestWaitMs;
  set_lock_wait(e, ms);
}

bool connect(qvs_engine* e, const std::string& path, int flags, qvs_failure* failure) {
  // A connection serves one session's thread: SQLite need not lock it for
  // each call (sqlite3_interrupt takes no lock either way).
  int rc = sqlite3_open_v2(path.c_str(), &e->db, flags | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX,
                           nullptr);
  if (rc != SQLITE_OK) {
    *failure = qvs_fail(QVS_E_ENGINE, e->name);
    failure->isam = os_error(e);
    return false;
  }
  sqlite3_extended_result_codes(e->db, 1);
  const bool logged = qvs_db_logged(e->info);
  std::string pragmas = std::string("PRAGMA journal_mode = WAL; PRAGMA synchronous = ") +
                        (logged ? "FULL" : "NORMAL") +
                        "; PRAGMA case_sensitive_like = ON; PRAGMA foreign_keys = OFF; PRAGMA legacy_alter_table = ON;";
  // Opening waits out a session that is still finishing (its rollback, or the
  // checkpoint of its close); the session's own lock wait applies afterwards.
  e->busy_ms = -1;  // a new connection: none set yet
  set_lock_wait(e, kOpenWaitMs);
  if (!qvs_sql_exec(e, pragmas, failure)) return false;
  apply_lock_wait(e);
  if (!qvs_register_functions(e->db, &e->ctx) || !qvs_register_time_functions(e->db) ||
      !qvs_register_engine_functions(e)) {
    *failure = qvs_fail(QVS_E_ENGINE, e->name);
    return false;
  }
  return true;
}

// The column name of a NOT NULL failure's text ("... failed: t.c").
std::string failed_column(const char* message) {
  std::string m = message != nullptr ? message : "";
  std::size_t dot = m.rfind('.');
  return dot == std::string::npos ? std::string() : m.substr(dot + 1);
}

}  // namespace

qvs_failure qvs_sql_failure(qvs_engine* e, int rc) {
  const char* message = sqlite3_errmsg(e->db);
  int status = qvs_function_status(message);
  if (status != 0) return qvs_fail(qvs_value_error(status));
  // SQLite's parser holds less nesting than the translator's bound.
  if (std::strcmp(message, "parser stack overflow") == 0) return qvs_fail(QVS_E_NESTING);
  int ext = sqlite3_extended_errcode(e->db);
  switch (ext) {
    case SQLITE_CONSTRAINT_NOTNULL:
      return qvs_fail(QVS_E_NOT_NULL, failed_column(message));
    case SQLITE_CONSTRAINT_UNIQUE:
    case SQLITE_CONSTRAINT_PRIMARYKEY:
      return qvs_fail(QVS_E_DUPLICATE);
    case SQLITE_CONSTRAINT_CHECK:
      return qvs_fail(QVS_E_CHECK);
    default:
      break;
  }
  if ((rc & 0xFF) == SQLITE_INTERRUPT) return qvs_fail(QVS_E_INTERRUPTED);
  if ((rc & 0xFF) == SQLITE_BUSY || (rc & 0xFF) == SQLITE_LOCKED) return locked(e);
  qvs_failure f = qvs_fail(QVS_E_ENGINE, sqlite3_errstr(rc));
  f.isam = os_error(e);
  return f;
}

bool qvs_sql_exec(qvs_engine* e, const std::string& sql, qvs_failure* failure) {
  int rc = sqlite3_exec(e->db, sql.c_str(), nullptr, nullptr, nullptr);
  if (rc == SQLITE_OK) return true;
  *failure = qvs_sql_failure(e, rc);
  return false;
}

namespace {

bool bind_all(sqlite3_stmt* st, const std::vector<qvs_sql_value>& args) {
  for (std::size_t i = 0; i < args.size(); ++i)
    if (qvs_sql_bind(st, static_cast<int>(i + 1), args[i]) != SQLITE_OK) return false;
  return true;
}

}  // namespace

int qvs_sql_bind(sqlite3_stmt* st, int param, const qvs_sql_value& v, bool kept) {
  sqlite3_destructor_type copy = kept ? SQLITE_STATIC : SQLITE_TRANSIENT;
  switch (v.kind) {
    case SQLITE_INTEGER:
      return sqlite3_bind_int64(st, param, v.integer);
    case SQLITE_FLOAT:
      return sqlite3_bind_double(st, param, v.real);
    case SQLITE_TEXT:
      return sqlite3_bind_text64(st, param, v.bytes.data(), v.bytes.size(), copy, SQLITE_UTF8);
    case SQLITE_BLOB:
      return sqlite3_bind_blob64(st, param, v.bytes.data(), v.bytes.size(), copy);
    default:
      return sqlite3_bind_null(st, param);
  }
}

void qvs_sql_result(sqlite3_context* ctx, const qvs_sql_value& v) {
  switch (v.kind) {
    case SQLITE_INTEGER:
      sqlite3_result_int64(ctx, v.integer);
      break;
    case SQLITE_FLOAT:
      sqlite3_result_double(ctx, v.real);
      break;
    case SQLITE_TEXT:
      sqlite3_result_text64(ctx, v.bytes.data(), v.bytes.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
      break;
    case SQLITE_BLOB:
      sqlite3_result_blob64(ctx, v.bytes.data(), v.bytes.size(), SQLITE_TRANSIENT);
      break;
    default:
      sqlite3_result_null(ctx);
      break;
  }
}

bool qvs_sql_run(qvs_engine* e, const std::string& sql, const std::vector<qvs_sql_value>& args,
                 qvs_failure* failure) {
  qvs_sql_stmt st;
  int rc = qvs_sql_prepare(e, sql, &st);
  if (rc == SQLITE_OK && !bind_all(st.st, args)) rc = SQLITE_RANGE;
  if (rc == SQLITE_OK) {
    do rc = sqlite3_step(st.st);
    while (rc == SQLITE_ROW);
    if (rc == SQLITE_DONE) rc = SQLITE_OK;
  }
  if (rc != SQLITE_OK) *failure = qvs_sql_failure(e, rc);
  return rc == SQLITE_OK;
}

bool qvs_sql_int_query(qvs_engine* e, const std::string& sql,
                       const std::vector<qvs_sql_value>& args, int64_t* value) {
  qvs_sql_stmt st;
  if (qvs_sql_prepare(e, sql, &st) != SQLITE_OK || !bind_all(st.st, args) ||
      sqlite3_step(st.st) != SQLITE_ROW)
    return false;
  *value = sqlite3_column_int64(st.st, 0);
  return true;
}

qvs_sql_value qvs_sql_int(int64_t v) {
  qvs_sql_value s;
  s.kind = SQLITE_INTEGER;
  s.integer = v;
  return s;
}

qvs_sql_value qvs_sql_text(const std::string& v) {
  qvs_sql_value s;
  s.kind = SQLITE_TEXT;
  s.bytes = v;
  return s;
}

std::string qvs_sql_ident(const std::string& name) {
  std::string s = "\"";
  for (char c : name) {
    if (c == '"') s += '"';
    s += c;
  }
  return s + "\"";
}

std::string qvs_sql_string(const std::string& text) {
  std::string s = "'";
  for (char c : text) {
    if (c == '\'') s += '\'';
    s += c;
  }
  return s + "'";
}

bool qvs_engine_create_db(qvs_store* store, const std::string& name, const qvs_db_info& info,
                          const qvs_engine_context& ctx, qvs_failure* failure) {
  qvs_engine e;
  e.store = store;
  e.name = name;
  e.info = info;
  e.ctx = ctx;
  bool ok = connect(&e, db_path(store, name),
                    SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_EXCLUSIVE, failure) &&
            qvs_sql_exec(&e, "BEGIN", failure) && qvs_catalog_create(&e, failure) &&
            qvs_sql_exec(&e, "COMMIT", failure);
  qvs_sql_forget(&e);
  sqlite3_close_v2(e.db);
  return ok;
}

namespace {

// Steps of the SQLite machine between two looks for the client's interrupt.
constexpr int kInterruptCheckSteps = 20000;

int interrupt_check(void* arg) { return interrupted(static_cast<qvs_engine*>(arg)) ? 1 : 0; }

}  // namespace

bool qvs_engine_open(qvs_store* store, const std::string& name, const qvs_db_info& info,
                     const qvs_engine_context& ctx, qvs_engine** engine, qvs_failure* failure) {
  auto* e = new qvs_engine;
  e->store = store;
  e->name = name;
  e->info = info;
  e->ctx = ctx;
  bool monitor = name == QVS_MONITOR_DB && store->kind == QVS_KIND_FULL;
  // A database made before it had an engine file gets one, with its catalog.
  struct stat st {};
  if (!monitor && ::stat(db_path(store, name).c_str(), &st) != 0 && errno == ENOENT &&
      !qvs_engine_create_db(store, name, info, ctx, failure)) {
    delete e;
    return false;
  }
  bool ok = monitor ? connect(e, ":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, failure) &&
                          qvs_monitor_build(e, failure)
                    : connect(e, db_path(store, name), SQLITE_OPEN_READWRITE, failure);
  if (!ok) {
    if (failure->id == QVS_E_ENGINE) failure->argument = name;
    qvs_sql_forget(e);
    sqlite3_close_v2(e->db);
    delete e;
    return false;
  }
  sqlite3_progress_handler(e->db, kInterruptCheckSteps, interrupt_check, e);
  *engine = e;
  return true;
}

void qvs_engine_close(qvs_engine* engine) {
  if (engine == nullptr) return;
  qvs_engine_batch_uncount(engine);
  sqlite3_progress_handler(engine->db, 0, nullptr, nullptr);
  while (!engine->prepared.empty()) qvs_engine_free(engine->prepared.back());
  qvs_cache_close(engine);
  if (!sqlite3_get_autocommit(engine->db))
    sqlite3_exec(engine->db, "ROLLBACK", nullptr, nullptr, nullptr);
  qvs_sql_forget(engine);
  sqlite3_close_v2(engine->db);
  for (const std::string& name : engine->attached) qvs_db_close(engine->store, name);
  delete engine;
}

qvs_engine_context* qvs_engine_ctx(qvs_engine* engine) { return &engine->ctx; }

void qvs_engine_interrupt(qvs_engine* engine) { sqlite3_interrupt(engine->db); }

uint64_t qvs_engine_lock_waits() { return lock_waits.load(std::memory_order_relaxed); }

void qvs_engine_set_lock_wait(qvs_engine* e, int32_t ms) {
  e->ctx.lock_wait_ms = ms;
  apply_lock_wait(e);
}

bool qvs_engine_attach(qvs_engine* e, const std::string& database, std::string* schema,
                       qvs_failure* failure) {
  std::string name;
  if (!qvs_db_name(*e->store, database, &name, failure)) return false;
  if (name == e->name) {
    *schema = "main";
    return true;
  }
  *schema = name;
  if (std::find(e->attached.begin(), e->attached.end(), name) != e->attached.end()) return true;
  if (name == QVS_MONITOR_DB && e->store->kind == QVS_KIND_FULL) {
    // Made on a connection of its own, then copied into a memory database
    // attached to this one.
    qvs_engine* monitor = nullptr;
    if (!qvs_engine_open(e->store, name, qvs_db_info{}, e->ctx, &monitor, failure)) return false;
    sqlite3_int64 size = 0;
    unsigned char* image = sqlite3_serialize(monitor->db, "main", &size, 0);
    qvs_engine_close(monitor);
    if (image == nullptr ||
        !qvs_sql_exec(e, "ATTACH DATABASE ':memory:' AS " + qvs_sql_ident(name), failure)) {
      sqlite3_free(image);
      if (image == nullptr) *failure = qvs_fail(QVS_E_ENGINE, name);
      return false;
    }
    int rc = sqlite3_deserialize(e->db, name.c_str(), image, size, size,
                                 SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_RESIZEABLE);
    if (rc != SQLITE_OK) {
      *failure = qvs_sql_failure(e, rc);
      return false;
    }
    e->attached.push_back(name);
    return true;
  }
  qvs_db_info info;
  if (!qvs_db_open(e->store, name, &info, failure)) return false;
  if (!qvs_sql_exec(e, "ATTACH DATABASE " + qvs_sql_string(db_path(e->store, name)) + " AS " +
                           qvs_sql_ident(name),
                    failure)) {
    qvs_db_close(e->store, name);
    return false;
  }
  e->attached.push_back(name);
  return true;
}
