// The catalog lists behind the choosers: tables, procedures, triggers of a
// table and servers; and the statement form of a table name.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "messages/message_numbers.h"
#include "oslib/oslib.h"
#include "oslib/qvrn.h"
#include "sqltool/execution.h"
#include "sqltool/info_internal.h"
#include "sqltool/sqltool.h"
#include "sqltool/statement_calls.h"
#include "values/identifiers.h"

namespace {

// "owner.name" for another owner than the login user, else the name.
std::string listed_name(const std::string& owner, const std::string& name,
                        const std::string& login) {
  // The owner is cut to 8 bytes before it is compared with login. With login joe, owner joe and
  // table items give "items", owner ann gives "ann.items", and an empty owner gives the bare name
  // too.
  std::string o = cut_to_bytes(owner, 8), n = cut_to_bytes(name, 18);
  return o.empty() || o == login ? n : o + "." + n;
}

// Counts with the count statement, then lists with the cursor: the names
// of each row through take. 0, or -1 after the failure was shown.
template <typename Take>
int count_then_list(const char* count_stmt, const char* count_cursor, const std::string& count,
                    const char* list_stmt, const char* list_cursor, const std::string& list,
                    std::initializer_list<std::string> values, int32_t none_status,
                    std::initializer_list<int> widths, Take take) {
  int32_t rows = 0;
  {
    catalog_cursor c(count_stmt, count_cursor);
    catalog_row row({0});
    int rc = c.open(count, values, true);
    if (rc == 0) rc = c.fetch(&row);
    if (rc == SQLI_NOTFOUND) {
      c.close();
      show_error(none_status);
      return -1;
    }
    if (rc != 0) {
      c.close();
      show_sql_error();
      return -1;
    }
    // A count of 0 is no failure: the list cursor is still opened, but the loop fetches nothing
    // and the result is 0 without a call of take.
    rows = row.integer(0);
  }
  catalog_cursor c(list_stmt, list_cursor);
  catalog_row row(widths);
  int rc = c.open(list, values);
  // Rows added since the count are left out.
  for (int32_t n = 0; rc == 0 && n < rows && (rc = c.fetch(&row)) == 0; ++n) take(row);
  c.close();
  // Not found here means that fewer rows came than were counted. take has already had those rows,
  // so the result is still 0.
  if (rc != 0 && rc != SQLI_NOTFOUND) {
    show_sql_error();
    return -1;
  }
  return 0;
}
}  // namespace

// Rows are split by tabid: 99 goes to catalog_tables, 100 to user_tables. The count also takes in
// rows that the list query filters out, so the listing may end on not found before the count is
// reached, which count_then_list accepts.
int list_tables(std::vector<std::string>* catalog_tables, std::vector<std::string>* user_tables) {
  catalog_tables->clear();
  user_tables->clear();
  std::string login = login_owner();
  return count_then_list(
      "upds", "tupds", "select count(*) from quorvane.systables;", "tabstmt", "tabcur",
      " select tabname , tabid , owner from quorvane . systables where tabname != 'ANSI' and "
      "tabtype != 'P' order by tabname",
      {}, MSG_TABLE_NOT_FOUND, {20, 0, 10}, [&](const catalog_row& row) {
        std::string name = listed_name(row.text(2), row.text(0), login);
        if (row.integer(1) < 100) {
          // Catalog names past the 99th are dropped without a message; user_tables has no such
          // limit.
          if (catalog_tables->size() < 99) catalog_tables->push_back(name);
        } else {
          user_tables->push_back(name);
        }
      });
}

int list_procedures(std::vector<std::string>* names) {
  names->clear();
  std::string login = login_owner();
  return count_then_list("gpstmtid", "pcntcursor", "select count(*) from quorvane.sysprocedures;",
                         "pstmt", "pcursor",
                         " select owner , procname from quorvane . sysprocedures order by "
                         "procname",
                         {}, MSG_NO_SUCH_PROCEDURE, {10, 20}, [&](const catalog_row& row) {
                           names->push_back(listed_name(row.text(0), row.text(1), login));
                         });
}

