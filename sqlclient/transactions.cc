// BEGIN, COMMIT and ROLLBACK WORK with the sweep over open cursors,
// DATABASE, the interrupt of a request and the busy test.
#include <vector>

#include "messages/message_numbers.h"
#include "sqlclient/client_internal.h"
#include "sqlclient/connection_internal.h"
#include "sqlclient/sqlclient.h"
#include "sqlclient/sqlstate.h"
#include "sqlclient/wire.h"

namespace {

// Ends the request and reads the reply of a call that concerns no statement.
int exchange_alone(sqli_client_state* state) { return sqli_read_deferred_reply(state); }

// Compares addresses only and does not read through stmt, so it may be asked about a record that
// has already been freed. Without a current connection the answer is false.
bool still_listed(const sqli_statement* stmt, const sqli_client_state* state) {
  if (!state->current) return false;
  for (const sqli_statement_node* n = state->current->statements; n; n = n->next)
    if (n->record == stmt) return true;
  return false;
}

// The end of a transaction: message 19, or 20 (rollback), after the sweep.
int end_work(int16_t kind, sqli_client_state* state) {
  // A reply left behind by an earlier put is settled here. If that put was refused, its error is
  // the outcome and neither the sweep nor message 19 or 20 follows.
  if (sqli_begin_request(state) != 0) return *state->sqlcode;
  // The sweep must come before the message that ends the work, because rows still buffered in
  // insert cursors belong to this transaction. A failed flush or close stops here, and the
  // transaction is not ended.
  if (sqli_cursor_sweep(kind, state) != 0) return *state->sqlcode;
  if (sqli_ensure_connection(nullptr, state) != 0) return *state->sqlcode;
  if (kind == SQLI_TYPE_COMMIT)
    sqli_send_code(sqm_commit, state);
  else
    sqli_send_rollback(state);
  if (exchange_alone(state) == 0) sqli_diag_update(state);
  return *state->sqlcode;
}

}  // namespace

// Returns nonzero when the end of the work must not go ahead. After a failed flush that may be -1
// while the real code stands in *state->sqlcode, so callers test for nonzero and return the SQL
// code instead.
int sqli_cursor_sweep(int16_t kind, sqli_client_state* state) {
  if (!state->current) return *state->sqlcode;
  // Closing may drop records (auto-free); each is looked at while it is listed.
  std::vector<sqli_statement*> records;
  for (sqli_statement_node* n = state->current->statements; n; n = n->next)
    if (n->record) records.push_back(n->record);
  for (sqli_statement* stmt : records) {
    // The list test has to stand first: closing an earlier cursor may have freed this record, and
    // then its flags must not be read.
    if (!still_listed(stmt, state) || !(stmt->flags & SQLI_STMT_OPEN)) continue;
    if (stmt->type == SQLI_TYPE_INSERT) {
      // COMMIT sends the buffered rows and reads their reply before the close. ROLLBACK empties
      // the buffer, so the close below finds no rows to send.
      if (kind == SQLI_TYPE_COMMIT && sqli_has_buffered_rows(stmt)) {
        sqli_flush_inserts(stmt, state);
        if (!sqli_exchange(stmt, state) || *state->sqlcode < 0) return -1;
      } else if (kind == SQLI_TYPE_ROLLBACK) {
        sqli_put_buffer_empty(stmt);
      }
    }
    // A hold cursor stays open through both kinds, but its buffered rows have been flushed or
    // dropped above all the same.
    if (!(stmt->flags & SQLI_STMT_HOLD) && sqli_close(stmt) != 0) return *state->sqlcode;
  }
  return *state->sqlcode;
}

int sqli_begin_work() {
  sqli_client_state* state = sqli_client_state_get();
  if (!state) return -1;
  if (sqli_begin_request(state) != 0 || sqli_ensure_connection(nullptr, state) != 0)
    return *state->sqlcode;
  sqli_send_code(sqm_begin, state);
  if (exchange_alone(state) == 0) sqli_diag_update(state);
  return *state->sqlcode;
}

int sqli_commit() {
  sqli_client_state* state = sqli_client_state_get();
  return state ? end_work(SQLI_TYPE_COMMIT, state) : -1;
}

int sqli_rollback() {
  sqli_client_state* state = sqli_client_state_get();
  return state ? end_work(SQLI_TYPE_ROLLBACK, state) : -1;
}

int sqli_database(const char* name, int16_t mode) {
  sqli_client_state* state = sqli_client_state_get();
  if (!state) return -1;
  if (sqli_begin_request(state) != 0) return *state->sqlcode;
  state->options |= SQLI_OPT_KIND_WARNING;
  if (sqli_ensure_connection(nullptr, state) != 0) return *state->sqlcode;
  sqli_send_database(name, mode, state);
  exchange_alone(state);
  // A refused DATABASE returns before the flags and the statement list are touched, so the
  // connection keeps what it had.
  if (*state->sqlcode < 0 || sqli_follow_redirect(state) != 0) return *state->sqlcode;
  sqli_connection* conn = state->current;
  if (!conn) return *state->sqlcode;
  conn->db_flags[1] = state->ca->warn[2] == 'W';
  conn->db_flags[5] = state->ca->warn[7] == 'W';
  // Statement pointers obtained before this call are no longer listed on the connection
  // afterwards.
  sqli_drop_statements(conn);
  conn->database_open = 1;
  return *state->sqlcode;
}

// Returns 1 without a connection, 0 when only a left-behind put reply is outstanding, and
// otherwise the SQL code after the interrupt.
int sqli_interrupt() {
  sqli_client_state* state = sqli_client_state_get();
  if (!state) return -1;
  state->ca->code = 0;
  *state->sqlcode = 0;
  sqli_diag_reset(state);
  sqli_connection* conn = state->current;
  if (!conn) return 1;
  // A put whose reply is left behind, and nothing else, runs: it goes on.
  if (conn->put_reply_behind && !state->reply_pending) return 0;
  sqli_asf_interrupt(conn->stream ? conn->stream->ctl.assoc : nullptr, state);
  return *state->sqlcode;
}

// Looks at flags only and receives nothing. A put reply left behind does not count as busy.
int sqli_busy() {
  sqli_client_state* state = sqli_client_state_get();
  if (!state) return -1;
  bool read_ahead = state->current && state->current->read_ahead;
  return state->reply_pending || read_ahead ? MSG_OTHER_STATEMENT_ACTIVE : 0;
}
