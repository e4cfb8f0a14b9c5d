// The statement reader of a text held in memory (the query buffer, OUTPUT).
#include <cstring>
#include <string>

#include "sqltool/reader_internal.h"
#include "sqltool/sqltool.h"

int run_buffer_statements(const char* text) {
  std::size_t pos = 0, len = std::strlen(text);
  int result = 0;
  int procedure_offset = 0;
  while (result == 0) {
    // Between statements: blanks, brace comments and line comments.
    if (!session.procedure_pending)
      while (pos < len && tool_is_space_at(text + pos)) pos += tool_char_len(text + pos);
    if (pos < len && text[pos] == '{') {
      const char* close = std::strchr(text + pos, '}');
      if (!close) {
        show_error(-804);
        return -1;
      }
      pos = close - text + 1;
      continue;
    }
    if (pos + 1 < len && text[pos] == '-' && text[pos + 1] == '-') {
      while (pos < len && text[pos] != '\n' && text[pos] != '\r') ++pos;
      continue;
    }
    if (pos >= len) break;

    std::size_t start = pos;
    int state = 0;
    int char_len = 0;
    while ((state = split_statement_state(tool_char_at(text + pos, &char_len), state)) >= 0)
      pos += static_cast<std::size_t>(char_len);
    std::string statement(text + start, pos - start);
    session.statement_start = static_cast<int>(start);
    route_outcome outcome;
    result = route_statement(statement.c_str(), &outcome);
    if (outcome.procedure_started) procedure_offset = static_cast<int>(start);
    if (outcome.procedure_ran) {
      if (result != 0) session.statement_start = procedure_offset;
      drop_procedure_text();
    }
    if (output_broken || tool_jump_pending()) {
      if (result == 0) result = -1;
      break;
    }
    if (pos >= len) break;
    ++pos;  // the terminator
  }
  if (session.procedure_pending) {
    session.procedure_pending = 0;
    drop_procedure_text();
    session.statement_start = procedure_offset + 1;
    show_error(-201);
    if (result == 0) result = -1;
  }
  return result;
}
