// Fragments of tables in sysfragments, and the renames of tables and columns.
// ATTACH moves the rows of the tables attached into the table; DETACH moves
// the rows of an expression fragment into the new table (a round-robin
// fragment's rows cannot be told apart: they stay).
#include "server/databases.h"
#include "server/engine_internal.h"

namespace {

// Keeps the sysfragments rows of a table in step with statements that create, attach, detach, add,
// drop or modify fragments, and carries renames into the catalog. A table's rows stay in one
// SQLite table, and its fragments are catalog entries ordered by evalpos. qvs_ddl_fragments picks
// the operation from the plan's target; the helpers find a fragment by dbspace, read the list in
// order, or open a gap and insert. Rows are copied before their source is deleted or dropped. A
// failed step returns false at once and leaves earlier steps as they are.
bool insert_fragment(qvs_engine* e, int32_t tabid, char strategy, int32_t evalpos,
                     const qvs_fragment_def& f, qvs_failure* failure) {
  // A fragment without an expression stores NULL, which fragments_of gives back as an empty
  // string.
  qvs_sql_value text;
  if (!f.expression.empty()) text = qvs_sql_text(f.expression);
  return qvs_sql_run(e,
                     "INSERT INTO sysfragments (fragtype, tabid, indexname, colno, partn, "
                     "strategy, location, servername, evalpos, exprtext, flags, dbspace, levels, "
                     "npused, nrows, clust) VALUES ('T', ?1, '', 0, 0, ?2, 'L', '', ?3, ?4, 0, "
                     "?5, 0, 0, 0, 0)",
                     {qvs_sql_int(tabid), qvs_sql_text(std::string(1, strategy)),
                      qvs_sql_int(evalpos), text, qvs_sql_text(f.dbspace)},
                     failure);
}

// The evalpos of a table's fragment in a dbspace, -1 for none.
int64_t position_of(qvs_engine* e, int32_t tabid, const std::string& dbspace) {
  // Positions count from 0, so 0 is a real answer and callers must test for a negative one.
  int64_t pos = -1;
  if (!qvs_sql_int_query(e,
                         "SELECT evalpos FROM sysfragments WHERE tabid = ?1 AND fragtype = 'T' "
                         "AND dbspace = ?2",
                         {qvs_sql_int(tabid), qvs_sql_text(dbspace)}, &pos))
    return -1;
  return pos;
}

bool no_fragment(const std::string& dbspace, qvs_failure* failure) {
  *failure = qvs_fail(QVS_E_DBSPACE, dbspace);
  return false;
}

// A fragment placed before or after its anchor's, else after the last.
bool add_fragment(qvs_engine* e, int32_t tabid, char strategy, const qvs_fragment_def& f,
                  qvs_failure* failure) {
  // With fragments at 0, 1 and 2, placing one before the fragment at 1 gives position 1, and
  // placing it after gives 2. Without an anchor it goes to 3. Position 0 is the start for a
  // table's first fragment.
  int64_t pos = 0;
  if (!f.anchor.empty()) {
    pos = position_of(e, tabid, f.anchor);
    if (pos < 0) return no_fragment(f.anchor, failure);
    if (f.after) ++pos;
  } else {
    qvs_sql_int_query(e, "SELECT max(evalpos) + 1 FROM sysfragments WHERE tabid = ?1",
                      {qvs_sql_int(tabid)}, &pos);
  }
  // The gap is opened before the insert. The other way round, the new row would itself match
  // evalpos >= pos and be moved along with those behind it.
  return qvs_sql_run(e,
                     "UPDATE sysfragments SET evalpos = evalpos + 1 WHERE tabid = ?1 AND "
                     "evalpos >= ?2",
                     {qvs_sql_int(tabid), qvs_sql_int(pos)}, failure) &&
         insert_fragment(e, tabid, strategy, static_cast<int32_t>(pos), f, failure);
}

// A fragment as read back from the catalog; the expression is empty when the fragment has none.
struct fragment_row {
  std::string dbspace;
  std::string expression;
};

// Returns copies in evalpos order with the statement already finalized, so callers can change
// sysfragments while they walk the list.
std::vector<fragment_row> fragments_of(qvs_engine* e, int32_t tabid) {
  std::vector<fragment_row> rows;
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(e->db,
                         "SELECT dbspace, exprtext FROM sysfragments WHERE tabid = ?1 AND "
                         "fragtype = 'T' ORDER BY evalpos",
                         -1, &st, nullptr) == SQLITE_OK) {
    sqlite3_bind_int(st, 1, tabid);
    while (sqlite3_step(st) == SQLITE_ROW) {
      const char* x = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
      rows.push_back({qvs_sql_column_trimmed(st, 0), x != nullptr ? x : ""});
    }
  }
  sqlite3_finalize(st);
  return rows;
}

