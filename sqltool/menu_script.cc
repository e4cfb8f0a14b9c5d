// How every ring menu of the tool takes its choice: the keystroke script of
// the command line first, then the keyboard, with "!" as the shell escape.
#include <cctype>

#include "screen/screen.h"
#include "sqltool/sqltool.h"

namespace {
int key_upper(int c) { return std::toupper(static_cast<unsigned char>(c)); }
}  // namespace

int script_pending_key() {
  const char* script = session.keystroke_script;
  return script && *script ? static_cast<unsigned char>(*script) : 0;
}

int script_next_choice(const ring_menu* m) {
  int key = script_pending_key();
  if (key == 0) return 0;
  ++session.keystroke_script;  // used up even when no item matches
  for (const menu_item* item = m->items; item && item->key != -1; ++item)
    if (item->label && key_upper(item->key) == key_upper(key)) return item->number;
  return 0;
}

int32_t menu_choose_scripted(ring_menu* m, int* scripted) {
  int choice = script_next_choice(m);
  *scripted = choice != 0;
  if (choice != 0) return choice;
  if (menu_interrupt_take()) return SCR_KEY_INTERRUPT;
  int32_t chosen = 0;
  int32_t result = menu_get_choice(m, &chosen);
  while (result == '!') {
    scr_shell_escape(LINES - 1, 0, ui_text(32302));
    menu_draw(m);
    result = menu_get_choice(m, &chosen);
  }
  return result;
}

int32_t menu_turn(ring_menu* m, int* last, int count, int* scripted) {
  menu_set_current(m, *last);
  menu_draw(m);
  show_header_line(0);
  int32_t got = menu_choose_scripted(m, scripted);
  if (got >= 1 && got <= count) *last = got;
  return got;
}

int menu_loop_goes_on(int scripted) { return !scripted || script_pending_key() != 0; }

int ask_yes_no() {
  ring_menu* m = tool_menu(MENU_YES_NO);
  menu_set_current(m, 1);
  menu_draw(m);
  int scripted = 0;
  return menu_choose_scripted(m, &scripted) == 2 ? 0 : -1;
}
