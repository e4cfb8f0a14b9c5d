// The tool's connections and current database: connect, disconnect, switch
// and refresh, opening and closing a database, ending the session's
// connection, and the CREATE DATABASE text of the create dialog.
#include <cstring>
#include <string>

#include "messages/message_numbers.h"
#include "oslib/oslib.h"
#include "platform/platform.h"
#include "screen/screen.h"
#include "sqlclient/sqlclient.h"
#include "sqltool/dispatch.h"
#include "sqltool/execution.h"
#include "sqltool/sqltool.h"
#include "sqltool/statement_calls.h"
#include "values/identifiers.h"

namespace {
// The value of what that makes end_work_then disconnect. Another value, such as the 3 from
// close_database, means closing the database.
constexpr int WHAT_DISCONNECT = 2;

// Set when end_work_then rolled open work back.
bool work_rolled_back = false;

bool broken(int32_t code) { return code == MSG_CONNECTION_ENDED || code == MSG_CONNECTION_BROKEN; }

// Clears what is known of the current server and database. connection_state is left to the caller,
// as the right value differs between callers.
void forget_database() {
  session.current_server[0] = '\0';
  session.current_database[0] = '\0';
  session.ansi_database = 0;
  session.transaction_open = 0;
  session.implicit_transaction = 0;
}

// The first word of text, quotes removed, into out of size bytes; false
// when it does not fit.
bool take_word(const char* text, char* out, std::size_t size, int strip_quotes) {
  std::string word;
  if (!copy_whole_word(text, &word, size, strip_quotes, nullptr)) return false;
  std::memcpy(out, word.c_str(), word.size() + 1);
  return true;
}

// Leaves the result in the shared path_buffer, as an empty string when there is no database name
// or the search fails.
void find_database_directory(const char* database) {
  if (!database[0] || os_path_search(session.command_path, database, ".dbs", path_buffer) != 0)
    path_buffer[0] = '\0';
}
}  // namespace

int refresh_server_info() {
  const char* server = nullptr;
  char kind = 0;
  // After a broken connection the client is not asked for its server names; the session's last
  // codes already show that the connection is gone.
  bool lost = (broken(sqli_ca.code) || broken(session.last_code)) &&
              session.connection_state >= CONNECTION_EXPLICIT;
  if (lost || tool_sql.server_names(&server, &kind) != 0) {
    forget_database();
    // CONNECTION_NEVER is kept, because the chooser's database list tests for it to mark the first
    // connection as implicit.
    if (session.connection_state != CONNECTION_NEVER)
      session.connection_state = CONNECTION_NONE_CURRENT;
    return -1;
  }
  pw_copy_name(session.current_server, sizeof session.current_server, server);
  session.full_server = kind != 's';
  return 0;
}

// Splits a target into server and database: 'stores@qvlocal' gives qvlocal and stores. With
// quote_rule set, the target must be one quoted string or the word default; anything else returns
// -1.
int split_connect_target(const char* text, char* server, std::size_t server_size, char* database,
                         std::size_t database_size, int quote_rule) {
  if (quote_rule && !word_match(text, "default")) {
    std::size_t n = std::strlen(text);
    while (n > 0 && tool_is_space_at(text + n - 1)) --n;
    char quote = text[0];
    // The length test refuses a lone quote and also keeps n - 2 below from wrapping round.
    if (n < 2 || (quote != '\'' && quote != '"') || text[n - 1] != quote) return -1;
    // One quoted string: no quote of its kind inside.
    if (std::memchr(text + 1, quote, n - 2) != nullptr) return -1;
  }
  std::string word;
  copy_whole_word(text, &word, SIZE_MAX, 1, nullptr);
  int path_flag = 0, double_slash = 0;
  return dbname_split(word.c_str(), server, static_cast<int>(server_size), database,
                      static_cast<int>(database_size), &path_flag, &double_slash);
}

