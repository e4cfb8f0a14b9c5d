// Windows: creation and release, and the line helpers of the operations.
#include <cstdlib>

#include "screen/scr_internal.h"

scr_window* stdscr = nullptr;
scr_window* curscr = nullptr;

namespace {

// Asks for at least one element, so that null can mean nothing but a failed allocation.
template <typename T>
T* zeroed(std::size_t n) {
  return static_cast<T*>(std::calloc(n == 0 ? 1 : n, sizeof(T)));
}

}  // namespace

// Makes a window without cells: its row pointers are null until the caller fills them in, as
// win_new does.
scr_window* win_alloc(int32_t rows, int32_t cols, int32_t begin_row, int32_t begin_col) {
  if (rows < 1 || cols < 1) return nullptr;
  scr_window* w = zeroed<scr_window>(1);
  if (w == nullptr) return nullptr;
  w->lines = zeroed<scr_cell*>(static_cast<std::size_t>(rows));
  w->tails = zeroed<uint16_t*>(static_cast<std::size_t>(rows));
  w->first_changed = zeroed<int16_t>(static_cast<std::size_t>(rows));
  w->last_changed = zeroed<int16_t>(static_cast<std::size_t>(rows));
  if (w->lines == nullptr || w->tails == nullptr || w->first_changed == nullptr ||
      w->last_changed == nullptr) {
    // rows is still 0 here, so win_free skips its loop over the rows and releases just the arrays
    // that were made.
    win_free(w);
    return nullptr;
  }
  // -1 in both marks a row without changes.
  for (int32_t r = 0; r < rows; ++r) w->first_changed[r] = w->last_changed[r] = -1;
  w->rows = static_cast<int16_t>(rows);
  w->cols = static_cast<int16_t>(cols);
  w->begin_row = static_cast<int16_t>(begin_row);
  w->begin_col = static_cast<int16_t>(begin_col);
  // The other two flags depend on reaching the right edge: a 10 by 40 window at the lower left
  // gets no flag, even though it ends on the last line.
  if (cols + begin_col == COLS) {
    w->flags |= SCR_FULL_WIDTH;
    if (begin_row == 0 && begin_col == 0 && rows == LINES) w->flags |= SCR_FULL_SCREEN;
    if (rows + begin_row == LINES) w->flags |= SCR_BOTTOM;
  }
  // Goes by size alone, so a full-size window placed at row 1 has it set too.
  w->clear = rows == LINES && cols == COLS;
  return w;
}

scr_window* win_new(int32_t rows, int32_t cols, int32_t begin_row, int32_t begin_col) {
  scr_window* w = win_alloc(rows, cols, begin_row, begin_col);
  if (w == nullptr) return nullptr;
  for (int32_t r = 0; r < rows; ++r) {
    w->lines[r] = zeroed<scr_cell>(static_cast<std::size_t>(cols));
    w->tails[r] = zeroed<uint16_t>(static_cast<std::size_t>(cols));
    // Rows not reached yet are null from calloc, and free accepts null, so a half-built window can
    // be released whole.
    if (w->lines[r] == nullptr || w->tails[r] == nullptr) {
      win_free(w);
      return nullptr;
    }
    scr_fill_blank(w, w->lines[r], w->tails[r]);
  }
  return w;
}

void win_free(scr_window* w) {
  if (w == nullptr) return;
  for (int32_t r = 0; r < w->rows; ++r) {
    if (w->lines != nullptr) std::free(w->lines[r]);
    if (w->tails != nullptr) std::free(w->tails[r]);
  }
  std::free(w->lines);
  std::free(w->tails);
  std::free(w->first_changed);
  std::free(w->last_changed);
  std::free(w);
}

// Widens the row's changed range, both ends inclusive: 10 to 12 joined with 11 to 20 gives 10 to
// 20. Row and columns are not checked here.
void scr_mark_changed(scr_window* w, int32_t row, int32_t first, int32_t last) {
  if (w->first_changed[row] == -1 || first < w->first_changed[row])
    w->first_changed[row] = static_cast<int16_t>(first);
  if (last > w->last_changed[row]) w->last_changed[row] = static_cast<int16_t>(last);
}

void scr_fill_blank(scr_window* w, scr_cell* cells, uint16_t* tails) {
  for (int32_t c = 0; c < w->cols; ++c) {
    cells[c] = SCR_BLANK;
    tails[c] = 0;
  }
}

// Marks from the first to the last cell that really changed, so blanking a blank row adds nothing
// to refresh.
void scr_blank_to_end(scr_window* w, int32_t row, int32_t from) {
  int32_t first = -1;
  int32_t last = -1;
  for (int32_t c = from; c < w->cols; ++c) {
    if (w->lines[row][c] == SCR_BLANK && w->tails[row][c] == 0) continue;
    scr_set_cell(w, row, c, SCR_BLANK);
    if (first == -1) first = c;
    last = c;
  }
  if (first != -1) scr_mark_changed(w, row, first, last);
}

bool scr_cursor_inside(const scr_window* w) {
  return w->cursor_row >= 0 && w->cursor_row < w->rows && w->cursor_col >= 0 &&
         w->cursor_col < w->cols;
}

// Fills out with four bytes and returns how many belong to the character. The first two are in the
// cell. The others are in the right half of a wide character, or in tails for a narrow one, which
// has no second cell.
int32_t scr_character_bytes(const scr_window* w, int32_t row, int32_t col, unsigned char out[4]) {
  scr_cell cell = w->lines[row][col];
  int32_t count = scr_cell_count(cell);
  if (count < 1) count = 1;
  if (count > 4) count = 4;
  uint32_t rest = w->tails[row][col];
  // The column check keeps the read inside the row for a wide cell in the last column.
  if (scr_cell_width(cell) >= 2 && col + 1 < w->cols) rest = w->lines[row][col + 1] & SCR_BYTES;
  out[0] = static_cast<unsigned char>(cell & SCR_BYTE1);
  out[1] = static_cast<unsigned char>((cell & SCR_BYTE2) >> 8);
  out[2] = static_cast<unsigned char>(rest & 0xff);
  out[3] = static_cast<unsigned char>(rest >> 8);
  return count;
}
