// The prompts and choice menus the column and default field editors share.
#include <string>

#include "schemaedit/kord_columns_internal.h"
#include "schemaedit/kord_menus.h"
#include "schemaedit/kord_model.h"
#include "schemaedit/kord_screen.h"
#include "screen/screen.h"
#include "sqltool/sqltool.h"
#include "values/messages.h"

namespace {
// Input helpers for the field editors: typed text through kord_ask, a name from a list through
// kord_pick_name, a menu item through kord_choose_item. The flag kord_adding selects the Add or
// the Modify wording. kord_choose_item reports two things, the item and the key that ended the
// menu, so that its callers can tell a choice from a move off the field.
bool is_arrow(int32_t key) { return (key >= 2000 && key <= 2003) || key == 2007; }
}  // namespace

// The result may point at fallback, so that record must live as long as the result is used.
prompt_record* kord_prompt_record(int32_t message, int32_t help, prompt_record* fallback) {
  prompt_record* record = kord_prompt(message);
  if (!record) {
    *fallback = {"", "", 0, message};
    record = fallback;
  }
  record->help_number = help;
  return record;
}

int32_t kord_ask(int32_t prompt, int32_t help, char* buffer, int32_t size) {
  std::string lead = std::string(kord_text(kord_adding ? 47067 : 47070)) + " ";
  return kord_prompt_field(prompt, help, lead.c_str(), buffer, size);
}

int32_t kord_pick_name(int32_t prompt, int32_t help, const std::vector<std::string>& names,
                       char* answer, int32_t size) {
  std::vector<const char*> pointers;
  for (const std::string& n : names) pointers.push_back(n.c_str());
  scr_clear_line(0, 0);
  scr_clear_line(1, 0);
  prompt_record fallback;
  int32_t width = prompt_draw_label(0, 0, 1, 0, "", kord_prompt_record(prompt, help, &fallback));
  help_set_number(help);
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
  // An arrow pressed on item 4 returns 4 and leaves the arrow in *key; choosing item 4 returns 4
  // with SCR_KEY_ENTER.
  if (is_arrow(answer)) return item;
  *key = SCR_KEY_ENTER;
  return answer;
}

const char* kord_adding_menu(const char* adding, const char* modifying) {
  return kord_adding ? adding : modifying;
}
