// Rows put (17) through an insert cursor. The rows are read whatever becomes
// of them, so that the stream stays in step; they are inserted until one
// fails, and the reply tells how many were. Rows of a statement with BYTE or
// TEXT columns wait for the values that follow them; when one is abandoned,
// none of the rows is inserted. Outside a transaction the rows of one
// message share one write transaction of SQLite, which keeps the rows before
// a failed one; when that transaction is lost, they are inserted again one
// by one, each in its own.
#include <string>
#include <string_view>
#include <vector>

#include "server/session_handlers.h"

namespace {

struct put_state {
  qvs_statement* st = nullptr;    // none: the rows are only read
  bool columns = true;            // false: rows of size 0, the statement runs once per row
  bool blobs = false;             // the statement has BYTE or TEXT columns
  std::size_t row_size = 0;
  std::size_t count = 0;          // rows read
  std::string rows;               // as read, one after another, row_size each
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
  const auto* bytes = reinterpret_cast<const unsigned char*>(row.data());
  if ((p->columns &&
       (!qvs_engine_bind_row(p->st->prepared.get(), bytes, row.size(), &p->f) ||
        (p->blobs && !qvs_bind_row_blobs(p->st, row, p->values, &p->next_value, &p->f)))) ||
      !qvs_engine_execute(p->st->prepared.get(), &r, &p->f)) {
    p->failed = true;
    return;
  }
  p->inserted += r.rows;
  p->last = r;
}

// Commits the rows tried; when SQLite lost them, tries them again one by one.
void settle(qvs_session* s, put_state* p) {
  if (p->st == nullptr || qvs_engine_batch_end(s->engine)) return;
  const std::size_t tried = p->tried;
  p->next_value = 0;
  p->tried = 0;
  p->failed = false;
  p->inserted = 0;
  p->last = qvs_exec_result{};
  p->f = qvs_failure{};
  for (std::size_t i = 0; i < tried; ++i) insert(p, i);
}

// Reads the rows, inserting each as it comes unless it waits for its values;
// false when the stream is lost.
bool read_rows(qvs_in* in, const qvs_message& m, bool wait, put_state* p) {
  p->row_size = p->columns ? static_cast<std::size_t>(m.row_size) : 0;
  for (int16_t i = 0; i < m.row_count; ++i) {
    p->rows.resize((p->count + 1) * p->row_size);  // grows as rows come, not as the count says
    if (p->columns && !qvs_get_padded_bytes(in, p->rows.data() + p->count * p->row_size, p->row_size))
      return false;
    ++p->count;
    if (!wait) insert(p, p->count - 1);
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
  if (p.st != nullptr) qvs_engine_batch_begin(s->engine);
  bool stream = read_rows(in, m, wait, &p);
  bool kept = true;  // false: the rows' values were abandoned
  if (stream && wait) {
    stream = qvs_read_row_blobs(s, in, *p.st, p.rows, p.row_size, out, &p.values);
    kept = stream && !s->abandoned && !s->broken;
    if (kept)
      for (std::size_t i = 0; i < p.count; ++i) insert(&p, i);
  }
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
