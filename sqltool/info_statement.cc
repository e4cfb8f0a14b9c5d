// The INFO statement and the dispatcher of the information displays.
#include <cstdlib>
#include <cstring>
#include <string>

#include "messages/message_numbers.h"
#include "screen/screen.h"
#include "sqltool/dispatch.h"
#include "sqltool/execution.h"
#include "sqltool/info_internal.h"
#include "sqltool/sqltool.h"
#include "sqltool/statement_calls.h"
#include "sqltool/tool_statements.h"
#include "values/client_chars.h"

namespace {
constexpr std::size_t NAME_BUFFER = 68;

int syntax_error_at(const char* text, const char* p) {
  // Offsets count from 1: an error at the fifth character, where p - text is 4, gives 5.
  session.error_offset = static_cast<int>(p - text) + 1;
  show_syntax_error();
  return -1;
}

int display_letter(const char* word) {
  if (keyword_match(word, KW_COLUMNS)) return 'c';
  // The letter 'r' leads run_display to the privileges display in its references mode, not to
  // info_references.
  if (keyword_match(word, KW_REFERENCES)) return 'r';
  if (keyword_match(word, KW_ACCESS) || keyword_match(word, KW_PRIVILEGES)) return 'p';
  if (keyword_match(word, KW_STATUS)) return 's';
  if (keyword_match(word, KW_INDEXES)) return 'i';
  if (keyword_match(word, KW_FRAGMENTS)) return 'f';
  return 0;
}

int run_display(int letter, const char* name) {
  switch (letter) {
    case 'c': return info_columns(name);
    case 'f': return info_fragments(name);
    // The INFO statement does not reach this case, since display_letter gives no 'g'.
    case 'g':
      clear_message_lines();
      return info_triggers(name);
    case 'i': return info_indexes(name);
    case 'p': return info_privileges(name, 0);
    case 'r': return info_privileges(name, 1);
    case 's': return info_status(name);
    case 't': return info_tables();
    default: return 0;
  }
}

// The name after FOR with DELIMIDENT set: the rest of the statement, a
// quoted table part keeps its case. 0, or -1 after the error was shown.
int delimited_name(const char* p, char* name) {
  std::string rest(p);
  while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t' || rest.back() == '\n'))
    rest.pop_back();
  // Keeps the copy below inside name, which must hold NAME_BUFFER + 1 bytes: 68 characters pass,
  // 69 are refused.
  if (rest.size() > NAME_BUFFER) {
    show_syntax_error();
    return -1;
  }
  std::strcpy(name, rest.c_str());
  char database[NAME_BUFFER + 1], server[NAME_BUFFER + 1], owner[NAME_BUFFER + 1],
      table[NAME_BUFFER + 1];
  split_object_name(name, database, server, owner, table, sizeof table);
  // Without a quoted table part the name stays as typed, only trimmed at its end.
  if (table[0] != '"') return 0;
  char rebuilt[NAME_BUFFER + 1];
  if (make_full_table_name(name, rebuilt, sizeof rebuilt, 1) != 0) return -1;
  std::strcpy(name, rebuilt);
  return 0;
}
}  // namespace

int show_table_info(int letter, const char* name) {
  int result = 0;
  for (;;) {
    tool_output.page_length = LINES - 6;
    tool_output.side_by_side = 1;
    tool_output.working_notice_shown = show_working_notice();
    tool_output.paging_state = 0;
    // A display without a heading (status) shows no earlier display's.
    tool_output.header_line[0] = '\0';
    result = run_display(letter, name);
    // State 1 runs the whole display again from its start, which is why the state, the notice and
    // the heading are set anew inside the loop.
    if (tool_output.paging_state != 1) break;
    reset_page();
  }
  // After a result of -1 the message lines are left alone, so that an error just shown is not
  // wiped out.
  if (tool_output.working_notice_shown == 1 && result != -1 && tool_output.paging_state != -1)
    clear_message_lines();
  tool_output.side_by_side = 0;
  return result;
}

int info_statement(const char* text) {
  session.error_offset = 0;
  const char* p = next_word(text);  // after INFO
  int letter = 0;
  if (keyword_match(p, KW_TABLES)) {
    p = next_word(p);
    letter = 't';
  }
  // A display word after TABLES takes precedence over 't'. With TABLES alone no name is read and
  // the tables are listed.
  if (int found = display_letter(p)) letter = found;
  int result = 0;
  if (letter == 't') {
    result = show_table_info('t', nullptr);
  } else {
    p = next_word(p);
    // The offset points at the word found where FOR was expected, also when the display word was
    // not recognized.
    if (!letter || !keyword_match(p, KW_FOR)) return syntax_error_at(text, p);
    p = next_word(p);
    if (!*p) return syntax_error_at(text, p);
    char name[NAME_BUFFER + 1];
    if (std::getenv("DELIMIDENT")) {
      if (delimited_name(p, name) != 0) return -1;
    } else {
      read_object_name(name, p);  // what it cannot read is not looked up
    }
    char database[NAME_BUFFER + 1], server[NAME_BUFFER + 1], owner[NAME_BUFFER + 1],
        table[NAME_BUFFER + 1];
    split_object_name(name, database, server, owner, table, sizeof table);
    // find_table overwrites its arguments, so it works on the copies o and t; show_table_info
    // still gets the name as it was read.
    std::string o = owner[0] ? owner : "%", t = table;
    int32_t id = 0;
    char type = ' ';
    if (catalog_parts_valid(database, server) && object_name_part(o) && object_name_part(t))
      id = find_table(database, server, &o, &t, &type);
    if (id <= 0) {
      // Statuses -571 to -568 and -387 are shown as they are; another failure, a missing row or a
      // refused name becomes table not found. So -570 shows itself, while 0 shows
      // MSG_TABLE_NOT_FOUND.
      int shown = (id >= -571 && id <= -568) || id == -387 ? id : MSG_TABLE_NOT_FOUND;
      show_error(shown);
      return -1;
    }
    result = show_table_info(letter, name);
  }
  if (session.ansi_warn) show_ansi_note();
  return result;
}
