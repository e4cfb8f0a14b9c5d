// The clauses LOAD and UNLOAD share: the file name, the delimiter default
// and the syntax error at a position of the statement.
#include "messages/message_numbers.h"
#include "oslib/oslib.h"
#include "platform/platform.h"
#include "sqltool/dispatch.h"
#include "sqltool/load_format.h"
#include "sqltool/sqltool.h"
#include "sqltool/tool_statements.h"

// Parses the start that LOAD and UNLOAD have in common and places errors. load_file_clause finds
// the start of the statement, steps over the keyword and file name, and sets the default
// delimiter; positions are counted from that start.
const char* load_skip_blanks(const char* p) {
  while (pw_is_white(*p)) ++p;
  return p;
}

// Walks back from rest over blanks and the keyword, so rest must lie inside the full statement,
// after its first word.
const char* load_statement_start(const char* rest, std::size_t keyword_length) {
  const char* p = rest;
  while (pw_is_white(p[-1])) --p;
  return p - keyword_length;
}

int load_syntax_error_at(const char* text, const char* p) {
  show_syntax_error();
  // Positions count from 1: an error at the first byte gives 1.
  session.error_offset = static_cast<int>(p - text) + 1;
  return -1;
}

int load_file_clause(const char* rest, std::size_t keyword_length, int keyword,
                     const char** text, const char** p, std::string* file, int* delimiter) {
  *text = load_statement_start(rest, keyword_length);
  *p = load_skip_blanks(rest);
  if (!keyword_match(*p, static_cast<tool_keyword>(keyword))) return load_syntax_error_at(*text, *p);
  *p = next_word(*p);
  const char* word = *p;
  if (!copy_whole_word(word, file, OS_PATH_MAX, 1, p)) {
    show_error(MSG_NAME_TOO_LONG);
    session.error_offset = static_cast<int>(word - *text) + 1;
    return -1;
  }
  const char* d = session.field_delimiter;
  *delimiter = d && d[0] ? static_cast<unsigned char>(d[0]) : '|';
  return 0;
}
