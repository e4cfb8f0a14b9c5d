// The output layer: every result line of the tool goes through it, to the
// output stream (standard output in batch mode, a file or pipe under OUTPUT)
// or, in menu mode, to the work area of the screen.
#include <sys/wait.h>

#include <cstdio>
#include <cstring>

#include "oslib/oslib.h"
#include "sqlclient/sqlclient.h"
#include "sqltool/messages.h"
#include "sqltool/sqltool.h"

FILE* output_stream = nullptr;
int page_length = 19;
int page_line_count = 9999;
int paging_state = 0;
int paging_menu_shown = 0;
int working_notice_shown = 0;
int message_lines_in_use = 0;
int side_by_side = 0;
int without_headings = 0;
char header_line[512] = "";
int output_broken = 0;
int standard_streams_broken = 0;

namespace {
char line_buffer[LINE_BUFFER_COLUMNS + 3];

void check_stream() {
  if (output_stream && std::ferror(output_stream)) output_broken = 1;
}
}  // namespace

// The screen's work area comes with the screen library; until then menu-mode
// output has nowhere to go.
void put_char(int c) {
  if (!output_stream) return;
  if (std::fputc(c, output_stream) == EOF) output_broken = 1;
}

void put_blanks(int n) {
  for (int i = 0; i < n; ++i) put_char(' ');
}

void put_text(const char* text) {
  if (!output_stream || !text) return;
  if (std::fputs(text, output_stream) == EOF) output_broken = 1;
}

void put_text_mb(const char* text) { put_padded_mb(text, static_cast<int>(std::strlen(text))); }

int put_padded(const char* text, int n) {
  if (n <= 0) return n;
  int i = 0;
  for (; i < n && text[i]; ++i) put_char(static_cast<unsigned char>(text[i]));
  put_blanks(n - i);
  return n;
}

// Whole characters of the client locale while they fit in n bytes; a byte
// that starts no character is written as "?".
int put_padded_mb(const char* text, int n) {
  if (!tool_multibyte_locale() || n <= 0) return put_padded(text, n);
  int i = 0;
  while (i < n && text[i]) {
    int len = tool_mblen(text + i);
    if (len < 0) {
      put_char('?');
      ++i;
      continue;
    }
    if (i + len > n) {
      put_blanks(n - i);
      return i;
    }
    for (int k = 0; k < len; ++k) put_char(static_cast<unsigned char>(text[i + k]));
    i += len;
  }
  put_blanks(n - i);
  return n;
}

bool output_failed() { return output_broken || standard_streams_broken; }

void write_standard(FILE* stream, const char* text) {
  if (std::fputs(text, stream) == EOF) standard_streams_broken = 1;
}

void flush_standard(FILE* stream) {
  if (std::fflush(stream) == EOF || std::ferror(stream)) standard_streams_broken = 1;
}

void flush_output() {
  if (!output_stream) return;
  if (std::fflush(output_stream) == EOF) output_broken = 1;
  check_stream();
}

void reset_page() { page_line_count = 9999; }

int page_room(int n) {
  if (output_stream) {
    page_line_count = 0;
    return 1;
  }
  if (page_line_count + n < page_length - 1 || page_line_count <= 2) return 1;
  if (page_line_count < 9999 && session.menu_mode) {
    working_notice_shown = 0;
    paging_menu();
  }
  if (paging_state == 0) {
    new_page();
    page_line_count = 0;
    print_header();
  }
  return 0;
}

void new_page() {
  if (output_stream)
    put_text("\n\n");
  else
    clear_work_area();
}

void new_lines(int n) {
  if (n == 9999 || n <= 0) return;
  for (int i = 0; i < n; ++i) {
    if (page_room(1) == 0) return;
    ++page_line_count;
    if (output_stream && output_stream != stdout) put_char('\r');
    put_char('\n');
  }
}

// The paging menu is a ring menu of the screen library, which lands later;
// without it a full page ends the output.
int paging_menu() {
  paging_menu_shown = 1;
  paging_state = -1;
  paging_menu_shown = 0;
  return paging_state;
}

