// The Database and Connection menus, the CREATE DATABASE dialog and the
// menu-mode questions of statement execution.
#include <strings.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "messages/message_numbers.h"
#include "screen/screen.h"
#include "sqlclient/sqlclient.h"
#include "sqltool/dispatch.h"
#include "sqltool/execution.h"
#include "sqltool/info_internal.h"
#include "sqltool/sqltool.h"

namespace {
constexpr int NAME_LIMIT = 18;

// The first answer once, else a prompt on the last line, asked again after a
// refused answer: 0, -2 when interrupted, -1 when the answer is empty.
int read_answer(tool_prompt_id prompt, char* answer, int echo, bool refused) {
  answer[0] = '\0';
  if (session.first_answer) {
    std::strncat(answer, session.first_answer, PROMPT_ANSWER_SIZE - 1);
    session.first_answer = nullptr;
  } else if ((refused ? prompt_last_line_again(prompt, answer, echo)
                      : prompt_last_line(prompt, answer, echo)) == -2) {
    return -2;
  }
  return answer[0] ? 0 : -1;
}

int choose_menu_item(ring_menu* m, int current) {
  menu_set_current(m, current);
  menu_draw(m);
  int scripted = 0;
  return menu_choose_scripted(m, &scripted);
}

// The part of a database name after its last "/" is an identifier.
bool database_name_passes(const char* database) {
  const char* base = std::strrchr(database, '/');
  return check_name(base ? base + 1 : database, NAME_LIMIT) == 0;
}

// The log menus leave after a choice, or on the interrupt key.
void log_mode_menu(create_db_options* o) {
  for (;;) {
    int current = o->ansi ? 4 : o->log_mode + 1;
    switch (choose_menu_item(tool_menu(MENU_LOG_MODE), current)) {
      case 1: o->log_mode = 0, o->ansi = 0; return;
      case 2: o->log_mode = 1, o->ansi = 0; return;
      case 3: o->log_mode = 2, o->ansi = 0; return;
      case 4: o->log_mode = 1, o->ansi = 1; return;
      case 5: case SCR_KEY_INTERRUPT: return;
      default: continue;
    }
  }
}

// The log file of the file-based engine, asked with the current one offered;
// an interrupted prompt changes nothing.
void ask_log_file(create_db_options* o) {
  char answer[PROMPT_ANSWER_SIZE] = "";
  tool_prompt_id prompt = o->log_file.empty() ? PROMPT_LOG_FILE : PROMPT_CHANGE_LOG_FILE;
  std::strncat(answer, o->log_file.c_str(), sizeof answer - 1);
  if (prompt_last_line(prompt, answer, 1) == -2) return;
  o->log_file = answer;
  o->log_mode = 1;
}

void log_file_menu(create_db_options* o) {
  for (;;) {
    switch (choose_menu_item(tool_menu(MENU_LOG_ON_OFF), o->log_mode ? 2 : 1)) {
      case 1: o->log_mode = 0, o->ansi = 0, o->log_file.clear(); return;
      case 2: ask_log_file(o); return;
      case SCR_KEY_INTERRUPT: return;
      default: continue;
    }
  }
}

void ansi_mode_menu(create_db_options* o) {
  for (;;) {
    switch (choose_menu_item(tool_menu(MENU_ANSI_ON_OFF), o->ansi ? 2 : 1)) {
      case 1: o->ansi = 0, o->log_mode = 0; return;
      case 2:
        o->ansi = 1, o->log_mode = 1;
        ask_log_file(o);
        return;
      case SCR_KEY_INTERRUPT: return;
      default: continue;
    }
  }
}

// The dbspace for IN, offered from the options' one or the root dbspace.
void choose_create_dbspace(create_db_options* o) {
  std::string start = o->dbspace;
  if (start.empty()) root_dbspace_name(&start);
  std::string chosen;
  if (choose_dbspace(start.c_str(), &chosen) == 0) o->dbspace = chosen;
}

// The current connection given up for the default one, the implicit
// connection with no database.
void back_to_default_connection() { set_connection_to("default", CONNECTION_IMPLICIT); }

// 0 ends the dialog, -1 stays in it; *created tells whether the statement
// was sent.
int create_database_exit_menu(create_db_options* o, bool* created) {
  switch (choose_menu_item(tool_menu(MENU_EXIT_CREATE_DB), 1)) {
    case 1:
      if (!session.full_server && o->log_file.empty() && (o->ansi || o->log_mode)) {
        show_error(o->ansi ? -32408 : -375);
        return -1;
      }
      if (o->connected_for_create) {
        // The statement names the database's server: it runs on the default
        // connection.
        disconnect_named("current", 1, 0);
        back_to_default_connection();
      } else if (session.full_server) {
        exec_statement("close database", 1);  // leaves the monitoring database
      }
      clear_message_lines();
      *created = true;
      return build_create_database(*o);
    case 2: return 0;
    default: return -1;
  }
}

// The target that names only a server, for connect_to.
std::string server_target(const char* server) { return std::string("\"@") + server + "\""; }

// Reaches the server of the new database's name: 0 when connected.
int reach_server(create_db_options* o, const char* server) {
  bool other_server = server[0] && std::strcmp(server, session.current_server) != 0;
  switch (session.connection_state) {
    case CONNECTION_NEVER:
      exec_statement("Close database", 1);
      if (sqli_ca.code != MSG_NO_DATABASE) {
        show_sql_error();
        break;  // to the connect step
      }
      if (!other_server) return 0;
      o->connected_for_create = 1;
      break;
    case CONNECTION_NONE_CURRENT:
      break;
    default: {
      if (!other_server) return 0;
      int replace = session.connection_state == CONNECTION_EXPLICIT;
      if (connect_to(server_target(server).c_str(), nullptr, nullptr, 0, replace) != 0) return -1;
      o->connected_for_create = 1;
      return 0;
    }
  }
  if (!server[0] && !o->connected_for_create) return connect_to("default", nullptr, nullptr, 0, 1);
  return connect_to(server_target(server).c_str(), nullptr, nullptr, 0, 0);
}

// The options' menus until Create or Discard.
void create_database_menus(create_db_options* o) {
  bool full = session.full_server != 0;
  if (full) open_dadevuvuz();
  ring_menu* m = tool_menu(full ? MENU_CREATE_FULL_DB : MENU_CREATE_FILE_DB);
  int choice = 1;
  bool created = false;
  for (;;) {
    int got = choose_menu_item(m, choice);
    if (got >= 1 && got <= 3) choice = got;
    if (got == SCR_KEY_INTERRUPT) break;
    if (got == 3) {
      if (create_database_exit_menu(o, &created) == 0) break;
    } else if (got == 1) {
      full ? choose_create_dbspace(o) : log_file_menu(o);
    } else if (got == 2) {
      full ? log_mode_menu(o) : ansi_mode_menu(o);
    }
  }
  // Nothing created: the monitoring database is not left open behind the
  // tool's back.
  if (full && !created) exec_statement("close database", 1);
  show_header_line(0);
}

void create_database_dialog() {
  create_db_options o;
  char answer[PROMPT_ANSWER_SIZE];
  char server[129], database[129];
  for (bool refused = false;; refused = true) {
    if (read_answer(PROMPT_SERVER_NAME, answer, 1, refused) != 0) return;
    std::string quoted = std::string("'") + answer + "'";
    if (split_connect_target(quoted.c_str(), server, sizeof server, database, sizeof database,
                             0) != 0)
      continue;
    if (std::strchr(answer, '\'')) {
      show_error(MSG_BAD_DATABASE_NAME);
      continue;
    }
    if (database_name_passes(database)) break;
  }
  o.name = answer;
  int shown = show_working_notice();
  if (reach_server(&o, server) == 0) {
    if (shown) clear_message_lines();
    if (refresh_server_info() == 0) create_database_menus(&o);
  }
  if (o.connected_for_create) back_to_default_connection();
}

void drop_database() {
  char answer[PICK_FIELD_SIZE] = "";
  if (choose_database_to_drop(answer) != 0) return;
  if (std::strchr(answer, '\'')) {
    show_error(MSG_BAD_DATABASE_NAME);
    return;
  }
  if (ask_yes_no() != 0) return;
  std::string text = std::string("Drop database '") + answer + "'";
  exec_statement(text.c_str(), 0);
}
}  // namespace

