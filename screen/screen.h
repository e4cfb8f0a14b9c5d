// The screen library: windows of 32-bit cells kept in memory, the console
// terminal with its key input, the refresh that brings the console up to date
// with a window, ring menus, prompts, the message line, the shell escape, pick
// lists, help screens and screen dumps.
//
// Window operations answer 1 for success and 0 for a refused operation, which
// changes nothing unless said otherwise. Nothing reaches the console until a
// window is refreshed.
#pragma once

#include <cstdint>

struct prompt_record;
struct zm_locale;

// ---------------------------------------------------------------------------
// Cells and windows.

// The screen size: fixed, whatever the terminal's size.
inline constexpr int16_t LINES = 25;
inline constexpr int16_t COLS = 80;

// One screen column:
//   bits 0-7 the character's first byte, 8-15 its second (0 for one byte);
//   16-22 attributes (19 standout, 20-21 the flash mark); 23 alternate
//   character set; 24 more than one byte; 25 right half of a wide character;
//   26-28 byte count (1-4); 29-30 display width (1-2); 31 always 0.
// A wide character takes two cells: the right one holds bytes 3 and 4 in
// bits 0-15. A narrow character of 3 or 4 bytes keeps bytes 3 and 4 in the
// line's tail beside the cell.
using scr_cell = uint32_t;

enum : scr_cell {
  SCR_BYTE1 = 0xffu,
  SCR_BYTE2 = 0xff00u,
  SCR_BYTES = 0xffffu,
  SCR_ATTRIBUTES = 0x7f0000u,
  SCR_STANDOUT = 0x80000u,
  SCR_FLASH = 0x300000u,
  SCR_ALTCHARSET = 0x800000u,
  SCR_MULTIBYTE = 0x1000000u,
  SCR_RIGHT_HALF = 0x2000000u,
  SCR_COUNT = 0x1c000000u,
  SCR_WIDTH = 0x60000000u,
  SCR_BLANK = 0x24000020u,
};
enum : int { SCR_COUNT_SHIFT = 26, SCR_WIDTH_SHIFT = 29 };

inline int32_t scr_cell_count(scr_cell c) {
  return static_cast<int32_t>((c & SCR_COUNT) >> SCR_COUNT_SHIFT);
}
inline int32_t scr_cell_width(scr_cell c) {
  return static_cast<int32_t>((c & SCR_WIDTH) >> SCR_WIDTH_SHIFT);
}

// Window flags.
enum : uint32_t {
  SCR_FULL_WIDTH = 2,   // reaches the right edge
  SCR_FULL_SCREEN = 4,  // origin (0, 0), LINES rows, full width
  SCR_BOTTOM = 8,       // reaches the bottom line (with full width)
};

struct scr_window {
  int16_t cursor_row;
  int16_t cursor_col;
  int16_t rows;
  int16_t cols;
  int16_t begin_row;
  int16_t begin_col;
  uint32_t flags;
  uint8_t clear;         // the next refresh clears the console first
  uint8_t leave_cursor;  // carried; no operation sets it
  uint8_t scroll_ok;     // writing past the last line scrolls the window
  scr_cell** lines;      // rows lines of cols cells, owned by the window
  int16_t* first_changed;  // per line, -1 when unchanged since the refresh
  int16_t* last_changed;
  uint32_t attributes;     // OR-ed into every cell win_put_cell writes
  uint16_t** tails;        // per cell: bytes 3 and 4 of a narrow character
};

// The window every caller draws on, and the image of what the console shows.
extern scr_window* stdscr;
extern scr_window* curscr;

scr_window* win_alloc(int32_t rows, int32_t cols, int32_t begin_row, int32_t begin_col);
scr_window* win_new(int32_t rows, int32_t cols, int32_t begin_row, int32_t begin_col);
void win_free(scr_window* w);

int win_move_raw(scr_window* w, int32_t row, int32_t col);
int win_fix_wide_left(scr_window* w);
int win_move(scr_window* w, int32_t row, int32_t col);
int win_step_forward(scr_window* w);
int win_step_back(scr_window* w);

