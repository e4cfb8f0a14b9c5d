// The trigger display of the table-information menu and its chooser.
#include <cstring>
#include <string>
#include <vector>

#include "screen/screen.h"
#include "sqltool/info_internal.h"
#include "sqltool/sqltool.h"

int choose_trigger(const char* table, std::string* out) {
  out->clear();
  if (session.first_answer) {
    *out = session.first_answer;
    session.first_answer = nullptr;
    return 0;
  }
  clear_work_area();
  int shown = show_working_notice();
  std::vector<std::string> names;
  int rc = list_triggers(table, &names);
  if (shown) clear_message_lines();
  if (rc != 0) return -1;
  if (names.empty()) return 0;
  char answer[PICK_FIELD_SIZE] = "";
  if (pick_name(PROMPT_TRIGGER, names, answer) != 0 || !answer[0]) return -2;
  *out = answer;
  return 0;
}

int info_triggers(const char* name) {
  std::string trigger;
  if (int rc = choose_trigger(name, &trigger)) return rc;
  return info_trigger_text(name, trigger.c_str());
}
