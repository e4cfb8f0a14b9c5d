// The lexer of statement texts.
#include <cctype>

#include "server/statements.h"

namespace {

// Bytes from 0x80 up count as letters, which keeps a multibyte UTF-8 character inside one word.
// The argument is unsigned because isalpha is undefined for negative values other than EOF.
bool word_start(unsigned char c) { return std::isalpha(c) || c == '_' || c >= 0x80; }
bool word_char(unsigned char c) { return word_start(c) || std::isdigit(c) || c == '$'; }

// Skips blanks and comments from i; false at a comment without its end.
bool skip_space(const std::string& t, std::size_t* i, std::size_t* open_at) {
  std::size_t n = t.size();
  while (*i < n) {
    auto c = static_cast<unsigned char>(t[*i]);
    if (std::isspace(c)) {
      ++*i;
    } else if (c == '-' && *i + 1 < n && t[*i + 1] == '-') {
      while (*i < n && t[*i] != '\n') ++*i;
    } else if (c == '{') {
      *open_at = *i;
      // Brace comments do not nest: the first '}' ends one.
      std::size_t end = t.find('}', *i);
      if (end == std::string::npos) return false;
      *i = end + 1;
    } else if (c == '/' && *i + 1 < n && t[*i + 1] == '*') {
      *open_at = *i;
      std::size_t end = t.find("*/", *i + 2);
      if (end == std::string::npos) return false;
      *i = end + 2;
    } else {
      break;
    }
  }
  return true;
}

}  // namespace

// Splits t into tokens, replacing what the vector held. Text of blanks and comments alone succeeds
// with no tokens.
bool qvs_lex(const std::string& t, std::vector<qvs_token>* tokens, qvs_failure* failure) {
  tokens->clear();
  std::size_t i = 0, n = t.size();
  for (;;) {
    std::size_t open_at = 0;
    if (!skip_space(t, &i, &open_at)) {
      *failure = qvs_fail(QVS_E_SYNTAX, {}, static_cast<int32_t>(open_at + 1));
      return false;
    }
    if (i >= n) return true;
    // Offsets count from 1, in bytes. Punctuation is the default kind, which the branches below
    // replace.
    qvs_token tk{QVS_TK_PUNCT, {}, 0, static_cast<int32_t>(i + 1)};
    auto c = static_cast<unsigned char>(t[i]);
    if (c == '\'' || c == '"') {
      tk.kind = QVS_TK_STRING;
      // The quote character is kept because the token's text no longer shows which one was used.
      tk.quote = static_cast<char>(c);
      std::size_t j = i + 1;
      for (;;) {
        if (j >= n) {
          *failure = qvs_fail(QVS_E_QUOTE, {}, tk.offset);
          return false;
        }
        if (t[j] == tk.quote) {
          // A doubled quote stands for one: 'it''s' gives the text it's.
          if (j + 1 < n && t[j + 1] == tk.quote) {
            tk.text += tk.quote;
            j += 2;
            continue;
          }
          break;
        }
        tk.text += t[j++];
      }
      i = j + 1;
    } else if (word_start(c)) {
      tk.kind = QVS_TK_WORD;
      std::size_t j = i;
      while (j < n && word_char(static_cast<unsigned char>(t[j]))) ++j;
      tk.text = t.substr(i, j - i);
      i = j;
    } else if (std::isdigit(c) ||
               (c == '.' && i + 1 < n && std::isdigit(static_cast<unsigned char>(t[i + 1])))) {
      tk.kind = QVS_TK_NUMBER;
      std::size_t j = i;
      while (j < n && (std::isdigit(static_cast<unsigned char>(t[j])) || t[j] == '.')) ++j;
      // An exponent: e or E, a sign, digits.
      if (j < n && (t[j] == 'e' || t[j] == 'E')) {
        std::size_t k = j + 1;
        if (k < n && (t[k] == '+' || t[k] == '-')) ++k;
        // The exponent is taken only when a digit follows, so "1e+5" is one number, while "2e"
        // gives the number 2 and then the word e.
        if (k < n && std::isdigit(static_cast<unsigned char>(t[k]))) {
          while (k < n && std::isdigit(static_cast<unsigned char>(t[k]))) ++k;
          j = k;
        }
      }
      tk.text = t.substr(i, j - i);
      i = j;
    } else {
      // Punctuation is cut one character at a time, so "<=" arrives as two tokens.
      tk.text = t.substr(i, 1);
      ++i;
    }
    tokens->push_back(std::move(tk));
  }
}
