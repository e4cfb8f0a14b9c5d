// Fetching a large-object value of a fetched row with message 38: its pieces
// go into a locator or into a file as they arrive, so memory does not grow
// with the value.
#include <algorithm>
#include <cstring>

#include "messages/message_numbers.h"
#include "oslib/oslib.h"
#include "sqlclient/blob_internal.h"
#include "sqlclient/client_internal.h"
#include "sqlclient/sqlclient.h"
#include "sqlclient/text_maps.h"
#include "sqlclient/wire.h"
#include "values/values.h"

namespace {

enum : int32_t { CHUNK_MAX = SQLI_BLOB_PIECE_MAX + SQLI_BLOB_CARRY_MAX };

// Where the bytes of one value go: 0, or the failure's status number.
struct blob_sink {
  int32_t (*write)(void* to, const char* data, int32_t n);
  void* to;
};

// A value cut short by a memory buffer is a truncation, not stored as an error.
int32_t write_locator(void* to, const char* data, int32_t n) {
  int32_t os_error;
  int32_t code = sqli_loc_write_status(static_cast<blob_locator*>(to), data, n, &os_error);
  if (code != 0 && code != MSG_BLOB_TOO_SMALL) sqli_set_error(code, os_error, nullptr);
  return code;
}

int32_t write_file(void* to, const char* data, int32_t n) {
  return sqli_blobfile_write(*static_cast<int*>(to), data, n) == 0 ? 0 : MSG_BLOB_FILE_WRITE;
}

// How received bytes are turned into the client's: as they are, through the
// received-text map, or converted.
struct receiving {
  sqli_text_hook map = nullptr;
  zm_cv* cv = nullptr;
  char carry[SQLI_BLOB_CARRY_MAX];
  int32_t carried = 0;
};

receiving receiving_for(int32_t sql_type) {
  receiving r;
  if (sqli_apicode_active())
    r.map = sqli_text_hook_in();
  else if ((sql_type & SQLT_TYPE_MASK) == SQLT_TEXT)
    r.cv = conv_db_to_client;
  return r;
}

// Outcome of reading a value's pieces.
struct pieces_read {
  bool broken = false;        // the reply broke the protocol or carried an error
  int32_t write_failure = 0;  // the first failed write, after which pieces are skipped
};

int32_t size_add(blob_locator* loc, int32_t n) {
  if (!loc) return 0;
  if (loc->size > INT32_MAX - n) return MSG_BLOB_TOO_SMALL;
  loc->size += n;
  return 0;
}

// Reads one piece's n bytes in chunks and hands them on.
void take_piece(int32_t n, receiving& r, const blob_sink& sink, pieces_read& out, sqli_stream* s) {
  char chunk[CHUNK_MAX];
  char converted[SQLI_BLOB_CONVERTED_MAX];
  int32_t left = n;
  while (left > 0) {
    int32_t room = r.cv ? SQLI_BLOB_PIECE_MAX - r.carried : SQLI_BLOB_PIECE_MAX;
    int32_t k = std::min(left, room);
    if (out.write_failure != 0) {
      sqli_skip_bytes(k - (k & 1), s);  // an odd rest is read below with the pad
      if (k & 1) sqli_read_bytes(chunk, 1, s);
      left -= k;
      continue;
    }
    std::memcpy(chunk, r.carry, static_cast<size_t>(r.cv ? r.carried : 0));
    int32_t at = r.cv ? r.carried : 0;
    sqli_read_bytes(chunk + at, k, s);
    left -= k;
    const char* data = chunk;
    int32_t length = k;
    if (r.cv) {
      if (sqli_convert_piece(r.cv, chunk, at + k, converted, &length, r.carry, &r.carried) != 0) {
        out.broken = true;
        return;
      }
      data = converted;
    } else if (r.map) {
      r.map(chunk, converted, k);
      data = converted;
    }
    if (length > 0) out.write_failure = sink.write(sink.to, data, length);
  }
  if (n & 1) sqli_get_byte(s);
}

// Reads the pieces of the value up to the empty one.
pieces_read read_pieces(receiving& r, const blob_sink& sink, blob_locator* loc,
                        sqli_client_state* state) {
  sqli_stream* s = sqli_current_stream(state);
  pieces_read out;
  for (;;) {
    int16_t code = sqli_get_short(s);
    state->reply_pending = 0;
    if (code != sqr_blob_piece) {
      out.broken = true;
      if (code == sqr_error && sqli_read_error(state) == 0)
        sqli_read_end(sqli_get_short(s), state);
      else if (code != sqr_error)
        sqli_protocol_error(state);
      return out;
    }
    int16_t n = sqli_get_short(s);
    if (n < 0) {
      sqli_protocol_error(state);
      out.broken = true;
      return out;
    }
    if (n == 0) {
      if (r.carried > 0 && out.write_failure == 0) {
        // The text ends inside a character.
        sqli_protocol_error(state);
        out.broken = true;
      }
      return out;
    }
    if (out.write_failure == 0) out.write_failure = size_add(loc, n);
    take_piece(n, r, sink, out, s);
    if (out.broken) {
      sqli_protocol_error(state);
      return out;
    }
  }
}

// Reads the end of the reply after the value: 0 at 12, -1 after an error or
// anything else.
int read_reply_end(sqli_statement* cursor, sqli_client_state* state) {
  sqli_stream* s = sqli_current_stream(state);
  int16_t code = sqli_get_short(s);
  while (code == sqr_closed) {
    sqli_mark_done(cursor);
    code = sqli_get_short(s);
  }
  if (code == sqr_end) return 0;
  sqli_read_end(code, state);
  return -1;
}

// Asks for the value of the descriptor.
void request_value(const blob_descriptor& desc, const sqli_statement* cursor,
                   sqli_client_state* state) {
  sqli_send_stmt_id(cursor ? cursor->id : -1, state);
  sqli_stream* s = sqli_current_stream(state);
  sqli_put_short(sqm_blob_request, s);
  sqli_put_blob_desc(&desc, s);
  sqli_send_end(state);
}

// Requests the value and moves its pieces into the sink. 0 when it arrived
// whole, else the failed write's status, or -1 when the reply broke.
int32_t fetch_into(const blob_descriptor& desc, int32_t sql_type, const blob_sink& sink,
                   blob_locator* loc, sqli_statement* cursor, sqli_client_state* state) {
  request_value(desc, cursor, state);
  receiving r = receiving_for(sql_type);
  pieces_read got = read_pieces(r, sink, loc, state);
  if (got.broken) return -1;
  if (read_reply_end(cursor, state) != 0) return -1;
  return got.write_failure;
}

bool is_null(const blob_descriptor& desc) { return (desc.tail16[1] & SQLI_BLOB_DESC_NULL) != 0; }

int check_column(int32_t column_length, sqli_client_state* state) {
  if (column_length == BLOB_DESCRIPTOR_WIRE_SIZE && sqli_current_stream(state)) return 0;
  sqli_protocol_error(state);
  return -1;
}

}  // namespace

