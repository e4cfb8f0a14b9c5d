// Procedures and triggers in the catalog: their rows and their texts in
// pieces of the body tables.
#include "server/engine_internal.h"

namespace {

// Matches the char(256) data column of both body tables. It counts bytes, so a text of 600 bytes
// goes in as pieces of 256, 256 and 88.
constexpr std::size_t kBodyPiece = 256;

// Inserts one row per piece with seqno rising from 0, the order in which a reader must join them
// again. An empty text writes no row and still succeeds. The table and column names are spliced
// into the statement, so they must be fixed names, while the values are bound.
bool put_text(qvs_engine* e, const char* table, const char* id_column, int64_t id,
              const char* key, const std::string& text, qvs_failure* failure) {
  std::string sql = std::string("INSERT INTO ") + table + " (" + id_column +
                    ", datakey, seqno, data) VALUES (?1, ?2, ?3, ?4)";
  for (std::size_t at = 0, seq = 0; at < text.size(); at += kBodyPiece, ++seq)
    if (!qvs_sql_run(e, sql,
                     {qvs_sql_int(id), qvs_sql_text(key), qvs_sql_int(static_cast<int64_t>(seq)),
                      qvs_sql_text(text.substr(at, kBodyPiece))},
                     failure))
      return false;
  return true;
}

// One above the highest id in use, so the id of the newest routine comes back into use once that
// routine is dropped.
int64_t next_id(qvs_engine* e, const char* sql) {
  int64_t max = 0;
  qvs_sql_int_query(e, sql, {}, &max);
  return max + 1;
}

}  // namespace

// The row and its body pieces share one id. For a procedure, datasize is the text's length in
// bytes and numargs comes from the plan's column list.
bool qvs_ddl_create_procedure(qvs_engine* e, const qvs_plan& plan, qvs_failure* failure) {
  int64_t id = next_id(e, "SELECT max(procid) FROM sysprocedures");
  std::string owner = plan.owner.empty() ? e->ctx.owner : plan.owner;
  return qvs_sql_run(e,
                     "INSERT INTO sysprocedures (procname, owner, procid, mode, retsize, symsize, "
                     "datasize, codesize, numargs) VALUES (?1, ?2, ?3, 'O', 0, 0, ?4, 0, ?5)",
                     {qvs_sql_text(plan.object), qvs_sql_text(owner), qvs_sql_int(id),
                      qvs_sql_int(static_cast<int64_t>(plan.text.size())),
                      qvs_sql_int(static_cast<int64_t>(plan.columns.size()))},
                     failure) &&
         put_text(e, "sysprocbody", "procid", id, "T", plan.text, failure);
}

// Reads plan.names[0] and plan.names[1] without a size check, so the plan must hold both entries,
// empty or not.
bool qvs_ddl_create_trigger(qvs_engine* e, const qvs_plan& plan, qvs_failure* failure) {
  int64_t id = next_id(e, "SELECT max(trigid) FROM systriggers");
  std::string owner = plan.owner.empty() ? e->ctx.owner : plan.owner;
  return qvs_sql_run(e,
                     "INSERT INTO systriggers (trigid, trigname, owner, tabid, event, old, new, "
                     "mode) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, 'O')",
                     {qvs_sql_int(id), qvs_sql_text(plan.object), qvs_sql_text(owner),
                      qvs_sql_int(plan.base_tabid), qvs_sql_text(plan.target),
                      qvs_sql_text(plan.names[0]), qvs_sql_text(plan.names[1])},
                     failure) &&
         put_text(e, "systrigbody", "trigid", id, "A", plan.text, failure);
}

// Here plan.base_tabid carries the procid or trigid, not a table's id. A target of "P" means a
// procedure, and any other value is taken as a trigger.
bool qvs_ddl_drop_routine(qvs_engine* e, const qvs_plan& plan, qvs_failure* failure) {
  std::vector<qvs_sql_value> id = {qvs_sql_int(plan.base_tabid)};
  if (plan.target == "P")
    return qvs_sql_run(e, "DELETE FROM sysprocbody WHERE procid = ?1", id, failure) &&
           qvs_sql_run(e, "DELETE FROM sysprocedures WHERE procid = ?1", id, failure);
  return qvs_sql_run(e, "DELETE FROM systrigbody WHERE trigid = ?1", id, failure) &&
         qvs_sql_run(e, "DELETE FROM systriggers WHERE trigid = ?1", id, failure);
}
