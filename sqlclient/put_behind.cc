// PUT without waiting: a full buffer of an insert cursor that the caller
// marks is sent, and its reply is read only before the next message goes to
// the server, so that the server inserts while the caller fills the buffer
// anew. The messages, their order and their bytes stay those of a PUT that
// waits.
#include "sqlclient/client_internal.h"
#include "sqlclient/sqlclient.h"
#include "sqlclient/wire.h"

void sqli_cursor_put_behind(sqli_statement* cursor) {
  if (cursor) cursor->flags |= SQLI_STMT_PUT_BEHIND;
}

bool sqli_send_put_behind(sqli_statement* cursor, sqli_client_state* state) {
  sqli_connection* conn = state->current;
  if (!conn) return false;
  if (sqli_send_end(state) != 0) {
    sqli_read_replies(cursor, state);  // the failed send's outcome, now
    return false;
  }
  conn->put_behind = cursor;
  conn->put_reply_behind = 1;
  // Not busy while the caller reads on: an interrupt is for a request that
  // the caller waits for, and the put goes on to its end.
  state->reply_pending = 0;
  return true;
}

int sqli_read_put_reply(sqli_client_state* state, int32_t* rows) {
  if (rows) *rows = 0;
  sqli_connection* conn = state->current;
  if (!conn || !conn->put_reply_behind) return 0;
  sqli_statement* cursor = conn->put_behind;
  // Busy before the wait: an interrupt now reaches the put.
  state->reply_pending = 1;
  conn->put_reply_behind = 0;
  conn->put_behind = nullptr;
  state->ca->errd[2] = 0;
  sqli_statement scratch{};
  if (!cursor) sqli_statement_reset(&scratch);
  sqli_read_replies(cursor ? cursor : &scratch, state);
  if (!cursor) sqli_statement_clear(&scratch);
  if (rows) *rows = state->ca->errd[2];
  // Dropped with its connection, or else its buffer holds the rows PUT after
  // the refused one.
  if (cursor && state->current == conn && *state->sqlcode < 0) sqli_put_buffer_empty(cursor);
  return *state->sqlcode;
}

int sqli_read_put_behind() {
  sqli_client_state* state = sqli_client_state_get();
  if (!state) return -1;
  state->ca->errd[2] = 0;
  return sqli_begin_request(state);
}
