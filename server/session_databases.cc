// The session's database and transaction: DATABASE (statement and message
// 36), CREATE, CLOSE and DROP DATABASE, BEGIN, COMMIT and ROLLBACK WORK
// (statements and messages 35, 19, 20). The session's engine is opened and
// closed with its database; transactions follow the database's logging mode
// and are run by the engine.
#include <strings.h>

#include "server/session_handlers.h"

namespace {

// An empty server name means this server. Otherwise it must equal one of the shared names,
// compared without regard to case.
bool own_server(const qvs_session* s, const std::string& server) {
  if (server.empty()) return true;
  for (const std::string& n : s->shared->names)
    if (strcasecmp(n.c_str(), server.c_str()) == 0) return true;
  return false;
}

// The database a statement names, checked against the server's names.
bool target(qvs_session* s, const std::string& database, const std::string& server,
            int32_t offset, std::string* name, qvs_failure* f) {
  if (!own_server(s, server)) {
    *f = qvs_fail(QVS_E_SERVER, server, offset);
    return false;
  }
  // On success name holds the form that qvs_db_name gives, and callers use that from here on
  // rather than the text of the statement. A failure gets the caller's offset, so the error points
  // at the name.
  if (!qvs_db_name(s->shared->store, database, name, f)) {
    f->offset = offset;
    return false;
  }
  return true;
}

// Makes a database the session's: the one before is closed and every
// statement freed.
bool use_database(qvs_session* s, const std::string& name, qvs_failure* f) {
  qvs_db_info info;
  // The new database and its engine are opened while the old ones are still in place. A failure in
  // either step returns before qvs_leave_database, so the session keeps its database, engine and
  // statements.
  if (!qvs_db_open(&s->shared->store, name, &info, f)) return false;
  qvs_engine* engine = nullptr;
  if (!qvs_engine_open(&s->shared->store, name, info, qvs_session_context(s), &engine, f)) {
    qvs_db_close(&s->shared->store, name);
    return false;
  }
  // This resets the engine, name and info fields, so the assignments must come after it.
  qvs_leave_database(s);
  s->db_open = true;
  s->db_name = name;
  s->db = info;
  s->engine = engine;
  return true;
}

bool open_database(qvs_session* s, const std::string& database, const std::string& server,
                   int32_t offset, qvs_failure* f) {
  // Tested before the name is looked at: inside a transaction even a wrong name gives this error.
  if (s->xact_open) {
    *f = qvs_fail(QVS_E_XACT_OPEN);
    return false;
  }
  std::string name;
  if (!target(s, database, server, offset, &name, f)) return false;
  if (!use_database(s, name, f)) {
    f->offset = offset;
    return false;
  }
  return true;
}

// The store's entry is made first, then the engine's side, and last the new database becomes the
// session's through use_database.
bool create_database(qvs_session* s, const qvs_db_statement& st, qvs_failure* f) {
  if (s->xact_open) {
    *f = qvs_fail(QVS_E_XACT_OPEN);
    return false;
  }
  std::string name;
  if (!target(s, st.database, st.server, st.name_offset, &name, f)) return false;
  qvs_db_info info;
  info.logging = st.logging;
  info.owner = s->owner;
  info.log_file = st.log_file;
  if (s->shared->store.kind == QVS_KIND_FULL) {
    // No dbspace given means the root one, and any other is refused. The comparison ignores case,
    // so the constant is stored afterwards to keep a single spelling.
    info.dbspace = st.dbspace.empty() ? QVS_ROOT_DBSPACE : st.dbspace;
    if (strcasecmp(info.dbspace.c_str(), QVS_ROOT_DBSPACE) != 0) {
      *f = qvs_fail(QVS_E_DBSPACE, st.dbspace);
      return false;
    }
    info.dbspace = QVS_ROOT_DBSPACE;
  }
  if (!qvs_db_create(&s->shared->store, name, info, f)) {
    f->offset = st.name_offset;
    return false;
  }
  if (!qvs_engine_create_db(&s->shared->store, name, info, qvs_session_context(s), f)) {
    // The drop gets a failure of its own, so that f still carries the engine's error to the
    // client.
    qvs_failure ignored;  // no half-made database stays behind
    qvs_db_drop(&s->shared->store, name, &ignored);
    f->offset = st.name_offset;
    return false;
  }
  return use_database(s, name, f);
}

bool close_database(qvs_session* s, qvs_failure* f) {
  if (!s->db_open) {
    *f = qvs_fail(QVS_E_NO_DATABASE);
    return false;
  }
  if (s->xact_open) {
    *f = qvs_fail(QVS_E_XACT_OPEN);
    return false;
  }
  qvs_leave_database(s);
  return true;
}

bool drop_database(qvs_session* s, const qvs_db_statement& st, qvs_failure* f) {
  std::string name;
  if (!target(s, st.database, st.server, st.name_offset, &name, f)) return false;
  // Both names come from qvs_db_name, so a plain comparison is enough. It covers this session's
  // current database only.
  if (s->db_open && s->db_name == name) {
    *f = qvs_fail(QVS_E_DB_IN_USE, name, st.name_offset);
    return false;
  }
  if (!qvs_db_drop(&s->shared->store, name, f)) {
    f->offset = st.name_offset;
    return false;
  }
  return true;
}

bool transactions_kept(const qvs_session* s, qvs_failure* f) {
  if (!s->db_open) {
    *f = qvs_fail(QVS_E_NO_DATABASE);
    return false;
  }
  if (!qvs_db_logged(s->db)) {
    *f = qvs_fail(QVS_E_NO_LOG);
    return false;
  }
  return true;
}

bool begin_work(qvs_session* s, qvs_failure* f) {
  if (!transactions_kept(s, f)) return false;
  // In an ANSI database other statements can have set xact_open already: BEGIN right after COMMIT
  // succeeds, but after a SELECT it is refused.
  if (s->xact_open) {
    *f = qvs_fail(QVS_E_IN_XACT);
    return false;
  }
  if (!qvs_engine_begin(s->engine, f)) return false;
  // Set only once the engine has begun, so a failed begin leaves the session outside a
  // transaction.
  s->xact_open = true;
  return true;
}

// COMMIT and ROLLBACK: an ANSI database always has a transaction to end.
// Cursors without hold close first. A commit that fails leaves the
// transaction open; a rollback ends it whatever the engine says.
bool end_work(qvs_session* s, bool commit, qvs_failure* f) {
  if (!transactions_kept(s, f)) return false;
  if (!s->xact_open && s->db.logging != QVS_LOG_ANSI) {
    *f = qvs_fail(QVS_E_NOT_IN_XACT);
    return false;
  }
  // This happens before the outcome is known: after a failed commit the transaction is still open,
  // but the cursors without hold are gone.
  qvs_close_unheld_cursors(s);
  // Reached without a transaction only in ANSI mode, where the request succeeds and the engine is
  // not called.
  if (!s->xact_open) return true;
  if (commit) {
    if (!qvs_engine_commit(s->engine, f)) return false;
    s->xact_open = false;
    return true;
  }
  s->xact_open = false;
  return qvs_engine_rollback(s->engine, f);
}

// Sends the one reply of a request. The warning goes out only on success, and f is read only on
// failure.
void complete(bool ok, const qvs_failure& f, int16_t warning, qvs_out* out) {
  if (ok)
    qvs_put_done(out, warning, 0, 0, 0);
  else
    qvs_reply_error(out, f);
}

}  // namespace

