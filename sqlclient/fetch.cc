// FETCH: sequential and scroll cursors served from the cursor's row buffer,
// which one request fills and the following calls drain.
#include <cstdint>
#include <cstring>

#include "messages/message_numbers.h"
#include "sqlclient/client_internal.h"
#include "sqlclient/sqlclient.h"
#include "sqlclient/sqlstate.h"
#include "sqlclient/wire.h"
#include "values/values.h"

namespace {

enum : int32_t { DEFERRED_BUFFER = 4096 };
enum : int16_t { TYPE_FLAGS = 0x0700 };

// The arguments of one FETCH, handed down together. The values belong to the cursor's own output
// list or to the caller's descriptor.
struct fetch_call {
  sqli_statement* cursor;
  int32_t count;
  sqli_value* values;
  int null_check;
  sqli_client_state* state;
};

bool deferred_prepare(const sqli_client_state* state) {
  return (state->options & SQLI_OPT_DEFERRED_PREPARE) != 0;
}

// Message 4 names the cursor unless the open of this very request does.
void send_cursor_id(const fetch_call& f) {
  // The sqli_fetch call that performs the postponed open leaves deferred_open at 2, and the id is
  // left out; later calls set 3, and the id is sent.
  if (deferred_prepare(f.state) && sqli_optofc_cursor(f.cursor, f.state) &&
      f.cursor->deferred_open != 3)
    return;
  sqli_send_stmt_id(f.cursor->id, f.state);
}

int16_t request_buffer_size(const fetch_call& f) {
  sqli_statement* c = f.cursor;
  // A deferred cursor may have no buffer size yet. The setting is then used with 4096 as its
  // floor: 1024 gives 4096, 16384 stays.
  if (deferred_prepare(f.state) && sqli_optofc_cursor(c, f.state) && c->buffer_size == 0) {
    int32_t env = sqli_fet_buf_size();
    return static_cast<int16_t>(env >= DEFERRED_BUFFER ? env : DEFERRED_BUFFER);
  }
  return c->buffer_size;
}

// Ends the request and reads the reply; false when the connection, and the
// cursor with it, has been dropped.
bool read_reply(sqli_statement* cursor, sqli_client_state* state) {
  // Kept only to compare addresses; it may point to a freed connection after the reply.
  const sqli_connection* conn = state->current;
  sqli_read_reply(cursor, 0, state);
  return state->current == conn;
}

void send_fetch(const fetch_call& f) {
  send_cursor_id(f);
  sqli_send_fetch(request_buffer_size(f), f.state);
}

bool autofree(const sqli_statement* cursor) { return (cursor->flags & SQLI_STMT_AUTOFREE) != 0; }

// Decodes the row at the position and steps past it.
int serve(const fetch_call& f) {
  sqli_statement* c = f.cursor;
  int rc = sqli_row_to_values(c, f.count, f.values, f.null_check, f.state);
  // Counted as served even when the decoding failed, so the next FETCH moves on to the following
  // row.
  --c->rows;
  c->position += c->row_size;
  return rc;
}

int not_found() {
  sqli_raise(SQLI_NOTFOUND);
  return SQLI_NOTFOUND;
}

// Serves the next buffered row, and goes to the server only when the buffer is empty and the
// cursor is not complete. A refill comes from a read-ahead reply if one is waiting, else from a
// new request.
int fetch_next(const fetch_call& f) {
  sqli_statement* c = f.cursor;
  sqli_client_state* state = f.state;
  bool asked = false;
  if (c->rows <= 0) {
    if (c->flags & SQLI_STMT_COMPLETE) {
      // At the end of the data, an autofree cursor that the server has closed is dropped here; c
      // must not be used after that.
      if (sqli_optofc_cursor(c, state) && (c->open_flags & SQLI_OPEN_SERVER_CLOSED) &&
          !(c->flags & SQLI_STMT_SCROLL) && autofree(c))
        sqli_drop_cursor(c);
      return not_found();
    }
    c->rows = 0;
    c->position = c->row_buffer;
    // A buffer asked for ahead is read as it came; else the FETCH goes now.
    const sqli_connection* conn = state->current;
    if (sqli_read_ahead_take(c, state)) {
      // A changed connection means the cursor may have gone with it, so c is not touched again.
      if (state->current != conn) return *state->sqlcode;
    } else {
      if (sqli_ensure_connection(nullptr, state) != 0) return *state->sqlcode;
      send_fetch(f);
      if (!read_reply(c, state)) return *state->sqlcode;
    }
    // Set again because a description in the reply may have given the cursor another row buffer.
    c->position = c->row_buffer;
    int code = *state->sqlcode;
    if (code < 0) {
      // The code was copied before this, so the caller still gets it after the cursor is dropped.
      if (code == MSG_CURSOR_NOT_FOUND && autofree(c)) sqli_drop_cursor(c);
      return code;
    }
    if (c->rows <= 0) return not_found();
    // Reading ahead, the next FETCH goes before these rows are served.
    if (sqli_read_ahead_wanted(c, state)) {
      send_fetch(f);
      sqli_read_ahead_send_end(c, state);
    }
    asked = true;
  }
  int rc = serve(f);
  // A row served without asking reads no reply, so the diagnostics are brought up to date here.
  if (!asked && rc == 0) sqli_diag_update(state);
  return *state->sqlcode;
}

// Positions a scroll cursor inside its buffer: 0 serves a buffered row (or
// nothing, with an error stored), -1 ends the call, 1 asks the server.
// Directions 3 and 7 become 6 with the position they name.
int scroll_position(sqli_statement* c, int32_t* direction, int32_t* position) {
  // The number of the row last served. With rows 11 to 20 buffered and 4 still unserved, it is 20
  // - 4 = 16, and c->position points at row 17.
  const int32_t current = c->last_row - c->rows;
  const int32_t size = c->row_size;
  switch (*direction) {
    case SQLI_FETCH_NEXT:
      return c->rows > 0 ? 0 : 1;
    case SQLI_FETCH_PREVIOUS:
      // The position is one past the served row, so the previous row lies two back. From row 16
      // the position goes from row 17 to 15 and rows from 4 to 6; serve() then leaves 5. At the
      // first two positions that row is not in the buffer.
      if (c->position != c->row_buffer && c->position != c->row_buffer + size) {
        c->rows = static_cast<int16_t>(c->rows + 2);
        c->position -= 2 * size;
        return 0;
      }
      if (current > 1) return 1;
      not_found();
      return -1;
    case SQLI_FETCH_FIRST:
      *direction = SQLI_FETCH_ABSOLUTE;
      *position = 1;
      break;
    case SQLI_FETCH_LAST:
      return 1;
    case SQLI_FETCH_CURRENT:
      // Steps back one row so that serve() decodes the same row again and returns to where it was.
      if (c->first_row != 0 && c->position >= c->row_buffer + size) {
        ++c->rows;
        c->position -= size;
      } else {
        // Still returns 0: the stored error keeps fetch_scroll from serving.
        sqli_raise(MSG_SCROLL_NO_ROW);
      }
      return 0;
    // An offset of -3 from row 16 becomes absolute row 13 and can then be served from the buffer.
    case SQLI_FETCH_RELATIVE:
      *direction = SQLI_FETCH_ABSOLUTE;
      *position = current + *position;
      break;
    case SQLI_FETCH_ABSOLUTE:
      break;
    default:
      if (c->rows > 0) return 0;
      not_found();
      return -1;
  }
  const int32_t target = *position;
  if (target < 1) {
    not_found();
    return -1;
  }
  // Row numbers outside the buffered range, or a buffer with no first row, go to the server.
  if (c->first_row == 0 || target < c->first_row || target > c->last_row) return 1;
  // For target 13 with current 16 and 4 rows left, rows becomes 4 + 16 - 13 + 1 = 8 (13 to 20) and
  // the position moves 13 - 16 - 1 = -4 rows, from 17 to 13.
  c->rows = static_cast<int16_t>(c->rows + current - target + 1);
  c->position += static_cast<ptrdiff_t>(target - current - 1) * size;
  return 0;
}

// The position of a scroll fetch: the first position value, else the
// fetch request's.
int32_t scroll_target(const sqli_descriptor* positions, const sqli_fetch_spec* spec) {
  // A missing or empty descriptor falls back to the position in the spec, as does a value that
  // cannot be converted.
  if (!positions || positions->count <= 0 || !positions->values) return spec->position;
  const sqli_value& v = positions->values[0];
  int h = v.type & ~TYPE_FLAGS;
  if (h == SQLI_H_LONG && v.data) {
    int32_t p;
    std::memcpy(&p, v.data, sizeof p);
    return p;
  }
  value_record r;
  if (sqli_host_value_record(&v, &r) != 0) return spec->position;
  return value_to_long(&r);
}

// Tries the buffer through scroll_position first. If the server must be asked, the old place is
// saved, so that an error or no row found leaves the cursor where it stood.
int fetch_scroll(const fetch_call& f, const sqli_descriptor* positions,
                 const sqli_fetch_spec* spec) {
  sqli_statement* c = f.cursor;
  sqli_client_state* state = f.state;
  int32_t direction = spec->direction;
  int32_t position = scroll_target(positions, spec);
  int where = scroll_position(c, &direction, &position);
  if (where < 0) return *state->sqlcode;
  if (where > 0) {
    // The test before serve() at the end reads this code, so an old value would hold back the row.
    state->ca->code = 0;
    *state->sqlcode = 0;
    const int16_t kept_rows = c->rows;
    unsigned char* kept_position = c->position;
    unsigned char* const kept_buffer = c->row_buffer;
    // With the count at 0, any rows found after the reply are the reply's own.
    c->rows = 0;
    c->position = c->row_buffer;
    // The rows kept, unless a description in the reply gave the cursor
    // another row buffer: then none.
    auto restore = [&] {
      // The saved position points into the old buffer and would be invalid in a new one.
      if (c->row_buffer != kept_buffer) {
        c->rows = 0;
        c->position = c->row_buffer;
        return;
      }
      c->rows = kept_rows;
      c->position = kept_position;
    };
    if (sqli_ensure_connection(nullptr, state) != 0) {
      restore();
      return *state->sqlcode;
    }
    send_cursor_id(f);
    sqli_send_scroll_fetch(static_cast<int16_t>(direction), position, request_buffer_size(f),
                           state);
    // No restore here: the cursor may have been freed with its connection.
    if (!read_reply(c, state)) return *state->sqlcode;
    if (*state->sqlcode < 0) {
      restore();
      return *state->sqlcode;
    }
    if (c->rows <= 0) {
      restore();
      return not_found();
    }
    if (direction == SQLI_FETCH_PREVIOUS) {
      // The wanted row is the last of the buffer: with 10 rows received the position is 9 rows in.
      // Leaving rows at 1 makes the row number come out right after serving, and earlier rows stay
      // reachable by stepping back.
      c->position = c->row_buffer + (c->rows - 1) * c->row_size;
      c->rows = 1;
    } else {
      c->position = c->row_buffer;
    }
  }
  if (*state->sqlcode == 0 && c->rows > 0) serve(f);
  return *state->sqlcode;
}

}  // namespace