int win_addch(scr_window* w, const char* ch);
int win_put_cell(scr_window* w, const char* bytes, int32_t count, int32_t width);
int win_addstr(scr_window* w, const char* s);
// The formatted text is cut at a character boundary to 511 bytes.
int win_printw(scr_window* w, const char* format, ...) __attribute__((format(printf, 2, 3)));
int scr_printw(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The pending multibyte buffer that win_insch gathers a character in.
int scr_mbbuf_add(unsigned char byte);
int32_t scr_mbbuf_count();
int32_t scr_mbbuf_copy(unsigned char* destination);
void scr_mbbuf_reset();

int win_insch(scr_window* w, unsigned char byte);
int win_insch_cell(scr_window* w, const char* bytes, int32_t count, int32_t width);
int win_shift_right(scr_window* w, int32_t row, int32_t col);
int win_delch_cell(scr_window* w);
int win_delch(scr_window* w);

int win_clrtoeol(scr_window* w);
int win_clrtobot(scr_window* w);
int win_erase(scr_window* w);
int win_clear(scr_window* w);
int win_touch(scr_window* w);
int win_scroll(scr_window* w);
int win_insert_line(scr_window* w);
int win_delete_line(scr_window* w);
// mode 0 clears standout, 1 or 2 sets it.
int win_standout_run(scr_window* w, int32_t count, int32_t mode);
int win_flash(scr_window* w, int32_t count);

// ---------------------------------------------------------------------------
// Refresh.

int win_refresh(scr_window* w);
int win_refresh_line(scr_window* w, int32_t row);

// ---------------------------------------------------------------------------
// The console terminal.

// Starts (or resumes) screen mode: 1, or 0 when the console cannot be had.
int scr_start();
scr_window* scr_init();
int scr_open_console();
int con_prepare(int input_handle, int output_handle);
// Leaves screen mode: the terminal as it was.
void scr_end();
void scr_resume();
// While on, the terminal is watched for the interrupt key between key reads:
// typed, it raises SIGINT in the calling thread (the key reads still take it
// as SCR_KEY_INTERRUPT).
void scr_watch_interrupt_key(int on);

// The console's capabilities by name: "SO", "SE", "CL" and "BL" (the bell).
void con_put_capability(const char* capability, int output_handle);
void con_write_byte(unsigned char byte, int output_handle);
void con_set_cursor_xy(int output_handle, int32_t x, int32_t y);
void con_goto(int32_t from_row, int32_t from_col, int32_t to_row, int32_t to_col);

using scr_put_function = int (*)(int byte);
int scr_tputs(const char* capability, int32_t affected_lines, scr_put_function put);
const char* scr_tparm(const char* capability, int32_t p1 = 0, int32_t p2 = 0, int32_t p3 = 0,
                      int32_t p4 = 0, int32_t p5 = 0, int32_t p6 = 0, int32_t p7 = 0,
                      int32_t p8 = 0, int32_t p9 = 0);
void scr_set_attributes(scr_cell attributes);
int scr_putc_stdout(int byte);
int scr_putc_file(int byte);
void scr_bell();

// ---------------------------------------------------------------------------
// Keys.

enum : int32_t {
  SCR_KEY_UP = 2000,
  SCR_KEY_DOWN = 2001,
  SCR_KEY_LEFT = 2002,
  SCR_KEY_RIGHT = 2003,
  SCR_KEY_BACKSPACE = 2004,
  SCR_KEY_RUBOUT = 2007,  // never read; the dialogues take it as backspace
  SCR_KEY_CTRL_W = 2008,
  SCR_KEY_CTRL_A = 2009,
  SCR_KEY_CTRL_X = 2010,
  SCR_KEY_INTERRUPT = 2011,
  SCR_KEY_ESCAPE = 2016,
  SCR_KEY_CTRL_D = 4,
  SCR_KEY_CTRL_P = 16,
  SCR_KEY_CTRL_R = 18,
  SCR_KEY_ENTER = 13,
  SCR_KEY_CONTROL = 17,  // any other control key
  SCR_KEY_DEL = 127,
};

// A special key: count 1 and its code; a character: its bytes, one a value.
struct key_record {
  int32_t count;
  int32_t value[4];
};

struct key_table_entry {
  const char* sequence;
  int16_t code;
  const char* name;
};
extern const key_table_entry key_table[13];

int con_read_key(int input_handle, unsigned char* buffer, int32_t* count);
int32_t key_table_match();
int32_t scr_read_raw_key();
void key_timeout_handler(int sig);
int32_t scr_getkey_special();
int32_t scr_read_mbchar(key_record* record);
int32_t scr_getkey(key_record* record);
int32_t key_copy_bytes(const key_record* record, char* destination);
int32_t key_byte_count(const key_record* record);

// ---------------------------------------------------------------------------
// Calls into the tool above the library; a null entry does nothing.

struct scr_tool_entries {
  // Erases the tool's message lines at the bottom of the screen.
  void (*clear_message_lines)();
};
extern scr_tool_entries scr_tool;

// ---------------------------------------------------------------------------
// Ring menus on lines 0 (the title and the items) and 1 (the current item's
// description). Nothing here refreshes: the key wait does.

struct menu_item {
  int16_t key;              // an upper-case letter, or a control key's code; -1 ends
  int32_t help;             // message number of the item's help text
  const char* label;        // null for a control-key item, never shown nor current
  const char* description;  // the help line; may be null
  int16_t number;           // what the menu answers when the item is chosen
};

struct ring_menu {
  const char* title;
  menu_item* current;
  menu_item* items;
  int32_t reserved;
};

// Drawn before and after every menu's title; only the pointers are kept.
void menu_set_title_prefix(const char* text);
void menu_set_title_suffix(const char* text);
// The texts set last, for a caller that puts them back.
const char* menu_title_prefix();
const char* menu_title_suffix();
void menu_set_choosing(int16_t value);
int16_t menu_choosing();
// which: -1 the first labelled item, -2 the last, else the item of that number.
void menu_set_current(ring_menu* m, int32_t which);
// 0, or -1 when the page of the current item cannot be laid out.
int menu_draw(ring_menu* m);
// The key loop: the chosen item's number, 33 for "!", or a control key's code.
int32_t menu_get_choice(ring_menu* m, int32_t* chosen);
void menu_draw_items(ring_menu* m);
void menu_draw_help_line(const menu_item* item);
void menu_mark_current(ring_menu* m, int on);
int menu_layout_page(ring_menu* m);
int menu_find_page(ring_menu* m);
// direction 1 next, -1 previous, 2 next page, -2 previous page.
void menu_move(ring_menu* m, int32_t direction);
// The item's number, a control-key item's key code, or -1.
int32_t menu_match_key(ring_menu* m, int32_t key);
void menu_first_of_page(ring_menu* m);
void menu_last_of_page(ring_menu* m);
void menu_last_item(ring_menu* m);

// ---------------------------------------------------------------------------
// Prompts, the message line, the shell escape and the pick list, on stdscr.

enum : int32_t {
  PROMPT_ANSWER_SIZE = 50,       // a prompt's answer with its NUL
  PICK_FIELD_SIZE = 51,          // the pick list's answer field with its NUL
  SHELL_COMMAND_SIZE = 512,      // the shell escape's command with its NUL
  PROMPT_MESSAGES_BOTTOM = 128,  // message mode: messages on the bottom line
};

// Draws lead text and line 1 at (row1, col), line 2 at (row2, col); the width
// of lead text and line 1, with the cursor at (row1, that width).
int32_t prompt_draw_label(int32_t row1, int32_t col, int32_t row2, int32_t mode, const char* lead,
                          const prompt_record* record);
// Reads an answer of at most 49 bytes into answer (PROMPT_ANSWER_SIZE bytes),
// whose text is the default: 0 on Enter, -2 on interrupt (answer unchanged).
int prompt_line(int32_t row, int32_t col, int32_t message_row, int32_t message_col, int32_t row2,
                int32_t mode, const prompt_record* record, char* answer, int echo, int blank_ok);
// Reads a line at the cursor into buffer (size bytes with the NUL): 0 on
// Enter, -2 on interrupt.
int prompt_read_text(char* buffer, int32_t size);
// Shows text from (row, col + 1) and refreshes; with highlight as a standout
// bar, after cutting the text's trailing unprintable characters in place.
int scr_show_message(int32_t row, int32_t col, char* text, int highlight);
int scr_clear_line(int32_t row, int32_t col);
int scr_error_message(int32_t row, int32_t col, char* text);
// "-" from the cursor's column through last_col.
int scr_draw_rule(int32_t last_col);
// "!" and a command on line row, run by the shell outside screen mode, then
// the wait message; again while the wait ends with "!".
void scr_shell_escape(int32_t row, int32_t col, const char* wait_message);
// Waits for Enter, newline, "!" or the interrupt key and returns it.
int32_t scr_shell_wait(int32_t row, int32_t col, const char* wait_message);

// The layout of one page of a pick list.
struct pick_page {
  int32_t slots;         // names and " ..." slots on the page
  int32_t rows;          // slots per column
  int32_t column_width;  // from one column's text to the next
  int32_t list_col;      // text column of the first column
  int32_t row_step;      // screen rows from one slot to the next
  int32_t list_row;
  int32_t highlight_width;
  int32_t answer_row;
  int32_t answer_col;
  int32_t message_row;
  int32_t message_col;
  int32_t page;  // from 1
  int32_t pages;
  int32_t slots_per_page;
};
// Shows names in columns and lets the user choose one or type one into answer
// (answer_size bytes with the NUL): 0, -1 for an empty list or a name that is
// no text of the locale, -2 on interrupt. A name longer than the answer
// buffer cannot be chosen (the bell rings).
int pick_list(int32_t answer_row, int32_t answer_col, const char* const* names, int32_t count,
              char* answer, int32_t answer_size, const char* default_name, int32_t rows_wanted,
              int32_t list_row, int32_t list_col, int32_t message_row, int32_t message_col);
// Moves the highlight over the page from *slot: the chosen name's index, -100
// for the previous page, -200 for the next, -2 on interrupt.
int32_t pick_list_navigate(const pick_page* page, char* answer, int32_t answer_size, int32_t* slot);
// Edits the answer field at (row, col); returns the key that ended it.
int32_t pick_list_field(int32_t row, int32_t col, char* buffer, int32_t size, int32_t message_row,
                        int32_t message_col);

// ---------------------------------------------------------------------------
// Help screens: the help text of the current help number, page by page, on a
// window of its own, with the tool's help ring menu (item 1 the next page,
// item 2 the end).

using help_hook_function = int (*)(int32_t number, int32_t unused);
// The tool's own help routine, run in place of help_menu; null: none.
void help_set_hook(help_hook_function hook);
// The help ring menu ("_helpcomms").
void help_set_menu(ring_menu* menu);
// The current help number, also the help number of the help menu's items.
int help_set_number(int32_t number);
int32_t help_current_number();
// Help on "?" and CTRL_W: 0, -1001 inside help, -1 without a help window.
int help_show();
int help_menu(int32_t number);
// 0, or -1000 (shown on the bottom line) when the text is missing.
int help_open(int32_t number);
int help_next_page();
int help_show_page(int show_end, int32_t first_row, int32_t count);

// One character of help text: its bytes and their count (0 at the end).
struct help_char {
  int32_t length;
  unsigned char bytes[4];
};
using help_reader = int (*)(void* argument);
void help_unread_reset();
// 1 when the pushback ring is full, else 0.
int help_unread(const unsigned char* bytes, int32_t length);
// The next character into destination: 1 when four bytes form no character.
int help_read_char(zm_locale* loc, help_char* destination, help_reader reader, void* argument);

// ---------------------------------------------------------------------------
// Screen dumps of curscr, on CTRL_P, to the files that DBSCREENOUT,
// DBSCREENDUMP and DBSCREENDUMPMB name.

void scr_dump();
const char* scr_dump_cell_text(const scr_window* w, int32_t row, int32_t col);
const char* scr_cell_bits(scr_cell cell);
