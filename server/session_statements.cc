// Statements of a session: prepare (1, 2) makes a statement and makes it the
// current one, 4 selects another; describe, execute, execute returning a row
// and free act on the current one. Database and transaction statements run
// in the session; every other statement is prepared by the engine of the
// session's database.
#include <strings.h>

#include "server/session_handlers.h"
#include "values/sql_types.h"

namespace {

// The first words of the statements the engine takes: without a database
// they are refused for the lack of one, any other word as a syntax error.
const char* const kEngineWords[] = {"alter",  "create", "delete", "drop",   "execute",
                                    "grant",  "insert", "lock",   "rename", "revoke",
                                    "select", "set",    "unlock", "update"};

enum text_kind { TEXT_DATABASE, TEXT_ENGINE, TEXT_UNKNOWN };

bool word_at(const std::vector<qvs_token>& t, std::size_t i, const char* word) {
  return i < t.size() && t[i].kind == QVS_TK_WORD && strcasecmp(t[i].text.c_str(), word) == 0;
}

text_kind kind_of(const std::vector<qvs_token>& t) {
  for (const char* w : {"database", "begin", "commit", "rollback"})
    if (word_at(t, 0, w)) return TEXT_DATABASE;
  for (const char* w : {"create", "drop", "close", "start"})
    if (word_at(t, 0, w) && word_at(t, 1, "database")) return TEXT_DATABASE;
  for (const char* w : kEngineWords)
    if (word_at(t, 0, w)) return TEXT_ENGINE;
  return TEXT_UNKNOWN;
}

// The packed layout of a description's columns: each column's offset is the
// sum of the stored sizes before it, and the row size their sum.
bool layout(const std::vector<qvs_engine_column>& columns, qvs_description* d,
            int16_t* row_size, qvs_failure* f) {
  int32_t offset = 0;
  std::string names;
  for (const qvs_engine_column& c : columns) {
    if (offset > 0x7FFF || names.size() > 0x7FFF) break;  // too long already
    if (d != nullptr)
      d->columns.push_back({static_cast<uint16_t>(names.size()), static_cast<int16_t>(offset),
                            c.type, c.length});
    names += c.name;
    names += '\0';
    offset += sqltype_column_size(c.type, static_cast<uint16_t>(c.length));
  }
  if (offset > 0x7FFF || names.size() > 0x7FFF) {
    *f = qvs_fail(QVS_E_ROW_TOO_LONG);
    return false;
  }
  if (d != nullptr) {
    d->row_size = static_cast<int16_t>(offset);
    d->names = std::move(names);
  }
  *row_size = static_cast<int16_t>(offset);
  return true;
}

bool prepare_text(qvs_session* s, qvs_statement* st, qvs_failure* f) {
  std::vector<qvs_token> tokens;
  if (!qvs_lex(st->text, &tokens, f)) return false;
  text_kind kind = kind_of(tokens);
  if (kind == TEXT_DATABASE) {
    st->db_kind = true;
    if (!qvs_parse_db_statement(st->text, s->shared->store.kind, &st->db, f)) return false;
    st->type = st->db.type;
    return true;
  }
  if (s->engine == nullptr) {
    if (kind == TEXT_ENGINE) {
      *f = qvs_fail(QVS_E_NO_DATABASE);
    } else {
      int32_t at = tokens.empty() ? static_cast<int32_t>(st->text.size()) + 1 : tokens[0].offset;
      *f = qvs_fail(QVS_E_SYNTAX, {}, at);
    }
    return false;
  }
  qvs_prepared* p = nullptr;
  if (!qvs_engine_prepare(s->engine, st->text, &p, &st->info, f)) return false;
  st->prepared.reset(p);
  st->type = st->info.statement_type;
  return layout(st->info.columns, nullptr, &st->row_size, f);
}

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
  for (auto& [id, st] : s->statements) qvs_cursor_close(&st);
  s->statements.clear();
  s->current = -1;
}

bool qvs_bind_given(qvs_statement* st, qvs_failure* f) {
  if (!st->values_given) return true;
  st->values_given = false;
  return qvs_engine_bind_values(st->prepared.get(), st->values, f) &&
         qvs_bind_blob_values(st, f);
}

bool qvs_implied_begin(qvs_session* s, qvs_failure* f) {
  if (!s->db_open || s->db.logging != QVS_LOG_ANSI || s->xact_open) return true;
  if (!qvs_engine_begin(s->engine, f)) return false;
  s->xact_open = true;
  return true;
}

void qvs_h_prepare(qvs_session* s, const qvs_message& m, qvs_out* out) {
  qvs_statement st;
  st.text = m.text;
  qvs_failure f;
  if (!prepare_text(s, &st, &f)) {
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
  qvs_statement* st = qvs_current_statement(s, out);
  if (st == nullptr) return;
  st->values = m.values;
  st->values_given = true;
  st->blob_values.clear();  // those of a 41 after this 5
}

void qvs_h_describe(qvs_session* s, const qvs_message&, qvs_out* out) {
  qvs_statement* st = qvs_current_statement(s, out);
  if (st == nullptr) return;
  qvs_description d;
  d.statement_type = st->type;
  d.statement_id = st->id;
  qvs_failure f;
  if (!st->db_kind && !layout(st->info.columns, &d, &st->row_size, &f))
    return qvs_reply_error(out, f);
  qvs_put_description(out, d);
}

void qvs_h_execute(qvs_session* s, const qvs_message&, qvs_out* out) {
  qvs_statement* st = qvs_current_statement(s, out);
  if (st == nullptr) return;
  if (st->db_kind) {
    qvs_db_statement db = st->db;  // a change of database frees the statement
    return qvs_run_db_statement(s, db, out);
  }
  if (st->cursor.kind != QVS_CURSOR_INSERT) qvs_cursor_close(st);  // the engine's rows end
  qvs_failure f;
  qvs_exec_result r;
  if (qvs_implied_begin(s, &f) && qvs_bind_given(st, &f) &&
      qvs_engine_execute(st->prepared.get(), &r, &f))
    qvs_put_done(out, r.warning, r.rows, r.serial, 0);
  else
    qvs_reply_error_rows(out, r.rows, f);
}

// A statement that returns rows run for its first row: 14 when there is one,
// then 15 with the rows processed.
void qvs_h_exec_row(qvs_session* s, const qvs_message&, qvs_out* out) {
  qvs_statement* st = qvs_current_statement(s, out);
  if (st == nullptr) return;
  if (st->db_kind || !st->info.returns_rows)
    return qvs_reply_error(out, qvs_fail(QVS_E_NOT_CURSOR));
  qvs_cursor_close(st);
  qvs_blobs_new_batch(st);
  qvs_failure f;
  if (!qvs_implied_begin(s, &f) || !qvs_bind_given(st, &f) ||
      !qvs_engine_start(st->prepared.get(), false, &f))
    return qvs_reply_error(out, f);
  std::string row;
  int got = qvs_next_row(st, &row, &f);
  qvs_engine_reset(st->prepared.get());
  if (got < 0) return qvs_reply_error(out, f);
  if (got > 0) qvs_put_row(out, 0, row);
  qvs_put_done(out, 0, got, 0, 0);
}

void qvs_h_free(qvs_session* s, const qvs_message&, qvs_out* out) {
  qvs_statement* st = qvs_current_statement(s, out);
  if (st == nullptr) return;
  qvs_cursor_close(st);
  s->statements.erase(s->current);
  s->current = -1;
}
