// Indexes, views and synonyms made and dropped, and ALTER TABLE by a
// rebuild of the table under its tabid.
#include <map>

#include "server/engine_internal.h"
#include "values/values.h"

namespace {

constexpr std::size_t kViewTextPiece = 64;

// A plan without an owner falls back to the owner in the engine's current context.
std::string owner_of(qvs_engine* e, const qvs_plan& plan) {
  return plan.owner.empty() ? e->ctx.owner : plan.owner;
}

// A sysindexes row held in memory, so that ALTER TABLE can create the index again after the old
// table is gone. parts keeps the signed column numbers in key order, without the zero padding.
struct index_row {
  std::string name;
  std::string owner;
  bool unique = false;
  bool cluster = false;
  std::vector<int16_t> parts;
};

std::vector<index_row> indexes_of(qvs_engine* e, int32_t tabid) {
  std::vector<index_row> rows;
  sqlite3_stmt* st = nullptr;
  const int parts = e->store->kind == QVS_KIND_FILE ? 8 : 16;
  std::string sql = "SELECT idxname, owner, idxtype, clustered";
  for (int i = 1; i <= parts; ++i) sql += ", part" + std::to_string(i);
  // The rowid order lets qvs_ddl_alter_table add the indexes again in the order in which they are
  // stored.
  sql += " FROM sysindexes WHERE tabid = ?1 ORDER BY rowid";
  if (sqlite3_prepare_v2(e->db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK) {
    sqlite3_bind_int(st, 1, tabid);
    while (sqlite3_step(st) == SQLITE_ROW) {
      index_row r;
      r.name = qvs_sql_column_trimmed(st, 0);
      r.owner = qvs_sql_column_trimmed(st, 1);
      r.unique = qvs_sql_column_trimmed(st, 2) == "U";
      r.cluster = qvs_sql_column_trimmed(st, 3) == "C";
      for (int i = 0; i < parts; ++i) {
        // Four fixed columns come before the parts, so part1 is result column 4. A zero is an
        // unused slot and not a column number.
        int p = sqlite3_column_int(st, 4 + i);
        if (p != 0) r.parts.push_back(static_cast<int16_t>(p));
      }
      rows.push_back(std::move(r));
    }
  }
  sqlite3_finalize(st);
  return rows;
}

// The SQLite defaults of a table's columns, by name.
std::map<std::string, std::string> sqlite_defaults(qvs_engine* e, const std::string& table) {
  std::map<std::string, std::string> out;
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(e->db, "SELECT name, dflt_value FROM pragma_table_info(?1)", -1, &st,
                         nullptr) == SQLITE_OK) {
    sqlite3_bind_text(st, 1, table.c_str(), -1, SQLITE_TRANSIENT);
    while (sqlite3_step(st) == SQLITE_ROW)
      if (sqlite3_column_type(st, 1) != SQLITE_NULL)
        out[reinterpret_cast<const char*>(sqlite3_column_text(st, 0))] =
            reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
  }
  sqlite3_finalize(st);
  return out;
}

}  // namespace

bool qvs_ddl_create_index(qvs_engine* e, const qvs_plan& plan, qvs_failure* failure) {
  int64_t found = 0;
  if (qvs_sql_int_query(e, "SELECT 1 FROM sysindexes WHERE idxname = ?1",
                        {qvs_sql_text(plan.object)}, &found)) {
    *failure = qvs_fail(QVS_E_INDEX_EXISTS, plan.object);
    return false;
  }
  qvs_table table;
  if (!qvs_catalog_find(e, "main", {}, plan.target, &table)) {
    *failure = qvs_fail(QVS_E_NO_TABLE, plan.target);
    return false;
  }
  // The position of each key column becomes a signed, 1-based part: a descending key on the third
  // column gives -3. plan.descending runs parallel to plan.names.
  std::vector<int16_t> parts;
  for (std::size_t i = 0; i < plan.names.size(); ++i)
    for (std::size_t c = 0; c < table.columns.size(); ++c)
      if (table.columns[c].name == plan.names[i]) {
        auto n = static_cast<int16_t>(c + 1);
        parts.push_back(plan.descending[i] ? static_cast<int16_t>(-n) : n);
      }
  return qvs_catalog_add_index(e, table.tabid, table.name, plan.object, owner_of(e, plan),
                               plan.unique, plan.cluster, parts, failure);
}

