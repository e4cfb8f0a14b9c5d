// The table-information menu and its Constraints and References menus: each
// item runs one display of the table named in the menu's title.
#include <string>

#include "screen/screen.h"
#include "sqltool/info_internal.h"
#include "sqltool/sqltool.h"

namespace {
// The screen library keeps a pointer to the suffix; its text lives here.
std::string title_suffix;

// The pointer is handed over again on each change, because the assignment may move the string's
// storage.
void set_title_suffix(const std::string& text) {
  title_suffix = text;
  menu_set_title_suffix(title_suffix.c_str());
}

// Each value is both the number of items and the number of the last one, Exit, at which
// display_menu ends.
enum : int { CONSTRAINT_ITEMS = 6, REFERENCE_ITEMS = 3 };

int run_constraint_item(int item, const char* table) {
  switch (item) {
    case 1:
      // The working notice that display_menu has just put up must go before the nested menu waits
      // for a key.
      clear_message_lines();
      return references_menu(table);
    case 2: return info_keys(table, 'P');
    case 3: return info_checks(table);
    case 4: return info_keys(table, 'U');
    case 5: return info_defaults(table);
    default: return 0;
  }
}

int run_reference_item(int item, const char* table) {
  return item == 1 ? info_references(table) : info_referenced_by(table);
}

// A menu of displays whose last item is Exit. A display stopped at a page
// break for a restart runs again without a new choice.
int display_menu(tool_menu_id id, int items, const char* table, int (*run)(int, const char*)) {
  ring_menu* m = tool_menu(id);
  clear_work_area();
  // A copy, since the library's pointer leads to title_suffix, which the next line overwrites. The
  // outer menu's title is restored from it at the end.
  std::string saved = menu_title_suffix();
  set_title_suffix(std::string(" - ") + table);
  tool_output.paging_state = 0;
  tool_output.side_by_side = 1;
  tool_output.page_length = LINES - 6;
  int choice = 1;
  for (;;) {
    reset_page();
    menu_set_current(m, choice);
    menu_draw(m);
    // State 1 asks for a restart: the last choice runs again without a key. It is zeroed before
    // each run, so one request gives one repeat.
    if (tool_output.paging_state != 1) {
      int scripted = 0;
      int got = menu_choose_scripted(m, &scripted);
      if (got < 1 || got > items) continue;
      choice = got;
    }
    if (choice == items) break;
    clear_work_area();
    tool_output.working_notice_shown = show_working_notice();
    tool_output.paging_state = 0;
    int result = run(choice, table);
    // After a failed or stopped display the message lines are left as they are, so a message put
    // there stays readable.
    if (tool_output.working_notice_shown == 1 && result != -1 && tool_output.paging_state != -1)
      clear_message_lines();
  }
  set_title_suffix(saved);
  return 0;
}
}  // namespace

void clear_menu_title_suffix() { set_title_suffix(""); }

// Items 1 to 8 map by position, so 6 gives 'o'. Item 9 is 'f' with a full server, which moves 'e'
// to item 10; 0 means no such item.
int table_info_letter(int item) {
  static const char letters[] = "ciprsogt";
  if (item >= 1 && item <= 8) return letters[item - 1];
  if (item == 9) return session.full_server == 1 ? 'f' : 'e';
  if (item == 10 && session.full_server == 1) return 'e';
  return 0;
}

int table_info_menu() {
  ring_menu* m = tool_menu(session.full_server == 1 ? MENU_TABLE_INFO_FULL : MENU_TABLE_INFO_FILE);
  clear_work_area();
  std::string table;
  if (choose_table(PROMPT_INFO_TABLE, &table, 0) != 0) return -1;
  int choice = 1;
  for (;;) {
    menu_set_current(m, choice);
    // Set on each turn, since 't' can change the table.
    set_title_suffix(" - " + table);
    menu_draw(m);
    int scripted = 0;
    int got = menu_choose_scripted(m, &scripted);
    int letter = table_info_letter(got);
    // An interrupt only redraws the menu; 'e' or a failed choice of table leaves it.
    if (!letter) continue;
    choice = got;
    clear_work_area();
    reset_page();
    switch (letter) {
      case 'o': constraint_menu(table.c_str()); break;
      case 't':
        if (choose_table(PROMPT_INFO_TABLE, &table, 0) != 0) return -1;
        break;
      case 'e': clear_menu_title_suffix(); return 0;
      default: show_table_info(letter, table.c_str()); break;
    }
  }
}

int constraint_menu(const char* table) {
  return display_menu(MENU_CONSTRAINT_INFO, CONSTRAINT_ITEMS, table, run_constraint_item);
}

int references_menu(const char* table) {
  return display_menu(MENU_REFERENCE_INFO, REFERENCE_ITEMS, table, run_reference_item);
}
