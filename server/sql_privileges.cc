// GRANT and REVOKE of table privileges, kept in systabauth and syscolauth for
// the displays (the stand-in does not enforce them). Database privileges
// (CONNECT, RESOURCE, DBA) are accepted and not kept.
#include <strings.h>

#include "server/sql_translate.h"

namespace {

// The letters of a table privilege's place in tabauth, and of a column
// privilege's place in colauth (-1: none).
struct privilege {
  const char* word;
  int table_place;
  char letter;
  int column_place;
};

// The table places index the eight-character mask built in table_privileges. Place 2 has no entry
// here, so it keeps its '-'.
const privilege kPrivileges[] = {
    {"select", 0, 's', 0}, {"update", 1, 'u', 1}, {"insert", 3, 'i', -1}, {"delete", 4, 'd', -1},
    {"index", 5, 'x', -1}, {"alter", 6, 'a', -1}, {"references", 7, 'r', 2},
};

// Reads a comma list of grantees and appends them to names, each cut to 8 bytes. A quoted string
// is taken as written, without going through qvs_tr_ident.
bool grantees(qvs_tr* t, std::vector<std::string>* names) {
  do {
    const qvs_token* k = qvs_tr_peek(t);
    if (qvs_tr_accept(t, "public")) {
      names->push_back("public");
    } else if (k != nullptr && k->kind == QVS_TK_STRING) {
      names->push_back(k->text.substr(0, 8));
      ++t->pos;
    } else {
      std::string n;
      if (!qvs_tr_ident(t, &n)) return false;
      names->push_back(n.substr(0, 8));
    }
  } while (qvs_tr_accept(t, ","));
  return true;
}

bool table_privileges(qvs_tr* t, bool grant) {
  qvs_plan* p = t->plan;
  std::string mask(8, '-');
  std::vector<std::string> columns;  // "place:name" of column privileges
  if (qvs_tr_accept(t, "all")) {
    qvs_tr_accept(t, "privileges");
    // ALL fills each place listed in the table and gives the mask "su-idxar".
    for (const privilege& v : kPrivileges) mask[static_cast<std::size_t>(v.table_place)] = v.letter;
  } else {
    do {
      const privilege* found = nullptr;
      for (const privilege& v : kPrivileges)
        if (qvs_tr_is(t, v.word)) found = &v;
      if (found == nullptr) return qvs_tr_syntax(t);
      ++t->pos;
      // Only select, update and references have a column place. With a column list the privilege
      // goes to columns alone and leaves the table mask untouched.
      if (found->column_place >= 0 && qvs_tr_is(t, "(")) {
        ++t->pos;
        do {
          std::string c;
          if (!qvs_tr_ident(t, &c)) return false;
          // The place is a single digit, so the name starts at index 2: update (price) becomes
          // "1:price".
          columns.push_back(std::to_string(found->column_place) + ":" + c);
        } while (qvs_tr_accept(t, ","));
        if (!qvs_tr_expect(t, ")")) return false;
      } else {
        mask[static_cast<std::size_t>(found->table_place)] = found->letter;
      }
    } while (qvs_tr_accept(t, ","));
  }
  if (!qvs_tr_expect(t, "on")) return false;
  int32_t at = qvs_tr_offset(t);
  qvs_table table;
  std::string written;
  if (!qvs_tr_table(t, &table, &written)) return false;
  // System tables and tables outside main are reported as if they did not exist.
  if (table.schema != "main" || table.tabid < QVS_FIRST_USER_TABID)
    return qvs_tr_fail(t, QVS_E_NO_TABLE, written, at);
  // The columns are written before ON, so their names can be checked only now that the table is
  // known.
  for (const std::string& c : columns) {
    std::string name = c.substr(2);
    // Column numbers count from 1, which leaves 0 to mean not found.
    int colno = 0;
    for (std::size_t i = 0; i < table.columns.size(); ++i)
      if (table.columns[i].name == name) colno = static_cast<int>(i + 1);
    if (colno == 0) return qvs_tr_fail(t, QVS_E_NO_COLUMN, name, at);
    p->descending.push_back(false);
    // "1:price" becomes "1:3" when price is the third column. One false goes into descending for
    // each name, so both lists grow together.
    p->names.push_back(c.substr(0, 2) + std::to_string(colno));
  }
  if (!qvs_tr_expect(t, grant ? "to" : "from")) return false;
  std::vector<std::string> who;
  if (!grantees(t, &who)) return false;
  bool option = false;
  if (grant && qvs_tr_accept(t, "with")) {
    if (!qvs_tr_expect(t, "grant") || !qvs_tr_expect(t, "option")) return false;
    option = true;
  }
  if (grant && qvs_tr_accept(t, "as")) {
    std::string grantor;
    if (!qvs_tr_ident(t, &grantor)) return false;
    p->owner = grantor.substr(0, 8);
  }
  // Either word may follow a REVOKE; neither is recorded in the plan.
  if (!grant && !qvs_tr_accept(t, "cascade")) qvs_tr_accept(t, "restrict");
  // The grant option is shown by capitals: "su------" becomes "SU------". Column privileges are
  // not in the mask, so the plan's unique flag carries the option too.
  if (option)
    for (char& c : mask)
      if (c != '-') c = static_cast<char>(c - 'a' + 'A');
  p->object = table.name;
  p->base_tabid = table.tabid;
  p->text = mask;
  p->target = grant ? "G" : "R";
  p->unique = option;
  // The grantees travel to the catalog step as the names of the plan's columns.
  p->columns.clear();
  for (const std::string& w : who) {
    qvs_column_def d;
    d.column.name = w;
    p->columns.push_back(d);
  }
  return qvs_tr_ddl(t, qvs_ddl_privileges, grant ? QVS_STMT_GRANT : QVS_STMT_REVOKE);
}

}  // namespace

// The caller must have seen GRANT or REVOKE at the current token: it is skipped unchecked, and
// anything but GRANT is read as REVOKE.
bool qvs_tr_privileges(qvs_tr* t) {
  bool grant = qvs_tr_is(t, "grant");
  ++t->pos;
  if (qvs_tr_is(t, "connect") || qvs_tr_is(t, "resource") || qvs_tr_is(t, "dba")) {
    ++t->pos;
    if (!qvs_tr_expect(t, grant ? "to" : "from")) return false;
    std::vector<std::string> who;
    if (!grantees(t, &who)) return false;
    // The syntax is still checked and the statement type still reported, though nothing is
    // changed.
    t->plan->kind = QVS_PLAN_NOOP;
    t->plan->info.statement_type = grant ? QVS_STMT_GRANT : QVS_STMT_REVOKE;
    return true;
  }
  return table_privileges(t, grant);
}