int choose_and_open_database() {
  char answer[PICK_FIELD_SIZE] = "";
  if (choose_database(answer) != 0) return -1;
  return open_database(answer);
}

void database_menu() {
  ring_menu* m = tool_menu(MENU_DATABASE);
  int choice = 1, scripted = 0;
  do {
    int got = menu_turn(m, &choice, 6, &scripted);
    switch (got) {
      case 1:
        if (close_database(0) == 0) {
          show_header_line(0);  // the closed database is gone from it
          choose_and_open_database();
        }
        break;
      case 2:
        if (close_database(0) == 0) {
          show_header_line(0);
          create_database_dialog();
        }
        break;
      case 3:
        if (session.current_database[0] || choose_and_open_database() == 0) database_info_menu();
        break;
      case 4: drop_database(); break;
      case 5:
        if (close_database(1) == 0) show_bottom_line(ui_text(MSG_DATABASE_CLOSED));
        break;
      case 6: return;
    }
  } while (menu_loop_goes_on(scripted));
}

// Stays for the keyboard when the keystroke script is used up: only its Exit
// item leaves it.
void connection_menu() {
  ring_menu* m = tool_menu(MENU_CONNECTION);
  int choice = 1, scripted = 0;
  for (;;) {
    int got = menu_turn(m, &choice, 3, &scripted);
    if (got == 1) {
      connect_dialog();
    } else if (got == 2) {
      if (choose_menu_item(tool_menu(MENU_DISCONNECT), 1) == 1) disconnect_current("current", 0, 1);
    } else if (got == 3) {
      return;
    }
  }
}

