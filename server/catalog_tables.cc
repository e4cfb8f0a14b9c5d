// The catalog tables of a database and the rows of tables and their
// columns: made at CREATE DATABASE, kept by CREATE and DROP TABLE, read by
// the translator to type every column.
#include <cstdio>
#include <cstring>

#include "server/engine_internal.h"
#include "server/sql_translate.h"
#include "values/values.h"

namespace {

// The catalog's own tables in the dialect; their tabids are fixed.
struct catalog_def {
  int32_t tabid;
  const char* name;
  const char* full;  // columns on the full kind
  const char* file;  // on the file-based kind, when they differ
};

// qvs_catalog_create pairs its plans with these entries by position, not by tabid, so the ids need
// not rise: 10 stands between 6 and 7. A null last field means both kinds share the column list.
// The file-based kind adds dirpath and audpath to systables and has 8 index parts instead of 16.
const catalog_def kCatalog[] = {
    {1, "systables",
     "tabname char(18), owner char(8), tabid serial, rowsize smallint, ncols smallint, "
     "nindexes smallint, nrows integer, created date, version integer, tabtype char(1), "
     "locklevel char(1), npused integer, fextsize integer, nextsize integer, flags smallint, "
     "site char(18), dbname char(18)",
     "tabname char(18), owner char(8), dirpath char(64), tabid serial, rowsize smallint, "
     "ncols smallint, nindexes smallint, nrows integer, created date, version integer, "
     "tabtype char(1), audpath char(64), locklevel char(1), npused integer, fextsize integer, "
     "nextsize integer, flags smallint, site char(18), dbname char(18)"},
    {2, "syscolumns",
     "colname char(18), tabid integer, colno smallint, coltype smallint, collength smallint, "
     "colmin integer, colmax integer",
     nullptr},
    {3, "sysindexes",
     "idxname char(18), owner char(8), tabid integer, idxtype char(1), clustered char(1), "
     "part1 smallint, part2 smallint, part3 smallint, part4 smallint, part5 smallint, "
     "part6 smallint, part7 smallint, part8 smallint, part9 smallint, part10 smallint, "
     "part11 smallint, part12 smallint, part13 smallint, part14 smallint, part15 smallint, "
     "part16 smallint, levels smallint, leaves integer, nunique integer, clust integer",
     "idxname char(18), owner char(8), tabid integer, idxtype char(1), clustered char(1), "
     "part1 smallint, part2 smallint, part3 smallint, part4 smallint, part5 smallint, "
     "part6 smallint, part7 smallint, part8 smallint, levels smallint, leaves integer, "
     "nunique integer, clust integer"},
    {4, "systabauth", "grantor char(8), grantee char(8), tabid integer, tabauth char(8)",
     nullptr},
    {5, "syscolauth",
     "grantor char(8), grantee char(8), tabid integer, colno smallint, colauth char(3)", nullptr},
    {6, "sysviews", "tabid integer, seqno smallint, viewtext char(64)", nullptr},
    {10, "syssyntable",
     "tabid integer, servername char(18), dbname char(18), owner char(8), tabname char(18), "
     "btabid integer",
     nullptr},
    {7, "sysconstraints",
     "constrid serial, constrname char(18), owner char(8), tabid integer, constrtype char(1), "
     "idxname char(18)",
     nullptr},
    {8, "syschecks", "constrid integer, type char(1), seqno smallint, checktext char(32)",
     nullptr},
    {9, "sysdefaults", "tabid integer, colno smallint, type char(1), default char(256)", nullptr},
    {11, "sysreferences",
     "constrid integer, primary integer, ptabid integer, updrule char(1), delrule char(1), "
     "matchtype char(1), pendant char(1)",
     nullptr},
    {12, "sysblobs", "spacename char(18), type char(1), tabid integer, colno smallint", nullptr},
    {13, "sysfragments",
     "fragtype char(1), tabid integer, indexname char(18), colno integer, partn integer, "
     "strategy char(1), location char(1), servername char(18), evalpos integer, exprtext text, "
     "exprbin byte, exprarr byte, flags integer, dbspace char(18), levels smallint, "
     "npused integer, nrows integer, clust integer",
     nullptr},
    {14, "sysprocedures",
     "procname char(18), owner char(8), procid serial, mode char(1), retsize integer, "
     "symsize integer, datasize integer, codesize integer, numargs smallint",
     nullptr},
    {15, "sysprocbody", "procid integer, datakey char(1), seqno integer, data char(256)", nullptr},
    {18, "systriggers",
     "trigid serial, trigname char(18), owner char(8), tabid integer, event char(1), "
     "old char(18), new char(18), mode char(1)",
     nullptr},
    {19, "systrigbody", "trigid integer, datakey char(1), seqno integer, data char(256)", nullptr},
};

}  // namespace