bool qvs_ddl_drop_index(qvs_engine* e, const qvs_plan& plan, qvs_failure* failure) {
  return qvs_sql_exec(e, "DROP INDEX " + qvs_sql_ident(plan.object), failure) &&
         qvs_sql_run(e, "DELETE FROM sysindexes WHERE idxname = ?1", {qvs_sql_text(plan.object)},
                     failure) &&
         qvs_sql_run(e, "UPDATE systables SET nindexes = nindexes - 1 WHERE tabid = ?1",
                     {qvs_sql_int(plan.base_tabid)}, failure);
}

// The view gets an explicit column list, so its columns in SQLite bear the names stored in the
// catalog, whatever the SELECT calls them. plan.sql is what SQLite runs, while plan.text is what
// sysviews keeps.
bool qvs_ddl_create_view(qvs_engine* e, const qvs_plan& plan, qvs_failure* failure) {
  std::string names;
  std::vector<qvs_engine_column> cols;
  for (const qvs_column_def& d : plan.columns) {
    if (!names.empty()) names += ", ";
    names += qvs_sql_ident(d.column.name);
    cols.push_back(d.column);
  }
  if (!qvs_sql_exec(e, "CREATE VIEW " + qvs_sql_ident(plan.object) + " (" + names + ") AS " +
                           plan.sql,
                    failure))
    return false;
  int32_t tabid = qvs_catalog_next_tabid(e);
  if (!qvs_catalog_add_table(e, tabid, plan.object, owner_of(e, plan), 'V', cols, failure))
    return false;
  // The text is cut into pieces numbered from 0: 150 bytes make rows of 64, 64 and 22 bytes with
  // seqno 0, 1 and 2. Joining them in seqno order gives the text back.
  for (std::size_t at = 0, seq = 0; at < plan.text.size(); at += kViewTextPiece, ++seq)
    if (!qvs_sql_run(e, "INSERT INTO sysviews (tabid, seqno, viewtext) VALUES (?1, ?2, ?3)",
                     {qvs_sql_int(tabid), qvs_sql_int(static_cast<int64_t>(seq)),
                      qvs_sql_text(plan.text.substr(at, kViewTextPiece))},
                     failure))
      return false;
  return true;
}

bool qvs_ddl_create_synonym(qvs_engine* e, const qvs_plan& plan, qvs_failure* failure) {
  int32_t tabid = qvs_catalog_next_tabid(e);
  return qvs_catalog_add_table(e, tabid, plan.object, owner_of(e, plan), plan.unique ? 'P' : 'S',
                               {}, failure) &&
         qvs_sql_run(e,
                     "INSERT INTO syssyntable (tabid, servername, dbname, owner, tabname, btabid) "
                     "VALUES (?1, '', ?2, ?3, ?4, ?5)",
                     {qvs_sql_int(tabid), qvs_sql_text(plan.base_db),
                      qvs_sql_text(plan.base_owner), qvs_sql_text(plan.base_table),
                      qvs_sql_int(plan.base_tabid)},
                     failure);
}

// Just a view has a SQLite object to drop here; for other targets the catalog rows are all that
// goes. The row handed to qvs_catalog_remove has no more than its tabid filled in.
bool qvs_ddl_drop_object(qvs_engine* e, const qvs_plan& plan, qvs_failure* failure) {
  qvs_table row;
  row.tabid = plan.base_tabid;
  if (plan.target == "V" && !qvs_sql_exec(e, "DROP VIEW " + qvs_sql_ident(plan.object), failure))
    return false;
  return qvs_catalog_remove(e, row, failure);
}

