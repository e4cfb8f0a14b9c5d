// Sending large-object values as pieces: message 41 after a request's
// values, the values of a PUT row, one value from a locator or a file.
#include <algorithm>
#include <cstring>

#include "messages/message_numbers.h"
#include "sqlclient/client_internal.h"
#include "sqlclient/sqlclient.h"
#include "sqlclient/text_maps.h"
#include "sqlclient/wire.h"
#include "values/values.h"

namespace {

// Where the bytes of one value come from: 0 with *got bytes (0 at the end),
// or -1.
struct blob_source {
  int (*read)(void* from, char* buffer, int32_t n, int32_t* got);
  int (*close)(void* from);  // 0 or -1
  void* from;
  zm_cv* cv;  // converts what is read, or none
};

int read_locator(void* from, char* buffer, int32_t n, int32_t* got) {
  return sqli_loc_read(static_cast<blob_locator*>(from), buffer, n, got);
}

int read_file(void* from, char* buffer, int32_t n, int32_t* got) {
  *got = sqli_blobfile_read(*static_cast<int*>(from), buffer, n);
  return *got < 0 ? -1 : 0;
}

int close_locator(void* from) { return sqli_loc_close(static_cast<blob_locator*>(from)); }

int close_file(void* from) { return sqli_blobfile_close(*static_cast<int*>(from)); }

void put_piece(const char* data, int32_t n, sqli_stream* s) {
  sqli_put_short(sqm_blob_piece, s);
  sqli_put_short(static_cast<int16_t>(n), s);
  sqli_put_bytes_padded(data, n, s);
}

enum : int { PIECES_SENT = 0, SOURCE_FAILED = -1, STREAM_FAILED = -2 };

// Writes the value as pieces ending with an empty one: PIECES_SENT,
// SOURCE_FAILED when a read or a conversion failed, STREAM_FAILED when a
// buffer could not be sent (its failure is stored). Converted bytes go out in pieces of at most
// SQLI_BLOB_PIECE_MAX; a read whose bytes all wait for the rest of a
// character sends nothing.
int send_pieces(const blob_source& src, sqli_stream* s) {
  char in[SQLI_BLOB_PIECE_MAX];
  char converted[SQLI_BLOB_CONVERTED_MAX];
  int32_t carried = 0;
  // The pieces start a send buffer.
  if (s->write_cursor != s->unsent && sqli_flush(s) != 0) return STREAM_FAILED;
  for (;;) {
    int32_t asked = SQLI_BLOB_PIECE_MAX - carried;
    int32_t got = 0;
    if (src.read(src.from, in + carried, asked, &got) != 0) return SOURCE_FAILED;
    if (got == 0) {
      if (carried > 0) return SOURCE_FAILED;  // the text ends inside a character
      put_piece(in, 0, s);
      return PIECES_SENT;
    }
    const char* data = in;
    int32_t n = got;
    if (src.cv) {
      char carry[SQLI_BLOB_CARRY_MAX];
      if (sqli_convert_piece(src.cv, in, carried + got, converted, &n, carry, &carried) != 0)
        return SOURCE_FAILED;
      std::memcpy(in, carry, static_cast<size_t>(carried));
      data = converted;
    }
    for (int32_t at = 0; at < n; at += SQLI_BLOB_PIECE_MAX)
      put_piece(data + at, std::min<int32_t>(SQLI_BLOB_PIECE_MAX, n - at), s);
    if (got == asked && sqli_flush(s) != 0) return STREAM_FAILED;
  }
}

void abandon(sqli_stream* s) { sqli_put_short(sqm_blob_abort, s); }

// Sends the value of an opened source and closes it. A failed read abandons
// the value; so does a failed close, after the value's end. 0, or the status.
int send_and_close(const blob_source& src, int32_t read_failure, int32_t close_failure,
                   sqli_client_state* state, sqli_stream* s) {
  int sent = send_pieces(src, s);
  int32_t stored = *state->sqlcode;
  if (sent == SOURCE_FAILED) abandon(s);
  int closed = src.close(src.from);
  if (sent == SOURCE_FAILED) return read_failure;
  if (sent == STREAM_FAILED) return stored != 0 ? stored : read_failure;
  if (closed != 0) {
    abandon(s);
    return close_failure;
  }
  return 0;
}

int host_kind(int type_word) {
  int t = type_word & SQLT_FLAGS_CLEAR;
  return t == SQLT_BYTE || t == SQLT_TEXT ? SQLI_H_LOCATOR : t;
}

// A value record describes a locator, or a file name, by its text pointer.
blob_locator* record_locator(const value_record* r) {
  return reinterpret_cast<blob_locator*>(const_cast<unsigned char*>(r->v.chars.bytes));
}

bool present(int kind, const void* data) {
  if (!data) return false;
  if (kind == SQLI_H_LOCATOR) return static_cast<const blob_locator*>(data)->indicator != -1;
  return static_cast<const char*>(data)[0] != '\0';
}

int send_value(const sqli_value& v, sqli_client_state* state) {
  if (host_kind(v.type) == SQLI_H_LOCATOR)
    return sqli_send_blob_locator(static_cast<blob_locator*>(v.data), state);
  return sqli_send_blob_file(static_cast<const char*>(v.data), v.length, SQLT_BYTE, state);
}

int send_record(const value_record& r, sqli_client_state* state) {
  if (host_kind(r.type) == SQLI_H_LOCATOR) return sqli_send_blob_locator(record_locator(&r), state);
  return sqli_send_blob_file(reinterpret_cast<const char*>(r.v.chars.bytes), r.v.chars.count,
                             SQLT_BYTE, state);
}

// Sends each value the predicate takes, the first failure ending it, with
// the reply-pending flag set while the pieces are written.
template <typename Value, typename Sent, typename Send>
int send_each(const Value* values, int32_t count, Sent sent, Send send, sqli_client_state* state) {
  int16_t saved = state->reply_pending;
  state->reply_pending = 1;
  int rc = 0;
  for (int32_t i = 0; i < count && rc == 0; ++i)
    if (sent(&values[i])) rc = send(values[i], state);
  state->reply_pending = saved;
  return rc;
}

template <typename Value, typename Sent>
int32_t count_sent(const Value* values, int32_t count, Sent sent) {
  int32_t n = 0;
  for (int32_t i = 0; i < count; ++i) n += sent(&values[i]) ? 1 : 0;
  return n;
}

}  // namespace

