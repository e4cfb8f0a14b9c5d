// The rows an insert cursor puts, bound to the statement's parameters. How
// each column's form goes to SQLite is found once per statement; the common
// forms are bound in place from the statement's copy of the row, the others
// made as values by qvs_form_to_sql and bound from where the statement keeps
// them. The rows of a statement of many rows are bound from where the
// caller keeps them, and made values are copied.
#include <cstring>

#include "platform/byteorder.h"
#include "server/engine_internal.h"
#include "server/forms_decimal.h"
#include "values/values.h"

namespace {

int how_of(const qvs_engine_column& c) {
  switch (c.type & SQLT_TYPE_MASK) {
    case SQLT_CHAR:
    case SQLT_NCHAR:
      return QVS_ROW_CHAR;
    case SQLT_VARCHAR:
    case SQLT_NVARCHAR:
      return QVS_ROW_VARCHAR;
    case SQLT_SMALLINT:
      return QVS_ROW_INT16;
    case SQLT_INTEGER:
    case SQLT_SERIAL:
    case SQLT_DATE:
      return QVS_ROW_INT32;
    case SQLT_DECIMAL:
    case SQLT_MONEY:
    case SQLT_DATETIME:
    case SQLT_INTERVAL:
      return QVS_ROW_DECIMAL;
    default:
      return QVS_ROW_VALUE;
  }
}

bool bind_failed(int rc, qvs_failure* failure) {
  // A bind fails on memory or size, never on a file: no OS error is behind it.
  *failure = qvs_fail(QVS_E_ENGINE, sqlite3_errstr(rc));
  return false;
}

// Binds one column of a row to parameter param of st: SQLite's result code,
// or -1 after the form's own failure. A value the form makes is bound in
// place when in_place, else copied by SQLite.
int bind_param(qvs_prepared* p, sqlite3_stmt* st, int param, std::size_t i,
               const unsigned char* form, bool in_place, qvs_failure* failure) {
  const qvs_row_param& rp = p->row_params[i];
  switch (rp.how) {
    case QVS_ROW_CHAR:
      if (rp.w == 0 || form[0] == 0) return sqlite3_bind_null(st, param);
      return sqlite3_bind_text64(st, param, reinterpret_cast<const char*>(form),
                                 static_cast<sqlite3_uint64>(rp.w), SQLITE_STATIC, SQLITE_UTF8);
    case QVS_ROW_VARCHAR: {
      const int n = form[0];
      const int max = rp.w & 0xFF;
      if (n == 1 && max >= 1 && form[1] == 0) return sqlite3_bind_null(st, param);
      return sqlite3_bind_text64(st, param, reinterpret_cast<const char*>(form + 1),
                                 static_cast<sqlite3_uint64>(std::min(n, max)), SQLITE_STATIC,
                                 SQLITE_UTF8);
    }
    case QVS_ROW_INT16: {
      const auto v = static_cast<int16_t>(bo::get_be16(form));
      return v == INT16_MIN ? sqlite3_bind_null(st, param) : sqlite3_bind_int64(st, param, v);
    }
    case QVS_ROW_INT32: {
      const auto v = static_cast<int32_t>(bo::get_be32(form));
      return v == INT32_MIN ? sqlite3_bind_null(st, param) : sqlite3_bind_int64(st, param, v);
    }
    case QVS_ROW_DECIMAL: {
      if (form[0] == 0 && (rp.size == 1 || form[1] == 0)) return sqlite3_bind_null(st, param);
      const std::size_t n = qvs_decimal_digits_end(form, rp.size);
      if (n > 0) return sqlite3_bind_blob64(st, param, form, n, SQLITE_STATIC);
      break;
    }
    default:
      break;
  }
  qvs_sql_value* v = &p->bound[i];
  if (!qvs_form_to_sql(p->plan.info.columns[i], form, rp.size, v, failure)) return -1;
  return qvs_sql_bind(st, param, *v, in_place);
}

// How each column is bound: found at the first row, and again when the
// statement comes back from the cache, which lets its values go.
void find_row_params(qvs_prepared* prepared) {
  const std::vector<qvs_engine_column>& inputs = prepared->plan.info.columns;
  if (prepared->bound.size() == inputs.size() && prepared->row_params.size() == inputs.size())
    return;
  prepared->bound.assign(inputs.size(), qvs_sql_value{});
  prepared->row_params.clear();
  for (const qvs_engine_column& c : inputs) {
    qvs_row_param rp;
    rp.how = how_of(c);
    rp.w = static_cast<uint16_t>(c.length);
    rp.size = static_cast<std::size_t>(qvs_form_size(c));
    prepared->row_params.push_back(rp);
  }
}

// Binds the columns of one row to st from parameter first + 1 on; on a
// failure no parameter of st is left pointing at the row.
bool bind_columns(qvs_prepared* prepared, sqlite3_stmt* st, int first, const unsigned char* row,
                  std::size_t size, bool in_place, qvs_failure* failure) {
  std::size_t at = 0;
  for (std::size_t i = 0; i < prepared->row_params.size(); ++i) {
    const std::size_t n = prepared->row_params[i].size;
    int rc = SQLITE_OK;
    if (at + n > size) {
      *failure = qvs_fail(QVS_E_PROTOCOL, "17");
      rc = -1;
    } else {
      rc =
          bind_param(prepared, st, first + static_cast<int>(i) + 1, i, row + at, in_place, failure);
    }
    if (rc != SQLITE_OK) {
      sqlite3_clear_bindings(st);
      return rc < 0 ? false : bind_failed(rc, failure);
    }
    at += n;
  }
  return true;
}

}  // namespace

bool qvs_engine_bind_row(qvs_prepared* prepared, const unsigned char* row, std::size_t size,
                         qvs_failure* failure) {
  find_row_params(prepared);
  if (prepared->st == nullptr) {
    std::size_t at = 0;
    for (const qvs_row_param& rp : prepared->row_params) at += rp.size;
    if (at <= size) return true;
    *failure = qvs_fail(QVS_E_PROTOCOL, "17");
    return false;
  }
  // Text and blobs are bound in place: the copy stays as it is until the
  // next row is bound.
  prepared->row_bytes.assign(reinterpret_cast<const char*>(row), size);
  const auto* bytes = reinterpret_cast<const unsigned char*>(prepared->row_bytes.data());
  return bind_columns(prepared, prepared->st, 0, bytes, size, true, failure);
}

bool qvs_engine_bind_rows(qvs_prepared* prepared, sqlite3_stmt* st, const unsigned char* rows,
                          std::size_t row_size, std::size_t count, qvs_failure* failure) {
  find_row_params(prepared);
  const int columns = static_cast<int>(prepared->row_params.size());
  for (std::size_t r = 0; r < count; ++r)
    if (!bind_columns(prepared, st, static_cast<int>(r) * columns, rows + r * row_size, row_size,
                      false, failure))
      return false;
  return true;
}
