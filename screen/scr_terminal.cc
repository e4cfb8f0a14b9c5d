// The console terminal: screen mode on and off, the console's capabilities,
// bytes and cursor placement.
#include <cstdio>
#include <cstring>

#include "platform/pw_console.h"
#include "screen/scr_internal.h"

bool scr_reinit = false;

namespace {

int input_handle = -1;
int output_handle = -1;

}  // namespace

// The handles are stored and raw mode entered after a successful open, so a failure leaves both as
// they were.
int con_prepare(int in, int out) {
  char why[200];
  if (pw_console->open(why, sizeof why) == 0) {
    // An empty reason makes the failure a quiet one.
    if (why[0] != '\0') std::fprintf(stderr, "%s\n", why);
    return 0;
  }
  input_handle = in;
  output_handle = out;
  pw_console->set_title("Dalvoq");
  pw_console->raw();
  return 1;
}

int scr_open_console() { return con_prepare(SCR_INPUT_HANDLE, SCR_OUTPUT_HANDLE); }

scr_window* scr_init() {
  if (!scr_open_console()) return nullptr;
  win_free(curscr);
  win_free(stdscr);
  // Cleared before curscr is made: if that allocation fails, the check below must find null here,
  // not the window just freed.
  stdscr = nullptr;
  curscr = win_new(LINES, COLS, 0, 0);
  if (curscr != nullptr) {
    curscr->clear = 1;
    stdscr = win_new(LINES, COLS, 0, 0);
  }
  // Catches the failure of either window. The console is already raw at this point and has to go
  // back to cooked mode.
  if (stdscr == nullptr) {
    win_free(curscr);
    curscr = nullptr;
    pw_console->cooked();
    return nullptr;
  }
  return stdscr;
}

int scr_start() {
  // An existing curscr means the console was opened before; its windows then survive and raw mode
  // is simply entered again.
  if (curscr == nullptr && scr_init() == nullptr) return 0;
  scr_resume();
  return 1;
}

void scr_end() {
  scr_reinit = true;
  std::fflush(stdout);
  pw_console->cooked();
}

void scr_resume() { pw_console->raw(); }

void scr_watch_interrupt_key(int on) { pw_console->watch_interrupt_key(on); }

// Names match exactly and in upper case. Null, the empty string and unknown names do nothing.
void con_put_capability(const char* capability, int) {
  if (capability == nullptr) return;
  if (std::strcmp(capability, "SO") == 0) {
    pw_console->set_attribute(PW_ATTR_STANDOUT);
  } else if (std::strcmp(capability, "SE") == 0) {
    pw_console->set_attribute(PW_ATTR_NORMAL);
  } else if (std::strcmp(capability, "CL") == 0) {
    pw_console->clear();
  } else if (std::strcmp(capability, "BL") == 0) {
    pw_console->bell();
  }
}

void con_write_byte(unsigned char byte, int) { pw_console->put_byte(byte); }

void con_set_cursor_xy(int, int32_t x, int32_t y) { pw_console->goto_xy(x, y); }

// Takes row before column while the console takes x before y, so the two swap here: row 7, column
// 3 becomes x 3, y 7. The old position is not used.
void con_goto(int32_t, int32_t, int32_t to_row, int32_t to_col) {
  con_set_cursor_xy(output_handle, to_col, to_row);
}

void scr_flush_output() { pw_console->flush(); }
