// The choosers of menu mode: a prompt record's label and the screen
// library's pick list over the names of the server or the catalog, in which
// the user moves to a name or types one.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "messages/message_numbers.h"
#include "screen/screen.h"
#include "sqlclient/sqlclient.h"
#include "sqltool/dispatch.h"
#include "sqltool/info_internal.h"
#include "sqltool/sqltool.h"

namespace {
constexpr int32_t DBLIST_NAMES = 512;
constexpr int32_t DBLIST_ROOM = 19456;

bool take_first_answer(char* answer, std::size_t size) {
  if (!session.first_answer) return false;
  answer[0] = '\0';
  std::strncat(answer, session.first_answer, size - 1);
  session.first_answer = nullptr;
  return true;
}

// A pick over names starting from start: 0 with the name in out, -2 when
// interrupted or nothing was chosen, -1 when the pick list refused.
int pick_into(tool_prompt_id prompt, const std::vector<std::string>& names, const char* start,
              std::string* out) {
  char answer[PICK_FIELD_SIZE] = "";
  if (start) std::strncat(answer, start, sizeof answer - 1);
  int rc = pick_name(prompt, names, answer);
  if (rc != 0) return rc == -2 ? -2 : -1;
  if (!answer[0]) return -2;
  *out = answer;
  return 0;
}

bool listed(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// The look-up of a typed (or, in an ANSI database, any) table name: 0 when
// it is accepted, 1 to pick again, -1 to end the chooser.
int check_table_name(const std::string& name, int mode) {
  char database[129], server[129], owner[129], table[129];
  split_object_name(name.c_str(), database, server, owner, table, sizeof table);
  std::string o = owner[0] ? owner : (session.ansi_database ? login_owner() : "%");
  std::string t = table;
  if (!catalog_parts_valid(database, server) || !object_name_part(o) || !object_name_part(t)) {
    show_error(MSG_STATEMENT_SYNTAX);
    return 1;
  }
  char type = ' ';
  int32_t tabid = find_table(database, server, &o, &t, &type);
  if (tabid > 0) {
    if ((mode == 1 || mode == 2) && database[0]) {
      show_error(MSG_DATABASE_PART_IN_NAME);
      return -1;
    }
    return 0;
  }
  bool own_status = (tabid >= -571 && tabid <= -568) || tabid == MSG_NO_CONNECT_PERMISSION;
  show_error(own_status ? tabid : MSG_TABLE_NOT_FOUND);
  return 1;
}
}  // namespace

int pick_name(tool_prompt_id prompt, const std::vector<std::string>& names, char* answer) {
  std::vector<const char*> pointers;
  for (const std::string& n : names) pointers.push_back(n.c_str());
  scr_clear_line(0, 0);
  scr_clear_line(1, 0);
  int32_t width = prompt_draw_label(0, 0, 1, 0, "", tool_prompt(prompt));
  int rc = pick_list(0, width, pointers.data(), static_cast<int32_t>(pointers.size()), answer,
                     PICK_FIELD_SIZE, answer[0] ? answer : nullptr, LINES - 8, 5, 1, LINES - 1, 0);
  clear_work_area();
  return rc;
}

namespace {
// The server's databases under the working notice: 0, or -1 after a failure
// other than -329 was shown. A first connection made by the list is the
// implicit one.
int fetch_database_list(std::vector<std::string>* names) {
  names->clear();
  int shown = show_working_notice();
  std::vector<char*> pointers(DBLIST_NAMES);
  std::vector<char> text(DBLIST_ROOM);
  int32_t count = 0;
  int rc = sqli_dblist(&count, pointers.data(), DBLIST_NAMES, text.data(), DBLIST_ROOM);
  if (rc != 0 && sqli_ca.code != MSG_DATABASE_NOT_FOUND) show_sql_error();
  if (shown) clear_message_lines();
  if (refresh_server_info() == 0 && session.connection_state == CONNECTION_NEVER)
    session.connection_state = CONNECTION_IMPLICIT;
  if (rc != 0) return -1;
  for (int32_t i = 0; i < count && i < DBLIST_NAMES; ++i) names->emplace_back(pointers[i]);
  return 0;
}

// The first answer, else a database of the server's list or, without one,
// a name typed on the last line.
int pick_database(tool_prompt_id prompt, char* answer) {
  if (take_first_answer(answer, PICK_FIELD_SIZE)) return 0;
  std::vector<std::string> list;
  fetch_database_list(&list);
  char picked[PICK_FIELD_SIZE] = "";
  int rc = list.empty() ? prompt_last_line(prompt, picked, 1) : pick_name(prompt, list, picked);
  if (rc == 0 && picked[0]) std::strcpy(answer, picked);
  clear_work_area();
  return rc != 0 ? rc : (answer[0] ? 0 : -1);
}
}  // namespace

int choose_database(char* answer) { return pick_database(PROMPT_DATABASE, answer); }

int choose_database_to_drop(char* answer) { return pick_database(PROMPT_DROP_DATABASE, answer); }

int choose_table(tool_prompt_id prompt, std::string* out, int mode) {
  char answer[PICK_FIELD_SIZE] = "";
  if (take_first_answer(answer, sizeof answer)) {
    *out = answer;
    return 0;
  }
  clear_work_area();
  std::vector<std::string> catalog_tables, user_tables;
  if (list_tables(&catalog_tables, &user_tables) != 0) return -1;
  if (catalog_tables.empty()) {
    show_error(MSG_TABLE_NOT_FOUND);
    return -1;
  }
  for (;;) {
    int rc = user_tables.empty() ? prompt_last_line(prompt, answer, 1)
                                 : pick_name(prompt, user_tables, answer);
    if (rc != 0 || !answer[0]) return -1;
    std::string name = answer;
    if (!session.ansi_database && (listed(user_tables, name) || listed(catalog_tables, name))) {
      *out = name;
      return 0;
    }
    int checked = check_table_name(name, mode);
    if (checked == 0) {
      *out = name;
      return 0;
    }
    if (checked < 0) return -1;
  }
}

int choose_procedure(std::string* out) {
  char answer[PICK_FIELD_SIZE] = "";
  if (take_first_answer(answer, sizeof answer)) {
    *out = answer;
    return answer[0] ? 0 : -2;
  }
  std::vector<std::string> names;
  if (list_procedures(&names) != 0) return -1;
  if (names.empty()) return -2;
  return pick_into(PROMPT_PROCEDURE, names, nullptr, out);
}

int choose_dbspace(const char* start, std::string* out) {
  char answer[PICK_FIELD_SIZE] = "";
  if (take_first_answer(answer, sizeof answer)) {
    *out = answer;
    return answer[0] ? 0 : -2;
  }
  clear_work_area();
  std::vector<std::string> names;
  if (list_dbspaces(&names, 1) != 0) return -1;
  return pick_into(PROMPT_DBSPACE, names, start, out);
}

int choose_trigger(const char* table, std::string* out) {
  char answer[PICK_FIELD_SIZE] = "";
  if (take_first_answer(answer, sizeof answer)) {
    *out = answer;
    return answer[0] ? 0 : -2;
  }
  clear_work_area();
  int shown = show_working_notice();
  std::vector<std::string> names;
  int rc = list_triggers(table, &names);
  if (shown) clear_message_lines();
  if (rc != 0) return -1;
  out->clear();
  if (names.empty()) return 0;
  return pick_into(PROMPT_TRIGGER, names, nullptr, out);
}
