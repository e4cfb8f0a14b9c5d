// Table and column privileges in systabauth and syscolauth: GRANT adds the
// letters of its privileges to a grantee's row, REVOKE takes them away, and a
// row without any goes.
#include <cctype>
#include <cstdlib>

#include "server/engine_internal.h"

namespace {

// The index of a letter is its place in colauth and in the three-character masks below. The UPDATE
// in qvs_ddl_privileges relies on the same order.
const char kColumnLetters[] = {'s', 'u', 'r'};

// The text of a query's first row and column, or the fallback.
std::string text_of(qvs_engine* e, const std::string& sql, const std::vector<qvs_sql_value>& args,
                    const std::string& fallback) {
  sqlite3_stmt* st = nullptr;
  std::string out = fallback;
  if (sqlite3_prepare_v2(e->db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK) {
    for (std::size_t i = 0; i < args.size(); ++i) qvs_sql_bind(st, static_cast<int>(i + 1), args[i]);
    if (sqlite3_step(st) == SQLITE_ROW) out = qvs_sql_column_trimmed(st, 0);
  }
  sqlite3_finalize(st);
  // The result has exactly the length of the fallback, whether or not a row was found, so callers
  // can index it by place. A stored "su" read with the fallback "---" becomes "su-".
  out.resize(fallback.size(), '-');
  return out;
}

// Adds (grant) or removes the letters of mask in current.
void apply(std::string* current, const std::string& mask, bool grant) {
  // A '-' in the mask leaves its place alone. On a grant, an upper-case letter already there
  // stays, so "S" with the mask "s" remains "S", while "s" with the mask "S" is raised. A revoke
  // clears the place in either case.
  for (std::size_t i = 0; i < mask.size() && i < current->size(); ++i) {
    if (mask[i] == '-') continue;
    if (grant)
      (*current)[i] = std::isupper(static_cast<unsigned char>((*current)[i])) ? (*current)[i]
                                                                               : mask[i];
    else
      (*current)[i] = '-';
  }
}

// Any character but '-' counts, including the '*' that set_table puts in a table row.
bool granted(const std::string& s) { return s.find_first_not_of('-') != std::string::npos; }

// Reads the old letters, applies the mask and replaces the row, so a first grant, a change and a
// revoke share one path. A row written again carries the present grantor, and one left without
// letters is not put back.
bool set_column(qvs_engine* e, const std::string& grantor, const std::string& grantee,
                int32_t tabid, int colno, const std::string& mask, bool grant,
                qvs_failure* failure) {
  std::vector<qvs_sql_value> key = {qvs_sql_int(tabid), qvs_sql_text(grantee),
                                    qvs_sql_int(colno)};
  std::string current = text_of(
      e, "SELECT colauth FROM syscolauth WHERE tabid = ?1 AND grantee = ?2 AND colno = ?3", key,
      "---");
  apply(&current, mask, grant);
  if (!qvs_sql_run(e, "DELETE FROM syscolauth WHERE tabid = ?1 AND grantee = ?2 AND colno = ?3",
                   key, failure))
    return false;
  if (!granted(current)) return true;
  return qvs_sql_run(e,
                     "INSERT INTO syscolauth (grantor, grantee, tabid, colno, colauth) VALUES "
                     "(?1, ?2, ?3, ?4, ?5)",
                     {qvs_sql_text(grantor), qvs_sql_text(grantee), qvs_sql_int(tabid),
                      qvs_sql_int(colno), qvs_sql_text(current)},
                     failure);
}

// Works like set_column on the table's row, but takes place 2 from syscolauth and not from the
// mask. It must therefore run after the column rows of the same grantee are up to date.
bool set_table(qvs_engine* e, const std::string& grantor, const std::string& grantee,
               int32_t tabid, const std::string& mask, bool grant, bool columns,
               qvs_failure* failure) {
  std::vector<qvs_sql_value> key = {qvs_sql_int(tabid), qvs_sql_text(grantee)};
  std::string current = text_of(
      e, "SELECT tabauth FROM systabauth WHERE tabid = ?1 AND grantee = ?2", key, "--------");
  apply(&current, mask, grant);
  int64_t any = 0;
  bool has_columns = qvs_sql_int_query(
      e, "SELECT 1 FROM syscolauth WHERE tabid = ?1 AND grantee = ?2", key, &any);
  // The '*' stands as long as the grantee has a column row for this table, so a revoke that
  // removes the last one clears it. A row such as "--*-----" still counts as granted and is kept.
  current[2] = has_columns || (grant && columns) ? '*' : '-';
  if (!qvs_sql_run(e, "DELETE FROM systabauth WHERE tabid = ?1 AND grantee = ?2", key, failure))
    return false;
  if (!granted(current)) return true;
  return qvs_sql_run(e,
                     "INSERT INTO systabauth (grantor, grantee, tabid, tabauth) VALUES (?1, ?2, "
                     "?3, ?4)",
                     {qvs_sql_text(grantor), qvs_sql_text(grantee), qvs_sql_int(tabid),
                      qvs_sql_text(current)},
                     failure);
}

}  // namespace

// The plan's general fields have their own use here: target "G" means grant and any other value
// revoke, columns lists the grantees by name, names holds the column privileges and text is the
// table mask.
bool qvs_ddl_privileges(qvs_engine* e, const qvs_plan& plan, qvs_failure* failure) {
  const bool grant = plan.target == "G";
  const std::string grantor = plan.owner.empty() ? e->ctx.owner : plan.owner;
  for (const qvs_column_def& who : plan.columns) {
    const std::string& grantee = who.column.name;
    // Column privileges ("place:colno"), then a revoked table privilege
    // takes its column privileges of the same kind with it.
    for (const std::string& c : plan.names) {
      // The entry "1:12" means place 1, column 12, and gives the mask "-u-", or "-U-" if
      // plan.unique is set. The place has to be a single digit from 0 to 2, because it indexes
      // both the letters and the mask.
      int place = c[0] - '0';
      std::string mask = "---";
      mask[static_cast<std::size_t>(place)] =
          plan.unique ? static_cast<char>(std::toupper(kColumnLetters[place]))
                      : kColumnLetters[place];
      // The column number starts at offset 2, after the digit and the colon.
      if (!set_column(e, grantor, grantee, plan.base_tabid, std::atoi(c.c_str() + 2), mask, grant,
                      failure))
        return false;
    }
    if (!grant) {
      std::string mask = "---";
      // The first two places match those of the table mask, but 'r' sits at place 7 there: a
      // revoked "s------r" gives the column mask "s-r".
      for (int place = 0; place < 3; ++place)
        if (plan.text[place == 2 ? 7 : static_cast<std::size_t>(place)] != '-')
          mask[static_cast<std::size_t>(place)] = kColumnLetters[place];
      // One statement covers all of the grantee's columns in this table. A place named in the mask
      // becomes '-', whether its letter was upper or lower case, and the other places keep their
      // character through substr.
      if (granted(mask) &&
          !qvs_sql_run(e,
                       "UPDATE syscolauth SET colauth = " +
                           std::string("(CASE WHEN ?3 = 's' THEN '-' ELSE substr(colauth, 1, 1) "
                                       "END) || (CASE WHEN ?4 = 'u' THEN '-' ELSE "
                                       "substr(colauth, 2, 1) END) || (CASE WHEN ?5 = 'r' THEN "
                                       "'-' ELSE substr(colauth, 3, 1) END)") +
                           " WHERE tabid = ?1 AND grantee = ?2",
                       {qvs_sql_int(plan.base_tabid), qvs_sql_text(grantee),
                        qvs_sql_text(mask.substr(0, 1)), qvs_sql_text(mask.substr(1, 1)),
                        qvs_sql_text(mask.substr(2, 1))},
                       failure))
        return false;
      // Rows emptied by the update must go before set_table runs, since it takes the mere presence
      // of a row as a sign of column privileges.
      if (!qvs_sql_run(e,
                       "DELETE FROM syscolauth WHERE tabid = ?1 AND grantee = ?2 AND colauth = "
                       "'---'",
                       {qvs_sql_int(plan.base_tabid), qvs_sql_text(grantee)}, failure))
        return false;
    }
    // Runs last for each grantee, once syscolauth is settled, because the '*' is worked out from
    // it.
    if (!set_table(e, grantor, grantee, plan.base_tabid, plan.text, grant, !plan.names.empty(),
                   failure))
      return false;
  }
  return true;
}

// Under ANSI logging no row is written and the call succeeds. Otherwise 'public' gets the
// lower-case letters s, u, i, d and x, with places 2, 6 and 7 left empty.
bool qvs_catalog_default_privileges(qvs_engine* e, int32_t tabid, const std::string& owner,
                                    qvs_failure* failure) {
  if (e->info.logging == QVS_LOG_ANSI) return true;
  return qvs_sql_run(e,
                     "INSERT INTO systabauth (grantor, grantee, tabid, tabauth) VALUES (?1, "
                     "'public', ?2, 'su-idx--')",
                     {qvs_sql_text(owner), qvs_sql_int(tabid)}, failure);
}
