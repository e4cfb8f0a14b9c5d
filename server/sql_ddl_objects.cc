// CREATE and DROP of indexes, views and synonyms, and ALTER TABLE.
#include <strings.h>

#include "server/sql_translate.h"
#include "values/values.h"

namespace {

// True means the name is free. When the catalog lookup, made with no owner, finds the name in
// main, the failure is recorded at the name's offset and false comes back, so callers chain it
// with their own parse checks.
bool name_taken(qvs_tr* t, const std::string& name, int32_t at) {
  qvs_table existing;
  if (qvs_catalog_find(t->e, "main", {}, name, &existing))
    return qvs_tr_fail(t, QVS_E_TABLE_EXISTS, name, at);
  return true;
}

// Parses what follows INDEX: name ON table (column [ASC|DESC], ...) [IN space] [FILLFACTOR n]. The
// columns go straight into two parallel vectors of the plan, so (a, b DESC) gives names {a, b} and
// descending {false, true}; entry i of one belongs to entry i of the other.
bool create_index(qvs_tr* t, bool unique, bool cluster) {
  int32_t at = qvs_tr_offset(t);
  std::string owner, name;
  if (!qvs_tr_new_name(t, &owner, &name)) return false;
  if (!qvs_tr_expect(t, "on")) return false;
  qvs_table table;
  std::string written;
  if (!qvs_tr_base_table(t, at, &table, &written)) return false;
  if (!qvs_tr_expect(t, "(")) return false;
  do {
    int32_t col_at = qvs_tr_offset(t);
    std::string col;
    if (!qvs_tr_ident(t, &col)) return false;
    bool found = false;
    for (const qvs_engine_column& c : table.columns) found = found || c.name == col;
    // The column must exist in the table; the error points at that column rather than at the start
    // of the list.
    if (!found) return qvs_tr_fail(t, QVS_E_NO_COLUMN, col, col_at);
    bool desc = qvs_tr_accept(t, "desc");
    // ASC is the default, so the word is passed over if present and leaves no trace in the plan.
    if (!desc) qvs_tr_accept(t, "asc");
    t->plan->names.push_back(col);
    t->plan->descending.push_back(desc);
  } while (qvs_tr_accept(t, ","));
  if (!qvs_tr_expect(t, ")")) return false;
  // The space name must parse as an identifier but goes no further than this block.
  if (qvs_tr_accept(t, "in")) {
    std::string space;
    if (!qvs_tr_ident(t, &space)) return false;
  }
  if (qvs_tr_accept(t, "fillfactor")) {  // kept nothing of
    const qvs_token* k = qvs_tr_peek(t);
    if (k == nullptr || k->kind != QVS_TK_NUMBER) return qvs_tr_syntax(t);
    ++t->pos;
  }
  t->plan->object = name;
  t->plan->owner = owner;
  t->plan->target = table.name;
  t->plan->unique = unique;
  t->plan->cluster = cluster;
  return qvs_tr_ddl(t, qvs_ddl_create_index, QVS_STMT_CREATE_INDEX);
}

// Parses name [(columns)] AS select [WITH CHECK OPTION]. The SELECT is translated first, and its
// result columns then become the view's columns, renamed by the written list if there is one.
bool create_view(qvs_tr* t) {
  int32_t at = qvs_tr_offset(t);
  std::string owner, name;
  if (!qvs_tr_new_name(t, &owner, &name) || !name_taken(t, name, at)) return false;
  std::vector<std::string> names;
  if (qvs_tr_accept(t, "(")) {
    do {
      std::string n;
      if (!qvs_tr_ident(t, &n)) return false;
      names.push_back(n);
    } while (qvs_tr_accept(t, ","));
    if (!qvs_tr_expect(t, ")")) return false;
  }
  if (!qvs_tr_expect(t, "as")) return false;
  int32_t select_at = qvs_tr_offset(t);
  std::vector<qvs_engine_column> columns;
  std::string sql;
  if (!qvs_tr_select(t, &columns, &sql)) return false;
  // Each ? met by the expression parser adds an entry to inputs. A stored view has nobody to bind
  // a value, so a SELECT with placeholders is refused at its first word.
  if (!t->plan->info.inputs.empty()) return qvs_tr_fail(t, QVS_E_SYNTAX, {}, select_at);
  // The option is checked for its spelling and is not recorded in the plan.
  if (qvs_tr_accept(t, "with")) {
    if (!qvs_tr_expect(t, "check") || !qvs_tr_expect(t, "option")) return false;
  }
  // A written column list must name as many columns as the SELECT returns; without a list the
  // SELECT's own names are used.
  if (!names.empty() && names.size() != columns.size())
    return qvs_tr_fail(t, QVS_E_COLUMNS_VALUES, {}, at);
  qvs_plan* p = t->plan;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    qvs_column_def d;
    d.column = columns[i];
    if (!names.empty()) d.column.name = names[i];
    // A view column needs a real name. Aggregates are named in parentheses, such as "(count(*))",
    // so a column carrying such a name is refused unless the written list has just replaced it, as
    // with v (n).
    if (d.column.name.empty() || d.column.name[0] == '(')
      return qvs_tr_fail(t, QVS_E_SYNTAX, {}, select_at);
    // Compares against the columns accepted so far, after renaming, so two equal names fail
    // whether they come from the list or from the SELECT.
    for (const qvs_column_def& other : p->columns)
      if (other.column.name == d.column.name)
        return qvs_tr_fail(t, QVS_E_COLUMN_TWICE, d.column.name, at);
    p->columns.push_back(d);
  }
  p->object = name;
  p->owner = owner;
  // Both forms are kept: sql is the translated SELECT, text is the whole statement as the client
  // wrote it.
  p->sql = sql;
  p->text = t->text;
  return qvs_tr_ddl(t, qvs_ddl_create_view, QVS_STMT_CREATE_VIEW);
}

