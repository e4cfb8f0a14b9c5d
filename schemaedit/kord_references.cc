// The reference screen (kind 5): name and column as on the key screens, the
// referenced table and column, the cascade flag, and drawing.
#include <cstring>

#include "messages/message_numbers.h"
#include "schemaedit/kord_constraint_rows.h"
#include "schemaedit/kord_menus.h"
#include "schemaedit/kord_model.h"
#include "schemaedit/kord_names.h"
#include "schemaedit/kord_sql.h"
#include "screen/screen.h"

namespace {

// Edits and draws the current row of the reference screen. kord_edit_reference sends each field to
// its editor and repeats the table and column prompts until the answer is usable. The table comes
// before the column, because the column is checked against the table id stored in the head row of
// the group.
enum : int32_t {
  NAME_SIZE = 19,
};

kord_list_node* current_node() { return kord_screens[KORD_REFERENCES].current; }
kord_reference_part* part(kord_list_node* node) {
  return static_cast<kord_reference_part*>(node->payload);
}

// A name typed at the prompt, checked and lower-cased: 1 with the name in
// answer, else the field's answer in *key (ask again, 2011, or 0 to keep).
int32_t read_name(int32_t prompt, char* answer, int32_t* key) {
  *key = kord_field_prompt(prompt, kord_adding ? MSG_NEW_COLUMN_HELP : MSG_COLUMN_RENAME_HELP,
                           answer, NAME_SIZE);
  if (*key == KORD_ASK_AGAIN || *key == SCR_KEY_INTERRUPT) return 0;
  // An empty answer gives up the row while adding, but keeps the old value of an existing one.
  if (answer[0] == '\0') {
    *key = kord_adding ? SCR_KEY_INTERRUPT : 0;
    return 0;
  }
  if (kord_check_identifier(answer) != 0 || kord_lower_name(answer, NAME_SIZE) != 0) {
    *key = KORD_ASK_AGAIN;
    return 0;
  }
  return 1;
}

int32_t edit_ref_table() {
  char answer[NAME_SIZE];
  int32_t key;
  if (!read_name(MSG_REFERENCED_TABLE_PROMPT, answer, &key)) return key;
  int32_t tabid = -1;
  if (kord_find_tabid(answer, &tabid) != 0) return KORD_ASK_AGAIN;
  // The lookup itself succeeded, so an id still at -1 means there is no such table.
  if (tabid == -1) return kord_error(-839, nullptr, 0), KORD_ASK_AGAIN;
  kord_reference_part* row = part(current_node());
  // Name and id are stored together, and only after the lookup, so they always belong to the same
  // table.
  std::memcpy(row->ref_table, answer, sizeof answer);
  row->ref_tabid = tabid;
  return key;
}

int32_t edit_ref_column() {
  char answer[NAME_SIZE];
  int32_t key;
  if (!read_name(MSG_COLUMN_NAME_PROMPT, answer, &key)) return key;
  kord_list_node* node = current_node();
  int32_t number = 0;
  // Every row of a group is checked against the table of its head.
  if (kord_check_ref_column(part(kord_group_head(node))->ref_tabid, answer, &number) != 0)
    return KORD_ASK_AGAIN;
  std::memcpy(part(node)->ref_column, answer, sizeof answer);
  return key;
}

bool is_moving_key(int32_t key) {
  // Relies on the key codes from UP to RIGHT being consecutive.
  return key == SCR_KEY_RUBOUT || (key >= SCR_KEY_UP && key <= SCR_KEY_RIGHT);
}

int32_t edit_cascade() {
  kord_reference_part* row = part(current_node());
  // The menu opens on item 2 only for an existing row that already cascades.
  menu_set_current(kord_menu("_cascdelcomms"), !kord_adding && row->cascade ? 2 : 1);
  int32_t item = 0;
  int32_t answer = kord_menu_choice("_cascdelcomms", &item);
  if (answer == SCR_KEY_INTERRUPT) return SCR_KEY_INTERRUPT;
  // Moving on keeps the flag; only a chosen item sets it.
  if (is_moving_key(answer)) return answer;
  row->cascade = answer == 2;
  return SCR_KEY_ENTER;
}

char flag_letter(int32_t cascade) {
  const char* word = kord_text(cascade ? MSG_WORD_YES : MSG_WORD_NO);
  return word[0] ? word[0] : ' ';
}

}  // namespace

int32_t kord_edit_reference(int32_t field) {
  kord_screen& s = kord_screens[KORD_REFERENCES];
  // A row with a counterpart came from the catalog and cannot be edited; 2011 ends the edit as an
  // interrupt would.
  if (!kord_adding && s.current->counterpart) return kord_error(-47099, nullptr, 0), 2011;
  int32_t key;
  switch (field) {
    case 0:
    case 1: key = kord_edit_key(field); break;
    case 2:
      do key = edit_ref_table();
      while (key == KORD_ASK_AGAIN);
      break;
    case 3:
      do key = edit_ref_column();
      while (key == KORD_ASK_AGAIN);
      break;
    default: key = edit_cascade(); break;
  }
  return key;
}

void kord_draw_reference(int32_t field, int32_t row, int32_t column) {
  kord_list_node* node = current_node();
  if (!node) return;
  bool first = kord_group_is_first(node);
  switch (field) {
    case 0: kord_draw_group_name(row, column); return;
    case 1: kord_draw_group_column(row, column); return;
    case 2:
      // The table name goes on the head row, and also on the top screen row, so a group whose head
      // is scrolled off still shows it.
      if (!first && row != KORD_FIRST_ROW) return;
      win_move(stdscr, row, column + 1);
      scr_printw("%-18.18s", part(kord_group_head(node))->ref_table);
      return;
    case 3:
      win_move(stdscr, row, column + 1);
      scr_printw("%-18.18s", part(node)->ref_column);
      return;
    default:
      if (!first || !kord_full_server) return;
      win_move(stdscr, row, column + 1);
      scr_printw("%c", flag_letter(part(node)->cascade));
      return;
  }
}
