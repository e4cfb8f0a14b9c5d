// Writers of the request messages and the end of a request.
#include <cstdint>

#include "sqlclient/sqlclient.h"
#include "sqlclient/wire.h"

// Appends request messages to the stream of the current connection, each a message code followed
// by its fields. A request is built by calling the writers in order and then sqli_send_end, the
// one function here that flushes. Without a current stream the writers put nothing, and
// sqli_send_end alone reports that, with -1.
int sqli_send_end(sqli_client_state* state) {
  sqli_stream* s = sqli_current_stream(state);
  if (!s) return -1;
  sqli_put_short(sqm_end, s);
  // Busy before the bytes go: an interrupt once the server has them reaches it.
  state->reply_pending = 1;
  return sqli_flush(s);
}

void sqli_send_code(int16_t code, sqli_client_state* state) {
  if (sqli_stream* s = sqli_current_stream(state)) sqli_put_short(code, s);
}

void sqli_send_stmt_id(int16_t id, sqli_client_state* state) {
  sqli_stream* s = sqli_current_stream(state);
  if (!s) return;
  sqli_put_short(sqm_stmt_id, s);
  sqli_put_short(id, s);
}

void sqli_send_fetch(int16_t size, sqli_client_state* state) {
  sqli_stream* s = sqli_current_stream(state);
  if (!s) return;
  sqli_put_short(sqm_fetch, s);
  sqli_put_short(size, s);
}

void sqli_send_scroll_fetch(int16_t direction, int32_t position, int16_t size,
                            sqli_client_state* state) {
  sqli_stream* s = sqli_current_stream(state);
  if (!s) return;
  sqli_put_short(sqm_scroll_fetch, s);
  sqli_put_short(direction, s);
  sqli_put_int(position, s);
  sqli_put_short(size, s);
}

void sqli_send_rollback(sqli_client_state* state) {
  sqli_stream* s = sqli_current_stream(state);
  if (!s) return;
  sqli_put_short(sqm_rollback, s);
  sqli_put_short(0, s);
}

void sqli_send_put_rows(const sqli_statement* stmt, sqli_client_state* state) {
  sqli_stream* s = sqli_current_stream(state);
  if (!s) return;
  sqli_put_short(sqm_put_rows, s);
  sqli_put_short(stmt->row_size, s);
  // Without a row size there are no row bytes to send and nothing to divide by, so the statement's
  // own row count goes out alone.
  if (stmt->row_size <= 0) {
    sqli_put_short(stmt->rows, s);
    return;
  }
  int32_t used = stmt->row_buffer ? static_cast<int32_t>(stmt->position - stmt->row_buffer) : 0;
  // Rows are counted from the bytes filled: position 36 bytes into the buffer with a row size of
  // 12 gives 3. A null buffer gives 0.
  int32_t count = used / stmt->row_size;
  sqli_put_short(static_cast<int16_t>(count), s);
  state->reply_pending = 1;
  for (int32_t i = 0; i < count; ++i)
    sqli_put_bytes_padded(stmt->row_buffer + i * stmt->row_size, stmt->row_size, s);
  // Pending holds here just while rows are written; sqli_send_end sets it again before its flush.
  state->reply_pending = 0;
}
