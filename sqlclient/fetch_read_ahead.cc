// Read-ahead of a sequential cursor's next fetch buffer: the FETCH that the
// next empty buffer would send goes out as soon as a buffer is read, and its
// reply waits in the connection while the rows are served. Any other call on
// the connection reads that reply first, with the status left as it was.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "messages/message_numbers.h"
#include "sqlclient/client_internal.h"
#include "sqlclient/sqlclient.h"
#include "sqlclient/wire.h"
#include "values/sql_types.h"

namespace {

// The status a call has stored, put back after a reply read out of turn.
struct status_snapshot {
  sqli_comm_area ca;
  int32_t code;
  char sqlstate[6];
  std::vector<sqli_diag_record> diags;
  int32_t diag_count;

  explicit status_snapshot(const sqli_client_state* st)
      : ca(*st->ca), code(*st->sqlcode), diag_count(st->diag_count) {
    std::memcpy(sqlstate, st->sqlstate, sizeof sqlstate);
    if (st->diags) diags.assign(st->diags, st->diags + st->diag_capacity);
  }
  void restore(sqli_client_state* st) const {
    *st->ca = ca;
    *st->sqlcode = code;
    std::memcpy(st->sqlstate, sqlstate, sizeof sqlstate);
    if (st->diags && static_cast<size_t>(st->diag_capacity) >= diags.size()) {
      std::copy(diags.begin(), diags.end(), st->diags);
      st->diag_count = diag_count;
    }
  }
};

bool has_large_object_column(const sqli_statement* c) {
  for (int16_t i = 0; i < c->column_count; ++i)
    if (sqltype_is_blob(c->columns[i].type)) return true;
  return false;
}

// Reads the pending reply of the current connection's read-ahead cursor into
// a scratch record, the bytes into tap when given. False when the connection
// went on the way (and with it the cursor).
bool read_out_of_turn(std::string* tap, sqli_client_state* state) {
  sqli_connection* conn = state->current;
  sqli_statement* cursor = conn->read_ahead;
  const status_snapshot before(state);
  sqli_statement scratch{};
  scratch.type = cursor->type;
  scratch.id = cursor->id;
  scratch.row_size = cursor->row_size;
  scratch.buffer_size = cursor->buffer_size;
  if (cursor->buffer_size > 0)
    scratch.row_buffer = static_cast<unsigned char*>(std::malloc(cursor->buffer_size));
  scratch.position = scratch.row_buffer;
  sqli_stream* s = conn->stream;
  s->tap = tap;
  s->tap_from = s->read_cursor;
  state->reply_pending = 1;
  conn->read_ahead = nullptr;
  sqli_read_replies(&scratch, state);
  std::free(scratch.row_buffer);
  if (state->current != conn) return false;
  sqli_stream_tap_take(s);
  s->tap = nullptr;
  s->tap_from = nullptr;
  before.restore(state);
  state->reply_pending = 0;
  return true;
}

}  // namespace

int sqli_cursor_read_ahead(sqli_statement* cursor) {
  sqli_client_state* state = sqli_client_state_get();
  if (!state) return -1;
  if (!cursor) {
    sqli_raise(MSG_NO_STATEMENT);
    return *state->sqlcode;
  }
  cursor->read_ahead = 1;
  return 0;
}

bool sqli_read_ahead_wanted(const sqli_statement* c, const sqli_client_state* state) {
  const sqli_connection* conn = state->current;
  return c->read_ahead && conn && !conn->read_ahead && !conn->put_reply_behind && !conn->optmsg &&
         *state->sqlcode == 0 &&
         c->rows > 0 && !(c->flags & (SQLI_STMT_SCROLL | SQLI_STMT_COMPLETE)) &&
         !(state->options & SQLI_OPT_DEFERRED_PREPARE) && !sqli_optofc_cursor(c, state) &&
         !has_large_object_column(c);
}

void sqli_read_ahead_send_end(sqli_statement* cursor, sqli_client_state* state) {
  const status_snapshot before(state);
  if (sqli_send_end(state) == 0) {
    state->current->read_ahead = cursor;
  } else {
    // The failure is met again by the fetch that would have sent it.
    before.restore(state);
  }
  state->reply_pending = 0;
}

bool sqli_read_ahead_take(sqli_statement* cursor, sqli_client_state* state) {
  sqli_connection* conn = state->current;
  if (!conn) return false;
  if (conn->read_ahead == cursor) {
    state->reply_pending = 1;  // busy without a break: an interrupt still reaches the server
    conn->read_ahead = nullptr;
    sqli_read_replies(cursor, state);
    return true;
  }
  if (!cursor->kept_reply) return false;
  unsigned char* bytes = cursor->kept_reply;
  const int32_t size = cursor->kept_reply_size;
  cursor->kept_reply = nullptr;
  cursor->kept_reply_size = 0;
  sqli_stream* s = conn->stream;
  unsigned char* read_cursor = s->read_cursor;
  const int32_t readable = s->readable;
  const int32_t recv_failed = s->recv_failed;
  s->read_cursor = bytes;
  s->readable = size;
  s->recv_failed = 1;  // the kept bytes are the whole reply
  sqli_read_replies(cursor, state);
  if (state->current == conn) {
    s->read_cursor = read_cursor;
    s->readable = readable;
    s->recv_failed = recv_failed;
  }
  delete[] bytes;
  return true;
}

void sqli_read_ahead_keep(sqli_client_state* state) {
  sqli_connection* conn = state->current;
  if (!conn || !conn->read_ahead) return;
  sqli_statement* cursor = conn->read_ahead;
  std::string bytes;
  if (!read_out_of_turn(&bytes, state)) return;
  auto* kept = new unsigned char[bytes.size() + 1];
  std::memcpy(kept, bytes.data(), bytes.size());
  cursor->kept_reply = kept;
  cursor->kept_reply_size = static_cast<int32_t>(bytes.size());
}

void sqli_read_ahead_dropped(sqli_statement* record) {
  sqli_client_state* state = record ? sqli_client_state_get() : nullptr;
  if (state) sqli_read_ahead_drop(record, state);
}

void sqli_read_ahead_drop(sqli_statement* cursor, sqli_client_state* state) {
  sqli_connection* conn = state->current;
  if (conn && conn->read_ahead && (!cursor || conn->read_ahead == cursor) &&
      !read_out_of_turn(nullptr, state))
    return;
  if (!cursor) return;
  delete[] cursor->kept_reply;
  cursor->kept_reply = nullptr;
  cursor->kept_reply_size = 0;
}
