// Fragmentation: FRAGMENT BY of CREATE TABLE and ALTER FRAGMENT, kept in
// sysfragments (the rows stay in the one SQLite table); RENAME TABLE and
// RENAME COLUMN.
#include "server/sql_translate.h"
#include "values/values.h"

namespace {

// An expression of a fragment: checked over the table's columns, kept as
// written.
bool fragment_expression(qvs_tr* t, const std::vector<qvs_engine_column>& columns,
                         std::string* text) {
  // Needs t->plan->object to name the table already, because the expression may qualify its
  // columns with that name. The start offset is taken before parsing so that the text can be cut
  // out of the statement afterwards.
  int32_t start = qvs_tr_offset(t);
  qvs_scope_table st;
  st.alias = t->plan->object;
  st.table.name = t->plan->object;
  st.table.columns = columns;
  // The temporary scope holds just this one table, so the condition resolves against its columns
  // alone. It is popped before the result is tested, which leaves the scope stack as it was on
  // failure too.
  t->scopes.emplace_back();
  t->scopes.back().push_back(st);
  qvs_expr x;
  bool ok = qvs_tr_condition(t, &x);
  t->scopes.pop_back();
  if (!ok) return false;
  // Offsets count from 1, and this one belongs to the token after the expression, so the slice can
  // end in blanks. With "a < 10 IN dbs1" starting at offset 40, IN is at 47: seven characters are
  // cut from index 39, and the trailing blank is then trimmed.
  int32_t end = qvs_tr_offset(t);
  *text = t->text.substr(static_cast<std::size_t>(start - 1), static_cast<std::size_t>(end - start));
  while (!text->empty() && text->back() == ' ') text->pop_back();
  return true;
}

bool dbspace(qvs_tr* t, std::string* name) { return qvs_tr_ident(t, name); }

// "expr IN dbspace" or "REMAINDER IN dbspace".
bool expression_fragment(qvs_tr* t, const std::vector<qvs_engine_column>& columns,
                         qvs_fragment_def* f) {
  // REMAINDER has no condition to check, so the bare word is stored where the expression text
  // would be.
  if (qvs_tr_accept(t, "remainder")) {
    f->expression = "remainder";
  } else if (!fragment_expression(t, columns, &f->expression)) {
    return false;
  }
  return qvs_tr_expect(t, "in") && dbspace(t, &f->dbspace);
}

// The clause is optional, so its absence is a success as well. Both words are tested before either
// is consumed; a WITH followed by something else stays unread for the caller.
bool with_rowids(qvs_tr* t) {
  if (!qvs_tr_is(t, "with") || !qvs_tr_is(t, "rowids", 1)) return true;
  t->pos += 2;
  t->plan->rowids = 1;
  return true;
}

// ATTACH t [AS expr [BEFORE | AFTER dbspace]], ...: the tables whose rows
// and fragments join the table.
bool attach_list(qvs_tr* t, const qvs_table& table) {
  qvs_plan* p = t->plan;
  do {
    int32_t at = qvs_tr_offset(t);
    qvs_table other;
    std::string written;
    if (!qvs_tr_table(t, &other, &written)) return false;
    if (other.tabtype != 'T' || other.schema != "main")
      return qvs_tr_fail(t, QVS_E_NO_TABLE, written, at);
    // Columns are compared by position: the count, the base type without its flag bits, and the
    // length must agree. Names are not compared, so (a int, b char(5)) matches (x int, y char(5))
    // but not (x int, y char(6)).
    bool same = other.columns.size() == table.columns.size();
    for (std::size_t i = 0; same && i < other.columns.size(); ++i)
      same = (other.columns[i].type & SQLT_TYPE_MASK) == (table.columns[i].type & SQLT_TYPE_MASK) &&
             other.columns[i].length == table.columns[i].length;
    // A table already listed in this ATTACH fails the same test and gets the same error.
    for (const qvs_fragment_def& f : p->fragments) same = same && f.table != other.name;
    if (!same) return qvs_tr_fail(t, QVS_E_ATTACH, written, at);
    qvs_fragment_def f;
    f.action = 'T';
    f.table = other.name;
    if (qvs_tr_accept(t, "as")) {
      if (!fragment_expression(t, table.columns, &f.expression)) return false;
      // BEFORE is consumed here but AFTER is only peeked at, so that the accept on the next line
      // both consumes it and records which of the two was written. Without either word the anchor
      // stays empty.
      if (qvs_tr_accept(t, "before") || qvs_tr_is(t, "after")) {
        f.after = qvs_tr_accept(t, "after");
        if (!dbspace(t, &f.anchor)) return false;
      }
    }
    p->fragments.push_back(f);
  } while (qvs_tr_accept(t, ","));
  return true;
}

// An ADD, DROP or MODIFY item may follow a "," of the item before.
bool item_follows(qvs_tr* t) {
  // Looks ahead without consuming anything, so callers can tell a comma between clauses from one
  // inside a MODIFY list.
  return qvs_tr_is(t, ",") &&
         (qvs_tr_is(t, "add", 1) || qvs_tr_is(t, "drop", 1) || qvs_tr_is(t, "modify", 1));
}

}  // namespace

