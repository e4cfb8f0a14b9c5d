// The unique and primary-key screens (kinds 1 and 4): the name and column
// fields, the column field shared with the reference screen, and drawing.
#include "schemaedit/kord_constraint_rows.h"
#include "schemaedit/kord_model.h"
#include "screen/screen.h"

namespace {

// Edits and draws the current row of whichever group screen is active, reaching its data through
// kord_group_fields. Field 0 is the constraint name and other fields go to the column editor. Both
// editors return the key that ended the edit, and 2011 also stands for a refused edit. While
// adding, group_head decides whether a row starts a constraint or continues the one above.
kord_list_node* current_node() { return kord_screens[kord_kind].current; }

// Primary key only: while adding, another row in the list is a second key.
bool second_primary_key(const kord_list_node* node) {
  // The row being added is already in the list, so it is alone only when it is both first and
  // last.
  const kord_screen& s = kord_screens[KORD_PRIMARY];
  return kord_kind == KORD_PRIMARY && kord_adding && (s.first != node || s.last != node);
}

}  // namespace

int32_t kord_edit_key(int32_t field) {
  if (field != 0) return kord_edit_key_column();
  kord_list_node* node = current_node();
  if (second_primary_key(node)) return kord_error(-704, nullptr, 0), 2011;
  kord_group_row row = kord_group_fields(node);
  int32_t key;
  do key = kord_edit_constraint_name(row.name, row.named);
  while (key == KORD_ASK_AGAIN);
  // Leaving the name field with another key than 2011 makes the new row its own head, which starts
  // a new group.
  if (key != 2011 && kord_adding) *row.group_head = node;
  return key;
}

int32_t kord_edit_key_column() {
  kord_list_node* node = current_node();
  kord_group_row row = kord_group_fields(node);
  bool continues = kord_adding && node->prev && *row.group_head != node;
  // A new row that starts its own group skips this test; otherwise a head with a counterpart
  // refuses any column change.
  if ((continues || !kord_adding) && kord_group_head(node)->counterpart)
    return kord_error(-47099, nullptr, 0), 2011;
  for (;;) {
    // The choice is made on a copy, so 2011 leaves the row's column as it was.
    kord_list_node* column = *row.column;
    int32_t key;
    do key = kord_choose_column(&column);
    while (key == KORD_ASK_AGAIN);
    if (key == 2011) return 2011;
    // Joining comes before the column is stored, so a column over the limit is not written and the
    // chooser opens again.
    if (continues && kord_group_join(node) != 0) {
      kord_error(-47098, nullptr, 0);
      continue;
    }
    *row.column = column;
    return key;
  }
}

void kord_draw_group_name(int32_t row, int32_t column) {
  kord_list_node* node = current_node();
  // The name appears once per group, and again on the top row when the group began above it.
  if (!node || (!kord_group_is_first(node) && row != KORD_FIRST_ROW)) return;
  win_move(stdscr, row, column + 1);
  scr_printw("%-19.19s", kord_group_fields(kord_group_head(node)).name);
}

void kord_draw_group_column(int32_t row, int32_t column) {
  kord_list_node* node = current_node();
  if (!node) return;
  const kord_list_node* named = *kord_group_fields(node).column;
  win_move(stdscr, row, column + 1);
  scr_printw("%-18.18s", named ? static_cast<const kord_column*>(named->payload)->name : "");
}

void kord_draw_key(int32_t field, int32_t row, int32_t column) {
  if (field == 0) kord_draw_group_name(row, column);
  else kord_draw_group_column(row, column);
}
