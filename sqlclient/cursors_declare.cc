// DECLARE of cursors, SET AUTOFREE and SET DEFERRED_PREPARE, and the tests
// of a cursor's mode that OPEN, CLOSE and FREE share.
#include "messages/message_numbers.h"
#include "sqlclient/client_internal.h"
#include "sqlclient/reserved_words.h"
#include "sqlclient/sqlclient.h"
#include "sqlclient/sqlstate.h"
#include "sqlclient/wire.h"

namespace {

// These are the only bits of the caller's flags that DECLARE takes over; the rest are masked off.
enum : uint16_t { DECLARE_MODE = SQLI_STMT_SCROLL | SQLI_STMT_HOLD };

// Frees a cursor declared from text for a statement; its record stays where
// it is (the caller holds it) as the new record of its name.
int renew_cursor(sqli_statement* cursor, sqli_client_state* state) {
  const sqli_connection* conn = state->current;
  // sqli_free drops a record that has a name, and the pin is what keeps this one at its address
  // for the caller. It is lifted before any return.
  sqli_statement_pin(cursor);
  sqli_free(cursor);
  sqli_statement_pin(nullptr);
  // The caller tests for nonzero, so a changed connection gives -1 when sqlcode itself is 0.
  if (state->current != conn) return *state->sqlcode ? *state->sqlcode : -1;
  if (*state->sqlcode < 0) return *state->sqlcode;
  sqli_statement_make_new(cursor, state);
  return 0;
}

}  // namespace

bool sqli_optofc_cursor(const sqli_statement* stmt, const sqli_client_state* state) {
  const sqli_connection* conn = state->current;
  // With no current connection the answer is false, so callers then take the ordinary path of open
  // and close.
  return conn && conn->optofc && (conn->capabilities & SQLI_CAP_EXIT) &&
         stmt->type != SQLI_TYPE_INSERT;
}

bool sqli_autofree_asked(const sqli_statement* stmt, const sqli_client_state* state) {
  // A cursor's own request outlives a client-wide switch-off, since sqli_set_autofree with kind 2
  // changes only the options.
  return (stmt->flags & SQLI_STMT_AUTOFREE_ASKED) || (state->options & SQLI_OPT_AUTOFREE_ON);
}

bool sqli_has_buffered_rows(const sqli_statement* stmt) {
  // With a known row size the write position tells: a buffer at 1000 and a position of 1080 mean
  // rows are waiting, while equal pointers or no buffer mean none. Otherwise the row count
  // decides.
  if (stmt->row_size > 0) return stmt->row_buffer && stmt->position > stmt->row_buffer;
  return stmt->rows > 0;
}

int sqli_declare(sqli_statement* cursor, const char* name, sqli_statement* stmt, int32_t flags) {
  sqli_client_state* state = sqli_client_state_get();
  if (!state) return -1;
  sqli_read_ahead_dropped(cursor);
  if (sqli_begin_request(state) != 0) return *state->sqlcode;
  if (!stmt || !stmt->text) {
    sqli_raise(MSG_BAD_STATEMENT_NAME);
    return *state->sqlcode;
  }
  if (!cursor) {
    sqli_raise(MSG_NO_STATEMENT);
    return *state->sqlcode;
  }
  // A cursor that is declared again must first give up the server statement it still holds.
  if (cursor->id != -1 && !sqli_statement_free_server(cursor, state)) return *state->sqlcode;
  if (sqli_declare_text(cursor, name, stmt->text, nullptr, nullptr, flags) < 0)
    return *state->sqlcode;
  // Only the first cursor declared for a statement is linked to it. A later one keeps just its own
  // copy of the text, and sqli_open prepares that when the cursor has no id.
  if (!stmt->link) {
    cursor->link = stmt;
    stmt->link = cursor;
    sqli_description_copy(stmt, cursor);
    stmt->flags |= SQLI_STMT_HAS_CURSOR;
    uint16_t cleared = SQLI_STMT_AUTOFREE_ASKED | SQLI_STMT_AUTOFREE | SQLI_STMT_CLOSED;
    // Clears on the statement only those bits the cursor lacks. If the cursor has just
    // SQLI_STMT_AUTOFREE_ASKED, the statement loses the other two and keeps its own setting of
    // that one.
    stmt->flags &= static_cast<uint16_t>(~(cleared & ~cursor->flags));
  }
  // Together with SQLI_STMT_FROM_TEXT, set by sqli_declare_text, this marks a cursor over a
  // prepared statement. Its close then leaves the server statement alone, and a new declare renews
  // the record.
  cursor->flags |= SQLI_STMT_ON_SERVER;
  return *state->sqlcode;
}

