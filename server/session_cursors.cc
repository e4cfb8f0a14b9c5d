// Cursors of a session's statements. 24, 43 and 108 ask for the next open;
// an open (6, 87) of a statement with rows starts the engine's rows, of an
// INSERT opens an insert cursor. Sequential cursors step the engine as
// fetches (9) come and never send more rows than the fetch buffer holds; the
// last reply's 15 carries the rows sent, and a cursor opened by 87 is closed
// then (10). Scroll cursors take every row at the open and serve fetches
// (23) by direction and position with the first row's number (25). Rows put
// (17) are inserted one by one.
#include <algorithm>
#include <cstring>

#include "platform/byteorder.h"
#include "server/session_handlers.h"

namespace {

enum : int16_t {
  DIR_NEXT = 1,
  DIR_PREVIOUS = 2,
  DIR_FIRST = 3,
  DIR_LAST = 4,
  DIR_CURRENT = 5,
  DIR_ABSOLUTE = 6,
  DIR_RELATIVE = 7,
};

// The rows a fetch buffer of size bytes holds; 0 with the error added. A
// size below one row still takes one: the client sends 4096 before it knows
// the row size (deferred prepare with OPTOFC), and its buffer, made from the
// description in the same reply, is never smaller than a row.
int32_t rows_held(const qvs_statement& st, int16_t size, int16_t code, qvs_out* out) {
  if (size <= 0 || st.row_size <= 0) {
    qvs_reply_error(out, qvs_fail(QVS_E_BAD_SIZE, std::to_string(code)));
    return 0;
  }
  return std::max(1, size / st.row_size);
}

// Takes every row of a started statement into the cursor.
bool take_all(qvs_statement* st, qvs_failure* f) {
  std::string row;
  for (;;) {
    int got = qvs_next_row(st, &row, f);
    if (got <= 0) return got == 0;
    st->cursor.all.push_back(row);
  }
}

// Ends a cursor that the server closes on its own: 10, and with auto-free
// the statement goes too.
void close_at_end(qvs_session* s, qvs_statement* st, qvs_out* out) {
  qvs_put_closed(out);
  bool autofree = st->cursor.autofree;
  int16_t id = st->id;
  qvs_cursor_close(st);
  if (autofree) {
    s->statements.erase(id);
    s->current = -1;
  }
}

// Each row is formed in place in the reply, after its message's header.
void fetch_next(qvs_session* s, qvs_statement* st, int16_t size, qvs_out* out) {
  int32_t room = rows_held(*st, size, QVS_M_FETCH, out);
  if (room == 0) return;
  qvs_blobs_new_batch(st);
  qvs_cursor& c = st->cursor;
  const auto row_size = static_cast<std::size_t>(st->row_size);
  const std::size_t message = 6 + row_size + (row_size & 1);  // the pad stays 0
  unsigned char header[6];
  bo::put_be16(header, static_cast<uint16_t>(QVS_M_ROW));
  bo::put_be16(header + 2, 0);
  bo::put_be16(header + 4, static_cast<uint16_t>(row_size));
  std::vector<unsigned char>& bytes = out->bytes;
  bytes.reserve(bytes.size() + message * static_cast<std::size_t>(room) + 16);  // and 15 and 10
  qvs_failure f;
  for (int32_t k = 0; k < room && !c.ended; ++k) {
    const std::size_t at = bytes.size();
    bytes.resize(at + message);
    unsigned char* p = bytes.data() + at;
    std::memcpy(p, header, sizeof header);
    int got = qvs_next_row_at(st, p + 6, &f);
    if (got <= 0) bytes.resize(at);
    if (got < 0) {
      qvs_cursor_close(st);  // stepped again, the engine would start the rows anew
      return qvs_reply_error(out, f);
    }
    if (got == 0)
      c.ended = true;
    else
      ++c.rows;
  }
  if (!c.ended) return;
  qvs_put_done(out, 0, c.rows, 0, 0);
  if (c.close_at_end) close_at_end(s, st, out);
}

// The number of the row a scroll fetch starts at, and for PREVIOUS the one it
// ends at (the rows before the batch the client has).
void scroll_range(const qvs_cursor& c, int16_t direction, int32_t position, int32_t room,
                  int64_t* first, int64_t* last) {
  int64_t total = static_cast<int64_t>(c.all.size());
  int64_t sent_last = c.count > 0 ? int64_t{c.first} + c.count - 1 : 0;
  switch (direction) {
    case DIR_PREVIOUS:
      *last = (c.count > 0 ? c.first : 1) - 1;
      *first = std::max<int64_t>(1, *last - room + 1);
      return;
    case DIR_FIRST:
      *first = 1;
      break;
    case DIR_LAST:
      *first = total;
      *last = total;
      return;
    case DIR_CURRENT:  // the client serves these itself; counted from the last row sent
      *first = std::max<int64_t>(1, sent_last);
      break;
    case DIR_ABSOLUTE:
      *first = position;
      break;
    case DIR_RELATIVE:  // the client sends these as ABSOLUTE
      *first = sent_last + position;
      break;
    default:  // NEXT, and what the protocol does not name
      *first = sent_last + 1;
      break;
  }
  *last = std::min<int64_t>(total, *first + room - 1);
}

void fetch_scroll(qvs_statement* st, int16_t direction, int32_t position, int16_t size,
                  qvs_out* out) {
  int32_t room = rows_held(*st, size, QVS_M_SCROLL_FETCH, out);
  if (room == 0) return;
  qvs_cursor& c = st->cursor;
  int64_t first = 0, last = 0;
  scroll_range(c, direction, position, room, &first, &last);
  if (first < 1 || first > last || last > static_cast<int64_t>(c.all.size())) return;  // no row
  for (int64_t n = first; n <= last; ++n)
    qvs_put_row(out, 0, c.all[static_cast<std::size_t>(n - 1)]);
  c.first = static_cast<int32_t>(first);
  c.count = static_cast<int32_t>(last - first + 1);
  qvs_put_row_position(out, c.first);
}

}  // namespace