// Parses name FOR table and stores the resolved base (database, owner, name and tabid), so the
// plan does not depend on how the base was written.
bool create_synonym(qvs_tr* t, bool is_private) {
  int32_t at = qvs_tr_offset(t);
  std::string owner, name;
  if (!qvs_tr_new_name(t, &owner, &name) || !name_taken(t, name, at)) return false;
  if (!qvs_tr_expect(t, "for")) return false;
  qvs_table base;
  std::string written;
  if (!qvs_tr_table(t, &base, &written)) return false;
  qvs_plan* p = t->plan;
  p->object = name;
  p->owner = owner;
  // An empty base_db stands for the current database, whose schema is called main.
  p->base_db = base.schema == "main" ? std::string() : base.schema;
  p->base_owner = base.owner;
  p->base_table = base.name;
  p->base_tabid = base.tabid;
  // The plan's unique flag doubles as the private flag for this statement type; for an index it
  // means what it says.
  p->unique = is_private;
  return qvs_tr_ddl(t, qvs_ddl_create_synonym, QVS_STMT_CREATE_SYNONYM);
}

// Serves DROP VIEW and DROP SYNONYM. The object is found in systables by name and type letter, and
// its tabid goes into the plan for the step that removes it.
bool drop_named(qvs_tr* t, char tabtype, int16_t type) {
  int32_t at = qvs_tr_offset(t);
  std::string owner, name;
  if (!qvs_tr_new_name(t, &owner, &name)) return false;
  // A synonym is looked up as itself, not as its base.
  int64_t tabid = 0;
  // For a synonym two type letters match, S and P; for a view just V. The letters come from fixed
  // text, while the name is bound as ?1 and so needs no quoting.
  std::string sql = "SELECT tabid FROM systables WHERE tabname = ?1 AND tabtype IN (" +
                    std::string(tabtype == 'S' ? "'S', 'P'" : "'V'") + ")";
  // A view's name given to DROP SYNONYM, or the reverse, finds no row and reports a missing table.
  // The owner takes part in the message, not in the search.
  if (!qvs_sql_int_query(t->e, sql, {qvs_sql_text(name)}, &tabid)) {
    return qvs_tr_fail(t, QVS_E_NO_TABLE, owner.empty() ? name : owner + "." + name, at);
  }
  t->plan->object = name;
  t->plan->base_tabid = static_cast<int32_t>(tabid);
  t->plan->target = std::string(1, tabtype);
  // Either word may end the statement. Neither is recorded, so both lead to the same plan.
  if (!qvs_tr_accept(t, "cascade")) qvs_tr_accept(t, "restrict");
  return qvs_tr_ddl(t, qvs_ddl_drop_object, type);
}

// An index is found by its own name. The query yields the tabid of the table it belongs to, which
// is what base_tabid holds here.
bool drop_index(qvs_tr* t) {
  int32_t at = qvs_tr_offset(t);
  std::string owner, name;
  if (!qvs_tr_new_name(t, &owner, &name)) return false;
  int64_t tabid = 0;
  if (!qvs_sql_int_query(t->e, "SELECT tabid FROM sysindexes WHERE idxname = ?1",
                         {qvs_sql_text(name)}, &tabid))
    return qvs_tr_fail(t, QVS_E_NO_INDEX, name, at);
  t->plan->object = name;
  t->plan->base_tabid = static_cast<int32_t>(tabid);
  return qvs_tr_ddl(t, qvs_ddl_drop_index, QVS_STMT_DROP_INDEX);
}

