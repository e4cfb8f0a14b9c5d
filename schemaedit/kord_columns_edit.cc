// The columns screen: each field's editor, the name field, drawing a field
// and removing a column.
#include <cstring>
#include <string>

#include "schemaedit/kord_columns_internal.h"
#include "schemaedit/kord_model.h"
#include "schemaedit/kord_names.h"
#include "schemaedit/kord_screen.h"
#include "screen/screen.h"

namespace {

// Returns the key that ended the prompt, or KORD_ASK_AGAIN when the answer is refused. The
// column's name is written only after every check has passed.
int32_t edit_name(kord_list_node* node) {
  auto* c = static_cast<kord_column*>(node->payload);
  char answer[19] = "";
  int32_t key = kord_ask(47060, kord_adding ? 48033 : 48038, answer, sizeof answer);
  if (key == KORD_ASK_AGAIN || key == SCR_KEY_INTERRUPT) return key;
  // An empty answer keeps a name that is already there; on a row still without one it counts as
  // the interrupt key.
  if (!answer[0]) return c->name[0] ? key : SCR_KEY_INTERRUPT;
  if (kord_check_identifier(answer) != 0) return KORD_ASK_AGAIN;
  char name[sizeof c->name];
  // Lowering comes before the search, so "FIRST" collides with an existing "first".
  if (kord_lower_name(answer, name, sizeof name) != 0) return KORD_ASK_AGAIN;
  kord_list_node* same = kord_find_by_name(name, kord_screens[KORD_COLUMNS].first, KORD_COLUMNS);
  // The search may stop at the edited row itself, which is no duplicate, so it goes on with the
  // rows after it.
  if (same == node) same = kord_find_by_name(name, node->next, KORD_COLUMNS);
  if (same) {
    kord_error(47084, nullptr, 0);
    return KORD_ASK_AGAIN;
  }
  std::strcpy(c->name, name);
  return key;
}

}  // namespace

kord_column* kord_current_column() {
  kord_list_node* node = kord_screens[KORD_COLUMNS].current;
  return node ? static_cast<kord_column*>(node->payload) : nullptr;
}

void kord_redraw_column_field(int32_t field) {
  const kord_screen& s = kord_screens[KORD_COLUMNS];
  kord_draw_column(field, s.cursor_row, s.fields[field].column);
}

int32_t kord_edit_column(int32_t field) {
  kord_list_node* node = kord_screens[KORD_COLUMNS].current;
  if (!node || !node->payload) return SCR_KEY_INTERRUPT;
  switch (field) {
    case KORD_FIELD_NAME: return edit_name(node);
    case KORD_FIELD_TYPE: return kord_edit_column_type();
    case KORD_FIELD_LENGTH: return kord_edit_column_length();
    case KORD_FIELD_INDEX: return kord_edit_column_index();
    default: return kord_edit_column_nulls();
  }
}

void kord_draw_column(int32_t field, int32_t row, int32_t column) {
  const kord_column* c = kord_current_column();
  // The field number indexes the screen's fields array below, so it is checked here.
  if (!c || field < 0 || field > KORD_FIELD_NULLS) return;
  std::string text = kord_column_field_text(c, field);
  // Writing an empty text would leave the old value on the screen, so blanks are written instead.
  // They number width - 1 because the text starts one cell to the right of the field's column.
  if (text.empty()) {
    int32_t width = kord_screens[KORD_COLUMNS].fields[field].width;
    text.assign(static_cast<size_t>(width > 1 ? width - 1 : 0), ' ');
  }
  win_move(stdscr, row, column + 1);
  win_addstr(stdscr, text.c_str());
}

int32_t kord_remove_column() {
  kord_list_node* node = kord_screens[KORD_COLUMNS].current;
  if (!node) return 0;
  // A column that is still referenced is refused before the row is highlighted or a question is
  // asked.
  if (kord_column_referenced(node)) {
    kord_error(-47103, nullptr, 0);
    return 0;
  }
  kord_row_standout(1);
  if (node->counterpart) kord_error(47072, nullptr, 0);
  if (kord_confirm("_delcomms")) return kord_delete_current_row();
  // Only a refused confirmation gets here, so the row that stays loses its highlighting.
  kord_row_standout(0);
  return 0;
}
