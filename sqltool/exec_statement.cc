// General statement execution: prepare, describe, the rules by statement
// type, execute, the type's message and the tool's picture of the database,
// transaction and ANSI mode; the confirmations of batch mode; the catalog
// look-up of a table's id.
#include <cstring>
#include <string>

#include "messages/message_numbers.h"
#include "oslib/oslib.h"
#include "screen/screen.h"
#include "sqlclient/sqlclient.h"
#include "sqltool/dispatch.h"
#include "sqltool/execution.h"
#include "sqltool/messages.h"
#include "sqltool/select.h"
#include "sqltool/sqltool.h"
#include "sqltool/statement_calls.h"
#include "values/identifiers.h"

// Where the database opened last was found along the command path, or an empty string when the
// search failed.
char path_buffer[OS_PATH_MAX];

namespace {
// The statement types the tool treats apart from those the client names.
enum : int {
  // The values also choose the message: 800 plus the type is its number, so an update reports with
  // 804 and a SET TRANSACTION with 848.
  TYPE_UPDATE = 4,
  TYPE_DELETE = 5,
  TYPE_CURSOR_UPDATE = 7,
  TYPE_CURSOR_DELETE = 8,
  TYPE_REFUSED = 9,
  TYPE_SET_TRANSACTION = 48,
};

bool warned(int flag) { return sqli_ca.warn[flag] == 'W'; }

// The database name of a database-opening statement: its word after
// `skip` words, without quotes and without "@server".
void take_database_name(const char* text, int skip) {
  // For "create database stores" two words are skipped and p stands at "stores"; for "database
  // stores" one is enough.
  const char* p = text;
  for (int i = 0; i < skip; ++i) p = next_word(p);
  char server[129], database[129];
  if (split_connect_target(p, server, sizeof server, database, sizeof database, 0) != 0)
    database[0] = '\0';
  // A name longer than the session's field is cut there, while the path search below uses it as
  // split. A target that cannot be split leaves the current database empty.
  std::size_t n = std::strlen(database);
  if (n >= sizeof session.current_database) n = sizeof session.current_database - 1;
  std::memcpy(session.current_database, database, n);
  session.current_database[n] = '\0';
  // Read from the warnings of the statement just executed, so this must run before another call to
  // the server replaces them.
  session.ansi_database = warned(2);
  if (session.ansi_database) session.implicit_transaction = 1;
  if (os_path_search(session.command_path, database, ".dbs", path_buffer) != 0)
    path_buffer[0] = '\0';
  session.transaction_open = 0;
}

// Message 848 once for "isolation", 19884 for "write" or "only".
void show_set_messages(const char* text) {
  for (const char* p = next_word(text); *p; p = next_word(p)) {
    if (keyword_match(p, KW_ISOLATION))
      show_statement_message(800 + TYPE_SET_TRANSACTION, 0);
    else if (keyword_match(p, KW_WRITE) || keyword_match(p, KW_ONLY))
      show_statement_message(MSG_ACCESS_MODE_SET, 0);
  }
}

// Runs after a successful execute. Cases that break go on to the common message at the end; those
// that return have shown their own or want none. The quiet flag silences only a rollback here, and
// the session is updated either way.
void show_type_message(int type, const char* text, int quiet) {
  int32_t rows = sqli_ca.errd[2];
  int32_t message = 800 + type;
  switch (type) {
    case TYPE_UPDATE:
    case TYPE_DELETE:
    case SQLI_TYPE_INSERT:
    case SQLI_TYPE_DELETE_ALL:
    case SQLI_TYPE_UPDATE_ALL:
      show_statement_message(message, rows);
      // In an ANSI database a change of rows opens a transaction without a BEGIN WORK.
      if (session.ansi_database) session.transaction_open = 1;
      return;
    case SQLI_TYPE_DATABASE:
      take_database_name(text, 1);
      break;
    case SQLI_TYPE_CREATE_DATABASE:
    case SQLI_TYPE_START_DATABASE:
      take_database_name(text, 2);
      break;
    case SQLI_TYPE_CLOSE_DATABASE:
      session.current_database[0] = '\0';
      break;
    case SQLI_TYPE_BEGIN:
      session.transaction_open = 1;
      break;
    case SQLI_TYPE_COMMIT:
      session.transaction_open = 0;
      session.implicit_transaction = 0;
      break;
    case SQLI_TYPE_ROLLBACK:
      session.transaction_open = 0;
      session.implicit_transaction = 0;
      if (quiet) return;
      break;
    case TYPE_SET_TRANSACTION:
      show_set_messages(text);
      return;
    default:
      break;
  }
  show_statement_message(message, rows);
}
}  // namespace