int sqli_blob_value_sent(const sqli_value* v) {
  int kind = host_kind(v->type);
  if (kind != SQLI_H_LOCATOR && kind != SQLI_H_FILENAME) return 0;
  if (v->indicator && *v->indicator < 0) return 0;
  return present(kind, v->data) ? 1 : 0;
}

int sqli_blob_record_sent(const value_record* r) {
  int kind = host_kind(r->type);
  if (kind == SQLI_H_LOCATOR) return r->null_indicator == 0 && present(kind, record_locator(r));
  if (kind == SQLI_H_FILENAME) return r->null_indicator == 0 && present(kind, r->v.chars.bytes);
  return 0;
}

int16_t sqli_blob_desc_flags(int16_t host_type, const void* data) {
  if (host_kind(host_type) != SQLI_H_LOCATOR || !data) return 0;
  const auto* loc = static_cast<const blob_locator*>(data);
  return (loc->open_flags & BLOB_OPEN_DESC_FLAG) ? SQLI_BLOB_DESC_FLAG : 0;
}

int sqli_send_blob_values(const sqli_descriptor* desc, const value_record* records,
                          sqli_client_state* state) {
  sqli_stream* s = sqli_current_stream(state);
  if (!desc || desc->count <= 0 || !s) return 0;
  if (!desc->values && !records) return 0;
  int32_t n = desc->values ? count_sent(desc->values, desc->count, sqli_blob_value_sent)
                           : count_sent(records, desc->count, sqli_blob_record_sent);
  if (n == 0) return 0;
  sqli_put_short(sqm_blob_values, s);
  sqli_put_short(static_cast<int16_t>(n), s);
  if (desc->values)
    return send_each(desc->values, desc->count, sqli_blob_value_sent, send_value, state);
  return send_each(records, desc->count, sqli_blob_record_sent, send_record, state);
}

int sqli_send_put_blobs(int32_t count, const sqli_value* values, sqli_client_state* state) {
  if (!values || !sqli_current_stream(state)) return 0;
  return send_each(values, count, sqli_blob_value_sent, send_value, state);
}

int sqli_send_blob_locator(blob_locator* loc, sqli_client_state* state) {
  sqli_stream* s = sqli_current_stream(state);
  if (!s) return MSG_NO_CURRENT_CONNECTION;
  if (sqli_loc_open(loc, SQLI_LOC_READ, loc->size) != 0) {
    abandon(s);
    return MSG_BLOB_OPEN;
  }
  if ((loc->kind == BLOB_LOC_FILE || loc->kind == BLOB_LOC_OPEN_FILE) &&
      (loc->open_flags & BLOB_OPEN_TO_END))
    loc->size = -1;
  bool text = (loc->column_type & SQLT_TYPE_MASK) == SQLT_TEXT;
  blob_source src{read_locator, close_locator, loc,
                  text && !sqli_apicode_active() ? conv_client_to_db : nullptr};
  return send_and_close(src, MSG_BLOB_READ, MSG_BLOB_CLOSE, state, s);
}

int sqli_send_blob_file(const char* name, int32_t name_length, int32_t /*sql_type*/,
                        sqli_client_state* state) {
  sqli_stream* s = sqli_current_stream(state);
  if (!s) return MSG_NO_CURRENT_CONNECTION;
  size_t given = name_length > 0 ? static_cast<size_t>(name_length) : std::strlen(name);
  int handle = given <= SQLI_BLOB_NAME_MAX ? sqli_blobfile_open(name, name_length, 1) : -1;
  if (handle < 0) {
    if (given > SQLI_BLOB_NAME_MAX) sqli_raise(MSG_BLOB_FILE_NAME);
    abandon(s);
    return MSG_REQUIRED_FILE_MISSING;
  }
  blob_source src{read_file, close_file, &handle, nullptr};
  return send_and_close(src, MSG_BLOB_FILE_READ, MSG_BLOB_FILE_CLOSE, state, s);
}
