// Rows put (17) through an insert cursor. The rows are read whatever becomes
// of them, so that the stream stays in step; they are inserted until one
// fails, and the reply tells how many were. Rows of a statement with BYTE or
// TEXT columns wait for the values that follow them; when one is abandoned,
// none of the rows is inserted. Outside a transaction the rows of one
// message share one write transaction of SQLite, which keeps the rows before
// a failed one (the failed statement alone is undone); without log the rows
// of later messages of the cursor share it too (qvs_put_batch). When that
// transaction is lost, the rows are inserted again one by one, each in its
// own.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "server/session_handlers.h"

namespace {

struct put_state {
  qvs_statement* st = nullptr;  // none: the rows are only read
  bool columns = true;          // false: rows of size 0, the statement runs once per row
  bool blobs = false;           // the statement has BYTE or TEXT columns
  std::size_t row_size = 0;
  std::size_t count = 0;            // rows read
  std::string rows;                 // as read, one after another, row_size each
  std::vector<std::string> values;  // the BYTE and TEXT values of the rows, in order
  std::size_t next_value = 0;
  std::size_t tried = 0;  // rows tried, the failed one with them
  bool failed = false;
  int32_t inserted = 0;
  qvs_exec_result last;
  qvs_failure f;
};

void insert(put_state* p, std::size_t i) {
  if (p->st == nullptr || p->failed) return;
  ++p->tried;
  const std::string_view row(p->rows.data() + i * p->row_size, p->row_size);
  qvs_exec_result r;
  if (!qvs_insert_put_row(p->st, row, p->columns, p->blobs ? &p->values : nullptr, &p->next_value,
                          &r, &p->f)) {
    p->failed = true;
    return;
  }
  p->inserted += r.rows;
  p->last = r;
}

// Inserts the n rows from row i on with one statement; the rows are tried
// one by one when it fails and SQLite kept its transaction, so that the
// failing row is found as it would be alone. When SQLite lost the
// transaction, they all count as tried: they are tried again one by one.
void insert_many(put_state* p, std::size_t i, std::size_t n) {
  if (n == 1) {
    insert(p, i);
    return;
  }
  if (p->st == nullptr || p->failed) return;
  const auto* rows = reinterpret_cast<const unsigned char*>(p->rows.data() + i * p->row_size);
  qvs_exec_result r;
  switch (qvs_engine_insert_rows(p->st->prepared.get(), rows, p->row_size, n, &r, &p->f)) {
    case QVS_ROWS_DONE:
      p->tried += n;
      p->inserted += r.rows;
      p->last = r;
      return;
    case QVS_ROWS_ONE_BY_ONE:
      p->f = qvs_failure{};
      for (std::size_t k = i; k < i + n; ++k) insert(p, k);
      return;
    case QVS_ROWS_NOT_RUN:
      ++p->tried;
      p->failed = true;
      return;
    case QVS_ROWS_LOST:
      p->tried += n;
      p->failed = true;
      return;
  }
}

// Tries the rows again one by one, SQLite having lost them: to the last row
// read unless one fails again, so that none after a passing failure is
// left out.
void again(put_state* p) {
  p->next_value = 0;
  p->tried = 0;
  p->failed = false;
  p->inserted = 0;
  p->last = qvs_exec_result{};
  p->f = qvs_failure{};
  for (std::size_t i = 0; i < p->count; ++i) insert(p, i);
}

// Commits the rows tried of a message whose rows are not held.
void settle(qvs_session* s, put_state* p) {
  if (p->st == nullptr || qvs_engine_batch_end(s->engine)) return;
  again(p);
}

// A row held from an earlier message could not be kept: the reply tells
// that failure, none of this message's rows counted.
void lose(put_state* p, const qvs_failure& f) {
  p->failed = true;
  p->f = f;
  p->inserted = 0;
}

// Adds the rows inserted of a message to those the session holds, and
// commits them all when that is due.
void hold(qvs_session* s, put_state* p, uint64_t waits) {
  qvs_put_batch* b = &s->put_batch;
  qvs_failure f;
  if (!qvs_engine_batch_open(s->engine)) {
    // Nothing written, or SQLite lost the transaction: the rows held are
    // tried again first, then this message's.
    const bool lost = qvs_engine_batch_lost(s->engine);
    bool kept = true;
    if (b->statement >= 0)
      kept = qvs_put_batch_commit(s, &f);
    else
      qvs_engine_batch_end(s->engine);
    if (lost) again(p);
    if (!kept) lose(p, f);
    return;
  }
  if (b->statement < 0) {
    b->statement = p->st->id;
    b->row_size = p->row_size;
    b->started_ms = pw_clock()->now_ms();
    b->lock_waits = waits;
  }
  const std::size_t done = p->failed && p->tried > 0 ? p->tried - 1 : p->tried;
  b->rows.append(p->rows.data(), done * p->row_size);
  b->count += done;
  ++b->messages;
  if (qvs_put_batch_due(s) && !qvs_put_batch_commit(s, &f)) lose(p, f);
}

// Reads the rows, inserting them as they come unless they wait for their
// values, as many at once as the statement takes of the rows still to come;
// false when the stream is lost, the rows read before inserted.
bool read_rows(qvs_in* in, const qvs_message& m, bool wait, put_state* p) {
  p->row_size = p->columns ? static_cast<std::size_t>(m.row_size) : 0;
  // Room for the rows the count tells, up to a bound: beyond it they make
  // their room as they come.
  constexpr std::size_t kRoomAhead = 64 * 1024;
  if (m.row_count > 0)
    p->rows.reserve(std::min(static_cast<std::size_t>(m.row_count) * p->row_size, kRoomAhead));
  const bool many = p->st != nullptr && p->columns && !wait;
  std::size_t next = 0;  // the first row not yet inserted
  std::size_t at_once = 1;
  for (int16_t i = 0; i < m.row_count; ++i) {
    p->rows.resize((p->count + 1) * p->row_size);  // grows as rows come, not as the count says
    if (p->columns &&
        !qvs_get_padded_bytes(in, p->rows.data() + p->count * p->row_size, p->row_size)) {
      if (!wait)
        for (; next < p->count; ++next) insert(p, next);
      return false;
    }
    ++p->count;
    if (wait) continue;
    if (next + 1 == p->count && many)
      at_once = qvs_engine_rows_at_once(p->st->prepared.get(),
                                        static_cast<std::size_t>(m.row_count) - next, next == 0);
    if (p->count - next < at_once) continue;
    insert_many(p, next, at_once);
    next = p->count;
  }
  return true;
}

}  // namespace