bool qvs_tr_fragment_by(qvs_tr* t, const std::vector<qvs_engine_column>& columns) {
  qvs_plan* p = t->plan;
  if (!qvs_tr_expect(t, "fragment") || !qvs_tr_expect(t, "by")) return false;
  // Fragments are appended below, so the list has to start empty.
  p->fragments.clear();
  if (qvs_tr_accept(t, "round")) {
    if (!qvs_tr_expect(t, "robin") || !qvs_tr_expect(t, "in")) return false;
    p->strategy = 'R';
    // The parentheses around the dbspace list are optional, but once opened they must be closed.
    bool parens = qvs_tr_accept(t, "(");
    do {
      qvs_fragment_def f;
      if (!dbspace(t, &f.dbspace)) return false;
      p->fragments.push_back(f);
    } while (qvs_tr_accept(t, ","));
    return !parens || qvs_tr_expect(t, ")");
  }
  if (!qvs_tr_expect(t, "expression")) return false;
  p->strategy = 'E';
  do {
    qvs_fragment_def f;
    if (!expression_fragment(t, columns, &f)) return false;
    p->fragments.push_back(f);
  } while (qvs_tr_accept(t, ","));
  return true;
}

// Expects the position to be at FRAGMENT, with ALTER already consumed. Each branch sets a target
// letter, fills the plan's fragments and ends in qvs_tr_ddl with the same handler, which can tell
// the forms apart by that letter.
bool qvs_tr_alter_fragment(qvs_tr* t) {
  // ALTER FRAGMENT ON TABLE t ...
  if (!qvs_tr_expect(t, "fragment") || !qvs_tr_expect(t, "on") || !qvs_tr_expect(t, "table"))
    return false;
  int32_t at = qvs_tr_offset(t);
  qvs_table table;
  std::string written;
  if (!qvs_tr_base_table(t, at, &table, &written)) return false;
  qvs_plan* p = t->plan;
  // Must be set before any clause is parsed, since fragment_expression reads the table name from
  // the plan.
  p->object = table.name;
  p->base_tabid = table.tabid;
  if (qvs_tr_accept(t, "init")) {
    p->target = "I";
    if (qvs_tr_accept(t, "in")) {
      // INIT IN names a single dbspace and no rule for spreading rows, so the plan gets one
      // fragment with no expression.
      p->strategy = 'T';
      qvs_fragment_def f;
      if (!dbspace(t, &f.dbspace)) return false;
      p->fragments.push_back(f);
    } else if (!with_rowids(t) || !qvs_tr_fragment_by(t, table.columns)) {
      return false;
    }
    return qvs_tr_ddl(t, qvs_ddl_fragments, QVS_STMT_ALTER_FRAGMENT);
  }
  if (qvs_tr_accept(t, "attach")) {
    p->target = "A";
    if (!attach_list(t, table)) return false;
    return qvs_tr_ddl(t, qvs_ddl_fragments, QVS_STMT_ALTER_FRAGMENT);
  }
  if (qvs_tr_accept(t, "detach")) {
    // DETACH dbspace new-table: the fragment becomes a table of its own.
    p->target = "D";
    qvs_fragment_def f;
    if (!dbspace(t, &f.dbspace)) return false;
    // Remembered before the name is parsed, so that a name clash is reported at the new table's
    // name.
    int32_t name_at = qvs_tr_offset(t);
    std::string owner;
    if (!qvs_tr_new_name(t, &owner, &f.table)) return false;
    qvs_table existing;
    if (qvs_catalog_find(t->e, "main", {}, f.table, &existing) ||
        qvs_catalog_find(t->e, "temp", {}, f.table, &existing))
      return qvs_tr_fail(t, QVS_E_TABLE_EXISTS, f.table, name_at);
    p->owner = owner;
    p->fragments.push_back(f);
    // The detached table takes over the column definitions of the table it leaves.
    for (const qvs_engine_column& c : table.columns) {
      qvs_column_def d;
      d.column = c;
      p->columns.push_back(d);
    }
    return qvs_tr_ddl(t, qvs_ddl_fragments, QVS_STMT_ALTER_FRAGMENT);
  }
  // ADD, DROP and MODIFY clauses, in any number, with or without a "," between.
  p->target = "C";
  bool any = false;
  for (;;) {
    // A comma is skipped only between two clauses. One not followed by ADD, DROP or MODIFY stays
    // unread and ends the loop.
    if (any && item_follows(t)) ++t->pos;
    qvs_fragment_def f;
    if (qvs_tr_accept(t, "add")) {
      // The token after the name decides the form: in ADD dbs3 DROP dbs1 the DROP shows that dbs3
      // stands alone, while ADD a < 10 IN dbs3 is read as an expression.
      f.action = 'A';
      // A dbspace alone (round robin), or an expression IN a dbspace.
      if (qvs_tr_is_ident(t) && !qvs_tr_is(t, "remainder") &&
          (qvs_tr_at_end(t) || qvs_tr_is(t, "add", 1) || qvs_tr_is(t, "drop", 1) ||
           qvs_tr_is(t, "modify", 1) || qvs_tr_is(t, ",", 1))) {
        if (!dbspace(t, &f.dbspace)) return false;
      } else if (!expression_fragment(t, table.columns, &f)) {
        return false;
      }
      if (qvs_tr_accept(t, "before") || qvs_tr_is(t, "after")) {
        f.after = qvs_tr_accept(t, "after");
        if (!dbspace(t, &f.anchor)) return false;
      }
      p->fragments.push_back(f);
    } else if (qvs_tr_accept(t, "drop")) {
      f.action = 'D';
      if (!dbspace(t, &f.dbspace)) return false;
      p->fragments.push_back(f);
    } else if (qvs_tr_accept(t, "modify")) {
      do {
        // The anchor holds the dbspace of the fragment being changed, and dbspace the one named
        // after IN, which may differ. In "MODIFY dbs1 TO a < 5 IN dbs2, ADD ..." the comma is left
        // to the outer loop because a new clause follows it.
        qvs_fragment_def m;
        m.action = 'M';
        if (!dbspace(t, &m.anchor) || !qvs_tr_expect(t, "to") ||
            !expression_fragment(t, table.columns, &m))
          return false;
        p->fragments.push_back(m);
      } while (!item_follows(t) && qvs_tr_accept(t, ","));
    } else {
      break;
    }
    any = true;
  }
  // At least one clause is required.
  if (!any) return qvs_tr_syntax(t);
  return qvs_tr_ddl(t, qvs_ddl_fragments, QVS_STMT_ALTER_FRAGMENT);
}