// Checks the target, ends the old connection if asked to, connects, and then rebuilds the
// session's state from the result. quiet suppresses most messages, but not those for a user given
// with default or for a failed disconnect.
int connect_to(const char* target, const char* user, const char* password, int quiet, int replace) {
  if (!target) return -1;
  show_working_notice();
  char server[129] = "", database[129] = "";
  bool to_default = word_match(target, "default");
  if (to_default) {
    if ((user && user[0]) || (password && password[0])) {
      show_error(MSG_SYNTAX_ERROR);
      return -1;
    }
  } else if (split_connect_target(target, server, sizeof server, database, sizeof database, 1) !=
             0) {
    if (!quiet) show_error(MSG_SYNTAX_ERROR);
    return -1;
  }
  // This comes after the target's syntax check, so a mistyped target keeps the old connection. A
  // connect that fails later leaves the old one already closed.
  if (replace && session.connection_state >= CONNECTION_EXPLICIT &&
      disconnect_current(nullptr, 1, 0) != 0)
    return -1;
  // Empty strings count as not given, and a password without a user is dropped.
  const char* u = user && user[0] ? user : nullptr;
  const char* p = u && password && password[0] ? password : nullptr;
  if (to_default) {
    tool_sql.connect(nullptr, u, p);
  } else {
    std::string word;
    copy_whole_word(target, &word, SIZE_MAX, 1, nullptr);
    tool_sql.connect(word.c_str(), u, p);
  }
  // Both values are copied now, since refresh_server_info calls the client again and may change
  // sqli_ca. The code is put back before show_sql_error reads it.
  int32_t code = sqli_ca.code;
  bool ansi = sqli_ca.warn[2] == 'W';
  refresh_server_info();
  if (code < 0) {
    sqli_ca.code = code;
    if (!quiet) show_sql_error();
    show_header_line(0);
    return -1;
  }
  // Set after the refresh, which may itself have put connection_state to CONNECTION_NONE_CURRENT.
  session.connection_state = CONNECTION_EXPLICIT;
  session.ansi_database = ansi;
  if (ansi) session.implicit_transaction = 1;
  pw_copy_name(session.current_database, sizeof session.current_database, database);
  find_database_directory(database);
  session.transaction_open = 0;
  if (!quiet) show_message(ui_text(MSG_CONNECTED), session.menu_mode);
  show_header_line(0);
  return 0;
}

// Ends one connection or all of them. A null or empty name means the current one. On failure the
// session's server and database stay as they were.
int disconnect_named(const char* name, int quiet, int announce) {
  if (!quiet && session.ansi_database && session.implicit_transaction) {
    tool_sql.commit();
    session.implicit_transaction = 0;
    show_statement_message(800 + SQLI_TYPE_COMMIT, sqli_ca.errd[2]);
  }
  char word[129] = "";
  if (name && !take_word(name, word, sizeof word, 1)) {
    show_error(MSG_NAME_TOO_LONG);
    return -1;
  }
  bool current = !word[0] || word_match(word, "current");
  if (current)
    tool_sql.disconnect(nullptr);
  else if (word_match(word, "default"))
    tool_sql.disconnect("default");
  else if (word_match(word, "all"))
    tool_sql.disconnect("all");
  else
    tool_sql.disconnect(word);
  // disconnect_current reads this to tell open work from other failures.
  session.last_code = sqli_ca.code;
  if (sqli_ca.code < 0) {
    if (!quiet) show_sql_error();
    return -1;
  }
  forget_database();
  session.connection_state = CONNECTION_NONE_CURRENT;
  if (announce) show_message(ui_text(MSG_DISCONNECTED), session.menu_mode);
  show_header_line(0);
  return 0;
}

// Disconnects, and when open work stands in the way passes on to end_work_then, which settles the
// work and tries again.
int disconnect_current(const char* name, int quiet, int announce) {
  if (session.ansi_warn && !session.transaction_open) exec_statement("commit work", 1);
  // A name that is too long fails before disconnect_named sets last_code; an old code left there
  // could be taken for open work.
  session.last_code = 0;
  if (disconnect_named(name, quiet, announce) == 0) return 0;
  if (session.last_code == MSG_BAD_TRANSACTION_STATE) return end_work_then(WHAT_DISCONNECT);
  // Without quiet, disconnect_named has already shown the error.
  if (quiet) show_sql_error();
  return -1;
}

// state is the connection_state to record on success. The server name is refreshed after a failure
// too, so the session shows what the client really has.
int set_connection_to(const char* name, int state) {
  char word[129] = "";
  if (!take_word(name, word, sizeof word, 1) || !word[0]) {
    show_error(MSG_SYNTAX_ERROR);
    return -1;
  }
  int result = 0;
  if (tool_sql.set_connection(word_match(word, "default") ? "default" : word) == 0) {
    session.connection_state = state;
  } else {
    show_sql_error();
    result = -1;
  }
  refresh_server_info();
  return result;
}

int close_if_connected() {
  exec_statement("Close database", 1);
  if (sqli_ca.code == MSG_NO_DATABASE) return 0;
  if (session.connection_state <= CONNECTION_NONE_CURRENT) show_sql_error();
  return -1;
}

