// Inside the screen library: the characters of the client locale, the line
// helpers shared by the window operations, and the terminal's state.
#pragma once

#include <cstdint>
#include <cstdio>

#include "screen/screen.h"

struct zm_locale;

// --- Characters of the client locale ----------------------------------------
// Bytes of the character at s, examining at most n bytes: 0 for NUL, -1 when
// they are no (whole) character. Every non-NUL byte is one character in a
// one-byte locale.
int32_t scr_char_length(const unsigned char* s, int32_t n);
// Display width of the character of len bytes at s; 0 or less when it has none.
int32_t scr_char_width(const unsigned char* s, int32_t len);
// Display width of a NUL-terminated text, and of its first n bytes; 0 when it
// cannot be measured.
int32_t scr_text_width(const char* text);
int32_t scr_prefix_width(const char* text, int32_t n);
// Index of the first byte of the last character of the n bytes at text.
int32_t scr_last_char_start(const char* text, int32_t n);
// True for a character of the print class.
bool scr_char_printable(const unsigned char* s, int32_t len);

// --- Lines --------------------------------------------------------------------
// Widens a line's changed range to take in first..last.
void scr_mark_changed(scr_window* w, int32_t row, int32_t first, int32_t last);
// Cell and tail of the line, moved together.
inline void scr_move_cell(scr_window* w, int32_t row, int32_t to, int32_t from) {
  w->lines[row][to] = w->lines[row][from];
  w->tails[row][to] = w->tails[row][from];
}
inline void scr_set_cell(scr_window* w, int32_t row, int32_t col, scr_cell cell,
                         uint16_t tail = 0) {
  w->lines[row][col] = cell;
  w->tails[row][col] = tail;
}
// Blanks columns from..cols-1 of a row, widening its changed range over the
// cells that change.
void scr_blank_to_end(scr_window* w, int32_t row, int32_t from);
// Fills a line buffer with plain blanks.
void scr_fill_blank(scr_window* w, scr_cell* cells, uint16_t* tails);
// True when the cursor lies inside the window.
bool scr_cursor_inside(const scr_window* w);
// The bytes of the character whose (left) cell is at row, col: its count,
// with the bytes in out.
int32_t scr_character_bytes(const scr_window* w, int32_t row, int32_t col, unsigned char out[4]);
// Cells equal as the refresh compares them: the word and the tail.
inline bool scr_same_cell(const scr_window* a, int32_t ar, int32_t ac, const scr_window* b,
                          int32_t br, int32_t bc) {
  return a->lines[ar][ac] == b->lines[br][bc] && a->tails[ar][ac] == b->tails[br][bc];
}
// A cell that starts a character of width 2.
inline bool scr_wide_left(scr_cell c) {
  return (c & SCR_RIGHT_HALF) == 0 && scr_cell_width(c) >= 2;
}

// --- Terminal state -------------------------------------------------------------
enum : int { SCR_INPUT_HANDLE = 0, SCR_OUTPUT_HANDLE = 1 };

// Sends what the console has buffered.
void scr_flush_output();
// Set when screen mode is left: the next refresh sends the start strings.
extern bool scr_reinit;
// Line-speed code 1-14 for pad characters; -1 (unset) on the console.
extern int16_t scr_line_speed;
// Off while a multibyte character's continuation bytes are read.
extern bool scr_key_table_on;
// The pending key bytes of the raw reader.
extern unsigned char scr_pending[10];
extern int32_t scr_pending_count;

// --- Ring-menu layout ------------------------------------------------------------
// The layout of the menu drawn last; the help screens save and restore it.
struct menu_layout {
  const char* prefix;
  const char* suffix;
  int32_t title_width;
  menu_item* page_first;
  menu_item* page_last;
  menu_item* last_item;
  bool redraw;
};
extern menu_layout menu_state;
// Where the cursor rests during a choice: after the title's ":", or column 0.
int32_t menu_rest_column(const ring_menu* m);

// --- Help ------------------------------------------------------------------------
// The current help number, as the menus and prompts set it.
extern int32_t help_number;

// The help text being read: the message file is found again at every page,
// since any other message lookup of the thread may close it.
struct help_text_state {
  int32_t number;
  long position;  // in the message file, where the next page starts
  bool at_end;    // the text has been read to its end
};
extern help_text_state help_text;
// The message file positioned where the next page starts; 0 or -1000.
int help_text_resume(FILE** file);