// Builds a second table from the plan's columns, copies the rows over, then swaps it in under the
// old name and tabid. Whatever is needed from the old state, such as indexes, defaults, flags and
// the serial counter, must be read before the step that replaces it.
bool qvs_ddl_alter_table(qvs_engine* e, const qvs_plan& plan, qvs_failure* failure) {
  qvs_table old;
  if (!qvs_catalog_find_id(e, "main", plan.base_tabid, &old, 0)) {
    *failure = qvs_fail(QVS_E_NO_TABLE, plan.object);
    return false;
  }
  int64_t flags = 0, fragments = 0;
  qvs_sql_int_query(e, "SELECT flags FROM systables WHERE tabid = ?1", {qvs_sql_int(old.tabid)},
                    &flags);
  qvs_sql_int_query(e, "SELECT count(*) FROM sysfragments WHERE tabid = ?1",
                    {qvs_sql_int(old.tabid)}, &fragments);
  bool rowids = (flags & QVS_TABLE_ROWIDS) != 0;
  // A positive plan.rowids adds rowids, a negative one drops them and 0 leaves them. Adding needs
  // a table that has fragments and no rowids yet; dropping needs one that has them. After this
  // check the XOR below can only move the flag the way that was asked.
  if ((plan.rowids > 0 && (rowids || fragments == 0)) || (plan.rowids < 0 && !rowids)) {
    *failure = qvs_fail(QVS_E_ROWIDS, old.name);
    return false;
  }
  if (plan.rowids != 0) flags ^= QVS_TABLE_ROWIDS;
  for (const std::string& name : plan.dropped_constraints)
    if (!qvs_catalog_drop_constraint(e, old.tabid, name, failure)) return false;
  // Read after the constraints are dropped, so the list shows sysindexes as that step left it, and
  // before the old table goes.
  std::vector<index_row> indexes = indexes_of(e, old.tabid);
  std::map<std::string, std::string> defaults = sqlite_defaults(e, old.name);
  const std::string rebuilt = "qvs rebuilt";
  std::string decl, names, values;
  std::vector<std::string> kept;
  for (const qvs_column_def& d : plan.columns) {
    kept.push_back(d.column.name);
    if (!decl.empty()) decl += ", ";
    decl += qvs_sql_ident(d.column.name) + " " + qvs_catalog_sqlite_type(d.column.type);
    if (d.column.type & 0x100) decl += " NOT NULL";
    if (!d.default_sql.empty()) decl += " DEFAULT " + d.default_sql;
    // An empty source marks a new column. It is declared but stays out of the copy, so existing
    // rows get its default, or NULL without one.
    if (d.source.empty()) continue;
    // A kept column keeps its default when its type stays; a modified one
    // (a type given) has the default its definition gives.
    auto def = defaults.find(d.source);
    if (def != defaults.end() && !d.modified) {
      // The old default is carried over only if type and length both match. It goes in parentheses
      // because SQLite accepts a general expression as a default only in that form.
      for (const qvs_engine_column& c : old.columns)
        if (c.name == d.source && (c.type & SQLT_TYPE_MASK) == (d.column.type & SQLT_TYPE_MASK) &&
            c.length == d.column.length)
          decl += " DEFAULT (" + def->second + ")";
    }
    if (!names.empty()) names += ", ";
    if (!values.empty()) values += ", ";
    names += qvs_sql_ident(d.column.name);
    // Names and values grow in step, so the n-th expression fills the n-th column. qv_to gets the
    // old column with the new type and length, and the column is read under its source name, which
    // may differ from the new one.
    values += "qv_to(" + qvs_sql_ident(d.source) + ", " +
              std::to_string(d.column.type & SQLT_TYPE_MASK) + ", " +
              std::to_string(d.column.length) + ")";
  }
  // New checks hold for the rows the table has: they are in the rebuilt
  // table before its rows are.
  decl += qvs_catalog_checks_sql(plan);
  if (!qvs_catalog_kept_checks(e, old.tabid, kept, &decl, failure) ||
      !qvs_sql_exec(e, "CREATE TABLE " + qvs_sql_ident(rebuilt) + " (" + decl + ")", failure))
    return false;
  // With no column kept, both lists are empty and the INSERT would not be valid SQL.
  if (!names.empty() &&
      !qvs_sql_exec(e, "INSERT INTO " + qvs_sql_ident(rebuilt) + " (" + names + ") SELECT " +
                           values + " FROM " + qvs_sql_ident(old.name),
                    failure))
    return false;
  // The old name must be free before the rename. Dropping the table also drops its SQLite indexes,
  // which frees their names for qvs_catalog_add_index below.
  if (!qvs_sql_exec(e, "DROP TABLE " + qvs_sql_ident(old.name), failure) ||
      !qvs_sql_exec(e, "ALTER TABLE " + qvs_sql_ident(rebuilt) + " RENAME TO " +
                           qvs_sql_ident(old.name),
                    failure))
    return false;
  // The catalog rows again under the same tabid, indexes on the columns kept.
  std::vector<qvs_engine_column> cols;
  for (const qvs_column_def& d : plan.columns) cols.push_back(d.column);
  // Read before the catalog rows are removed, so that a table that still has a serial column goes
  // on counting: a stored next of 57 wins over the plan's start value.
  int64_t serial_next = 0;
  bool had_serial = qvs_sql_int_query(e, "SELECT next FROM \"qvs serials\" WHERE tabid = ?1",
                                      {qvs_sql_int(old.tabid)}, &serial_next);
  // Keeping the tabid keeps rows elsewhere valid that refer to the table by number, such as the
  // btabid of a synonym.
  if (!qvs_catalog_remove(e, old, failure) ||
      !qvs_catalog_add_table(e, old.tabid, old.name, old.owner, 'T', cols, failure))
    return false;
  bool has_serial = false;
  int32_t start = 1;
  for (const qvs_column_def& d : plan.columns)
    if ((d.column.type & SQLT_TYPE_MASK) == SQLT_SERIAL) {
      has_serial = true;
      start = d.serial_start;
    }
  if (has_serial &&
      !qvs_sql_run(e, "INSERT INTO \"qvs serials\" (tabid, next) VALUES (?1, ?2)",
                   {qvs_sql_int(old.tabid), qvs_sql_int(had_serial ? serial_next : start)},
                   failure))
    return false;
  // Column privileges, defaults and blobspaces follow their columns; those of
  // dropped columns go (a default also when its column's type changes).
  for (const char* table : {"syscolauth", "sysdefaults", "sysblobs"}) {
    std::string t = table;
    for (std::size_t c = 0; c < old.columns.size(); ++c) {
      // The new 1-based number of the old column, or 0 if the row in this catalog table is not to
      // follow it and is deleted.
      int to = 0;
      for (std::size_t n = 0; n < plan.columns.size(); ++n) {
        const qvs_column_def& d = plan.columns[n];
        bool same_type = (d.column.type & SQLT_TYPE_MASK) == (old.columns[c].type & SQLT_TYPE_MASK) &&
                         d.column.length == old.columns[c].length;
        // A modified column's default and blobspace are those it is given.
        bool follows = t == "syscolauth" || (!d.modified && (same_type || t != "sysdefaults"));
        if (d.source == old.columns[c].name && follows) to = static_cast<int>(n + 1);
      }
      std::vector<qvs_sql_value> key = {qvs_sql_int(old.tabid),
                                        qvs_sql_int(static_cast<int64_t>(c + 1))};
      // The third argument is bound for the UPDATE alone, as the DELETE has just two placeholders.
      if (to != 0) key.push_back(qvs_sql_int(to));
      // New numbers are first stored negated so that they can't meet old ones not yet moved. If a
      // and b swap places, a goes from 1 to -2 and b from 2 to -1; written directly, a would
      // become 2 and then move again together with b.
      if (!qvs_sql_run(e,
                       to == 0 ? "DELETE FROM " + t + " WHERE tabid = ?1 AND colno = ?2"
                               : "UPDATE " + t + " SET colno = -?3 WHERE tabid = ?1 AND colno = ?2",
                       key, failure))
        return false;
    }
    // With every old column handled, the negated numbers are turned positive in one statement.
    if (!qvs_sql_run(e, "UPDATE " + t + " SET colno = -colno WHERE tabid = ?1 AND colno < 0",
                     {qvs_sql_int(old.tabid)}, failure))
      return false;
  }
  for (const index_row& idx : indexes) {
    std::vector<int16_t> parts;
    // Parts are carried over by column name, with the sign kept: if a is dropped from a, b, c, an
    // index with parts {-3, 2} gets {-2, 1}.
    for (int16_t p : idx.parts) {
      int n = p < 0 ? -p : p;
      const std::string& was = old.columns[static_cast<std::size_t>(n - 1)].name;
      for (std::size_t c = 0; c < plan.columns.size(); ++c)
        if (plan.columns[c].source == was) {
          auto k = static_cast<int16_t>(c + 1);
          parts.push_back(p < 0 ? static_cast<int16_t>(-k) : k);
        }
    }
    // Such an index is left out whole, since a shorter key would be a different index and, if
    // unique, a stricter one.
    if (parts.size() != idx.parts.size()) continue;  // a column of the index was dropped
    if (!qvs_catalog_add_index(e, old.tabid, old.name, idx.name, idx.owner, idx.unique,
                               idx.cluster, parts, failure))
      return false;
  }
  // The flags are written last, onto the systables row added again above, and carry the rowids
  // change made at the start.
  return qvs_catalog_prune_constraints(e, old.tabid, failure) &&
         qvs_catalog_add_constraints(e, old.tabid, old.owner, plan, failure) &&
         qvs_catalog_add_column_rows(e, old.tabid, plan, true, failure) &&
         qvs_sql_run(e, "UPDATE systables SET flags = ?2 WHERE tabid = ?1",
                     {qvs_sql_int(old.tabid), qvs_sql_int(flags)}, failure);
}
