// Writing characters at the cursor: one cell at a time, a character in place
// of the one under the cursor, strings and formatted text.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "screen/scr_internal.h"

namespace {

const unsigned char* bytes_of(const char* s) { return reinterpret_cast<const unsigned char*>(s); }

scr_cell count_and_width(int32_t count, int32_t width) {
  return (static_cast<scr_cell>(count) << SCR_COUNT_SHIFT) |
         (static_cast<scr_cell>(width) << SCR_WIDTH_SHIFT);
}

// After a character has been stored at the cursor: on to the next one.
int advance(scr_window* w, int32_t width) {
  if (w->cursor_col + width < w->cols) {
    w->cursor_col = static_cast<int16_t>(w->cursor_col + width);
    return 1;
  }
  if (w->cursor_row < w->rows - 1) {
    ++w->cursor_row;
    w->cursor_col = 0;
    return 1;
  }
  // win_scroll() moves the cursor up with its line, so it is put back on the last row.
  if (w->scroll_ok && win_scroll(w)) {
    w->cursor_row = static_cast<int16_t>(w->rows - 1);
    w->cursor_col = 0;
    return 1;
  }
  return 0;  // the character stays on the last cell
}

int put_printable(scr_window* w, const unsigned char* b, int32_t count, int32_t width) {
  int32_t row = w->cursor_row;
  int32_t col = w->cursor_col;
  scr_cell* line = w->lines[row];
  scr_cell old = line[col];
  if (width == 2) {
    if (col == w->cols - 1) return 0;
    if (!scr_wide_left(old) && (old & SCR_RIGHT_HALF) == 0 && scr_cell_width(line[col + 1]) >= 2)
      return 0;  // it would cover the left half of the next character
  }
  scr_cell blank = SCR_BLANK | w->attributes;
  bool old_wide = scr_cell_width(old) >= 2;
  // Both halves of an old wide character are blanked first; a narrow one put over it would
  // otherwise leave a lone right half.
  scr_set_cell(w, row, col, blank);
  if (old_wide && col + 1 < w->cols) scr_set_cell(w, row, col + 1, blank);
  scr_mark_changed(w, row, col, (old_wide || width == 2) && col + 1 < w->cols ? col + 1 : col);

  // The mask keeps the attributes out of bits 8 to 15, where the second byte goes, and out of the
  // top byte, which holds count and width.
  scr_cell cell = (b[0] | (w->attributes & 0x00ff00ffu)) | count_and_width(count, width);
  if (count > 1) cell |= (static_cast<scr_cell>(b[1]) << 8) | SCR_MULTIBYTE;
  uint16_t tail = 0;
  // Bytes 3 and 4 of a one-column character go into the tail: e2 82 ac gives 0x82e2 in the cell's
  // low bits and 0x00ac here.
  if (width == 1 && count > 2) tail = static_cast<uint16_t>(b[2] | (count > 3 ? b[3] << 8 : 0));
  scr_set_cell(w, row, col, cell, tail);
  if (width == 2) {
    scr_cell right;
    // A two-column character keeps bytes 3 and 4 in its right cell: e4 b8 ad leaves 0xad there.
    // With two bytes the right cell is only a marked blank.
    if (count > 2) {
      right = b[2] | (count > 3 ? static_cast<scr_cell>(b[3]) << 8 : 0) | w->attributes |
              count_and_width(count, 2) | SCR_RIGHT_HALF;
    } else {
      right = SCR_BLANK | SCR_RIGHT_HALF | count_and_width(count, 2);
    }
    scr_set_cell(w, row, col + 1, right);
  }
  return advance(w, width);
}

int put_tab(scr_window* w) {
  // To the next multiple of 8: five blanks from column 3, eight from column 8.
  int32_t blanks = 8 - w->cursor_col % 8;
  for (int32_t i = 0; i < blanks; ++i)
    if (!win_put_cell(w, " ", 1, 1)) return 0;
  return 1;
}

int put_newline(scr_window* w) {
  win_clrtoeol(w);
  if (w->cursor_row < w->rows - 1) {
    ++w->cursor_row;
  } else if (!(w->scroll_ok && win_scroll(w))) {
    return 0;
  } else {
    w->cursor_row = static_cast<int16_t>(w->rows - 1);
  }
  w->cursor_col = 0;
  return 1;
}

// Bytes of the character at s in a NUL-terminated text; 0 at the end, -1 for
// no character.
int32_t text_char_length(const char* s) {
  return scr_char_length(bytes_of(s), static_cast<int32_t>(strnlen(s, 4)));
}

}  // namespace

