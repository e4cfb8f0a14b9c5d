// Ring menus: the key loop of one choice.
#include "screen/scr_internal.h"

scr_tool_entries scr_tool = {nullptr};

// Returns the number of the item chosen, the key of a matched item without a label, or '!'.
int32_t menu_get_choice(ring_menu* m, int32_t* chosen) {
  int32_t rest = menu_rest_column(m);
  bool first_key = true;
  for (;;) {
    win_move(stdscr, 0, rest);
    // Set again for each key, so that help shows the text of the item now current.
    help_number = m->current->help;
    key_record record{};
    int32_t key = scr_getkey(&record);
    if (first_key) {
      first_key = false;
      // Messages stay on the screen until the user presses a key.
      if (scr_tool.clear_message_lines != nullptr) scr_tool.clear_message_lines();
    }
    int32_t result = menu_match_key(m, key);
    if (result != -1) {
      // A matched item without a label does not become current, so chosen gets the number of the
      // item that still is; for the interrupt it gets the result itself.
      if (key == SCR_KEY_INTERRUPT) {
        *chosen = result;
      } else {
        *chosen = m->current->number;
        help_number = m->current->help;
      }
      return result;
    }
    switch (key) {
      case SCR_KEY_ENTER:
        *chosen = m->current->number;
        return *chosen;
      case ' ':
      case SCR_KEY_RIGHT:
        menu_move(m, 1);
        break;
      case SCR_KEY_LEFT:
      case SCR_KEY_BACKSPACE:
      case SCR_KEY_RUBOUT:
        menu_move(m, -1);
        break;
      case SCR_KEY_DOWN:
        menu_move(m, 2);
        break;
      case SCR_KEY_UP:
        menu_move(m, -2);
        break;
      case '!':
        *chosen = '!';
        return '!';
      case '?':
        help_show();
        break;
      case SCR_KEY_INTERRUPT:
        break;
      default:
        scr_bell();
        break;
    }
    // A move to another page just lays it out and sets redraw; the drawing happens here.
    if (menu_state.redraw) menu_draw(m);
  }
}
