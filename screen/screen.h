// The screen library: windows of 32-bit cells kept in memory, the console
// terminal with its key input, the refresh that brings the console up to date
// with a window, and screen dumps.
//
// Window operations answer 1 for success and 0 for a refused operation, which
// changes nothing unless said otherwise. Nothing reaches the console until a
// window is refreshed.
#pragma once

#include <cstdint>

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

// Help on CTRL_W: 0.
int help_show();

// ---------------------------------------------------------------------------
// Screen dumps of curscr, on CTRL_P, to the files that DBSCREENOUT,
// DBSCREENDUMP and DBSCREENDUMPMB name.

void scr_dump();
const char* scr_dump_cell_text(const scr_window* w, int32_t row, int32_t col);
const char* scr_cell_bits(scr_cell cell);