// Server, then user and a hidden password. The password goes to the client
// only and is wiped afterwards.
int connect_dialog() {
  char server[PICK_FIELD_SIZE] = "";
  std::string target;
  if (session.first_answer) {
    std::strncat(server, session.first_answer, sizeof server - 1);
    session.first_answer = nullptr;
  } else {
    std::vector<std::string> servers = list_servers();
    if (pick_name(PROMPT_SERVER, servers, server) == -2) return -2;
    if (std::find(servers.begin(), servers.end(), std::string(server)) != servers.end())
      target = std::string("'@") + server + "'";
  }
  if (!server[0]) return -1;
  char user[PROMPT_ANSWER_SIZE] = "", password[PROMPT_ANSWER_SIZE] = "";
  if (prompt_last_line(PROMPT_USER, user, 1) == -2) return -2;
  if (user[0] && prompt_last_line(PROMPT_CONNECT_PASSWORD, password, 0) == -2) return -2;
  show_working_notice();
  if (target.empty()) {
    if (strcasecmp(server, "default") == 0) {
      target = "default";
    } else if (std::strchr(server, '\'')) {
      explicit_bzero(password, sizeof password);
      return show_error(MSG_BAD_DATABASE_NAME), -1;
    } else {
      target = std::string("'") + server + "'";
    }
  }
  int rc = connect_to(target.c_str(), user[0] ? user : nullptr, user[0] ? password : nullptr, 0, 1);
  explicit_bzero(password, sizeof password);
  // Connected to a server alone: the database is chosen next.
  if (rc == 0 && !session.current_database[0]) {
    clear_work_area();
    choose_and_open_database();
  }
  return rc;
}

int ask_commit_or_rollback() {
  for (;;) {
    int got = choose_menu_item(tool_menu(MENU_COMMIT), 1);
    if (got == SCR_KEY_INTERRUPT) return -1;
    int rc;
    if (got == 1)
      rc = sqli_commit();
    else if (got == 2)
      rc = sqli_rollback();
    else
      continue;
    if (rc != 0) return show_sql_error(), -1;
    session.transaction_open = 0;
    return 0;
  }
}
