// INSERT, UPDATE and DELETE. Every value put in a column goes through the
// column's type (qv_to, or the bind of a placeholder typed by the column), so
// ranges, precision and lengths are those of the column.
#include "server/sql_translate.h"
#include "values/values.h"

namespace {

// Writes *index only on a match. The returned pointer points into the table's own vector and lasts
// as long as that vector is unchanged.
const qvs_engine_column* find_column(const qvs_table& table, const std::string& name,
                                     int* index) {
  for (std::size_t i = 0; i < table.columns.size(); ++i)
    if (table.columns[i].name == name) {
      *index = static_cast<int>(i);
      return &table.columns[i];
    }
  return nullptr;
}

// The mask drops the bits kept above the type code, so a serial column is recognised whatever
// other bits its type carries.
bool is_serial(const qvs_engine_column& c) { return (c.type & SQLT_TYPE_MASK) == SQLT_SERIAL; }

// A column name of the table: its index.
bool column_named(qvs_tr* t, const qvs_table& table, int* index, std::string* name) {
  int32_t at = qvs_tr_offset(t);
  if (!qvs_tr_ident(t, name)) return false;
  if (find_column(table, *name, index) == nullptr)
    return qvs_tr_fail(t, QVS_E_NO_COLUMN, *name, at);
  return true;
}

// A column list "(a, b, c)": their indexes in the table.
bool column_list(qvs_tr* t, const qvs_table& table, std::vector<int>* list) {
  if (!qvs_tr_expect(t, "(")) return false;
  do {
    int32_t at = qvs_tr_offset(t);
    std::string name;
    int index = 0;
    if (!column_named(t, table, &index, &name)) return false;
    // The list keeps the order as written, since values are paired with it by position. A repeated
    // column fails at its second mention.
    for (int other : *list)
      if (other == index) return qvs_tr_fail(t, QVS_E_COLUMN_TWICE, name, at);
    list->push_back(index);
  } while (qvs_tr_accept(t, ","));
  return qvs_tr_expect(t, ")");
}

// Wraps a value for the serial column in the SQL function qv_serial. INSERT passes the text NULL
// when the statement gives no serial value.
std::string serial_wrap(const std::string& sql) { return "qv_serial(" + sql + ")"; }

// The table an UPDATE or DELETE acts on, put in scope under its name.
bool target_table(qvs_tr* t, qvs_table* table) {
  std::string written;
  int32_t at = qvs_tr_offset(t);
  if (!qvs_tr_table(t, table, &written)) return false;
  // The type letter must be T; a view, whose letter is V, is reported as no such table.
  if (table->tabtype != 'T') return qvs_tr_fail(t, QVS_E_NO_TABLE, written, at);
  qvs_scope_table st;
  // The alias matches the "AS name" that UPDATE and DELETE write after the table, so the
  // references column_ref builds from it resolve in SQLite.
  st.alias = table->name;
  st.table = *table;
  t->scopes.emplace_back();
  t->scopes.back().push_back(st);
  return true;
}

// [WHERE condition] of an UPDATE or DELETE, and the statement's type.
bool where_clause(qvs_tr* t, int16_t type) {
  if (qvs_tr_accept(t, "where")) {
    // WHERE CURRENT, the cursor form, is turned down as a syntax error.
    if (qvs_tr_is(t, "current")) return qvs_tr_syntax(t);
    qvs_expr c;
    if (!qvs_tr_condition(t, &c)) return false;
    t->plan->sql += " WHERE " + c.sql;
  }
  // The scope has to outlive the condition, since the condition's column names are resolved in it.
  t->scopes.pop_back();
  t->plan->info.statement_type = type;
  t->plan->modifies = true;
  return true;
}

}  // namespace

