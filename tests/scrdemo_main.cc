// The screen library's test program, run on a real terminal.
//
//   scrdemo draw [PIDFILE]   draws a fixed screen; "x" changes one cell, "q" ends
//   scrdemo keys LOGFILE     appends a line per key read; "q" ends
//
// The key log has one line per key: the record's count and values.
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "oslib/oslib.h"
#include "screen/screen.h"
#include "values/values.h"

namespace {

void draw_at(int row, int col, const char* text) {
  win_move(stdscr, row, col);
  win_addstr(stdscr, text);
}

void draw_picture() {
  draw_at(0, 0, "SELECT");
  win_move(stdscr, 0, 0);
  win_standout_run(stdscr, 6, 1);
  draw_at(0, 6, " FROM t");
  draw_at(2, 0, "Dalvoq screen test");
  draw_at(5, 10, "a line in the middle");
  draw_at(5, 40, "standout");
  win_move(stdscr, 5, 40);
  win_standout_run(stdscr, 8, 1);
  draw_at(7, 0, "\xe4\xb8\xad\xe6\x96\x87 \xe2\x82\xac 12");  // U+4E2D U+6587, U+20AC
  draw_at(24, 0, "bottom line");
  draw_at(24, 79, "x");  // never reaches the terminal
  win_move(stdscr, 3, 0);
}

int run_draw(const char* pid_file) {
  draw_picture();
  if (pid_file != nullptr) {
    FILE* f = std::fopen(pid_file, "w");
    if (f == nullptr) return 1;
    std::fprintf(f, "%d\n", static_cast<int>(getpid()));
    std::fclose(f);
  }
  key_record key{};
  for (;;) {
    int32_t k = scr_getkey(&key);
    if (k == 'q') return 0;
    if (k == 'x') draw_at(10, 40, "Z");
  }
}

int run_keys(const char* log_file) {
  FILE* log = std::fopen(log_file, "a");
  if (log == nullptr) return 1;
  draw_at(0, 0, "keys:");
  key_record key{};
  for (;;) {
    int32_t k = scr_getkey(&key);
    std::fprintf(log, "%d", key.count);
    for (int i = 0; i < key.count && i < 4; ++i) std::fprintf(log, " %d", key.value[i]);
    std::fprintf(log, "\n");
    std::fflush(log);
    if (k == 'q') break;
  }
  std::fclose(log);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || (std::strcmp(argv[1], "draw") != 0 && std::strcmp(argv[1], "keys") != 0) ||
      (std::strcmp(argv[1], "keys") == 0 && argc < 3)) {
    std::fprintf(stderr, "usage: scrdemo draw [PIDFILE] | scrdemo keys LOGFILE\n");
    return 2;
  }
  int status = locale_init(1);
  if (status != 0) {
    std::fprintf(stderr, "%5d: %s\n", status, msg_text(status));
    return 255;
  }
  if (!scr_start()) return 1;
  int rc = std::strcmp(argv[1], "draw") == 0 ? run_draw(argc > 2 ? argv[2] : nullptr)
                                              : run_keys(argv[2]);
  scr_end();
  os_exit(rc);
}
