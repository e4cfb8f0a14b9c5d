// Cursor moves inside a window; the cursor never rests on a right half.
#include "screen/scr_internal.h"

int win_move_raw(scr_window* w, int32_t row, int32_t col) {
  if (row < 0 || row >= w->rows || col < 0 || col >= w->cols) return 0;
  w->cursor_row = static_cast<int16_t>(row);
  w->cursor_col = static_cast<int16_t>(col);
  return 1;
}

// Moves a cursor on a right half one column left, onto the character's first cell; any other cell
// inside the window leaves it alone.
int win_fix_wide_left(scr_window* w) {
  if (!scr_cursor_inside(w)) return 0;
  if (w->lines[w->cursor_row][w->cursor_col] & SCR_RIGHT_HALF)
    return win_move_raw(w, w->cursor_row, w->cursor_col - 1);
  return 1;
}

int win_move(scr_window* w, int32_t row, int32_t col) {
  if (!win_move_raw(w, row, col)) return 0;
  return win_fix_wide_left(w);
}

int win_step_forward(scr_window* w) {
  if (!scr_cursor_inside(w)) return 0;
  scr_cell cell = w->lines[w->cursor_row][w->cursor_col];
  // A wide character at column 4 is stepped over to column 6. A step past the last column is
  // refused and the cursor stays.
  int32_t step = scr_wide_left(cell) ? 2 : 1;
  return win_move_raw(w, w->cursor_row, w->cursor_col + step);
}

int win_step_back(scr_window* w) {
  // Kept because the fix may move the cursor before the step fails: from a right half at column 1
  // it goes to 0, finds no column further left, and must return to 1.
  int16_t row = w->cursor_row;
  int16_t col = w->cursor_col;
  if (win_fix_wide_left(w) && w->cursor_col > 0 &&
      win_move(w, w->cursor_row, w->cursor_col - 1))
    return 1;
  w->cursor_row = row;
  w->cursor_col = col;
  return 0;
}
