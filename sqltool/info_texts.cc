// The stored texts of a procedure and of a trigger, printed through the
// output layer's line wrapper.
#include <cstdio>
#include <cstring>
#include <string>

#include "messages/message_numbers.h"
#include "sqltool/execution.h"
#include "sqltool/info_internal.h"
#include "sqltool/sqltool.h"
#include "sqltool/statement_calls.h"
#include "sqltool/tool_statements.h"

namespace {
// Limits the last part of the name alone; split_checked() allows more for the whole name with its
// database, server and owner.
constexpr std::size_t PROCEDURE_NAME_MAX = 51;

// Starts printing without a heading (the wrapper starts at column 0).
void begin_text() {
  // The caller has to set without_headings back to 0 when it is done, since tool_output is shared
  // with the other listings.
  tool_output.header_line[0] = '\0';
  tool_output.without_headings = 1;
}

// The name's parts as the catalog queries take them; false when a part
// cannot stand in them.
bool split_checked(const char* name, std::size_t max, resolved_table* t) {
  // Checked before the split, so that no part can outgrow its 256 bytes: a max of 51 allows 207
  // bytes in all, a max of 18 allows 75.
  if (std::strlen(name) > max * 4 + 3) return false;
  char database[256], server[256], owner[256], object[256];
  split_object_name(name, database, server, owner, object, sizeof object);
  t->database = database;
  t->server = server;
  t->owner = owner;
  t->table = object;
  // The queries compare the owner with "like", so "%" stands for every owner. In an ANSI database
  // a name without an owner means the login's own object.
  if (t->owner.empty()) t->owner = session.ansi_database ? login_owner() : "%";
  return t->table.size() <= max && catalog_parts_valid(t->database, t->server) &&
         object_name_part(t->owner) && object_name_part(t->table);
}
}  // namespace

int parse_procedure_name(const char* name, resolved_table* out) {
  return split_checked(name, PROCEDURE_NAME_MAX, out) ? 0 : -1;
}

// Returns 0 when the text was printed, -1 on an error and -2 when the output was stopped.
int info_procedure(const char* name) {
  tool_output.paging_state = 0;
  resolved_table t;
  if (parse_procedure_name(name, &t) != 0) {
    show_error(MSG_INVALID_CLIENT_CHARACTER);
    return -1;
  }
  std::string p = catalog_prefix(t.server, t.database);
  std::string text = "select b.data, b.seqno from " + p + "quorvane.sysprocedures p, " + p +
                     "quorvane.sysprocbody b where p.procname = ? and  p.owner like ? and "
                     "p.procid = b.procid and b.datakey = 'T' order by b.seqno;";
  catalog_cursor c("pd_stmtid", "pd_cursor");
  int rc = c.open(text, {t.table, t.owner}, true);
  begin_text();
  catalog_row row({257, 0});
  // The first fetch is made here, so that a procedure without text rows shows up as SQLI_NOTFOUND
  // and gets its own message.
  if (rc == 0) rc = c.fetch(&row);
  int result = 0;
  if (rc == SQLI_NOTFOUND) {
    char line[ERROR_LINE_MAX + 1];
    format_error_text(MSG_NO_SUCH_PROCEDURE, line, name, nullptr);
    show_bottom_line(line);
    result = -1;
  } else if (rc != 0) {
    c.close();
    show_sql_error();
    result = -1;
  } else {
    // The pieces are joined as stored, with their blanks; only the blanks
    // that pad the last piece are left out.
    std::string whole;
    // The first piece is already in row, so the loop uses it before it fetches again.
    do {
      std::string piece = row.text(0);
      // Brings each piece back to its full width: one that arrives with 250 bytes gets 6 blanks,
      // and the first word of the next piece does not run into it.
      piece.resize(256, ' ');
      whole += piece;
    } while (c.fetch(&row) == 0);
    while (!whole.empty() && whole.back() == ' ') whole.pop_back();
    int column = 0;
    if (put_wrapped_text(whole.c_str(), &column) != 0 || tool_output.paging_state != 0)
      result = -2;
    else
      put_wrapped_text(nullptr, &column);
  }
  c.close();
  tool_output.without_headings = 0;
  return result;
}

int info_trigger_text(const char* table_name, const char* trigger_name) {
  if (!trigger_name || !*trigger_name) {
    show_error(MSG_NO_TRIGGER_CHOSEN);
    return -1;
  }
  resolved_table t, trigger;
  // Both names are checked before any query is made, each with at most 18 bytes in its last part.
  if (!split_checked(table_name, 18, &t) || !split_checked(trigger_name, 18, &trigger)) {
    show_syntax_error();
    return -1;
  }
  int32_t tabid = 0;
  if (find_table_id(&tabid, catalog_prefix(t.server, t.database).c_str(), t.owner.c_str(),
                    t.table.c_str()) != 0)
    return -1;
  std::string p = catalog_prefix(t.server, t.database);
  // The descending datakey puts the 'D' rows before the 'A' rows, and seqno orders the pieces
  // within each. The tabid keeps out triggers of the same name on other tables.
  std::string query = "select b.datakey, b.seqno, b.data \tfrom " + p +
                      "quorvane.systrigbody b, " + p +
                      "quorvane.systriggers t \twhere t.trigname = ? and t.tabid = ? and "
                      "t.owner like ? and \tt.trigid = b.trigid and \t(b.datakey = 'D' or "
                      "b.datakey = 'A') \torder by b.datakey DESC, b.seqno;";
  catalog_cursor c("tpidstmt", "tcursor");
  std::string text;
  catalog_row row({2, 0, 257});
  if (c.open(query, {trigger.table, std::to_string(tabid), trigger.owner}) != 0 ||
      c.fetch(&row) != 0) {
    c.close();
    show_error(MSG_NO_TRIGGER_TEXT);
    return -1;
  }
  do text += row.text(2);
  while (c.fetch(&row) == 0);
  c.close();
  tool_output.side_by_side = 1;
  begin_text();
  // The whole text is in memory and the cursor is closed, so a restart (state 1) prints it again
  // without another query.
  do {
    reset_page();
    tool_output.paging_state = 0;
    int column = 0;
    put_wrapped_text(text.c_str(), &column);
    put_wrapped_text(nullptr, &column);
  } while (tool_output.paging_state == 1);
  tool_output.without_headings = 0;
  return 0;
}
