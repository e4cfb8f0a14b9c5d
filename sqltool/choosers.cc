// The choosers of menu mode: a prompt record's label and the screen
// library's pick list over the names of the server or the catalog, in which
// the user moves to a name or types one.
#include <cstring>
#include <string>
#include <vector>

#include "screen/screen.h"
#include "sqlclient/sqlclient.h"
#include "sqltool/info_internal.h"
#include "sqltool/sqltool.h"

namespace {
constexpr int32_t MSG_NO_DATABASE_LIST = -329;
constexpr int32_t DBLIST_NAMES = 512;
constexpr int32_t DBLIST_ROOM = 19456;

bool take_first_answer(char* answer, std::size_t size) {
  if (!session.first_answer) return false;
  answer[0] = '\0';
  std::strncat(answer, session.first_answer, size - 1);
  session.first_answer = nullptr;
  return true;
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

int choose_database(char* answer) {
  if (take_first_answer(answer, PICK_FIELD_SIZE)) return 0;
  int shown = show_working_notice();
  std::vector<char*> names(DBLIST_NAMES);
  std::vector<char> text(DBLIST_ROOM);
  int32_t count = 0;
  int rc = sqli_dblist(&count, names.data(), DBLIST_NAMES, text.data(), DBLIST_ROOM);
  if (rc != 0 && sqli_ca.code != MSG_NO_DATABASE_LIST) show_sql_error();
  if (shown) clear_message_lines();
  if (refresh_server_info() == 0 && session.connection_state == 0) session.connection_state = 3;
  std::vector<std::string> list;
  if (rc == 0)
    for (int32_t i = 0; i < count && i < DBLIST_NAMES; ++i) list.emplace_back(names[i]);
  char picked[PICK_FIELD_SIZE] = "";
  if (list.empty()) {
    rc = prompt_last_line(PROMPT_DATABASE, picked, 1);
  } else {
    rc = pick_name(PROMPT_DATABASE, list, picked);
  }
  if (rc == 0 && picked[0]) std::strcpy(answer, picked);
  clear_work_area();
  return rc != 0 ? rc : (answer[0] ? 0 : -1);
}

int choose_table(tool_prompt_id prompt, std::string* out) {
  char answer[PICK_FIELD_SIZE] = "";
  if (take_first_answer(answer, sizeof answer)) {
    *out = answer;
    return 0;
  }
  clear_work_area();
  std::vector<std::string> catalog_tables, user_tables;
  if (list_tables(&catalog_tables, &user_tables) != 0) return -1;
  int rc = user_tables.empty() ? prompt_last_line(prompt, answer, 1)
                               : pick_name(prompt, user_tables, answer);
  if (rc != 0) return rc;
  *out = answer;
  return answer[0] ? 0 : -1;
}