// For each listed table, copies its rows, takes over its fragments and then drops it. The table
// being altered may itself be in the list; it is then neither copied nor dropped, and just gets a
// first fragment if it has none.
bool attach(qvs_engine* e, const qvs_plan& plan, qvs_failure* failure) {
  const int32_t tabid = plan.base_tabid;
  for (const qvs_fragment_def& f : plan.fragments) {
    char strategy = f.expression.empty() ? 'R' : 'E';
    std::vector<fragment_row> own;
    int32_t from = tabid;
    if (f.table != plan.object) {
      qvs_table other;
      if (!qvs_catalog_find(e, "main", {}, f.table, &other)) {
        *failure = qvs_fail(QVS_E_NO_TABLE, f.table);
        return false;
      }
      from = other.tabid;
      // SELECT * matches columns by position, so both tables must have the same number of columns
      // in the same order.
      if (!qvs_sql_exec(e, "INSERT INTO " + qvs_sql_ident(plan.object) + " SELECT * FROM " +
                               qvs_sql_ident(f.table),
                        failure))
        return false;
    } else if (!fragments_of(e, tabid).empty()) {
      // Without this skip, the table's own fragments would be entered a second time.
      continue;  // the table itself, fragmented already
    }
    // The attached table's fragments, or the one dbspace a table without
    // fragments is kept in.
    own = fragments_of(e, from);
    // If t1 and t2 are both unfragmented and listed in that order without anchors, t1 gets the
    // root dbspace at position 0 and t2 gets it at position 1.
    if (own.empty()) own.push_back({QVS_ROOT_DBSPACE, {}});
    for (const fragment_row& r : own) {
      qvs_fragment_def add = f;
      add.dbspace = r.dbspace;
      // An expression given in the statement takes precedence over the one the attached fragment
      // had. If either exists the row is stored with strategy 'E', otherwise with 'R'.
      if (add.expression.empty()) add.expression = r.expression;
      if (!add_fragment(e, tabid, add.expression.empty() ? strategy : 'E', add, failure))
        return false;
    }
    // By now the rows are copied and the fragment list is read, so the attached table is no longer
    // needed.
    if (from != tabid) {
      qvs_plan drop;
      drop.object = f.table;
      if (!qvs_ddl_drop_table(e, drop, failure)) return false;
    }
  }
  return true;
}

// The SQLite condition of a dialect condition over a table: the WHERE of
// the DELETE it gives.
bool sqlite_condition(qvs_engine* e, const std::string& table, const std::string& condition,
                      std::string* sql, qvs_failure* failure) {
  qvs_plan p;
  // The statement is only translated, never run. Its sole use is to have the condition's names and
  // operators turned into SQLite's form.
  if (!qvs_translate(e, "delete from " + table + " where " + condition, &p, failure)) return false;
  // The first match is the WHERE of the DELETE itself, as one inside a subquery of the condition
  // comes later. The 7 added below is the length of " WHERE " with both blanks.
  std::size_t at = p.sql.find(" WHERE ");
  if (at == std::string::npos) {
    *failure = qvs_fail(QVS_E_SYNTAX);
    return false;
  }
  *sql = p.sql.substr(at + 7);
  return true;
}