// Settles the work that blocked a disconnect or close. In menu mode the user chooses between
// commit and rollback; elsewhere an open transaction is rolled back with messages.
int end_work_then(int what) {
  if (session.menu_mode) {
    // The user ends the open work; the interrupt key keeps it and stays.
    scr_clear_line(LINES - 1, 0);
    if (ask_commit_or_rollback() == -1) return -1;
    if (what == WHAT_DISCONNECT) return disconnect_named("current", 1, 1);
    return exec_statement("Close database", 1);
  }
  if (session.transaction_open) {
    show_error(what == WHAT_DISCONNECT ? MSG_BAD_TRANSACTION_STATE : MSG_TRANSACTION_NOT_ENDED);
    show_error(MSG_TRANSACTION_ROLLED_BACK);
    exec_statement("rollback work", 1);
    session.transaction_open = 0;
    // end_session_connection reads this to make the session's end fail, even though the disconnect
    // itself succeeds.
    work_rolled_back = true;
    // The statement that asked for the end goes on; a close leaves the
    // database open.
    if (what == WHAT_DISCONNECT) return disconnect_named("current", 1, 0);
    return 0;
  }
  // The session knows of no transaction, yet the server refused: the work is committed and the
  // request repeated.
  exec_statement("commit work", 1);
  if (what == WHAT_DISCONNECT) return disconnect_named("current", 0, 1);
  return exec_statement("Close database", 0);
}

// Returns 0 when nothing is connected. An explicit connection is disconnected directly; an
// implicit one has its database closed first.
int end_session_connection() {
  if (refresh_server_info() != 0) return 0;
  // Cleared here so that a rollback from an earlier disconnect in the session does not count
  // against this end.
  work_rolled_back = false;
  int result = 0;
  switch (session.connection_state) {
    case CONNECTION_EXPLICIT:
      result = disconnect_current("current", 1, 0);
      break;
    case CONNECTION_IMPLICIT:
      result = close_database(0);
      // The disconnect is tried even if the close failed, and the close's own result is kept.
      if (disconnect_named("current", 1, 0) != 0 && result == 0) result = -1;
      break;
    default:
      return 0;
  }
  // Work rolled back at the end was lost: the session's end fails.
  if (work_rolled_back) {
    session.last_code = MSG_TRANSACTION_ROLLED_BACK;
    result = -1;
  }
  return result;
}

int open_database(const char* name) {
  if (!name || !name[0]) return -1;
  // The name goes between single quotes of the statement.
  if (std::strchr(name, '\'') || std::strlen(name) >= sizeof session.current_database) {
    show_error(MSG_BAD_DATABASE_NAME);
    return -1;
  }
  std::string text = std::string("Database '") + name + "'";
  return exec_statement(text.c_str(), 0);
}

// With no current database known this does nothing and succeeds, unless force is set.
int close_database(int force) {
  if (!session.current_database[0] && !force) return 0;
  if (session.ansi_warn && !session.transaction_open) exec_statement("commit work", 1);
  session.last_code = 0;
  if (exec_statement("close database", 1) == 0) return 0;
  if (session.last_code == MSG_TRANSACTION_NOT_ENDED) return end_work_then(3);
  show_sql_error();
  return -1;
}

// Returns the message number of a refused option without showing it, and leaves text unchanged
// then. The checks keep the parts inside their places in the statement: no single quote in the
// name, no double quote in the log file, and an identifier for the unquoted dbspace.
int create_database_text(const create_db_options& o, int full_server, std::string* text) {
  if (o.name.empty() || o.name.find('\'') != std::string::npos) return MSG_BAD_DATABASE_NAME;
  char checked[129];
  if (!o.dbspace.empty() && ident_check(o.dbspace.c_str(), nullptr, checked, sizeof checked) != 0)
    return MSG_SYNTAX_ERROR;
  if (o.log_file.find('"') != std::string::npos) return MSG_SYNTAX_ERROR;
  *text = "create database '" + o.name + "' ";
  if (!o.dbspace.empty()) *text += "in " + o.dbspace;
  // ansi has no effect while log_mode is 0, and on a full server it wins over buffered. Name db,
  // dbspace rootdbs and log_mode 2 without ansi give: create database 'db' in rootdbs with
  // buffered log.
  if (o.log_mode != 0) {
    if (full_server) {
      *text += " with ";
      *text += o.ansi ? " log mode ansi " : o.log_mode == 2 ? " buffered log " : " log ";
    } else {
      *text += " with log in \"" + o.log_file + "\"";
      if (o.ansi) *text += " mode ansi ";
    }
  }
  return 0;
}

int build_create_database(const create_db_options& o) {
  std::string text;
  if (int32_t refused = create_database_text(o, session.full_server, &text); refused != 0) {
    show_error(refused);
    return -1;
  }
  show_working_notice();
  int result = exec_statement(text.c_str(), 0);
  // After a failure the message lines are left alone, so that an error shown there stays readable.
  if (result == 0) clear_message_lines();
  return result;
}
