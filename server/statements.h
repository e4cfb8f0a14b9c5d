// Statement texts: the lexer of the SQL dialect, and the statements the
// stand-in runs itself (databases and transactions).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "server/databases.h"
#include "server/errors.h"
#include "statement_types.h"

enum qvs_token_kind { QVS_TK_WORD, QVS_TK_STRING, QVS_TK_NUMBER, QVS_TK_PUNCT };

struct qvs_token {
  qvs_token_kind kind;
  std::string text;  // a string without its quotes and with doubled quotes single
  char quote;        // of a string: ' or "
  int32_t offset;    // 1-based byte offset of its first character
};

// Splits a statement text into tokens, skipping blanks and the three kinds
// of comments (-- to the end of the line, { }, /* */).
bool qvs_lex(const std::string& text, std::vector<qvs_token>* tokens, qvs_failure* failure);

// A database or transaction statement.
struct qvs_db_statement {
  int16_t type = 0;      // QVS_STMT_...
  std::string database;  // as written, without quotes and without its @server
  std::string server;    // the @server part, empty when none
  qvs_logging logging = QVS_LOG_NONE;
  std::string dbspace;
  std::string log_file;
  int32_t name_offset = 0;
};

// Parses the statements the stand-in runs itself for a server kind: false
// with the failure (-201 at the first word that does not fit, -282).
bool qvs_parse_db_statement(const std::string& text, qvs_kind kind, qvs_db_statement* out,
                            qvs_failure* failure);