bool detach(qvs_engine* e, const qvs_plan& plan, qvs_failure* failure) {
  const int32_t tabid = plan.base_tabid;
  const qvs_fragment_def& f = plan.fragments[0];
  std::vector<fragment_row> all = fragments_of(e, tabid);
  // Points into the vector above, which must stay unchanged for the rest of the function.
  const fragment_row* gone = nullptr;
  std::string others;
  for (const fragment_row& r : all) {
    if (r.dbspace == f.dbspace) {
      gone = &r;
    } else if (!r.expression.empty() && r.expression != "remainder") {
      // Joins the other fragments' conditions, each in brackets so that its own operators keep
      // their grouping. For "a < 10" and "a >= 20" the result is "(a < 10) or (a >= 20)".
      others += (others.empty() ? "(" : " or (") + r.expression + ")";
    }
  }
  if (gone == nullptr) return no_fragment(f.dbspace, failure);
  // The new table takes its columns from the plan and must exist before rows can be inserted into
  // it.
  qvs_plan create;
  create.object = f.table;
  create.owner = plan.owner;
  create.columns = plan.columns;
  if (!qvs_ddl_create_table(e, create, failure)) return false;
  std::string where;
  if (gone->expression == "remainder") {
    if (!others.empty() && !sqlite_condition(e, plan.object, others, &where, failure))
      return false;
    // The remainder holds the rows that no other fragment's condition accepts. A condition that is
    // NULL counts as not accepting: coalesce makes it 0 and NOT turns that into 1, so with a NULL
    // in a and the condition a < 10 the row moves too.
    if (!where.empty()) where = "NOT coalesce((" + where + "), 0)";
  } else if (!gone->expression.empty() &&
             !sqlite_condition(e, plan.object, gone->expression, &where, failure)) {
    return false;
  }
  const std::string from = qvs_sql_ident(plan.object);
  // Copy and delete use the same condition, so the rows deleted are the ones just copied; the
  // insert has to come first. An empty condition, as for a fragment without an expression, moves
  // nothing.
  if (!where.empty() &&
      (!qvs_sql_exec(e, "INSERT INTO " + qvs_sql_ident(f.table) + " SELECT * FROM " + from +
                            " AS " + from + " WHERE " + where,
                     failure) ||
       !qvs_sql_exec(e, "DELETE FROM " + from + " AS " + from + " WHERE " + where, failure)))
    return false;
  // The positions of the remaining fragments are not closed up. A gap does no harm to the order,
  // which is what fragments_of reads.
  return qvs_sql_run(e, "DELETE FROM sysfragments WHERE tabid = ?1 AND dbspace = ?2",
                     {qvs_sql_int(tabid), qvs_sql_text(f.dbspace)}, failure);
}

}  // namespace

// Replaces whatever fragments the table had with those of the plan, numbered from 0 in plan order.
// A strategy other than 'R' or 'E' means one dbspace, and leaves the table without rows in
// sysfragments.
bool qvs_catalog_set_fragments(qvs_engine* e, int32_t tabid, const qvs_plan& plan,
                               qvs_failure* failure) {
  if (!qvs_sql_run(e, "DELETE FROM sysfragments WHERE tabid = ?1", {qvs_sql_int(tabid)},
                   failure))
    return false;
  // Rowids given with the fragmentation; a table in one dbspace has no
  // fragments and needs none.
  bool fragmented = plan.strategy == 'R' || plan.strategy == 'E';
  // An unfragmented table has the rowid flag cleared and a fragmentation that asks for rowids sets
  // it. A fragmentation that does not ask leaves the flag as it was.
  if ((plan.rowids != 0 || !fragmented) &&
      !qvs_sql_run(e,
                   fragmented ? "UPDATE systables SET flags = flags | ?2 WHERE tabid = ?1"
                              : "UPDATE systables SET flags = flags & ~?2 WHERE tabid = ?1",
                   {qvs_sql_int(tabid), qvs_sql_int(QVS_TABLE_ROWIDS)}, failure))
    return false;
  if (!fragmented) return true;
  for (std::size_t i = 0; i < plan.fragments.size(); ++i)
    if (!insert_fragment(e, tabid, plan.strategy, static_cast<int32_t>(i), plan.fragments[i],
                         failure))
      return false;
  return true;
}