void show_statement_message(int32_t number, int32_t value) {
  char text[512];
  tool_format(text, sizeof text, tool_msg_text(number), {msg_arg_int(value)});
  // The final newline is taken off because show_message adds one itself in batch mode.
  std::size_t n = std::strlen(text);
  if (n > 0 && text[n - 1] == '\n') text[n - 1] = '\0';
  show_message(text, session.menu_mode);
}

void show_ansi_note() { show_upper_line(ui_text(MSG_ANSI_EXTENSION)); }

void report_end_of_rows(int ansi_flag) {
  if (sqli_ca.code == SQLI_NOTFOUND) {
    // The end of the rows is no error: the code is cleared so that the check at the end of
    // exec_statement does not report it.
    sqli_ca.code = 0;
    int32_t rows = sqli_ca.errd[2];
    if (rows == 0)
      show_statement_message(MSG_NO_ROWS_FOUND, 0);
    else
      show_statement_message(800 + SQLI_TYPE_SELECT, rows);
  }
  if (session.ansi_warn && ansi_flag) show_ansi_note();
}

// Menu mode asks before a DELETE or UPDATE of every row.
int confirm_statement() {
  // Returns 0 to go on and -1 to give up; batch mode goes on without a question.
  if (!session.menu_mode) return 0;
  show_upper_line(tool_msg_text(MSG_CONFIRM_ALL_ROWS));
  ring_menu* m = tool_menu(MENU_CONFIRM_STATEMENT);
  // Any choice but the first two draws the menu again, with its first item current.
  for (;;) {
    menu_set_current(m, 1);
    menu_draw(m);
    int scripted = 0;
    int choice = menu_choose_scripted(m, &scripted);
    if (choice == 1 || choice == 2) {
      clear_message_lines();
      if (stdscr) win_refresh(stdscr);
      return choice == 1 ? 0 : -1;
    }
  }
}

// Prepares the text, takes its type from describe, applies the rules for that type and executes
// it. A failed call leaves its status in sqli_ca.code, which is reported once near the end.
// Returns 0 on success and -1 on an error, a refused type or a declined confirmation; the last two
// return at once, without the steps at the end.
int exec_statement(const char* text, int quiet) {
  int result = 0;
  if (tool_sql.prepare("sqlobj", text) == 0) {
    sqli_descriptor* d = nullptr;
    int type = tool_sql.describe("sqlobj", &d);
    // Only the type is needed, so the descriptor is released at once.
    tool_sql.free_description(d);
    // A result of zero or more is a type, so a code left by describe must not be taken for an
    // error below.
    if (type >= 0) sqli_ca.code = 0;
    if (type == TYPE_CURSOR_UPDATE || type == TYPE_CURSOR_DELETE) {
      show_error(MSG_STATEMENT_REFUSED);
      return -1;
    }
    if (type == TYPE_REFUSED) {
      show_error(MSG_STATEMENT_NOT_RUN);
      return -1;
    }
    // Closing an ANSI database first commits the implicit transaction and shows the message of
    // that commit, then the close itself goes on.
    if (type == SQLI_TYPE_CLOSE_DATABASE && !quiet && session.ansi_database &&
        session.implicit_transaction) {
      tool_sql.commit();
      session.implicit_transaction = 0;
      show_statement_message(800 + SQLI_TYPE_COMMIT, sqli_ca.errd[2]);
    }
    if ((type == SQLI_TYPE_DELETE_ALL || type == SQLI_TYPE_UPDATE_ALL) && confirm_statement() != 0)
      return -1;
    if (type >= 0) {
      show_working_notice();
      int code = tool_sql.execute("sqlobj");
      if (code == SQLI_NOTFOUND) {
        report_end_of_rows(warned(5));
      } else if (code == 0) {
        show_type_message(type, text, quiet);
        if (session.ansi_warn && warned(5)) show_ansi_note();
      }
    }
  }
  // Quiet holds back the text only: the code is still kept in the session and the caller still
  // gets -1.
  if (sqli_ca.code != 0) {
    session.last_code = sqli_ca.code;
    if (!quiet) show_sql_error();
    result = -1;
  }
  if (!session.menu_mode && session.ansi_database && session.ansi_warn && warned(0)) {
    std::string line = std::string("SQLSTATE = ") + sqli_thread_sqlstate() + "\n";
    show_upper_line(line.c_str());
  }
  // Only a connection state of "never" changes here, so a state set in another way is kept.
  if (refresh_server_info() == 0 && session.connection_state == CONNECTION_NEVER)
    session.connection_state = CONNECTION_IMPLICIT;
  return result;
}

