// The tool's keywords and the word functions every statement reader uses.
#include <cstring>
#include <initializer_list>
#include <string>

#include "messages/message_numbers.h"
#include "sqltool/dispatch.h"
#include "sqltool/sqltool.h"
#include "values/client_chars.h"
#include "values/values.h"

// The position of a word is its tool_keyword value, so a word added in the middle shifts the ids
// after it and the enum must change with it. The words are in lower case because word_match()
// lowers only the text it reads. The null ends the table for loops that count it.
const char* const tool_keyword_table[TOOL_KEYWORD_COUNT + 1] = {
    "select",    "info",      "output",  "load",       "run",        "unload",   "into",
    "to",        "from",      "insert",  "printer",    "pipe",       "headings", "without",
    "tables",    "columns",   "access",  "privileges", "references", "indexes",  "status",
    "for",       "check",     "repair",  "table",      "values",     "commit",   "rollback",
    "create",    "database",  "start",   "delimiter",  "procedure",  "end",      "execute",
    "dba",       "in",        "connect", "disconnect", "as",         "with",     "user",
    "fragments", "isolation", "only",    "write",      "using",      nullptr,
};

namespace {
const char* skip_open_parens(const char* text) {
  // Blanks are skipped only after an opening parenthesis: "( (  select" leads to "select", but a
  // text that starts with a blank comes back unchanged.
  if (*text != '(') return text;
  while (*text == '(' || tool_is_space_at(text)) text += client_char_step(text, CLIENT_TO_NUL);
  return text;
}

const char* skip_spaces(const char* text) {
  while (tool_is_space_at(text)) text += client_char_step(text, CLIENT_TO_NUL);
  return text;
}
}  // namespace

// Compares whole words without regard to case. The word has to be followed by a blank or the end
// of the text, so "selected", "select(1)" and "select*from" do not match "select".
bool word_match(const char* text, const char* word) {
  if (!text || !word) return false;
  text = skip_open_parens(text);
  for (; *word; ++word) {
    if (!*text) return false;
    int len = 0;
    if (tool_lower_at(text, &len) != static_cast<unsigned char>(*word)) return false;
    text += len;
  }
  // While a procedure is pending, a semicolon ends the word as well, so "end;" matches "end".
  if (session.procedure_pending && *text == ';') return true;
  return *text == '\0' || tool_is_space_at(text);
}

bool keyword_match(const char* text, tool_keyword id) {
  return word_match(text, tool_keyword_table[id]);
}

const char* next_word(const char* text) {
  text = skip_open_parens(text);
  while (*text && !tool_is_space_at(text)) text += client_char_step(text, CLIENT_TO_NUL);
  return skip_spaces(text);
}

// Copies one word or quoted text and returns the position of the next word. A word too long for
// out is cut, but the text is still read to the word's end, so the returned position does not
// depend on out_size.
const char* copy_word(char* out, std::size_t out_size, const char* text, int strip_quotes) {
  std::size_t n = 0;
  bool full = false;
  // Copies the whole character at c while it fits; returns the position after it.
  auto put = [&](const char* c) {
    std::size_t len = static_cast<std::size_t>(client_char_step(c, CLIENT_TO_NUL));
    // Once a character does not fit, nothing more is stored, so a shorter character cannot slip in
    // after a gap. The >= keeps a byte for the NUL: five bytes hold "abcd" of "abcdefgh".
    full = full || n + len >= out_size;
    if (!full) {
      std::memcpy(out + n, c, len);
      n += len;
    }
    return c + len;
  };
  if (*text == '\'' || *text == '"') {
    char quote = *text;
    text = strip_quotes ? text + 1 : put(text);
    while (*text && *text != quote) text = put(text);
    if (*text == quote) text = strip_quotes ? text + 1 : put(text);
  } else {
    const char* start = text;
    while (*text && !tool_is_space_at(text) && !(*text == '(' && text != start)) text = put(text);
  }
  if (out_size > 0) out[n] = '\0';
  return skip_spaces(text);
}

// Puts the uncut word into out in either case; false only says that it would not fit, with its
// NUL, into size bytes.
bool copy_whole_word(const char* text, std::string* out, std::size_t size, int strip_quotes,
                     const char** after) {
  std::string word(std::strlen(text) + 1, '\0');
  const char* rest = copy_word(word.data(), word.size(), text, strip_quotes);
  if (after) *after = rest;
  out->assign(word.c_str());
  return out->size() < size;
}

const char* copy_table_reference(char* out, std::size_t out_size, const char* text) {
  text = copy_word(out, out_size, text, 0);
  // Each separator is tried once and in this order, which is the order of
  // database@server:owner.table. Only a separator that stands after the copied word is seen here;
  // one inside a word was copied along with it.
  for (char sep : {'@', ':', '.'}) {
    if (*text != sep) continue;
    std::size_t n = std::strlen(out);
    if (n + 1 < out_size) {
      out[n++] = sep;
      out[n] = '\0';
    }
    ++text;
    while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r' || *text == '\f' ||
           *text == '\v')
      ++text;
    text = copy_word(out + n, out_size > n ? out_size - n : 0, text, 0);
  }
  return text;
}

