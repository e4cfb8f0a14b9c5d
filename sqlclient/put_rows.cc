// PUT on an insert cursor: rows are laid out packed in the insert buffer in
// their columns' stored forms and sent in batches (message 17).
#include <cstdint>
#include <cstring>
#include <vector>

#include "messages/message_numbers.h"
#include "sqlclient/client_internal.h"
#include "sqlclient/sqlclient.h"
#include "sqlclient/wire.h"
#include "values/values.h"

namespace {

enum : int16_t { TYPE_FLAGS = 0x0700, ROW_COUNT_LIMIT = 32766 };

int32_t buffered_rows(const sqli_statement* cursor) {
  if (cursor->row_size <= 0) return cursor->rows;
  if (!cursor->row_buffer) return 0;
  return static_cast<int32_t>(cursor->position - cursor->row_buffer) / cursor->row_size;
}

bool is_blob_host(int h) { return h == SQLI_H_LOCATOR || h == SQLI_H_FILENAME; }
bool is_char_column(int t) {
  return t == SQLT_CHAR || t == SQLT_NCHAR || t == SQLT_VARCHAR || t == SQLT_NVARCHAR;
}

// A large-object value's descriptor in the row; true when it is not NULL.
bool put_blob_desc(const sqli_value& v, int h, unsigned char* dest) {
  bool null = !v.data || sqli_value_null_flag(&v) < 0 || sqli_host_is_null(h, v.data);
  blob_descriptor desc{};
  desc.tail16[1] = static_cast<int16_t>(sqli_blob_desc_flags(static_cast<int16_t>(h), v.data) |
                                        (null ? SQLI_BLOB_DESC_NULL : 0));
  rt_desc_to_net(&desc, dest);
  return !null;
}

// A character host value for a character column in the database code set:
// a copy of the entry pointing at the converted text, which buffer holds,
// cut to whole characters of room bytes. 0, or the error to store through
// the cursor (-1279 for a cut in an ANSI database).
int32_t converted_entry(const sqli_value& v, int32_t room, bool ansi, std::vector<char>* buffer,
                        sqli_value* out) {
  const char* text = static_cast<const char*>(v.data);
  int h = v.type & ~TYPE_FLAGS;
  int32_t n = h == SQLI_H_FIXCHAR
                  ? v.length
                  : static_cast<int32_t>(v.length > 0 ? strnlen(text, static_cast<size_t>(v.length))
                                                      : std::strlen(text));
  *out = v;
  if (n <= 0) return 0;
  // One byte more than the column holds, so that a cut shows, and a terminator.
  buffer->assign(static_cast<size_t>(room) + 2, '\0');
  int truncated = 0;
  int32_t k = cs_convert_buffer(conv_client_to_db, text, &n, buffer->data(), room + 1, &truncated);
  if (k > room) {
    if (ansi) return MSG_CHAR_TRUNCATED;
    // Converted again into the column's room, which the converter fills
    // with whole characters only.
    k = cs_convert_buffer(conv_client_to_db, text, &n, buffer->data(), room, &truncated);
    if (k >= 0) (*buffer)[static_cast<size_t>(k)] = '\0';
  }
  if (k < 0) return CS_E_BADCHAR;
  out->data = buffer->data();
  // A fixed text keeps its length (at most the room); any other the terminated text.
  out->length = static_cast<int16_t>(h == SQLI_H_FIXCHAR ? k : 0);
  return 0;
}

// Ends a flush: the large objects of the row go right after message 17,
// then the request ends and its reply is read.
void finish_flush(sqli_statement* cursor, int32_t blobs, const sqli_value* values, int32_t count,
                  sqli_client_state* state) {
  if (blobs > 0) {
    int rc = sqli_send_put_blobs(count, values, state);
    if (rc != 0) {
      const sqli_connection* conn = state->current;
      sqli_read_reply(cursor, 0, state);
      if (state->current != conn) return;  // dropped, the cursor with it
      state->ca->code = 0;
      *state->sqlcode = 0;
      sqli_put_error(cursor, rc, state);
      return;
    }
  }
  sqli_read_reply(cursor, 0, state);
}

// One row of values into the insert buffer, flushed when the buffer is
// full or the row carries large objects.
int put_row(sqli_statement* cursor, int32_t count, const sqli_value* values,
            sqli_client_state* state) {
  unsigned char* p = cursor->position;
  unsigned char* end = p + cursor->row_size;
  if (end > cursor->row_buffer + cursor->buffer_size)
    return sqli_put_error(cursor, MSG_BAD_MESSAGE_TYPE, state);
  int32_t blobs = 0;
  std::vector<char> converted;
  for (int32_t i = 0; i < cursor->column_count; ++i) {
    if (!values || i >= count) return sqli_put_error(cursor, MSG_PUT_NO_VALUES, state);
    const sqli_value& v = values[i];
    const sqli_column& c = cursor->columns[i];
    int h = v.type & ~TYPE_FLAGS;
    if (!v.data && sqli_value_null_flag(&v) >= 0)
      return sqli_put_error(cursor, MSG_PUT_NULL_WITHOUT_INDICATOR, state);
    int type = c.type & SQLT_TYPE_MASK;
    int32_t size = sqltype_column_size(type, c.length);
    if (p + size > end) {
      // The description's columns do not fit its row size.
      return sqli_put_error(cursor, MSG_BAD_MESSAGE_TYPE, state);
    }
    if (is_blob_host(h)) {
      if (put_blob_desc(v, h, p)) ++blobs;
    } else {
      sqli_value entry = v;
      int sql = sqli_ctype_to_sqltype(h);
      if ((sql == SQLT_CHAR || sql == SQLT_NCHAR) && is_char_column(type) && conv_client_to_db &&
          v.data && (h != SQLI_H_FIXCHAR || v.length > 0)) {
        int32_t room = type == SQLT_VARCHAR || type == SQLT_NVARCHAR ? c.length & 0xFF : c.length;
        int32_t rc = converted_entry(v, room, sqli_ansi_database(state) != 0, &converted, &entry);
        if (rc != 0) return sqli_put_error(cursor, rc, state);
      }
      if (sqli_value_to_row(cursor, &entry, p, c.type, c.length, state) != 0) return -1;
    }
    p += size;
  }
  cursor->position = end;
  --cursor->rows;
  if (cursor->rows > 0 && blobs == 0) return 0;
  // The reply of the buffer before comes first; its rows count with this call's.
  int32_t earlier = 0;
  if (sqli_read_put_reply(state, &earlier) < 0) return -1;
  sqli_flush_inserts(cursor, state);
  const sqli_connection* conn = state->current;
  if (blobs == 0 && (cursor->flags & SQLI_STMT_PUT_BEHIND)) {
    if (sqli_send_put_behind(cursor, state)) return *state->sqlcode;
  } else {
    finish_flush(cursor, blobs, values, count, state);
  }
  if (state->current == conn) state->ca->errd[2] += earlier;
  return *state->sqlcode;
}

}  // namespace