bool qvs_h_put_rows(qvs_session* s, qvs_in* in, const qvs_message& m, qvs_out* out) {
  put_state p;
  if (!s->abandoned && !s->current_failed) p.st = qvs_current_statement(s, out);
  if (p.st != nullptr && p.st->cursor.kind != QVS_CURSOR_INSERT) {
    qvs_reply_error(out, qvs_fail(QVS_E_NO_INSERT_CURSOR));
    p.st = nullptr;
  }
  if (p.st != nullptr && m.row_size != p.st->row_size) {
    qvs_reply_error(out, qvs_fail(QVS_E_BAD_SIZE, std::to_string(QVS_M_PUT_ROWS)));
    p.st = nullptr;
  }
  p.columns = m.row_size > 0;
  p.failed = p.st != nullptr && !qvs_implied_begin(s, &p.f);
  p.blobs = p.st != nullptr && !qvs_blob_columns(*p.st).empty();
  const bool wait = p.blobs;
  // Without log and outside a transaction, rows without BYTE or TEXT values
  // are held across messages.
  const bool held = p.st != nullptr && !p.blobs && !s->xact_open && !qvs_db_logged(s->db);
  const uint64_t waits = qvs_engine_lock_waits();
  if (p.st != nullptr) qvs_engine_batch_begin(s->engine);
  bool stream = read_rows(in, m, wait, &p);
  bool kept = true;  // false: the rows' values were abandoned
  if (stream && wait) {
    stream = qvs_read_row_blobs(s, in, *p.st, p.rows, p.row_size, out, &p.values);
    kept = stream && !s->abandoned && !s->broken;
    if (kept)
      for (std::size_t i = 0; i < p.count; ++i) insert(&p, i);
  }
  if (held)
    hold(s, &p, waits);
  else
    settle(s, &p);
  if (!stream) return false;
  if (!kept || p.st == nullptr) return true;
  p.st->cursor.rows += p.inserted;
  if (p.failed)
    qvs_reply_error_rows(out, p.inserted, p.f);
  else
    qvs_put_done(out, p.last.warning, p.inserted, p.last.serial, 0);
  return true;
}
