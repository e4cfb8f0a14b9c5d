// The menu loop of every screen: its menu and letters by kind, and the
// commands the letters run.
#include "schemaedit/kord_generate.h"
#include "schemaedit/kord_menus.h"
#include "schemaedit/kord_model.h"
#include "schemaedit/kord_screen.h"
#include "screen/screen.h"

namespace {

// Runs the command loop of a screen until the user leaves it. kord_main_menu picks a menu and a
// string of letters by kind and mode, then shows the page number, takes a choice and runs the
// command of its letter. Item numbers count from 1 into the letters, so each string must keep the
// order of the items in its menu. Cursor keys and the shell escape are handled before the letters
// are looked up.
struct screen_menu {
  const char* name;
  const char* letters;  // by item number from 1
};

screen_menu menu_of(int32_t kind, int32_t create_mode) {
  switch (kind) {
    case KORD_COLUMNS:
      if (create_mode) return {kord_full_server ? "_tctabcomms" : "_ctabcomms", "amrstce"};
      // The two menus differ in length, so the letters must differ too: item 5 is 't' in the first
      // and 'c' in the second.
      return kord_full_server ? screen_menu{"_tatabcomms", "amrstce"}
                              : screen_menu{"_atabcomms", "amrsce"};
    case KORD_UNIQUE: return {"_uniqcomms", "amrse"};
    case KORD_CHECKS: return {"_checkcomms", "amrse"};
    case KORD_DEFAULTS: return {"_defltcomms", "amrse"};
    case KORD_PRIMARY: return {"_pkeycomms", "amrse"};
    case KORD_REFERENCES: return {"_fkeycomms", "amrse"};
    case KORD_RR_FRAGMENTS:
      if (kord_alter_mode) return {"_arndrbcomms", "arsihde"};
      return {"_rndrbcomms", "amrse"};
    case KORD_EXPR_FRAGMENTS:
      if (kord_alter_mode) return {"_aexprcomms", "amrsihde"};
      return {"_exprcomms", "amrse"};
    case KORD_INIT_RR: return {"_rndrbcomms", "amrse"};
    case KORD_INIT_EXPR: return {"_exprcomms", "amrse"};
    case KORD_ATTACH_RR: return {"_atabrcomms", "amrse"};
    default: return {"_atabecomms", "amrse"};
  }
}

int letter_of(const screen_menu& m, int32_t item) {
  int32_t i = 0;
  while (m.letters[i] && i + 1 < item) ++i;
  // Item 3 of "amrse" stops at index 2 and gives 'r'. Item 9 stops at the end of the string, where
  // 6 differs from 9, and gives 0, which runs no command.
  return item >= 1 && i + 1 == item && m.letters[i] ? m.letters[i] : 0;
}

bool is_move(int32_t key) {
  return (key >= SCR_KEY_UP && key <= SCR_KEY_RIGHT) || key == SCR_KEY_RUBOUT;
}

// Exit: true when the screen is left.
bool leave_screen(int32_t kind) {
  if (kind == KORD_COLUMNS) return kord_exit_menu() == 0;
  // Relies on the order of the kinds: all from KORD_RR_FRAGMENTS up ask for the fragment action.
  if (kind >= KORD_RR_FRAGMENTS) {
    int32_t action = kord_fragment_action();
    // An answer of -1 keeps the action chosen before, and the screen is left all the same.
    if (action != -1) kord_options.fragment_action = action;
  }
  return true;
}

}  // namespace

int32_t kord_main_menu(int32_t kind, int32_t create_mode) {
  screen_menu m = menu_of(kind, create_mode);
  ring_menu* ring = kord_menu(m.name);
  // Reset only on entry, so within the loop the menu stays on the item used last.
  if (ring && ring->items[0].key != -1) menu_set_current(ring, -1);
  for (;;) {
    kord_show_page();
    int32_t item = 0;
    int32_t choice = kord_menu_choice(m.name, &item);
    if (is_move(choice)) {
      kord_move_cursor(choice);
      continue;
    }
    if (choice == '!') {
      scr_shell_escape(LINES - 1, 0, kord_text(47123));
      continue;
    }
    // Without a usable menu kord_menu_choice returns an interrupt at once, and the loop would
    // never end.
    if (choice == SCR_KEY_INTERRUPT && (!ring || ring->items[0].key == -1)) return 0;
    switch (letter_of(m, choice)) {
      case 'a': kord_add(); break;
      case 'm': kord_modify(); break;
      case 'r': kord_remove(); break;
      case 's': kord_next_page(); break;
      case 't':
        if (kord_full_server) kord_table_options_menu();
        else kord_prompt_dbspace();
        break;
      case 'c': kord_constraint_menu(); break;
      case 'i': kord_fragment_strategy_menu(4); break;
      case 'h': kord_attach_tables(); break;
      case 'd': kord_detach_fragment(); break;
      case 'e':
        if (leave_screen(kind)) return 0;
        break;
      default: break;
    }
  }
}
