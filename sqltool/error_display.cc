// Status numbers turned into the lines the user sees: on standard error in
// batch mode, on the message lines of the screen in menu mode.
#include <cstdio>
#include <cstring>
#include <string>

#include "messages/message_numbers.h"
#include "screen/screen.h"
#include "sqlclient/sqlclient.h"
#include "sqltool/messages.h"
#include "sqltool/sqltool.h"
#include "values/client_chars.h"

char error_line[ERROR_LINE_MAX + 1];
char second_error_line[ERROR_LINE_MAX + 1];

void format_error_text(int32_t n, char* line, const char* first, const char* second) {
  std::size_t pos = 0;
  if (n < 0) {
    int written = std::snprintf(line, ERROR_LINE_MAX + 1, "%5lld: ", -static_cast<long long>(n));
    pos = written > 0 ? static_cast<std::size_t>(written) : 0;
  }
  // Copies the character at c when it fits whole; false when it does not.
  auto copy_char = [&](const char*& c) {
    std::size_t len = static_cast<std::size_t>(client_char_step(c, CLIENT_TO_NUL));
    if (pos + len > ERROR_LINE_MAX) return false;
    std::memcpy(line + pos, c, len);
    pos += len;
    c += len;
    return true;
  };
  const char* arg = first;
  for (const char* p = tool_msg_text(n); *p;) {
    if (*p != '%') {
      if (!copy_char(p)) break;
      continue;
    }
    for (const char* a = arg; a && *a;)
      if (!copy_char(a)) break;
    arg = arg == first ? second : nullptr;
    if (*++p) p += client_char_step(p, CLIENT_TO_NUL);  // the conversion letter
  }
  line[pos] = '\0';
}

namespace {
void report_comm_area(bool with_second_line) {
  session.last_code = sqli_ca.code;
  session.error_offset = sqli_ca.errd[4];
  format_error_text(sqli_ca.code, error_line, sqli_ca.message, nullptr);
  second_error_line[0] = '\0';
  if (with_second_line && sqli_ca.errd[1] != 0)
    format_error_text(sqli_ca.errd[1], second_error_line, nullptr, nullptr);
}
}  // namespace

int show_sql_error() {
  report_comm_area(true);
  return show_error_lines();
}

int show_sql_error_line() {
  report_comm_area(false);
  return show_error_lines();
}

int show_error(int32_t n) {
  session.last_code = n;
  format_error_text(n, error_line, nullptr, nullptr);
  second_error_line[0] = '\0';
  return show_error_lines();
}

int show_error_with_reason(int32_t n, int32_t reason) {
  session.last_code = n;
  format_error_text(n, error_line, nullptr, nullptr);
  format_error_text(reason, second_error_line, nullptr, nullptr);
  return show_error_lines();
}

int32_t os_error_status(int host_errno) {
  // The message files hold the texts of the classic errno values 1 to 34
  // (15, a block device required, has none).
  bool has_text = host_errno >= 1 && host_errno <= 34 && host_errno != 15;
  return has_text ? -host_errno : MSG_IO_ERROR;
}

int show_error_lines() {
  if (second_error_line[0] == '\0') {
    show_bottom_line(error_line);
  } else {
    show_upper_line(error_line);
    show_bottom_line(second_error_line);
  }
  return 0;
}

int show_load_row_error(int32_t row) {
  report_comm_area(true);
  std::size_t a = std::strlen(error_line), b = std::strlen(second_error_line);
  if (a > 0 && b > 0 && a + b + 2 < ERROR_LINE_MAX) {
    error_line[a - 1] = ' ';
    std::memcpy(error_line + a, second_error_line, b - 1);
    error_line[a + b - 1] = '\0';
  }
  char number[16];
  std::snprintf(number, sizeof number, "%d", row);
  format_error_text(MSG_LOAD_ROW_ERROR, second_error_line, number, nullptr);
  return show_error_lines();
}

namespace {
// Batch mode: results written so far come first, then a newline and the text.
void write_error_stream(const char* text, const char* end) {
  flush_standard(stdout);
  if (std::fprintf(stderr, "\n%s%s", text, end) < 0) note_standard_stream_failure();
  flush_standard(stderr);
}
}  // namespace

// A message line of the screen: one blank and the text (cut to fit with two
// blanks more, at its first newline), the blank, the text and one more cell
// in standout, the rest cleared; the cursor goes back where it was.
void draw_message_line(int row, const char* text) {
  if (!stdscr) return;
  int16_t row0 = stdscr->cursor_row, col0 = stdscr->cursor_col;
  std::string line;
  for (const char* p = text; *p && *p != '\n';) {
    int step = client_char_step(p, CLIENT_TO_NUL);
    if (text_display_width(line.c_str(), static_cast<int>(line.size())) +
            text_display_width(p, step) + 2 > COLS - 1)
      break;
    line.append(p, static_cast<std::size_t>(step));
    p += step;
  }
  win_move(stdscr, row, 0);
  win_clrtoeol(stdscr);
  win_addstr(stdscr, " ");
  win_addstr(stdscr, line.c_str());
  win_addstr(stdscr, " ");
  win_move(stdscr, row, 0);
  win_standout_run(stdscr, text_display_width(line.c_str(), static_cast<int>(line.size())) + 2, 1);
  win_move(stdscr, row0, col0);
  win_refresh(stdscr);
}

void show_message(const char* text, int on_screen) {
  if (on_screen)
    show_bottom_line(text);
  else
    write_error_stream(text, "\n");
}

void show_message_number(const char* format, int32_t number, int on_screen) {
  char text[512];
  tool_format(text, sizeof text, format, {msg_arg_int(number)});
  show_message(text, on_screen);
}

void show_upper_line(const char* text) {
  if (session.menu_mode) {
    draw_message_line(LINES - 2, text);
    tool_output.message_lines_in_use = 2;
  } else {
    write_error_stream(text, "");
  }
}

void show_bottom_line(const char* text) {
  if (session.menu_mode) {
    draw_message_line(LINES - 1, text);
    if (tool_output.message_lines_in_use == 0) tool_output.message_lines_in_use = 1;
  } else {
    write_error_stream(text, "");
  }
}

void show_note(const char* format, int32_t a, int32_t b) {
  char text[512];
  tool_format(text, sizeof text, format, {msg_arg_int(a), msg_arg_int(b)});
  text[76] = '\0';
  show_bottom_line(text);
}

char* int_to_text(int32_t value, char* buffer, std::size_t size) {
  char* p = buffer + size - 1;
  *p = '\0';
  long long v = value;
  bool negative = v < 0;
  if (negative) v = -v;
  do {
    if (p == buffer) return p;
    *--p = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v > 0);
  if (negative && p > buffer) *--p = '-';
  return p;
}
