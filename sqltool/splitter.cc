// The rules that cut SQL text into statements, and the gathering of a CREATE
// PROCEDURE whose body holds many ';'.
#include <cstdlib>
#include <cstring>

#include "sqltool/reader_internal.h"
#include "sqltool/sqltool.h"

int split_statement_state(int c, int state) {
  if (c == '\0' || c == -1) return state == 0 ? SPLIT_END : SPLIT_END_OPEN;
  switch (state) {
    case 0:
    case 4:
      if (c == '"') return 3;
      if (c == '\'') return 2;
      if (c == '-') return state == 0 ? 4 : 5;
      if (c == ';') return SPLIT_END;
      if (c == '{') return 1;
      return 0;
    case 1:
      return c == '}' ? 0 : 1;
    case 2:
      return c == '\'' ? 0 : 2;
    case 3:
      return c == '"' ? 0 : 3;
    case 5:
      return c == '\n' || c == '\r' ? 0 : 5;
  }
  return state;
}

int is_create_procedure(const char* text) {
  if (!keyword_match(text, KW_CREATE)) return 0;
  const char* word = next_word(text);
  if (keyword_match(word, KW_DBA)) word = next_word(word);
  if (!keyword_match(word, KW_PROCEDURE)) return 0;
  return keyword_match(next_word(next_word(word)), KW_FROM) ? 0 : 1;
}

namespace {
char* pending_text = nullptr;
std::size_t pending_capacity = 0;  // a multiple of 512; 3 more bytes are allocated

bool grow_pending(std::size_t need) {
  if (need <= pending_capacity && pending_text) return true;
  std::size_t capacity = (need + 511) / 512 * 512;
  char* grown = static_cast<char*>(std::realloc(pending_text, capacity + 3));
  if (!grown) return false;
  std::memset(grown + pending_capacity, 0, capacity + 3 - pending_capacity);
  pending_text = grown;
  pending_capacity = capacity;
  return true;
}

// Appends the piece at offset at; an END PROCEDURE outside comments and
// strings ends the gathering.
void append_tracking_end(const char* piece, std::size_t at) {
  int state = 0;  // 0 text, 1 braces, 2 '--' comment, 3 single quotes, 4 double quotes
  for (const char* p = piece; *p; ++p) {
    char c = *p;
    switch (state) {
      case 0:
        if (c == '{')
          state = 1;
        else if (c == '-' && p[1] == '-')
          state = 2;
        else if (c == '\'')
          state = 3;
        else if (c == '"')
          state = 4;
        else if (keyword_match(p, KW_END) && keyword_match(next_word(p), KW_PROCEDURE))
          session.procedure_pending = 0;
        break;
      case 1:
        if (c == '}') state = 0;
        break;
      case 2:
        if (c == '\n') state = 0;
        break;
      case 3:
        if (c == '\'') state = 0;
        break;
      case 4:
        if (c == '"') state = 0;
        break;
    }
    pending_text[at++] = c;
  }
  pending_text[at] = '\0';
}
}  // namespace

int collect_procedure_piece(const char* piece) {
  session.procedure_pending = 1;
  std::size_t used = pending_text ? std::strlen(pending_text) : 0;
  std::size_t len = std::strlen(piece);
  if (!grow_pending(used + len + 2)) {
    show_error(-837);
    return -1;
  }
  append_tracking_end(piece, used);
  std::strcat(pending_text + used + len, ";");
  if (session.procedure_pending) return 0;
  return tool_handlers.exec_statement(pending_text, 0);
}

const char* procedure_text() { return pending_text ? pending_text : ""; }

void drop_procedure_text() {
  std::free(pending_text);
  pending_text = nullptr;
  pending_capacity = 0;
}

int route_statement(const char* text, route_outcome* outcome) {
  *outcome = route_outcome{};
  if (!session.procedure_pending && !is_create_procedure(text)) return dispatch_statement(text);
  outcome->procedure_started = !session.procedure_pending;
  int result = collect_procedure_piece(text);
  outcome->procedure_ran = !session.procedure_pending;
  if (result < 0 && session.procedure_pending) {
    // The text could not grow: the procedure is given up.
    session.procedure_pending = 0;
    outcome->procedure_ran = true;
  }
  return result;
}
