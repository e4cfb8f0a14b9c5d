// Inserting and deleting characters at the cursor; the rest of the line
// moves to make room or to close up.
#include <cstring>

#include "screen/scr_internal.h"

namespace {

// Bytes of a character that arrives one at a time, kept between calls. There is one buffer for all
// windows, so a character has to be finished before another window gets bytes.
unsigned char mbbuf[4];
int32_t mbbuf_count = 0;

scr_cell count_and_width(int32_t count, int32_t width) {
  return (static_cast<scr_cell>(count) << SCR_COUNT_SHIFT) |
         (static_cast<scr_cell>(width) << SCR_WIDTH_SHIFT);
}

// The cells after the cursor move one place left; the last cell becomes a
// blank with the attributes of the cell before it.
void close_up(scr_window* w) {
  int32_t row = w->cursor_row;
  int32_t last = w->cols - 1;
  for (int32_t c = w->cursor_col; c < last; ++c) scr_move_cell(w, row, c, c + 1);
  // Read after the shift, when this column already holds what used to be the last cell.
  scr_cell before = last > 0 ? w->lines[row][last - 1] : SCR_BLANK;
  scr_set_cell(w, row, last, SCR_BLANK | (before & 0x7f0000u));
}

}  // namespace

int scr_mbbuf_add(unsigned char byte) {
  if (mbbuf_count >= 4) return 0;
  mbbuf[mbbuf_count++] = byte;
  return 1;
}

int32_t scr_mbbuf_count() { return mbbuf_count; }

// The destination needs room for up to 4 bytes; the buffer itself is not emptied.
int32_t scr_mbbuf_copy(unsigned char* destination) {
  std::memcpy(destination, mbbuf, static_cast<std::size_t>(mbbuf_count));
  return mbbuf_count;
}

void scr_mbbuf_reset() { mbbuf_count = 0; }

// Takes one byte at a time and returns 1 also while a character is incomplete. In UTF-8, E4 and B8
// only wait; AD completes the three bytes and the character is inserted.
int win_insch(scr_window* w, unsigned char byte) {
  if (!win_fix_wide_left(w)) return 0;
  // A byte below 0x80 stands alone only when nothing is pending, since it can also end a
  // character, as 0x41 does after 0x81 in Shift-JIS.
  if (mbbuf_count == 0 && byte < 0x80) {
    char one = static_cast<char>(byte);
    return win_insch_cell(w, &one, 1, 1);
  }
  if (!scr_mbbuf_add(byte)) {
    scr_mbbuf_reset();
    return 0;
  }
  unsigned char gathered[4] = {0, 0, 0, 0};
  int32_t count = scr_mbbuf_copy(gathered);
  if (scr_char_length(gathered, count) == count) {
    int32_t width = scr_char_width(gathered, count);
    return win_insch_cell(w, reinterpret_cast<const char*>(gathered), count, width);
  }
  if (count < 4) return 1;  // the bytes wait for the rest of the character
  scr_mbbuf_reset();
  return 0;
}

int win_insch_cell(scr_window* w, const char* bytes, int32_t count, int32_t width) {
  // Ends any gathering, even if the insertion is then refused, so the next byte starts a new
  // character.
  scr_mbbuf_reset();
  if (!win_fix_wide_left(w) || count > 4 || width > 2) return 0;
  if (count < 1) count = 1;
  if (width < 1) width = 1;
  int32_t row = w->cursor_row;
  int32_t col = w->cursor_col;
  if (width == 2 && col + 1 >= w->cols) return 0;
  for (int32_t i = 0; i < width; ++i) win_shift_right(w, row, col);
  int32_t last = w->cols - 1;
  // The shift can push a wide character's right half off the line; the left half stranded in the
  // last column becomes a blank.
  if (scr_wide_left(w->lines[row][last])) scr_set_cell(w, row, last, SCR_BLANK);

  unsigned char b[4] = {0, 0, 0, 0};
  std::memcpy(b, bytes, static_cast<std::size_t>(count));
  scr_cell* line = w->lines[row];
  // The shift leaves the old cell in place at col, so the new character takes over its attributes.
  scr_cell cell = (line[col] & 0x00ff0000u) | b[0] | (static_cast<scr_cell>(b[1]) << 8) |
                  count_and_width(count, width);
  if (count > 1) cell |= SCR_MULTIBYTE;
  // The cell holds only two bytes. Bytes three and four of a narrow character go into the tail,
  // those of a wide one into its right cell.
  uint16_t tail = width == 1 && count > 2 ? static_cast<uint16_t>(b[2] | b[3] << 8) : 0;
  scr_set_cell(w, row, col, cell, tail);
  if (width == 2) {
    scr_cell right = (line[col + 1] & ~(SCR_BYTES | SCR_MULTIBYTE)) | b[2] |
                     (static_cast<scr_cell>(b[3]) << 8) | SCR_RIGHT_HALF |
                     count_and_width(count, width);
    scr_set_cell(w, row, col + 1, right);
  }
  scr_mark_changed(w, row, col, last);
  if (row + w->begin_row == LINES - 1 && (w->flags & SCR_BOTTOM) &&
      w->lines[row][last] != SCR_BLANK)
    return 0;  // the character stays inserted
  return 1;
}

int win_shift_right(scr_window* w, int32_t row, int32_t col) {
  if (row < 0 || row >= w->rows || col < 0 || col >= w->cols) return 0;
  // Runs from the right end so that each cell is copied before it is overwritten; the cell at col
  // keeps its content.
  for (int32_t c = w->cols - 1; c > col; --c) scr_move_cell(w, row, c, c - 1);
  return 1;
}

// Deletes one byte's worth: a count above 1 is only lowered, and the cells close up when the last
// byte goes, twice for a wide character.
int win_delch_cell(scr_window* w) {
  if (!scr_cursor_inside(w)) return 0;
  int32_t row = w->cursor_row;
  scr_cell& c = w->lines[row][w->cursor_col];
  int32_t count = scr_cell_count(c);
  if (count > 1) {
    c = (c & ~SCR_COUNT) | (static_cast<scr_cell>(count - 1) << SCR_COUNT_SHIFT);
  } else {
    if (scr_cell_width(c) >= 2) close_up(w);
    close_up(w);
  }
  scr_mark_changed(w, row, w->cursor_col, w->cols - 1);
  return 1;
}

int win_delch(scr_window* w) {
  if (!win_fix_wide_left(w)) return 0;
  // Read before the loop because each call lowers it. A count of 3 takes three calls: 3 to 2, 2 to
  // 1, then the line closes up.
  int32_t n = scr_cell_count(w->lines[w->cursor_row][w->cursor_col]);
  if (n < 1) n = 1;
  for (int32_t i = 0; i < n; ++i)
    if (!win_delch_cell(w)) return 0;
  return 1;
}
