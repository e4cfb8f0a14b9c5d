#include <string>
#include <vector>

#include "sqltool/test_util.h"

namespace {

struct split_case {
  const char* input;
  std::vector<std::string> statements;
  bool stream_only = false;
};

const split_case split_cases[] = {
    {"select 'a;b' from t; select 2", {"select 'a;b' from t", "select 2"}},
    {"select 1 -- a; b\n from t;", {"select 1 -- a; b\n from t"}},
    {"select {x;y} 1;", {"select {x;y} 1"}},
    {"{c}select 1;", {"select 1"}},
    {"select 1 - -2;", {"select 1 - -2"}},
    {"select 1 --2;\nfrom t;", {"select 1 --2;\nfrom t"}},
    {"-- note; here\nselect 1;", {"select 1"}},
    {"select \"a;\"\"b\" from t;", {"select \"a;\"\"b\" from t"}},
    {"select 'it''s;' from t;", {"select 'it''s;' from t"}},
    {"select 1;\nselect 2", {"select 1", "select 2"}},
    {"select 1;\n  \n", {"select 1"}},
    {"select 'abc", {"select 'abc"}},
    {"create procedure p() let a = 1; let b = 2; end procedure;",
     {"create procedure p() let a = 1; let b = 2; end procedure;"}},
    {"CREATE DBA PROCEDURE p() x; END PROCEDURE; select 1;",
     {"CREATE DBA PROCEDURE p() x; END PROCEDURE;", "select 1"}},
    {"create procedure p from 'x'; select 1;", {"create procedure p from 'x'", "select 1"}},
    {"create procedure p() -- end procedure\n x; {end procedure} y; end procedure;",
     {"create procedure p() -- end procedure\n x; {end procedure} y; end procedure;"}},
    {"create procedure p() let s = 'end procedure'; end procedure;",
     {"create procedure p() let s = 'end procedure'; end procedure;"}},
    {"select 1 !x;", {"select 1 !x"}},
    {"select 1;\n!true\nselect 2;", {"select 1", "select 2"}, true},
    {"{\n!false\n}select 1;", {"select 1"}, true},
    {";;select 1;", {"select 1"}, true},
};

struct splitter_test : tool_fixture {};

TEST_F(splitter_test, BufferReaderCutsTheStatements) {
  for (const split_case& c : split_cases) {
    if (c.stream_only) continue;
    handler_calls().clear();
    EXPECT_EQ(run_buffer_statements(c.input), 0) << c.input;
    EXPECT_EQ(texts(), c.statements) << c.input;
    EXPECT_EQ(session.procedure_pending, 0) << c.input;
  }
}

TEST_F(splitter_test, StreamReaderCutsTheStatements) {
  temp_dir dir;
  for (const split_case& c : split_cases) {
    handler_calls().clear();
    dir.write("in.sql", c.input);
    EXPECT_EQ(read_statements(dir.path("in.sql").c_str()), 0) << c.input;
    EXPECT_EQ(texts(), c.statements) << c.input;
  }
}

TEST_F(splitter_test, BufferReaderRunsEmptyStatements) {
  EXPECT_EQ(run_buffer_statements(";;select 1;"), 0);
  EXPECT_EQ(texts(), (std::vector<std::string>{"", "", "select 1"}));
}

TEST_F(splitter_test, ProcedureRunsThroughExecStatementOnly) {
  EXPECT_EQ(run_buffer_statements("create procedure p() select 1; end procedure;"), 0);
  ASSERT_EQ(handler_calls().size(), 1u);
  EXPECT_EQ(handler_calls()[0].handler, "exec_statement");
}

TEST_F(splitter_test, UnterminatedBraceStopsWithMinus804) {
  temp_dir dir;
  dir.write("in.sql", "select 1; { no end");
  stderr_capture err;
  EXPECT_EQ(read_statements(dir.path("in.sql").c_str()), -1);
  EXPECT_EQ(run_buffer_statements("select 2; {"), -1);
  EXPECT_EQ(texts(), (std::vector<std::string>{"select 1", "select 2"}));
  EXPECT_EQ(session.last_code, -804);
  EXPECT_NE(err.text().find("  804: "), std::string::npos);
}

TEST_F(splitter_test, ProcedureLeftOpenIsNotRun) {
  temp_dir dir;
  dir.write("in.sql", "select 1;\n  create procedure p() x;\n y;");
  stderr_capture err;
  EXPECT_EQ(read_statements(dir.path("in.sql").c_str()), -1);
  EXPECT_EQ(texts(), (std::vector<std::string>{"select 1"}));
  // The position of the procedure's first character: line 2, column 3 + 1.
  EXPECT_EQ(output(), "Error in line 2\nNear character position 4\n");
  EXPECT_EQ(session.procedure_pending, 0);

  EXPECT_EQ(run_buffer_statements("select 1;\ncreate procedure p() x;"), -1);
  EXPECT_EQ(session.last_code, -201);
  EXPECT_EQ(session.statement_start, 11);
}

TEST_F(splitter_test, StateTable) {
  struct row {
    int c, state, next;
  };
  const row rows[] = {
      {'"', 0, 3}, {'\'', 0, 2}, {'-', 0, 4},  {';', 0, -1}, {'{', 0, 1},
      {'x', 0, 0}, {0, 0, -1},   {-1, 0, -1},  {'}', 1, 0},  {';', 1, 1},
      {0, 1, -2},  {'\'', 2, 0}, {';', 2, 2},  {'"', 3, 0},  {';', 3, 3},
      {'"', 4, 3}, {'\'', 4, 2}, {'-', 4, 5},  {';', 4, -1}, {'{', 4, 1},
      {'x', 4, 0}, {'\n', 5, 0}, {'\r', 5, 0}, {';', 5, 5},  {-1, 5, -2},
  };
  for (const row& r : rows)
    EXPECT_EQ(split_statement_state(r.c, r.state), r.next) << r.c << " in " << r.state;
}

TEST_F(splitter_test, CreateProcedureRecognition) {
  struct row {
    const char* text;
    int gathered;
  };
  const row rows[] = {
      {"create procedure p(a int) returning int", 1},
      {"CREATE DBA PROCEDURE p()", 1},
      {"create procedure p from 'x'", 0},
      {"create procedure p FROM x", 0},
      {"create table t (a int)", 0},
      {"create procedures", 0},
      {"select 1", 0},
  };
  for (const row& r : rows) EXPECT_EQ(is_create_procedure(r.text), r.gathered) << r.text;
}

TEST_F(splitter_test, LongProcedureGrowsItsText) {
  std::string body = "create procedure p()";
  std::string expected = body;
  for (int i = 0; i < 300; ++i) {
    body += " let a = 1;";
    expected += " let a = 1;";
  }
  body += " end procedure;";
  expected += " end procedure;";
  EXPECT_EQ(run_buffer_statements(body.c_str()), 0);
  EXPECT_EQ(texts(), std::vector<std::string>{expected});
}

TEST_F(splitter_test, ShellLineRunsTheCommand) {
  temp_dir dir;
  std::string mark = dir.path("ran");
  dir.write("in.sql", "select 1;\n!touch " + mark + "\nselect 2;");
  EXPECT_EQ(read_statements(dir.path("in.sql").c_str()), 0);
  EXPECT_TRUE(std::filesystem::exists(mark));
  EXPECT_EQ(texts(), (std::vector<std::string>{"select 1", "select 2"}));

  // Inside braces, and in the middle of a line, "!" is text.
  std::string not_run = dir.path("not_run");
  dir.write("in2.sql", "{\n!touch " + not_run + "\n}select 3 !touch " + not_run + ";");
  EXPECT_EQ(read_statements(dir.path("in2.sql").c_str()), 0);
  EXPECT_FALSE(std::filesystem::exists(not_run));
}

}  // namespace
