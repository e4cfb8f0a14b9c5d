// The screen library's test program, run on a real terminal.
//
//   scrdemo draw [PIDFILE]   draws a fixed screen; "x" changes one cell, "q" ends
//   scrdemo keys LOGFILE     appends a line per key read; "q" ends
//   scrdemo menu LOGFILE     a ring menu: "choice N MODE" per choice, "shell
//                            MODE" after each shell escape ("!"); Exit ends.
//                            "?" and CTRL_W show the help texts 48001 and 48002
//   scrdemo prompt LOGFILE   a password prompt: "answer TEXT RESULT"; "q" ends
//   scrdemo pick LOGFILE     a pick list of 60 names: "picked TEXT RESULT"; "q" ends
//
// The key log has one line per key: the record's count and values. MODE is
// "raw" or "cooked", the terminal's mode at that moment.
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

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

const char* terminal_mode() {
  struct termios modes {};
  if (tcgetattr(0, &modes) != 0) return "unknown";
  return (modes.c_lflag & ICANON) != 0 ? "cooked" : "raw";
}

void log_line(FILE* log, const std::string& line) {
  std::fprintf(log, "%s\n", line.c_str());
  std::fflush(log);
}

void wait_for_q() {
  key_record key{};
  while (scr_getkey(&key) != 'q') {
  }
}

menu_item help_items[] = {
    {'S', 0, "Screen", "Shows the next page of help.", 1},
    {'R', 0, "Resume", "Ends help and goes back.", 2},
    {-1, 0, nullptr, nullptr, 0},
};
ring_menu help_ring = {"HELP", nullptr, help_items, 0};

int run_menu(FILE* log) {
  menu_item items[] = {
      {'N', 48001, "New", "Makes a new statement.", 1},
      {'R', 48002, "Run", "Runs the statement.", 2},
      {'I', 48001, "Info", "Shows what the catalog says.", 3},
      {'E', 48002, "Exit", "Ends the program.", 4},
      {-1, 0, nullptr, nullptr, 0},
  };
  ring_menu menu = {"DEMO", nullptr, items, 0};
  help_set_menu(&help_ring);
  menu_set_current(&menu, -1);
  draw_at(5, 0, "The work area of the demo.");
  char wait_message[80];
  std::snprintf(wait_message, sizeof wait_message, "%s", msg_text(1202));
  for (;;) {
    menu_draw(&menu);
    int32_t chosen = 0;
    int32_t choice = menu_get_choice(&menu, &chosen);
    if (choice == '!') {
      scr_shell_escape(LINES - 1, 0, wait_message);
      log_line(log, std::string("shell ") + terminal_mode());
      continue;
    }
    log_line(log, "choice " + std::to_string(choice) + " " + terminal_mode());
    if (choice == 4) return 0;
  }
}

int run_prompt(FILE* log) {
  prompt_record password = {"PASSWORD >> ", "Enter the password of the user.", 0, 0};
  char answer[PROMPT_ANSWER_SIZE] = "";
  int rc = prompt_line(0, 0, LINES - 1, 0, 1, 0, &password, answer, 0, 0);
  log_line(log, std::string("answer ") + answer + " " + std::to_string(rc));
  wait_for_q();
  return 0;
}

int run_pick(FILE* log) {
  std::vector<std::string> names;
  for (int i = 0; i < 60; ++i) names.push_back("table_" + std::to_string(100 + i));
  std::vector<const char*> pointers;
  for (const std::string& n : names) pointers.push_back(n.c_str());
  draw_at(3, 0, "TABLE >>");
  char answer[PICK_FIELD_SIZE] = "";
  int rc = pick_list(3, 9, pointers.data(), static_cast<int32_t>(pointers.size()), answer,
                     sizeof answer, "table_112", 5, 5, 1, LINES - 1, 0);
  log_line(log, std::string("picked ") + answer + " " + std::to_string(rc));
  wait_for_q();
  return 0;
}

int run_logged(int (*run)(FILE*), const char* log_file) {
  FILE* log = std::fopen(log_file, "a");
  if (log == nullptr) return 1;
  int rc = run(log);
  std::fclose(log);
  return rc;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc >= 2 ? argv[1] : "";
  bool logged = mode == "keys" || mode == "menu" || mode == "prompt" || mode == "pick";
  if ((mode != "draw" && !logged) || (logged && argc < 3)) {
    std::fprintf(stderr, "usage: scrdemo draw [PIDFILE] | scrdemo keys|menu|prompt|pick LOGFILE\n");
    return 2;
  }
  int status = locale_init(1);
  if (status != 0) {
    std::fprintf(stderr, "%5d: %s\n", status, msg_text(status));
    return 255;
  }
  if (!scr_start()) return 1;
  int rc = mode == "draw"     ? run_draw(argc > 2 ? argv[2] : nullptr)
           : mode == "keys"   ? run_keys(argv[2])
           : mode == "menu"   ? run_logged(run_menu, argv[2])
           : mode == "prompt" ? run_logged(run_prompt, argv[2])
                              : run_logged(run_pick, argv[2]);
  scr_end();
  os_exit(rc);
}
