// The shell escape: a command typed after "!" runs through the shell with the
// terminal out of screen mode, then a wait for the user's key.
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "oslib/oslib.h"
#include "screen/scr_internal.h"
#include "sqlclient/sqlclient.h"
#include "values/values.h"

namespace {

enum : int16_t { APP_MODE_LEAVE = 1, APP_MODE_RETURN = 2 };
enum : int32_t { WAIT_INTERRUPTED = ' ' };

void newline_to_console() {
  con_write_byte('\n', SCR_OUTPUT_HANDLE);
  std::fflush(stdout);
  scr_flush_output();
}

// The order matters: the terminal leaves screen mode before the command writes to it, and returns
// only after the command has ended.
void run_command(const char* command) {
  scr_end();
  newline_to_console();
  sqli_set_app_mode(-1, 0, APP_MODE_LEAVE);
  os_system(command);
  sqli_set_app_mode(-1, 0, APP_MODE_RETURN);
  newline_to_console();
  scr_resume();
}

void take_pending_interrupt() {
  if (os_intr_state() == OS_INTR_CAUGHT) os_intr_jump();
}

}  // namespace

// Returns Enter, newline, '!' or the interrupt key and ignores others; a jump to the setjmp
// returns a space, which the caller treats as an end to the escape.
int32_t scr_shell_wait(int32_t row, int32_t col, const char* wait_message) {
  char message[SHELL_COMMAND_SIZE];
  // scr_show_message() cuts its text in place, so it gets a copy; a null message becomes an empty
  // one.
  std::snprintf(message, sizeof message, "%s", wait_message != nullptr ? wait_message : "");
  jmp_buf* intr = os_intr_jmpbuf();
  jmp_buf saved;
  if (intr != nullptr) {
    std::memcpy(saved, *intr, sizeof saved);
    if (setjmp(*intr) != 0) {
      std::memcpy(*intr, saved, sizeof saved);
      return WAIT_INTERRUPTED;
    }
  }
  // Only now that the jump target is set can an interrupt caught during the command end the wait.
  take_pending_interrupt();
  scr_clear_line(row, col);
  scr_show_message(row, col, message, 1);
  win_move(stdscr, row, scr_text_width(message) + 1);
  int32_t k;
  for (;;) {
    key_record key{};
    k = scr_getkey(&key);
    if (k == SCR_KEY_ENTER || k == '\n' || k == '!' || k == SCR_KEY_INTERRUPT) break;
    take_pending_interrupt();
  }
  scr_clear_line(row, col);
  if (intr != nullptr) std::memcpy(*intr, saved, sizeof saved);
  return k;
}

void scr_shell_escape(int32_t row, int32_t col, const char* wait_message) {
  for (;;) {
    win_move(stdscr, row, 0);
    win_addstr(stdscr, "!");
    win_clrtoeol(stdscr);
    char command[SHELL_COMMAND_SIZE];
    if (prompt_read_text(command, sizeof command) != 0 || text_is_blank(command)) break;
    run_command(command);
    if (scr_shell_wait(row, col, wait_message) != '!') break;
  }
  // The command may have written over the screen, so curscr may no longer match it; the flag makes
  // the refresh draw everything again.
  curscr->clear = 1;
  win_move(stdscr, row, 0);
  win_clrtoeol(stdscr);
  win_refresh(stdscr);
}
