// Prepared statements of an engine: the plan of the translator, input
// values converted to their placeholders' types, execution, and rows in
// stored forms as SQLite steps.
#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/byteorder.h"
#include "server/engine_internal.h"
#include "values/values.h"

namespace {

// The typed value of one input value of message 5.
void value_of_input(const qvs_value& in, value_record* r) {
  // The mask drops the flag bits above the type, so a type marked not null is handled like the
  // plain one.
  const int t = in.type & SQLT_TYPE_MASK;
  std::memset(r, 0, sizeof *r);
  if (in.indicator < 0) {
    value_record_init_null(r, t);
    return;
  }
  const auto* d = reinterpret_cast<const unsigned char*>(in.data.data());
  const std::size_t n = in.data.size();
  r->type = static_cast<int16_t>(t);
  r->length = static_cast<uint16_t>(in.length);
  switch (t) {
    case SQLT_CHAR:
    case SQLT_VARCHAR:
    case SQLT_NCHAR:
    case SQLT_NVARCHAR:
      r->type = SQLT_CHAR;
      // The record borrows the characters rather than copying them: in must outlive r. The count
      // is the size of the data, whatever length was declared.
      r->v.chars.bytes = d;
      r->v.chars.count = static_cast<int32_t>(n);
      return;
    case SQLT_SMALLINT:
      // Integers arrive big-endian. Data too short for the type counts as 0, and the smallest
      // value of the type is the stored form of null, so it becomes a null here; the four-byte
      // types below work alike.
      r->v.integer = n >= 2 ? static_cast<int16_t>(bo::get_be16(d)) : 0;
      if (r->v.integer == INT16_MIN) value_record_init_null(r, t);
      return;
    case SQLT_INTEGER:
    case SQLT_SERIAL:
    case SQLT_DATE:
      r->v.integer = n >= 4 ? static_cast<int32_t>(bo::get_be32(d)) : 0;
      if (r->v.integer == INT32_MIN) value_record_init_null(r, t);
      return;
    case SQLT_FLOAT: {
      // Floating-point values arrive little-endian, unlike the integers, and memcpy keeps their
      // bits unchanged.
      uint64_t bits = n >= 8 ? bo::get_le64(d) : 0;
      std::memcpy(&r->v.dbl, &bits, 8);
      return;
    }
    case SQLT_SMALLFLOAT: {
      uint32_t bits = n >= 4 ? bo::get_le32(d) : 0;
      std::memcpy(&r->v.flt, &bits, 4);
      return;
    }
    case SQLT_DECIMAL:
    case SQLT_MONEY:
    case SQLT_DATETIME:
    case SQLT_INTERVAL:
      // Datetimes and intervals share the decimal form. Bytes that do not load as a decimal become
      // a null rather than an error.
      if (decimal_load(d, static_cast<int>(n), &r->v.dec) != 0 || decimal_is_null(&r->v.dec))
        value_record_init_null(r, t);
      return;
    default:
      value_record_init_null(r, t);
      return;
  }
}

// The column type an input value is bound as: its placeholder's, or its own
// for a placeholder that met nothing typed.
qvs_engine_column input_type(const qvs_engine_column& placeholder, const qvs_value& v) {
  // A character placeholder of length 0 (a pattern, a concatenation) takes
  // the value's length.
  bool any_length = placeholder.type == SQLT_CHAR && placeholder.length == 0;
  // A typed placeholder wins over the value, so that an integer sent for a smallint column is
  // converted to that column's form.
  if (placeholder.type != SQLT_NULL && !any_length) return placeholder;
  qvs_engine_column c;
  c.type = static_cast<int16_t>(v.type & SQLT_TYPE_MASK);
  c.length = v.length;
  switch (c.type) {
    case SQLT_CHAR:
    case SQLT_NCHAR:
    case SQLT_VARCHAR:
    case SQLT_NVARCHAR:
      c.type = SQLT_CHAR;
      // A column has at least one character and its length must fit an int16_t: an empty value
      // gets 1, and one of 40000 bytes gets 32767.
      c.length = static_cast<int16_t>(std::clamp<std::size_t>(v.data.size(), 1, 32767));
      break;
    case SQLT_SMALLINT:
      c.length = 2;
      break;
    case SQLT_INTEGER:
    case SQLT_SERIAL:
    case SQLT_DATE:
    case SQLT_SMALLFLOAT:
      c.length = 4;
      break;
    case SQLT_FLOAT:
      c.length = 8;
      break;
    case SQLT_DECIMAL:
    case SQLT_MONEY:
      c.length = 0x20FF;
      break;
    // The length copied from the value stays, since it holds the qualifier, which the type alone
    // does not give.
    case SQLT_DATETIME:
    case SQLT_INTERVAL:
      break;
    // value_of_input makes a null of these types, so one character is enough to carry it.
    default:
      c.type = SQLT_CHAR;
      c.length = 1;
      break;
  }
  return c;
}

// Opens the savepoint that either undo or release must close, so that a statement of several steps
// takes effect whole or not at all, inside a transaction or outside one.
bool savepoint(qvs_engine* e, qvs_failure* f) { return qvs_sql_exec(e, "SAVEPOINT qvs_stmt", f); }

void undo(qvs_engine* e) {
  // ROLLBACK TO leaves the savepoint open, so a RELEASE has to follow. Results are ignored: the
  // caller already holds the failure it will report.
  sqlite3_exec(e->db, "ROLLBACK TO qvs_stmt; RELEASE qvs_stmt", nullptr, nullptr, nullptr);
}

bool release(qvs_engine* e, qvs_failure* f) { return qvs_sql_exec(e, "RELEASE qvs_stmt", f); }

// Loads the table's next serial into the engine for the statement about to run. A table without a
// counter row starts at 1, and serial_made is cleared so that an earlier statement's serial is not
// reported again.
bool load_serial(qvs_engine* e, int32_t tabid) {
  int64_t next = 1;
  if (!qvs_sql_int_query(e, "SELECT next FROM \"qvs serials\" WHERE tabid = ?1",
                         {qvs_sql_int(tabid)}, &next))
    next = 1;
  e->serial_next = static_cast<int32_t>(next);
  e->serial_tabid = tabid;
  e->serial_made = 0;
  return true;
}

// Runs a statement to its end and drops any rows. If the plan names a serial table, the insert and
// the new counter value share a savepoint, so a failed insert gives its numbers back.
bool run_sql(qvs_prepared* p, qvs_exec_result* result, qvs_failure* failure) {
  qvs_engine* e = p->e;
  const bool serial = p->plan.serial_tabid != 0;
  if (serial) {
    if (!savepoint(e, failure)) return false;
    load_serial(e, p->plan.serial_tabid);
  }
  // A statement run to its end is reset already (below).
  if (sqlite3_stmt_busy(p->st)) sqlite3_reset(p->st);
  int rc;
  do rc = sqlite3_step(p->st);
  while (rc == SQLITE_ROW);
  if (rc != SQLITE_DONE) {
    *failure = qvs_sql_failure(e, rc);
    sqlite3_reset(p->st);
    if (serial) undo(e);
    return false;
  }
  // Taken before the counter is written below, since that insert would set the change count
  // itself. SQLite keeps the count of an earlier statement, hence the 0 for a plan that modifies
  // nothing.
  result->rows = p->plan.modifies ? sqlite3_changes(e->db) : 0;
  sqlite3_reset(p->st);
  if (serial) {
    result->serial = e->serial_made;
    // serial_next is read after the statement has run, so what is stored is the number that the
    // next insert starts from.
    if (!qvs_sql_run(e, "INSERT OR REPLACE INTO \"qvs serials\" (tabid, next) VALUES (?1, ?2)",
                     {qvs_sql_int(p->plan.serial_tabid), qvs_sql_int(e->serial_next)},
                     failure)) {
      undo(e);
      return false;
    }
    if (!release(e, failure)) return false;
  }
  return true;
}

// The plan's function may change the schema and the catalog in several steps; the savepoint undoes
// the earlier ones if a later one fails.
bool run_ddl(qvs_prepared* p, qvs_exec_result* result, qvs_failure* failure) {
  qvs_engine* e = p->e;
  if (!savepoint(e, failure)) return false;
  if (!p->plan.ddl(e, p->plan, failure)) {
    undo(e);
    return false;
  }
  if (p->plan.info.statement_type == QVS_STMT_SELECT_INTO_TEMP)
    result->rows = sqlite3_changes(e->db);
  return release(e, failure);
}

// Whether a statement writes the database (a temporary table is the
// session's own).
bool writes(const qvs_prepared* p) {
  // A plan without a SQLite statement that is not DDL counts as no write. For the others SQLite
  // itself tells whether the statement is read-only.
  if (p->plan.kind == QVS_PLAN_DDL) return !p->plan.temp;
  return p->st != nullptr && !sqlite3_stmt_readonly(p->st);
}

}  // namespace

