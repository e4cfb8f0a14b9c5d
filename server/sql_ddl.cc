// CREATE and DROP of tables, indexes, views and synonyms: parsed into the
// plan, run by the catalog's functions at execute. Column types of DDL and
// the qualifiers of DATETIME and INTERVAL.
#include <cstdlib>

#include "server/sql_translate.h"
#include "values/values.h"

namespace {

// Pairs a type word with its code, for the types that take nothing in parentheses.
struct type_word {
  const char* word;
  int16_t type;
};

// Reads "(n)" as a whole or not at all. For "(5,2)" the third token is a comma, so the fallback is
// returned and the position stays on "(", which is then the caller's to accept or reject.
int number_in_parens(qvs_tr* t, int fallback, bool* given) {
  *given = false;
  if (!qvs_tr_is(t, "(")) return fallback;
  const qvs_token* k = qvs_tr_peek(t, 1);
  if (k == nullptr || k->kind != QVS_TK_NUMBER || !qvs_tr_is(t, ")", 2)) return fallback;
  t->pos += 3;
  *given = true;
  return std::atoi(k->text.c_str());
}

// (p) or (p, s) after a numeric type word.
bool precision(qvs_tr* t, int* p, int* s, bool* has_p, bool* has_s) {
  *has_p = *has_s = false;
  // Without a parenthesis *p and *s are left as they are, so callers set their defaults first and
  // look at has_p and has_s to learn what was written.
  if (!qvs_tr_accept(t, "(")) return true;
  const qvs_token* k = qvs_tr_peek(t);
  if (k == nullptr || k->kind != QVS_TK_NUMBER) return qvs_tr_syntax(t);
  *p = std::atoi(k->text.c_str());
  *has_p = true;
  ++t->pos;
  if (qvs_tr_accept(t, ",")) {
    k = qvs_tr_peek(t);
    if (k == nullptr || k->kind != QVS_TK_NUMBER) return qvs_tr_syntax(t);
    *s = std::atoi(k->text.c_str());
    *has_s = true;
    ++t->pos;
  }
  return qvs_tr_expect(t, ")");
}

// The codes go up by two: year is 0, month 2, hour 6, fraction 12. The position is not moved, so a
// caller steps over the word itself; -1 means that no unit stands here.
int unit_code(qvs_tr* t) {
  static const char* const kUnits[] = {"year", "month", "day", "hour", "minute", "second",
                                       "fraction"};
  for (int i = 0; i < 7; ++i)
    if (qvs_tr_is(t, kUnits[i])) return i * 2;
  return -1;
}

// [CONSTRAINT name]: the name given to the constraint c.
bool constraint_name(qvs_tr* t, qvs_constraint_def* c) {
  if (!qvs_tr_accept(t, "constraint")) return true;
  std::string name;
  if (!qvs_tr_ident(t, &name)) return false;
  // With a null c the name is read and dropped, as for a named NOT NULL.
  if (c != nullptr) c->name = name;
  return true;
}

// A check condition over the columns defined so far: its text as written
// and its SQLite text.
bool check_clause(qvs_tr* t, const std::vector<qvs_column_def>& defs, qvs_constraint_def* c) {
  // Offsets count from 1, so this one used as an index into the text already points behind the
  // "(". With "(a > 0)" at offset 20 the ")" is at 26, and the text kept is 26 - 20 - 1 = 5
  // characters, "a > 0".
  int32_t open = qvs_tr_offset(t);
  if (!qvs_tr_expect(t, "(")) return false;
  qvs_scope_table st;
  for (const qvs_column_def& d : defs) st.table.columns.push_back(d.column);
  st.alias = t->plan->object;
  st.table.name = t->plan->object;
  // The table does not exist yet, so a scope made from the columns parsed so far lets the
  // condition resolve their names. It is popped before the result is tested, so a failure leaves
  // the scope stack as it was.
  t->scopes.emplace_back();
  t->scopes.back().push_back(st);
  qvs_expr x;
  bool ok = qvs_tr_condition(t, &x);
  t->scopes.pop_back();
  int32_t close = qvs_tr_offset(t);
  if (!ok || !qvs_tr_expect(t, ")")) return false;
  // Columns are named without their table inside a CHECK.
  std::string prefix = qvs_sql_ident(st.alias) + ".";
  std::string s = x.sql;
  // The search resumes at the same index because the erase has moved the following text there.
  for (std::size_t at = s.find(prefix); at != std::string::npos; at = s.find(prefix, at))
    s.erase(at, prefix.size());
  c->type = 'C';
  c->check_sql = s;
  c->check_text = t->text.substr(static_cast<std::size_t>(open),
                                 static_cast<std::size_t>(close - open - 1));
  return true;
}

// Takes one or more names and appends them to the list without clearing it.
bool name_list(qvs_tr* t, std::vector<std::string>* names) {
  if (!qvs_tr_expect(t, "(")) return false;
  do {
    std::string n;
    if (!qvs_tr_ident(t, &n)) return false;
    names->push_back(n);
  } while (qvs_tr_accept(t, ","));
  return qvs_tr_expect(t, ")");
}

bool references_clause(qvs_tr* t, qvs_constraint_def* c) {
  // Taken before the word REFERENCES, so a missing referenced column is reported at the start of
  // the clause.
  int32_t at = qvs_tr_offset(t);
  if (!qvs_tr_expect(t, "references")) return false;
  qvs_table table;
  std::string written;
  if (!qvs_tr_base_table(t, at, &table, &written)) return false;
  // The column list may be left out; ref_columns then stays empty and the loop below has nothing
  // to check.
  if (qvs_tr_is(t, "(") && !name_list(t, &c->ref_columns)) return false;
  for (const std::string& r : c->ref_columns) {
    bool found = false;
    for (const qvs_engine_column& col : table.columns) found = found || col.name == r;
    if (!found) return qvs_tr_fail(t, QVS_E_NO_COLUMN, r, at);
  }
  if (qvs_tr_accept(t, "on")) {
    if (!qvs_tr_expect(t, "delete") || !qvs_tr_expect(t, "cascade")) return false;
    c->cascade = true;
  }
  c->type = 'R';
  // The referenced table is kept by its tabid and not by the name as written.
  c->ref_tabid = table.tabid;
  return true;
}

// DEFAULT literal | NULL | USER | TODAY | CURRENT [qualifier].
bool default_clause(qvs_tr* t, qvs_column_def* d) {
  int32_t at = qvs_tr_offset(t);
  // The mask takes off the 0x100 that NOT NULL adds, so "not null default today" on a DATE column
  // still compares equal to SQLT_DATE.
  const int type = d->column.type & SQLT_TYPE_MASK;
  if (qvs_tr_accept(t, "today")) {
    if (type != SQLT_DATE) return qvs_tr_fail(t, QVS_E_DT_CONVERSION, {}, at);
    // Days are counted from 31 December 1899, whose midnight is Julian day 2415019.5, so 1 January
    // 1900 gives 1. The cast drops the time of day, and being an expression it is worked out when
    // a row is inserted.
    d->default_sql = "(CAST(julianday('now', 'localtime') - 2415019.5 AS INTEGER))";
    d->default_type = 'T';
  } else if (qvs_tr_accept(t, "user")) {
    d->default_sql = qvs_sql_string(t->e->ctx.user);
    d->default_type = 'U';
  } else if (qvs_tr_accept(t, "null")) {
    d->default_sql = "NULL";
    d->default_type = 'N';
  } else if (qvs_tr_accept(t, "dbservername") || qvs_tr_accept(t, "sitename")) {
    const std::vector<std::string>& names = t->e->ctx.server_names;
    d->default_sql = qvs_sql_string(names.empty() ? std::string() : names[0]);
    d->default_type = 'S';
  } else if (qvs_tr_accept(t, "current")) {
    if (type != SQLT_DATETIME) return qvs_tr_fail(t, QVS_E_DT_CONVERSION, {}, at);
    int16_t q = d->column.length;
    // These words can follow a bare CURRENT; anything else has to be a qualifier. It is parsed
    // into q to move past it, while the default itself is built from the column's own qualifier.
    if (!qvs_tr_is(t, ",") && !qvs_tr_is(t, ")") && !qvs_tr_is(t, "not") &&
        !qvs_tr_is(t, "unique") && !qvs_tr_is(t, "primary") && !qvs_tr_is(t, "check") &&
        !qvs_tr_is(t, "references") && !qvs_tr_is(t, "constraint") &&
        !qvs_tr_is(t, "distinct") && !qvs_tr_is(t, "before") &&
        !qvs_tr_qualifier(t, SQLT_DATETIME, &q))
      return false;
    d->default_sql = "(qv_current(" + std::to_string(d->column.length) + "))";
    d->default_type = 'C';
  } else {
    // A literal: a word other than DATETIME or INTERVAL starts none.
    const qvs_token* k = qvs_tr_peek(t);
    if (k != nullptr && k->kind == QVS_TK_WORD && !qvs_tr_is(t, "datetime") &&
        !qvs_tr_is(t, "interval"))
      return qvs_tr_syntax(t);
    qvs_expr x;
    // An empty scope gives the expression no columns to refer to.
    t->scopes.emplace_back();
    bool ok = qvs_tr_expr(t, &x);
    t->scopes.pop_back();
    if (!ok) return false;
    // NULL as a plain word was taken by its own branch above. What reaches this line has to be a
    // literal with a value, so a computed expression is refused.
    if (!x.literal || x.sql == "NULL") return qvs_tr_fail(t, QVS_E_SYNTAX, {}, at);
    qvs_sql_value v;
    // Converting now means that a literal the column cannot hold fails the CREATE, and that the
    // default is stored in the form the column uses.
    if (!qvs_tr_literal_value(t, x, d->column, &v, at)) return false;
    d->default_sql = qvs_sql_literal(v);
    d->default_type = 'L';
    // The current offset is that of the next token, so for "5 not null" the slice is "5 " and the
    // loop below trims the blank. A string literal uses its raw text instead.
    d->default_text = x.text_literal ? x.raw : t->text.substr(static_cast<std::size_t>(at - 1),
                                                             static_cast<std::size_t>(
                                                                 qvs_tr_offset(t) - at));
    while (!d->default_text.empty() && d->default_text.back() == ' ')
      d->default_text.pop_back();
  }
  return true;
}

// A key of more columns than an index takes.
bool key_parts(qvs_tr* t, const qvs_constraint_def& c, int32_t at) {
  // CHECK constraints have no key columns and so pass with a size of 0.
  if (static_cast<int>(c.columns.size()) <= qvs_catalog_index_parts(t->e)) return true;
  return qvs_tr_fail(t, QVS_E_KEY_PARTS, c.name, at);
}

}  // namespace

