// The prompts and choice menus the column and default field editors share.
#include <cstring>
#include <map>

#include "schemaedit/kord_columns_internal.h"
#include "schemaedit/kord_screen.h"
#include "screen/screen.h"
#include "sqltool/sqltool.h"
#include "values/messages.h"

namespace {

// Prompt records by message number, read on first use.
prompt_record* prompt_of(int32_t message) {
  static std::map<int32_t, prompt_record> records;
  auto it = records.find(message);
  if (it != records.end()) return &it->second;
  prompt_record& r = records[message];
  r.message_number = message;
  prompt_record* list[] = {&r, nullptr};
  if (msg_load_title_table(list) != 0) r.line1 = r.line2 = "";
  return &r;
}

bool is_arrow(int32_t key) { return (key >= 2000 && key <= 2003) || key == 2007; }

}  // namespace

int32_t kord_prompt_field(int32_t prompt, int32_t help, char* buffer, int32_t size) {
  static std::string lead;
  lead = kord_message_line(kord_adding ? 47067 : 47070) + " ";
  prompt_record* record = prompt_of(prompt);
  record->help_number = help;
  int32_t width = prompt_draw_label(0, 0, 1, 0, lead.c_str(), record);
  return kord_input_field(0, width, buffer, size);
}

int32_t kord_prompt_last_line(int32_t prompt, int32_t help, char* buffer, int32_t size) {
  prompt_record* record = prompt_of(prompt);
  record->help_number = help;
  int32_t width = prompt_draw_label(LINES - 1, 0, 1, 0, "", record);
  return kord_input_field(LINES - 1, width, buffer, size);
}

int32_t kord_pick_name(int32_t prompt, int32_t help, const std::vector<std::string>& names,
                       char* answer, int32_t size) {
  std::vector<const char*> pointers;
  for (const std::string& n : names) pointers.push_back(n.c_str());
  scr_clear_line(0, 0);
  scr_clear_line(1, 0);
  prompt_record* record = prompt_of(prompt);
  record->help_number = help;
  int32_t width = prompt_draw_label(0, 0, 1, 0, "", record);
  int rc = pick_list(0, width, pointers.data(), static_cast<int32_t>(pointers.size()), answer, size,
                     nullptr, LINES - 8, 5, 1, LINES - 1, 0);
  clear_work_area();
  return rc;
}

int32_t kord_choose_item(const char* menu, int32_t current, int32_t* key) {
  ring_menu* m = kord_menu(menu);
  if (m) menu_set_current(m, current);
  int32_t item = current;
  int32_t answer = kord_menu_choice(menu, &item);
  *key = answer;
  if (answer == SCR_KEY_INTERRUPT) return -1;
  if (is_arrow(answer)) return item;
  *key = SCR_KEY_ENTER;
  return answer;
}

const char* kord_adding_menu(const char* adding, const char* modifying) {
  return kord_adding ? adding : modifying;
}
