// The statement reader of command files and standard input.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "locale/zm.h"
#include "oslib/oslib.h"
#include "sqlclient/sqlclient.h"
#include "sqltool/messages.h"
#include "sqltool/reader_internal.h"
#include "sqltool/sqltool.h"

namespace {

int previous_char = '\n';  // kept across calls: decides the prompt and "!" lines

enum : std::size_t { SHELL_LINE_MAX = 256, COMMAND_NAME_MAX = 128 };

struct input_position {
  int line = 1;
  int column = 0;
  int offset = 0;
};

// One character: a byte in a single-byte locale, else a wide character of
// the client locale; the OS layer's protected flag is set while it reads.
int get_wide_char(FILE* stream) {
  zm_locale* loc = tool_multibyte_locale();
  if (!loc) return os_protected_call(stream);
  os_set_protected(1);
  auto wc = static_cast<int32_t>(_zm_full_fgetwc(loc, stream));
  os_set_protected(0);
  return wc < 0 ? -1 : wc;
}

// The bytes of a character get_wide_char gave ("?" for one without a
// multibyte form).
std::string char_bytes(int c) {
  zm_locale* loc = tool_multibyte_locale();
  if (!loc) return std::string(1, static_cast<char>(c));
  unsigned char buf[8];
  int32_t n = _zm_full_wctomb(loc, buf, static_cast<zm_wchar>(c));
  return n > 0 ? std::string(reinterpret_cast<char*>(buf), static_cast<std::size_t>(n)) : "?";
}

int char_width_bytes(int c) {
  zm_locale* loc = tool_multibyte_locale();
  return loc ? _zm_wclen(loc, static_cast<zm_wchar>(c)) : 1;
}

void run_shell_line(FILE* stream, input_position* pos, int* ended_by) {
  std::string command;
  int c;
  while ((c = get_wide_char(stream)) != -1 && c != '\n') {
    pos->offset += char_width_bytes(c);
    std::string bytes = char_bytes(c);
    if (command.size() + bytes.size() < SHELL_LINE_MAX) command += bytes;
  }
  sqli_set_app_mode(-1, 0, 1);
  std::fflush(stdout);  // what was written comes before the command's output
  os_system(command.c_str());
  sqli_set_app_mode(-1, 0, 2);
  *ended_by = c;
}

int read_input_char(FILE* stream, input_position* pos, bool inside_braces) {
  if (previous_char == '\n' && stream == stdin && tool_stdin_is_terminal()) {
    std::fputs("> ", stdout);
    std::fflush(stdout);
  }
  int c = get_wide_char(stream);
  if (c != -1) {
    int len = char_width_bytes(c);
    pos->column += len;
    pos->offset += len;
  }
  if (previous_char == '\n' && c == '!' && !inside_braces) run_shell_line(stream, pos, &c);
  if (c == '\n') {
    pos->column = 0;
    ++pos->line;
  }
  previous_char = c;
  return c;
}

int peek_input_char(FILE* stream) {
  int c = std::fgetc(stream);
  if (c != EOF) std::ungetc(c, stream);
  return c;
}

void echo_text(const char* text) {
  if (!session.echo_input) return;
  if (!output_stream) return;
  for (; *text; ++text) put_char(static_cast<unsigned char>(*text));
}

void echo_statement(const std::string& text, int terminator) {
  if (!session.echo_input) return;
  std::string masked(text.size() + 16, '\0');
  mask_connect_password(text.c_str(), masked.data(), masked.size());
  echo_text(masked.c_str());
  if (terminator != -1) echo_char(terminator);
}

void write_error_position(const char* text, int line, int column) {
  int offset = session.error_offset;
  error_position(text, offset, &line, &column);
  show_position_line(32338, line);
  show_position_line(32339, column);
}

FILE* open_command_file(const char* name) {
  FILE* in = std::fopen(name, "r");
  if (in) return in;
  char prefix[OS_PATH_MAX];
  if (os_path_search(session.command_path, name, nullptr, prefix) != 0) return nullptr;
  std::string path = std::string(prefix) + name;
  return std::fopen(path.c_str(), "r");
}

// Reads one input to its end. Returns the reader's result.
int read_input(FILE* in) {
  bool from_stdin = in == stdin;
  input_position pos;
  std::string statement;
  bool have_buffer = false;
  int result = 0;
  int procedure_line = 0, procedure_column = 0;
  int c = read_input_char(in, &pos, false);
  for (;;) {
    // Between statements: blanks, brace comments and line comments.
    if (!session.procedure_pending && c != -1 && tool_is_space(c)) {
      if (session.echo_input) echo_char(c);
      c = read_input_char(in, &pos, false);
      continue;
    }
    if (c == '{') {
      if (session.echo_input) echo_char(c);
      while ((c = read_input_char(in, &pos, true)) != -1 && c != '}')
        if (session.echo_input) echo_char(c);
      if (c == -1) {
        show_error(-804);
        result = -1;
        break;
      }
      if (session.echo_input) echo_char(c);
      c = read_input_char(in, &pos, false);
      continue;
    }
    if (c == '-' && peek_input_char(in) == '-') {
      if (session.echo_input) echo_char(c);
      while ((c = read_input_char(in, &pos, false)) != -1 && c != '\n' && c != '\r')
        if (session.echo_input) echo_char(c);
      if (c != -1 && session.echo_input) echo_char(c);
      c = read_input_char(in, &pos, false);
      continue;
    }
    if (c == -1) break;

    // A statement: from its first character to its terminator.
    int first_line = pos.line, first_column = pos.column;
    session.statement_start = pos.offset - 1;
    statement.clear();
    int state = 0;
    try {
      while ((state = split_statement_state(c, state)) >= 0) {
        statement += char_bytes(c);
        have_buffer = true;
        c = read_input_char(in, &pos, false);
      }
    } catch (const std::bad_alloc&) {
      show_error(-844);
      result = -1;
      break;
    }
    int terminator = c;
    echo_statement(statement, terminator);
    if (statement.empty() && !have_buffer) {
      // Nothing is run before a first statement has been read.
      if (terminator == -1) break;
      c = read_input_char(in, &pos, false);
      continue;
    }

    route_outcome outcome;
    int status = route_statement(statement.c_str(), &outcome);
    if (outcome.procedure_started) {
      procedure_line = first_line;
      procedure_column = first_column;
    }
    int report_line = from_stdin ? 1 : first_line;
    if (outcome.procedure_ran) {
      if (status != 0) {
        statement = procedure_text();
        report_line = from_stdin ? 1 : procedure_line;
      }
      drop_procedure_text();
    }
    if (status != 0) {
      result = -1;
      if (session.menu_mode) break;
      write_error_position(statement.c_str(), report_line, first_column);
      if (session.stop_at_first_error) break;
    }
    if (output_broken || tool_jump_pending()) {
      result = -1;  // the output broke, or a handler abandoned the run
      break;
    }
    if (terminator == -1) break;
    c = read_input_char(in, &pos, false);
  }
  if (session.procedure_pending) {
    session.procedure_pending = 0;
    drop_procedure_text();
    if (!session.menu_mode) {
      int line = from_stdin ? 1 : procedure_line;
      show_position_line(32338, line);
      show_position_line(32339, procedure_column + 1);
      result = -1;
    }
  }
  return result;
}

}  // namespace

