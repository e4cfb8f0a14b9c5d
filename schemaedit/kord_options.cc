// The table-option menus of a session: dbspace, extent sizes, lock mode,
// storage, row ids and the choice of constraint screens.
#include <cstring>
#include <string>

#include "platform/platform.h"
#include "schemaedit/kord_menus.h"
#include "schemaedit/kord_model.h"
#include "schemaedit/kord_names.h"
#include "schemaedit/kord_screen.h"
#include "schemaedit/kord_testing.h"
#include "screen/screen.h"
#include "values/decimal.h"
#include "values/messages.h"

namespace {

// Runs the menus and prompts for a table's options and keeps the answers in the shared
// kord_options record. The menu loops read each choice through choose, then prompt for a value,
// open a further menu or switch to a row screen and run its main menu, until the exit item is
// taken. kord_options_changed marks a pending size or lock-mode change. The flags for init,
// attach, detach and changed fragments shut out conflicting actions with error -47107.
constexpr int32_t NAME_LIMIT = 18;
// The letter last picked in the table-option menu while no change was pending; after a change it
// still names the option that was changed.
int last_option_letter = -1;

kord_table_options& options() { return kord_options; }

// text into out, cut to its size.
template <size_t N>
void set_text(char (&out)[N], const char* text) {
  pw_copy_name(out, N, text);
}

// A prompt on rows 0 and 1 with its messages on the bottom line: 0, or -2.
int prompt_top(prompt_record* record, char* answer, int32_t mode) {
  prompt_record empty{nullptr, nullptr, 0, 0};
  return prompt_line(0, 0, LINES - 1, 0, 1, mode, record ? record : &empty, answer, 1, 0);
}

// The menu of that name with its first item current.
void first_item(const char* menu) {
  ring_menu* m = kord_menu(menu);
  // A key of -1 in the first slot means the menu has no items, so there is nothing to make
  // current.
  if (m && m->items[0].key != -1) menu_set_current(m, -1);
}

// A choice of the menu between menu_set_choosing 1 and 0.
int32_t choose(const char* menu) {
  int32_t item = 0;
  menu_set_choosing(1);
  int32_t choice = kord_menu_choice(menu, &item);
  menu_set_choosing(0);
  return choice;
}

void clear_and_header() {
  if (stdscr) win_erase(stdscr);
  show_header_line(0);
}

// The first letter of the menu's answer by item (letters[0] for item 1).
int letter_for(const char* letters, int32_t item, int previous) {
  int32_t count = static_cast<int32_t>(std::strlen(letters));
  // With "dfe", item 2 gives 'f'. An item outside the range gives the previous letter, so the
  // caller repeats its last action.
  return item >= 1 && item <= count ? letters[item - 1] : previous;
}

}  // namespace

// The length is measured after lower-casing, since that may change the number of bytes. The name
// is rewritten in place, so it stays lower-cased even when it is then refused as too long. limit
// does not count the NUL.
int32_t kord_check_object_name(char* name, size_t size, size_t limit) {
  if (kord_check_identifier(name) != 0 || kord_lower_name(name, size) != 0) return -1;
  if (std::strlen(name) > limit) {
    scr_bell();
    show_error(-840);
    return -1;
  }
  return 0;
}

namespace {
int (*choose_dbspace_fake)(const char* start, char* answer) = nullptr;
}  // namespace

void kord_test_set_choose_dbspace(int (*fn)(const char* start, char* answer)) {
  choose_dbspace_fake = fn;
}

int kord_pick_dbspace(const char* start, char* answer) {
  // A fake replaces the whole picker, including the copy into answer; a null one brings the real
  // picker back.
  if (choose_dbspace_fake) return choose_dbspace_fake(start, answer);
  std::string chosen;
  int rc = choose_dbspace(start, &chosen);
  answer[0] = '\0';
  // answer needs PICK_FIELD_SIZE bytes; a longer name is cut to leave room for the NUL. It is
  // written whatever rc says, so callers must test rc.
  std::strncat(answer, chosen.c_str(), PICK_FIELD_SIZE - 1);
  return rc;
}

void kord_reset_options() {
  kord_table_options& o = options();
  // -1 stands for "not set", which keeps it apart from lock mode 0, a real choice.
  o.extent_size = o.next_size = o.lock_mode = -1;
  o.dbspace[0] = '\0';
  o.fragment_action = -1;
  o.detach_table[0] = '\0';
  // 1 and 2 are the round-robin and expression strategies; 3 is the table without fragments.
  o.strategy = 3;
  o.add_rowids = o.drop_rowids = 0;
  last_option_letter = -1;
}