// Finds the tabid first and lists by it, so a name that exists under several owners yields the
// triggers of one table only. names stays empty when the name is refused or not found.
int list_triggers(const char* table_name, std::vector<std::string>* names) {
  names->clear();
  char database[129], server[129], owner[129], table[129];
  split_object_name(table_name, database, server, owner, table, sizeof table);
  // Without an owner in the name, an ANSI database means the login user's table; elsewhere "%"
  // stands for any owner.
  std::string o = owner[0] ? owner : (session.ansi_database ? login_owner() : "%");
  if (!catalog_parts_valid(database, server) || !object_name_part(o) || !object_name_part(table)) {
    show_error(MSG_STATEMENT_SYNTAX);
    return -1;
  }
  std::string p = catalog_prefix(server, database);
  int32_t tabid = 0;
  if (find_table_id(&tabid, p.c_str(), o.c_str(), table) != 0) return -1;
  std::string login = login_owner();
  return count_then_list("gtstmtid", "tcntcursor",
                         "select count(*) from " + p + "quorvane.systriggers  \twhere tabid = ?",
                         "gtnstmtid", "tncursor",
                         "select trigname, owner from " + p +
                             "quorvane.systriggers  \twhere tabid = ?",
                         {std::to_string(tabid)}, MSG_TABLE_NOT_FOUND, {20, 10},
                         [&](const catalog_row& row) {
                           names->push_back(listed_name(row.text(1), row.text(0), login));
                         });
}

std::vector<std::string> list_servers() {
  std::vector<std::string> names;
  std::string machine;
  if (const char* m = qvn_getenv("QUORVANESQLHOSTS"); m && *m) {
    machine = cut_to_bytes(m, 16);
  } else {
    char value[256] = "";
    uint32_t value_size = sizeof value;
    // The registry is asked only when the environment variable is unset or empty. If neither
    // yields a name, machine stays empty and target becomes null.
    if (QvrnRegGetEnv(QVRN_HKEY_LOCAL_MACHINE, "QUORVANESQLHOSTS", value, &value_size) == 0) {
      value[sizeof value - 1] = '\0';
      machine = cut_to_bytes(value, 16);
    }
  }
  const char* target = machine.empty() ? nullptr : machine.c_str();
  // The first call passes no buffer and serves to learn the size; the second fills a block of that
  // size. A failure shows no message and gives an empty list.
  uint32_t size = 0, count = 0;
  QvrnRegSqlHostsEnum(target, QVRN_KEY_SQLHOSTS, nullptr, &size, &count);
  if (size == 0) return names;
  std::vector<char> block(size);
  if (QvrnRegSqlHostsEnum(target, QVRN_KEY_SQLHOSTS, block.data(), &size, &count) != 0)
    return names;
  // Names lie end to end, each closed by a zero byte, and an empty one ends the walk: "ab\0cd\0\0"
  // gives ab and cd.
  for (const char* p = block.data(); *p && p < block.data() + block.size(); p += std::strlen(p) + 1)
    names.push_back(cut_to_bytes(p, 18));
  std::sort(names.begin(), names.end());
  return names;
}

namespace {

// True when text is one delimited identifier: a quote, then characters or
// doubled quotes, then the closing quote at its end.
bool is_delimited(const char* text) {
  // For "a""b" the loop steps over the doubled quote and stops at the last one, which ends the
  // text. "a"b stops at the second quote with b behind it and fails, and so does "", which has
  // nothing between its quotes.
  if (*text != '"') return false;
  const char* p = text + 1;
  for (; *p; ++p) {
    if (*p != '"') continue;
    if (p[1] != '"') break;
    ++p;
  }
  return *p == '"' && p[1] == '\0' && p > text + 1;
}

}  // namespace

// A name that is already delimited must pass unchanged, or its quotes would be doubled and become
// part of the name. Otherwise a"b becomes "a""b".
std::string sql_table_part(const char* table) {
  if (is_delimited(table) || plain_identifier(table)) return table;
  std::string q = "\"";
  for (const char* c = table; *c; ++c) q += *c == '"' ? std::string("\"\"") : std::string(1, *c);
  return q + "\"";
}

// Shows nothing itself: a refused name gives a message number for the caller to report, and out is
// left unwritten.
int make_table_reference(const char* name, std::string* out) {
  char database[129], server[129], owner[129], table[129];
  split_object_name(name, database, server, owner, table, sizeof table);
  std::string o = owner[0] ? owner : (session.ansi_database ? login_owner() : "");
  if (!catalog_parts_valid(database, server)) return MSG_STATEMENT_SYNTAX;
  // Each part as it must stand in SQL text: quoted when it is not plain.
  std::string quoted_table = sql_table_part(table);
  std::string reference;
  if (!o.empty()) {
    // The owner is quoted whatever it holds, unlike the table: owner joe and the plain table items
    // give "joe".items after the catalog prefix.
    std::string q = "\"";
    for (char c : o) q += c == '"' ? std::string("\"\"") : std::string(1, c);
    reference = q + "\"." + quoted_table;
  } else {
    reference = quoted_table;
  }
  *out = catalog_prefix(server, database) + reference;
  return 0;
}