namespace {
// A catalog prefix "db:" or "db@server:" whose parts are identifiers.
bool prefix_is_identifiers(const char* prefix) {
  // The prefix becomes part of the statement's text, where a parameter cannot stand, so its form
  // is checked first. An empty one is accepted and names no database. For "db@server:" the colon
  // is removed, then "db" and "server" are checked one by one; a path or a double slash is
  // refused.
  std::size_t n = std::strlen(prefix);
  if (n == 0) return true;
  if (prefix[n - 1] != ':') return false;
  std::string designation(prefix, n - 1);
  char server[129] = "", database[129] = "", checked[129];
  int path_flag = 0, double_slash = 0;
  if (dbname_split(designation.c_str(), server, sizeof server, database, sizeof database,
                   &path_flag, &double_slash) != 0 ||
      path_flag || double_slash)
    return false;
  if (ident_check(database, nullptr, checked, sizeof checked) != 0) return false;
  return !server[0] || ident_check(server, nullptr, checked, sizeof checked) == 0;
}
}  // namespace

// Stores the table's id in *id only when a row was fetched. The owner is matched with LIKE, so it
// may be a pattern, while the table name must be equal.
int find_table_id(int32_t* id, const char* prefix, const char* owner, const char* table) {
  if (!prefix_is_identifiers(prefix)) {
    show_error(MSG_SYNTAX_ERROR);
    return -1;
  }
  std::string text = std::string("select tabid from ") + prefix +
                     "quorvane.systables where owner like ? and tabname = ?;";
  if (tool_sql.prepare("findstmtid", text.c_str()) != 0) {
    show_sql_error_line();
    return -1;
  }
  // A BEGIN WORK that fails (a database without a log) leaves the look-up to
  // run without a transaction; the OPEN's status is the one that counts.
  bool begun = false;
  const bool declared = tool_sql.declare("findcursor", "findstmtid") == 0;
  if (declared) begun = tool_sql.begin_work() == 0;
  if (declared) {
    const char* values[2] = {owner, table};
    if (tool_sql.open("findcursor", values, 2) == 0) {
      int32_t tabid = 0;
      if (fetch_single("findcursor", SQLI_H_LONG, &tabid, sizeof tabid) == 0) *id = tabid;
    }
  }
  if (sqli_ca.code == 0) {
    // Commits only a transaction begun here; one that was already open when BEGIN WORK failed is
    // left to its owner.
    if (begun) tool_sql.commit();
    tool_sql.close("findcursor");
    tool_sql.free_cursor("findcursor");
    return 0;
  }
  show_error(sqli_ca.code);
  return -1;
}