// Parses one table-level constraint into the plan. Key columns are not looked up here because they
// may be defined later in the list; create_table checks them at its end. A CHECK, however, sees
// just the columns already in the plan.
bool qvs_tr_table_constraint(qvs_tr* t) {
  qvs_plan* p = t->plan;
  qvs_constraint_def c;
  int32_t at = qvs_tr_offset(t);
  if (!constraint_name(t, &c)) return false;
  if (qvs_tr_accept(t, "check")) {
    if (!check_clause(t, p->columns, &c)) return false;
  } else if (qvs_tr_accept(t, "foreign")) {
    if (!qvs_tr_expect(t, "key") || !name_list(t, &c.columns) || !references_clause(t, &c))
      return false;
  } else {
    bool primary = qvs_tr_accept(t, "primary");
    if (primary && !qvs_tr_expect(t, "key")) return false;
    if (!primary && !qvs_tr_accept(t, "unique") && !qvs_tr_accept(t, "distinct"))
      return qvs_tr_syntax(t);
    c.type = primary ? 'P' : 'U';
    if (!name_list(t, &c.columns)) return false;
  }
  // A name may also follow the constraint, and one given here replaces a name given in front. The
  // key's size is tested last so that its error can carry the final name.
  if (!constraint_name(t, &c) || !key_parts(t, c, at)) return false;
  p->constraints.push_back(std::move(c));
  return true;
}

