// The clauses of LOAD and UNLOAD over a scripted client: the statements they
// prepare, and the syntax errors with their positions.
#include <cstring>
#include <string>
#include <vector>

#include "sqlclient/sqlclient.h"
#include "sqltool/dispatch.h"
#include "sqltool/statement_calls.h"
#include "sqltool/tool_unit_testing.h"
#include "values/sql_types.h"

namespace {

// PREPARE is recorded and fails for the statement the load or unload would
// run, so that nothing further happens; "qid" describes three columns.
std::vector<std::string> prepared;
sqli_value three[3];
// The count of 3 is what load_statement reads to write "values(?,?,?)" when the statement has no
// column list.
sqli_descriptor three_columns{3, three, "", 0};

// Leaves sqli_ca as a finished call would, with blank warnings, and returns the code so that a
// fake can pass it straight on.
int set_code(int code) {
  std::memset(&sqli_ca, 0, sizeof sqli_ca);
  std::memset(sqli_ca.warn, ' ', sizeof sqli_ca.warn);
  sqli_ca.code = code;
  return code;
}
// Succeeds only for "qid", so the column count can go ahead while the load or unload ends at its
// own PREPARE.
int prepare(const char* name, const char* text) {
  prepared.push_back(std::string(name) + ": " + text);
  return set_code(std::strcmp(name, "qid") == 0 ? 0 : MSG_SYNTAX_ERROR);
}
int describe(const char*, sqli_descriptor** out) {
  *out = &three_columns;
  return set_code(0);
}
// Frees nothing, because describe hands out the static three_columns.
void free_description(sqli_descriptor*) {}
int ok_name(const char*) { return 0; }
int fail_execute(const char*) { return set_code(MSG_SYNTAX_ERROR); }
int declare(const char*, const char*) { return 0; }
int open(const char*, const char* const*, int) { return 0; }
// 100 is the SQL code for no more rows.
int fetch(const char*, sqli_descriptor*) { return 100; }
int execute_into(const char*, char*, std::size_t) { return 100; }
int no_work() { return set_code(-535); }
int login_name(char*) { return -1; }
int connect(const char*, const char*, const char*) { return 0; }
int disconnect(const char*) { return 0; }
int server_names(const char**, char*) { return -1; }
// Filled by position: an entry has to stay in the place of the member it stands for.
const statement_call_table calls = {
    prepare, describe, free_description, fail_execute, declare,      open,       fetch,
    ok_name, ok_name,  ok_name,          ok_name,      execute_into, no_work,    no_work,
    no_work, login_name, connect,        disconnect,   ok_name,      server_names,
};

struct load_syntax_test : tool_fixture {
  void SetUp() override {
    tool_fixture::SetUp();
    prepared.clear();
    tool_test_set_statement_calls(&calls);
  }
  void TearDown() override {
    // Takes the fake calls out before the base fixture is torn down, so they do not reach another
    // test.
    tool_test_set_statement_calls(nullptr);
    tool_fixture::TearDown();
  }
};

// rest has to point into the whole text, not a copy, because load_statement_start walks back from
// it over the first word. Any first word but "load" runs as UNLOAD.
int run(const std::string& text) {
  const char* rest = next_word(text.c_str());
  return word_match(text.c_str(), "load") ? load_statement(rest) : unload_statement(rest);
}

TEST_F(load_syntax_test, InsertTextOfTheStatement) {
  struct row {
    const char* text;
    std::vector<std::string> prepared;
  };
  // The second row shows that the user's spelling is kept, the trailing blanks go, and a column
  // list makes the "qid" statement unnecessary.
  const std::vector<row> rows = {
      {"load from 'f' insert into t",
       {"qid: select * from t", "ldsqlobj: insert into t values(?,?,?)"}},
      {"LOAD FROM \"my file\" DELIMITER ';' INSERT INTO t (a, b)  ",
       {"ldsqlobj: INSERT INTO t (a, b) values(?,?)"}},
      {"load from f delimiter \"x\" insert into db@srv:own.t(a)",
       {"ldsqlobj: insert into db@srv:own.t(a) values(?)"}},
      {"unload to f select a from t", {"usqlobj: select a from t"}},
      {"unload to 'f' delimiter , select 1", {"usqlobj: select 1"}},
      {"unload to 'f' delimiter ';' select 2", {"usqlobj: select 2"}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.text);
    prepared.clear();
    stderr_capture err;
    // The -1 comes from the refused PREPARE, whose message begins with 201.
    EXPECT_EQ(run(r.text), -1);
    EXPECT_EQ(prepared, r.prepared);
    EXPECT_NE(err.text().find("201: "), std::string::npos);
  }
}

TEST_F(load_syntax_test, SyntaxErrorsAtTheirPosition) {
  struct row {
    const char* text;
    int offset;
    const char* shown;
  };
  // Offsets count from 1: in "load 'f' insert into t" the quote is at index 5, which gives 6. An
  // offset of 0 marks the rows with a refused delimiter, which have no position to check.
  const std::vector<row> rows = {
      {"load 'f' insert into t", 6, "809: "},
      {"load from 'f' delimiter x insert into t", 25, "809: "},
      {"load from 'f' insert t", 22, "809: "},
      {"load from 'f' insert into t x", 29, "809: "},
      {"load from 'f' into t", 15, "809: "},
      {"unload 'f' select 1", 8, "809: "},
      {"unload to 'f' selec 1", 15, "809: "},
      {"load from 'f' delimiter '1' insert into t (a)", 0, "32404: "},
      {"unload to 'f' delimiter \\ select 1", 0, "32404: "},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.text);
    prepared.clear();
    // Reset for each row, since a position left by the previous one could pass for this one's.
    session.error_offset = 0;
    stderr_capture err;
    EXPECT_EQ(run(r.text), -1);
    std::string shown = err.text();
    EXPECT_NE(shown.find(r.shown), std::string::npos) << shown;
    if (r.offset) {
      EXPECT_EQ(session.error_offset, r.offset);
      // A syntax error has to be found before anything goes to the server.
      EXPECT_TRUE(prepared.empty());
    } else {
      // For LOAD this is the row report: load_from_file sets row to 1 for a bad delimiter although
      // it has read nothing.
      EXPECT_NE(shown.find("847: "), std::string::npos) << shown;
    }
  }
}

}  // namespace
