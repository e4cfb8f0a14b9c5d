// The generic commands of a screen: Add with its row-editing loop, Modify
// and Remove, and the hand-over of a field to the kind's field editor.
#include <string>

#include "schemaedit/kord_model.h"
#include "schemaedit/kord_screen.h"
#include "screen/screen.h"

namespace {

// The row below this one, LINES - 1, is the message line and must keep its place when rows are
// inserted or deleted.
constexpr int32_t LAST_DATA_ROW = LINES - 2;

kord_screen& screen() { return kord_screens[kord_kind]; }

// Relies on the fragment kinds, 6 to 11, being the highest kind numbers.
bool fragment_kind() { return kord_kind >= KORD_RR_FRAGMENTS; }

int32_t field_index() { return static_cast<int32_t>(screen().current_field - screen().fields); }

void set_field(int32_t index) { screen().current_field = &screen().fields[index]; }

// Back from the current field to the nearest one that applies, at most to first.
void field_back(int32_t first) {
  // The field is set before the test because kord_field_applies judges the current field. The
  // first field is accepted untested, since editing began there.
  for (int32_t at = field_index() - 1; at >= first; --at) {
    set_field(at);
    if (at == first || kord_field_applies(screen().current)) return;
  }
}

// Forward to the next field that applies: false past the last field.
bool field_forward() {
  // When nothing further applies, the current field is left on the last one tried, so the caller
  // has to restore its own.
  for (int32_t at = field_index() + 1; at < 6 && screen().fields[at].number != -1; ++at) {
    set_field(at);
    if (kord_field_applies(screen().current)) return true;
  }
  return false;
}

// Edits the new row field by field: 2011 to discard it, else the last key.
int32_t edit_row() {
  kord_first_field();
  int32_t first = field_index();
  for (;;) {
    // A field editor that wants a single row sets kord_one_row. That row is still completed and
    // kept; the next pass of kord_add inserts another, and this test discards it before any editor
    // runs, which ends Add.
    if (fragment_kind() && kord_one_row && field_index() == first) {
      kord_one_row = 0;
      return SCR_KEY_INTERRUPT;
    }
    kord_highlight_field(1);
    int32_t key = kord_edit_field();
    kord_highlight_field(0);
    if (key == SCR_KEY_INTERRUPT && field_index() == first) return key;
    if (key == SCR_KEY_INTERRUPT || key == SCR_KEY_LEFT || key == SCR_KEY_RUBOUT) {
      field_back(first);
      continue;
    }
    int32_t at = field_index();
    if (!field_forward()) {
      set_field(at);
      return key;
    }
  }
}

}  // namespace

int32_t kord_edit_field() {
  kord_screen& s = screen();
  // With no field to edit, answering as the interrupt key ends the callers' loops.
  if (!s.current_field || s.current_field->number == -1) return SCR_KEY_INTERRUPT;
  int32_t key;
  do {
    key = kord_editors[kord_kind].edit_field(s.current_field->number);
  } while (key == KORD_ASK_AGAIN);
  if (key != SCR_KEY_INTERRUPT) kord_draw_row();
  kord_length_redraw = 0;
  return key;
}

namespace {
// "ADD " or "MODIFY " before the titles of the menus shown meanwhile.
std::string title_prefix;
void set_title_prefix(int32_t text) {
  title_prefix = std::string(kord_text(text)) + " ";
  menu_set_title_prefix(title_prefix.c_str());
}
}  // namespace

// Each pass inserts a node before the current one and edits it. A kept row moves the cursor down
// to the node Add began on, so further rows follow in typing order; a discarded row is deleted and
// ends Add.
void kord_add() {
  kord_screen& s = screen();
  kord_adding = 1;
  kord_name_field = 1;
  set_title_prefix(47067);
  kord_highlight_field(0);
  for (;;) {
    bool opened = s.current != nullptr;
    if (opened && stdscr) {
      // Deleting the bottom data row first pulls the message line up by one, and the insertion
      // pushes it back. The other order would push it off the screen.
      win_move(stdscr, LAST_DATA_ROW, 0);
      win_delete_line(stdscr);
      win_move(stdscr, s.cursor_row, 0);
      win_insert_line(stdscr);
    }
    if (kord_node_insert() != 0) {
      // No node was made, so the line opened for it has to be closed again by a redraw.
      if (opened) kord_draw_page_from(kord_page_top());
      break;
    }
    kord_show_page();
    int32_t key = edit_row();
    if (key == SCR_KEY_INTERRUPT) {
      scr_clear_line(0, 0);
      kord_delete_current_row();
      break;
    }
    if (kord_kind == KORD_COLUMNS) kord_check_row_size();
    kord_list_node* after = s.current->next;
    if (s.cursor_row >= LAST_DATA_ROW) {
      s.cursor_row = KORD_FIRST_ROW;
      s.current = after;
      kord_draw_page_from(after);
    } else {
      s.cursor_row += 1;
      s.current = after;
    }
  }
  // kord_adding must be cleared before kord_first_field, which sets the name-field flag while
  // adding.
  kord_adding = 0;
  kord_name_field = 0;
  kord_one_row = 0;
  kord_first_field();
  menu_set_title_prefix("");
  kord_show_page();
  kord_highlight_field(1);
}

void kord_modify() {
  kord_screen& s = screen();
  if (!s.current) {
    kord_error(47086, nullptr, 0);
    return;
  }
  set_title_prefix(47070);
  for (;;) {
    kord_highlight_field(1);
    int32_t key = kord_field_applies(s.current) ? kord_edit_field() : kord_notice(47063, 48055);
    if (key == SCR_KEY_INTERRUPT) break;
    int32_t field = s.current_field->number;
    // A row that is too large keeps the user on the field, but the interrupt key, tested above,
    // still gets out.
    if (kord_kind == KORD_COLUMNS && (field == 1 || field == 2) && kord_check_row_size() != 0)
      continue;
    if (fragment_kind() && kord_one_row) {
      kord_one_row = 0;
      break;
    }
    if (key == SCR_KEY_DOWN && s.cursor_row >= LAST_DATA_ROW) {
      kord_next_page();
      if (!s.current) break;
      continue;
    }
    // Below the last node is an empty row with nothing to modify, so the cursor stays.
    if (key == SCR_KEY_DOWN && !s.current->next) continue;
    if (key == SCR_KEY_UP || key == SCR_KEY_DOWN || key == SCR_KEY_LEFT ||
        key == SCR_KEY_RIGHT || key == SCR_KEY_RUBOUT) {
      kord_move_cursor(key);
      if (!s.current) break;
      continue;
    }
    break;
  }
  menu_set_title_prefix("");
  kord_show_page();
  kord_highlight_field(1);
}

int32_t kord_remove() {
  if (!screen().current) {
    scr_bell();
    kord_error(47122, nullptr, 0);
    return -1;
  }
  // The field highlight goes first because the remover may show the whole row in standout for its
  // confirmation.
  kord_highlight_field(0);
  int32_t rc = kord_editors[kord_kind].remove();
  kord_show_page();
  kord_highlight_field(1);
  return rc;
}