// Takes a column's clauses in any order and any number. The first word that starts none of them
// ends the loop with success and is left for the caller, typically a comma or the closing
// parenthesis.
bool qvs_tr_column_clauses(qvs_tr* t, qvs_column_def* d) {
  qvs_plan* p = t->plan;
  for (;;) {
    if (qvs_tr_accept(t, "not")) {
      if (!qvs_tr_expect(t, "null")) return false;
      // NOT NULL is kept as a flag inside the type number, so code that compares types has to mask
      // it off first.
      d->column.type = static_cast<int16_t>(d->column.type | 0x100);
      if (!constraint_name(t, nullptr)) return false;
      continue;
    }
    if (qvs_tr_accept(t, "default")) {
      if (!default_clause(t, d)) return false;
      continue;
    }
    qvs_constraint_def c;
    // A column-level key covers this one column; a fresh constraint is made on each round.
    c.columns = {d->column.name};
    if (qvs_tr_accept(t, "unique") || qvs_tr_accept(t, "distinct")) {
      c.type = 'U';
    } else if (qvs_tr_accept(t, "primary")) {
      if (!qvs_tr_expect(t, "key")) return false;
      c.type = 'P';
    } else if (qvs_tr_accept(t, "check")) {
      // The column being defined joins the plan after its clauses are parsed, so it is added to a
      // copy here; otherwise its own CHECK could not name it.
      std::vector<qvs_column_def> with = p->columns;
      with.push_back(*d);
      if (!check_clause(t, with, &c)) return false;
      // With no columns listed, the later key checks pass over this constraint.
      c.columns.clear();
    } else if (qvs_tr_is(t, "references")) {
      if (!references_clause(t, &c)) return false;
    } else {
      return true;
    }
    if (!constraint_name(t, &c)) return false;
    p->constraints.push_back(std::move(c));
  }
}