// Builds the column names and the values as two lists that must stay in step, then joins them as
// VALUES or as a SELECT over the translated query. For a table (id SERIAL, name), INSERT INTO t
// (name) VALUES ('x') lists name, id and supplies the converted 'x' followed by qv_serial(NULL).
bool qvs_tr_insert(qvs_tr* t) {
  ++t->pos;
  if (!qvs_tr_expect(t, "into")) return false;
  qvs_table table;
  std::string written;
  if (!qvs_tr_table(t, &table, &written)) return false;
  if (table.tabtype != 'T') return qvs_tr_fail(t, QVS_E_NO_TABLE, written, qvs_tr_offset(t));
  std::vector<int> list;
  if (qvs_tr_is(t, "(")) {
    if (!column_list(t, table, &list)) return false;
  } else {
    // Without a column list the values go to the table's columns in catalog order.
    for (std::size_t i = 0; i < table.columns.size(); ++i) list.push_back(static_cast<int>(i));
  }
  qvs_plan* p = t->plan;
  p->info.statement_type = QVS_STMT_INSERT;
  p->modifies = true;
  // -1 means the table has no serial column. List entries are 0 or more, so they cannot match it
  // by accident.
  int serial = -1;
  for (std::size_t i = 0; i < table.columns.size(); ++i)
    if (is_serial(table.columns[i])) serial = static_cast<int>(i);
  bool serial_listed = false;
  for (int i : list) serial_listed = serial_listed || i == serial;
  std::string names;
  for (int i : list) {
    if (!names.empty()) names += ", ";
    names += qvs_sql_ident(table.columns[static_cast<std::size_t>(i)].name);
  }
  // An unlisted serial column is added behind the listed ones; both value branches add its
  // qv_serial(NULL) at the end too, which keeps the lists aligned.
  if (serial >= 0 && !serial_listed)
    names += (names.empty() ? "" : ", ") +
             qvs_sql_ident(table.columns[static_cast<std::size_t>(serial)].name);
  if (serial >= 0) p->serial_tabid = table.tabid;
  std::string values;
  if (qvs_tr_accept(t, "values")) {
    int32_t at = qvs_tr_offset(t);
    if (!qvs_tr_expect(t, "(")) return false;
    std::size_t n = 0;
    // Every column from its placeholder, in order: no default or serial is
    // made, so many rows may go in one statement.
    bool placeholders = serial < 0 && list.size() == table.columns.size();
    // An empty scope, so a column name inside VALUES has no table of this INSERT to resolve to.
    t->scopes.emplace_back();
    do {
      qvs_expr x;
      if (!qvs_tr_expr(t, &x)) return false;
      // Must come before list[n] is read: with more values than columns the index would run past
      // the list.
      if (n >= list.size()) return qvs_tr_fail(t, QVS_E_COLUMNS_VALUES, {}, at);
      // Holds while value n is exactly placeholder n, counted from 0. (?, ?) keeps it true, while
      // (?, 1) and (?, ? + 1) clear it.
      placeholders = placeholders && x.param == static_cast<int>(n);
      const qvs_engine_column& col = table.columns[static_cast<std::size_t>(list[n])];
      std::string v = qvs_tr_to_column(t, x, col);
      if (list[n] == serial) v = serial_wrap(v);
      if (!values.empty()) values += ", ";
      values += v;
      ++n;
    } while (qvs_tr_accept(t, ","));
    t->scopes.pop_back();
    if (n != list.size()) return qvs_tr_fail(t, QVS_E_COLUMNS_VALUES, {}, at);
    if (!qvs_tr_expect(t, ")")) return false;
    if (serial >= 0 && !serial_listed) values += (values.empty() ? "" : ", ") + serial_wrap("NULL");
    const std::string head = "INSERT INTO " + qvs_tr_table_sql(table) + " (" + names + ") VALUES ";
    p->sql = head + "(" + values + ")";
    // rows_head is the text up to and including VALUES, ready for row groups to follow. It is set
    // only if the statement has no placeholders beyond one per column.
    if (placeholders && p->info.inputs.size() == n) p->rows_head = head;
  } else if (qvs_tr_is(t, "select")) {
    int32_t at = qvs_tr_offset(t);
    std::vector<qvs_engine_column> cols;
    std::string select;
    // With alias_outputs set, the SELECT names its outputs qc1, qc2 and so on, the names the
    // wrapping query reads below. The old setting is put back before the result is tested, so a
    // failure restores it too.
    bool saved = t->alias_outputs;
    t->alias_outputs = true;
    bool ok = qvs_tr_select(t, &cols, &select);
    t->alias_outputs = saved;
    if (!ok) return false;
    if (cols.size() != list.size()) return qvs_tr_fail(t, QVS_E_COLUMNS_VALUES, {}, at);
    // The query becomes a subquery q and each output is converted for its target column. The
    // expression is given the output's type and length, which qvs_tr_to_column needs to choose the
    // conversion.
    for (std::size_t n = 0; n < list.size(); ++n) {
      const qvs_engine_column& col = table.columns[static_cast<std::size_t>(list[n])];
      qvs_expr x;
      x.sql = "q." + qvs_sql_ident("qc" + std::to_string(n + 1));
      x.type = cols[n].type;
      x.length = cols[n].length;
      std::string v = qvs_tr_to_column(t, x, col);
      if (list[n] == serial) v = serial_wrap(v);
      if (!values.empty()) values += ", ";
      values += v;
    }
    if (serial >= 0 && !serial_listed) values += (values.empty() ? "" : ", ") + serial_wrap("NULL");
    p->sql = "INSERT INTO " + qvs_tr_table_sql(table) + " (" + names + ") SELECT " + values +
             " FROM (" + select + ") AS q";
  } else {
    return qvs_tr_syntax(t);
  }
  // An INSERT describes its placeholders.
  p->info.columns = p->info.inputs;
  for (std::size_t i = 0; i < p->info.columns.size(); ++i) {
    qvs_engine_column& c = p->info.columns[i];
    // A placeholder that met nothing to type it is described as CHAR(1), and one that feeds no
    // column directly gets the name "(expression)".
    if (c.type == SQLT_NULL) c.type = SQLT_CHAR, c.length = 1;
    if (c.name.empty()) c.name = "(expression)";
  }
  return true;
}

