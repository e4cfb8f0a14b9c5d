// The database and transaction statements:
//   DATABASE name | START DATABASE name | CLOSE DATABASE | DROP DATABASE name
//   CREATE DATABASE name [IN dbspace] [WITH [BUFFERED] LOG | WITH LOG MODE ANSI]   (full)
//   CREATE DATABASE name [WITH LOG IN "file" [MODE ANSI]]                         (file-based)
//   BEGIN [WORK] | COMMIT [WORK] | ROLLBACK [WORK]
// A name is a word or a quoted string, either with an optional @server.
#include <strings.h>

#include "server/statements.h"

namespace {

// Parses one statement by descending through its words, over the tokens qvs_lex makes of the text.
// A single parser is passed along, holding the position and the place for the failure. The take
// functions step forward only on a match, and their false just means something else stands there;
// a false from the expect and statement functions means that failure is filled in. Nothing is
// executed here: the caller gets a qvs_db_statement describing what was asked.
struct parser {
  const std::vector<qvs_token>& tokens;
  std::size_t i;
  int32_t end_offset;  // of the end of the text, where a missing word is
  qvs_failure* failure;
};

const qvs_token* peek(parser* p) { return p->i < p->tokens.size() ? &p->tokens[p->i] : nullptr; }

bool fail_here(parser* p) {
  const qvs_token* t = peek(p);
  *p->failure = qvs_fail(QVS_E_SYNTAX, {}, t ? t->offset : p->end_offset);
  return false;
}

// Case does not matter, but the token kind does: a quoted "database" is not the keyword.
bool is_word(parser* p, const char* word) {
  const qvs_token* t = peek(p);
  return t && t->kind == QVS_TK_WORD && strcasecmp(t->text.c_str(), word) == 0;
}

bool take_word(parser* p, const char* word) {
  if (!is_word(p, word)) return false;
  ++p->i;
  return true;
}

// fail_here returns false, so this one expression both reports the error and gives the result.
bool expect_word(parser* p, const char* word) { return take_word(p, word) || fail_here(p); }

bool take_punct(parser* p, char c) {
  const qvs_token* t = peek(p);
  if (!t || t->kind != QVS_TK_PUNCT || t->text[0] != c) return false;
  ++p->i;
  return true;
}

// A database name with its optional server.
bool name(parser* p, qvs_db_statement* s) {
  const qvs_token* t = peek(p);
  if (!t || (t->kind != QVS_TK_WORD && t->kind != QVS_TK_STRING)) return fail_here(p);
  s->name_offset = t->offset;
  s->database = t->text;
  ++p->i;
  if (t->kind == QVS_TK_STRING) {
    // A quoted name holds its server inside the one token: "stores@srv" has the sign at 6 and
    // gives stores and srv. The server is copied out before the name is cut.
    std::size_t at = s->database.find('@');
    if (at != std::string::npos) {
      s->server = s->database.substr(at + 1);
      s->database.resize(at);
    }
    return true;
  }
  // After a plain word the sign is a token of its own, and a word must follow it.
  if (!take_punct(p, '@')) return true;
  const qvs_token* server = peek(p);
  if (!server || server->kind != QVS_TK_WORD) return fail_here(p);
  s->server = server->text;
  ++p->i;
  return true;
}

// The path must be absolute and free of control characters, which qvs_db_create would refuse too;
// testing here lets the failure point at the string.
bool log_file_ok(const std::string& path) {
  if (path.empty() || path[0] != '/') return false;
  for (char c : path)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
  return true;
}

bool create_options(parser* p, qvs_kind kind, qvs_db_statement* s) {
  // On the file-based kind the word is not taken, and the check for leftover tokens reports a
  // syntax error at it.
  if (kind == QVS_KIND_FULL && take_word(p, "in")) {
    const qvs_token* t = peek(p);
    if (!t || t->kind != QVS_TK_WORD) return fail_here(p);
    s->dbspace = t->text;
    ++p->i;
  }
  if (!take_word(p, "with")) return true;
  if (kind == QVS_KIND_FILE) {
    if (!expect_word(p, "log") || !expect_word(p, "in")) return false;
    const qvs_token* t = peek(p);
    if (!t || t->kind != QVS_TK_STRING) return fail_here(p);
    if (!log_file_ok(t->text)) {
      *p->failure = qvs_fail(QVS_E_LOG_FILE, t->text, t->offset);
      return false;
    }
    s->log_file = t->text;
    ++p->i;
    s->logging = QVS_LOG_UNBUFFERED;
    if (take_word(p, "mode")) {
      if (!expect_word(p, "ansi")) return false;
      s->logging = QVS_LOG_ANSI;
    }
    return true;
  }
  if (take_word(p, "buffered")) {
    // No MODE is looked for after BUFFERED LOG, so one that follows is a syntax error.
    s->logging = QVS_LOG_BUFFERED;
    return expect_word(p, "log");
  }
  if (!expect_word(p, "log")) return false;
  s->logging = QVS_LOG_UNBUFFERED;
  if (take_word(p, "mode")) {
    if (!expect_word(p, "ansi")) return false;
    s->logging = QVS_LOG_ANSI;
  }
  return true;
}

bool statement(parser* p, qvs_kind kind, qvs_db_statement* s) {
  if (take_word(p, "database")) {
    s->type = QVS_STMT_DATABASE;
    return name(p, s);
  }
  if (take_word(p, "start")) {
    s->type = QVS_STMT_START_DATABASE;
    return expect_word(p, "database") && name(p, s);
  }
  if (take_word(p, "create")) {
    s->type = QVS_STMT_CREATE_DATABASE;
    return expect_word(p, "database") && name(p, s) && create_options(p, kind, s);
  }
  if (take_word(p, "close")) {
    s->type = QVS_STMT_CLOSE_DATABASE;
    return expect_word(p, "database");
  }
  if (take_word(p, "drop")) {
    s->type = QVS_STMT_DROP_DATABASE;
    return expect_word(p, "database") && name(p, s);
  }
  const struct {
    const char* word;
    int16_t type;
  } work[] = {{"begin", QVS_STMT_BEGIN_WORK},
              {"commit", QVS_STMT_COMMIT_WORK},
              {"rollback", QVS_STMT_ROLLBACK_WORK}};
  for (const auto& w : work)
    if (take_word(p, w.word)) {
      s->type = w.type;
      // WORK is optional, so the result does not matter.
      take_word(p, "work");
      return true;
    }
  return fail_here(p);
}

}  // namespace

bool qvs_parse_db_statement(const std::string& text, qvs_kind kind, qvs_db_statement* out,
                            qvs_failure* failure) {
  *out = qvs_db_statement{};
  std::vector<qvs_token> tokens;
  if (!qvs_lex(text, &tokens, failure)) return false;
  // A missing word is placed one past the length: drop database has 13 characters, so the absent
  // name is reported at 14.
  parser p{tokens, 0, static_cast<int32_t>(text.size() + 1), failure};
  if (!statement(&p, kind, out)) return false;
  // One semicolon may follow; a second is a leftover token and fails below.
  take_punct(&p, ';');
  return p.i == tokens.size() || fail_here(&p);
}