// The mask drops flag bits such as 0x100 (NOT NULL) before the type is matched. CHAR columns get
// the RTRIM collation so that 'abc' equals 'abc   ', which lets lookups by name ignore blank
// padding; VARCHAR keeps SQLite's default collation, where trailing blanks count. Types without a
// case, TEXT and BYTE among them, become BLOB.
const char* qvs_catalog_sqlite_type(int16_t type) {
  switch (type & SQLT_TYPE_MASK) {
    case SQLT_CHAR:
    case SQLT_NCHAR:
      return "TEXT COLLATE RTRIM";
    case SQLT_VARCHAR:
    case SQLT_NVARCHAR:
      return "TEXT";
    case SQLT_SMALLINT:
    case SQLT_INTEGER:
    case SQLT_SERIAL:
    case SQLT_DATE:
      return "INTEGER";
    case SQLT_FLOAT:
    case SQLT_SMALLFLOAT:
      return "REAL";
    default:
      return "BLOB";
  }
}

namespace {

// A failing clock call gives day 0, so the creation of a table goes on instead of failing over its
// date.
int32_t today() {
  int32_t day = 0;
  if (today_day_number(&day) != 0) day = 0;
  return day;
}

// Builds and runs the SQLite table only; catalog rows are the caller's work. Any schema other than
// "temp" leaves the name unqualified.
bool sqlite_create(qvs_engine* e, const std::string& schema, const qvs_plan& plan,
                   qvs_failure* failure) {
  std::string sql = std::string("CREATE TABLE ") +
                    (schema == "temp" ? "temp." : "") + qvs_sql_ident(plan.object) + " (";
  bool first = true;
  for (const qvs_column_def& d : plan.columns) {
    if (!first) sql += ", ";
    first = false;
    sql += qvs_sql_ident(d.column.name) + " " + qvs_catalog_sqlite_type(d.column.type);
    // The 0x100 bit of a column type marks NOT NULL. The same bit is stored in syscolumns.coltype,
    // so it survives a reload of the columns.
    if (d.column.type & 0x100) sql += " NOT NULL";
    // default_sql is pasted in as it stands, so it must already be a valid SQLite expression, with
    // any quoting done.
    if (!d.default_sql.empty()) sql += " DEFAULT " + d.default_sql;
  }
  // No comma is put between the last column and the checks, so the checks text has to bring its
  // own separator.
  sql += qvs_catalog_checks_sql(plan) + ")";
  return qvs_sql_exec(e, sql, failure);
}

// A table's path in its database's directory, as the file-based kind names
// it: the name's first seven characters and the tabid in three digits or more.
std::string table_file_path(const std::string& name, int32_t tabid) {
  // Sixteen bytes hold any 32-bit number with its sign and terminator. Three digits are a minimum:
  // 7 becomes "007" and 1234 stays "1234".
  char number[16];
  std::snprintf(number, sizeof number, "%03d", static_cast<int>(tabid));
  // The limit is in bytes. "customer" with tabid 105 gives "custome105", and "ab" with tabid 7
  // gives "ab007". In UTF-8 "ordersé" the last letter takes bytes 6 and 7, so a cut at 7 would
  // split it and the loop below moves the cut back to 6.
  std::size_t n = std::min<std::size_t>(name.size(), 7);
  // Not inside a multibyte character.
  while (n > 0 && n < name.size() && (static_cast<unsigned char>(name[n]) & 0xC0) == 0x80) --n;
  return name.substr(0, n) + number;
}

// The sum is not capped here; qvs_catalog_add_table limits it when it writes the row.
int32_t row_size(const std::vector<qvs_engine_column>& columns) {
  int32_t n = 0;
  for (const qvs_engine_column& c : columns) n += qvs_form_size(c);
  return n;
}

}  // namespace