int sqli_fetch(sqli_statement* cursor, const sqli_descriptor* positions, sqli_descriptor* desc,
               const char* desc_name, const sqli_fetch_spec* spec) {
  sqli_client_state* state = sqli_client_state_get();
  if (!state) return -1;
  // The cursor's own read-ahead reply stays for its buffer; another's is kept.
  if (state->current && state->current->read_ahead != cursor) sqli_read_ahead_keep(state);
  // Comes after the read-ahead of another cursor has been kept.
  if (sqli_begin_call(state) != 0) return *state->sqlcode;
  if (!cursor) {
    sqli_raise(MSG_NO_STATEMENT);
    return *state->sqlcode;
  }
  if (cursor->type == 0) sqli_statement_renew(cursor);
  if (sqli_optofc_cursor(cursor, state)) {
    // For these cursors 0 means not opened, 1 an open still owed, 2 an open made by this call, and
    // 3 one made by an earlier call.
    if (cursor->deferred_open == 0) {
      sqli_raise(MSG_CURSOR_NOT_OPEN);
      return *state->sqlcode;
    }
    if (cursor->deferred_open == 1) {
      cursor->deferred_open = 2;
      // Opens with the values saved in the cursor, as the OPEN itself was put off until this first
      // FETCH.
      int rc = sqli_open(cursor, cursor->saved_values, cursor->saved_descriptor_name, nullptr, 2,
                         cursor->open_flags & SQLI_OPEN_FETCH);
      if (rc != 0) return rc;
    } else {
      cursor->deferred_open = 3;
    }
  }
  if (!(cursor->flags & SQLI_STMT_OPEN)) {
    sqli_raise(MSG_CURSOR_NOT_OPEN);
  } else if (cursor->type != 2 && cursor->type != 56) {
    sqli_raise(MSG_NOT_SELECT_STATEMENT);
  } else if (desc_name) {
    sqli_raise(MSG_NO_DESCRIPTOR);
  } else {
    fetch_call f{cursor, cursor->output_count, cursor->output_values, spec ? spec->null_check : 0,
                 state};
    // A descriptor from the caller takes the place of the cursor's own output values.
    if (desc) {
      f.count = desc->count;
      f.values = desc->values;
    }
    const sqli_fetch_spec next{0, SQLI_FETCH_NEXT, 0};
    if (!spec) spec = &next;
    if (cursor->flags & SQLI_STMT_SCROLL) return fetch_scroll(f, positions, spec);
    // Without the scroll flag, only the next row can be asked for.
    if (spec->direction != SQLI_FETCH_NEXT) {
      sqli_raise(MSG_NOT_SCROLL_CURSOR);
      return *state->sqlcode;
    }
    return fetch_next(f);
  }
  return *state->sqlcode;
}