// A count or width below 1 is raised to 1, while a count over 4 or a width over 2 is refused.
// Backspace in column 0 stays there and still succeeds.
int win_put_cell(scr_window* w, const char* bytes, int32_t count, int32_t width) {
  scr_mbbuf_reset();
  if (!win_fix_wide_left(w) || !scr_cursor_inside(w) || count > 4 || width > 2) return 0;
  if (count < 1) count = 1;
  if (width < 1) width = 1;
  const unsigned char* b = bytes_of(bytes);
  switch (b[0]) {
    case 8:
      if (w->cursor_col > 0) --w->cursor_col;
      return 1;
    case 13:
      w->cursor_col = 0;
      return 1;
    case 9:
      return put_tab(w);
    case 10:
      return put_newline(w);
    default:
      return put_printable(w, b, count, width);
  }
}

int win_addch(scr_window* w, const char* ch) {
  if (!win_fix_wide_left(w)) return 0;
  int32_t count = text_char_length(ch);
  if (count <= 0) return 0;
  int32_t width = scr_char_width(bytes_of(ch), count);
  if (width <= 0) width = 1;
  if (count == 1 && (ch[0] == 8 || ch[0] == 9 || ch[0] == 10 || ch[0] == 13))
    return win_put_cell(w, ch, 1, 1);
  // The old character is taken out and blanks as wide as the new one are put in, so a narrow
  // character can replace a wide one without a leftover half.
  if (!win_delch(w)) return 0;
  for (int32_t i = 0; i < width; ++i)
    if (!win_insch(w, ' ')) return 0;
  return win_put_cell(w, ch, count, width);
}

// Stops at the first failure and leaves what was written. Filling the last cell of a window that
// cannot scroll also returns 0, though that character is stored.
int win_addstr(scr_window* w, const char* s) {
  while (*s != '\0') {
    int32_t count = text_char_length(s);
    if (count <= 0 || !win_addch(w, s)) return 0;
    s += count;
  }
  return 1;
}

namespace {

enum : std::size_t { PRINTW_BUFFER = 512 };

int add_formatted(scr_window* w, const char* format, va_list args) {
  char text[PRINTW_BUFFER];
  int n = std::vsnprintf(text, sizeof text, format, args);
  if (n < 0) return 0;
  if (static_cast<std::size_t>(n) >= sizeof text) {
    // Cut after the last whole character that fits.
    std::size_t end = 0;
    // 511 bytes fit, and the last may be part of a character. After 510 letters a three-byte
    // character leaves one byte, which has no length, so the text ends at 510.
    for (;;) {
      int32_t len = text_char_length(text + end);
      if (len <= 0 || end + static_cast<std::size_t>(len) > sizeof text - 1) break;
      end += static_cast<std::size_t>(len);
    }
    text[end] = '\0';
  }
  return win_addstr(w, text);
}

}  // namespace

int win_printw(scr_window* w, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int result = add_formatted(w, format, args);
  va_end(args);
  return result;
}

int scr_printw(const char* format, ...) {
  if (stdscr == nullptr) return 0;
  va_list args;
  va_start(args, format);
  int result = add_formatted(stdscr, format, args);
  va_end(args);
  return result;
}