// Writes the systables row and one syscolumns row per column, but makes no SQLite table. Both
// catalog tables must exist already, and columns must be in their declared order because colno is
// taken from the position.
bool qvs_catalog_add_table(qvs_engine* e, int32_t tabid, const std::string& name,
                           const std::string& owner, char tabtype,
                           const std::vector<qvs_engine_column>& columns, qvs_failure* failure) {
  std::string ttype(1, tabtype);
  // rowsize is a smallint, so wider rows are recorded as 32767. The version starts as the tabid in
  // the upper bits over a zero low half: tabid 100 gives 6553600.
  if (!qvs_sql_run(e,
                   "INSERT INTO systables (tabname, owner, tabid, rowsize, ncols, nindexes, "
                   "nrows, created, version, tabtype, locklevel, npused, fextsize, nextsize, "
                   "flags, site, dbname) VALUES (?1, ?2, ?3, ?4, ?5, 0, 0, ?6, ?7, ?8, 'P', 0, "
                   "16, 16, 0, '', '')",
                   {qvs_sql_text(name), qvs_sql_text(owner), qvs_sql_int(tabid),
                    qvs_sql_int(std::min<int32_t>(row_size(columns), 32767)),
                    qvs_sql_int(static_cast<int64_t>(columns.size())), qvs_sql_int(today()),
                    qvs_sql_int(static_cast<int64_t>(tabid) << 16), qvs_sql_text(ttype)},
                   failure))
    return false;
  // The dirpath column exists only in the file-based kind's systables, so it is filled by a
  // separate update and the insert above can serve both kinds. Only real tables, type 'T', get a
  // path.
  if (e->store->kind == QVS_KIND_FILE && tabtype == 'T' &&
      !qvs_sql_run(e, "UPDATE systables SET dirpath = ?1 WHERE tabid = ?2",
                   {qvs_sql_text(table_file_path(name, tabid)), qvs_sql_int(tabid)}, failure))
    return false;
  // colno counts from 1. The type goes in with its flag bits, not masked, because load_columns
  // rebuilds the column from this number alone.
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const qvs_engine_column& c = columns[i];
    if (!qvs_sql_run(e,
                     "INSERT INTO syscolumns (colname, tabid, colno, coltype, collength, "
                     "colmin, colmax) VALUES (?1, ?2, ?3, ?4, ?5, NULL, NULL)",
                     {qvs_sql_text(c.name), qvs_sql_int(tabid),
                      qvs_sql_int(static_cast<int64_t>(i + 1)), qvs_sql_int(c.type),
                      qvs_sql_int(c.length)},
                     failure))
      return false;
  }
  return true;
}

// One above the highest tabid in systables, but never below QVS_FIRST_USER_TABID, so the first
// table a user makes in a new database does not follow directly on the catalog's own ids.
// Temporary tables have no row there and do not count. The value is not reserved: the new row must
// be inserted before the next call, or both callers get the same id.
int32_t qvs_catalog_next_tabid(qvs_engine* e) {
  int64_t max = 0;
  qvs_sql_int_query(e, "SELECT max(tabid) FROM systables", {}, &max);
  return static_cast<int32_t>(std::max<int64_t>(max + 1, QVS_FIRST_USER_TABID));
}

namespace {

// Needs table->tabid set. Columns come back in colno order, so the entry at index i is column i +
// 1. The old list is cleared first, and a table with no syscolumns rows gives an empty list and
// still succeeds.
bool load_columns(qvs_engine* e, const std::string& schema, qvs_table* table) {
  qvs_sql_stmt kept;
  std::string sql = "SELECT colname, coltype, collength FROM " + qvs_sql_ident(schema) +
                    ".syscolumns WHERE tabid = ?1 ORDER BY colno";
  if (qvs_sql_prepare(e, sql, &kept) != SQLITE_OK) return false;
  sqlite3_stmt* st = kept.st;
  sqlite3_bind_int(st, 1, table->tabid);
  table->columns.clear();
  while (sqlite3_step(st) == SQLITE_ROW) {
    qvs_engine_column c;
    c.name = qvs_sql_column_trimmed(st, 0);
    c.type = static_cast<int16_t>(sqlite3_column_int(st, 1));
    c.length = static_cast<int16_t>(sqlite3_column_int(st, 2));
    table->columns.push_back(std::move(c));
  }
  return true;
}

}  // namespace