// Hands out a parked statement of the same text if the cache has one, otherwise translates the
// text and lets SQLite compile the result. DDL is not run here but waits in the plan for
// qvs_engine_execute. Either way the statement joins the engine's list, which
// qvs_engine_keep_hold_rows walks.
bool qvs_engine_prepare(qvs_engine* engine, const std::string& text, qvs_prepared** prepared,
                        qvs_statement_info* info, qvs_failure* failure) {
  if (qvs_prepared* kept = qvs_cache_take(engine, text)) {
    *info = kept->plan.info;
    *prepared = kept;
    engine->prepared.push_back(kept);
    return true;
  }
  auto p = std::make_unique<qvs_prepared>();
  p->e = engine;
  p->text = text;
  p->generation = engine->cache.generation;
  if (!qvs_translate(engine, text, &p->plan, failure)) return false;
  if (p->plan.kind == QVS_PLAN_SQL) {
    // Only a SQL plan gets a SQLite statement. For the other kinds st stays null, which the
    // functions below test before they use it.
    int rc = sqlite3_prepare_v3(engine->db, p->plan.sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT,
                                &p->st, nullptr);
    if (rc != SQLITE_OK) {
      *failure = qvs_sql_failure(engine, rc);
      // A translated text that SQLite refuses for no known reason is reported as a syntax error at
      // the first character, so callers get an error of the dialect.
      if (failure->id == QVS_E_ENGINE) *failure = qvs_fail(QVS_E_SYNTAX, {}, 1);
      sqlite3_finalize(p->st);
      return false;
    }
  }
  *info = p->plan.info;
  *prepared = p.get();
  engine->prepared.push_back(p.release());
  return true;
}

