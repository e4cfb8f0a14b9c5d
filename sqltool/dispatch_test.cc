/*
 * Checks which handler dispatch_statement picks for a statement, what text that handler gets and
 * what result comes back. The tests that look at handler_calls() clear it before each dispatch, so
 * its entries belong to one statement and stand in call order. Results the handlers should give
 * are set beforehand through handler_double(). The connection state lives in the shared session,
 * so the test of it sets the state anew for each row.
 */
#include <string>

#include "sqltool/tool_unit_testing.h"

namespace {

struct dispatch_test : tool_fixture {};

TEST_F(dispatch_test, RoutesEachKindToItsHandler) {
  struct row {
    const char* text;
    const char* handler;
    const char* passed;
  };
  // Some handlers get the whole statement, others the text from the second word on, and SET
  // CONNECTION the text from the third. "(select 1)" counts as a SELECT, but "select*from t" does
  // not and goes to exec_statement.
  const row rows[] = {
      {"select * from t", "run_select", "select * from t"},
      {"SELECT 1", "run_select", "SELECT 1"},
      {"(select 1)", "run_select", "(select 1)"},
      {"select*from t", "exec_statement", "select*from t"},
      {"execute procedure p()", "run_select", "execute procedure p()"},
      {"execute function f()", "exec_statement", "execute function f()"},
      {"output to 'f' select 1", "output_statement", "to 'f' select 1"},
      {"info tables", "info_statement", "info tables"},
      {"load from 'f' insert into t", "load_statement", "from 'f' insert into t"},
      {"unload to 'f' select 1", "unload_statement", "to 'f' select 1"},
      {"check table t", "check_repair_statement", "table t"},
      {"Repair table t", "check_repair_statement", "table t"},
      {"connect to 'db'", "connect_statement", "connect to 'db'"},
      {"disconnect current", "disconnect_named", "current"},
      {"set connection 'c'", "set_connection_to", "'c'"},
      {"create table t (a int)", "exec_statement", "create table t (a int)"},
      {"commit work", "exec_statement", "commit work"},
      {"close database", "exec_statement", "close database"},
      {"", "exec_statement", ""},
  };
  for (const row& r : rows) {
    handler_calls().clear();
    EXPECT_EQ(dispatch_statement(r.text), 0) << r.text;
    // An assertion that ends the test, since entry 0 is read next. The server refresh after a tool
    // statement is not expected in the record.
    ASSERT_EQ(handler_calls().size(), 1u) << r.text;
    EXPECT_EQ(handler_calls()[0].handler, r.handler) << r.text;
    EXPECT_EQ(handler_calls()[0].text, r.passed) << r.text;
  }
}

TEST_F(dispatch_test, DatabaseStatementsCloseTheCurrentDatabaseFirst) {
  for (const char* text : {"database db2", "create database d", "start database d"}) {
    handler_calls().clear();
    EXPECT_EQ(dispatch_statement(text), 0);
    ASSERT_EQ(handler_calls().size(), 2u) << text;
    EXPECT_EQ(handler_calls()[0].handler, "close_database");
    EXPECT_EQ(handler_calls()[1].handler, "exec_statement");
    EXPECT_EQ(handler_calls()[1].text, text);
  }
  // When the close fails, the statement must not reach exec_statement, and the -1 comes back to
  // the caller.
  handler_double().close_database_result = -1;
  handler_calls().clear();
  EXPECT_EQ(dispatch_statement("database db2"), -1);
  ASSERT_EQ(handler_calls().size(), 1u);
  EXPECT_EQ(handler_calls()[0].handler, "close_database");
}

TEST_F(dispatch_test, ToolStatementsOpenTheConnectionImplicitly) {
  struct row {
    int before;
    int refresh;
    const char* text;
    int after;
  };
  // Only states 0 and 1 turn into 3, and only if the refresh answers 0; state 2 is kept. The last
  // two rows are statements that skip the refresh, so their state stays 0.
  const row rows[] = {
      {0, 0, "select 1", 3},  {1, 0, "info tables", 3},    {2, 0, "select 1", 2},
      {0, -1, "select 1", 0}, {0, 0, "connect to 'x'", 0}, {0, 0, "create table t (a int)", 0},
  };
  for (const row& r : rows) {
    session.connection_state = r.before;
    handler_double().refresh_result = r.refresh;
    dispatch_statement(r.text);
    EXPECT_EQ(session.connection_state, r.after) << r.text;
  }
}

TEST_F(dispatch_test, FailureResultIsPassedOn) {
  stderr_capture err;
  EXPECT_EQ(dispatch_statement("select bad"), -1);
  EXPECT_EQ(session.last_code, -201);
  // Counted from 1: "select " takes seven characters, so "bad" begins at 8.
  EXPECT_EQ(session.error_offset, 8);
}

}  // namespace