void reset_input_memory() { previous_char = '\n'; }

void error_position(const char* text, int error_offset, int* line, int* column) {
  std::size_t walk = error_offset > 1 ? static_cast<std::size_t>(error_offset - 1) : 0;
  std::size_t len = std::strlen(text);
  if (walk > len) walk = len;  // an offset past the statement's end is clamped
  for (std::size_t i = 0; i < walk; ++i) {
    if (text[i] == '\n') {
      ++*line;
      *column = 0;
    } else {
      ++*column;
    }
  }
}

void show_position_line(int32_t text_number, int value) {
  char line[512];
  tool_format_int(line, sizeof line, ui_text(text_number), value);
  put_text(line);
  // The loaded UI texts carry no final newline.
  if (line[0] == '\0' || line[std::strlen(line) - 1] != '\n') put_char('\n');
}

void echo_char(int c) {
  if (!output_stream) return;
  for (char b : char_bytes(c)) put_char(static_cast<unsigned char>(b));
}

int read_statements(const char* name) {
  paging_menu_shown = 0;
  FILE* in = stdin;
  if (name) {
    in = open_command_file(name);
    if (!in) {
      show_error(-802);
      return -1;
    }
    session.command_file_used = 1;
  }
  reset_page();
  int result = read_input(in);
  if (name) {
    std::fclose(in);
  } else {
    std::fputc('\n', stdout);
  }
  return result;
}

bool append_suffix(char* name, std::size_t size, const char* suffix) {
  std::size_t n = std::strlen(name), s = std::strlen(suffix);
  if (n >= s && std::strcmp(name + n - s, suffix) == 0) return true;
  if (n + s + 1 > size) return false;
  std::memcpy(name + n, suffix, s + 1);
  return true;
}

int run_command_file(const char* argument) {
  if (std::strcmp(argument, "--") == 0) return read_statements(nullptr);
  if (argument[0] == '-') {
    for (;;) {
      int result = read_statements(nullptr);
      if (tool_handlers.end_session_connection() == 0) return result;
      int code = session.last_code;
      // -457 (the server process ended) is a failure, not a clean end.
      if (code == -457 || code == -377 || code == -1800 || code == -853) return -1;
      if (!tool_stdin_is_terminal()) return -1;  // an ended, redirected input stays ended
      std::clearerr(stdin);
      std::fputs("> ", stdout);
      std::fflush(stdout);
    }
  }
  // A file name as the user typed it (names are case-sensitive here).
  char name[COMMAND_NAME_MAX];
  std::size_t len = std::strlen(argument);
  if (len + 1 > sizeof name ||
      (std::memcpy(name, argument, len + 1), !append_suffix(name, sizeof name, ".sql"))) {
    show_error(-802);
    return -1;
  }
  return read_statements(name);
}

int run_batch(const char* database, int file_count, char** files) {
  output_stream = stdout;
  int result = 0;
  if (database && database[0] != '-') result = tool_handlers.open_database(database);
  if (result == 0) {
    if (file_count == 0) {
      result = run_command_file("--");
    } else {
      for (int i = 0; i < file_count && result == 0; ++i) result = run_command_file(files[i]);
    }
  }
  int code = session.last_code;
  if (code != -377 && code != -1800 && code != -853) {
    // A failed final close (work rolled back or lost) fails the run.
    if (tool_handlers.end_session_connection() != 0 && result == 0) result = -1;
  }
  return result;
}
