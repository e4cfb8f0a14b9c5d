// Transactions of a session's engine. Locks are SQLite's: one writer per
// database file. A transaction reads what is committed, statement by
// statement, until its first write; that write begins SQLite's write
// transaction (waiting for the lock as SET LOCK MODE says), which lasts to
// the COMMIT or ROLLBACK. Under repeatable reads the first statement begins
// it, so that what the transaction read stays as it was.
#include "server/engine_internal.h"

namespace {

// Begins SQLite's write transaction; a refused one leaves none open.
bool begin_immediate(qvs_engine* e, qvs_failure* failure) {
  if (qvs_sql_exec(e, "BEGIN IMMEDIATE", failure)) return true;
  if (!sqlite3_get_autocommit(e->db))
    sqlite3_exec(e->db, "ROLLBACK", nullptr, nullptr, nullptr);
  return false;
}

// SQLite rolled back the transaction it held for the session (a full disk,
// an I/O error): its work is gone, and its statements and COMMIT fail until
// the ROLLBACK.
bool lost(const qvs_engine* e) { return e->xact_locked && sqlite3_get_autocommit(e->db); }

void end(qvs_engine* e) {
  e->in_xact = false;
  e->xact_locked = false;
}

}  // namespace

bool qvs_engine_begin(qvs_engine* engine, qvs_failure*) {
  engine->in_xact = true;
  engine->xact_locked = false;
  return true;
}

bool qvs_engine_commit(qvs_engine* engine, qvs_failure* failure) {
  if (lost(engine)) {
    *failure = qvs_fail(QVS_E_XACT_LOST);
    return false;
  }
  if (engine->xact_locked && !qvs_sql_exec(engine, "COMMIT", failure)) return false;
  end(engine);
  return true;
}

bool qvs_engine_rollback(qvs_engine* engine, qvs_failure* failure) {
  qvs_engine_keep_hold_rows(engine);
  qvs_cache_drop(engine);  // the catalog may return to what it was
  // SQLite takes back the temporary tables made and dropped under the lock.
  if (engine->xact_locked) engine->temp_tables = std::move(engine->temp_tables_at_lock);
  end(engine);
  engine->serial_loaded = false;
  if (sqlite3_get_autocommit(engine->db)) return true;
  return qvs_sql_exec(engine, "ROLLBACK", failure);
}

bool qvs_engine_lock(qvs_engine* e, bool writes, bool* own, qvs_failure* failure) {
  *own = false;
  if (lost(e)) {
    *failure = qvs_fail(QVS_E_XACT_LOST);
    return false;
  }
  // A transaction of SQLite is open: the session's, or its caller's.
  if (!sqlite3_get_autocommit(e->db)) return true;
  if (e->in_xact) {
    if (!writes && !e->ctx.repeatable_reads) return true;
    if (!begin_immediate(e, failure)) return false;
    e->xact_locked = true;
    e->temp_tables_at_lock = e->temp_tables;
    return true;
  }
  if (!writes) return true;
  if (!e->batch && !qvs_engine_take_turn(e, failure)) return false;
  if (!begin_immediate(e, failure)) {
    qvs_engine_give_turn(e);
    return false;
  }
  if (e->batch) {
    e->batch_locked = true;
    if (!qvs_db_logged(e->info) && e->store != nullptr) {
      qvs_db_hold_rows(e->store, e->name, 1);
      e->batch_counted = true;
    }
  } else {
    *own = true;
  }
  return true;
}

void qvs_engine_batch_uncount(qvs_engine* e) {
  if (!e->batch_counted) return;
  qvs_db_hold_rows(e->store, e->name, -1);
  e->batch_counted = false;
}

void qvs_engine_batch_begin(qvs_engine* e) {
  if (qvs_engine_batch_open(e)) return;
  e->batch = !e->in_xact && sqlite3_get_autocommit(e->db);
  e->batch_locked = false;
}

bool qvs_engine_batch_open(const qvs_engine* e) {
  return e->batch && e->batch_locked && !sqlite3_get_autocommit(e->db);
}

bool qvs_engine_batch_lost(const qvs_engine* e) {
  return e->batch_locked && sqlite3_get_autocommit(e->db);
}

bool qvs_engine_batch_end(qvs_engine* e) {
  const bool locked = e->batch_locked;
  e->batch = false;
  e->batch_locked = false;
  bool kept = true;
  if (locked && sqlite3_get_autocommit(e->db)) {
    kept = false;  // SQLite rolled it back
  } else if (locked && sqlite3_exec(e->db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
    sqlite3_exec(e->db, "ROLLBACK", nullptr, nullptr, nullptr);
    kept = false;
  }
  qvs_engine_batch_uncount(e);
  return kept;
}

// A statement's own transaction never outlives it: a failed COMMIT rolls
// back as well.
bool qvs_engine_unlock(qvs_engine* e, bool ok, qvs_failure* failure) {
  bool kept = ok;
  if (!sqlite3_get_autocommit(e->db)) {
    kept = ok && qvs_sql_exec(e, "COMMIT", failure);
    if (!kept) sqlite3_exec(e->db, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  qvs_engine_give_turn(e);
  return kept;
}
