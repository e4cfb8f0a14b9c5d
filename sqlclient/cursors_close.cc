// CLOSE of a cursor and FREE of a statement or cursor.
#include <cstdlib>

#include "messages/message_numbers.h"
#include "sqlclient/client_internal.h"
#include "sqlclient/sqlclient.h"
#include "sqlclient/sqlstate.h"
#include "sqlclient/wire.h"

namespace {

// An OPTOFC cursor that the server has closed on its own and that does not
// scroll: nothing is left to close on the server.
bool closed_by_server(const sqli_statement* cursor, const sqli_client_state* state) {
  // SQLI_OPEN_SERVER_CLOSED tells about the latest open only, because sqli_open clears it before
  // anything else can fail.
  return sqli_optofc_cursor(cursor, state) && (cursor->open_flags & SQLI_OPEN_SERVER_CLOSED) &&
         !(cursor->flags & SQLI_STMT_SCROLL);
}

// This bit is set when send_open asks the server for auto-free. SQLI_STMT_AUTOFREE_ASKED is only
// the request and does not count here.
bool autofree_in_force(const sqli_statement* stmt) { return stmt->flags & SQLI_STMT_AUTOFREE; }

void clear_open(sqli_statement* stmt) { stmt->flags &= static_cast<uint16_t>(~SQLI_STMT_OPEN); }

// Closes the cursor on the server (freeing its statement too when freeing).
// False when the cursor is gone: dropped as auto-free has it, or with its
// connection.
bool close_on_server(sqli_statement* cursor, bool freeing, sqli_client_state* state) {
  // Without a server id there is nothing to send, so only the local mark goes and the caller
  // carries on as after a normal close.
  if (cursor->id == -1) {
    clear_open(cursor);
    return true;
  }
  bool selected = false;
  if (cursor->type == SQLI_TYPE_INSERT) {
    state->ca->errd[2] = 0;
    // Rows still buffered for an insert cursor must reach the server before the close, or they
    // would be lost. If the flush fails with a negative sqlcode, the close is not sent and the
    // cursor stays marked open.
    if (sqli_has_buffered_rows(cursor)) {
      sqli_flush_inserts(cursor, state);
      if (!sqli_exchange(cursor, state)) return false;
      if (*state->sqlcode < 0) return true;
      selected = true;
    }
  }
  if (closed_by_server(cursor, state)) {
    if (!freeing) clear_open(cursor);
    // The server has freed an auto-free cursor along with its own close, so only the client record
    // is left to drop. False tells the caller not to touch the cursor again.
    if (autofree_in_force(cursor)) {
      sqli_drop_cursor(cursor);
      return false;
    }
    if (freeing && !cursor->link) {
      sqli_send_code(sqm_free, state);
      return sqli_exchange(cursor, state);
    }
    return true;
  }
  if (sqli_ensure_connection(nullptr, state) != 0) return true;
  if (!selected) sqli_send_stmt_id(cursor->id, state);
  sqli_send_code(sqm_close, state);
  // With auto-free the close also frees the statement, so no sqm_free follows. The record is
  // dropped here only if the exchange succeeded, but the answer is false either way.
  if (autofree_in_force(cursor)) {
    if (sqli_exchange(cursor, state)) sqli_drop_cursor(cursor);
    return false;
  }
  if (freeing) {
    if (!cursor->link) sqli_send_code(sqm_free, state);
  } else if (!(cursor->flags & SQLI_STMT_ON_SERVER)) {
    // Only sqli_declare sets SQLI_STMT_ON_SERVER among the declaring calls, so a cursor declared
    // straight from text gives up its server statement at each such close, not just at FREE.
    sqli_send_code(sqm_free, state);
    sqli_statement_release(cursor);
  }
  // The messages queued above go out together and this one exchange reads their replies. The open
  // mark is cleared even when the reply carries an error.
  if (!sqli_exchange(cursor, state)) return false;
  clear_open(cursor);
  return true;
}

}  // namespace

int sqli_close_server(sqli_statement* cursor, int freeing) {
  sqli_client_state* state = sqli_client_state_get();
  if (!state) return -1;
  // The result is not passed on, so a caller must allow for an auto-free cursor having been
  // dropped by this call.
  close_on_server(cursor, freeing != 0, state);
  return *state->sqlcode;
}

