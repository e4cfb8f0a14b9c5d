// Indexes and synonyms of the catalog.
#include "server/engine_internal.h"
#include "values/values.h"

namespace {

// Synonyms followed before a chain is taken for a loop.
constexpr int kSynonymDepth = 16;

}  // namespace

// SQLite builds the index first, so a clash of names or data ends the call before sysindexes and
// nindexes change. Each entry of parts is a 1-based column number, negative for a descending key:
// with columns a, b and c, the parts {3, -1} give "c, a DESC".
bool qvs_catalog_add_index(qvs_engine* e, int32_t tabid, const std::string& table,
                           const std::string& name, const std::string& owner, bool unique,
                           bool cluster, const std::vector<int16_t>& parts,
                           qvs_failure* failure) {
  qvs_table t;
  if (!qvs_catalog_find_id(e, "main", tabid, &t, 0)) {
    *failure = qvs_fail(QVS_E_NO_TABLE, table);
    return false;
  }
  if (parts.empty()) {
    *failure = qvs_fail(QVS_E_SYNTAX);
    return false;
  }
  if (static_cast<int>(parts.size()) > qvs_catalog_index_parts(e)) {
    *failure = qvs_fail(QVS_E_KEY_PARTS, name);
    return false;
  }
  std::string cols;
  for (int16_t part : parts) {
    // Zero and numbers past the last column are refused here, before n - 1 is used as an index
    // into the columns.
    int n = part < 0 ? -part : part;
    if (n < 1 || n > static_cast<int>(t.columns.size())) {
      *failure = qvs_fail(QVS_E_NO_COLUMN, table);
      return false;
    }
    if (!cols.empty()) cols += ", ";
    cols += qvs_sql_ident(t.columns[static_cast<std::size_t>(n - 1)].name);
    if (part < 0) cols += " DESC";
  }
  if (!qvs_sql_exec(e, std::string("CREATE ") + (unique ? "UNIQUE " : "") + "INDEX " +
                           qvs_sql_ident(name) + " ON " + qvs_sql_ident(table) + " (" + cols + ")",
                    failure)) {
    // Building a unique index reads the rows already in the table, so a duplicate at this point is
    // reported as a data conflict under the index's name.
    if (failure->id == QVS_E_DUPLICATE) *failure = qvs_fail(QVS_E_UNIQUE_DATA, name);
    return false;
  }
  std::string sql = "INSERT INTO sysindexes (idxname, owner, tabid, idxtype, clustered";
  std::string values = "?1, ?2, ?3, ?4, ?5";
  std::vector<qvs_sql_value> args = {qvs_sql_text(name), qvs_sql_text(owner), qvs_sql_int(tabid),
                                     qvs_sql_text(unique ? "U" : "D"),
                                     qvs_sql_text(cluster ? "C" : " ")};
  // The part columns past the end of the key are filled with 0, which indexes_of skips when it
  // reads them back. The placeholder number is taken before the push: the first round finds five
  // arguments and writes ?6.
  for (int i = 0; i < qvs_catalog_index_parts(e); ++i) {
    sql += ", part" + std::to_string(i + 1);
    values += ", ?" + std::to_string(args.size() + 1);
    args.push_back(qvs_sql_int(i < static_cast<int>(parts.size()) ? parts[static_cast<std::size_t>(i)] : 0));
  }
  sql += ", levels, leaves, nunique, clust) VALUES (" + values + ", 1, 1, 0, 0)";
  return qvs_sql_run(e, sql, args, failure) &&
         qvs_sql_run(e, "UPDATE systables SET nindexes = nindexes + 1 WHERE tabid = ?1",
                     {qvs_sql_int(tabid)}, failure);
}

// On entry table holds the schema and tabid of the synonym; the lookup at the end writes its
// result to the same object. Depths 0 to 15 are looked up and depth 16 fails, and a synonym
// without a row in syssyntable also gives false.
bool qvs_catalog_synonym(qvs_engine* e, qvs_table* table, int depth) {
  if (depth >= kSynonymDepth) return false;
  sqlite3_stmt* st = nullptr;
  std::string sql = "SELECT dbname, btabid FROM " + qvs_sql_ident(table->schema) +
                    ".syssyntable WHERE tabid = ?1";
  if (sqlite3_prepare_v2(e->db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
    sqlite3_finalize(st);
    return false;
  }
  sqlite3_bind_int(st, 1, table->tabid);
  if (sqlite3_step(st) != SQLITE_ROW) {
    sqlite3_finalize(st);
    return false;
  }
  std::string dbname = qvs_sql_column_trimmed(st, 0);
  int32_t btabid = sqlite3_column_int(st, 1);
  sqlite3_finalize(st);
  std::string schema = table->schema;
  if (!dbname.empty() && dbname != e->name) {
    qvs_failure f;
    if (!qvs_engine_attach(e, dbname, &schema, &f)) return false;
  }
  return qvs_catalog_find_id(e, schema, btabid, table, depth + 1);
}

// The number of part columns in a sysindexes row, and so the longest key. indexes_of repeats the
// same two numbers and has to change with them.
int qvs_catalog_index_parts(const qvs_engine* e) {
  return e->store->kind == QVS_KIND_FILE ? 8 : 16;
}
