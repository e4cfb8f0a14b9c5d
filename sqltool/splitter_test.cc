/*
 * Checks how SQL text is cut into statements and where the gathering of a CREATE PROCEDURE ends.
 * One table of inputs drives both the buffer reader and the file reader, and the texts that reach
 * the recorded handler calls are compared with the expected ones. Further tests cover input left
 * open, the state function on its own, growth of the gathered text and shell lines. The last part
 * compares the remembering end finder with a plain rescan of every position, on pseudo-random
 * pieces in single-byte and double-byte locales. The session state is shared, so a procedure left
 * pending by one input would swallow the next.
 */
#include <string>
#include <vector>

#include "sqltool/reader_internal.h"
#include "sqltool/tool_unit_testing.h"
#include "values/double_byte_client_testing.h"

namespace {

struct split_case {
  const char* input;
  std::vector<std::string> statements;
  // Set where the buffer reader is not held to the same result, as with shell lines, or with empty
  // statements, which it runs and the file reader skips.
  bool stream_only = false;
};

// An ordinary statement loses its ';', but a gathered procedure keeps it, since
// collect_procedure_piece puts one back after each piece. In "1 - -2;" the blank takes state 4
// back to 0, so the ';' ends the statement; in "1 --2;" the second '-' gives state 5, and the ';'
// is comment text up to the newline. A doubled quote closes the string and opens it again at once,
// so 'it''s;' needs no rule of its own.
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
    // The calls pile up across cases, so they are emptied before each comparison.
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

// The text reaches the reader's rules as two pieces, "create procedure p() select 1" and " end
// procedure". The first is held back and the second completes it, so one call is made, straight to
// exec_statement and not by way of dispatch_statement.
TEST_F(splitter_test, ProcedureRunsThroughExecStatementOnly) {
  EXPECT_EQ(run_buffer_statements("create procedure p() select 1; end procedure;"), 0);
  ASSERT_EQ(handler_calls().size(), 1u);
  EXPECT_EQ(handler_calls()[0].handler, "exec_statement");
}

// The input ends in state 1, which split_statement_state answers with SPLIT_END_OPEN. The complete
// statement before the brace has already run by then.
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
  // Counted from 1: "select 1;" takes 9 characters and the newline is the 10th, so the procedure
  // starts at 11.
  EXPECT_EQ(session.statement_start, 11);
}

TEST_F(splitter_test, StateTable) {
  // As c, -1 is the end of the input; as next, -1 is SPLIT_END and -2 is SPLIT_END_OPEN. State 4
  // means one '-' was just seen, so it answers like state 0 except to another '-'.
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
  // A procedure with FROM after its name has its body elsewhere and runs as an ordinary statement.
  // The test looks at the second word after PROCEDURE: for "p(a int)" that is "int)", which is not
  // FROM.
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

// 300 pieces of 11 bytes make 3300 bytes, so a buffer that starts empty grows through 512, 1024,
// 2048 and 4096. The comparison shows that every move kept the earlier text and every ';' was put
// back.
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

namespace {

// The gathering's end as the keyword lexer finds it, tried at every
// position afresh: whether END PROCEDURE outside comments and strings ends
// a procedure that piece continues.
bool ends_gathering_by_rescanning(const char* piece) {
  session.procedure_pending = 1;
  int state = 0;
  for (const char* p = piece; *p; ++p) {
    bool in_text = false;
    state = procedure_text_state(p, state, &in_text);
    // Starts the lexer afresh at each byte and remembers nothing, which makes it slow but a fair
    // measure for end_finder.
    if (in_text && keyword_match(p, KW_END) && keyword_match(next_word(p), KW_PROCEDURE))
      session.procedure_pending = 0;
  }
  bool ended = !session.procedure_pending;
  session.procedure_pending = 0;
  return ended;
}

// Pieces made of the words and marks that decide the end, in a fixed
// pseudo-random order; each ends the gathering exactly when rescanning does.
void expect_same_ends_as_rescanning(const std::vector<std::string>& parts) {
  // The fixed seed gives the same pieces on each run, so a failure can be repeated. The high bits
  // are used because the low bits of such a generator repeat after a short period.
  unsigned seed = 12345;
  auto next = [&] { return (seed = seed * 1103515245u + 12345u) >> 16; };
  int ended = 0;
  for (int i = 0; i < 20000; ++i) {
    std::string piece;
    for (unsigned n = next() % 12 + 1; n > 0; --n) piece += parts[next() % parts.size()];
    bool expected = ends_gathering_by_rescanning(piece.c_str());
    session.procedure_pending = 1;
    // The result is ignored, since it comes from the handler; the pending flag alone tells whether
    // the end was found.
    collect_procedure_piece(piece.c_str());
    EXPECT_EQ(session.procedure_pending == 0, expected) << piece;
    ended += expected;
    session.procedure_pending = 0;
    // Without this the 20000 pieces would pile up in one ever longer text.
    drop_procedure_text();
  }
  EXPECT_GT(ended, 500);  // the pieces reach both outcomes
  EXPECT_LT(ended, 19500);
}

// "e" and "nd" can join into END across a boundary, while braces, quotes and dashes decide whether
// the words count as text at all.
const std::vector<std::string> gathering_parts = {
    "(",   "(",          "((",   " ",      "  ",    "\t", "\n", "end",        "END ",
    "End", " procedure", "end ", "end ((", "( end", "e",  "nd", " PROCEDURE", "blend",
    "x",   "{",          "}",    "-",      "--",    "'",  "\"", ";",          "end;",
};

TEST_F(splitter_test, GatheringEndsWhereRescanningEndsIt) {
  expect_same_ends_as_rescanning(gathering_parts);
}

// 0x81 0x21 is a blank of two bytes; 0x81 0x28 a character whose second
// byte is '('; 0x81 0x65 one whose second byte is 'e'.
TEST_F(splitter_test, GatheringEndsWhereRescanningEndsItInADoubleByteLocale) {
  double_byte_client client;
  // Stops here if the locale cannot be installed, since the comparison would otherwise run without
  // two-byte characters and prove nothing about them.
  ASSERT_NO_FATAL_FAILURE(client.install(TOOL_TEST_LOCALE_DIR));
  std::vector<std::string> parts = gathering_parts;
  // The gathering advances byte by byte, so the finder is also asked at second bytes, where '(' or
  // "end" seems to begin. A remembered stretch may be reused only from a character boundary, which
  // these parts put to the test.
  for (const char* p : {"\x81!", "\x81!", "\x81(", "\x81\x65", "\x81\x65nd"}) parts.push_back(p);
  expect_same_ends_as_rescanning(parts);
  client.remove();
}

TEST_F(splitter_test, LongRunsOfParenthesesEndTheGathering) {
  // Each '(' is a position where the lexer would step over the rest of the run, so this is the
  // case the remembered stretches are for; the answer must still match the rescan.
  std::string piece = "x = " + std::string(2000, '(') + " ( end procedure";
  EXPECT_TRUE(ends_gathering_by_rescanning(piece.c_str()));
  EXPECT_EQ(run_buffer_statements(("create procedure p() " + piece + ";").c_str()), 0);
  ASSERT_EQ(texts().size(), 1u);
  EXPECT_EQ(texts()[0], "create procedure p() " + piece + ";");
}

}  // namespace
