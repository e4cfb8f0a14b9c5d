// SELECT: the FROM clause is read before the select list (the list's
// columns are typed by its tables), then the rest in order. INTO TEMP makes
// the statement a catalog change that fills a temporary table.
#include <cstdlib>

#include "server/sql_translate.h"
#include "values/values.h"

namespace {

// Tells whether the current token ends a table item. Without this test, the WHERE in "FROM t
// WHERE" would be taken as an alias of t.
bool clause_end(qvs_tr* t) {
  static const char* const kEnds[] = {"where", "group", "having", "order", "union", "into",
                                      ")",     ";",     "on",     "join",  "inner", "left",
                                      "cross", "for"};
  if (qvs_tr_at_end(t)) return true;
  for (const char* w : kEnds)
    if (qvs_tr_is(t, w)) return true;
  return false;
}

// The index of the FROM of this select at depth 0, or the index where the
// select ends when it has none.
std::size_t find_from(qvs_tr* t) {
  // Only words at depth 0 count, so the FROM of a subquery in the select list is passed over.
  int depth = 0;
  for (std::size_t i = t->pos; i < t->tk.size(); ++i) {
    const qvs_token& k = t->tk[i];
    if (k.kind == QVS_TK_PUNCT && k.text == "(") ++depth;
    if (k.kind == QVS_TK_PUNCT && k.text == ")") {
      // A ')' that was not opened here belongs to the enclosing statement, so this select ends at
      // it.
      if (depth == 0) return i;
      --depth;
    }
    if (depth == 0 && k.kind == QVS_TK_WORD) {
      // qvs_tr_is tests the current position, so the position is moved for the test and put back
      // before returning.
      std::size_t save = t->pos;
      t->pos = i;
      bool end = qvs_tr_is(t, "from") || qvs_tr_is(t, "union") || qvs_tr_is(t, "order");
      t->pos = save;
      if (end) return i;
    }
  }
  return t->tk.size();
}

bool table_item(qvs_tr* t, std::vector<qvs_scope_table>* scope, std::string* sql) {
  qvs_scope_table st;
  std::string written;
  if (!qvs_tr_table(t, &st.table, &written)) return false;
  // Without a written alias the table's own name serves, so each entry in the scope has an alias
  // to qualify columns with.
  st.alias = st.table.name;
  qvs_tr_accept(t, "as");
  if (qvs_tr_is_ident(t) && !clause_end(t) && !qvs_tr_is(t, ",") && !qvs_tr_is(t, "outer")) {
    if (!qvs_tr_ident(t, &st.alias)) return false;
  }
  for (const qvs_scope_table& other : *scope)
    if (other.alias == st.alias && st.alias != st.table.name)
      return qvs_tr_syntax(t);
  *sql += qvs_tr_table_sql(st.table) + " AS " + qvs_sql_ident(st.alias);
  scope->push_back(std::move(st));
  return true;
}

// FROM t [alias] {, t [alias] | [INNER|LEFT [OUTER]|CROSS] JOIN t [alias] [ON c]}.
bool from_clause(qvs_tr* t, std::string* sql) {
  std::vector<qvs_scope_table>& scope = t->scopes.back();
  if (!table_item(t, &scope, sql)) return false;
  for (;;) {
    if (qvs_tr_accept(t, ",")) {
      *sql += ", ";
      if (!table_item(t, &scope, sql)) return false;
      continue;
    }
    std::string join;
    if (qvs_tr_accept(t, "inner")) {
      join = " JOIN ";
    } else if (qvs_tr_accept(t, "left")) {
      qvs_tr_accept(t, "outer");
      join = " LEFT JOIN ";
    } else if (qvs_tr_accept(t, "cross")) {
      join = " CROSS JOIN ";
    } else if (qvs_tr_is(t, "join")) {
      // JOIN is only looked at here, because the shared check below consumes it for all the forms.
      join = " JOIN ";
    } else {
      // Whatever does not continue the table list is left for the caller to read.
      return true;
    }
    if (!qvs_tr_expect(t, "join")) return false;
    *sql += join;
    if (!table_item(t, &scope, sql)) return false;
    // The joined table is already in scope, so its condition can name its columns and those of the
    // tables before it.
    if (qvs_tr_accept(t, "on")) {
      qvs_expr c;
      if (!qvs_tr_condition(t, &c)) return false;
      *sql += " ON " + c.sql;
    }
  }
}

// A column of the description for a select-list expression.
qvs_engine_column output_column(const qvs_expr& x, const std::string& alias) {
  qvs_engine_column c;
  // A written alias wins over the expression's own name. The placeholder's leading parenthesis is
  // what into_temp looks for when it makes up a name.
  c.name = !alias.empty() ? alias : !x.name.empty() ? x.name : "(expression)";
  c.type = x.type;
  c.length = x.length;
  int16_t b = static_cast<int16_t>(c.type & SQLT_TYPE_MASK);
  // A bare NULL has no type of its own and is described as CHAR of length 1.
  if (b == SQLT_NULL) {
    c.type = SQLT_CHAR;
    c.length = 1;
  } else if ((b == SQLT_CHAR || b == SQLT_NCHAR) && c.length <= 0) {
    c.length = 1;
  } else if (b == SQLT_SERIAL && x.name.empty()) {
    // A serial column selected as such stays SERIAL, but a nameless expression of that type is a
    // plain INTEGER.
    c.type = SQLT_INTEGER;
  }
  return c;
}

// The items of a select list; under alias_outputs (the SELECT of an INSERT)
// each is named qc1, qc2, ... in order, and subqueries of the items are not.
bool select_list_items(qvs_tr* t, std::size_t end, std::vector<qvs_engine_column>* columns,
                       std::string* sql, bool alias_outputs) {
  // Call this only after the column has been pushed: the size is then its number counted from 1,
  // so the first item becomes qc1.
  auto named = [&](const std::string& alias) {
    if (alias_outputs) return " AS " + qvs_sql_ident("qc" + std::to_string(columns->size()));
    return alias.empty() ? std::string() : " AS " + qvs_sql_ident(alias);
  };
  bool first = true;
  for (;;) {
    if (!first) *sql += ", ";
    first = false;
    if (qvs_tr_accept(t, "*")) {
      bool any = false;
      // The star is spelled out column by column, in the order of the FROM clause, so the SQL and
      // the description list the same columns.
      for (const qvs_scope_table& st : t->scopes.back())
        for (const qvs_engine_column& c : st.table.columns) {
          if (any) *sql += ", ";
          any = true;
          *sql += qvs_sql_ident(st.alias) + "." + qvs_sql_ident(c.name);
          columns->push_back(c);
          *sql += named({});
        }
      // A star with no tables to expand is a syntax error.
      if (!any) return qvs_tr_syntax(t);
    } else if (qvs_tr_is_ident(t) && qvs_tr_is(t, ".", 1) && qvs_tr_is(t, "*", 2)) {
      std::string name;
      qvs_tr_ident(t, &name);
      t->pos += 2;
      const qvs_scope_table* found = nullptr;
      // The comparison is with aliases, so a table that was given another alias cannot be reached
      // by its own name here.
      for (const qvs_scope_table& st : t->scopes.back())
        if (st.alias == name) found = &st;
      if (found == nullptr) return qvs_tr_fail(t, QVS_E_NO_TABLE, name, qvs_tr_offset(t));
      bool any = false;
      for (const qvs_engine_column& c : found->table.columns) {
        if (any) *sql += ", ";
        any = true;
        *sql += qvs_sql_ident(found->alias) + "." + qvs_sql_ident(c.name);
        columns->push_back(c);
        *sql += named({});
      }
    } else {
      qvs_expr x;
      if (!qvs_tr_expr(t, &x)) return false;
      // A parameter standing alone as an item gets no type from its surroundings, so it is typed
      // as CHAR of length 1.
      if (x.param >= 0) qvs_tr_type_param(t, &x, SQLT_CHAR, 1);
      std::string alias;
      if (qvs_tr_accept(t, "as")) {
        if (!qvs_tr_ident(t, &alias)) return false;
      } else if (qvs_tr_is_ident(t) && t->pos < end && !qvs_tr_is(t, "from")) {
        if (!qvs_tr_ident(t, &alias)) return false;
      }
      *sql += x.sql;
      columns->push_back(output_column(x, alias));
      *sql += named(alias);
    }
    // The end found by find_from closes the list; before it, only a comma may follow an item.
    if (t->pos >= end) return true;
    if (!qvs_tr_expect(t, ",")) return false;
  }
}

bool select_list(qvs_tr* t, std::size_t end, std::vector<qvs_engine_column>* columns,
                 std::string* sql) {
  // The flag is cleared while the items are read, so a nested select does not see it, and restored
  // afterwards for the other branches of a UNION.
  bool alias_outputs = t->alias_outputs;
  t->alias_outputs = false;
  bool ok = select_list_items(t, end, columns, sql, alias_outputs);
  t->alias_outputs = alias_outputs;
  return ok;
}

// One SELECT without ORDER BY: its columns and its SQLite text.
bool select_core(qvs_tr* t, std::vector<qvs_engine_column>* columns, std::string* sql,
                 std::string* limit) {
  // Reads the clauses out of order: find_from locates FROM, the tables are read into the scope,
  // the position goes back to the list, and then jumps past the tables to WHERE. Any change here
  // must keep list_at, from_at and after_from consistent.
  if (!qvs_tr_expect(t, "select")) return false;
  std::string head = "SELECT ";
  if (qvs_tr_accept(t, "skip")) {
    const qvs_token* k = qvs_tr_peek(t);
    if (k == nullptr || k->kind != QVS_TK_NUMBER) return qvs_tr_syntax(t);
    *limit = " LIMIT -1 OFFSET " + std::to_string(std::atol(k->text.c_str()));
    ++t->pos;
  }
  if (qvs_tr_accept(t, "first") || qvs_tr_accept(t, "limit")) {
    const qvs_token* k = qvs_tr_peek(t);
    if (k == nullptr || k->kind != QVS_TK_NUMBER) return qvs_tr_syntax(t);
    // SKIP 10 first gives " LIMIT -1 OFFSET 10", since SQLite needs a LIMIT before OFFSET and
    // takes a negative one as no limit. FIRST 5 then keeps the offset part and gives " LIMIT 5
    // OFFSET 10".
    std::string offset = limit->empty() ? "" : limit->substr(limit->find(" OFFSET"));
    *limit = " LIMIT " + std::to_string(std::atol(k->text.c_str())) + offset;
    ++t->pos;
  }
  if (qvs_tr_accept(t, "distinct") || qvs_tr_accept(t, "unique"))
    head += "DISTINCT ";
  else
    qvs_tr_accept(t, "all");
  std::size_t list_at = t->pos;
  std::size_t from_at = find_from(t);
  std::string from_sql;
  std::size_t after_from = from_at;
  // find_from may also have stopped at UNION, ORDER or a ')', so the word is tested before a FROM
  // clause is read.
  if (from_at < t->tk.size() && qvs_tr_is(t, "from", from_at - t->pos)) {
    t->pos = from_at + 1;
    if (!from_clause(t, &from_sql)) return false;
    after_from = t->pos;
  }
  t->pos = list_at;
  std::string list;
  if (!select_list(t, from_at, columns, &list)) return false;
  // The list ended at FROM, whose tables have been read already, so the position moves past them.
  t->pos = after_from;
  *sql = head + list;
  if (!from_sql.empty()) *sql += " FROM " + from_sql;
  if (qvs_tr_accept(t, "where")) {
    qvs_expr c;
    if (!qvs_tr_condition(t, &c)) return false;
    *sql += " WHERE " + c.sql;
  }
  if (qvs_tr_accept(t, "group")) {
    if (!qvs_tr_expect(t, "by")) return false;
    *sql += " GROUP BY ";
    bool first = true;
    do {
      qvs_expr g;
      const qvs_token* k = qvs_tr_peek(t);
      // A number means a position in the select list, which SQLite understands too, so it is
      // passed on as a plain integer.
      if (k != nullptr && k->kind == QVS_TK_NUMBER) {
        ++t->pos;
        g.sql = std::to_string(std::atol(k->text.c_str()));
      } else if (!qvs_tr_expr(t, &g)) {
        return false;
      }
      if (!first) *sql += ", ";
      first = false;
      *sql += g.sql;
    } while (qvs_tr_accept(t, ","));
  }
  if (qvs_tr_accept(t, "having")) {
    qvs_expr c;
    if (!qvs_tr_condition(t, &c)) return false;
    *sql += " HAVING " + c.sql;
  }
  return true;
}

bool order_by(qvs_tr* t, const std::vector<qvs_engine_column>& columns, std::string* sql) {
  *sql += " ORDER BY ";
  bool first = true;
  do {
    if (!first) *sql += ", ";
    first = false;
    const qvs_token* k = qvs_tr_peek(t);
    if (k != nullptr && k->kind == QVS_TK_NUMBER) {
      long n = std::atol(k->text.c_str());
      // Positions run from 1 to the number of selected columns.
      if (n < 1 || n > static_cast<long>(columns.size())) return qvs_tr_syntax(t);
      ++t->pos;
      *sql += std::to_string(n);
    } else {
      // An alias of the select list (no column of the tables), else an expression.
      bool done = false;
      // A name followed by a dot is a qualified column and goes straight to the expression reader.
      if (qvs_tr_is_ident(t) && !qvs_tr_is(t, ".", 1)) {
        std::size_t save = t->pos;
        std::string name;
        qvs_tr_ident(t, &name);
        bool in_table = false;
        for (const qvs_scope_table& st : t->scopes.back())
          for (const qvs_engine_column& c : st.table.columns) in_table = in_table || c.name == name;
        // A column of the tables takes precedence over an alias. Otherwise the alias is replaced
        // by its position: if total is the second item, ORDER BY total becomes ORDER BY 2.
        for (std::size_t i = 0; i < columns.size() && !done && !in_table; ++i)
          if (columns[i].name == name) {
            *sql += std::to_string(i + 1);
            done = true;
          }
        // The name was no alias, so it is given back and read again as the start of an expression.
        if (!done) t->pos = save;
      }
      if (!done) {
        qvs_expr x;
        if (!qvs_tr_expr(t, &x)) return false;
        *sql += x.sql;
      }
    }
    if (qvs_tr_accept(t, "desc") || qvs_tr_accept(t, "descending"))
      *sql += " DESC";
    else if (!qvs_tr_accept(t, "asc"))
      qvs_tr_accept(t, "ascending");
  } while (qvs_tr_accept(t, ","));
  return true;
}

// Called with INTO already consumed. It turns the plan into a catalog change whose columns come
// from the select's description.
bool into_temp(qvs_tr* t, const std::vector<qvs_engine_column>& columns) {
  if (!qvs_tr_expect(t, "temp")) return false;
  int32_t at = qvs_tr_offset(t);
  std::string name;
  if (!qvs_tr_ident(t, &name)) return false;
  if (qvs_tr_accept(t, "with")) {
    if (!qvs_tr_expect(t, "no") || !qvs_tr_expect(t, "log")) return false;
  }
  qvs_table existing;
  // The name must be free among both the permanent and the temporary tables.
  if (qvs_catalog_find(t->e, "main", {}, name, &existing) ||
      qvs_catalog_find(t->e, "temp", {}, name, &existing))
    return qvs_tr_fail(t, QVS_E_TABLE_EXISTS, name, at);
  qvs_plan* p = t->plan;
  p->kind = QVS_PLAN_DDL;
  p->ddl = qvs_ddl_select_into_temp;
  p->object = name;
  p->info.statement_type = QVS_STMT_SELECT_INTO_TEMP;
  p->temp = true;  // the session's own table
  for (std::size_t i = 0; i < columns.size(); ++i) {
    qvs_column_def d;
    d.column = columns[i];
    // Only the base type is kept; the flag bits of the source column do not pass to the new table.
    d.column.type = static_cast<int16_t>(d.column.type & SQLT_TYPE_MASK);
    // An unnamed expression is named by its position, so the third item becomes expr3. The test
    // for duplicates follows, and so covers these made-up names as well.
    if (d.column.name.empty() || d.column.name[0] == '(')
      d.column.name = "expr" + std::to_string(i + 1);
    for (const qvs_column_def& other : p->columns)
      if (other.column.name == d.column.name)
        return qvs_tr_fail(t, QVS_E_COLUMN_TWICE, d.column.name, at);
    p->columns.push_back(d);
  }
  return true;
}

}  // namespace