int sqli_declare_text(sqli_statement* cursor, const char* name, const char* const* pieces,
                      const sqli_descriptor* input, const sqli_descriptor* output, int32_t flags) {
  int rc = 0;
  sqli_read_ahead_dropped(cursor);
  sqli_client_state* state = sqli_record_call(cursor, true, &rc);
  if (!state) return rc;
  uint16_t mode = static_cast<uint16_t>(flags & DECLARE_MODE);
  if (cursor->id != -1) {
    uint16_t both = SQLI_STMT_FROM_TEXT | SQLI_STMT_ON_SERVER;
    if ((cursor->flags & both) == both) {
      // A cursor made by sqli_declare is freed whole. One declared from text is closed only if its
      // text or mode changed: going from no mode to SQLI_STMT_SCROLL closes it, while an identical
      // declare sends nothing.
      if (renew_cursor(cursor, state) != 0) return *state->sqlcode;
    } else if (sqli_text_differs(cursor, pieces) || (cursor->flags & DECLARE_MODE) != mode) {
      // Pinned: a close that drops the cursor (auto-free) makes it new in place.
      const sqli_connection* conn = state->current;
      sqli_statement_pin(cursor);
      int rc = sqli_close(cursor);
      sqli_statement_pin(nullptr);
      if (rc != 0 || state->current != conn) return *state->sqlcode;
    }
  }
  sqli_statement_renew(cursor);
  cursor->input_count = input ? input->count : 0;
  // Only the pointer is kept, so the caller's values must live until sqli_open reads them, which
  // it does when OPEN names no others.
  cursor->input_values = input ? input->values : nullptr;
  cursor->output_count = output ? output->count : 0;
  cursor->output_values = output ? output->values : nullptr;
  // The copy is made before the old text is freed, so a failed allocation leaves the cursor with
  // its old text.
  char** copy = sqli_text_copy(pieces);
  if (!copy) {
    sqli_raise(MSG_ALLOCATION_FAILED);
    return *state->sqlcode;
  }
  sqli_text_free(cursor);
  cursor->text = copy;
  cursor->flags =
      static_cast<uint16_t>((cursor->flags & ~DECLARE_MODE) | mode | SQLI_STMT_FROM_TEXT);
  if (!sqli_ansiwarn_quiet() && name && sqli_is_reserved_word(name) == 0) {
    // Element 0 signals that some other warning element is set, so the two are set together.
    state->ca->warn[0] = 'W';
    state->ca->warn[5] = 'W';
    sqli_conversion_warning(5);
  }
  if (*state->sqlcode == 0) sqli_diag_update(state);
  return *state->sqlcode;
}

int sqli_set_autofree(sqli_statement* cursor, int32_t kind) {
  sqli_client_state* state = sqli_client_state_get();
  if (!state) return MSG_ALLOCATION_FAILED;
  if (sqli_begin_request(state) != 0) return *state->sqlcode;
  // Kinds 1 and 2 switch the whole client and ignore the cursor; each clears the opposite bit so
  // that both are never set here. Any other kind concerns the one cursor.
  if (kind == 1) {
    state->options =
        static_cast<uint8_t>((state->options & ~SQLI_OPT_AUTOFREE_OFF) | SQLI_OPT_AUTOFREE_ON);
  } else if (kind == 2) {
    state->options =
        static_cast<uint8_t>((state->options & ~SQLI_OPT_AUTOFREE_ON) | SQLI_OPT_AUTOFREE_OFF);
  } else if (cursor && (cursor->text || (cursor->flags & SQLI_STMT_ON_SERVER)) &&
             !(cursor->flags & SQLI_STMT_PREPARED)) {
    // This only records the wish. The server hears of it at the next open, when send_open sends
    // sqm_autofree.
    cursor->flags |= SQLI_STMT_AUTOFREE_ASKED;
    if (cursor->link) cursor->link->flags |= SQLI_STMT_AUTOFREE_ASKED;
  } else if (cursor && (cursor->flags & SQLI_STMT_PREPARED)) {
    sqli_raise(MSG_CURSOR_NOT_FOUND);
  } else {
    sqli_raise(MSG_NO_STATEMENT);
  }
  if (*state->sqlcode == 0) sqli_diag_update(state);
  return *state->sqlcode;
}

int sqli_set_deferred_prepare(int32_t kind) {
  sqli_client_state* state = sqli_client_state_get();
  if (!state) return MSG_ALLOCATION_FAILED;
  if (sqli_begin_request(state) != 0) return *state->sqlcode;
  // A kind other than 0 or 1 leaves the option as it was and still reports success.
  if (kind == 1) state->options |= SQLI_OPT_DEFERRED_PREPARE;
  if (kind == 0) state->options &= static_cast<uint8_t>(~SQLI_OPT_DEFERRED_PREPARE);
  sqli_diag_update(state);
  return *state->sqlcode;
}
