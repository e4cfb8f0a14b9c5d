// Whole-line operations: blanking, marking, scrolling, inserting and
// deleting lines.
#include "screen/scr_internal.h"

namespace {

// The refresh compares the cells in a row's marked range with curscr, so after rows have traded
// places their whole width must be marked.
void mark_full_width(scr_window* w, int32_t from_row) {
  for (int32_t r = from_row; r < w->rows; ++r) {
    w->first_changed[r] = 0;
    w->last_changed[r] = static_cast<int16_t>(w->cols - 1);
  }
}

}  // namespace

int win_clrtoeol(scr_window* w) {
  if (!scr_cursor_inside(w)) return 0;
  scr_blank_to_end(w, w->cursor_row, w->cursor_col);
  return 1;
}

int win_clrtobot(scr_window* w) {
  if (!scr_cursor_inside(w)) return 0;
  scr_blank_to_end(w, w->cursor_row, w->cursor_col);
  for (int32_t r = w->cursor_row + 1; r < w->rows; ++r) scr_blank_to_end(w, r, 0);
  w->cursor_row = w->cursor_col = 0;
  return 1;
}

int win_erase(scr_window* w) {
  for (int32_t r = 0; r < w->rows; ++r) scr_blank_to_end(w, r, 0);
  w->cursor_row = w->cursor_col = 0;
  return 1;
}

// Clearing curscr clears stdscr instead and refreshes at once. For another window the flag takes
// effect at its next refresh.
int win_clear(scr_window* w) {
  if (w == nullptr) return 1;
  if (w == curscr) {
    if (stdscr == nullptr) return 1;
    win_erase(stdscr);
    stdscr->clear = 1;
    win_refresh(stdscr);
    return 1;
  }
  win_erase(w);
  w->clear = 1;
  return 1;
}

int win_touch(scr_window* w) {
  mark_full_width(w, 0);
  return 1;
}

// Only row pointers move: the top row's storage is blanked and comes back as the bottom row. lines
// and tails must move as pairs, and the cursor goes up with its text unless it is in row 0.
int win_scroll(scr_window* w) {
  if (!w->scroll_ok) return 0;
  scr_cell* cells = w->lines[0];
  uint16_t* tails = w->tails[0];
  for (int32_t r = 0; r < w->rows - 1; ++r) {
    w->lines[r] = w->lines[r + 1];
    w->tails[r] = w->tails[r + 1];
  }
  scr_fill_blank(w, cells, tails);
  w->lines[w->rows - 1] = cells;
  w->tails[w->rows - 1] = tails;
  if (w->cursor_row > 0) --w->cursor_row;
  win_touch(w);
  if (w == curscr) {
    con_write_byte('\n', SCR_OUTPUT_HANDLE);
    w->cursor_col = 0;
  }
  return 1;
}

int win_insert_line(scr_window* w) {
  int32_t row = w->cursor_row;
  if (row < 0 || row >= w->rows) return 0;
  scr_cell* cells = w->lines[w->rows - 1];
  uint16_t* tails = w->tails[w->rows - 1];
  // From the bottom up, since the other way would copy one pointer into every row below. With 4
  // rows and the cursor in row 1, row 2 moves to 3, row 1 to 2, and the old row 3 is blanked and
  // becomes row 1.
  for (int32_t r = w->rows - 1; r > row; --r) {
    w->lines[r] = w->lines[r - 1];
    w->tails[r] = w->tails[r - 1];
  }
  scr_fill_blank(w, cells, tails);
  w->lines[row] = cells;
  w->tails[row] = tails;
  mark_full_width(w, row);
  return 1;
}

int win_delete_line(scr_window* w) {
  int32_t row = w->cursor_row;
  if (row < 0 || row >= w->rows) return 0;
  scr_cell* cells = w->lines[row];
  uint16_t* tails = w->tails[row];
  for (int32_t r = row; r < w->rows - 1; ++r) {
    w->lines[r] = w->lines[r + 1];
    w->tails[r] = w->tails[r + 1];
  }
  scr_fill_blank(w, cells, tails);
  w->lines[w->rows - 1] = cells;
  w->tails[w->rows - 1] = tails;
  mark_full_width(w, row);
  return 1;
}