// A NULL column gives an empty string. The text is copied at once, since SQLite's pointer does not
// outlive the next step or the end of the statement. Only trailing spaces go; leading ones stay,
// as in the locale rows' names.
std::string qvs_sql_column_trimmed(sqlite3_stmt* st, int col) {
  const char* n = reinterpret_cast<const char*>(sqlite3_column_text(st, col));
  std::string s = n != nullptr ? n : "";
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Fills the table from its systables row and then its columns. False covers both a missing row and
// a query that cannot be prepared. depth is handed on to the synonym lookup, and a fresh lookup
// starts at 0.
bool qvs_catalog_find_id(qvs_engine* e, const std::string& schema, int32_t tabid,
                         qvs_table* table, int depth) {
  std::string sql = "SELECT tabid, tabname, owner, tabtype FROM " + qvs_sql_ident(schema) +
                    ".systables WHERE tabid = ?1";
  // The inner block ends the life of the statement object before the synonym lookup or
  // load_columns prepares statements of its own.
  bool found = false;
  {
    qvs_sql_stmt kept;
    if (qvs_sql_prepare(e, sql, &kept) != SQLITE_OK) return false;
    sqlite3_stmt* st = kept.st;
    sqlite3_bind_int(st, 1, tabid);
    found = sqlite3_step(st) == SQLITE_ROW;
    if (found) {
      table->tabid = sqlite3_column_int(st, 0);
      table->name = qvs_sql_column_trimmed(st, 1);
      table->owner = qvs_sql_column_trimmed(st, 2);
      std::string tt = qvs_sql_column_trimmed(st, 3);
      // A blank type is read as an ordinary table.
      table->tabtype = tt.empty() ? 'T' : tt[0];
      table->schema = schema;
    }
  }
  if (!found) return false;
  // Types 'S' and 'P' are synonyms: no columns are loaded for the synonym's own tabid, and the
  // synonym lookup decides the result.
  if (table->tabtype == 'S' || table->tabtype == 'P') return qvs_catalog_synonym(e, table, depth);
  return load_columns(e, schema, table);
}

// Resolves a name to a full table description. An empty owner matches any owner. The session's
// temporary tables are searched first for "main" and "temp", so a temporary table hides a
// permanent one of the same name; other schemas go straight to their systables.
bool qvs_catalog_find(qvs_engine* e, const std::string& schema, const std::string& owner,
                      const std::string& name, qvs_table* table) {
  if (schema == "main" || schema == "temp") {
    for (const qvs_table& tt : e->temp_tables)
      if (tt.name == name && (owner.empty() || owner == tt.owner)) {
        *table = tt;
        return true;
      }
    // Temporary tables live only in e->temp_tables, so there is no systables in that schema to
    // query.
    if (schema == "temp") return false;
  }
  // The owner test, and with it ?2, is present only when an owner is given, which is why the bind
  // below has the same condition. Only the first row is read, so if two owners have a table of
  // that name the lower tabid wins.
  std::string sql = "SELECT tabid FROM " + qvs_sql_ident(schema) +
                    ".systables WHERE tabname = ?1" +
                    (owner.empty() ? std::string() : " AND owner = ?2") + " ORDER BY tabid";
  int32_t tabid = 0;
  {
    qvs_sql_stmt kept;
    if (qvs_sql_prepare(e, sql, &kept) != SQLITE_OK) return false;
    sqlite3_stmt* st = kept.st;
    sqlite3_bind_text(st, 1, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
    if (!owner.empty())
      sqlite3_bind_text(st, 2, owner.data(), static_cast<int>(owner.size()), SQLITE_TRANSIENT);
    if (sqlite3_step(st) == SQLITE_ROW) tabid = sqlite3_column_int(st, 0);
  }
  // Zero can stand for "not found" because the catalog's tabids start at 1.
  if (tabid == 0) return false;
  return qvs_catalog_find_id(e, schema, tabid, table, 0);
}

// Works in two passes: first every catalog table is made in SQLite, then each is described by
// rows. The first description already writes to both systables and syscolumns, so neither may
// still be missing when the second pass begins.
bool qvs_catalog_create(qvs_engine* e, qvs_failure* failure) {
  std::vector<qvs_plan> plans;
  for (const catalog_def& def : kCatalog) {
    const char* cols = e->store->kind == QVS_KIND_FILE && def.file != nullptr ? def.file
                                                                              : def.full;
    qvs_plan plan;
    std::string text = std::string("create table ") + def.name + " (" + cols + ")";
    // The definitions pass through the translator like a user's CREATE TABLE, so the catalog's own
    // columns get their types and lengths by the same rules.
    if (!qvs_translate(e, text, &plan, failure)) return false;
    if (!sqlite_create(e, "main", plan, failure)) return false;
    plans.push_back(std::move(plan));
  }
  // Index i must mean the same table in plans and kCatalog; this holds because the first pass adds
  // one plan per entry and returns on any failure.
  for (std::size_t i = 0; i < plans.size(); ++i) {
    std::vector<qvs_engine_column> cols;
    for (const qvs_column_def& d : plans[i].columns) cols.push_back(d.column);
    if (!qvs_catalog_add_table(e, kCatalog[i].tabid, kCatalog[i].name, QVS_CATALOG_OWNER, 'T', cols,
                        failure))
      return false;
  }
  // The rows of the database's locale: its collation and character classes.
  std::string locale = "en_US.819";
  auto it = e->ctx.env.find("DB_LOCALE");
  // The locale is stored in site, a char(18), so an empty or longer setting is passed over and the
  // default stays.
  if (it != e->ctx.env.end() && !it->second.empty() && it->second.size() <= 18)
    locale = it->second;
  // Collation takes the id just below QVS_LOCALE_TABID and character classes take QVS_LOCALE_TABID
  // itself. Both rows have type 'L' and no columns.
  for (int32_t tabid : {int32_t{QVS_LOCALE_TABID - 1}, int32_t{QVS_LOCALE_TABID}}) {
    const char* name = tabid == QVS_LOCALE_TABID ? " GL_CTYPE" : " GL_COLLATE";
    // The file-based kind stores the locale in dirpath as well. Using ?5 twice keeps the list of
    // bound values the same for both kinds.
    std::string path = e->store->kind == QVS_KIND_FILE ? ", dirpath" : "";
    if (!qvs_sql_run(e,
                     "INSERT INTO systables (tabname, owner, tabid, rowsize, ncols, nindexes, "
                     "nrows, created, version, tabtype, locklevel, npused, fextsize, "
                     "nextsize, flags, site, dbname" + path +
                         ") VALUES (?1, ?2, ?3, 0, 0, 0, 0, ?4, 0, 'L', 'P', 0, 0, 0, 0, ?5, ''" +
                         (path.empty() ? "" : ", ?5") + ")",
                     {qvs_sql_text(name), qvs_sql_text(QVS_CATALOG_OWNER), qvs_sql_int(tabid),
                      qvs_sql_int(today()), qvs_sql_text(locale)},
                     failure))
      return false;
  }
  // These bookkeeping tables get no systables row, so qvs_catalog_find does not see them. Their
  // names contain a space and must be quoted in each statement. With tabid as primary key, "qvs
  // serials" holds at most one counter per table.
  return qvs_sql_exec(e,
                      "CREATE TABLE \"qvs serials\" (tabid INTEGER PRIMARY KEY, next INTEGER); "
                      "CREATE TABLE \"qvs checks\" (constrid INTEGER PRIMARY KEY, tabid INTEGER, "
                      "sql TEXT)",
                      failure);
}

// Makes the SQLite table first and its catalog rows after. A temporary table takes a short path
// that leaves the catalog untouched.
bool qvs_ddl_create_table(qvs_engine* e, const qvs_plan& plan, qvs_failure* failure) {
  qvs_table existing;
  // The search passes no owner and also covers temporary tables, so a name is refused if any
  // owner's table or a temporary one already has it.
  if (qvs_catalog_find(e, "main", {}, plan.object, &existing)) {
    *failure = qvs_fail(QVS_E_TABLE_EXISTS, plan.object);
    return false;
  }
  std::vector<qvs_engine_column> cols;
  for (const qvs_column_def& d : plan.columns) cols.push_back(d.column);
  // A temporary table is known only by this entry in e->temp_tables: it gets no tabid from the
  // catalog and no privilege, serial, constraint or fragment rows. The entry is added only after
  // SQLite has made the table, so the list does not name one that failed.
  if (plan.temp) {
    if (!sqlite_create(e, "temp", plan, failure)) return false;
    qvs_table t;
    t.name = plan.object;
    t.owner = e->ctx.owner;
    t.schema = "temp";
    t.columns = cols;
    e->temp_tables.push_back(std::move(t));
    return true;
  }
  if (!sqlite_create(e, "main", plan, failure)) return false;
  // The id is taken once and shared by all the rows below; asking again after the systables row is
  // in would give the next number.
  int32_t tabid = qvs_catalog_next_tabid(e);
  std::string owner = plan.owner.empty() ? e->ctx.owner : plan.owner;
  if (!qvs_catalog_add_table(e, tabid, plan.object, owner, 'T', cols, failure) ||
      !qvs_catalog_default_privileges(e, tabid, owner, failure))
    return false;
  // The type is masked because a serial column may also carry the NOT NULL bit. The counter begins
  // at the start value from the plan.
  for (const qvs_column_def& d : plan.columns)
    if ((d.column.type & SQLT_TYPE_MASK) == SQLT_SERIAL &&
        !qvs_sql_run(e, "INSERT INTO \"qvs serials\" (tabid, next) VALUES (?1, ?2)",
                     {qvs_sql_int(tabid), qvs_sql_int(d.serial_start)}, failure))
      return false;
  // The steps run from left to right and stop at the first that fails, whose failure is the one
  // reported.
  return qvs_catalog_add_constraints(e, tabid, owner, plan, failure) &&
         qvs_catalog_add_column_rows(e, tabid, plan, false, failure) &&
         qvs_catalog_set_fragments(e, tabid, plan, failure);
}

bool qvs_ddl_drop_table(qvs_engine* e, const qvs_plan& plan, qvs_failure* failure) {
  if (plan.temp) {
    // The loop must stop right after the erase, which makes the iterator invalid. If no entry
    // matches, the DROP below still runs and SQLite reports any missing table.
    for (auto it = e->temp_tables.begin(); it != e->temp_tables.end(); ++it)
      if (it->name == plan.object) {
        e->temp_tables.erase(it);
        break;
      }
    return qvs_sql_exec(e, "DROP TABLE temp." + qvs_sql_ident(plan.object), failure);
  }
  qvs_table table;
  if (!qvs_catalog_find(e, "main", {}, plan.object, &table)) {
    *failure = qvs_fail(QVS_E_NO_TABLE, plan.object);
    return false;
  }
  // Its triggers, privileges, constraints and defaults go with it (an ALTER
  // TABLE keeps them).
  std::vector<qvs_sql_value> id = {qvs_sql_int(table.tabid)};
  // Trigger bodies must go before the triggers, because the subquery finds their trigids through
  // the systriggers rows that the next statement deletes.
  for (const char* sql :
       {"DELETE FROM systrigbody WHERE trigid IN (SELECT trigid FROM systriggers WHERE tabid = ?1)",
        "DELETE FROM systriggers WHERE tabid = ?1", "DELETE FROM systabauth WHERE tabid = ?1",
        "DELETE FROM syscolauth WHERE tabid = ?1", "DELETE FROM sysdefaults WHERE tabid = ?1",
        "DELETE FROM sysblobs WHERE tabid = ?1", "DELETE FROM sysfragments WHERE tabid = ?1"})
    if (!qvs_sql_run(e, sql, id, failure)) return false;
  // The rows go before the SQLite table itself. table.tabid is a copy, so it still serves the
  // constraint step after the systables row is gone.
  return qvs_catalog_remove(e, table, failure) &&
         qvs_catalog_drop_constraints(e, table.tabid, failure) &&
         qvs_sql_exec(e, "DROP TABLE " + qvs_sql_ident(plan.object), failure);
}

// Removes the rows that describe a table's layout, its serial counter and finally its systables
// row. Triggers, privileges, constraints, defaults and the SQLite table are left to the caller.
// Every statement takes the tabid as its one parameter, so any added here must do the same.
bool qvs_catalog_remove(qvs_engine* e, const qvs_table& table, qvs_failure* failure) {
  for (const char* sql :
       {"DELETE FROM syscolumns WHERE tabid = ?1", "DELETE FROM sysindexes WHERE tabid = ?1",
        "DELETE FROM sysviews WHERE tabid = ?1", "DELETE FROM syssyntable WHERE tabid = ?1",
        "DELETE FROM \"qvs serials\" WHERE tabid = ?1", "DELETE FROM systables WHERE tabid = ?1"})
    if (!qvs_sql_run(e, sql, {qvs_sql_int(table.tabid)}, failure)) return false;
  return true;
}

// Makes the temporary table from a changed copy of the plan, then fills it with the query in the
// original plan.sql. Column defaults are cleared, so none are carried over from the source.
bool qvs_ddl_select_into_temp(qvs_engine* e, const qvs_plan& plan, qvs_failure* failure) {
  qvs_plan create = plan;
  create.temp = true;
  create.text.clear();
  for (qvs_column_def& d : create.columns) d.default_sql.clear();
  if (!qvs_ddl_create_table(e, create, failure)) return false;
  // The insert names no columns, so the query must return them in the same number and order as
  // plan.columns.
  return qvs_sql_exec(e, "INSERT INTO temp." + qvs_sql_ident(plan.object) + " " + plan.sql,
                      failure);
}