void print_header() {
  if (side_by_side && !without_headings) {
    put_text(header_line);
    put_text("\n\n");
    page_line_count += 2;
  }
}

int show_working_notice() {
  if (session.menu_mode && message_lines_in_use == 0) {
    show_message(ui_text(32303), 1);
    working_notice_shown = 1;
    return 1;
  }
  return 0;
}

int put_wrapped_text(const char* text, int* column) {
  auto finish_line = [&](int length) -> int {
    ++page_line_count;
    line_buffer[length] = '\n';
    line_buffer[length + 1] = '\0';
    if (page_room(1) == 0 && paging_state != 0) return -2;
    put_text(line_buffer);
    std::memset(line_buffer, ' ', LINE_BUFFER_COLUMNS);
    line_buffer[LINE_BUFFER_COLUMNS] = '\0';
    *column = 0;
    clear_message_lines();
    return 0;
  };
  if (!text) {
    if (line_buffer[0] == '\0') return 0;
    return finish_line(*column);
  }
  while (*text) {
    int col = *column;
    while (*text && *text != '\n' && col < LINE_BUFFER_COLUMNS) line_buffer[col++] = *text++;
    if (!*text) {
      line_buffer[col] = '\0';
      *column = col;
      return 0;
    }
    int length = col, carry_from = col;
    if (*text == '\n') {
      ++text;
    } else {
      // A full line is cut at its last ';', blank or ',' (dropped), else at
      // 256; what follows the cut starts the next line.
      int cut = col - 1;
      while (cut >= 0 && line_buffer[cut] != ';' && line_buffer[cut] != ' ' &&
             line_buffer[cut] != ',')
        --cut;
      if (cut >= 0) {
        length = cut;
        carry_from = cut + 1;
      }
    }
    char carry[LINE_BUFFER_COLUMNS];
    int carried = col - carry_from;
    std::memcpy(carry, line_buffer + carry_from, static_cast<std::size_t>(carried));
    if (finish_line(length) != 0) return -2;
    std::memcpy(line_buffer, carry, static_cast<std::size_t>(carried));
    *column = carried;
  }
  return 0;
}

int run_with_output(int mode, const char* name, const char* text, const char* file) {
  sqli_set_app_mode(-1, 0, 1);
  FILE* previous = output_stream;
  int previous_broken = output_broken;
  output_broken = 0;
  FILE* stream = nullptr;
  int result = 0;
  bool pipe = mode == 'p' || mode == 't';
  if (pipe) os_ignore_sigpipe();  // a broken pipe is a failed write, not a kill
  switch (mode) {
    case 'n':
    case 'a':
      stream = std::fopen(name, mode == 'n' ? "w" : "a");
      if (!stream) result = (show_error(-807), -1);
      break;
    case 'p':
      stream = popen(session.print_command ? session.print_command : "lpr", "w");
      if (!stream) result = (show_error(-811), -1);
      break;
    case 't':
      stream = popen(name, "w");
      if (!stream) result = (show_error(-812), -1);
      break;
    default:
      result = -1;
  }
  if (stream) {
    output_stream = stream;
    result = file ? read_statements(file) : run_buffer_statements(text);
    if (mode == 'p') put_char('\f');
    flush_output();
    bool broken = output_broken;
    if (pipe) {
      int status = pclose(stream);
      if (WIFEXITED(status) && WEXITSTATUS(status) == 127) {
        // The shell could not start the command.
        show_error(mode == 'p' ? -811 : -812);
        result = -1;
      } else if (broken) {
        show_error(-813);
        result = -1;
      }
    } else if (std::fclose(stream) != 0 || broken) {
      show_error(-813);
      result = -1;
    }
  }
  output_stream = previous;
  output_broken = previous_broken;
  sqli_set_app_mode(-1, 0, 2);
  return result;
}

// The screen parts of menu mode land with the screen library.
void show_header_line(int) {}
void show_query_buffer() {}
void clear_work_area() {}
void clear_message_lines() {
  if (session.menu_mode && message_lines_in_use) message_lines_in_use = 0;
}
