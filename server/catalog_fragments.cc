// Fragments of tables in sysfragments, and the renames of tables and columns.
#include "server/engine_internal.h"

namespace {

bool insert_fragment(qvs_engine* e, int32_t tabid, char strategy, int32_t evalpos,
                     const qvs_fragment_def& f, qvs_failure* failure) {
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

}  // namespace

bool qvs_catalog_set_fragments(qvs_engine* e, int32_t tabid, const qvs_plan& plan,
                               qvs_failure* failure) {
  if (!qvs_sql_run(e, "DELETE FROM sysfragments WHERE tabid = ?1", {qvs_sql_int(tabid)},
                   failure))
    return false;
  if (plan.strategy != 'R' && plan.strategy != 'E') return true;
  for (std::size_t i = 0; i < plan.fragments.size(); ++i)
    if (!insert_fragment(e, tabid, plan.strategy, static_cast<int32_t>(i), plan.fragments[i],
                         failure))
      return false;
  return true;
}

bool qvs_ddl_fragments(qvs_engine* e, const qvs_plan& plan, qvs_failure* failure) {
  const int32_t tabid = plan.base_tabid;
  if (plan.target == "I") return qvs_catalog_set_fragments(e, tabid, plan, failure);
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
      if (position_of(e, tabid, f.anchor) < 0) return no_fragment(f.anchor, failure);
      if (!qvs_sql_run(e,
                       "UPDATE sysfragments SET exprtext = ?3, dbspace = ?4 WHERE tabid = ?1 AND "
                       "dbspace = ?2",
                       {qvs_sql_int(tabid), qvs_sql_text(f.anchor), qvs_sql_text(f.expression),
                        qvs_sql_text(f.dbspace)},
                       failure))
        return false;
    } else {
      int64_t pos = 0;
      if (!f.anchor.empty()) {
        pos = position_of(e, tabid, f.anchor);
        if (pos < 0) return no_fragment(f.anchor, failure);
        if (f.after) ++pos;
      } else {
        qvs_sql_int_query(e, "SELECT max(evalpos) + 1 FROM sysfragments WHERE tabid = ?1",
                          {qvs_sql_int(tabid)}, &pos);
      }
      if (!qvs_sql_run(e,
                       "UPDATE sysfragments SET evalpos = evalpos + 1 WHERE tabid = ?1 AND "
                       "evalpos >= ?2",
                       {qvs_sql_int(tabid), qvs_sql_int(pos)}, failure) ||
          !insert_fragment(e, tabid, f.expression.empty() && expressions == 0 ? 'R' : 'E',
                           static_cast<int32_t>(pos), f, failure))
        return false;
    }
  }
  return true;
}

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
