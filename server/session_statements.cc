// Statements of a session: prepare (1, 2) makes a statement and makes it the
// current one, 4 selects another; describe, execute and free act on the
// current one. The statements the stand-in runs so far return no rows, so
// opening, fetching and putting rows answer with their errors.
#include "server/session_handlers.h"

namespace {

// The next free statement id, 0 when every id is taken.
int16_t new_id(qvs_session* s) {
  for (int tries = 0; tries < 0x7FFF; ++tries) {
    s->last_id = static_cast<int16_t>(s->last_id >= 0x7FFF ? 1 : s->last_id + 1);
    if (s->statements.count(s->last_id) == 0) return s->last_id;
  }
  return 0;
}

void lose_current(qvs_session* s) {
  s->current = -1;
  s->current_failed = true;
}

}  // namespace

qvs_statement* qvs_current_statement(qvs_session* s, qvs_out* out) {
  auto it = s->statements.find(s->current);
  if (it != s->statements.end()) return &it->second;
  qvs_reply_error(out, qvs_fail(QVS_E_NO_STATEMENT));
  return nullptr;
}

void qvs_free_statements(qvs_session* s) {
  s->statements.clear();
  s->current = -1;
}

void qvs_h_prepare(qvs_session* s, const qvs_message& m, qvs_out* out) {
  qvs_statement st;
  st.text = m.text;
  qvs_failure f;
  if (!qvs_parse_db_statement(m.text, s->shared->store.kind, &st.db, &f)) {
    qvs_reply_error(out, f);
    lose_current(s);
    return;
  }
  st.id = new_id(s);
  if (st.id == 0) {
    qvs_reply_error(out, qvs_fail(QVS_E_NO_STATEMENT));
    lose_current(s);
    return;
  }
  s->current = st.id;
  s->current_failed = false;
  s->statements[st.id] = std::move(st);
}

void qvs_h_select(qvs_session* s, const qvs_message& m, qvs_out* out) {
  if (s->statements.count(m.number) == 0) {
    qvs_reply_error(out, qvs_fail(QVS_E_NO_STATEMENT));
    lose_current(s);
    return;
  }
  s->current = m.number;
  s->current_failed = false;
}

void qvs_h_cursor_name(qvs_session* s, const qvs_message& m, qvs_out* out) {
  if (qvs_statement* st = qvs_current_statement(s, out)) st->cursor_name = m.text;
}

void qvs_h_values(qvs_session* s, const qvs_message& m, qvs_out* out) {
  if (qvs_statement* st = qvs_current_statement(s, out)) st->values = m.values;
}

void qvs_h_describe(qvs_session* s, const qvs_message&, qvs_out* out) {
  qvs_statement* st = qvs_current_statement(s, out);
  if (st == nullptr) return;
  qvs_description d;
  d.statement_type = st->db.type;
  d.statement_id = st->id;
  qvs_put_description(out, d);
}

void qvs_h_execute(qvs_session* s, const qvs_message&, qvs_out* out) {
  qvs_statement* st = qvs_current_statement(s, out);
  if (st == nullptr) return;
  qvs_db_statement db = st->db;  // a change of database frees the statement
  qvs_run_db_statement(s, db, out);
}

void qvs_h_free(qvs_session* s, const qvs_message&, qvs_out* out) {
  if (qvs_current_statement(s, out) == nullptr) return;
  s->statements.erase(s->current);
  s->current = -1;
}

void qvs_h_close(qvs_session*, const qvs_message&, qvs_out*) {
  // No statement of this server has a cursor to close.
}

void qvs_h_open(qvs_session* s, const qvs_message&, qvs_out* out) {
  if (qvs_current_statement(s, out) != nullptr) qvs_reply_error(out, qvs_fail(QVS_E_NOT_CURSOR));
}

void qvs_h_fetch(qvs_session* s, const qvs_message&, qvs_out* out) {
  if (qvs_current_statement(s, out) != nullptr) qvs_reply_error(out, qvs_fail(QVS_E_NO_CURSOR));
}

void qvs_h_blob_abort(qvs_session* s, const qvs_message&, qvs_out* out) {
  s->abandoned = true;
  qvs_reply_error(out, qvs_fail(QVS_E_BLOB_ABANDONED));
}

bool qvs_h_put_rows(qvs_session* s, qvs_in* in, const qvs_message& m, qvs_out* out) {
  if (m.row_size > 0) {
    std::size_t each = static_cast<std::size_t>(m.row_size) + (m.row_size & 1);
    for (int16_t i = 0; i < m.row_count; ++i)
      if (!qvs_skip(in, each)) return false;
  }
  if (!s->abandoned && !s->current_failed && qvs_current_statement(s, out) != nullptr)
    qvs_reply_error(out, qvs_fail(QVS_E_NO_INSERT_CURSOR));
  return true;
}