void kord_prompt_dbspace() {
  char answer[PROMPT_ANSWER_SIZE] = "";
  bool shown = options().dbspace[0] != '\0';
  if (shown) set_text(answer, options().dbspace);
  // An existing dbspace is offered for editing under a prompt of its own. -2 keeps the old value,
  // while an empty answer clears it.
  if (prompt_top(kord_prompt(shown ? 47008 : 47007), answer, shown ? 113 : 0) == -2) return;
  set_text(options().dbspace, answer);
}

int kord_option_letter(int32_t item) {
  switch (item) {
    case 1: return 's';
    case 2: return 'x';
    case 3: return 'n';
    case 4: return 'l';
    // The alter menu has one item more, so row ids take place 5 and the exit moves to 6.
    case 5: return kord_alter_mode ? 'r' : 'e';
    case 6: return 'e';
    default: return -1;
  }
}

// Returns the stored size, which is above 0, or else 0 or a negative code or the conversion's
// status, with nothing stored.
int32_t kord_prompt_size(int32_t first_extent) {
  // The first extent can only be given when the table is created, so this is refused before any
  // prompt.
  if (first_extent && kord_alter_mode) {
    show_error(-32401);
    return -32401;
  }
  char answer[PROMPT_ANSWER_SIZE] = "";
  int rc = prompt_top(kord_prompt(first_extent ? 32402 : 32403), answer, 0);
  if (rc != 0 || answer[0] == '\0') {
    kord_options_changed = 0;
    return rc;
  }
  int32_t value = 0;
  if (int status = text_to_short(answer, &value); status != 0) {
    show_error(status);
    kord_options_changed = 0;
    return status;
  }
  // Zero is refused along with negative sizes, which leaves -1 free to mean "not set".
  if (value <= 0) {
    show_error(-32406);
    kord_options_changed = 0;
    return -32406;
  }
  kord_options_changed = 1;
  (first_extent ? options().extent_size : options().next_size) = value;
  return value;
}

void kord_lock_mode_menu() {
  ring_menu* m = kord_menu("_lockopts");
  // The menu opens on the present mode: item 1 for lock mode 1, item 2 for 0, and the first item
  // when none is set.
  if (m && m->items[0].key != -1)
    menu_set_current(m, options().lock_mode == 1 ? 1 : options().lock_mode == 0 ? 2 : -1);
  switch (choose("_lockopts")) {
    case 1:
      options().lock_mode = 1;
      kord_options_changed = 1;
      break;
    case 2:
      options().lock_mode = 0;
      kord_options_changed = 1;
      break;
    case 3: kord_options_changed = 0; break;
    default: break;
  }
}

void kord_table_options_menu() {
  const char* menu = kord_alter_mode ? "_tabaopts" : "_tabcopts";
  first_item(menu);
  for (;;) {
    int letter = kord_option_letter(choose(menu));
    // In alter mode this allows only one kind of change at a time. After 'n' stores a size, the
    // letter stays 'n', so 'l' gets error -32400 while another 'n' may still correct the size.
    if (letter != 'e' && !kord_options_changed) last_option_letter = letter;
    switch (letter) {
      case 'l':
      case 'n':
        if (kord_alter_mode && kord_options_changed && last_option_letter != letter) {
          show_error(-32400);
        } else if (letter == 'l') {
          kord_lock_mode_menu();
        } else {
          kord_prompt_size(0);
        }
        break;
      case 'x': kord_prompt_size(1); break;
      case 's': kord_storage_menu(); break;
      case 'r': kord_rowids_menu(); break;
      case 'e': kord_switch_screen(KORD_COLUMNS); return;
      default: break;
    }
  }
}

int32_t kord_choose_table_dbspace() {
  std::string start = options().dbspace;
  // With no dbspace chosen yet, the picker starts at the one of the database.
  if (start.empty()) database_dbspace_name(kord_database_name, &start);
  char answer[PICK_FIELD_SIZE] = "";
  int rc = kord_pick_dbspace(start.c_str(), answer);
  // Only a valid name of at most 18 characters replaces the option; the screen is redrawn either
  // way.
  if (rc == 0 && kord_check_object_name(answer, sizeof answer, NAME_LIMIT) == 0)
    set_text(options().dbspace, answer);
  kord_redraw();
  return rc;
}