// ALTER TABLE t ADD / DROP / MODIFY, each with one column or a list; ADD
// CONSTRAINT and DROP CONSTRAINT; ADD and DROP ROWIDS; the storage clauses.
bool alter_table(qvs_tr* t) {
  qvs_table table;
  std::string written;
  int32_t at = qvs_tr_offset(t);
  if (!qvs_tr_base_table(t, at, &table, &written)) return false;
  qvs_plan* p = t->plan;
  p->object = table.name;
  p->base_tabid = table.tabid;
  for (const qvs_engine_column& c : table.columns) {
    qvs_column_def d;
    d.column = c;
    // The source is the column's name in the existing table. It ties a column of the new list to
    // its old data; an added column gets none here.
    d.source = c.name;
    p->columns.push_back(d);
  }
  // Searches the list as edited so far. A column added by an earlier clause is found and a dropped
  // one is not, so DROP a followed by ADD a is accepted.
  auto index_of = [&](const std::string& name) {
    for (std::size_t i = 0; i < p->columns.size(); ++i)
      if (p->columns[i].column.name == name) return static_cast<int>(i);
    return -1;
  };
  // Token 0 is ADD or DROP, so this looks at tokens 1 and 2. ROWIDS counts as the clause when a
  // comma, a semicolon or the end follows; in ADD rowids INT it is a column name and goes to the
  // column branch.
  auto rowids_alone = [&]() {
    return qvs_tr_is(t, "rowids", 1) && (qvs_tr_is(t, ",", 2) || !qvs_tr_peek(t, 2) ||
                                         qvs_tr_is(t, ";", 2));
  };
  do {
    // Storage clauses the stand-in keeps nothing of.
    if (qvs_tr_accept(t, "lock")) {
      if (!qvs_tr_expect(t, "mode") || !qvs_tr_expect(t, "(")) return false;
      if (!qvs_tr_accept(t, "page") && !qvs_tr_accept(t, "row")) return qvs_tr_syntax(t);
      if (!qvs_tr_expect(t, ")")) return false;
      // In a do-while, continue jumps to the condition, so the comma test at the bottom still
      // decides whether another clause follows.
      continue;
    }
    if (qvs_tr_is(t, "modify") && qvs_tr_is(t, "next", 1)) {
      t->pos += 2;
      qvs_tr_accept(t, "size");
      const qvs_token* k = qvs_tr_peek(t);
      if (k == nullptr || k->kind != QVS_TK_NUMBER) return qvs_tr_syntax(t);
      ++t->pos;
      continue;
    }
    if ((qvs_tr_is(t, "add") || qvs_tr_is(t, "drop")) && rowids_alone()) {
      int32_t rowids_at = qvs_tr_offset(t);
      int change = qvs_tr_is(t, "add") ? 1 : -1;
      // One ROWIDS change per statement: a nonzero value means ADD (1) or DROP (-1) came before,
      // and a second one fails even if it asks for the same thing.
      if (p->rowids != 0) return qvs_tr_fail(t, QVS_E_ROWIDS, table.name, rowids_at);
      p->rowids = change;
      t->pos += 2;
      continue;
    }
    if (qvs_tr_is(t, "add") && qvs_tr_is(t, "constraint", 1)) {
      t->pos += 2;
      bool list = qvs_tr_accept(t, "(");
      do {
        int32_t c_at = qvs_tr_offset(t);
        if (!qvs_tr_table_constraint(t)) return false;
        // Relies on qvs_tr_table_constraint having appended the constraint it parsed to the plan.
        // Its columns are then checked against the edited list, so a constraint may use a column
        // added earlier in the same statement.
        const qvs_constraint_def& c = p->constraints.back();
        for (const std::string& col : c.columns)
          if (index_of(col) < 0) return qvs_tr_fail(t, QVS_E_NO_COLUMN, col, c_at);
      } while (list && qvs_tr_accept(t, ","));
      if (list && !qvs_tr_expect(t, ")")) return false;
      continue;
    }
    if (qvs_tr_is(t, "drop") && qvs_tr_is(t, "constraint", 1)) {
      t->pos += 2;
      bool list = qvs_tr_accept(t, "(");
      do {
        int32_t c_at = qvs_tr_offset(t);
        std::string name;
        if (!qvs_tr_ident(t, &name)) return false;
        int64_t found = 0;
        // The name is looked up in the catalog for this table, not among constraints added by
        // earlier clauses. The selected value is unused; what counts is whether a row was found.
        if (!qvs_sql_int_query(t->e,
                               "SELECT 1 FROM sysconstraints WHERE tabid = ?1 AND constrname = ?2",
                               {qvs_sql_int(table.tabid), qvs_sql_text(name)}, &found))
          return qvs_tr_fail(t, QVS_E_NO_CONSTRAINT, name, c_at);
        p->dropped_constraints.push_back(name);
      } while (list && qvs_tr_accept(t, ","));
      if (list && !qvs_tr_expect(t, ")")) return false;
      continue;
    }
    bool add = qvs_tr_accept(t, "add");
    bool drop = !add && qvs_tr_accept(t, "drop");
    bool modify = !add && !drop && qvs_tr_accept(t, "modify");
    if (!add && !drop && !modify) return qvs_tr_syntax(t);
    // The parentheses are optional. Without them the inner loop runs once, and a comma then starts
    // a new clause with its own ADD, DROP or MODIFY.
    bool list = qvs_tr_accept(t, "(");
    do {
      int32_t col_at = qvs_tr_offset(t);
      std::string name;
      if (!qvs_tr_ident(t, &name)) return false;
      // Looked up again for each column, because erasing or inserting shifts the positions behind
      // it.
      int index = index_of(name);
      if (drop) {
        if (index < 0) return qvs_tr_fail(t, QVS_E_NO_COLUMN, name, col_at);
        p->columns.erase(p->columns.begin() + index);
        continue;
      }
      if (add && index >= 0) return qvs_tr_fail(t, QVS_E_COLUMN_TWICE, name, col_at);
      if (modify && index < 0) return qvs_tr_fail(t, QVS_E_NO_COLUMN, name, col_at);
      qvs_column_def d;
      d.column.name = name;
      if (!qvs_tr_type(t, &d)) return false;
      // The old entry's source is read before the entry is overwritten, so the column stays linked
      // to its data. The new entry is stored first, and the clauses after the type are then parsed
      // into it in place.
      if (modify) {
        // The new definition replaces the old one, its default included.
        d.source = p->columns[static_cast<std::size_t>(index)].source;
        d.modified = true;
        p->columns[static_cast<std::size_t>(index)] = d;
        if (!qvs_tr_column_clauses(t, &p->columns[static_cast<std::size_t>(index)])) return false;
        continue;
      }
      if (!qvs_tr_column_clauses(t, &d)) return false;
      if (qvs_tr_accept(t, "before")) {
        int32_t before_at = qvs_tr_offset(t);
        std::string before;
        if (!qvs_tr_ident(t, &before)) return false;
        // Inserting at the found position pushes the named column back. ADD (x INT BEFORE c, y INT
        // BEFORE c) on a, b, c therefore gives a, b, x, y, c.
        int b = index_of(before);
        if (b < 0) return qvs_tr_fail(t, QVS_E_NO_COLUMN, before, before_at);
        p->columns.insert(p->columns.begin() + b, d);
      } else {
        p->columns.push_back(d);
      }
    } while (list && qvs_tr_accept(t, ","));
    if (list && !qvs_tr_expect(t, ")")) return false;
  } while (qvs_tr_accept(t, ","));
  // Tested after the last clause, so a statement may drop every column as long as a later clause
  // adds one.
  if (p->columns.empty()) return qvs_tr_fail(t, QVS_E_SYNTAX, {}, at);
  return qvs_tr_ddl(t, qvs_ddl_alter_table, QVS_STMT_ALTER_TABLE);
}

}  // namespace