int qvs_next_row(qvs_statement* st, std::string* row, qvs_failure* f) {
  row->assign(static_cast<std::size_t>(std::max<int16_t>(st->row_size, 0)), '\0');
  int got = qvs_next_row_at(st, reinterpret_cast<unsigned char*>(row->data()), f);
  if (got <= 0) row->clear();
  return got;
}

int qvs_next_row_at(qvs_statement* st, unsigned char* row, qvs_failure* f) {
  const auto size = static_cast<std::size_t>(std::max<int16_t>(st->row_size, 0));
  int got = qvs_engine_next_at(st->prepared.get(), row, size, f);
  // Rows without BYTE or TEXT columns, the most, need no call.
  if (got > 0 && qvs_engine_row_has_blobs(st->prepared.get()) && !qvs_blobs_keep_row(st, row, f))
    return -1;
  return got;
}

void qvs_cursor_close(qvs_statement* st) {
  if (st->cursor.kind == QVS_CURSOR_SEQUENTIAL && st->prepared)
    qvs_engine_reset(st->prepared.get());
  st->cursor = qvs_cursor{};
}

void qvs_close_unheld_cursors(qvs_session* s) {
  for (auto it = s->statements.begin(); it != s->statements.end();) {
    qvs_cursor& c = it->second.cursor;
    if (c.kind == QVS_CURSOR_CLOSED || c.hold) {
      ++it;
      continue;
    }
    bool autofree = c.autofree;
    qvs_cursor_close(&it->second);
    if (autofree) {
      if (s->current == it->first) s->current = -1;
      it = s->statements.erase(it);
    } else {
      ++it;
    }
  }
}

void qvs_h_scroll(qvs_session* s, const qvs_message&, qvs_out* out) {
  if (qvs_statement* st = qvs_current_statement(s, out)) st->want_scroll = true;
}

void qvs_h_hold(qvs_session* s, const qvs_message&, qvs_out* out) {
  if (qvs_statement* st = qvs_current_statement(s, out)) st->want_hold = true;
}

void qvs_h_autofree(qvs_session* s, const qvs_message&, qvs_out* out) {
  if (qvs_statement* st = qvs_current_statement(s, out)) st->want_autofree = true;
}

void qvs_h_open(qvs_session* s, const qvs_message& m, qvs_out* out) {
  qvs_statement* st = qvs_current_statement(s, out);
  if (st == nullptr) return;
  qvs_cursor asked;
  asked.hold = st->want_hold;
  asked.autofree = st->want_autofree;
  bool scroll = st->want_scroll;
  st->want_scroll = st->want_hold = st->want_autofree = false;
  bool insert = !st->db_kind && st->type == QVS_STMT_INSERT && !st->info.returns_rows;
  if (st->db_kind || (!insert && !st->info.returns_rows))
    return qvs_reply_error(out, qvs_fail(QVS_E_NOT_CURSOR));
  qvs_cursor_close(st);  // an open of an open cursor starts it again
  qvs_blobs_new_batch(st);
  qvs_failure f;
  if (!qvs_implied_begin(s, &f)) return qvs_reply_error(out, f);
  if (insert) {
    asked.kind = QVS_CURSOR_INSERT;
    st->cursor = asked;
    return;
  }
  if (!qvs_bind_given(st, &f) || !qvs_engine_start(st->prepared.get(), asked.hold, &f))
    return qvs_reply_error(out, f);
  if (!scroll) {
    asked.kind = QVS_CURSOR_SEQUENTIAL;
    asked.close_at_end = m.code == QVS_M_OPEN_FETCH;
    st->cursor = asked;
    return;
  }
  asked.kind = QVS_CURSOR_SCROLL;
  st->cursor = std::move(asked);
  bool ok = take_all(st, &f);
  qvs_engine_reset(st->prepared.get());
  if (!ok) {
    st->cursor = qvs_cursor{};
    qvs_reply_error(out, f);
  }
}

void qvs_h_fetch(qvs_session* s, const qvs_message& m, qvs_out* out) {
  qvs_statement* st = qvs_current_statement(s, out);
  if (st == nullptr) return;
  qvs_cursor_kind kind = st->cursor.kind;
  if (kind != QVS_CURSOR_SEQUENTIAL && kind != QVS_CURSOR_SCROLL)
    return qvs_reply_error(out, qvs_fail(QVS_E_NO_CURSOR));
  if (m.code == QVS_M_SCROLL_FETCH) {
    if (kind != QVS_CURSOR_SCROLL) return qvs_reply_error(out, qvs_fail(QVS_E_NOT_SCROLL));
    return fetch_scroll(st, m.number, m.position, m.size, out);
  }
  if (kind == QVS_CURSOR_SCROLL) return fetch_scroll(st, DIR_NEXT, 0, m.number, out);
  fetch_next(s, st, m.number, out);
}

void qvs_h_close(qvs_session* s, const qvs_message&, qvs_out* out) {
  qvs_statement* st = qvs_current_statement(s, out);
  if (st == nullptr) return;
  bool autofree = st->cursor.kind != QVS_CURSOR_CLOSED && st->cursor.autofree;
  int16_t id = st->id;
  qvs_cursor_close(st);
  qvs_blobs_drop(st);
  if (autofree) {
    s->statements.erase(id);
    s->current = -1;
  }
}
