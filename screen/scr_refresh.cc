// The refresh: the console brought up to date with a window, writing only
// the cells that differ from curscr, one cursor placement per run.
#include "screen/scr_internal.h"

namespace {

// The console cursor as the refresh last placed it.
int32_t at_row = 0;
int32_t at_col = 0;

void place(int32_t row, int32_t col) {
  con_goto(at_row, at_col, row, col);
  at_row = row;
  at_col = col;
}

void write_byte(unsigned char b) { con_write_byte(b, SCR_OUTPUT_HANDLE); }

// Switches the console's standout to the cell's, keeping curscr's
// attribute word in step.
void follow_attributes(scr_cell cell) {
  scr_cell& current = curscr->attributes;
  if ((cell & SCR_ALTCHARSET) != (current & SCR_ALTCHARSET)) current ^= SCR_ALTCHARSET;
  if ((cell & SCR_STANDOUT) != (current & SCR_STANDOUT)) {
    con_put_capability((cell & SCR_STANDOUT) ? "SO" : "SE", SCR_OUTPUT_HANDLE);
    current ^= SCR_STANDOUT;
  }
}

// Writes the character whose first cell is at col and copies its cells into
// curscr; the column after it.
int32_t write_character(scr_window* w, int32_t row, int32_t col, int32_t screen_row,
                        int32_t screen_col) {
  unsigned char b[4];
  int32_t count = scr_character_bytes(w, row, col, b);
  scr_cell cell = w->lines[row][col];
  write_byte(b[0]);
  if (cell & SCR_MULTIBYTE) {
    for (int32_t i = 1; i < count; ++i) write_byte(b[i]);
  }
  scr_set_cell(curscr, screen_row, screen_col, cell, w->tails[row][col]);
  ++col;
  if (scr_wide_left(cell) && col < w->cols) {
    scr_set_cell(curscr, screen_row, screen_col + 1, w->lines[row][col]);
    ++col;
  }
  return col;
}

}  // namespace

int win_refresh_line(scr_window* w, int32_t r) {
  int32_t y = r + w->begin_row;
  int32_t bc = w->begin_col;
  int32_t first = w->first_changed[r];
  int32_t last = w->last_changed[r];
  if (first < 0) return 1;
  const scr_cell* shown = curscr->lines[y];
  int32_t scan = w->cols - 1;
  while (scan > 0 && shown[scan + bc] == SCR_BLANK) --scan;
  if (scan > last) last = scan;

  int32_t col = first;
  while (col <= last && col < w->cols) {
    if (scr_same_cell(w, r, col, curscr, y, col + bc)) {
      ++col;
      continue;
    }
    // A run found on a right half starts at the character's left half.
    bool right_start = (w->lines[r][col] & SCR_RIGHT_HALF) && col > 0;
    place(y, (right_start ? col - 1 : col) + bc);
    bool fresh = true;  // nothing written since the placement
    while (col < w->cols) {
      scr_cell cell = w->lines[r][col];
      follow_attributes(cell);
      if (scr_same_cell(w, r, col, curscr, y, col + bc) || col > last) break;
      if (col + 1 == w->cols && r == w->rows - 1 && (w->flags & SCR_BOTTOM)) {
        at_col = col + bc;
        return 0;  // the bottom-right cell is never written
      }
      if ((cell & SCR_RIGHT_HALF) && !(cell & SCR_MULTIBYTE) && col > 0) {
        // A right half is written with its left half.
        --col;
        if (!fresh) place(y, col + bc);
        follow_attributes(w->lines[r][col]);
      }
      col = write_character(w, r, col, y, col + bc);
      fresh = false;
    }
    at_col = col + bc;
  }
  return 1;
}

int win_refresh(scr_window* w) {
  if (curscr == nullptr || w == nullptr) return 1;
  if (scr_reinit) scr_reinit = false;  // the console has no start strings
  at_row = curscr->cursor_row;
  at_col = curscr->cursor_col;
  if (w->clear || curscr->clear) {
    if ((w->flags & SCR_FULL_SCREEN) || curscr->clear) {
      con_put_capability("CL", SCR_OUTPUT_HANDLE);
      curscr->cursor_row = curscr->cursor_col = 0;
      at_row = at_col = 0;
      curscr->clear = 0;
      win_erase(curscr);
      win_touch(w);
    }
    w->clear = 0;
  }
  for (int32_t r = 0; r < w->rows; ++r) {
    if (w->first_changed[r] == -1) continue;
    win_refresh_line(w, r);
    w->first_changed[r] = -1;
  }
  int32_t row = w->cursor_row + w->begin_row;
  int32_t col = w->cursor_col + w->begin_col;
  place(row, col);
  curscr->cursor_row = static_cast<int16_t>(row);
  curscr->cursor_col = static_cast<int16_t>(col);
  if (curscr->attributes & SCR_ALTCHARSET) curscr->attributes &= ~SCR_ALTCHARSET;
  if (curscr->attributes & SCR_ATTRIBUTES) {
    con_put_capability("SE", SCR_OUTPUT_HANDLE);
    curscr->attributes = 0;
  }
  scr_flush_output();
  return 1;
}
