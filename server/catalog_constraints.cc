// Constraints and defaults in the catalog: sysconstraints with the indexes of
// unique, primary and foreign keys, syschecks with the text of checks (their
// SQLite text kept beside it for a rebuild), sysreferences, sysdefaults, and
// sysblobs for BYTE and TEXT columns in a blobspace.
// Checks are enforced by SQLite; references are kept, not enforced.
#include <algorithm>
#include <cctype>

#include "server/engine_internal.h"
#include "values/values.h"

namespace {

// Turns the constraints, defaults and blobspaces of a table plan into catalog rows, and takes
// constraint rows out again when a table, a column, an index or a named constraint goes. A
// constrid ties the sysconstraints row to its check and reference rows, while an index is tied by
// name through idxname. Adding writes the index first, then the sysconstraints row, then the check
// or reference rows. Removal by table finds its ids through sysconstraints and so clears that
// table last. The writing functions stop at the first failed statement and return false without
// undoing what they wrote before it.
constexpr std::size_t kCheckPiece = 32;
// Longer default text is cut to this many bytes, not refused.
constexpr std::size_t kDefaultMax = 256;

// One above the highest id in use, so the row for one constraint must be inserted before the id of
// the next is asked for. With ids 1, 2 and 5 stored the answer is 6; gaps are not filled.
int32_t next_constrid(qvs_engine* e) {
  int64_t max = 0;
  qvs_sql_int_query(e, "SELECT max(constrid) FROM sysconstraints", {}, &max);
  return static_cast<int32_t>(max + 1);
}

// The constraint id of the referenced table's primary key, or of its unique
// constraint on exactly the columns; 0 when it has none.
int32_t referenced_key(qvs_engine* e, const qvs_constraint_def& c) {
  qvs_table table;
  if (!qvs_catalog_find_id(e, "main", c.ref_tabid, &table, 0)) return 0;
  sqlite3_stmt* st = nullptr;
  int32_t found = 0;
  // The number of part columns selected depends on the store's kind, and the reading loop below
  // must use the same count.
  const int parts = e->store->kind == QVS_KIND_FILE ? 8 : 16;
  std::string sql = "SELECT c.constrid, c.constrtype";
  for (int i = 1; i <= parts; ++i) sql += ", i.part" + std::to_string(i);
  // 'P' sorts before 'U', so the primary key is tried before the unique constraints.
  sql += " FROM sysconstraints c, sysindexes i WHERE c.tabid = ?1 AND c.constrtype IN ('P', "
         "'U') AND i.idxname = c.idxname ORDER BY c.constrtype";
  if (sqlite3_prepare_v2(e->db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK) {
    sqlite3_bind_int(st, 1, c.ref_tabid);
    while (found == 0 && sqlite3_step(st) == SQLITE_ROW) {
      std::string type = qvs_sql_column_trimmed(st, 1);
      std::vector<std::string> cols;
      for (int i = 0; i < parts; ++i) {
        // A part is a column number counted from 1, and its sign is dropped before the lookup.
        // Zero and numbers beyond the table's columns are passed over. In a table (a, b), parts 2,
        // -1, 0 give the list b, a.
        int p = std::abs(sqlite3_column_int(st, 2 + i));
        if (p > 0 && p <= static_cast<int>(table.columns.size()))
          cols.push_back(table.columns[static_cast<std::size_t>(p - 1)].name);
      }
      // Without a column list the reference means the primary key. With one, the names must match
      // in number and order: a key on (a, b) does not serve a reference to (b, a).
      if ((c.ref_columns.empty() && type == "P") || cols == c.ref_columns)
        found = sqlite3_column_int(st, 0);
    }
  }
  sqlite3_finalize(st);
  return found;
}

// The catalog text of a literal default: for numeric, date and time types an
// internal word (the stored value) comes first, then the value as written,
// without the DATETIME ( ) or INTERVAL ( ) around it.
std::string default_catalog_text(const qvs_column_def& d) {
  switch (d.column.type & SQLT_TYPE_MASK) {
    case SQLT_SMALLINT: case SQLT_INTEGER: case SQLT_FLOAT: case SQLT_SMALLFLOAT:
    case SQLT_DECIMAL: case SQLT_DATE: case SQLT_MONEY: case SQLT_DATETIME:
    case SQLT_INTERVAL: break;
    default: return d.default_text.substr(0, kDefaultMax);
  }
  std::string value = d.default_text;
  // The first "(" and the last ")" bound the literal, and what follows the ")" is dropped with it.
  // So "datetime (2001-02-03) year to day" becomes "2001-02-03". Text with another word before the
  // bracket is left whole.
  std::size_t open = value.find('('), close = value.rfind(')');
  if (open != std::string::npos && close != std::string::npos && open < close) {
    std::string word = value.substr(0, open);
    while (!word.empty() && word.back() == ' ') word.pop_back();
    for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (word == "datetime" || word == "interval") {
      value = value.substr(open + 1, close - open - 1);
      while (!value.empty() && value.front() == ' ') value.erase(0, 1);
      while (!value.empty() && value.back() == ' ') value.pop_back();
    }
  }
  // Blanks inside the internal word become "_", so the first blank in the result is the one that
  // separates it from the written value. An internal "a b" with the value "c" gives "a_b c".
  std::string internal = d.default_sql;
  for (char& c : internal)
    if (c == ' ') c = '_';
  return (internal + " " + value).substr(0, kDefaultMax);
}

// Primary and unique keys share the letter u. Type 'P' on table 101 with constraint id 7 gives
// "u101_7".
std::string made_name(char type, int32_t tabid, int32_t constrid) {
  char letter = type == 'C' ? 'c' : type == 'R' ? 'r' : 'u';
  return std::string(1, letter) + std::to_string(tabid) + "_" + std::to_string(constrid);
}

}  // namespace

// Each piece starts with a comma, so the result can be appended straight after a column list. It
// is empty when the plan has no checks. qvs_catalog_kept_checks produces the same form from stored
// checks.
std::string qvs_catalog_checks_sql(const qvs_plan& plan) {
  std::string sql;
  for (const qvs_constraint_def& c : plan.constraints)
    if (c.type == 'C') sql += ", CHECK (" + c.check_sql + ")";
  return sql;
}

// Works through the plan's constraints in order, each seeing the rows written for those before it.
// The plan's columns must be the table's columns in table order, because a position in that list
// is stored as the column number.
bool qvs_catalog_add_constraints(qvs_engine* e, int32_t tabid, const std::string& owner,
                                 const qvs_plan& plan, qvs_failure* failure) {
  std::vector<std::string> columns;
  for (const qvs_column_def& d : plan.columns) columns.push_back(d.column.name);
  for (const qvs_constraint_def& c : plan.constraints) {
    int32_t constrid = next_constrid(e);
    std::string name = c.name.empty() ? made_name(c.type, tabid, constrid) : c.name;
    int64_t taken = 0;
    // The name is looked up without regard to the table, so constraint names are unique across the
    // whole catalog. Generated names are tested too, since a user may already have given that name
    // to another constraint.
    if (qvs_sql_int_query(e, "SELECT 1 FROM sysconstraints WHERE constrname = ?1",
                          {qvs_sql_text(name)}, &taken)) {
      *failure = qvs_fail(QVS_E_CONSTRAINT_EXISTS, name);
      return false;
    }
    // This also catches two primary keys within one plan, because the first already has its row
    // when the second is tested.
    if (c.type == 'P' &&
        qvs_sql_int_query(e, "SELECT 1 FROM sysconstraints WHERE tabid = ?1 AND constrtype = 'P'",
                          {qvs_sql_int(tabid)}, &taken)) {
      *failure = qvs_fail(QVS_E_PRIMARY_TWICE, name);
      return false;
    }
    qvs_sql_value idxname;  // NULL for a check
    if (c.type != 'C') {
      std::vector<int16_t> parts;
      for (const std::string& col : c.columns) {
        auto at = std::find(columns.begin(), columns.end(), col);
        // Turns the position into a column number from 1. The column must be one of the plan's, as
        // the result of the search is used as it comes.
        parts.push_back(static_cast<int16_t>(at - columns.begin() + 1));
      }
      // Table 101 and constraint 7 give " 101_7". The leading blank belongs to the name, and
      // lookups in sysindexes must keep it.
      idxname = qvs_sql_text(" " + std::to_string(tabid) + "_" + std::to_string(constrid));
      // Primary and unique keys pass true after the owner and foreign keys false, because many
      // rows may refer to the same key.
      if (!qvs_catalog_add_index(e, tabid, plan.object, idxname.bytes, owner, c.type != 'R',
                                 false, parts, failure))
        return false;
    }
    if (!qvs_sql_run(e,
                     "INSERT INTO sysconstraints (constrid, constrname, owner, tabid, "
                     "constrtype, idxname) VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
                     {qvs_sql_int(constrid), qvs_sql_text(name), qvs_sql_text(owner),
                      qvs_sql_int(tabid), qvs_sql_text(std::string(1, c.type)), idxname},
                     failure))
      return false;
    if (c.type == 'C') {
      // The text is cut by bytes and numbered from 0. A text of 70 bytes gives pieces of 32, 32
      // and 6 bytes with seqno 0, 1 and 2, to be joined in that order.
      for (std::size_t at = 0, seq = 0; at < c.check_text.size(); at += kCheckPiece, ++seq)
        if (!qvs_sql_run(e,
                         "INSERT INTO syschecks (constrid, type, seqno, checktext) VALUES (?1, "
                         "'T', ?2, ?3)",
                         {qvs_sql_int(constrid), qvs_sql_int(static_cast<int64_t>(seq)),
                          qvs_sql_text(c.check_text.substr(at, kCheckPiece))},
                         failure))
          return false;
      // The SQLite text is stored whole, with the tabid beside it so that a rebuild can select a
      // table's checks without going through sysconstraints.
      if (!qvs_sql_run(e, "INSERT INTO \"qvs checks\" (constrid, tabid, sql) VALUES (?1, ?2, ?3)",
                       {qvs_sql_int(constrid), qvs_sql_int(tabid), qvs_sql_text(c.check_sql)},
                       failure))
        return false;
    }
    if (c.type == 'R') {
      // A key of the same table that is defined in this plan must stand before the foreign key,
      // since the search reads the rows inserted so far. The failure carries the name of the
      // foreign key, not of the table it refers to.
      int32_t primary = referenced_key(e, c);
      if (primary == 0) {
        *failure = qvs_fail(QVS_E_NO_KEY, name);
        return false;
      }
      if (!qvs_sql_run(e,
                       "INSERT INTO sysreferences (constrid, \"primary\", ptabid, updrule, delrule, "
                       "matchtype, pendant) VALUES (?1, ?2, ?3, 'R', ?4, 'N', 'N')",
                       {qvs_sql_int(constrid), qvs_sql_int(primary), qvs_sql_int(c.ref_tabid),
                        qvs_sql_text(c.cascade ? "C" : "R")},
                       failure))
        return false;
    }
  }
  return true;
}

// Column numbers come from the position in the plan, so the plan must list the columns in their
// final order. A column may get a sysblobs row, a sysdefaults row, both or neither.
bool qvs_catalog_add_column_rows(qvs_engine* e, int32_t tabid, const qvs_plan& plan,
                                 bool new_only, qvs_failure* failure) {
  for (std::size_t i = 0; i < plan.columns.size(); ++i) {
    const qvs_column_def& d = plan.columns[i];
    // With new_only, a column that has a source gets rows only if it was modified; a column
    // without a source is always handled.
    if (new_only && !d.source.empty() && !d.modified) continue;
    if (!d.blobspace.empty() &&
        !qvs_sql_run(e, "INSERT INTO sysblobs (spacename, type, tabid, colno) VALUES (?1, 'M', ?2, ?3)",
                     {qvs_sql_text(d.blobspace), qvs_sql_int(tabid),
                      qvs_sql_int(static_cast<int64_t>(i + 1))},
                     failure))
      return false;
    if (d.default_type == 0) continue;
    // Types other than 'L' are told by the type letter alone and store an empty text, as "default
    // user" does.
    std::string text = d.default_type == 'L' ? default_catalog_text(d) : "";
    if (!qvs_sql_run(e,
                     "INSERT INTO sysdefaults (tabid, colno, type, \"default\") VALUES (?1, ?2, ?3, "
                     "?4)",
                     {qvs_sql_int(tabid), qvs_sql_int(static_cast<int64_t>(i + 1)),
                      qvs_sql_text(std::string(1, d.default_type)), qvs_sql_text(text)},
                     failure))
      return false;
  }
  return true;
}

// Removes the constraint rows of one table. Its indexes and their sysindexes rows are not touched
// here, nor are the references that other tables hold to it.
bool qvs_catalog_drop_constraints(qvs_engine* e, int32_t tabid, qvs_failure* failure) {
  std::vector<qvs_sql_value> id = {qvs_sql_int(tabid)};
  // The order matters: the first three statements run while the sysconstraints rows exist, because
  // syschecks and sysreferences have their ids looked up there. Clearing sysconstraints first
  // would leave those rows behind.
  for (const char* sql :
       {"DELETE FROM syschecks WHERE constrid IN (SELECT constrid FROM sysconstraints WHERE "
        "tabid = ?1)",
        "DELETE FROM sysreferences WHERE constrid IN (SELECT constrid FROM sysconstraints WHERE "
        "tabid = ?1)",
        "DELETE FROM \"qvs checks\" WHERE tabid = ?1", "DELETE FROM sysconstraints WHERE tabid = ?1"})
    if (!qvs_sql_run(e, sql, id, failure)) return false;
  return true;
}

// Appends to *sql the checks that can still stand on the given columns, and deletes the catalog
// rows of the others. The caller's text in *sql is kept in front.
bool qvs_catalog_kept_checks(qvs_engine* e, int32_t tabid, const std::vector<std::string>& columns,
                             std::string* sql, qvs_failure* failure) {
  sqlite3_stmt* st = nullptr;
  // The checks are read into memory and the statement is finalized before the loop below deletes
  // from the same table.
  std::vector<std::pair<int32_t, std::string>> checks;
  if (sqlite3_prepare_v2(e->db, "SELECT constrid, sql FROM \"qvs checks\" WHERE tabid = ?1", -1,
                         &st, nullptr) == SQLITE_OK) {
    sqlite3_bind_int(st, 1, tabid);
    while (sqlite3_step(st) == SQLITE_ROW)
      checks.emplace_back(sqlite3_column_int(st, 0),
                          reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
  }
  sqlite3_finalize(st);
  for (const auto& [constrid, check] : checks) {
    // The quoted names of a check's SQLite text are its columns.
    bool kept = true;
    // Takes the text between successive pairs of quotes and stops at the first name not among the
    // columns. For "a" > 0 AND "b" < 5 with only column a left, a passes, b fails and the check is
    // dropped. A check that names no column is kept.
    for (std::size_t at = check.find('"'); at != std::string::npos && kept;) {
      std::size_t end = check.find('"', at + 1);
      if (end == std::string::npos) break;
      std::string name = check.substr(at + 1, end - at - 1);
      kept = std::find(columns.begin(), columns.end(), name) != columns.end();
      at = check.find('"', end + 1);
    }
    if (kept) {
      *sql += ", CHECK (" + check + ")";
      continue;
    }
    std::vector<qvs_sql_value> id = {qvs_sql_int(constrid)};
    if (!qvs_sql_run(e, "DELETE FROM syschecks WHERE constrid = ?1", id, failure) ||
        !qvs_sql_run(e, "DELETE FROM \"qvs checks\" WHERE constrid = ?1", id, failure) ||
        !qvs_sql_run(e, "DELETE FROM sysconstraints WHERE constrid = ?1", id, failure))
      return false;
  }
  return true;
}

// Removes the constraints whose index is no longer in sysindexes, so it must run after the index
// rows are gone. References go first because they are found through the sysconstraints rows. The
// IS NOT NULL test protects checks: with sysindexes empty, NOT IN is true even for a NULL idxname.
bool qvs_catalog_prune_constraints(qvs_engine* e, int32_t tabid, qvs_failure* failure) {
  std::vector<qvs_sql_value> id = {qvs_sql_int(tabid)};
  return qvs_sql_run(e,
                     "DELETE FROM sysreferences WHERE constrid IN (SELECT constrid FROM "
                     "sysconstraints WHERE tabid = ?1 AND idxname IS NOT NULL AND idxname NOT IN "
                     "(SELECT idxname FROM sysindexes))",
                     id, failure) &&
         qvs_sql_run(e,
                     "DELETE FROM sysconstraints WHERE tabid = ?1 AND idxname IS NOT NULL AND "
                     "idxname NOT IN (SELECT idxname FROM sysindexes)",
                     id, failure);
}

// Collects the constraint and its dependents first and deletes afterwards, because the dependents
// are found through sysreferences rows that the deletion removes.
bool qvs_catalog_drop_constraint(qvs_engine* e, int32_t tabid, const std::string& name,
                                 qvs_failure* failure) {
  sqlite3_stmt* st = nullptr;
  std::vector<std::pair<int32_t, std::string>> gone;  // constrid, idxname
  if (sqlite3_prepare_v2(e->db,
                         "SELECT constrid, constrtype, idxname FROM sysconstraints WHERE tabid = "
                         "?1 AND constrname = ?2",
                         -1, &st, nullptr) == SQLITE_OK) {
    sqlite3_bind_int(st, 1, tabid);
    sqlite3_bind_text(st, 2, name.c_str(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(st) == SQLITE_ROW) {
      int32_t constrid = sqlite3_column_int(st, 0);
      // The named constraint must be the first entry, since the search for dependent foreign keys
      // uses gone[0].
      gone.emplace_back(constrid, qvs_sql_column_trimmed(st, 2));
    }
  }
  sqlite3_finalize(st);
  if (gone.empty()) {
    *failure = qvs_fail(QVS_E_NO_CONSTRAINT, name);
    return false;
  }
  // The foreign keys of any table that reference this one go with it.
  if (sqlite3_prepare_v2(e->db,
                         "SELECT c.constrid, c.idxname FROM sysconstraints c, sysreferences r "
                         "WHERE r.\"primary\" = ?1 AND c.constrid = r.constrid",
                         -1, &st, nullptr) == SQLITE_OK) {
    sqlite3_bind_int(st, 1, gone[0].first);
    while (sqlite3_step(st) == SQLITE_ROW)
      gone.emplace_back(sqlite3_column_int(st, 0), qvs_sql_column_trimmed(st, 1));
  }
  sqlite3_finalize(st);
  for (const auto& [constrid, idxname] : gone) {
    std::vector<qvs_sql_value> id = {qvs_sql_int(constrid)};
    // A check has no index and goes straight to its rows.
    if (!idxname.empty()) {
      // The index may belong to another table, when a foreign key there goes with this key. The
      // table is therefore read from sysindexes, so that nindexes is lowered on the right one.
      // Without a sysindexes row the index step is skipped and the constraint rows still go.
      int64_t owner_tabid = 0;
      if (qvs_sql_int_query(e, "SELECT tabid FROM sysindexes WHERE idxname = ?1",
                            {qvs_sql_text(idxname)}, &owner_tabid) &&
          (!qvs_sql_exec(e, "DROP INDEX " + qvs_sql_ident(idxname), failure) ||
           !qvs_sql_run(e, "DELETE FROM sysindexes WHERE idxname = ?1", {qvs_sql_text(idxname)},
                        failure) ||
           !qvs_sql_run(e, "UPDATE systables SET nindexes = nindexes - 1 WHERE tabid = ?1",
                        {qvs_sql_int(owner_tabid)}, failure)))
        return false;
    }
    // The same four statements serve each type of constraint; those that do not apply to it simply
    // match no rows.
    for (const char* sql : {"DELETE FROM syschecks WHERE constrid = ?1",
                            "DELETE FROM \"qvs checks\" WHERE constrid = ?1",
                            "DELETE FROM sysreferences WHERE constrid = ?1",
                            "DELETE FROM sysconstraints WHERE constrid = ?1"})
      if (!qvs_sql_run(e, sql, id, failure)) return false;
  }
  return true;
}