void sqli_put_buffer_empty(sqli_statement* cursor) {
  cursor->position = cursor->row_buffer;
  cursor->rows =
      cursor->row_size > 0 ? static_cast<int16_t>(cursor->buffer_size / cursor->row_size) : 0;
}

void sqli_flush_inserts(sqli_statement* cursor, sqli_client_state* state) {
  sqli_send_stmt_id(cursor->id, state);
  sqli_send_put_rows(cursor, state);
  sqli_put_buffer_empty(cursor);
}

int sqli_put_error(sqli_statement* cursor, int32_t code, sqli_client_state* state) {
  // A put's reply left behind comes first: its error stands before this one.
  int32_t flushed = 0;
  if (sqli_read_put_reply(state, &flushed) < 0) return -1;
  if (cursor->row_size > 0 && cursor->row_buffer && cursor->position > cursor->row_buffer) {
    int32_t buffered = buffered_rows(cursor);
    sqli_flush_inserts(cursor, state);
    sqli_read_reply(cursor, 0, state);
    if (*state->sqlcode < 0) {
      state->ca->errd[2] += flushed;
      return -1;
    }
    flushed += buffered;
  }
  sqli_raise(code);
  state->ca->errd[2] = flushed;
  return -1;
}

int sqli_put(sqli_statement* cursor, const sqli_descriptor* desc, const char* desc_name) {
  sqli_client_state* state = sqli_client_state_get();
  if (!state) return -1;
  state->ca->errd[2] = 0;
  if (sqli_begin_request_keeping(state, cursor) != 0) return *state->sqlcode;
  if (!cursor) {
    sqli_raise(MSG_INSERT_NO_CURSOR);
  } else if (!(cursor->flags & SQLI_STMT_OPEN)) {
    sqli_raise(MSG_INSERT_NOT_OPEN);
  } else if (cursor->type != 6 && cursor->type != 56) {
    sqli_raise(MSG_NOT_SELECT_STATEMENT);
  } else if (desc_name) {
    sqli_raise(MSG_NO_DESCRIPTOR);
  } else {
    int32_t count = cursor->input_count;
    const sqli_value* values = cursor->input_values;
    if (desc && desc->count > 0) {
      count = desc->count;
      values = desc->values;
    }
    if (cursor->row_size <= 0) {
      if (cursor->rows++ == ROW_COUNT_LIMIT) {
        sqli_flush_inserts(cursor, state);
        sqli_read_reply(cursor, 0, state);
      }
    } else if (!values || count <= 0 || !cursor->row_buffer) {
      sqli_put_error(cursor, MSG_PUT_NO_VALUES, state);
    } else {
      put_row(cursor, count, values, state);
    }
  }
  return *state->sqlcode;
}