bool qvs_tr_select(qvs_tr* t, std::vector<qvs_engine_column>* columns, std::string* sql) {
  qvs_tr_level level(t);
  if (!level.ok) return false;
  // No scope yet means this is the statement's own select; only there is INTO TEMP read.
  bool outer = t->scopes.empty();
  t->scopes.emplace_back();
  // SKIP and FIRST stand at the head of the statement, but SQLite wants LIMIT last, so its text is
  // held back until ORDER BY has been written.
  std::string limit;
  if (!select_core(t, columns, sql, &limit)) return false;
  while (qvs_tr_accept(t, "union")) {
    bool all = qvs_tr_accept(t, "all");
    std::vector<qvs_engine_column> more;
    std::string next, next_limit;
    // Each branch of a UNION starts with an empty scope, so its names cannot resolve to tables of
    // the branch before.
    t->scopes.back().clear();
    if (!select_core(t, &more, &next, &next_limit)) return false;
    // The branches must agree in the number of columns; names and types are those of the first.
    if (more.size() != columns->size()) return qvs_tr_syntax(t);
    *sql += (all ? " UNION ALL " : " UNION ") + next;
  }
  // Read once after all the branches, so it orders the combined result, with positions and aliases
  // taken from the first branch's columns.
  if (qvs_tr_accept(t, "order")) {
    if (!qvs_tr_expect(t, "by") || !order_by(t, *columns, sql)) return false;
  }
  *sql += limit;
  if (outer && qvs_tr_accept(t, "into")) {
    if (!into_temp(t, *columns)) return false;
  }
  if (qvs_tr_accept(t, "for")) {
    if (qvs_tr_accept(t, "update"))
      t->plan->for_update = true;
    else
      qvs_tr_accept(t, "read");
  }
  if (qvs_tr_is(t, "only")) ++t->pos;
  // The columns of FOR UPDATE OF are read as identifiers and not recorded.
  if (qvs_tr_is(t, "of")) {
    ++t->pos;
    std::string name;
    do {
      if (!qvs_tr_ident(t, &name)) return false;
    } while (qvs_tr_accept(t, ","));
  }
  t->scopes.pop_back();
  return true;
}