void qvs_engine_free(qvs_prepared* prepared) {
  if (prepared == nullptr) return;
  auto& list = prepared->e->prepared;
  // Off the list before it is parked, so that the end of a transaction does not touch a statement
  // nobody has open.
  list.erase(std::remove(list.begin(), list.end(), prepared), list.end());
  qvs_cache_park(prepared);
}

// Converts each value to the stored form of its placeholder and binds it. It stops at the first
// failure, with the inputs before it already bound.
bool qvs_engine_bind_values(qvs_prepared* prepared, const std::vector<qvs_value>& values,
                            qvs_failure* failure) {
  const std::vector<qvs_engine_column>& inputs = prepared->plan.info.inputs;
  if (values.size() != inputs.size()) {
    *failure = qvs_fail(QVS_E_HOST_COUNT);
    return false;
  }
  // DDL and statements without SQL have nothing to bind, but their value count has been checked
  // all the same.
  if (prepared->st == nullptr) return true;
  for (std::size_t i = 0; i < values.size(); ++i) {
    qvs_engine_column type = input_type(inputs[i], values[i]);
    // A large object gets NULL for the moment, and qvs_engine_bind_blob replaces it later, so that
    // call has to come after this one.
    if (qvs_form_is_blob(type)) {
      const int own = values[i].type & SQLT_TYPE_MASK;
      if (values[i].indicator >= 0 && own != SQLT_BYTE && own != SQLT_TEXT) {
        // Only a large object's value comes in pieces; this one would be lost.
        *failure = qvs_fail(qvs_value_error(DT_E_BLOB));
        return false;
      }
      // The value follows in pieces (qvs_engine_bind_blob); NULL now.
      if (sqlite3_bind_null(prepared->st, static_cast<int>(i + 1)) != SQLITE_OK) {
        *failure = qvs_sql_failure(prepared->e, SQLITE_RANGE);
        return false;
      }
      continue;
    }
    value_record r;
    value_of_input(values[i], &r);
    const int t = type.type & SQLT_TYPE_MASK;
    // Through uint16_t, so that a packed length with its top bit set does not turn negative as an
    // int.
    const int w = static_cast<uint16_t>(type.length);
    qvs_fit_db_chars(&r, t, w, prepared->e->ctx);
    int size = sqltype_column_size(t, w);
    std::string form(static_cast<std::size_t>(std::max(size, 1)), '\0');
    auto* bytes = reinterpret_cast<unsigned char*>(form.data());
    int status = value_convert(&r, bytes, t, w, form.size());
    if (status != 0) {
      *failure = qvs_fail(qvs_value_error(status));
      return false;
    }
    // SQLite numbers its parameters from 1, the vectors from 0.
    if (!qvs_form_bind(prepared->st, static_cast<int>(i + 1), type, bytes, form.size(), failure))
      return false;
  }
  return true;
}