// Targets "I", "A" and "D" each have a function of their own; any other target is a list of single
// changes, applied in order. Those changes touch the catalog entries and move no table rows.
bool qvs_ddl_fragments(qvs_engine* e, const qvs_plan& plan, qvs_failure* failure) {
  const int32_t tabid = plan.base_tabid;
  if (plan.target == "I") return qvs_catalog_set_fragments(e, tabid, plan, failure);
  if (plan.target == "A") return attach(e, plan, failure);
  if (plan.target == "D") return detach(e, plan, failure);
  // Counted once, before the changes, so an added fragment without an expression is judged by the
  // table as it was at the start. It becomes 'R' if no fragment had strategy 'E' then, else 'E'.
  int64_t expressions = 0;
  qvs_sql_int_query(e,
                    "SELECT count(*) FROM sysfragments WHERE tabid = ?1 AND strategy = 'E'",
                    {qvs_sql_int(tabid)}, &expressions);
  for (const qvs_fragment_def& f : plan.fragments) {
    if (f.action == 'D') {
      if (position_of(e, tabid, f.dbspace) < 0) return no_fragment(f.dbspace, failure);
      if (!qvs_sql_run(e, "DELETE FROM sysfragments WHERE tabid = ?1 AND dbspace = ?2",
                       {qvs_sql_int(tabid), qvs_sql_text(f.dbspace)}, failure))
        return false;
    } else if (f.action == 'M') {
      // For a modification the anchor names the fragment to change, while dbspace and expression
      // hold its new values. Its evalpos stays, so it keeps its place in the order.
      if (position_of(e, tabid, f.anchor) < 0) return no_fragment(f.anchor, failure);
      if (!qvs_sql_run(e,
                       "UPDATE sysfragments SET exprtext = ?3, dbspace = ?4 WHERE tabid = ?1 AND "
                       "dbspace = ?2",
                       {qvs_sql_int(tabid), qvs_sql_text(f.anchor), qvs_sql_text(f.expression),
                        qvs_sql_text(f.dbspace)},
                       failure))
        return false;
    } else if (!add_fragment(e, tabid, f.expression.empty() && expressions == 0 ? 'R' : 'E', f,
                             failure)) {
      return false;
    }
  }
  return true;
}

// An empty names list means the table itself is renamed, to plan.target. Otherwise names must hold
// two entries, the old column name and the new one. SQLite is changed first, and the catalog
// follows only if that succeeds.
bool qvs_ddl_rename(qvs_engine* e, const qvs_plan& plan, qvs_failure* failure) {
  if (plan.names.empty()) {
    return qvs_sql_exec(e, "ALTER TABLE " + qvs_sql_ident(plan.object) + " RENAME TO " +
                               qvs_sql_ident(plan.target),
                        failure) &&
           qvs_sql_run(e, "UPDATE systables SET tabname = ?2 WHERE tabid = ?1",
                       {qvs_sql_int(plan.base_tabid), qvs_sql_text(plan.target)}, failure);
  }
  const std::string& from = plan.names[0];
  const std::string& to = plan.names[1];
  // ALTER TABLE rewrites the checks in SQLite's own schema but not the copy in "qvs checks". If
  // that copy kept the old name, qvs_catalog_kept_checks would miss the column at the next rebuild
  // and drop the check. Replacing the name together with its quotes leaves longer names alone:
  // renaming a does not touch "ab".
  return qvs_sql_exec(e, "ALTER TABLE " + qvs_sql_ident(plan.object) + " RENAME COLUMN " +
                             qvs_sql_ident(from) + " TO " + qvs_sql_ident(to),
                      failure) &&
         qvs_sql_run(e, "UPDATE syscolumns SET colname = ?3 WHERE tabid = ?1 AND colname = ?2",
                     {qvs_sql_int(plan.base_tabid), qvs_sql_text(from), qvs_sql_text(to)},
                     failure) &&
         qvs_sql_run(e, "UPDATE \"qvs checks\" SET sql = replace(sql, ?2, ?3) WHERE tabid = ?1",
                     {qvs_sql_int(plan.base_tabid), qvs_sql_text(qvs_sql_ident(from)),
                      qvs_sql_text(qvs_sql_ident(to))},
                     failure);
}
