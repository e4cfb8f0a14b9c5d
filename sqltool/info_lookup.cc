// The server kind, and tables found by name or id and followed through
// their synonyms.
#include <cstdio>
#include <cstring>
#include <string>

#include "messages/message_numbers.h"
#include "sqltool/info_internal.h"
#include "sqltool/sqltool.h"
#include "sqltool/statement_calls.h"

namespace {

// Sets a status with its ISAM code and argument in the communication area.
void set_status(int32_t code, int32_t isam, const std::string& argument) {
  // Clears what the last statement left, so that show_sql_error finds only the code, ISAM code and
  // argument set here. A long argument is cut to the message field.
  std::memset(&sqli_ca, 0, sizeof sqli_ca);
  std::memset(sqli_ca.warn, ' ', sizeof sqli_ca.warn);
  sqli_ca.code = code;
  sqli_ca.errd[1] = isam;
  std::snprintf(sqli_ca.message, sizeof sqli_ca.message, "%s", argument.c_str());
}

std::string trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}
}  // namespace

// Only prepares the statement, without running it: 1 means that the column does not exist, 0 that
// it does, and another status is passed on.
int probe_audpath() {
  int rc = tool_sql.prepare("ssvanta", "select audpath from quorvane.systables");
  if (rc == MSG_NO_SUCH_COLUMN) return 1;
  return rc == 0 ? 0 : rc;
}

// owner goes in as a LIKE pattern and comes out as the owner found; with "%" and several matching
// tables the first row fetched decides. Gives the tabid, the status of a failed open, or 0 when no
// row was fetched; without a row, owner, table and type stay as they were.
int find_table(const std::string& database, const std::string& server, std::string* owner,
               std::string* table, char* type) {
  catalog_cursor c("syn_curs", "syn_decl");
  std::string text = "select tabid, tabtype, tabname, owner from " +
                     catalog_prefix(server, database) +
                     "quorvane.systables where (tabname = ? and owner like ?)";
  if (int rc = c.open(text, {*table, *owner}); rc != 0) return rc;
  catalog_row row({0, 2, 20, 10});
  if (c.fetch(&row) != 0) return 0;
  *type = row.text(1).empty() ? ' ' : row.text(1)[0];
  *table = row.text(2);
  *owner = row.text(3);
  return row.integer(0);
}

int table_name_by_id(int32_t tabid, const std::string& database, const std::string& server,
                     std::string* owner, std::string* table) {
  catalog_cursor c("get_tab", "tab_decl");
  std::string text = "select owner, tabname from " + catalog_prefix(server, database) +
                     "quorvane.systables where tabid = ?";
  catalog_row row({10, 20});
  if (c.open(text, {std::to_string(tabid)}) == 0 && c.fetch(&row) == 0) {
    *owner = row.text(0);
    *table = row.text(1);
    return 0;
  }
  c.close();
  show_error(sqli_ca.code);
  return -1;
}

namespace {
// One synonym row: where it leads. 0, or -1 after the failure was shown.
int follow_synonym(int32_t tabid, resolved_table* t) {
  catalog_cursor c("sget_curs", "sget_decl");
  std::string text = "select servername, dbname, owner, tabname, btabid from " +
                     catalog_prefix(t->server, t->database) +
                     "quorvane.syssyntable where tabid = ?";
  catalog_row row({20, 20, 10, 20, 0});
  if (c.open(text, {std::to_string(tabid)}) != 0 || c.fetch(&row) != 0) {
    c.close();
    show_sql_error();
    return -1;
  }
  c.close();
  // A row with a database name leads elsewhere and replaces all four parts of the name. Otherwise
  // btabid is the id of a table in the same database, so only owner and table are looked up anew.
  if (!row.text(1).empty()) {
    t->server = row.text(0);
    t->database = row.text(1);
    t->owner = row.text(2);
    t->table = row.text(3);
    return 0;
  }
  return table_name_by_id(row.integer(4), t->database, t->server, &t->owner, &t->table);
}
}  // namespace

int resolve_table(const char* name, resolved_table* out) {
  char database[129], server[129], owner[129], table[129];
  split_object_name(name, database, server, owner, table, sizeof database);
  resolved_table t;
  t.database = database;
  t.server = server;
  t.owner = trimmed(owner);
  t.table = trimmed(table);
  if (t.owner.empty()) t.owner = session.ansi_database ? login_owner() : "%";
  // Each round looks up one name; a synonym replaces it and starts another round. The checks are
  // repeated because the parts may by then come from a catalog row.
  for (int step = 0;; ++step) {
    // Names spliced into the catalog queries, or sent as their values.
    if (!catalog_parts_valid(t.database, t.server) || !object_name_part(t.owner) ||
        !object_name_part(t.table)) {
      show_error(MSG_STATEMENT_SYNTAX);
      return -1;
    }
    // Ends synonyms that lead round in a circle: after SYNONYM_STEPS_MAX lookups the table counts
    // as not found.
    if (step == SYNONYM_STEPS_MAX) {
      show_error(MSG_TABLE_NOT_FOUND);
      return -1;
    }
    std::string owner_pattern = t.owner;
    char type = ' ';
    int32_t id = find_table(t.database, t.server, &t.owner, &t.table, &type);
    if (id <= 0) {
      if (sqli_ca.code < 0) return 0;
      // In an ANSI database a missing table is an error here. The message names joe.items for
      // owner joe, but just items when the owner is the pattern "%".
      if (session.ansi_database && id == 0) {
        std::string arg = owner_pattern == "%" ? t.table : owner_pattern + "." + t.table;
        set_status(MSG_TABLE_NOT_IN_DATABASE, MSG_ISAM_NO_RECORD, arg);
        show_sql_error();
        return -1;
      }
      // Elsewhere a missing table is no failure: the caller gets the names as they were looked up,
      // with tabid 0.
      t.tabid = 0;
      *out = t;
      return 0;
    }
    if (type == 'S' || type == 'P') {
      if (follow_synonym(id, &t) != 0) return -1;
      continue;
    }
    t.tabid = id;
    t.tabtype = type;
    *out = t;
    return 0;
  }
}
