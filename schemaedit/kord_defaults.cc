// The defaults screen: a row's column, default kind and literal value, its
// drawing and removal, and the literal check of the expression editor.
#include <cstdlib>
#include <string>

#include "schemaedit/kord_columns_internal.h"
#include "schemaedit/kord_model.h"
#include "schemaedit/kord_screen.h"
#include "screen/screen.h"
#include "sqltool/sqltool.h"

namespace {

// Edits, draws and removes rows of the defaults list. The payload of a row is the kord_column
// itself, shared with the columns list, so a change made here is a change to the column.
// kord_edit_default passes the field to one of three editors, whose return value is a key that
// tells where to go next, or KORD_ASK_AGAIN. Kind and value belong together: default_text is kept
// for kind 'L' and freed when another kind is chosen.
enum : int32_t { FIELD_COLUMN = 0, FIELD_KIND = 1, FIELD_VALUE = 2 };

kord_column* row_column(const kord_list_node* node) {
  return node ? static_cast<kord_column*>(node->payload) : nullptr;
}

// A blank kind means no default. The pointer is set to null after the free, so a second call does
// no harm.
void clear_default(kord_column* c) {
  std::free(c->default_text);
  c->default_text = nullptr;
  c->default_kind = ' ';
}

void redraw_field(int32_t field) {
  const kord_screen& s = kord_screens[KORD_DEFAULTS];
  kord_draw_default(field, s.cursor_row, s.fields[field].column);
}

int32_t edit_column(kord_list_node* row) {
  kord_list_node* chosen = nullptr;
  // Finds the columns row that shares this row's payload, so the chooser starts at the present
  // column; a row without a column starts with null.
  for (kord_list_node* n = kord_screens[KORD_COLUMNS].first; n; n = n->next)
    if (n->payload == row->payload) chosen = n;
  int32_t rc;
  do rc = kord_choose_column(&chosen);
  while (rc == KORD_ASK_AGAIN);
  if (rc != 0 || !chosen) return SCR_KEY_INTERRUPT;
  auto* c = static_cast<kord_column*>(chosen->payload);
  if (c->type == KORD_SERIAL) {
    kord_error(-593, nullptr, 0);
    return SCR_KEY_INTERRUPT;
  }
  // The default goes with the row: a column the row leaves keeps none.
  if (row->payload && row->payload != c) clear_default(row_column(row));
  row->payload = c;
  return SCR_KEY_ENTER;
}

int32_t edit_kind(kord_column* c) {
  const char* menu = kord_full_server ? kord_adding_menu("_zadeftypecomms", "_zmdeftypecomms")
                                      : kord_adding_menu("_vadeftypecomms", "_vmdeftypecomms");
  const char* prefix = menu_title_prefix();
  menu_set_title_prefix("");
  kord_show_page();
  int32_t key = 0;
  int32_t item = kord_choose_item(menu, kord_default_item(c->default_kind), &key);
  menu_set_title_prefix(prefix);
  if (item < 0) {
    if (kord_adding) c->default_kind = ' ';
    return SCR_KEY_INTERRUPT;
  }
  char kind = kord_default_letter(item);
  // An item outside 1 to 7 has no letter; the column stays as it was and the key goes back to the
  // caller.
  if (!kind) return key;
  // Checked before anything is changed, so a refused kind leaves the old default in place. Error
  // -593 concerns the column's type, which no other kind would cure, so it ends the edit instead
  // of asking again.
  if (int32_t error = kord_default_kind_error(c, kind)) {
    kord_error(error, nullptr, 0);
    return error == -593 ? static_cast<int32_t>(SCR_KEY_INTERRUPT) : KORD_ASK_AGAIN;
  }
  // Has to be worked out before default_kind is overwritten below.
  bool to_literal = kind == 'L' && c->default_kind != 'L';
  if (kind != 'L') {
    std::free(c->default_text);
    c->default_text = nullptr;
  }
  c->default_kind = kind;
  if (kind != 'L') redraw_field(FIELD_VALUE);
  // On an existing row a change to a literal moves right, to the value field that now needs a
  // text. While adding, the key of the menu is passed on.
  return to_literal && !kord_adding ? SCR_KEY_RIGHT : key;
}

int32_t edit_value(kord_column* c) {
  int32_t rc = kord_edit_text(c->name, &c->default_text,
                              kord_adding_menu("_adfltvalcomms", "_mdfltvalcomms"));
  kord_redraw();
  kord_show_page();
  // A literal without text is not accepted: the bell sounds and the cursor goes left, back to the
  // kind.
  if (rc == -1 || !c->default_text || !c->default_text[0]) {
    scr_bell();
    return SCR_KEY_LEFT;
  }
  return SCR_KEY_ENTER;
}

}  // namespace

int32_t kord_edit_default(int32_t field) {
  kord_list_node* row = kord_screens[KORD_DEFAULTS].current;
  if (!row) return SCR_KEY_INTERRUPT;
  if (field == FIELD_COLUMN) return edit_column(row);
  kord_column* c = row_column(row);
  if (!c) return SCR_KEY_INTERRUPT;
  return field == FIELD_KIND ? edit_kind(c) : edit_value(c);
}

void kord_draw_default(int32_t field, int32_t row, int32_t column) {
  const kord_column* c = row_column(kord_screens[KORD_DEFAULTS].current);
  if (!c || field < FIELD_COLUMN || field > FIELD_VALUE) return;
  win_move(stdscr, row, column + 1);
  if (field != FIELD_VALUE) {
    win_addstr(stdscr, kord_default_field_text(c, field).c_str());
    return;
  }
  bool full = false;
  win_addstr(stdscr, kord_first_line_cut(c->default_text, 28, &full).c_str());
  // The mark takes the last four places of the field, over text already drawn: in a field 30 wide
  // it starts 26 places from the field's column.
  if (full) {
    win_move(stdscr, row, column + kord_screens[KORD_DEFAULTS].fields[field].width - 4);
    win_addstr(stdscr, " ...");
  }
}

int32_t kord_remove_default() {
  kord_list_node* row = kord_screens[KORD_DEFAULTS].current;
  if (!row) return 0;
  const kord_column* c = row_column(row);
  static std::string suffix;
  // The column's name follows the menu title while the question is asked; the saved suffix is put
  // back on both outcomes.
  suffix = std::string(" ") + (c ? c->name : "");
  const char* saved = menu_title_suffix();
  menu_set_title_suffix(suffix.c_str());
  kord_row_standout(1);
  int32_t rc = 0;
  if (kord_confirm("_undelcomms")) rc = kord_delete_current_row();
  else
    kord_row_standout(0);
  menu_set_title_suffix(saved);
  return rc;
}

// Returns 0 when the current screen is not the defaults screen or the row has no column, so texts
// edited for other screens pass unchecked. A failure is shown here and its status returned.
int32_t kord_check_default_literal(const char* text) {
  const kord_column* c = row_column(kord_screens[KORD_DEFAULTS].current);
  if (kord_kind != KORD_DEFAULTS || !c) return 0;
  int32_t status = kord_literal_status(c, text);
  if (status != 0) show_error(status);
  return status;
}
