// The Database and Connection menus, the CREATE DATABASE dialog and the
// menu-mode questions of statement execution.
#include <cstring>
#include <string>
#include <vector>

#include "messages/message_numbers.h"
#include "screen/screen.h"
#include "sqlclient/sqlclient.h"
#include "sqltool/sqltool.h"

namespace {
constexpr int32_t UI_DATABASE_CLOSED = 32419;
constexpr int NAME_LIMIT = 18;
constexpr int32_t MSG_BAD_DATABASE_NAME = -354;

// The first answer once, else a prompt on the last line: 0, -2 when
// interrupted, -1 when the answer is empty.
int read_answer(tool_prompt_id prompt, char* answer, int echo) {
  answer[0] = '\0';
  if (session.first_answer) {
    std::strncat(answer, session.first_answer, PROMPT_ANSWER_SIZE - 1);
    session.first_answer = nullptr;
  } else if (prompt_last_line(prompt, answer, echo) == -2) {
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

void log_mode_menu(create_db_options* o) {
  for (;;) {
    int current = o->ansi ? 4 : o->log_mode + 1;
    switch (choose_menu_item(tool_menu(MENU_LOG_MODE), current)) {
      case 1: o->log_mode = 0, o->ansi = 0; break;
      case 2: o->log_mode = 1, o->ansi = 0; break;
      case 3: o->log_mode = 2, o->ansi = 0; break;
      case 4: o->log_mode = 1, o->ansi = 1; break;
      case 5: case SCR_KEY_INTERRUPT: return;
      default: continue;
    }
    if (script_pending_key() == 0) return;
  }
}

void log_file_menu(create_db_options* o, int ansi) {
  char answer[PROMPT_ANSWER_SIZE] = "";
  tool_prompt_id prompt = o->log_file.empty() ? PROMPT_LOG_FILE : PROMPT_CHANGE_LOG_FILE;
  std::strncat(answer, o->log_file.c_str(), sizeof answer - 1);
  if (prompt_last_line(prompt, answer, 1) == -2) return;
  o->log_file = answer;
  o->log_mode = 1;
  o->ansi = ansi;
}

// 0 ends the dialog, -1 stays in it.
int create_database_exit_menu(const create_db_options& o) {
  switch (choose_menu_item(tool_menu(MENU_EXIT_CREATE_DB), 1)) {
    case 1:
      if (!session.full_server && o.log_file.empty() && (o.ansi || o.log_mode)) {
        show_error(o.ansi ? -32408 : -375);
        return -1;
      }
      clear_message_lines();
      build_create_database(o);
      return 0;
    case 2: return 0;
    default: return -1;
  }
}

void create_database_dialog() {
  create_db_options o;
  char answer[PROMPT_ANSWER_SIZE];
  for (;;) {
    if (read_answer(PROMPT_SERVER_NAME, answer, 1) != 0) return;
    char server[129], database[129];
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
  ring_menu* m = tool_menu(session.full_server ? MENU_CREATE_FULL_DB : MENU_CREATE_FILE_DB);
  int choice = 1;
  for (;;) {
    int got = choose_menu_item(m, choice);
    if (got >= 1 && got <= 3) choice = got;
    if (got == SCR_KEY_INTERRUPT) return;
    if (got == 3) {
      if (create_database_exit_menu(o) == 0) break;
    } else if (got == 1 && session.full_server) {
      char dbspace[PROMPT_ANSWER_SIZE] = "";
      std::strncat(dbspace, o.dbspace.c_str(), sizeof dbspace - 1);
      if (prompt_last_line(PROMPT_DBSPACE, dbspace, 1) == 0) o.dbspace = dbspace;
    } else if (got == 2 && session.full_server) {
      log_mode_menu(&o);
    } else if (got == 1) {
      log_file_menu(&o, 0);
    } else if (got == 2) {
      log_file_menu(&o, 1);
    }
  }
  show_header_line(0);
}

void drop_database() {
  char answer[PROMPT_ANSWER_SIZE];
  if (read_answer(PROMPT_DROP_DATABASE, answer, 1) != 0) return;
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
        if (close_database(0) == 0) choose_and_open_database();
        break;
      case 2:
        if (close_database(0) == 0) create_database_dialog();
        break;
      case 3:
        if (session.current_database[0] || choose_and_open_database() == 0) database_info_menu();
        break;
      case 4: drop_database(); break;
      case 5:
        if (close_database(1) == 0) show_bottom_line(ui_text(UI_DATABASE_CLOSED));
        break;
      case 6: return;
    }
  } while (menu_loop_goes_on(scripted));
}

void connection_menu() {
  ring_menu* m = tool_menu(MENU_CONNECTION);
  int choice = 1, scripted = 0;
  do {
    int got = menu_turn(m, &choice, 3, &scripted);
    if (got == 1) {
      connect_dialog();
    } else if (got == 2) {
      if (choose_menu_item(tool_menu(MENU_DISCONNECT), 1) == 1) disconnect_current("current", 0, 1);
    } else if (got == 3) {
      return;
    }
  } while (menu_loop_goes_on(scripted));
}

// Server, then user and a hidden password. The password goes to the client
// only and is wiped afterwards.
int connect_dialog() {
  char server[PROMPT_ANSWER_SIZE];
  if (read_answer(PROMPT_SERVER, server, 1) != 0) return -1;
  if (std::strchr(server, '\'')) return show_error(MSG_BAD_DATABASE_NAME), -1;
  std::string target = std::string("'") + (std::strchr(server, '@') ? "" : "@") + server + "'";
  char user[PROMPT_ANSWER_SIZE] = "", password[PROMPT_ANSWER_SIZE] = "";
  if (prompt_last_line(PROMPT_USER, user, 1) == -2) return -2;
  if (user[0] && prompt_last_line(PROMPT_CONNECT_PASSWORD, password, 0) == -2) return -2;
  int rc = connect_to(target.c_str(), user[0] ? user : nullptr, user[0] ? password : nullptr, 0, 0);
  explicit_bzero(password, sizeof password);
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

namespace {
// The lines of the session report, each indented by three blanks.
std::vector<std::string> session_report() {
  const char* server = nullptr;
  const char* host = nullptr;
  char kind = 0;
  if (sqli_server_names(&server, &host, &kind) != 0) {
    close_if_connected();
    server = nullptr;
  }
  sqli_server_props_record props{};
  if ((session.connection_state == 2 || session.connection_state == 3) && server)
    if (sqli_server_props(&props) != 0) props = {};
  const std::string indent = "   ";
  std::vector<std::string> lines = {ui_text(32371)};
  if (!server || !server[0]) {
    lines.push_back(indent + ui_text(32373));
    lines.emplace_back();
    return lines;
  }
  lines.push_back(indent + server);
  lines.push_back(indent + ui_text(props.flags1 & 0x1 ? 32369 : 32370));
  if (host && host[0]) lines.push_back(indent + ui_text(32374) + host);
  const struct {
    int32_t* word;
    int32_t bit;
    int32_t text;
  } features[] = {{&props.flags1, 0x2, 32372}, {&props.flags1, 0x4, 32377},
                  {&props.flags1, 0x8, 32428}, {nullptr, 0, 32429},
                  {&props.flags2, 0x20, 32430}, {&props.flags2, 0x40, 32431},
                  {nullptr, 0, 32378},          {&props.flags2, 0x4, 32379},
                  {&props.flags2, 0x8, 32383},  {&props.flags2, 0x10, 32384}};
  for (const auto& f : features) {
    if (!f.word) {
      lines.emplace_back();
      lines.push_back(ui_text(f.text));
    } else if (*f.word & f.bit) {
      lines.push_back(indent + ui_text(f.text));
    }
  }
  return lines;
}
}  // namespace

// The report on the work area, paged; Restart shows it again from the top.
void show_session_info() {
  std::vector<std::string> lines = session_report();
  tool_output.page_length = LINES - 6;
  do {
    tool_output.paging_state = 0;
    reset_page();
    new_lines(1);  // a fresh page: the work area cleared
    for (const std::string& line : lines) {
      if (tool_output.paging_state != 0) break;
      put_text(line.c_str());
      new_lines(1);
    }
    flush_output();
  } while (tool_output.paging_state == 1);
  tool_output.paging_state = 0;
}