bool qvs_engine_execute(qvs_prepared* prepared, qvs_exec_result* result, qvs_failure* failure) {
  *result = qvs_exec_result{};
  qvs_engine* e = prepared->e;
  const qvs_plan& plan = prepared->plan;
  qvs_engine_set_lock_wait(e, e->ctx.lock_wait_ms);
  qvs_cache_note_run(prepared);
  // Set by qvs_engine_lock when the lock was taken for this call alone. Only then is it given up
  // at the end, with the outcome passed along; inside a transaction the lock stays.
  bool own = false;
  if (plan.kind == QVS_PLAN_NOOP) {
    if (plan.info.statement_type == QVS_STMT_SET_LOCK_MODE)
      qvs_engine_set_lock_wait(e, plan.lock_wait_ms);
    // A negative value means that the statement does not touch the isolation; 0 and 1 switch
    // repeatable reads off and on.
    if (plan.repeatable >= 0) e->ctx.repeatable_reads = plan.repeatable == 1;
    // LOCK TABLE in a transaction takes the database's write lock.
    if (plan.info.statement_type == QVS_STMT_LOCK_TABLE && e->in_xact)
      return qvs_engine_lock(e, true, &own, failure);
    return true;
  }
  if (!qvs_engine_lock(e, writes(prepared), &own, failure)) return false;
  bool ok = plan.kind == QVS_PLAN_DDL ? run_ddl(prepared, result, failure)
                                      : run_sql(prepared, result, failure);
  return own ? qvs_engine_unlock(e, ok, failure) : ok;
}

// Opens a cursor without fetching: the first row is computed by the first call for the next one.
// Resetting a SQLite statement keeps its bindings, so values bound earlier still apply, and a
// cursor can be started again without binding anew.
bool qvs_engine_start(qvs_prepared* prepared, bool hold, qvs_failure* failure) {
  if (prepared->st == nullptr || !prepared->plan.info.returns_rows) {
    *failure = qvs_fail(QVS_E_NOT_CURSOR);
    return false;
  }
  qvs_engine* e = prepared->e;
  qvs_engine_set_lock_wait(e, e->ctx.lock_wait_ms);
  qvs_cache_note_run(prepared);
  // Rows are only read: a cursor FOR UPDATE takes the write lock in a
  // transaction, none outside one.
  bool own = false;
  if (!qvs_engine_lock(e, prepared->plan.for_update && e->in_xact, &own, failure)) return false;
  sqlite3_reset(prepared->st);
  qvs_row_form_make(prepared->plan.info.columns, &prepared->form);
  prepared->started = true;
  prepared->hold = hold;
  // Leftovers of an earlier run must go, or the next fetch would serve old kept rows instead of
  // stepping.
  prepared->kept = false;
  prepared->rows_kept.clear();
  prepared->next_kept = 0;
  return true;
}

namespace {

// 1 at a row, 0 past the last, -1 a failure.
int step(qvs_prepared* p, qvs_failure* failure) {
  int rc = sqlite3_step(p->st);
  if (rc == SQLITE_ROW) return 1;
  if (rc == SQLITE_DONE) return 0;
  *failure = qvs_sql_failure(p->e, rc);
  return -1;
}

// Returns the results of step, with -1 also for a row that cannot be put into its stored form.
int step_row(qvs_prepared* p, std::string* row, qvs_failure* failure) {
  int got = step(p, failure);
  if (got != 1) return got;
  return qvs_form_put_row(p->st, p->form, row, &p->blobs, failure) ? 1 : -1;
}

bool is_started(const qvs_prepared* p, qvs_failure* failure) {
  if (!p->started) *failure = qvs_fail(QVS_E_NO_CURSOR);
  return p->started;
}

// The next row kept across the end of a transaction, its blobs made the
// row's; null past the last.
const std::string* next_kept(qvs_prepared* p) {
  // rows_kept and blobs_kept run in parallel, one entry in each for every row. The blobs are moved
  // out, so a kept row can be read once; the returned pointer holds until the rows are cleared.
  if (p->next_kept >= p->rows_kept.size()) return nullptr;
  p->blobs = std::move(p->blobs_kept[p->next_kept]);
  return &p->rows_kept[p->next_kept++];
}

}  // namespace

