// Drawing the rows of a screen, the field highlight, standout rows and the
// deletion of the current row.
#include "schemaedit/kord_model.h"
#include "schemaedit/kord_screen.h"
#include "screen/screen.h"

namespace {

// Draws single rows and pages through the drawing function of the current kind, and marks fields
// in standout. Each row is cleared before its fields are drawn, so a row without a node comes out
// blank. Deleting a node shifts the lines on the screen and draws only the bottom row anew.
kord_screen& screen() { return kord_screens[kord_kind]; }

constexpr int32_t LAST_DATA_ROW = LINES - 2;

}  // namespace

void kord_draw_node_row(kord_list_node* node, int32_t row) {
  if (!stdscr) return;
  win_move(stdscr, row, 0);
  win_clrtoeol(stdscr);
  if (!node) return;
  kord_screen& s = screen();
  kord_list_node* saved = s.current;
  // The drawing function gets no node as an argument and finds it as the screen's current one. The
  // node is therefore swapped in for the loop and the real one put back after it.
  s.current = node;
  for (const kord_field* f = s.fields; f < s.fields + 6 && f->number != -1; ++f)
    kord_editors[kord_kind].draw_field(f->number, row, f->column);
  s.current = saved;
}

void kord_draw_row() { kord_draw_node_row(screen().current, screen().cursor_row); }

void kord_draw_page() {
  kord_screen& s = screen();
  kord_list_node* node = s.current;
  int32_t row = s.cursor_row;
  // Starts at the cursor row, so the rows above it stay as they are.
  for (; row <= LAST_DATA_ROW && node; ++row, node = node->next) kord_draw_node_row(node, row);
  // The message line below the page stays.
  for (; row <= LAST_DATA_ROW; ++row) kord_draw_node_row(nullptr, row);
}

void kord_standout_row(int32_t row, int32_t on) {
  if (!stdscr) return;
  for (const kord_field* f = screen().fields; f < screen().fields + 6 && f->number != -1; ++f) {
    win_move(stdscr, row, f->column);
    win_standout_run(stdscr, f->width, on ? 1 : 0);
  }
}

void kord_row_standout(int32_t on) { kord_standout_row(screen().cursor_row, on); }

void kord_highlight_field(int32_t on) {
  const kord_field* f = screen().current_field;
  if (!stdscr || !f || f->number == -1) return;
  win_move(stdscr, screen().cursor_row, f->column);
  win_standout_run(stdscr, f->width, on ? 1 : 0);
}

int32_t kord_delete_current_row() {
  kord_screen& s = screen();
  if (!s.current) return 0;
  // The list changes first; if that fails, the screen is left untouched.
  if (kord_node_delete() != 0) return -1;
  if (!stdscr) return 0;
  win_move(stdscr, s.cursor_row, 0);
  win_delete_line(stdscr);
  win_move(stdscr, LAST_DATA_ROW, 0);
  // Deleting a line pulled the message line up by one. The blank line inserted at the last data
  // row pushes it back down.
  win_insert_line(stdscr);
  // Only this row lacks its text. Its node is as many steps from the current one as the row lies
  // below the cursor.
  kord_draw_node_row(kord_node_step(s.current, LAST_DATA_ROW - s.cursor_row), LAST_DATA_ROW);
  return 0;
}
