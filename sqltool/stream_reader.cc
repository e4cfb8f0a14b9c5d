// The statement reader of command files and standard input.
#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "locale/zm.h"
#include "messages/message_numbers.h"
#include "oslib/oslib.h"
#include "sqlclient/sqlclient.h"
#include "sqltool/dispatch.h"
#include "sqltool/messages.h"
#include "sqltool/reader_internal.h"
#include "sqltool/splitter.h"
#include "sqltool/sqltool.h"
#include "sqltool/statement_handlers.h"
#include "values/client_chars.h"

namespace {

int previous_char = '\n';  // kept across calls: decides the prompt and "!" lines

enum : std::size_t { SHELL_LINE_MAX = 256, COMMAND_NAME_MAX = 128 };

// Why reading stopped before the end of the input; each was shown.
enum input_fault : int { FAULT_NONE = 0, FAULT_INVALID, FAULT_READ, FAULT_REFUSED };

struct input_position {
  int line = 1;
  int column = 0;
  int offset = 0;
  bool named = false;          // a command file, else standard input
  int fault = FAULT_NONE;      // set: no more characters
  bool shell_refused = false;  // a "!" line was refused and the run goes on
};

// Shows why the input cannot be read on; the character is then -1.
int stop_reading(input_position* pos, int fault, int host_errno) {
  pos->fault = fault;
  if (fault == FAULT_INVALID)
    show_error(MSG_INVALID_CLIENT_CHARACTER);
  else if (pos->named)
    show_error_with_reason(MSG_COMMAND_FILE_OPEN, os_error_status(host_errno));
  else
    show_error(os_error_status(host_errno));
  return -1;
}

// One character: a byte in a single-byte locale, else a wide character of
// the client locale; -1 at the end of the input, and after a byte sequence
// that does not decode or a read error (both shown). The OS layer's
// protected flag is set while it reads.
int get_wide_char(FILE* stream, input_position* pos) {
  if (pos->fault) return -1;
  zm_locale* loc = tool_multibyte_locale();
  if (!loc) {
    int c = os_protected_call(stream);
    int read_errno = errno;
    if (c != EOF) return c;
    return std::ferror(stream) ? stop_reading(pos, FAULT_READ, read_errno) : -1;
  }
  os_set_protected(1);
  zm_wchar wc = _zm_full_fgetwc(loc, stream);
  int read_errno = errno;
  os_set_protected(0);
  // A character of four bytes has the top bit set: only the library's own
  // failure value ends the characters.
  if (wc != static_cast<zm_wchar>(-1)) return static_cast<int>(wc);
  if (std::ferror(stream)) return stop_reading(pos, FAULT_READ, read_errno);
  if (loc->error != 16) return stop_reading(pos, FAULT_INVALID, 0);  // 16: the end
  return -1;
}

// The bytes of a character get_wide_char gave ("?" for one without a
// multibyte form).
std::string char_bytes(int c) {
  char buf[4];
  int n = client_char_put(static_cast<uint32_t>(c), buf);
  return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : "?";
}

int char_width_bytes(int c) {
  char buf[4];
  return client_char_put(static_cast<uint32_t>(c), buf);
}

void run_shell_line(FILE* stream, input_position* pos, int* ended_by) {
  std::string command;
  int c;
  while ((c = get_wide_char(stream, pos)) != -1 && c != '\n') {
    pos->offset += char_width_bytes(c);
    if (command.size() < SHELL_LINE_MAX) command += char_bytes(c);
  }
  *ended_by = c;
  if (pos->fault) return;
  if (command.size() >= SHELL_LINE_MAX) {
    // The command buffer holds 255 bytes: a longer command is refused, never cut.
    show_error_with_reason(MSG_UTILITY_START, MSG_ARG_LIST_TOO_LONG);
    if (session.stop_at_first_error || session.menu_mode)
      pos->fault = FAULT_REFUSED;
    else
      pos->shell_refused = true;
    *ended_by = pos->fault ? -1 : c;
    return;
  }
  sqli_set_app_mode(-1, 0, 1);
  flush_standard(stdout);  // what was written comes before the command's output
  os_system(command.c_str());
  sqli_set_app_mode(-1, 0, 2);
}

int read_input_char(FILE* stream, input_position* pos, bool inside_braces) {
  if (previous_char == '\n' && stream == stdin && tool_stdin_is_terminal()) {
    write_standard(stdout, "> ");
    flush_standard(stdout);
  }
  int c = get_wide_char(stream, pos);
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

// The first character; a UTF-8 byte-order mark before it is no part of the
// text and leaves the position and the reader's memory as they were.
int read_first_char(FILE* stream, input_position* pos) {
  int before = previous_char;
  int c = read_input_char(stream, pos, false);
  if (c == -1 || c != tool_byte_order_mark()) return c;
  bool named = pos->named;
  *pos = input_position{};
  pos->named = named;
  previous_char = before;
  return read_input_char(stream, pos, false);
}

int peek_input_char(FILE* stream) {
  int c = std::fgetc(stream);
  if (c != EOF) std::ungetc(c, stream);
  return c;
}

void echo_text(const char* text) {
  if (!session.echo_input) return;
  if (!tool_output.stream) return;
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
  show_position_line(MSG_ERROR_IN_LINE, line);
  show_position_line(MSG_NEAR_CHARACTER, column);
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
int read_input(FILE* in, bool named) {
  input_position pos;
  pos.named = named;
  std::string statement;
  bool have_buffer = false;
  int result = 0;
  int procedure_line = 0, procedure_column = 0;
  int c = read_first_char(in, &pos);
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
        if (!pos.fault) show_error(MSG_BRACE_COMMENT_OPEN);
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
      show_error(MSG_STATEMENT_OUT_OF_MEMORY);
      result = -1;
      break;
    }
    if (pos.fault) break;  // a statement cut short is not run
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
    int report_line = named ? first_line : 1;
    if (outcome.procedure_ran) {
      if (status != 0) {
        statement = procedure_text();
        report_line = named ? procedure_line : 1;
      }
      drop_procedure_text();
    }
    if (status != 0) {
      result = -1;
      // Only -1 shows the position and reads on; any other result stops.
      if (status != -1 || session.menu_mode) break;
      write_error_position(statement.c_str(), report_line, first_column);
      if (session.stop_at_first_error) break;
    }
    if (output_failed() || tool_jump_pending() || menu_interrupt_pending()) {
      report_lost_output();
      result = -1;  // the output broke, or a handler abandoned the run
      break;
    }
    if (terminator == -1) break;
    c = read_input_char(in, &pos, false);
  }
  if (pos.fault || pos.shell_refused) result = -1;
  if (session.procedure_pending) {
    session.procedure_pending = 0;
    drop_procedure_text();
    if (!session.menu_mode && !pos.fault) {
      int line = named ? procedure_line : 1;
      show_position_line(MSG_ERROR_IN_LINE, line);
      show_position_line(MSG_NEAR_CHARACTER, procedure_column + 1);
      result = -1;
    }
  }
  return result;
}

// The last status leaves the database open at the end of a run: the
// transaction must end first, its state is invalid, or it was rolled back.
bool keeps_database_open(int code) {
  return code == MSG_TRANSACTION_NOT_ENDED || code == MSG_BAD_TRANSACTION_STATE ||
         code == MSG_TRANSACTION_ROLLED_BACK;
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
  tool_format(line, sizeof line, ui_text(text_number), {msg_arg_int(value)});
  put_text(line);
  // The loaded UI texts carry no final newline.
  if (line[0] == '\0' || line[std::strlen(line) - 1] != '\n') put_char('\n');
}

void echo_char(int c) {
  if (!tool_output.stream) return;
  for (char b : char_bytes(c)) put_char(static_cast<unsigned char>(b));
}

int read_statements(const char* name) {
  tool_output.paging_menu_shown = 0;
  FILE* in = stdin;
  if (name) {
    in = open_command_file(name);
    if (!in) {
      show_error(MSG_COMMAND_FILE_OPEN);
      return -1;
    }
    session.command_file_used = 1;
  }
  reset_page();
  int result;
  {
    menu_statement_interrupt interrupt;
    result = read_input(in, name != nullptr);
  }
  if (name) {
    std::fclose(in);
  } else {
    write_standard(stdout, "\n");
  }
  return result;
}

bool append_suffix(char* name, std::size_t size, const char* suffix) {
  std::size_t n = std::strlen(name), s = std::strlen(suffix);
  if (n >= s && strcasecmp(name + n - s, suffix) == 0) return true;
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
      // The server process ended, or the transaction stands in the way: a
      // failure, not a clean end.
      if (code == MSG_SERVER_PROCESS_ENDED || keeps_database_open(code)) return -1;
      if (!tool_stdin_is_terminal()) return -1;  // an ended, redirected input stays ended
      if (std::ferror(stdin) || output_failed()) return -1;  // shown by the reader
      std::clearerr(stdin);
      write_standard(stdout, "> ");
      flush_standard(stdout);
    }
  }
  // A file name as the user typed it (names are case-sensitive here, the
  // suffix is found in any case).
  char name[COMMAND_NAME_MAX];
  std::size_t len = std::strlen(argument);
  if (len + 1 > sizeof name ||
      (std::memcpy(name, argument, len + 1), !append_suffix(name, sizeof name, ".sql"))) {
    show_error_with_reason(MSG_COMMAND_FILE_OPEN, MSG_NAME_TOO_LONG);
    return -1;
  }
  return read_statements(name);
}

int run_batch(const char* database, int file_count, char** files) {
  tool_output.stream = stdout;
  int result = 0;
  if (database && database[0] != '-') result = tool_handlers.open_database(database);
  if (result == 0) {
    if (file_count == 0) {
      result = run_command_file("--");
    } else {
      for (int i = 0; i < file_count && result == 0; ++i) result = run_command_file(files[i]);
    }
  }
  if (!keeps_database_open(session.last_code)) {
    // A failed final close (work rolled back or lost) fails the run.
    if (tool_handlers.end_session_connection() != 0 && result == 0) result = -1;
  }
  return result;
}