int sqli_close(sqli_statement* cursor) {
  int rc = 0;
  sqli_read_ahead_dropped(cursor);
  sqli_client_state* state = sqli_record_call(cursor, true, &rc);
  if (!state) return rc;
  if (!cursor->text && !(cursor->flags & SQLI_STMT_ON_SERVER)) {
    sqli_raise(MSG_NO_STATEMENT);
    return *state->sqlcode;
  }
  // Only an ANSI database treats closing an unopened cursor as an error. Elsewhere the call goes
  // on, and an id of -1 makes it a local step.
  if (sqli_ansi_database(state) && !(cursor->flags & SQLI_STMT_OPEN)) {
    sqli_raise(MSG_CURSOR_NOT_OPENED);
    return *state->sqlcode;
  }
  if (sqli_optofc_cursor(cursor, state)) {
    // These were kept by record_open for the first FETCH. The pointers are nulled because
    // record_open frees them again, and deferred_open returns to 0 so that the next OPEN is
    // recorded afresh.
    sqli_using_free(cursor->saved_values);
    cursor->saved_values = nullptr;
    std::free(cursor->saved_descriptor_name);
    cursor->saved_descriptor_name = nullptr;
    cursor->deferred_open = 0;
    if (closed_by_server(cursor, state)) {
      clear_open(cursor);
      sqli_diag_update(state);
      if (autofree_in_force(cursor)) sqli_drop_cursor(cursor);
      return *state->sqlcode;
    }
  }
  // Both are read beforehand because the close may drop the cursor. On false, an unchanged
  // connection means auto-free dropped it and the diagnostics still need updating.
  bool autofree = autofree_in_force(cursor);
  const sqli_connection* conn = state->current;
  if (!close_on_server(cursor, false, state)) {
    if (autofree && state->current == conn) sqli_diag_update(state);
    return *state->sqlcode;
  }
  if (*state->sqlcode == 0) sqli_diag_update(state);
  cursor->flags |= SQLI_STMT_CLOSED;
  if (cursor->link) cursor->link->flags |= SQLI_STMT_CLOSED;
  return *state->sqlcode;
}

int sqli_free(sqli_statement* stmt) {
  int rc = 0;
  sqli_read_ahead_dropped(stmt);
  sqli_client_state* state = sqli_record_call(stmt, true, &rc);
  if (!state) return rc;
  bool kept = false;
  // A statement that has a cursor linked to it sends nothing here; only its client record is
  // dropped.
  if (!(stmt->flags & SQLI_STMT_HAS_CURSOR)) {
    bool open = stmt->flags & SQLI_STMT_OPEN;
    if (open && (stmt->text || (stmt->flags & SQLI_STMT_ON_SERVER))) {
      if (autofree_in_force(stmt) && closed_by_server(stmt, state)) {
        // The server has already closed and freed this one, so no message is sent and the record
        // is left in place.
        kept = true;
      } else if (!close_on_server(stmt, true, state)) {
        // Gone: the server freed it at its close (auto-free), or the
        // connection went.
        if (*state->sqlcode == 0) sqli_diag_update(state);
        return *state->sqlcode;
      }
    } else if (!open && stmt->id != -1 && !stmt->link && stmt->type != SQLI_TYPE_DATABASE &&
               stmt->type != SQLI_TYPE_START_DATABASE &&
               (stmt->flags & (SQLI_STMT_AUTOFREE | SQLI_STMT_CLOSED)) !=
                   (SQLI_STMT_AUTOFREE | SQLI_STMT_CLOSED)) {
      // A statement that is not open needs only the free. Auto-free and closed must both be marked
      // to skip it: with just one of the two bits, the free is still sent.
      sqli_send_stmt_id(stmt->id, state);
      sqli_send_code(sqm_free, state);
      if (!sqli_exchange(stmt, state)) return *state->sqlcode;
    }
  }
  if (*state->sqlcode == 0) sqli_diag_update(state);
  if (!kept && stmt->name) sqli_statement_drop(stmt);
  return *state->sqlcode;
}
