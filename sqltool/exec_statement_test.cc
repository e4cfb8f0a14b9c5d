/*
 * Tests the tool's statement execution, connection handling and SELECT output against a fake SQL
 * client, without a server. A test scripts the global `client`, runs a statement through the tool,
 * then checks the shown text, the `session` fields and the calls the fake recorded. The fake's
 * functions are plain function pointers in one `statement_call_table`, so they share state through
 * `client` and report status through `sqli_ca`, as the tool expects. The fixture resets `client`
 * and installs the table before each test; a test that needs one call to behave differently copies
 * the table, replaces that entry and installs the copy.
 */
#include <algorithm>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "sqlclient/sqlclient.h"
#include "sqltool/dispatch.h"
#include "sqltool/execution.h"
#include "sqltool/statement_calls.h"
#include "sqltool/tool_unit_testing.h"
#include "sqltool/tool_statements.h"
#include "values/sql_types.h"

namespace {

// A scripted client: DESCRIBE gives `type`, EXECUTE gives `status` with the
// warning flags and rows; every call is recorded.
struct scripted_client {
  int type = 0;
  int status = 0;
  // Must hold at least eight characters, because execute and connect copy exactly eight bytes from
  // it into `sqli_ca.warn`.
  std::string warn = "        ";
  int32_t rows = 0;
  int connect_status = 0;
  int disconnect_status = 0;
  // A positive count is used up by disconnect: with 1, the first call gives `disconnect_status`
  // and lowers this to 0, and the second succeeds. The default -1 is left unchanged.
  int disconnect_failures = -1;  // calls that give disconnect_status (negative: every call)
  int close_database_status = 0;  // EXECUTE of "close database"
  std::vector<std::string> calls;
  // Set by prepare and read by describe and execute. Statement names are ignored, so when two
  // statements are prepared, both of those calls act on the later one.
  std::string last_prepared;
  int prepare_status = 0;
  // A SELECT's description (name, SQL type, length) and the rows FETCH gives.
  std::vector<std::tuple<std::string, int16_t, int16_t>> columns;
  std::vector<std::vector<std::string>> rows_to_fetch;
  // Index of the next row in `rows_to_fetch`. When the rows run out it is also the row count that
  // fetch reports.
  std::size_t fetched = 0;
};
// Global because the entries of the call table are plain functions with no context argument to
// carry the script.
scripted_client client;

// Clears the whole of `sqli_ca`, so a caller that also wants warning flags or a row count has to
// write them after this call. Returns the code so that a fake can set and return its status in one
// step.
int set_code(int code) {
  std::memset(&sqli_ca, 0, sizeof sqli_ca);
  std::memset(sqli_ca.warn, ' ', sizeof sqli_ca.warn);
  sqli_ca.code = code;
  return code;
}

int prepare(const char* name, const char* text) {
  client.calls.push_back(std::string("prepare ") + name + " " + text);
  client.last_prepared = text;
  return set_code(client.prepare_status);
}
// The description block of the client: the descriptor, its entries and
// their names in one allocation.
struct description {
  // Must stay the first member: describe hands out the address of `d`, and free_description casts
  // that address back to the whole block in order to delete it.
  sqli_descriptor d{};
  std::vector<sqli_value> values;
  std::vector<std::string> names;
};
// The statement type travels as the return code, with 0 for a SELECT. With no scripted columns the
// descriptor stays null, which is the case for the non-SELECT statements here.
int describe(const char*, sqli_descriptor** out) {
  *out = nullptr;
  if (!client.columns.empty()) {
    auto* block = new description;
    for (const auto& [name, type, length] : client.columns) {
      block->names.push_back(name);
      sqli_value v{};
      v.type = type;
      v.length = length;
      block->values.push_back(v);
    }
    // The name pointers are taken only once all names are stored. Growing the vector moves its
    // strings, and a short string keeps its characters inside itself, so a pointer taken in the
    // loop above could dangle.
    for (std::size_t i = 0; i < block->values.size(); ++i)
      block->values[i].name = block->names[i].data();
    block->d.count = static_cast<int16_t>(block->values.size());
    block->d.values = block->values.data();
    *out = &block->d;
  }
  // These two texts get their own type whatever `client.type` says, because the tool may issue
  // them itself in the middle of another statement. A test with type 31 for "close database" still
  // sees its rollback described as 36.
  if (client.last_prepared == "rollback work") return set_code(36);
  if (client.last_prepared == "commit work") return set_code(35);
  return set_code(client.type);
}
// Records only a real descriptor, so a null one leaves no trace in `calls`.
void free_description(sqli_descriptor* d) {
  if (d) client.calls.push_back("free description");
  delete reinterpret_cast<description*>(d);
}
int execute(const char*) {
  client.calls.push_back("execute " + client.last_prepared);
  // "close database" has a separate status, so a test can make the close fail while the rollback
  // that follows it succeeds.
  bool closing = strcasecmp(client.last_prepared.c_str(), "close database") == 0;
  set_code(closing ? client.close_database_status : client.status);
  // Flags and row count come after set_code, which would otherwise wipe them. `errd[2]` is where
  // the tool finds the number of rows for its messages.
  std::memcpy(sqli_ca.warn, client.warn.data(), 8);
  sqli_ca.errd[2] = client.rows;
  return sqli_ca.code;
}
int record_call(const std::string& call) {
  client.calls.push_back(call);
  return set_code(0);
}
int close(const char* name) { return record_call(std::string("close ") + name); }
int free_statement(const char* name) { return record_call(std::string("free ") + name); }
int free_cursor(const char* name) { return record_call(std::string("free cursor ") + name); }
int declare(const char* cursor, const char* name) {
  return record_call(std::string("declare ") + cursor + " " + name);
}
int open(const char* cursor, const char* const*, int) {
  return record_call(std::string("open ") + cursor);
}
// The next row into the 108 slices, blank-padded; then 100 with the count.
int fetch(const char*, sqli_descriptor* into) {
  // At the end of the rows, 100 is returned with the number of rows already given in `errd[2]`;
  // two scripted rows make the third call report 2.
  if (client.fetched >= client.rows_to_fetch.size()) {
    set_code(100);
    sqli_ca.errd[2] = static_cast<int32_t>(client.fetched);
    return 100;
  }
  const std::vector<std::string>& row = client.rows_to_fetch[client.fetched++];
  // Each scripted row needs at least as many strings as the descriptor has entries. The caller
  // supplies `data` and `length`; "ab" in a slice of length 3 becomes "ab " with no terminator,
  // and longer text is cut to the length.
  for (int i = 0; i < into->count; ++i) {
    sqli_value& v = into->values[i];
    std::memset(v.data, ' ', static_cast<std::size_t>(v.length));
    std::memcpy(v.data, row[i].data(), std::min<std::size_t>(row[i].size(), v.length));
  }
  return set_code(0);
}
// Succeeds without writing to the output buffer, so the caller sees whatever it put there
// beforehand.
int execute_into(const char*, char*, std::size_t) { return set_code(0); }
int begin_work() { return set_code(0); }
// Recorded as "commit", which sets it apart from a "commit work" statement that goes through
// prepare and execute. begin_work and rollback leave no record.
int commit() {
  client.calls.push_back("commit");
  return set_code(0);
}
int rollback() { return set_code(0); }
int login_name(char* out) {
  std::strcpy(out, "tester");
  return 0;
}
int connect(const char* target, const char* user, const char* password) {
  // Null arguments are recorded as visible placeholders, and a password only as present or absent,
  // so a test can tell a missing clause from a given one.
  client.calls.push_back(std::string("connect ") + (target ? target : "(default)") + " " +
                         (user ? user : "-") + " " + (password ? "(password)" : "-"));
  set_code(client.connect_status);
  std::memcpy(sqli_ca.warn, client.warn.data(), 8);
  return sqli_ca.code;
}
int disconnect(const char* name) {
  client.calls.push_back(std::string("disconnect ") + (name ? name : "(current)"));
  if (client.disconnect_failures == 0) return set_code(0);
  if (client.disconnect_failures > 0) --client.disconnect_failures;
  return set_code(client.disconnect_status);
}
int set_connection(const char* name) {
  client.calls.push_back(std::string("set connection ") + name);
  return set_code(0);
}
int server_names(const char** server, char* kind) {
  *server = "qvlocal";
  *kind = 'z';
  return 0;
}

int read_ahead(const char*) { return 0; }

// Filled by position, so the order must follow the members of `statement_call_table`. Several
// entries share a signature, such as close, free_statement and free_cursor, and swapping those
// would still compile.
constexpr statement_call_table scripted = {
    prepare,      describe,     free_description, execute,        declare,
    open,         fetch,        read_ahead,       close,          free_statement,
    free_cursor,  execute_into, begin_work,       commit,         rollback,
    login_name,   connect,      disconnect,       set_connection, server_names,
};

struct exec_test : tool_fixture {
  void SetUp() override {
    tool_fixture::SetUp();
    tool_test_set_handlers(nullptr);
    // A fresh script for each test, so no calls, rows or statuses carry over from the one before.
    client = scripted_client{};
    tool_test_set_statement_calls(&scripted);
  }
  void TearDown() override {
    // Done before the base teardown, because a test may have installed a table that was local to
    // its body and has since gone out of scope.
    tool_test_set_statement_calls(nullptr);
    tool_fixture::TearDown();
  }
  // True if some statement reached execute. The trailing space in the prefix matches the records
  // that execute writes, and rfind from position 0 makes this a starts-with test.
  bool executed() {
    for (const std::string& c : client.calls)
      if (c.rfind("execute ", 0) == 0) return true;
    return false;
  }
};

// Covers how type, status and ANSI mode decide the message and the transaction flags. An insert
// leaves `transaction_open` at 0 in an ordinary database but sets it to 1 in an ANSI one. Status
// 100 counts as success with "No rows found.", and a negative status gives -1.
TEST_F(exec_test, MessagesAndStateByStatementType) {
  struct row {
    const char* text;
    int type, status, ansi_database, rows;
    int result;
    const char* shown;  // standard error
    int transaction_open, implicit_transaction;
  };
  const row rows[] = {
      {"insert into t values (1)", 6, 0, 0, 1, 0, "\n1 row(s) inserted.\n", 0, 1},
      {"insert into t values (1)", 6, 0, 1, 1, 0, "\n1 row(s) inserted.\n", 1, 1},
      {"update t set a = 1", 4, 100, 0, 0, 0, "\nNo rows found.\n", 0, 1},
      {"begin work", 34, 0, 0, 0, 0, "\nTransaction started.\n", 1, 1},
      {"commit work", 35, 0, 1, 0, 0, "\nData committed.\n", 0, 0},
      {"rollback work", 36, 0, 1, 0, 0, "\nData rolled back.\n", 0, 0},
      {"update t set a = 1 where current of c", 7, 0, 0, 0, -1,
       "\n  835: This statement cannot be run from this tool.\n", 0, 1},
      {"drop table t", 999, -206, 0, 0, -1,
       "\n  206: The specified table () is not in the database.\n", 0, 1},
  };
  for (const row& r : rows) {
    client = scripted_client{};
    client.type = r.type;
    client.status = r.status;
    client.rows = r.rows;
    session.ansi_database = r.ansi_database;
    // Starts at 1 so that a row can show the flag being cleared, as commit and rollback do, as
    // well as kept.
    session.implicit_transaction = 1;
    session.transaction_open = 0;
    stderr_capture err;
    EXPECT_EQ(exec_statement(r.text, 0), r.result) << r.text;
    EXPECT_EQ(err.text(), r.shown) << r.text;
    EXPECT_EQ(session.transaction_open, r.transaction_open) << r.text;
    EXPECT_EQ(session.implicit_transaction, r.implicit_transaction) << r.text;
    // Type 7 is refused after being described, so it must not reach execute.
    EXPECT_EQ(executed(), r.type != 7) << r.text;
  }
}

TEST_F(exec_test, DatabaseOpeningTakesNameAndAnsiMode) {
  client.type = 1;
  // The flag at index 2 is the one that turns on ANSI mode: the connect test below sets it alone
  // and also expects `ansi_database` to be 1.
  client.warn = " WW     ";
  stderr_capture err;
  EXPECT_EQ(exec_statement("database 'club@qvlocal' exclusive", 0), 0);
  EXPECT_STREQ(session.current_database, "club");
  EXPECT_EQ(session.ansi_database, 1);
  EXPECT_EQ(session.implicit_transaction, 1);
  EXPECT_EQ(session.connection_state, CONNECTION_IMPLICIT);
  EXPECT_STREQ(session.current_server, "qvlocal");
  client.type = 12;
  client.warn = "        ";
  // The blank flags of the second statement must switch ANSI mode off again, so the mode follows
  // each newly opened database and is not kept from the last one.
  EXPECT_EQ(exec_statement("create database other with log", 0), 0);
  EXPECT_STREQ(session.current_database, "other");
  EXPECT_EQ(session.ansi_database, 0);
  EXPECT_EQ(err.text(), "\nDatabase selected.\n\nDatabase created.\n");
}

TEST_F(exec_test, CloseDatabaseCommitsTheImplicitTransactionUnlessQuiet) {
  client.type = 31;
  session.ansi_database = 1;
  session.implicit_transaction = 1;
  std::strcpy(session.current_database, "db");
  stderr_capture err;
  EXPECT_EQ(exec_statement("close database", 1), 0);
  EXPECT_EQ(client.calls.size(), 2u);  // prepare, execute: no commit
  // Set again so that the second close starts with an implicit transaction, whatever the first one
  // left behind.
  session.implicit_transaction = 1;
  EXPECT_EQ(exec_statement("close database", 0), 0);
  // The first close made calls 0 and 1, so index 3 is the second call of this run: the commit
  // comes after one other call, not at the very start.
  EXPECT_EQ(client.calls[3], "commit");
  EXPECT_EQ(err.text(), "\nDatabase closed.\n\nData committed.\n\nDatabase closed.\n");
  EXPECT_STREQ(session.current_database, "");
}

TEST_F(exec_test, SetStatementShowsItsMessagesPerWord) {
  client.type = 48;
  stderr_capture err;
  EXPECT_EQ(exec_statement("set transaction isolation level read committed, read write", 0), 0);
  std::string shown = err.text();
  EXPECT_NE(shown.find("\nThe transaction access mode is set.\n"), std::string::npos) << shown;
  // The text starts with a newline, so searching from 1 finds the end of the first message. That
  // end lying before "access mode" shows that another message was printed ahead of it.
  EXPECT_LT(shown.find("\n", 1), shown.find("access mode"));  // 848 comes first
}

TEST_F(exec_test, ConnectAndDisconnectKeepTheSession) {
  client.warn = "  W     ";
  // Needed because USING is refused outside a command file, as the table in the next test shows.
  session.command_file_used = 1;
  stderr_capture err;
  EXPECT_EQ(connect_statement("connect to 'club@qvlocal' user 'ada' using 'pw'"), 0);
  EXPECT_EQ(client.calls.back(), "connect club@qvlocal ada (password)");
  EXPECT_EQ(session.connection_state, CONNECTION_EXPLICIT);
  EXPECT_STREQ(session.current_database, "club");
  EXPECT_EQ(session.ansi_database, 1);
  EXPECT_EQ(disconnect_named("current", 0, 1), 0);
  // The word "current" reaches the client as a null name, which the fake records as "(current)".
  EXPECT_EQ(client.calls.back(), "disconnect (current)");
  EXPECT_EQ(session.connection_state, CONNECTION_NONE_CURRENT);
  EXPECT_STREQ(session.current_database, "");
  // the implicit transaction of the ANSI database is committed first
  EXPECT_EQ(err.text(), "\nConnected.\n\nData committed.\n\nDisconnected.\n");
}

TEST_F(exec_test, ConnectTargetsAndClauses) {
  struct row {
    const char* text;
    int command_file_used;
    int result;
    const char* shown;
    // One-based position of the offending word: in "connect to 'db' as c" the word "as" starts at
    // 17. For the unquoted user name, 25 is just past the 24 characters of the text. -1 means the
    // offset was left as the loop set it.
    int offset;
  };
  const row rows[] = {
      {"connect to default user 'x'", 1, -1, "\n  201: A syntax error has occurred.\n", -1},
      {"connect to 'a'b'", 1, -1, "\n  201: A syntax error has occurred.\n", -1},
      {"connect to 'db' as c", 1, -1, "\n32410: CONNECT does not accept AS or WITH here.\n", 17},
      {"connect to 'db' user 'u' using 'p'", 0, -1,
       "\n32412: CONNECT ... USING is allowed only in a command file.\n", 26},
      {"connect to 'db' user ada", 1, -1, "\n  201: A syntax error has occurred.\n", 25},
      {"connect 'db'", 1, -1, "\n  201: A syntax error has occurred.\n", 9},
  };
  for (const row& r : rows) {
    client.calls.clear();
    session.command_file_used = r.command_file_used;
    session.error_offset = -1;
    stderr_capture err;
    EXPECT_EQ(connect_statement(r.text), r.result) << r.text;
    EXPECT_EQ(err.text(), r.shown) << r.text;
    EXPECT_EQ(session.error_offset, r.offset) << r.text;
    // Each of these statements must be refused while it is parsed, before the client is called at
    // all.
    EXPECT_TRUE(client.calls.empty()) << r.text;
  }
}

TEST_F(exec_test, OpenWorkAtTheEndIsRolledBackAndFails) {
  client.type = 31;
  // Only the close fails; the rollback runs with `client.status`, which is 0.
  client.close_database_status = -377;
  std::strcpy(session.current_database, "db");
  session.connection_state = CONNECTION_IMPLICIT;
  session.transaction_open = 1;
  stderr_capture err;
  EXPECT_EQ(end_session_connection(), -1);
  EXPECT_EQ(err.text(),
            "\n  377: Must terminate the transaction before closing the database.\n"
            "\n  853: The current transaction has been rolled back because of an error.\n");
  // After the rollback the tool goes straight to the disconnect and does not try the close again.
  std::vector<std::string> expected = {"prepare sqlobj close database", "execute close database",
                                       "prepare sqlobj rollback work", "execute rollback work",
                                       "disconnect (current)"};
  EXPECT_EQ(client.calls, expected);
  EXPECT_EQ(session.last_code, -853);  // the run ends at once
}

TEST_F(exec_test, AStatementThatEndsOpenWorkGoesOnAfterTheRollback) {
  struct row {
    const char* text;
    int connection_state;
    int32_t close_status, disconnect_status;
    const char* shown;
    std::vector<std::string> calls;
  };
  const row rows[] = {
      {"database db2", 3, -377, 0,
       "\n  377: Must terminate the transaction before closing the database.\n"
       "\n  853: The current transaction has been rolled back because of an error.\n"
       "\nDatabase selected.\n",
       {"prepare sqlobj close database", "execute close database", "prepare sqlobj rollback work",
        "execute rollback work", "prepare sqlobj database db2", "execute database db2"}},
      {"connect to 'db2'", 2, 0, -1800,
       "\n 1800: Invalid transaction state.\n"
       "\n  853: The current transaction has been rolled back because of an error.\n"
       "\nConnected.\n",
       {"disconnect (current)", "prepare sqlobj rollback work", "execute rollback work",
        "disconnect (current)", "connect db2 - -"}},
  };
  for (const row& r : rows) {
    client = scripted_client{};
    // Also the type described for "close database", since describe singles out only commit and
    // rollback.
    client.type = 1;
    client.close_database_status = r.close_status;
    client.disconnect_status = r.disconnect_status;
    // Makes the first disconnect fail and the retry after the rollback succeed. The "database db2"
    // row has disconnect status 0, so the count has no effect there.
    client.disconnect_failures = 1;
    std::strcpy(session.current_database, "db1");
    session.connection_state = r.connection_state;
    session.transaction_open = 1;
    stderr_capture err;
    EXPECT_EQ(dispatch_statement(r.text), 0) << r.text;
    EXPECT_EQ(err.text(), r.shown) << r.text;
    EXPECT_EQ(client.calls, r.calls) << r.text;
    EXPECT_STREQ(session.current_database, "db2") << r.text;
    EXPECT_EQ(session.transaction_open, 0) << r.text;
  }
}

TEST_F(exec_test, CreateDatabaseText) {
  struct row {
    create_db_options o;
    // In this table the rows that name a log file have 0 here, and those without one have 1.
    int full_server;
    int refused;
    const char* text;
  };
  const row rows[] = {
      {{"stores", "rootdbs", 2, 0, 0, ""},
       1,
       0,
       "create database 'stores' in rootdbs with  buffered log "},
      {{"stores", "", 1, 1, 0, ""}, 1, 0, "create database 'stores'  with  log mode ansi "},
      {{"stores", "", 0, 0, 0, ""}, 1, 0, "create database 'stores' "},
      {{"/data/a", "", 1, 1, 0, "/logs/a.log"},
       0,
       0,
       "create database '/data/a'  with log in \"/logs/a.log\" mode ansi "},
      {{"new@other", "", 1, 0, 0, "/l"}, 0, 0, "create database 'new@other'  with log in \"/l\""},
      {{"x' or '1", "", 0, 0, 0, ""}, 1, -354, ""},
      {{"x", "dbs; drop", 0, 0, 0, ""}, 1, -201, ""},
      {{"x", "", 1, 0, 0, "/a\"b"}, 0, -201, ""},
  };
  for (const row& r : rows) {
    std::string text;
    // The text is compared only when the options are accepted, so the empty text in the refused
    // rows is a filler. Blanks count in the comparison: an empty dbspace leaves two spaces before
    // "with".
    EXPECT_EQ(create_database_text(r.o, r.full_server, &text), r.refused) << r.o.name;
    if (r.refused == 0) {
      EXPECT_EQ(text, r.text);
    }
  }
}

TEST_F(exec_test, SplitConnectTarget) {
  struct row {
    const char* text;
    // With 1 the target has to be quoted, so club@qvlocal is refused; with 0 the same text splits
    // into database "club" and server "qvlocal".
    int quote_rule;
    int result;
    const char* server;
    const char* database;
  };
  const row rows[] = {
      {"'club@qvlocal'", 1, 0, "qvlocal", "club"},
      {"\"club\" ", 1, 0, "", "club"},
      {"club@qvlocal", 1, -1, "", ""},
      {"'club\"", 1, -1, "", ""},
      {"'a'b'", 1, -1, "", ""},
      {"club@qvlocal", 0, 0, "qvlocal", "club"},
      {"'@qvlocal'", 1, 0, "qvlocal", ""},
  };
  for (const row& r : rows) {
    char server[51] = "", database[52] = "";
    int result = split_connect_target(r.text, server, sizeof server, database, sizeof database,
                                      r.quote_rule);
    // Folds every nonzero result into -1, so the rows do not depend on which failure code comes
    // back. The output buffers are checked only on success.
    EXPECT_EQ(result == 0 ? 0 : -1, r.result) << r.text;
    if (r.result == 0) {
      EXPECT_STREQ(server, r.server) << r.text;
      EXPECT_STREQ(database, r.database) << r.text;
    }
  }
}

TEST_F(exec_test, OpenDatabaseRefusesAQuoteInTheName) {
  stderr_capture err;
  EXPECT_EQ(open_database("x'; drop database y; --"), -1);
  EXPECT_EQ(err.text(), "\n  354: The database name is not valid.\n");
  EXPECT_TRUE(client.calls.empty());
  client.type = 1;
  EXPECT_EQ(open_database("club"), 0);
  // The refused name made no call, so the first record belongs to this one. The name is put in
  // quotes here, which is why a quote inside it has to be refused.
  EXPECT_EQ(client.calls.front(), "prepare sqlobj Database 'club'");
}

TEST_F(exec_test, CheckTablePathsAndCommand) {
  // The trailing slash matters, as the path is joined from "/srv/", "club", ".dbs/" and the
  // table's own path.
  std::strcpy(path_buffer, "/srv/");
  std::strcpy(session.current_database, "club");
  // An absolute path is used without the database directory. Trailing blanks go, while the blank
  // inside the name stays.
  EXPECT_EQ(check_table_path("/abs/t 1   "), "/abs/t 1");
  EXPECT_EQ(check_table_path("member"), "/srv/club.dbs/member");
  EXPECT_EQ(check_table_path("../other/t"), "");
  EXPECT_EQ(check_table_path("a/../b"), "");
  EXPECT_EQ(check_table_path("a\nb"), "");
  // Two dots are refused only as a whole path component; inside a name they are ordinary
  // characters.
  EXPECT_EQ(check_table_path("a..b"), "/srv/club.dbs/a..b");
  // Arguments are kept as separate strings, so a path with a blank stays one argument. 1 selects
  // "-r" and 0 selects "-c".
  EXPECT_EQ(check_utility_arguments(1, "/p q"),
            (std::vector<std::string>{"qvtabcheck", "-r", "/p q"}));
  EXPECT_EQ(check_utility_arguments(0, "x"), (std::vector<std::string>{"qvtabcheck", "-c", "x"}));
  // `path_buffer` is a global, so it is emptied for the tests that run later.
  path_buffer[0] = '\0';
}

TEST_F(exec_test, CheckOnAFullServerIsRefused) {
  struct probe_217 {
    // Here -217 leads to the refusal for a full server. The standard fake returns 0, and with that
    // the next test gets as far as the table look-up.
    static int execute_into(const char*, char*, std::size_t) { return set_code(-217); }
  };
  statement_call_table calls = scripted;
  calls.execute_into = probe_217::execute_into;
  tool_test_set_statement_calls(&calls);
  stderr_capture err;
  EXPECT_EQ(check_repair_statement("check table t", "table t"), -1);
  EXPECT_EQ(err.text(), "\n  513: Statement not available with this database server.\n");
}

TEST_F(exec_test, CheckOfAMissingTableFails) {
  stderr_capture err;
  // No rows are scripted, so the first fetch gives 100 and the look-up finds nothing.
  EXPECT_EQ(check_repair_statement("check table nosuch", "table nosuch"), -1);
  EXPECT_EQ(err.text(), "\n  839: The table or object was not found.\n");
}

TEST_F(exec_test, CheckRunsTheUtilityWithItsArguments) {
  struct found {
    static int fetch(const char*, sqli_descriptor* into) {
      char* slice = static_cast<char*>(into->values[0].data);
      std::memset(slice, ' ', static_cast<std::size_t>(into->values[0].length));
      // Copies exactly the 16 characters of the path without a terminator; the rest of the slice
      // stays blank, so the tool has to trim it. Every call returns this row and never 100.
      std::memcpy(slice, "my tables/member", 16);
      return set_code(0);
    }
  };
  statement_call_table calls = scripted;
  calls.fetch = found::fetch;
  tool_test_set_statement_calls(&calls);
  temp_dir dir;
  // The utility (its name from the message file) along PATH: it writes its
  // arguments one per line.
  dir.write("qvtabcheck",
            "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done >\"$0.args\"\n");
  // The file has to be executable for the tool to start it.
  std::filesystem::permissions(dir.path("qvtabcheck"), std::filesystem::perms::owner_all);
  // Copied before setenv runs, since the pointer from getenv may not survive a change to the
  // variable. PATH must be set, as a string cannot be built from null.
  std::string saved = std::getenv("PATH");
  // The test's directory goes in front so that this script is found before any other program of
  // the same name.
  setenv("PATH", (dir.root + ":" + saved).c_str(), 1);
  std::strcpy(path_buffer, "/srv/");
  std::strcpy(session.current_database, "club");
  EXPECT_EQ(check_repair_statement("REPAIR table member", "table member"), 0);
  // The brackets mark where each argument begins and ends, proving that the path with a blank
  // arrived as one argument.
  EXPECT_EQ(read_file(dir.path("qvtabcheck.args")), "[-r]\n[/srv/club.dbs/my tables/member]\n");
  setenv("PATH", "/nonexistent", 1);
  stderr_capture err;
  EXPECT_EQ(check_repair_statement("check table member", "table member"), -1);
  EXPECT_EQ(err.text(), "\n  826: Cannot start the utility program.\n");
  // The environment belongs to the whole process, so the saved PATH is put back for later tests.
  setenv("PATH", saved.c_str(), 1);
  path_buffer[0] = '\0';
}

TEST_F(exec_test, TableIdPrefixMustBeIdentifiers) {
  struct one_id {
    static int fetch(const char*, sqli_descriptor* into) {
      *static_cast<int32_t*>(into->values[0].data) = 101;
      return set_code(0);
    }
  };
  statement_call_table calls = scripted;
  calls.fetch = one_id::fetch;
  tool_test_set_statement_calls(&calls);
  int32_t id = 0;
  EXPECT_EQ(find_table_id(&id, "club@qvlocal:", "%", "member"), 0);
  EXPECT_EQ(id, 101);
  // The prefix becomes part of the statement text, while owner and table are passed as parameters.
  // That is why the prefix alone must consist of identifiers.
  EXPECT_EQ(client.calls.front(),
            "prepare findstmtid select tabid from club@qvlocal:quorvane.systables where owner "
            "like ? and tabname = ?;");
  // In a database without a log BEGIN WORK fails: the look-up runs without it.
  struct no_log {
    static int begin_work() { return set_code(-256); }
  };
  calls.begin_work = no_log::begin_work;
  tool_test_set_statement_calls(&calls);
  // Reset so that the 101 checked below has to come from the second look-up.
  id = 0;
  client.calls.clear();
  EXPECT_EQ(find_table_id(&id, "", "%", "member"), 0);
  EXPECT_EQ(id, 101);
  // No transaction was begun, so there must be no commit either.
  EXPECT_EQ(std::count(client.calls.begin(), client.calls.end(), "commit"), 0);
  calls.begin_work = scripted.begin_work;
  tool_test_set_statement_calls(&calls);
  client.calls.clear();
  // "club" fails for want of the closing colon, and "/tmp/db:" because a path is not an
  // identifier.
  for (const char* prefix : {"x' or 1=1 --:", "a b:", "club", "/tmp/db:"}) {
    stderr_capture err;
    EXPECT_EQ(find_table_id(&id, prefix, "%", "member"), -1) << prefix;
    EXPECT_EQ(err.text(), "\n  201: A syntax error has occurred.\n") << prefix;
  }
  EXPECT_TRUE(client.calls.empty());
}

TEST_F(exec_test, SelectRowsAndItsCalls) {
  client.columns = {{"n", SQLT_INTEGER, 4}, {"s", SQLT_CHAR, 3}};
  client.rows_to_fetch = {{"1", "ab"}, {"22", "cde"}};
  stderr_capture err;
  EXPECT_EQ(run_select("select n, s from t"), 0);
  // The fake pads values on the right, so the right alignment of the INTEGER column, 11 wide, is
  // the work of run_select.
  EXPECT_EQ(output(), "\n\n          n s   \n\n          1 ab \n         22 cde\n");
  EXPECT_EQ(err.text(), "\n2 row(s) retrieved.\n");
  // Fetches are not recorded, so they do not appear between the open and the freeing of the
  // description.
  std::vector<std::string> expected = {"prepare sobj select n, s from t",
                                       "declare slctcur sobj",
                                       "open slctcur",
                                       "free description",
                                       "close slctcur",
                                       "free cursor slctcur",
                                       "free sobj"};
  EXPECT_EQ(client.calls, expected);
}

TEST_F(exec_test, SelectWithoutRowsAndItsFailures) {
  struct row {
    int type, prepare_status;
    const char* shown;
    int result;
  };
  const row rows[] = {
      {0, 0, "\nNo rows found.\n", 0},
      {3, 0, "\n4 row(s) retrieved into the temporary table.\n", 0},
      {56, 0, "\nRoutine executed.\n", 0},
      {0, -201, "\n  201: A syntax error has occurred.\n", -1},
  };
  for (const row& r : rows) {
    client = scripted_client{};
    client.type = r.type;
    client.prepare_status = r.prepare_status;
    client.rows = 4;
    // Only type 0 gets columns; types 3 and 56 are described with a null descriptor and take the
    // path without a cursor to read. The 4 in the temporary table message comes from
    // `client.rows`.
    if (r.type == 0) client.columns = {{"a", SQLT_INTEGER, 4}};
    stderr_capture err;
    EXPECT_EQ(run_select("select a from t"), r.result) << r.type;
    EXPECT_EQ(err.text(), r.shown) << r.type;
    // the cursor and the statement are freed on every way out
    std::vector<std::string> last(client.calls.end() - 3, client.calls.end());
    // Expected even when prepare fails, so the clean-up must not depend on how far the statement
    // got.
    EXPECT_EQ(last,
              (std::vector<std::string>{"close slctcur", "free cursor slctcur", "free sobj"}));
  }
}

TEST_F(exec_test, ObjectNames) {
  // Room for 68 characters and the terminator, the limit that the 80-character name below is cut
  // to.
  char name[69];
  // The name is stored in lower case, and the returned pointer is at the first character after it,
  // with the blank not skipped.
  EXPECT_STREQ(read_object_name(name, "Club@QV:Ada.Member rest"), " rest");
  EXPECT_STREQ(name, "club@qv:ada.member");
  std::string longer(80, 'a');
  read_object_name(name, longer.c_str());
  EXPECT_EQ(std::strlen(name), 68u);
}

}  // namespace
