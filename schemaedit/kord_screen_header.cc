// The header line of the editor's screens: page, database and title.
#include <cstring>
#include <string>

#include "schemaedit/kord_model.h"
#include "schemaedit/kord_screen.h"
#include "screen/screen.h"
#include "sqltool/sqltool.h"
#include "values/messages.h"
#include "values/client_chars.h"

const char* kord_server_name = "";
const char* kord_database_name = "";

namespace {

// The tail of text that fills at most columns display columns.
const char* tail_of_width(const char* text, int32_t columns) {
  int32_t total = text_display_width(text, static_cast<int>(std::strlen(text)));
  const char* p = text;
  while (*p && total > columns) {
    total -= client_char_width(p, CLIENT_TO_NUL);
    p += client_char_step(p, CLIENT_TO_NUL);
  }
  return p;
}

// The database and server between blanks, a long text as " ..." and its tail.
std::string header_names() {
  std::string names = std::string(kord_database_name) + "@" + kord_server_name;
  if (names.size() <= 18) return " " + names + " ";
  return std::string(" ...") + tail_of_width(names.c_str(), 15) + " ";
}

}  // namespace

void kord_header_line(int32_t page, int32_t pages) {
  if (!stdscr) return;
  win_move(stdscr, KORD_HEADER_ROW, 0);
  if (page > 0) {
    scr_draw_rule(4);
    char text[128];
    const msg_arg args[] = {msg_arg_int(page), msg_arg_int(pages)};
    msg_format_or_show(text, sizeof text, 47029, kord_text(47029), args, 2);
    win_addstr(stdscr, text);
  } else {
    scr_draw_rule(12);
  }
  scr_draw_rule(22);
  win_addstr(stdscr, header_names().c_str());
  scr_draw_rule(47);
  win_addstr(stdscr, (std::string(" ") + kord_text(47020) + " ").c_str());
  scr_draw_rule(COLS - 2);
}
