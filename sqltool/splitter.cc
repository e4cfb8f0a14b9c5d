// The rules that cut SQL text into statements, and the gathering of a CREATE
// PROCEDURE whose body holds many ';'.
#include <cstdlib>
#include <cstring>

#include "messages/message_numbers.h"
#include "sqltool/dispatch.h"
#include "sqltool/reader_internal.h"
#include "sqltool/splitter.h"
#include "sqltool/sqltool.h"
#include "sqltool/statement_handlers.h"
#include "values/client_chars.h"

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
std::size_t pending_length = 0;

bool grow_pending(std::size_t need) {
  if (need <= pending_capacity && pending_text) return true;
  // At least doubled, so that a long procedure is copied a bounded number of times.
  std::size_t capacity = need > 2 * pending_capacity ? need : 2 * pending_capacity;
  capacity = (capacity + 511) / 512 * 512;
  char* grown = static_cast<char*>(std::realloc(pending_text, capacity + 3));
  if (!grown) return false;
  std::memset(grown + pending_capacity, 0, capacity + 3 - pending_capacity);
  pending_text = grown;
  pending_capacity = capacity;
  return true;
}

// Where stepping whole characters from p over those that accept takes stops.
// Positions come in increasing order: one on a character boundary of the
// last stretch stops where that did, so a long stretch is stepped over once.
struct stretch_memo {
  const char* boundary = nullptr;  // the next character boundary in the stretch
  const char* end = nullptr;
};

template <typename Accept>
const char* stretch_end(stretch_memo* memo, const char* p, Accept accept) {
  if (memo->end && p >= memo->boundary && p < memo->end) {
    while (memo->boundary < p) memo->boundary += client_char_step(memo->boundary, CLIENT_TO_NUL);
    if (memo->boundary == p) return memo->end;
  }
  const char* q = p;
  while (accept(q)) q += client_char_step(q, CLIENT_TO_NUL);
  memo->boundary = p;
  memo->end = q;
  return q;
}

bool paren_or_space(const char* q) { return *q == '(' || tool_is_space_at(q); }
bool in_word(const char* q) { return *q && !tool_is_space_at(q); }

// Whether END PROCEDURE stands at each position of a piece, as the keyword
// lexer reads it there. Each answer depends only on where the lexer's steps
// over '(' and over the word end, so those are remembered.
struct end_finder {
  stretch_memo parens, word;
  const char* last_at = nullptr;
  bool last_end = false;
  const char* last_next = nullptr;
  bool last_procedure = false;

  bool at(const char* p) {
    // keyword_match steps over a leading run of '(' and blanks first.
    const char* word_start = *p == '(' ? stretch_end(&parens, p, paren_or_space) : p;
    if (word_start == last_at) return last_end;
    last_at = word_start;
    last_end = false;
    if (!keyword_match(word_start, KW_END)) return false;
    // next_word: past the word, then past the blanks.
    const char* next = stretch_end(&word, word_start, in_word);
    while (tool_is_space_at(next)) next += client_char_step(next, CLIENT_TO_NUL);
    if (next != last_next) {
      last_next = next;
      last_procedure = keyword_match(next, KW_PROCEDURE);
    }
    last_end = last_procedure;
    return last_end;
  }
};

// Appends the piece at offset at; an END PROCEDURE outside comments and
// strings ends the gathering.
void append_tracking_end(const char* piece, std::size_t at) {
  int state = 0;
  end_finder ends;
  for (const char* p = piece; *p; ++p) {
    bool in_text = false;
    state = procedure_text_state(p, state, &in_text);
    if (in_text && ends.at(p)) session.procedure_pending = 0;
    pending_text[at++] = *p;
  }
  pending_text[at] = '\0';
}
}  // namespace

int procedure_text_state(const char* p, int state, bool* in_text) {
  char c = *p;
  *in_text = false;
  switch (state) {
    case 0:
      if (c == '{') return 1;
      if (c == '-' && p[1] == '-') return 2;
      if (c == '\'') return 3;
      if (c == '"') return 4;
      *in_text = true;
      return 0;
    case 1:
      return c == '}' ? 0 : 1;
    case 2:
      return c == '\n' ? 0 : 2;
    case 3:
      return c == '\'' ? 0 : 3;
    case 4:
      return c == '"' ? 0 : 4;
  }
  return state;
}

int collect_procedure_piece(const char* piece) {
  session.procedure_pending = 1;
  std::size_t len = std::strlen(piece);
  if (!grow_pending(pending_length + len + 2)) {
    show_error(MSG_OUT_OF_MEMORY);
    return -1;
  }
  append_tracking_end(piece, pending_length);
  pending_length += len;
  pending_text[pending_length++] = ';';
  pending_text[pending_length] = '\0';
  if (session.procedure_pending) return 0;
  return tool_handlers.exec_statement(pending_text, 0);
}

const char* procedure_text() { return pending_text ? pending_text : ""; }

void drop_procedure_text() {
  std::free(pending_text);
  pending_text = nullptr;
  pending_capacity = 0;
  pending_length = 0;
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
