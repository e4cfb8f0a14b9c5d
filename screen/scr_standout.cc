// Attribute runs on the cells from the cursor: standout and the flash.
#include "screen/scr_internal.h"

// Sets or clears standout on count cells from the cursor on; 0 means that nothing was marked or
// altered.
int win_standout_run(scr_window* w, int32_t count, int32_t mode) {
  if (!win_fix_wide_left(w) || !scr_cursor_inside(w)) return 0;
  int32_t row = w->cursor_row;
  int32_t col = w->cursor_col;
  // The cell after the run must still be on the row: at 80 columns, five cells fit from column 74
  // but not from 75.
  if (col + count >= w->cols) return 0;
  scr_mark_changed(w, row, col, col + (count > 0 ? count : 0));
  for (int32_t c = col; c < col + count; ++c) {
    if (mode != 0)
      w->lines[row][c] |= SCR_STANDOUT;
    else
      w->lines[row][c] &= ~SCR_STANDOUT;
  }
  return 1;
}

int win_flash(scr_window* w, int32_t count) {
  if (!scr_cursor_inside(w)) return 0;
  int32_t row = w->cursor_row;
  int32_t col = w->cursor_col;
  int32_t last = w->cols - 1;
  // The end is inclusive: from column 10 a count of 5 gives 15, and a negative count the last
  // column.
  int32_t end = count < 0 || col + count > last ? last : col + count;
  scr_mark_changed(w, row, col, end);
  // The second refresh must cover the same columns to take the flash off again, so the range is
  // kept across the first.
  int16_t first_changed = w->first_changed[row];
  int16_t last_changed = w->last_changed[row];
  for (int32_t c = col; c <= end; ++c) w->lines[row][c] |= SCR_FLASH;
  win_refresh(w);
  w->first_changed[row] = first_changed;
  w->last_changed[row] = last_changed;
  for (int32_t c = col; c <= end; ++c) w->lines[row][c] &= ~SCR_FLASH;
  win_refresh(w);
  return 1;
}