// Serves rows from memory once the cursor was kept, otherwise from SQLite. A kept row is appended
// to the string, not assigned, so a caller who wants single rows clears it between calls.
int qvs_engine_next(qvs_prepared* prepared, std::string* row, qvs_failure* failure) {
  if (!is_started(prepared, failure)) return -1;
  if (prepared->kept) {
    const std::string* kept = next_kept(prepared);
    if (kept == nullptr) return 0;
    *row += *kept;
    return 1;
  }
  return step_row(prepared, row, failure);
}

int qvs_engine_next_at(qvs_prepared* prepared, unsigned char* row, std::size_t size,
                       qvs_failure* failure) {
  if (!is_started(prepared, failure)) return -1;
  if (prepared->kept) {
    const std::string* kept = next_kept(prepared);
    if (kept == nullptr) return 0;
    // The caller's buffer must have exactly the size of the row; this is compared before the copy.
    if (kept->size() != size) {
      *failure = qvs_fail(QVS_E_ROW_FORM);
      return -1;
    }
    std::memcpy(row, kept->data(), size);
    return 1;
  }
  int got = step(prepared, failure);
  if (got != 1) return got;
  if (prepared->form.bytes != size) {
    *failure = qvs_fail(QVS_E_ROW_FORM);
    return -1;
  }
  return qvs_form_put_row_at(prepared->st, prepared->form, row, &prepared->blobs, failure) ? 1
                                                                                           : -1;
}

// Ends the cursor but not the statement: its bindings remain and it can be started again.
// shrink_to_fit gives back the memory of a large kept result, which clear alone would hold on to.
void qvs_engine_reset(qvs_prepared* prepared) {
  if (prepared->st != nullptr) sqlite3_reset(prepared->st);
  prepared->started = false;
  prepared->kept = false;
  prepared->rows_kept.clear();
  prepared->rows_kept.shrink_to_fit();
  prepared->blobs_kept.clear();
  prepared->blobs.clear();
  prepared->next_kept = 0;
}

const std::vector<std::string>& qvs_engine_row_blobs(const qvs_prepared* prepared) {
  // A reference to the current row's blobs; the next fetch or a reset changes what it shows.
  return prepared->blobs;
}

bool qvs_engine_row_has_blobs(const qvs_prepared* prepared) { return prepared->form.blobs; }

// Completes an input that qvs_engine_bind_values left as NULL. input counts from 0, and a null
// data pointer binds NULL, while an empty string binds a blob of no bytes. SQLite makes its own
// copy (SQLITE_TRANSIENT), so data may go right after the call.
bool qvs_engine_bind_blob(qvs_prepared* prepared, std::size_t input, const std::string* data,
                          qvs_failure* failure) {
  if (input >= prepared->plan.info.inputs.size() ||
      !qvs_form_is_blob(prepared->plan.info.inputs[input])) {
    *failure = qvs_fail(QVS_E_HOST_COUNT);
    return false;
  }
  if (prepared->st == nullptr) return true;
  int param = static_cast<int>(input + 1);
  int rc = data == nullptr ? sqlite3_bind_null(prepared->st, param)
                           : sqlite3_bind_blob64(prepared->st, param, data->data(), data->size(),
                                                 SQLITE_TRANSIENT);
  if (rc != SQLITE_OK) {
    *failure = qvs_sql_failure(prepared->e, rc);
    return false;
  }
  return true;
}

// Prepares the open cursors for the end of a transaction: those without hold are reset, and those
// with hold have their remaining rows read into memory. A cursor that has delivered two of five
// rows keeps the other three, and qvs_engine_next goes on with the third. Cursors kept earlier are
// skipped, as they no longer depend on SQLite.
void qvs_engine_keep_hold_rows(qvs_engine* e) {
  for (qvs_prepared* p : e->prepared) {
    if (!p->started || p->kept) continue;
    if (!p->hold) {
      qvs_engine_reset(p);
      continue;
    }
    std::vector<std::string> rows;
    std::vector<std::vector<std::string>> blobs;
    for (;;) {
      std::string row;
      qvs_failure f;
      if (step_row(p, &row, &f) != 1) break;
      rows.push_back(std::move(row));
      // Added even for a row without blobs, so that both vectors have the same indexes.
      blobs.push_back(std::move(p->blobs));
    }
    // The statement must not go on reading once its rows are in memory; from here on the cursor
    // lives from the kept rows alone.
    sqlite3_reset(p->st);
    p->rows_kept = std::move(rows);
    p->blobs_kept = std::move(blobs);
    p->next_kept = 0;
    p->kept = true;
  }
}