namespace {

bool create_table(qvs_tr* t, bool temp) {
  int32_t at = qvs_tr_offset(t);
  std::string owner, name;
  if (!qvs_tr_new_name(t, &owner, &name)) return false;
  qvs_plan* p = t->plan;
  // Set before the columns are parsed because check_clause uses the plan's object as the table
  // name in its scope.
  p->object = name;
  p->owner = owner;
  p->temp = temp;
  qvs_table existing;
  // Both schemas are searched whichever kind of table is being made, so a temporary table cannot
  // take the name of a permanent one, nor the reverse.
  if (qvs_catalog_find(t->e, "main", {}, name, &existing) ||
      qvs_catalog_find(t->e, "temp", {}, name, &existing))
    return qvs_tr_fail(t, QVS_E_TABLE_EXISTS, name, at);
  if (!qvs_tr_expect(t, "(")) return false;
  do {
    // A table constraint, unless the word is a column's name ("primary").
    if (((qvs_tr_is(t, "unique") || qvs_tr_is(t, "distinct") || qvs_tr_is(t, "check")) &&
         qvs_tr_is(t, "(", 1)) ||
        ((qvs_tr_is(t, "primary") || qvs_tr_is(t, "foreign")) && qvs_tr_is(t, "key", 1)) ||
        qvs_tr_is(t, "constraint")) {
      if (!qvs_tr_table_constraint(t)) return false;
      // In a do-while loop, continue goes to the condition, so the comma after a constraint is
      // still consumed there.
      continue;
    }
    qvs_column_def d;
    int32_t col_at = qvs_tr_offset(t);
    if (!qvs_tr_ident(t, &d.column.name)) return false;
    for (const qvs_column_def& other : p->columns)
      if (other.column.name == d.column.name)
        return qvs_tr_fail(t, QVS_E_COLUMN_TWICE, d.column.name, col_at);
    // The type comes first because DEFAULT checks its value against it. The column joins the plan
    // last, once all its clauses have been accepted.
    if (!qvs_tr_type(t, &d) || !qvs_tr_column_clauses(t, &d)) return false;
    p->columns.push_back(std::move(d));
  } while (qvs_tr_accept(t, ","));
  if (!qvs_tr_expect(t, ")")) return false;
  // Storage clauses the stand-in keeps nothing of.
  for (;;) {
    if (qvs_tr_accept(t, "with")) {
      // ROWIDS is taken for permanent tables and has to stand right before FRAGMENT, which is
      // looked at but left for the next round of the loop. On a temporary table the word falls
      // through to NO LOG and fails there.
      if (!temp && qvs_tr_accept(t, "rowids")) {
        if (!qvs_tr_is(t, "fragment")) return qvs_tr_syntax(t);
        p->rowids = 1;
      } else if (!qvs_tr_expect(t, "no") || !qvs_tr_expect(t, "log")) {
        return false;
      }
    } else if (qvs_tr_accept(t, "in")) {
      // A dbspace, or on the file-based kind a directory in quotes.
      const qvs_token* k = qvs_tr_peek(t);
      std::string space;
      if (k != nullptr && k->kind == QVS_TK_STRING && t->e->store->kind == QVS_KIND_FILE) {
        ++t->pos;
      } else if (!qvs_tr_ident(t, &space)) {
        return false;
      }
    } else if (qvs_tr_is(t, "fragment")) {
      std::vector<qvs_engine_column> cols;
      for (const qvs_column_def& d : p->columns) cols.push_back(d.column);
      // A temporary table is refused before the clause is parsed, so its error must be raised
      // here; when the parse itself fails, false is passed on.
      if (temp || !qvs_tr_fragment_by(t, cols)) return temp ? qvs_tr_syntax(t) : false;
    } else if (qvs_tr_accept(t, "extent") || qvs_tr_accept(t, "next")) {
      qvs_tr_accept(t, "size");
      const qvs_token* k = qvs_tr_peek(t);
      if (k == nullptr || k->kind != QVS_TK_NUMBER) return qvs_tr_syntax(t);
      ++t->pos;
    } else if (qvs_tr_accept(t, "lock")) {
      if (!qvs_tr_expect(t, "mode")) return false;
      if (!qvs_tr_accept(t, "page") && !qvs_tr_accept(t, "row")) return qvs_tr_syntax(t);
    } else {
      break;
    }
  }
  // Checked after the whole list, since a constraint may stand ahead of its columns: "(unique (b),
  // a int, b int)" is accepted. CHECK constraints have no columns to test.
  for (const qvs_constraint_def& c : p->constraints)
    for (const std::string& col : c.columns) {
      bool found = false;
      for (const qvs_column_def& d : p->columns) found = found || d.column.name == col;
      if (!found) return qvs_tr_fail(t, QVS_E_NO_COLUMN, col, at);
    }
  // Tested over the finished list so that it covers both FOREIGN KEY and a column's own
  // REFERENCES.
  if (temp)
    for (const qvs_constraint_def& c : p->constraints)
      if (c.type == 'R') return qvs_tr_fail(t, QVS_E_SYNTAX, {}, at);
  return qvs_tr_ddl(t, qvs_ddl_create_table, QVS_STMT_CREATE_TABLE);
}

bool drop_table(qvs_tr* t) {
  qvs_table table;
  std::string written;
  if (!qvs_tr_table(t, &table, &written)) return false;
  // The lookup also finds objects that are not tables; those are reported as a missing table under
  // the name as written.
  if (table.tabtype != 'T') return qvs_tr_fail(t, QVS_E_NO_TABLE, written, qvs_tr_offset(t));
  t->plan->object = table.name;
  // The schema in which the table was found decides whether the drop is of a temporary table, as
  // the statement does not say.
  t->plan->temp = table.schema == "temp";
  return qvs_tr_ddl(t, qvs_ddl_drop_table, QVS_STMT_DROP_TABLE);
}

}  // namespace