// Also works for a session without a database. The batch and the statements are dealt with while
// engine and database are still set; the engine closes next and the store's database last, since
// qvs_db_close needs db_name before it is cleared.
void qvs_leave_database(qvs_session* s) {
  qvs_failure lost;  // no one to tell any more
  qvs_put_batch_commit(s, &lost);
  qvs_free_statements(s);
  if (s->engine != nullptr) {
    // close_database, open_database and create_database refuse an open transaction beforehand, so
    // this serves callers that do not check.
    if (s->xact_open) {
      qvs_failure ignored;  // closing the engine rolls back as well
      qvs_engine_rollback(s->engine, &ignored);
    }
    qvs_engine_close(s->engine);
  }
  s->engine = nullptr;
  s->xact_open = false;
  if (s->db_open) qvs_db_close(&s->shared->store, s->db_name);
  s->db_open = false;
  s->db_name.clear();
  s->db = qvs_db_info{};
}

// Takes a bare database name: unlike qvs_h_database it splits off no server and does not test for
// an open transaction.
bool qvs_session_connect_db(qvs_session* s, const std::string& database, qvs_failure* f) {
  std::string name;
  return qvs_db_name(s->shared->store, database, &name, f) && use_database(s, name, f);
}

void qvs_run_db_statement(qvs_session* s, const qvs_db_statement& st, qvs_out* out) {
  qvs_failure f;
  bool ok = false;
  int16_t warning = 0;
  switch (st.type) {
    case QVS_STMT_DATABASE:
    case QVS_STMT_START_DATABASE:
      ok = open_database(s, st.database, st.server, st.name_offset, &f);
      // Read after the open, so the flags are taken from the session as it stands with its new
      // database.
      warning = qvs_session_flags(s);
      break;
    case QVS_STMT_CREATE_DATABASE:
      ok = create_database(s, st, &f);
      warning = qvs_session_flags(s);
      break;
    case QVS_STMT_CLOSE_DATABASE:
      ok = close_database(s, &f);
      break;
    case QVS_STMT_DROP_DATABASE:
      ok = drop_database(s, st, &f);
      break;
    case QVS_STMT_BEGIN_WORK:
      ok = begin_work(s, &f);
      break;
    case QVS_STMT_COMMIT_WORK:
    case QVS_STMT_ROLLBACK_WORK:
      ok = end_work(s, st.type == QVS_STMT_COMMIT_WORK, &f);
      break;
    default:
      f = qvs_fail(QVS_E_SYNTAX, {}, 1);
      break;
  }
  complete(ok, f, ok ? warning : 0, out);
}

void qvs_h_database(qvs_session* s, const qvs_message& m, qvs_out* out) {
  std::string database = m.text, server;
  // "shop@srv" gives database "shop" and server "srv". The server part is copied before resize
  // cuts it off.
  std::size_t at = database.find('@');
  if (at != std::string::npos) {
    server = database.substr(at + 1);
    database.resize(at);
  }
  qvs_failure f;
  bool ok = open_database(s, database, server, 0, &f);
  complete(ok, f, qvs_session_flags(s), out);
}

void qvs_h_begin(qvs_session* s, const qvs_message&, qvs_out* out) {
  qvs_failure f;
  // complete takes f by reference, so it sees what begin_work wrote whichever argument is
  // evaluated first.
  complete(begin_work(s, &f), f, 0, out);
}

void qvs_h_commit(qvs_session* s, const qvs_message&, qvs_out* out) {
  qvs_failure f;
  complete(end_work(s, true, &f), f, 0, out);
}

void qvs_h_rollback(qvs_session* s, const qvs_message&, qvs_out* out) {
  qvs_failure f;
  complete(end_work(s, false, &f), f, 0, out);
}