void kord_storage_menu() {
  if (stdscr) win_erase(stdscr);
  first_item("_strgcomms");
  int letter = 0;
  for (;;) {
    if (stdscr) win_refresh(stdscr);
    show_header_line(0);
    letter = letter_for("dfe", choose("_strgcomms"), letter);
    if (letter == 'e') break;
    if (kord_alter_mode) {
      if (letter == 'd') {
        show_error(-32402);
      } else if (letter == 'f') {
        // An init or attach may have left strategy at 1 or 2. Once the flag is set it goes back to
        // 3, so this item opens the unfragmented menu again and not the fragment rows.
        if (kord_unfragmented_menu_flag) options().strategy = 3;
        if (options().strategy == 1 || options().strategy == 2) {
          int32_t kind = options().strategy == 1 ? KORD_RR_FRAGMENTS : KORD_EXPR_FRAGMENTS;
          kord_switch_screen(kind);
          kord_main_menu(kind, kord_create_mode);
        } else {
          kord_unfragmented_menu_flag = 1;
          kord_unfragmented_menu();
        }
        if (stdscr) win_erase(stdscr);
      }
    } else if (letter == 'd') {
      options().strategy = 3;
      kord_choose_table_dbspace();
    } else if (letter == 'f') {
      // A single dbspace and fragments exclude each other, so the earlier choice is cleared first.
      options().dbspace[0] = '\0';
      kord_fragment_strategy_menu(0);
    }
  }
  kord_switch_screen(KORD_COLUMNS);
}

int32_t kord_fragment_strategy_menu(int32_t type) {
  const char* menu = type == 5 ? "_afrgmtacomms" : type == 4 ? "_afrgmticomms" : "_frgmtcomms";
  // The letters must follow the item order of the matching menu: item 3 is the exit for type 5,
  // the single dbspace for type 4 and row ids otherwise.
  const char* letters = type == 5 ? "rxe" : type == 4 ? "rxdoe" : "rxoe";
  if (kord_fragments_changed || kord_detach_chosen) {
    show_error(-47107);
    return -47107;
  }
  first_item(menu);
  int letter = 0;
  for (;;) {
    clear_and_header();
    letter = letter_for(letters, choose(menu), letter);
    if (letter == 'e') return 0;
    if (letter == 'd') {
      options().strategy = 3;
      kord_init_single_dbspace();
    } else if (letter == 'o') {
      kord_rowids_choice(1);
    } else if (letter == 'r' || letter == 'x') {
      int32_t strategy = letter == 'r' ? 1 : 2;
      if (!kord_alter_mode) {
        int32_t kind = letter == 'r' ? KORD_RR_FRAGMENTS : KORD_EXPR_FRAGMENTS;
        kord_switch_screen(kind);
        kord_main_menu(kind, kord_create_mode);
        // The strategy is taken over only when an action was recorded on the row screen; leaving
        // it without one keeps the old strategy.
        if (options().fragment_action != -1) options().strategy = strategy;
      } else if (type == 5) {
        // Must be set before the call, because kord_attach_tables reads the strategy from the
        // options.
        options().strategy = strategy;
        kord_attach_tables();
      } else {
        kord_init_fragments(strategy);
      }
    }
  }
}

void kord_init_fragments(int32_t strategy) {
  if (kord_fragment_change_made()) {
    show_error(-47107);
    return;
  }
  // Kept so that the caller's screen can be restored after the init rows are done.
  int32_t kind_before = kord_kind;
  int32_t kind = strategy == 1 ? KORD_INIT_RR : KORD_INIT_EXPR;
  kord_switch_screen(kind);
  kord_main_menu(kind, kord_create_mode);
  // An empty list means the user entered nothing, so neither the strategy nor the init flag
  // changes.
  if (kord_has_entries(kind)) {
    options().strategy = strategy;
    kord_init_chosen = 1;
  }
  clear_and_header();
  kord_switch_screen(kind_before);
}

void kord_unfragmented_menu() {
  first_item("_anostrgcomms");
  for (;;) {
    if (stdscr) win_refresh(stdscr);
    show_header_line(0);
    switch (choose("_anostrgcomms")) {
      case 1:
        // Init and attach cannot be combined: choosing one blocks the other here.
        if (kord_attach_chosen) show_error(-47107);
        else kord_fragment_strategy_menu(4);
        break;
      case 2:
        if (kord_init_chosen) show_error(-47107);
        else kord_fragment_strategy_menu(5);
        break;
      case 3: return;
      default: break;
    }
  }
}