int sqli_fetch_blob_locator(const unsigned char* wire, int32_t sql_type, int32_t column_length,
                            blob_locator* loc, int32_t* indicator, sqli_client_state* state,
                            sqli_statement* cursor) {
  *indicator = 0;
  if (check_column(column_length, state) != 0) return -1;
  blob_descriptor desc;
  rt_desc_from_net(wire, &desc);
  loc->indicator = is_null(desc) ? -1 : 0;
  loc->status = 0;
  loc->column_type = sql_type;
  loc->size = 0;
  if (desc.tail16[1] & SQLI_BLOB_DESC_FLAG) loc->open_flags |= BLOB_OPEN_DESC_FLAG;
  if (is_null(desc)) {
    *indicator = -1;
    if (loc->kind != BLOB_LOC_FILE) return 0;
    // The file is left empty.
    if (sqli_loc_open(loc, SQLI_LOC_WRITE, 0) != 0) return -1;
    return sqli_loc_close(loc);
  }
  if (sqli_loc_open(loc, SQLI_LOC_WRITE, desc.mid32[2]) != 0) return -1;
  blob_sink sink{write_locator, loc};
  int32_t rc = fetch_into(desc, sql_type, sink, loc, cursor, state);
  int closed = sqli_loc_close(loc);
  if (rc == MSG_BLOB_TOO_SMALL) {
    // Cut short by the buffer: reported as truncation.
    *indicator = 1;
    return closed;
  }
  return rc == 0 ? closed : -1;
}

int sqli_fetch_blob_file(const unsigned char* wire, int32_t column_length, const char* name,
                         int32_t name_length, int32_t* indicator, int32_t sql_type,
                         sqli_client_state* state, sqli_statement* cursor) {
  *indicator = 0;
  size_t given = name_length > 0 ? static_cast<size_t>(name_length) : std::strlen(name);
  if (given > SQLI_BLOB_NAME_MAX) {
    sqli_raise(MSG_BLOB_FILE_NAME);
    return -1;
  }
  int handle = sqli_blobfile_open(name, name_length, 0);
  if (handle < 0) return -1;
  int32_t rc = check_column(column_length, state);
  blob_descriptor desc{};
  if (rc == 0) rt_desc_from_net(wire, &desc);
  if (rc == 0 && is_null(desc)) {
    *indicator = -1;
  } else if (rc == 0) {
    blob_sink sink{write_file, &handle};
    rc = fetch_into(desc, sql_type, sink, nullptr, cursor, state);
  }
  int closed = sqli_blobfile_close(handle);
  return rc == 0 && closed == 0 ? 0 : -1;
}

int sqli_fetch_blob_value(const unsigned char* desc, int32_t column_type, int32_t column_length,
                          sqli_value* value, int16_t* indicator, sqli_client_state* state,
                          sqli_statement* cursor) {
  int32_t got = 0;
  int rc;
  if ((value->type & SQLT_FLAGS_CLEAR) == SQLI_H_FILENAME)
    rc = sqli_fetch_blob_file(desc, column_length, static_cast<const char*>(value->data),
                              value->length, &got, column_type, state, cursor);
  else
    rc = sqli_fetch_blob_locator(desc, column_type, column_length,
                                 static_cast<blob_locator*>(value->data), &got, state, cursor);
  *indicator = static_cast<int16_t>(got);
  return rc;
}
