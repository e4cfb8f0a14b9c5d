// The lexer and the database and transaction statements.
#include <gtest/gtest.h>

#include "server/statements.h"

namespace {

// Tests the lexer, the parser of database and transaction statements and the error table by direct
// calls, with no server running. The parser tests are tables of texts: one lists accepted forms
// with the fields they must give, the other refused forms with their error code and offset.
// Failures carry an id, which qvs_error turns into the code that is compared. Offsets count bytes
// from 1.
TEST(Lexer, TokensCommentsAndQuotes) {
  std::vector<qvs_token> t;
  qvs_failure f;
  ASSERT_TRUE(qvs_lex("create -- a comment\n database {x} 'it''s'/* c */@srv;", &t, &f));
  // Comments and blanks leave no token behind: what remains is create, database, it's, @, srv and
  // the semicolon.
  ASSERT_EQ(t.size(), 6u);
  EXPECT_EQ(t[0].text, "create");
  EXPECT_EQ(t[1].text, "database");
  // The comment and the newline still count towards offsets: create takes bytes 1 to 6, the
  // comment 8 to 19, the newline is 20 and a blank 21.
  EXPECT_EQ(t[1].offset, 22);
  EXPECT_EQ(t[2].kind, QVS_TK_STRING);
  EXPECT_EQ(t[2].text, "it's");
  // A string's offset is that of its opening quote, not of its first character.
  EXPECT_EQ(t[2].offset, 35);
  EXPECT_EQ(t[3].text, "@");
  EXPECT_EQ(t[4].text, "srv");
  EXPECT_EQ(t[5].text, ";");
  EXPECT_FALSE(qvs_lex("database 'abc", &t, &f));
  // An unclosed quote has a code of its own, while an unclosed brace comment below is a plain
  // syntax error. Both are reported where they open, at byte 10 after "database ".
  EXPECT_EQ(qvs_error(f.id).code, -282);
  EXPECT_EQ(f.offset, 10);
  EXPECT_FALSE(qvs_lex("database { no end", &t, &f));
  EXPECT_EQ(qvs_error(f.id).code, -201);
  EXPECT_EQ(f.offset, 10);
}

TEST(DbStatements, TheFormsOfEachKind) {
  // The kind matters, because some clauses belong to one kind of server only: the dbspace and
  // BUFFERED rows are of the full kind, the log file rows of the file kind. A server name inside
  // the quotes is split off just as one outside them, and the database keeps its case.
  const struct {
    const char* text;
    qvs_kind kind;
    int16_t type;
    const char* database;
    const char* server;
    qvs_logging logging;
    const char* dbspace;
    const char* log_file;
  } ok[] = {
      {"database stores", QVS_KIND_FULL, QVS_STMT_DATABASE, "stores", "", QVS_LOG_NONE, "", ""},
      {"Database 'Stores@qvlocal'", QVS_KIND_FULL, QVS_STMT_DATABASE, "Stores", "qvlocal",
       QVS_LOG_NONE, "", ""},
      {"DATABASE stores@other ;", QVS_KIND_FULL, QVS_STMT_DATABASE, "stores", "other",
       QVS_LOG_NONE, "", ""},
      {"create database 'stores' in rootdbs with  buffered log ", QVS_KIND_FULL,
       QVS_STMT_CREATE_DATABASE, "stores", "", QVS_LOG_BUFFERED, "rootdbs", ""},
      {"create database a with log", QVS_KIND_FULL, QVS_STMT_CREATE_DATABASE, "a", "",
       QVS_LOG_UNBUFFERED, "", ""},
      {"create database a with  log mode ansi ", QVS_KIND_FULL, QVS_STMT_CREATE_DATABASE, "a",
       "", QVS_LOG_ANSI, "", ""},
      {"create database b", QVS_KIND_FILE, QVS_STMT_CREATE_DATABASE, "b", "", QVS_LOG_NONE, "",
       ""},
      {"create database 'b'  with log in \"/logs/a.log\" mode ansi ", QVS_KIND_FILE,
       QVS_STMT_CREATE_DATABASE, "b", "", QVS_LOG_ANSI, "", "/logs/a.log"},
      {"create database b with log in '/l'", QVS_KIND_FILE, QVS_STMT_CREATE_DATABASE, "b", "",
       QVS_LOG_UNBUFFERED, "", "/l"},
      {"start database 'stores@qvlocal'", QVS_KIND_FILE, QVS_STMT_START_DATABASE, "stores",
       "qvlocal", QVS_LOG_NONE, "", ""},
      {"close database", QVS_KIND_FULL, QVS_STMT_CLOSE_DATABASE, "", "", QVS_LOG_NONE, "", ""},
      {"Drop database 'old'", QVS_KIND_FULL, QVS_STMT_DROP_DATABASE, "old", "", QVS_LOG_NONE, "",
       ""},
      {"begin work", QVS_KIND_FULL, QVS_STMT_BEGIN_WORK, "", "", QVS_LOG_NONE, "", ""},
      {"begin", QVS_KIND_FILE, QVS_STMT_BEGIN_WORK, "", "", QVS_LOG_NONE, "", ""},
      {"COMMIT WORK;", QVS_KIND_FULL, QVS_STMT_COMMIT_WORK, "", "", QVS_LOG_NONE, "", ""},
      {"rollback", QVS_KIND_FULL, QVS_STMT_ROLLBACK_WORK, "", "", QVS_LOG_NONE, "", ""},
  };
  for (const auto& c : ok) {
    // A fresh statement for each row makes the empty columns count: they check that the parser
    // leaves fields alone that the text does not mention.
    qvs_db_statement s;
    qvs_failure f;
    // A refused text stops the test, since its fields would mean nothing; the field checks below
    // go on so that one run shows each difference.
    ASSERT_TRUE(qvs_parse_db_statement(c.text, c.kind, &s, &f)) << c.text << " " << f.offset;
    EXPECT_EQ(s.type, c.type) << c.text;
    EXPECT_EQ(s.database, c.database) << c.text;
    EXPECT_EQ(s.server, c.server) << c.text;
    EXPECT_EQ(s.logging, c.logging) << c.text;
    EXPECT_EQ(s.dbspace, c.dbspace) << c.text;
    EXPECT_EQ(s.log_file, c.log_file) << c.text;
  }
}

// What does not fit fails at the offset of the first word that does not.
TEST(DbStatements, RefusedAtTheWordThatDoesNotFit) {
  // When words are missing, the offset is one past the text: "database" has 8 bytes and fails at
  // 9, and the empty text fails at 1. Clauses of the other kind of server fail at their first
  // word, such as "in" at 19. A relative log path is well formed but has its own code, -375.
  const struct {
    const char* text;
    qvs_kind kind;
    int16_t code;
    int32_t offset;
  } bad[] = {
      {"select * from t", QVS_KIND_FULL, -201, 1},
      {"", QVS_KIND_FULL, -201, 1},
      {"database", QVS_KIND_FULL, -201, 9},
      {"database a b", QVS_KIND_FULL, -201, 12},
      {"database a exclusive", QVS_KIND_FULL, -201, 12},
      {"close", QVS_KIND_FULL, -201, 6},
      {"create table t (a int)", QVS_KIND_FULL, -201, 8},
      {"create database a in rootdbs", QVS_KIND_FILE, -201, 19},
      {"create database a with buffered log", QVS_KIND_FILE, -201, 24},
      {"create database a with log in '/x'", QVS_KIND_FULL, -201, 28},
      {"create database a with log mode", QVS_KIND_FULL, -201, 32},
      {"create database a with log in 'rel/x'", QVS_KIND_FILE, -375, 31},
      {"drop database a@", QVS_KIND_FULL, -201, 17},
      {"commit work work", QVS_KIND_FULL, -201, 13},
      {"database 'x", QVS_KIND_FULL, -282, 10},
  };
  for (const auto& c : bad) {
    qvs_db_statement s;
    qvs_failure f;
    EXPECT_FALSE(qvs_parse_db_statement(c.text, c.kind, &s, &f)) << c.text;
    EXPECT_EQ(qvs_error(f.id).code, c.code) << c.text;
    EXPECT_EQ(f.offset, c.offset) << c.text;
  }
}

TEST(Errors, TheTableIsInTheOrderOfItsIds) {
  for (int i = 0; i < QVS_E_COUNT; ++i) {
    const qvs_error_row& row = qvs_error(static_cast<qvs_error_id>(i));
    // A row out of step with the enum would give a failure the code and text of another one, which
    // tests comparing only ids would not notice.
    EXPECT_EQ(row.id, i);
    EXPECT_LT(row.code, 0);
    EXPECT_NE(std::string(row.situation), "");
  }
}

}  // namespace