bool qvs_tr_rename(qvs_tr* t) {
  ++t->pos;  // RENAME
  qvs_plan* p = t->plan;
  if (qvs_tr_accept(t, "table")) {
    int32_t at = qvs_tr_offset(t);
    qvs_table table;
    std::string written, name;
    if (!qvs_tr_base_table(t, at, &table, &written)) return false;
    if (!qvs_tr_expect(t, "to")) return false;
    int32_t name_at = qvs_tr_offset(t);
    if (!qvs_tr_ident(t, &name)) return false;
    qvs_table existing;
    if (qvs_catalog_find(t->e, "main", {}, name, &existing) ||
        qvs_catalog_find(t->e, "temp", {}, name, &existing))
      return qvs_tr_fail(t, QVS_E_TABLE_EXISTS, name, name_at);
    p->object = table.name;
    p->base_tabid = table.tabid;
    p->target = name;
    return qvs_tr_ddl(t, qvs_ddl_rename, QVS_STMT_RENAME_TABLE);
  }
  if (!qvs_tr_expect(t, "column")) return false;
  int32_t at = qvs_tr_offset(t);
  // [owner.]table.column; an owner may be quoted (kept as written).
  std::vector<std::string> parts;
  const qvs_token* k = qvs_tr_peek(t);
  // A string counts as an owner only when a dot follows it. The token is used for the first part
  // alone, while the position still points at it.
  bool quoted_owner = k != nullptr && k->kind == QVS_TK_STRING && qvs_tr_is(t, ".", 1);
  do {
    std::string part;
    if (quoted_owner && parts.empty()) {
      part = k->text;
      ++t->pos;
    } else if (!qvs_tr_ident(t, &part)) {
      return false;
    }
    parts.push_back(part);
  } while (qvs_tr_accept(t, "."));
  // A quoted owner needs both a table and a column after it; otherwise 'joe'.qty would pass as
  // table.column with the string taken for a table.
  if (quoted_owner && parts.size() != 3) return qvs_tr_fail(t, QVS_E_SYNTAX, {}, at);
  if (parts.size() < 2 || parts.size() > 3) return qvs_tr_fail(t, QVS_E_SYNTAX, {}, at);
  std::string owner = parts.size() == 3 ? parts[0] : std::string();
  qvs_table table;
  if (!qvs_catalog_find(t->e, "main", owner, parts[parts.size() - 2], &table) ||
      table.tabtype != 'T')
    return qvs_tr_fail(t, QVS_E_NO_TABLE, parts[parts.size() - 2], at);
  const std::string& column = parts.back();
  // Column positions count from 1, which leaves 0 free to mean that no column matched.
  int colno = 0;
  for (std::size_t i = 0; i < table.columns.size(); ++i)
    if (table.columns[i].name == column) colno = static_cast<int>(i + 1);
  if (colno == 0) return qvs_tr_fail(t, QVS_E_NO_COLUMN, column, at);
  if (!qvs_tr_expect(t, "to")) return false;
  int32_t name_at = qvs_tr_offset(t);
  std::string name;
  if (!qvs_tr_ident(t, &name)) return false;
  // The old column is among those compared, so renaming a column to its present name is refused
  // too.
  for (const qvs_engine_column& c : table.columns)
    if (c.name == name) return qvs_tr_fail(t, QVS_E_COLUMN_TWICE, name, name_at);
  p->object = table.name;
  p->base_tabid = table.tabid;
  // Old name first, then new.
  p->names = {column, name};
  p->target = name;
  return qvs_tr_ddl(t, qvs_ddl_rename, QVS_STMT_RENAME_COLUMN);
}
