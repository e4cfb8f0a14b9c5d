// The message line: a text shown on one line of stdscr, plain or as a
// standout bar, and the line helpers of the dialogues.
#include <cstring>

#include "screen/scr_internal.h"

namespace {

const unsigned char* bytes_of(const char* s) { return reinterpret_cast<const unsigned char*>(s); }

// Cuts the text after its last printable character.
void cut_unprintable_tail(char* text) {
  std::size_t n = std::strlen(text);
  std::size_t end = 0;
  for (std::size_t at = 0; at < n;) {
    int32_t len = scr_char_length(bytes_of(text + at), static_cast<int32_t>(n - at));
    // A byte that begins no character counts as one, so the loop moves on.
    if (len <= 0) len = 1;
    if (scr_char_printable(bytes_of(text + at), len)) end = at + static_cast<std::size_t>(len);
    at += static_cast<std::size_t>(len);
  }
  text[end] = '\0';
}

}  // namespace

// Draws the text one column right of col; the bar takes a blank on each side, so "abc" at column 0
// gets a bar over columns 0 to 4. With highlight the caller's text is cut in place and must be
// writable.
int scr_show_message(int32_t row, int32_t col, char* text, int highlight) {
  int32_t saved_row = stdscr->cursor_row;
  int32_t saved_col = stdscr->cursor_col;
  win_move(stdscr, row, col);
  win_clrtoeol(stdscr);
  win_move(stdscr, row, col + 1);
  win_addstr(stdscr, text);
  if (highlight) {
    cut_unprintable_tail(text);
    int32_t width = scr_text_width(text);
    win_move(stdscr, row, col);
    win_standout_run(stdscr, width + 2, 2);
    win_move(stdscr, row, col + width + 2);
  }
  win_refresh(stdscr);
  // Restored only in the window, after the refresh: the console cursor stays where the message
  // left it until the next refresh.
  return win_move(stdscr, saved_row, saved_col);
}

int scr_clear_line(int32_t row, int32_t col) {
  int32_t saved_row = stdscr->cursor_row;
  int32_t saved_col = stdscr->cursor_col;
  if (!win_move(stdscr, row, col)) return 0;
  win_clrtoeol(stdscr);
  return win_move(stdscr, saved_row, saved_col);
}

int scr_error_message(int32_t row, int32_t col, char* text) {
  scr_bell();
  return scr_show_message(row, col, text, 1);
}

// last_col is drawn too: from column 0 to 9 makes ten dashes.
int scr_draw_rule(int32_t last_col) {
  int ok = 1;
  for (int32_t c = stdscr->cursor_col; c <= last_col && ok; ++c) ok = win_addstr(stdscr, "-");
  return ok;
}
