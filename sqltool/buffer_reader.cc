// The statement reader of a text held in memory (the query buffer, OUTPUT).
#include <cstring>
#include <string>

#include "messages/message_numbers.h"
#include "sqltool/reader_internal.h"
#include "sqltool/splitter.h"
#include "sqltool/sqltool.h"
#include "values/client_chars.h"

namespace {
// The character of the client locale at text + pos (0 at the end of the
// text): true with its value and its bytes, or false after showing a byte
// sequence that does not decode (its first byte is stepped over).
bool buffer_char(const char* text, std::size_t pos, int* c, int* bytes) {
  if (client_char_len(text + pos, CLIENT_TO_NUL) < 0) {
    show_error(MSG_INVALID_CLIENT_CHARACTER);
    *bytes = 1;
    return false;
  }
  *c = static_cast<int>(client_char_at(text + pos, CLIENT_TO_NUL, bytes));
  return true;
}

// The position after the first character at or after pos that is one of
// a or b, or the end of the text (*found false).
std::size_t skip_to_char(const char* text, std::size_t pos, std::size_t len, int a, int b,
                         bool* found) {
  int c = 0, n = 0;
  for (*found = false; pos < len; pos += static_cast<std::size_t>(n)) {
    if (buffer_char(text, pos, &c, &n) && (c == a || c == b)) {
      *found = true;
      return pos + static_cast<std::size_t>(n);
    }
  }
  return pos;
}
}  // namespace

int run_buffer_statements(const char* text) {
  // The output starts on a fresh page, whatever was listed before.
  reset_page();
  menu_statement_interrupt interrupt;
  std::size_t pos = 0, len = std::strlen(text);
  int result = 0;
  int procedure_offset = 0;
  std::string statement;
  while (result == 0 && pos < len) {
    // Between statements: blanks, brace comments and line comments.
    int c = 0, n = 0;
    if (!buffer_char(text, pos, &c, &n) ||
        (!session.procedure_pending && tool_is_space_at(text + pos))) {
      pos += static_cast<std::size_t>(n);
      continue;
    }
    bool found = false;
    if (c == '{') {
      pos = skip_to_char(text, pos + 1, len, '}', '}', &found);
      if (!found) {
        show_error(MSG_BRACE_COMMENT_OPEN);
        return -1;
      }
      continue;
    }
    if (c == '-' && text[pos + 1] == '-') {
      // The end of the line is left to the blanks above.
      pos = skip_to_char(text, pos, len, '\n', '\r', &found);
      if (found) --pos;
      continue;
    }

    std::size_t start = pos;
    statement.clear();
    for (int state = 0;;) {
      c = 0;
      n = 0;
      if (pos < len && !buffer_char(text, pos, &c, &n)) {
        pos += static_cast<std::size_t>(n);  // left out of the statement
        continue;
      }
      if ((state = split_statement_state(c, state)) < 0) break;
      statement.append(text + pos, static_cast<std::size_t>(n));
      pos += static_cast<std::size_t>(n);
    }
    session.statement_start = static_cast<int>(start);
    route_outcome outcome;
    result = route_statement(statement.c_str(), &outcome);
    if (outcome.procedure_started) procedure_offset = static_cast<int>(start);
    if (outcome.procedure_ran) {
      if (result != 0) session.statement_start = procedure_offset;
      drop_procedure_text();
    }
    if (output_failed() || tool_jump_pending() || menu_interrupt_pending()) {
      if (result == 0) result = -1;
      break;
    }
    if (pos < len) ++pos;  // the terminator
  }
  if (session.procedure_pending) {
    session.procedure_pending = 0;
    drop_procedure_text();
    session.statement_start = procedure_offset + 1;
    show_error(MSG_SYNTAX_ERROR);
    if (result == 0) result = -1;
  }
  return result;
}