// Lets SQLite evaluate the literal, converts the result to the column's binary form and turns that
// back into an SQL value. The round trip gives the default the same shape as a stored value and
// brings out conversion errors, reported at the offset at.
bool qvs_tr_literal_value(qvs_tr* t, const qvs_expr& x, const qvs_engine_column& column,
                          qvs_sql_value* v, int32_t at) {
  // The literal's SQLite value, run through the column's form.
  sqlite3_stmt* st = nullptr;
  std::string sql = "SELECT " + x.sql;
  if (sqlite3_prepare_v2(t->e->db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK ||
      sqlite3_step(st) != SQLITE_ROW) {
    // When the prepare failed st is null, which sqlite3_finalize accepts; when the step failed
    // this frees the statement.
    sqlite3_finalize(st);
    return qvs_tr_fail(t, QVS_E_SYNTAX, {}, at);
  }
  value_record r;
  const int type = column.type & SQLT_TYPE_MASK;
  qvs_value_of_sql(sqlite3_column_value(st, 0), type, static_cast<uint16_t>(column.length), &r);
  qvs_fit_db_chars(&r, type, static_cast<uint16_t>(column.length), t->e->ctx);
  unsigned char form[512];
  int size = qvs_form_size(column);
  // A form of no size, or one larger than the buffer, is not converted. The status stays 0, and
  // the test further down returns an empty value as success.
  int status = size > 0 && size <= static_cast<int>(sizeof form)
                   ? value_convert(&r, form, type, static_cast<uint16_t>(column.length), sizeof form)
                   : 0;
  // The value from sqlite3_column_value belongs to the statement, so this waits until the
  // conversions are done.
  sqlite3_finalize(st);
  if (status != 0) return qvs_tr_fail(t, qvs_value_error(status), {}, at);
  if (size <= 0 || size > static_cast<int>(sizeof form)) {
    *v = qvs_sql_value{};
    return true;
  }
  // A copy whose type has lost its NOT NULL flag, since the form was made for the bare type.
  qvs_engine_column plain = column;
  plain.type = static_cast<int16_t>(type);
  if (!qvs_form_to_sql(plain, form, static_cast<std::size_t>(size), v, t->f)) {
    t->failed = true;
    return false;
  }
  return true;
}

// Reads "unit [(n)] [TO unit [(n)]]" and packs the digit count, start and end into *length, which
// is written on success alone.
bool qvs_tr_qualifier(qvs_tr* t, int16_t sql_type, int16_t* length) {
  int32_t at = qvs_tr_offset(t);
  int start = unit_code(t);
  if (start < 0) return qvs_tr_syntax(t);
  ++t->pos;
  bool given = false;
  // The default digits of the first unit are 3 for a fraction, 4 for a year and 2 for the others.
  // For DATETIME a count may be written on FRACTION alone; INTERVAL takes one on any first unit.
  int first = number_in_parens(t, start == DT_FRACTION ? 3 : start == DT_YEAR ? 4 : 2, &given);
  if (given && sql_type == SQLT_DATETIME && start != DT_FRACTION) return qvs_tr_syntax(t);
  int end = start;
  int fraction = first;
  if (qvs_tr_accept(t, "to")) {
    end = unit_code(t);
    if (end < 0) return qvs_tr_syntax(t);
    ++t->pos;
    if (end == DT_FRACTION) {
      fraction = number_in_parens(t, 3, &given);
      // The end code of a fraction includes its digits: FRACTION(3) ends at 13 and FRACTION(5) at
      // 15, the highest end accepted below.
      end = 10 + fraction;
    }
  } else if (start == DT_FRACTION) {
    // A lone FRACTION(2) has its digits in the first number, so it ends at 12.
    end = 10 + first;
  }
  int digits;
  if (start == DT_FRACTION) {
    digits = end - 10;
    start = DT_FRACTION;
  } else {
    // Units after the first have two digits and codes two apart, so the difference of the codes is
    // their digit count. YEAR TO SECOND gives 4 + (10 - 0) = 14, and HOUR TO FRACTION(3) gives 2 +
    // (13 - 6) = 9.
    digits = first + (end - start);
  }
  // Units in the wrong order are caught after packing: DAY TO YEAR ends at 0, below its start of
  // 4, and fails.
  int16_t q = dt_qualifier(digits, start, end);
  // FRACTION TO FRACTION(1) ends at 11, below its start code.
  if (qualifier_check(sql_type == SQLT_INTERVAL, q) != 0 ||
      (end < start && start != DT_FRACTION) || end > 15)
    return qvs_tr_fail(t, QVS_E_DT_QUALIFIER, {}, at);
  *length = q;
  return true;
}

// Matches the type word and fills in the column's type and length; what the length holds depends
// on the type. The definition should come in fresh, because a type already set to SQLT_VARCHAR is
// taken to mean that CHAR VARYING was just read.
bool qvs_tr_type(qvs_tr* t, qvs_column_def* def) {
  qvs_engine_column& c = def->column;
  bool given = false;
  // Noted before the accept calls below consume the word.
  bool n = qvs_tr_is(t, "nchar");
  if (qvs_tr_accept(t, "char") || qvs_tr_accept(t, "character") || qvs_tr_accept(t, "nchar")) {
    if (qvs_tr_accept(t, "varying")) {
      c.type = SQLT_VARCHAR;
    } else {
      c.type = n ? SQLT_NCHAR : SQLT_CHAR;
      // A plain CHAR has length 1.
      int length = number_in_parens(t, 1, &given);
      if (length < 1 || length > 32767) return qvs_tr_syntax(t);
      c.length = static_cast<int16_t>(length);
      return true;
    }
  }
  if (c.type == SQLT_VARCHAR || qvs_tr_is(t, "varchar") || qvs_tr_is(t, "nvarchar")) {
    if (c.type != SQLT_VARCHAR) {
      c.type = qvs_tr_is(t, "nvarchar") ? SQLT_NVARCHAR : SQLT_VARCHAR;
      ++t->pos;
    }
    int max = 1, min = 0;
    bool has_max, has_min;
    if (!precision(t, &max, &min, &has_max, &has_min)) return false;
    if (!has_max || max < 1 || max > 255 || min < 0 || min > max) return qvs_tr_syntax(t);
    // The minimum goes in the high byte and the maximum in the low one: VARCHAR(20,5) gives 5 *
    // 256 + 20 = 1300. A minimum of 128 or more makes the stored number negative, so readers take
    // it as uint16_t.
    c.length = static_cast<int16_t>((min << 8) | max);
    return true;
  }
  static const type_word kPlain[] = {{"smallint", SQLT_SMALLINT}, {"integer", SQLT_INTEGER},
                                     {"int", SQLT_INTEGER},       {"smallfloat", SQLT_SMALLFLOAT},
                                     {"real", SQLT_SMALLFLOAT},   {"date", SQLT_DATE}};
  for (const type_word& w : kPlain)
    if (qvs_tr_accept(t, w.word)) {
      c.type = w.type;
      c.length = static_cast<int16_t>(sqltype_storage_size(w.type, 0));
      if (w.type == SQLT_SMALLINT) c.length = 2;
      if (w.type == SQLT_INTEGER || w.type == SQLT_DATE || w.type == SQLT_SMALLFLOAT)
        c.length = 4;
      return true;
    }
  if (qvs_tr_accept(t, "serial")) {
    c.type = SQLT_SERIAL;
    c.length = 4;
    def->serial_start = number_in_parens(t, 1, &given);
    // A start below 1, such as SERIAL(0), becomes 1.
    if (def->serial_start < 1) def->serial_start = 1;
    return true;
  }
  if (qvs_tr_accept(t, "float") || qvs_tr_accept(t, "double")) {
    qvs_tr_accept(t, "precision");
    // A precision in parentheses is read past and has no effect on the type.
    number_in_parens(t, 0, &given);
    c.type = SQLT_FLOAT;
    c.length = 8;
    return true;
  }
  bool money = qvs_tr_is(t, "money");
  if (money || qvs_tr_is(t, "decimal") || qvs_tr_is(t, "dec") || qvs_tr_is(t, "numeric")) {
    ++t->pos;
    // A scale of 0xFF means that none was given, and it is exempt from the range test below. MONEY
    // has 2 decimals unless told otherwise.
    int p = 16, s = money ? 2 : 0xFF;
    bool has_p, has_s;
    if (!precision(t, &p, &s, &has_p, &has_s)) return false;
    if (!has_s) s = money ? 2 : (has_p ? 0xFF : 0xFF);
    if (p < 1 || p > 32 || (s != 0xFF && (s < 0 || s > p))) return qvs_tr_syntax(t);
    c.type = money ? SQLT_MONEY : SQLT_DECIMAL;
    // Precision is in the high byte and scale in the low one: DECIMAL(10,2) gives 10 * 256 + 2 =
    // 2562, and a bare DECIMAL 16 * 256 + 255 = 4351.
    c.length = static_cast<int16_t>((p << 8) | s);
    return true;
  }
  if (qvs_tr_is(t, "datetime") || qvs_tr_is(t, "interval")) {
    c.type = qvs_tr_is(t, "datetime") ? SQLT_DATETIME : SQLT_INTERVAL;
    ++t->pos;
    // The packed qualifier serves as the column's length.
    return qvs_tr_qualifier(t, c.type, &c.length);
  }
  if (qvs_tr_is(t, "byte") || qvs_tr_is(t, "text")) {
    c.type = qvs_tr_is(t, "byte") ? SQLT_BYTE : SQLT_TEXT;
    c.length = 56;
    ++t->pos;
    // IN TABLE leaves blobspace empty; any other name after IN is kept in it.
    if (qvs_tr_accept(t, "in") && !qvs_tr_accept(t, "table") &&
        !qvs_tr_ident(t, &def->blobspace))
      return false;
    return true;
  }
  return qvs_tr_syntax(t);
}

// Starts on the word CREATE and steps over it. What is neither TEMP nor TABLE is left unread, so
// qvs_tr_create_more begins at the word after CREATE.
bool qvs_tr_create(qvs_tr* t) {
  ++t->pos;
  if (qvs_tr_accept(t, "temp")) {
    if (!qvs_tr_expect(t, "table")) return false;
    return create_table(t, true);
  }
  if (qvs_tr_accept(t, "table")) return create_table(t, false);
  return qvs_tr_create_more(t);
}

// Works as qvs_tr_create does: the word after DROP is consumed just when it is TABLE.
bool qvs_tr_drop(qvs_tr* t) {
  ++t->pos;
  if (qvs_tr_accept(t, "table")) return drop_table(t);
  return qvs_tr_drop_more(t);
}