// Takes the rest of a CREATE for an index, view or synonym. The optional words are consumed before
// the object word is known, so words that do not fit the object have to be refused afterwards.
bool qvs_tr_create_more(qvs_tr* t) {
  bool unique = qvs_tr_accept(t, "unique") || qvs_tr_accept(t, "distinct");
  bool cluster = qvs_tr_accept(t, "cluster");
  if (qvs_tr_accept(t, "index")) return create_index(t, unique, cluster);
  // UNIQUE, DISTINCT and CLUSTER belong to an index; before another object they are a syntax
  // error.
  if (unique || cluster) return qvs_tr_syntax(t);
  if (qvs_tr_accept(t, "view")) return create_view(t);
  bool is_private = qvs_tr_accept(t, "private");
  // PUBLIC is the default and is passed over; only PRIVATE sets the flag.
  if (!is_private) qvs_tr_accept(t, "public");
  if (qvs_tr_accept(t, "synonym")) return create_synonym(t, is_private);
  return qvs_tr_syntax(t);
}

bool qvs_tr_drop_more(qvs_tr* t) {
  if (qvs_tr_accept(t, "index")) return drop_index(t);
  if (qvs_tr_accept(t, "view")) return drop_named(t, 'V', QVS_STMT_DROP_VIEW);
  if (qvs_tr_accept(t, "synonym")) return drop_named(t, 'S', QVS_STMT_DROP_SYNONYM);
  return qvs_tr_syntax(t);
}

// Steps over the current word without testing it, so the caller must already have recognised ALTER
// there.
bool qvs_tr_alter(qvs_tr* t) {
  ++t->pos;
  if (qvs_tr_accept(t, "table")) return alter_table(t);
  // FRAGMENT is tested but not consumed; qvs_tr_alter_fragment starts with that word as its
  // current token.
  if (qvs_tr_is(t, "fragment")) return qvs_tr_alter_fragment(t);
  return qvs_tr_syntax(t);
}
