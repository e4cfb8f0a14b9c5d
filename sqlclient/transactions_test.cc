/*
 * Runs BEGIN, COMMIT, ROLLBACK, DATABASE, the busy test and executes of prepared statements
 * against scripted replies, and checks the codes sent, the SQL code and the cursor state. A test
 * queues one reply for each exchange before making the call that reads it, then compares
 * sent_codes(). That comparison also moves the mark, so the next one sees only later requests.
 * Where the number of rows in a put matters, the mark is saved first and put_counts() reads from
 * there.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "sqlclient/client_internal.h"
#include "sqlclient/request_codes_testing.h"

namespace {

using codes = std::vector<int>;

class TransactionsTest : public StatementPeerTest {
 protected:
  // An open insert cursor of one INTEGER column holding n buffered rows.
  sqli_statement* insert_cursor_with_rows(int n, int32_t flags = 0) {
    sqli_statement* ins = prepared("i", "insert into t values (?)", insert_of_one_integer(8));
    sqli_statement* cursor = sqli_find_statement("ic", SQLI_KIND_CURSOR);
    EXPECT_EQ(sqli_declare(cursor, "ic", ins, flags), 0);
    replies({end_reply()});
    EXPECT_EQ(sqli_open(cursor, nullptr, nullptr, nullptr, 0, 0), 0);
    // A hold cursor adds code 43 between the declare and the open. Comparing here also moves the
    // mark past the opening, so callers see only what their own calls send.
    EXPECT_EQ(sent_codes(),
              (flags & SQLI_DECLARE_HOLD ? codes{4, 3, 43, 6, 12} : codes{4, 3, 6, 12}));
    for (int32_t i = 0; i < n; ++i) {
      host_int a(i);
      EXPECT_EQ(sqli_put(cursor, &a.desc, nullptr), 0);
    }
    // The few rows stay in the row buffer, so the puts send nothing yet.
    EXPECT_EQ(sent_codes(), codes{});
    return cursor;
  }
  sqli_statement* open_select_cursor(int32_t flags) {
    sqli_statement* stmt = prepared("s", "select a from t", select_of_one_integer(7));
    sqli_statement* cursor = sqli_find_statement("c", SQLI_KIND_CURSOR);
    EXPECT_EQ(sqli_declare(cursor, "c", stmt, flags), 0);
    replies({end_reply()});
    EXPECT_EQ(sqli_open(cursor, nullptr, nullptr, nullptr, 0, 0), 0);
    // Leaves the prepare and the open out of the next sent_codes().
    mark();
    return cursor;
  }
  std::vector<int> put_counts(size_t from) {
    request_reader r(sent_since(from));
    // The counts are collected while the codes are read, so this call is needed although its
    // result is dropped.
    r.codes();
    return r.put_counts;
  }
};

TEST_F(TransactionsTest, OutcomesOfBeginCommitAndRollback) {
  struct row {
    const char* what;
    std::function<int()> call;
    int32_t server_error;  // 0: the server accepts
    codes sent;
  };
  // No cursor is open here, so the sweep adds nothing and each call is a single exchange. An error
  // from the server must come back unchanged both as the return value and in sqli_ca.code.
  const row rows[] = {
      {"begin", sqli_begin_work, 0, {35, 12}},
      {"begin, unlogged database", sqli_begin_work, -256, {35, 12}},
      {"commit", sqli_commit, 0, {19, 12}},
      {"commit outside a transaction", sqli_commit, -255, {19, 12}},
      {"commit, unlogged database", sqli_commit, -256, {19, 12}},
      {"rollback", sqli_rollback, 0, {20, 12}},
      {"rollback outside a transaction", sqli_rollback, -255, {20, 12}},
      {"rollback, unlogged database", sqli_rollback, -256, {20, 12}},
  };
  for (const row& r : rows) {
    replies({r.server_error ? exchange({reply::error(r.server_error)}) : end_reply()});
    EXPECT_EQ(r.call(), r.server_error) << r.what;
    EXPECT_EQ(sqli_ca.code, r.server_error) << r.what;
    EXPECT_EQ(sent_codes(), r.sent) << r.what;
  }
}

TEST_F(TransactionsTest, CommitFlushesBufferedInsertRowsFirstAndClosesTheCursor) {
  sqli_statement* cursor = insert_cursor_with_rows(3);
  // Saved now because sent_codes() moves the mark.
  size_t from = mark_;
  // One reply each for the flush, the close and the commit, in that order.
  replies({done_reply(3), end_reply(), end_reply()});
  EXPECT_EQ(sqli_commit(), 0);
  EXPECT_EQ(put_counts(from), (codes{3}));
  // 4, 17, 12 sends the three rows, 4, 10, 12 closes the cursor, and 19, 12 commits.
  EXPECT_EQ(sent_codes(), (codes{4, 17, 12, 4, 10, 12, 19, 12}));
  EXPECT_FALSE(cursor->flags & SQLI_STMT_OPEN);
  EXPECT_EQ(cursor->position, cursor->row_buffer);
}

// The reply of a put left behind is read before any other request goes
// out; a refused row is that request's outcome, and it sends nothing.
TEST_F(TransactionsTest, APutReplyLeftBehindComesBeforeTheNextRequest) {
  struct row {
    const char* what;
    std::function<int(sqli_statement*)> call;
    codes sent;  // each exchange ends with 12
  };
  // BEGIN runs no sweep, so it sends only its own 35, 12 and leaves the cursor open, while COMMIT
  // and ROLLBACK close it first.
  const row rows[] = {
      {"commit", [](sqli_statement*) { return sqli_commit(); }, {4, 10, 12, 19, 12}},
      {"rollback", [](sqli_statement*) { return sqli_rollback(); }, {4, 10, 12, 20, 12}},
      {"close", [](sqli_statement* c) { return sqli_close(c); }, {4, 10, 12}},
      {"another statement", [](sqli_statement*) { return sqli_begin_work(); }, {35, 12}},
  };
  int k = 0;
  for (const row& r : rows) {
    for (bool accepted : {true, false}) {
      SCOPED_TRACE(std::string(r.what) + (accepted ? ", accepted" : ", refused"));
      // Eight passes run in one connection, so k gives each its own cursor and statement name, c1
      // to c8.
      std::string name = "c" + std::to_string(++k);
      sqli_statement* ins = prepared(("i" + name).c_str(), "insert into t values (?)",
                                     insert_of_one_integer(8 + k));
      sqli_statement* cursor = sqli_find_statement(name.c_str(), SQLI_KIND_CURSOR);
      ASSERT_EQ(sqli_declare(cursor, name.c_str(), ins, 0), 0);
      replies({end_reply()});
      ASSERT_EQ(sqli_open(cursor, nullptr, nullptr, nullptr, 0, 0), 0);
      mark();
      sqli_cursor_put_behind(cursor);
      // With the buffer empty, rows is the number that still fit, so exactly this many puts fill
      // it and the last one sends the whole buffer.
      int16_t full = cursor->rows;
      replies({accepted ? done_reply(full) : exchange({reply::error(-239, -100)})});
      for (int16_t i = 0; i < full; ++i) {
        host_int a(i);
        ASSERT_EQ(sqli_put(cursor, &a.desc, nullptr), 0);
      }
      EXPECT_EQ(put_counts(mark_), std::vector<int>{full});
      EXPECT_EQ(sent_codes(), (codes{4, 17, 12}));
      // The receive count shows when the reply is really read: sqli_busy must leave it as it is,
      // and the next request must raise it.
      int32_t reads = loopback_recv_count();
      EXPECT_EQ(sqli_busy(), 0);
      EXPECT_EQ(loopback_recv_count(), reads) << "the reply waits";
      // Queues one reply for each 12 expected, so two for COMMIT and one for BEGIN. A refused put
      // lets nothing go out, so its pass queues none.
      if (accepted)
        for (int code : r.sent)
          if (code == 12) replies({end_reply()});
      EXPECT_EQ(r.call(cursor), accepted ? 0 : -239);
      EXPECT_GT(loopback_recv_count(), reads);
      EXPECT_EQ(sent_codes(), accepted ? r.sent : codes{});
      if (!accepted) {
        // The second number of the scripted error arrives in errd[1].
        EXPECT_EQ(sqli_ca.errd[1], -100);
      }
      // A cursor left open would be closed by the sweep of a later pass and add 4, 10, 12 to the
      // codes expected there.
      if (cursor->flags & SQLI_STMT_OPEN) {
        replies({end_reply()});
        EXPECT_EQ(sqli_close(cursor), 0);
      }
      mark();
    }
  }
}

TEST_F(TransactionsTest, RollbackDropsBufferedInsertRows) {
  sqli_statement* cursor = insert_cursor_with_rows(3);
  replies({end_reply(), end_reply()});
  EXPECT_EQ(sqli_rollback(), 0);
  // There is no 17: the three rows are dropped on the client and only the close and the rollback
  // go out.
  EXPECT_EQ(sent_codes(), (codes{4, 10, 12, 20, 12}));
  EXPECT_EQ(cursor->position, cursor->row_buffer);
  // The count of free rows is back at the full capacity of the buffer, so the cursor's bookkeeping
  // matches an empty one.
  EXPECT_EQ(cursor->rows, cursor->buffer_size / cursor->row_size);
}

TEST_F(TransactionsTest, HoldCursorsSurviveCommitAndRollback) {
  sqli_statement* cursor = open_select_cursor(SQLI_DECLARE_HOLD);
  replies({end_reply(), end_reply()});
  EXPECT_EQ(sqli_commit(), 0);
  EXPECT_EQ(sqli_rollback(), 0);
  // Neither call sends 4, 10, 12 for the held cursor.
  EXPECT_EQ(sent_codes(), (codes{19, 12, 20, 12}));
  EXPECT_TRUE(cursor->flags & SQLI_STMT_OPEN);

  sqli_statement* held_insert = insert_cursor_with_rows(2, SQLI_DECLARE_HOLD);
  size_t from = mark_;
  replies({done_reply(2), end_reply()});
  EXPECT_EQ(sqli_commit(), 0);
  EXPECT_EQ(put_counts(from), (codes{2}));
  // Holding spares the cursor the close but not the flush: 4, 17, 12 still goes out before 19, 12.
  EXPECT_EQ(sent_codes(), (codes{4, 17, 12, 19, 12}));
  EXPECT_TRUE(held_insert->flags & SQLI_STMT_OPEN);
}

TEST_F(TransactionsTest, ExecuteOfAPreparedCommitRunsTheSweepFirst) {
  insert_cursor_with_rows(1);
  // The described type, not the statement text, is what the scripted server supplies to mark this
  // as a COMMIT.
  sqli_statement* commit =
      prepared("cw", "commit work", exchange({reply::describe(SQLI_TYPE_COMMIT, 3, {})}));
  size_t from = mark_;
  replies({done_reply(1), end_reply(), done_reply()});
  EXPECT_EQ(sqli_execute(commit, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0), 0);
  EXPECT_EQ(put_counts(from), (codes{1}));
  // Flush and close run as for sqli_commit, but the commit itself goes out as an execute, 4, 7,
  // 12, instead of 19, 12.
  EXPECT_EQ(sent_codes(), (codes{4, 17, 12, 4, 10, 12, 4, 7, 12}));
}

TEST_F(TransactionsTest, DatabaseDropsTheRecordsAndKeepsTheAnsiFlag) {
  open_select_cursor(0);
  // The 0x02 in the reply reaches the client as the warning that sqli_database turns into
  // db_flags[1].
  replies({exchange({reply::done(0, 0x02)})});
  EXPECT_EQ(sqli_database("other", 0), 0);
  EXPECT_EQ(sent_codes(), (codes{36, 12}));
  EXPECT_EQ(conn->statements, nullptr);
  EXPECT_EQ(conn->db_flags[1], 1);
  EXPECT_EQ(conn->database_open, 1);
  EXPECT_TRUE(state->options & SQLI_OPT_KIND_WARNING);

  replies({exchange({reply::error(-329)})});
  EXPECT_EQ(sqli_database("missing", 0), -329);
  // The refused call returned before the flags were set, so the value from the first DATABASE
  // stands.
  EXPECT_EQ(conn->db_flags[1], 1);
}

TEST_F(TransactionsTest, ProcedureReturnsItsValuesOrNone) {
  sqli_statement* proc =
      prepared("p", "execute procedure p()",
               exchange({reply::describe(SQLI_TYPE_PROCEDURE, 4, {{SQLT_INTEGER, 4, "x"}})}));
  host_int x;
  // The row holds the four bytes of the integer 9, high byte first.
  replies({exchange({reply::row({0, 0, 0, 9}), reply::done(1)})});
  EXPECT_EQ(sqli_execute(proc, nullptr, nullptr, nullptr, &x.desc, nullptr, nullptr, 0), 0);
  EXPECT_EQ(sent_codes(), (codes{4, 59, 12}));
  EXPECT_EQ(x.value, 9);

  // A reply without a row leaves the output value unfilled, which is reported as SQLI_NOTFOUND.
  replies({exchange({reply::done(0)})});
  EXPECT_EQ(sqli_execute(proc, nullptr, nullptr, nullptr, &x.desc, nullptr, nullptr, 0),
            SQLI_NOTFOUND);

  // Without output values it runs as a statement.
  replies({done_reply()});
  EXPECT_EQ(sqli_execute(proc, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0), 0);
  // The codes cover two calls, since the mark last moved after the first: 4, 59, 12 is the execute
  // that found no row, and 4, 7, 12 the one without output values.
  EXPECT_EQ(sent_codes(), (codes{4, 59, 12, 4, 7, 12}));
}

}  // namespace