// Drops the enclosing quotes and turns a doubled quote into one. Returns -1 when the name does not
// fit or when a quote follows a line break; out is then not terminated.
int unquote_identifier(char* out, std::size_t out_size, const char* quoted) {
  std::size_t n = 0;
  bool after_newline = false;
  const char* p = quoted + (*quoted == '"' ? 1 : 0);
  for (; *p; ++p) {
    char c = *p;
    if (c == '\n') {
      after_newline = true;
      continue;
    }
    if (c == '"') {
      if (after_newline) return -1;
      // The character after a quote is taken as it is: the second of a doubled quote is stored,
      // and the NUL after the closing quote ends the name.
      c = *++p;
      if (!c) break;
    }
    if (n + 1 >= out_size) return -1;
    out[n++] = c;
  }
  if (out_size == 0) return -1;
  out[n] = '\0';
  return 0;
}

// Builds database@server:owner.table from the parts that are present; a server counts only
// together with a database. A nonzero unquote asks for the plain table name, zero for one quoted
// where ident_quote() does so. On failure the error is shown and out is left alone.
int make_full_table_name(const char* reference, char* out, std::size_t out_size, int unquote) {
  std::size_t part = std::strlen(reference) + 3;
  std::string database(part, '\0'), server(part, '\0'), owner(part, '\0'), table(part, '\0');
  split_object_name(reference, database.data(), server.data(), owner.data(), table.data(), part);
  // Leaves room for every character doubled, two enclosing quotes and the NUL.
  std::string quoted(2 * part + 3, '\0');
  const char* name = table.c_str();
  if (table[0] == '"' && unquote) {
    if (unquote_identifier(quoted.data(), quoted.size(), table.c_str()) != 0) {
      show_error(MSG_UNMATCHED_QUOTE);
      return -1;
    }
    name = quoted.c_str();
  } else if (table[0] != '"' && !unquote) {
    if (ident_quote(table.c_str(), quoted.data(), quoted.size()) != 0) {
      show_error(MSG_SYNTAX_ERROR);
      return -1;
    }
    name = quoted.c_str();
  }
  std::string result = name;
  if (owner[0]) result = std::string(owner.c_str()) + "." + result;
  if (database[0]) {
    std::string prefix = database.c_str();
    if (server[0]) prefix += "@" + std::string(server.c_str());
    result = prefix + ":" + result;
  }
  if (result.size() + 1 > out_size) {
    show_error(MSG_SYNTAX_ERROR);
    return -1;
  }
  std::memcpy(out, result.c_str(), result.size() + 1);
  return 0;
}

// Looks no further than the first line break. Only blanks and tabs count as empty, so a CR gives
// 0.
int is_blank_rest(const char* text) {
  for (; *text && *text != '\n'; ++text)
    if (*text != ' ' && *text != '\t') return 0;
  return 1;
}

// Copies text to out, cut to fit, with the password of a connect statement replaced. Other
// statements are copied unchanged.
void mask_connect_password(const char* text, char* out, std::size_t out_size) {
  if (out_size == 0) return;
  std::string result = text;
  if (keyword_match(text, KW_CONNECT)) {
    // Find the word "using" outside quotes; mask the word after it.
    char quote = 0;
    for (const char *p = text, *previous = nullptr; *p;
         previous = p, p += client_char_step(p, CLIENT_TO_NUL)) {
      // A "using" inside a quoted name is passed over, since only the closing quote is looked for
      // here.
      if (quote) {
        if (*p == quote) quote = 0;
        continue;
      }
      if (*p == '\'' || *p == '"') {
        quote = *p;
        continue;
      }
      // previous is the start of the character before p, which may be several bytes long, so p[-1]
      // would not do.
      bool word_start = !previous || tool_is_space_at(previous);
      if (!word_start || !keyword_match(p, KW_USING)) continue;
      const char* secret = next_word(p);
      const char* end = secret;
      std::string mask = "****";
      if (*secret == '\'' || *secret == '"') {
        char q = *secret;
        end = find_char(secret + 1, q);
        end = end ? end + 1 : secret + std::strlen(secret);
        // The mask keeps the kind of quote but not the length: 'secret' becomes '****'. A quoted
        // word that is never closed is masked up to the end of the text.
        mask = std::string(1, q) + mask + std::string(1, q);
      } else {
        while (*end && !tool_is_space_at(end)) end += client_char_step(end, CLIENT_TO_NUL);
      }
      // Nothing follows "using", so there is nothing to mask.
      if (end == secret) break;
      result = std::string(text, secret - text) + mask + std::string(end);
      break;
    }
  }
  std::size_t n = result.size() < out_size ? result.size() : out_size - 1;
  std::memcpy(out, result.data(), n);
  out[n] = '\0';
}
