// Rows of an insert cursor inserted many in one statement: an INSERT whose
// values are its placeholders repeats its row of values (plan.rows_head),
// which saves SQLite opening, ending and resetting a statement per row: in
// statements of a power of two of rows, and in one of all the rows of a put
// when the puts keep their count (as LOAD's full buffers do). A statement
// inserts its rows in order or none of them, so a caller that meets a
// failure inserts the rows one by one to find the failing row.
#include "server/engine_internal.h"

namespace {

// Rows of a statement made for a power of two of them, and for the rows of
// puts of the same count one after another.
constexpr std::size_t kMostRows = 32;
constexpr std::size_t kMostWhole = 64;
// Parameters of one statement, within any build's limit of SQLite.
constexpr std::size_t kMostParams = 999;

bool power_of_two(std::size_t n) { return (n & (n - 1)) == 0; }

// Where the statement of count rows is kept: many by the power of two, else
// the one of whole puts (made again for another count).
sqlite3_stmt** statement_place(qvs_prepared* p, std::size_t count) {
  if (!power_of_two(count) || count > kMostRows) {
    if (p->whole_st != nullptr && p->whole_st_rows != count) {
      sqlite3_finalize(p->whole_st);
      p->whole_st = nullptr;
    }
    p->whole_st_rows = count;
    return &p->whole_st;
  }
  std::size_t i = 0;
  while ((std::size_t{2} << i) < count) ++i;
  return &p->many[i];
}

// The statement of count rows, made when first needed; null when SQLite
// refuses it, and the statement goes one row at a time from then on.
sqlite3_stmt* many_statement(qvs_prepared* p, std::size_t count) {
  sqlite3_stmt** st = statement_place(p, count);
  if (*st != nullptr) return *st;
  std::string row = "(";
  for (std::size_t i = 0; i < p->plan.info.inputs.size(); ++i) row += i == 0 ? "?" : ", ?";
  row += ")";
  std::string sql = p->plan.rows_head;
  sql.reserve(sql.size() + count * (row.size() + 2));
  for (std::size_t r = 0; r < count; ++r) {
    if (r > 0) sql += ", ";
    sql += row;
  }
  if (sqlite3_prepare_v3(p->e->db, sql.c_str(), static_cast<int>(sql.size()),
                         SQLITE_PREPARE_PERSISTENT, st, nullptr) != SQLITE_OK) {
    sqlite3_finalize(*st);
    *st = nullptr;
    p->plan.rows_head.clear();
  }
  return *st;
}

}  // namespace

std::size_t qvs_engine_rows_at_once(qvs_prepared* prepared, std::size_t n, bool whole) {
  const std::size_t columns = prepared->plan.info.inputs.size();
  if (prepared->st == nullptr || prepared->plan.rows_head.empty() || columns == 0) return 1;
  if (whole) {
    const bool again = n == prepared->whole_rows;
    prepared->whole_rows = n;
    if (again && n > 1 && n <= kMostWhole && n * columns <= kMostParams) return n;
  }
  std::size_t k = kMostRows;
  while (k > 1 && (k > n || k * columns > kMostParams)) k /= 2;
  return k;
}

qvs_rows_outcome qvs_engine_insert_rows(qvs_prepared* prepared, const unsigned char* rows,
                                        std::size_t row_size, std::size_t count,
                                        qvs_exec_result* result, qvs_failure* failure) {
  *result = qvs_exec_result{};
  sqlite3_stmt* st = many_statement(prepared, count);
  if (st == nullptr || !qvs_engine_bind_rows(prepared, st, rows, row_size, count, failure))
    return QVS_ROWS_ONE_BY_ONE;
  qvs_engine* e = prepared->e;
  qvs_engine_set_lock_wait(e, e->ctx.lock_wait_ms);
  qvs_cache_note_run(prepared);
  bool own = false;
  if (!qvs_engine_lock(e, true, &own, failure)) return QVS_ROWS_NOT_RUN;
  int rc;
  do rc = sqlite3_step(st);
  while (rc == SQLITE_ROW);
  if (rc == SQLITE_DONE)
    result->rows = sqlite3_changes(e->db);
  else
    *failure = qvs_sql_failure(e, rc);
  sqlite3_reset(st);
  if (own) {
    // A transaction of these rows alone: kept whole, or rolled back whole.
    qvs_failure ignored;
    return qvs_engine_unlock(e, rc == SQLITE_DONE, &ignored) ? QVS_ROWS_DONE : QVS_ROWS_ONE_BY_ONE;
  }
  if (rc == SQLITE_DONE) return QVS_ROWS_DONE;
  return sqlite3_get_autocommit(e->db) ? QVS_ROWS_LOST : QVS_ROWS_ONE_BY_ONE;
}

void qvs_engine_drop_many(qvs_prepared* prepared) {
  for (sqlite3_stmt*& st : prepared->many) {
    sqlite3_finalize(st);
    st = nullptr;
  }
  sqlite3_finalize(prepared->whole_st);
  prepared->whole_st = nullptr;
  prepared->whole_st_rows = 0;
  prepared->whole_rows = 0;
}