void kord_attach_tables() {
  if (kord_fragments_changed || kord_init_chosen || kord_detach_chosen) {
    show_error(-47107);
    return;
  }
  if (stdscr) win_erase(stdscr);
  int32_t strategy = options().strategy;
  if (strategy == 1 || strategy == 2) {
    int32_t kind = strategy == 1 ? KORD_ATTACH_RR : KORD_ATTACH_EXPR;
    kord_switch_screen(kind);
    kord_main_menu(kind, kord_create_mode);
    if (kord_has_entries(kind)) kord_attach_chosen = 1;
    clear_and_header();
    // Moves from the attach rows to the fragment list of the same strategy before the redraw.
    kord_set_kind(strategy == 1 ? KORD_RR_FRAGMENTS : KORD_EXPR_FRAGMENTS);
  }
  kord_redraw();
}

void kord_detach_fragment() {
  if (kord_fragments_changed || kord_init_chosen || kord_attach_chosen) {
    show_error(-47107);
    return;
  }
  char dbspace[PICK_FIELD_SIZE] = "";
  set_text(dbspace, options().dbspace);
  int32_t rc;
  while ((rc = kord_choose_fragment_space(dbspace)) == KORD_ASK_AGAIN) {
  }
  bool blank = dbspace[0] == '\0' || dbspace[0] == ' ';
  // A blank answer is stored as well, which clears the option, but only a real dbspace goes on to
  // the table name. That dbspace stays stored even if the table prompt is then cancelled.
  if (rc == 0 || blank) set_text(options().dbspace, dbspace);
  if ((rc == 0 || blank) && !blank) {
    char answer[PROMPT_ANSWER_SIZE] = "";
    set_text(answer, options().detach_table);
    if (prompt_top(tool_prompt(PROMPT_DETACH_TABLE), answer, 0) != -2 &&
        kord_check_object_name(answer, sizeof answer, sizeof options().detach_table - 1) == 0) {
      set_text(options().detach_table, answer);
      kord_detach_chosen = 1;
    }
  }
  kord_redraw();
}

void kord_init_single_dbspace() {
  char dbspace[PICK_FIELD_SIZE] = "";
  int32_t rc;
  while ((rc = kord_choose_fragment_dbspace(dbspace)) == KORD_ASK_AGAIN) {
  }
  // Any other result leaves the options and the init flag as they were.
  if (rc == 0) {
    set_text(options().dbspace, dbspace);
    options().fragment_action = 4;
    kord_init_chosen = 1;
  }
  kord_redraw();
}

void kord_rowids_choice(int32_t which) {
  clear_work_area();
  // Both flags are cleared first, so adding and dropping row ids can never be set together. An
  // answer other than 1 leaves both at 0.
  options().add_rowids = options().drop_rowids = 0;
  const char* menu = which == 1 ? "_adrowidcomms" : "_drrowidcomms";
  first_item(menu);
  int16_t& flag = which == 1 ? options().add_rowids : options().drop_rowids;
  int32_t choice = choose(menu);
  if (choice == 1) flag = 1;
  else if (choice == 2) flag = 0;
}

void kord_rowids_menu() {
  clear_work_area();
  first_item("_alrowidcomms");
  int32_t previous = 0;
  for (;;) {
    if (stdscr) win_refresh(stdscr);
    show_header_line(0);
    int32_t choice = choose("_alrowidcomms");
    // An answer outside 1 to 4 repeats the previous choice; before the first valid one that is 0,
    // which matches no branch and just shows the menu again.
    if (choice < 1 || choice > 4) choice = previous;
    previous = choice;
    if (choice == 1) kord_rowids_choice(1);
    else if (choice == 2) kord_rowids_choice(3);
    else if (choice == 3) options().add_rowids = options().drop_rowids = 0;
    else if (choice == 4) return;
  }
}

void kord_constraint_menu() {
  // The order must match the menu items, since choice 1 takes kinds[0] and choice 5 kinds[4].
  static const int32_t kinds[] = {KORD_PRIMARY, KORD_REFERENCES, KORD_CHECKS, KORD_UNIQUE,
                                  KORD_DEFAULTS};
  for (;;) {
    clear_and_header();
    first_item("_cnstcomms");
    int32_t choice = choose("_cnstcomms");
    if (choice >= 1 && choice <= 5) {
      kord_switch_screen(kinds[choice - 1]);
      kord_main_menu(kinds[choice - 1], kord_create_mode);
    } else if (choice == 6) {
      kord_switch_screen(KORD_COLUMNS);
      return;
    }
  }
}