// Accepts SET (a, b) = (x, y), SET * = (...) and SET a = x, b = y. The three fill the same
// parallel vectors, targets and exprs, and share the code that writes the SET text.
bool qvs_tr_update(qvs_tr* t) {
  ++t->pos;
  qvs_table table;
  if (!target_table(t, &table) || !qvs_tr_expect(t, "set")) return false;
  std::vector<int> targets;
  std::vector<qvs_expr> exprs;
  if (qvs_tr_is(t, "(") || qvs_tr_is(t, "*")) {
    if (qvs_tr_accept(t, "*")) {
      for (std::size_t i = 0; i < table.columns.size(); ++i)
        targets.push_back(static_cast<int>(i));
    } else if (!column_list(t, table, &targets)) {
      return false;
    }
    if (!qvs_tr_expect(t, "=")) return false;
    int32_t at = qvs_tr_offset(t);
    if (!qvs_tr_expect(t, "(")) return false;
    do {
      qvs_expr x;
      if (!qvs_tr_expr(t, &x)) return false;
      exprs.push_back(x);
    } while (qvs_tr_accept(t, ","));
    if (!qvs_tr_expect(t, ")")) return false;
    // Targets and expressions are paired by position, so the counts must agree before the loop
    // below indexes both.
    if (exprs.size() != targets.size()) return qvs_tr_fail(t, QVS_E_COLUMNS_VALUES, {}, at);
  } else {
    do {
      std::string name;
      int index = 0;
      if (!column_named(t, table, &index, &name) || !qvs_tr_expect(t, "=")) return false;
      qvs_expr x;
      if (!qvs_tr_expr(t, &x)) return false;
      targets.push_back(index);
      exprs.push_back(x);
    } while (qvs_tr_accept(t, ","));
  }
  std::string sets;
  for (std::size_t i = 0; i < targets.size(); ++i) {
    const qvs_engine_column& col = table.columns[static_cast<std::size_t>(targets[i])];
    if (!sets.empty()) sets += ", ";
    // The conversion wraps only the right side. SQLite evaluates the right sides before it
    // assigns, so SET a = b, b = a swaps the two columns.
    sets += qvs_sql_ident(col.name) + " = " + qvs_tr_to_column(t, exprs[i], col);
  }
  t->plan->sql = "UPDATE " + qvs_tr_table_sql(table) + " AS " + qvs_sql_ident(table.name) +
                 " SET " + sets;
  return where_clause(t, QVS_STMT_UPDATE);
}

// The SQL up to the table is written first and where_clause completes it. Without WHERE it stays
// as it is and applies to the whole table.
bool qvs_tr_delete(qvs_tr* t) {
  ++t->pos;
  if (!qvs_tr_expect(t, "from")) return false;
  qvs_table table;
  if (!target_table(t, &table)) return false;
  t->plan->sql = "DELETE FROM " + qvs_tr_table_sql(table) + " AS " + qvs_sql_ident(table.name);
  return where_clause(t, QVS_STMT_DELETE);
}
