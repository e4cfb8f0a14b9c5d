// The client's statements, cursors and transactions against the program
// qvserver: the message sequences of each cursor mode as the server received
// them, and what they leave in the databases.
#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "oslib/oslib.h"
#include "server/client_testing.h"
#include "server/qvs_testing.h"
#include "sqlclient/host_int_testing.h"
#include "sqlclient/sqlclient.h"
#include "statement_types.h"

namespace {

using codes = std::vector<int16_t>;

// The three databases differ in logging: stores has no log, logged has one, and strict is in ANSI
// mode. A test picks its transaction rules by the database it connects to. Requests are compared
// as lists of message codes, for example {4, 9, 12}: the statement id, a fetch and the end of the
// request.
class ClientStatementsEndToEnd : public QvClientFixture {
 protected:
  ClientStatementsEndToEnd()
      : QvClientFixture({"create database stores", "create database logged with log",
                         "create database strict with log mode ansi"}) {}
  void SetUp() override {
    QvClientFixture::SetUp();
    // A failed ASSERT in the base SetUp returns only from that function, so without this test the
    // next line could use a state that was not set up.
    if (HasFatalFailure()) return;
    // The tests compare exact message sequences, so each starts with prepares sent at once and no
    // automatic free, and turns on the mode it wants itself.
    state->options &= static_cast<uint8_t>(
        ~(SQLI_OPT_DEFERRED_PREPARE | SQLI_OPT_AUTOFREE_ON | SQLI_OPT_AUTOFREE_OFF));
  }

  // Makes the new connection the current one. A failed ASSERT here leaves only this helper, and
  // the calling test goes on.
  void connect(const char* designation) {
    ASSERT_EQ(sqli_connect(SQLI_CONNECT_NAMED, designation, nullptr, nullptr, nullptr, 0), 0)
        << designation << " " << sqli_ca.message;
  }
  // PREPARE and EXECUTE of a statement without values; the SQL code.
  int run(const char* text) {
    // The name is the same at every call, so the statement is freed before returning and the next
    // run starts afresh. The result is taken before that free.
    sqli_statement* stmt = sqli_prepare("sqlobj", text);
    if (!stmt) return sqli_ca.code;
    int rc = sqli_execute(stmt, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0);
    sqli_free(stmt);
    return rc;
  }
  // A singleton SELECT of one INTEGER into n; the SQL code.
  int count(const char* text, int32_t* n) {
    // The statement lives on the stack and is cleared before returning. The value goes to n
    // whatever the outcome, so it means something only when the returned code is 0.
    sqli_statement own{};
    const char* pieces[] = {text, nullptr};
    host_int out;
    int rc = sqli_execute_into(&own, pieces, 0, nullptr, 1, &out.v, 0);
    sqli_statement_clear(&own);
    *n = out.value;
    return rc;
  }
  // The requests the server received from the mark on.
  void mark() { mark_ = server.requests().size(); }
  // A request that arrived before the mark is left out, and one still to come is missing, so the
  // call belongs after the client has read the reply. The min keeps the start of the range within
  // the list.
  std::vector<codes> requests_since_mark() {
    std::vector<codes> all = server.requests();
    return std::vector<codes>(all.begin() + static_cast<long>(std::min(mark_, all.size())),
                              all.end());
  }
  // Rows of INTEGER values 1 to n in table t of the current database.
  void table_with_rows(int n) {
    ASSERT_EQ(run("create table t (a integer)"), 0) << sqli_ca.message;
    for (int i = 1; i <= n; ++i)
      ASSERT_EQ(run(("insert into t values (" + std::to_string(i) + ")").c_str()), 0);
  }
  // Opens a cursor for a SELECT of t and fetches every row; the values.
  std::vector<int32_t> fetch_all(sqli_statement* cursor) {
    // The caller has to open the cursor first. Rows fetched earlier are not repeated: after a
    // single FETCH of the rows 1, 2, 3 the result is {2, 3}. A code other than SQLI_NOTFOUND fails
    // the test and also ends the loop, so an error cannot repeat forever.
    std::vector<int32_t> got;
    host_int a;
    for (;;) {
      int rc = sqli_fetch(cursor, nullptr, &a.desc, nullptr, nullptr);
      if (rc != 0) {
        EXPECT_EQ(rc, SQLI_NOTFOUND) << sqli_ca.message;
        break;
      }
      got.push_back(a.value);
    }
    return got;
  }
  // Looks through the client's own list for the current connection, so it tells what the client
  // still keeps, not what the server does. There must be a current connection.
  bool listed(const char* name) {
    for (sqli_statement_node* n = state->current->statements; n; n = n->next)
      if (n->record && n->record->name && std::strcmp(n->record->name, name) == 0) return true;
    return false;
  }
  // Prepares and declares but does not open. Both names are fixed, so a test that wants a second
  // cursor from scratch frees slctcur and sobj first, unless auto-free has dropped them.
  sqli_statement* declared_cursor(const char* text, int32_t flags = 0) {
    sqli_statement* stmt = sqli_prepare("sobj", text);
    EXPECT_NE(stmt, nullptr) << sqli_ca.code << " " << sqli_ca.message;
    sqli_statement* cursor = sqli_find_statement("slctcur", SQLI_KIND_CURSOR);
    EXPECT_EQ(sqli_declare(cursor, "slctcur", stmt, flags), 0);
    return cursor;
  }

  // The number of requests the server had received when mark() was called, which is the index of
  // the first one after it.
  size_t mark_ = 0;
};

TEST_F(ClientStatementsEndToEnd, PrepareDescribeExecuteAndAnInsertWithValues) {
  connect("stores@qvlocal");
  ASSERT_EQ(run("create table t (a integer, b char(10))"), 0) << sqli_ca.message;
  mark();
  sqli_statement* ins = sqli_prepare("ins", "insert into t values (?, 'x')");
  ASSERT_NE(ins, nullptr) << sqli_ca.code << " " << sqli_ca.message;
  sqli_descriptor* desc = nullptr;
  EXPECT_EQ(sqli_describe(ins, &desc, nullptr), SQLI_TYPE_INSERT);
  ASSERT_NE(desc, nullptr);
  ASSERT_EQ(desc->count, 1);
  // The low five bits hold the type code, and 2 is INTEGER. Only the one placeholder is described,
  // although the table has two columns.
  EXPECT_EQ(desc->values[0].type & 0x1f, 2);
  // The descriptor comes from sqli_describe and belongs to the caller, who releases it with free.
  std::free(desc);
  host_int a(41);
  EXPECT_EQ(sqli_execute(ins, &a.desc, nullptr, nullptr, nullptr, nullptr, nullptr, 0), 0)
      << sqli_ca.message;
  EXPECT_EQ(sqli_ca.errd[2], 1);
  // Prepared again: the old statement is freed first.
  ASSERT_EQ(sqli_prepare("ins", "insert into t values (?, 'y')"), ins);
  a.value = 42;
  EXPECT_EQ(sqli_execute(ins, &a.desc, nullptr, nullptr, nullptr, nullptr, nullptr, 0), 0);
  // Five requests: prepare, execute, free of the old statement, prepare, execute. sqli_describe
  // adds none, because the prepare already asked for the description with 22.
  EXPECT_EQ(requests_since_mark(),
            (std::vector<codes>{
                {2, 22, 49, 12}, {4, 5, 7, 12}, {4, 11, 12}, {2, 22, 49, 12}, {4, 5, 7, 12}}));
  int32_t n = 0;
  EXPECT_EQ(count("select count(*) from t where a > 40", &n), 0) << sqli_ca.message;
  EXPECT_EQ(n, 2);
  // A singleton SELECT that finds no row gives SQLI_NOTFOUND rather than 0.
  EXPECT_EQ(count("select a from t where a = 99", &n), SQLI_NOTFOUND);
}

TEST_F(ClientStatementsEndToEnd, CursorModesAsTheServerSawThem) {
  connect("stores@qvlocal");
  table_with_rows(3);

  // Text cursor: prepared at each OPEN, freed at CLOSE.
  sqli_statement* text = sqli_find_statement("tc", SQLI_KIND_CURSOR);
  const char* pieces[] = {"select a from t order by a", nullptr};
  ASSERT_EQ(sqli_declare_text(text, "tc", pieces, nullptr, nullptr, 0), 0);
  mark();
  ASSERT_EQ(sqli_open(text, nullptr, nullptr, nullptr, 0, 0), 0) << sqli_ca.message;
  EXPECT_EQ(fetch_all(text), (std::vector<int32_t>{1, 2, 3}));
  ASSERT_EQ(sqli_close(text), 0) << sqli_ca.message;
  // One fetch request brings all three rows, so the four calls of sqli_fetch, the last of them
  // finding nothing, cost a single {4, 9, 12}. The close carries both 10 and 11, since the next
  // OPEN prepares the text again.
  EXPECT_EQ(requests_since_mark(),
            (std::vector<codes>{{1, 22, 49, 12}, {4, 3, 6, 12}, {4, 9, 12}, {4, 10, 11, 12}}));

  // Deferred prepare: the prepare travels with the open.
  ASSERT_EQ(sqli_set_deferred_prepare(1), 0);
  sqli_statement* cursor = declared_cursor("select a from t where a > 1 order by a");
  mark();
  ASSERT_EQ(sqli_open(cursor, nullptr, nullptr, nullptr, 0, 0), 0) << sqli_ca.message;
  EXPECT_EQ(fetch_all(cursor), (std::vector<int32_t>{2, 3}));
  ASSERT_EQ(sqli_close(cursor), 0);
  ASSERT_EQ(sqli_set_deferred_prepare(0), 0);
  // The request begins with the prepare (2) and opens (6) in the same message. It has no 4, as the
  // server has not yet given the statement an id.
  EXPECT_EQ(requests_since_mark().front(), (codes{2, 111, 49, 3, 6, 12}));
  // Cursor and statement are both freed so that the next section can use the names again without a
  // leftover request in its sequence.
  sqli_free(cursor);
  sqli_free(sqli_find_statement("sobj", SQLI_KIND_STATEMENT));

  // Auto-free: the close frees the statement on the server too.
  cursor = declared_cursor("select a from t order by a");
  ASSERT_EQ(sqli_set_autofree(cursor, 0), 0);
  ASSERT_EQ(sqli_open(cursor, nullptr, nullptr, nullptr, 0, 0), 0) << sqli_ca.message;
  EXPECT_EQ(fetch_all(cursor), (std::vector<int32_t>{1, 2, 3}));
  // Marked after the rows are read, so that the close is the only request compared.
  mark();
  ASSERT_EQ(sqli_close(cursor), 0) << sqli_ca.message;
  // No 11 follows the 10, unlike the text cursor above: the server frees the statement with the
  // close. The client drops both records too, so this section needs no sqli_free.
  EXPECT_EQ(requests_since_mark(), (std::vector<codes>{{4, 10, 12}}));
  EXPECT_FALSE(listed("slctcur"));
  EXPECT_FALSE(listed("sobj"));

  // OPTOFC: the OPEN goes with the first FETCH.
  state->current->optofc = 1;
  cursor = declared_cursor("select a from t where a < 3 order by a");
  mark();
  ASSERT_EQ(sqli_open(cursor, nullptr, nullptr, nullptr, 0, 0), 0);
  // The open returned 0 without asking the server, so an error in it could show only at the first
  // fetch.
  EXPECT_TRUE(requests_since_mark().empty());
  EXPECT_EQ(fetch_all(cursor), (std::vector<int32_t>{1, 2}));
  // Two message groups in one request, each with its own statement id: the open (6), then the
  // fetch (9).
  EXPECT_EQ(requests_since_mark().front(), (codes{4, 3, 6, 4, 9, 12}));
  EXPECT_EQ(sqli_close(cursor), 0) << sqli_ca.message;
  sqli_free(cursor);
  sqli_free(sqli_find_statement("sobj", SQLI_KIND_STATEMENT));

  // OPTOFC with auto-free and open-and-fetch: the server closes and frees
  // the cursor after its last row (10), and the FETCH that finds no more rows
  // drops the records.
  cursor = declared_cursor("select a from t order by a");
  ASSERT_EQ(sqli_set_autofree(cursor, 0), 0);
  // The last argument asks for open-and-fetch. No close follows in this section, because fetching
  // to the end is what ends the cursor.
  ASSERT_EQ(sqli_open(cursor, nullptr, nullptr, nullptr, 0, 1), 0);
  mark();
  EXPECT_EQ(fetch_all(cursor), (std::vector<int32_t>{1, 2, 3}));
  ASSERT_FALSE(requests_since_mark().empty());
  EXPECT_EQ(requests_since_mark().front(), (codes{4, 3, 108, 87, 4, 9, 12}));
  EXPECT_FALSE(listed("slctcur"));
  EXPECT_FALSE(listed("sobj"));
  state->current->optofc = 0;
}

TEST_F(ClientStatementsEndToEnd, TransactionsByLoggingMode) {
  struct row {
    const char* database;
    int begin, commit_outside, rollback_outside;
  };
  // Without a log all three statements give -256. With a log, COMMIT and ROLLBACK outside a
  // transaction give -255, and BEGIN succeeds.
  const row rows[] = {
      {"stores@qvlocal", -256, -256, -256},
      {"logged@qvlocal", 0, -255, -255},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.database);
    connect(r.database);
    EXPECT_EQ(sqli_commit(), r.commit_outside);
    EXPECT_EQ(sqli_rollback(), r.rollback_outside);
    EXPECT_EQ(sqli_begin_work(), r.begin);
    if (r.begin == 0) {
      EXPECT_NE(sqli_begin_work(), 0) << "a second BEGIN inside a transaction";
      EXPECT_EQ(sqli_commit(), 0);
    }
    sqli_disconnect(SQLI_DISCONNECT_CURRENT, nullptr, 0, 0);
  }
  // ANSI: a transaction is always open.
  connect("strict@qvlocal");
  // COMMIT and then ROLLBACK succeed with no BEGIN before either, where the logged database above
  // gave -255.
  EXPECT_EQ(sqli_commit(), 0) << sqli_ca.message;
  EXPECT_EQ(sqli_rollback(), 0) << sqli_ca.message;
  sqli_disconnect(SQLI_DISCONNECT_CURRENT, nullptr, 0, 0);

  // No other database while a transaction is open.
  connect("logged@qvlocal");
  ASSERT_EQ(sqli_begin_work(), 0);
  EXPECT_EQ(sqli_database("stores", 0), -377);
  // The 0 also shows that the refused DATABASE left the transaction open: outside one, this
  // ROLLBACK would give -255.
  EXPECT_EQ(sqli_rollback(), 0);
}

TEST_F(ClientStatementsEndToEnd, CommitFlushesInsertRowsRollbackDropsThemHoldSurvives) {
  connect("logged@qvlocal");
  ASSERT_EQ(run("create table t (a integer)"), 0) << sqli_ca.message;
  // Puts n rows counting up from the first value, so (1, 3) gives 1, 2, 3. The cursor is left open
  // with its rows still in the client's buffer, which is what COMMIT and ROLLBACK are then tested
  // on.
  auto put_rows = [&](int from, int n) {
    sqli_statement* cursor = declared_cursor("insert into t values (?)");
    EXPECT_EQ(sqli_open(cursor, nullptr, nullptr, nullptr, 0, 0), 0) << sqli_ca.message;
    for (int i = 0; i < n; ++i) {
      host_int a(from + i);
      EXPECT_EQ(sqli_put(cursor, &a.desc, nullptr), 0) << sqli_ca.message;
    }
    return cursor;
  };
  int32_t n = -1;
  ASSERT_EQ(sqli_begin_work(), 0);
  put_rows(1, 3);
  mark();
  EXPECT_EQ(sqli_commit(), 0) << sqli_ca.message;
  std::vector<codes> got = requests_since_mark();
  ASSERT_FALSE(got.empty());
  // The buffered rows travel in 17 and must reach the server before the commit, 19, or they would
  // fall outside the transaction.
  EXPECT_EQ(got.front(), (codes{4, 17, 12}));
  EXPECT_EQ(got.back(), (codes{19, 12}));
  EXPECT_EQ(count("select count(*) from t", &n), 0);
  EXPECT_EQ(n, 3);

  ASSERT_EQ(sqli_begin_work(), 0);
  put_rows(10, 2);
  mark();
  EXPECT_EQ(sqli_rollback(), 0) << sqli_ca.message;
  // On ROLLBACK the client drops its buffered rows without sending them, so no request may contain
  // 17.
  for (const codes& c : requests_since_mark())
    for (int16_t code : c) EXPECT_NE(code, 17);
  EXPECT_EQ(count("select count(*) from t", &n), 0);
  EXPECT_EQ(n, 3);

  // A hold cursor stays open across COMMIT and goes on fetching.
  ASSERT_EQ(sqli_begin_work(), 0);
  sqli_statement* hold = declared_cursor("select a from t order by a", SQLI_DECLARE_HOLD);
  ASSERT_EQ(sqli_open(hold, nullptr, nullptr, nullptr, 0, 0), 0) << sqli_ca.message;
  host_int a;
  ASSERT_EQ(sqli_fetch(hold, nullptr, &a.desc, nullptr, nullptr), 0);
  EXPECT_EQ(a.value, 1);
  EXPECT_EQ(sqli_commit(), 0) << sqli_ca.message;
  EXPECT_TRUE(hold->flags & SQLI_STMT_OPEN);
  // Row 1 was fetched before the COMMIT, so the cursor goes on from its position instead of
  // starting again.
  EXPECT_EQ(fetch_all(hold), (std::vector<int32_t>{2, 3}));
}

// DESCRIBE gives the type of the shared table for every statement kind (and
// 0 for a SELECT).
TEST_F(ClientStatementsEndToEnd, DescribeGivesEachKindItsType) {
  connect("logged@qvlocal");
  ASSERT_EQ(run("create table t (a integer, b char(4))"), 0) << sqli_ca.message;
  struct row {
    const char* text;
    int type;
  };
  // The statements are prepared and described but never executed, so "drop table t" leaves t in
  // place for the rows after it.
  const row rows[] = {
      {"select a from t", 0},
      {"select a from t into temp tt", QVS_STMT_SELECT_INTO_TEMP},
      {"insert into t values (?, ?)", QVS_STMT_INSERT},
      {"update t set a = 1 where a = 2", QVS_STMT_UPDATE},
      {"delete from t where a = 2", QVS_STMT_DELETE},
      {"create table u (c integer)", QVS_STMT_CREATE_TABLE},
      {"drop table t", QVS_STMT_DROP_TABLE},
      {"create index ti on t (a)", QVS_STMT_CREATE_INDEX},
      {"create view tv as select a from t", QVS_STMT_CREATE_VIEW},
      {"create synonym ts for t", QVS_STMT_CREATE_SYNONYM},
      {"begin work", QVS_STMT_BEGIN_WORK},
      {"commit work", QVS_STMT_COMMIT_WORK},
      {"rollback work", QVS_STMT_ROLLBACK_WORK},
      {"database stores", QVS_STMT_DATABASE},
      {"close database", QVS_STMT_CLOSE_DATABASE},
      {"set lock mode to wait 5", QVS_STMT_SET_LOCK_MODE},
      {"set isolation to dirty read", QVS_STMT_SET_ISOLATION},
      {"lock table t in share mode", QVS_STMT_LOCK_TABLE},
      {"update statistics", QVS_STMT_UPDATE_STATISTICS},
  };
  for (const row& r : rows) {
    // Each prepare reuses the name, which replaces the statement of the row before.
    sqli_statement* stmt = sqli_prepare("sobj", r.text);
    ASSERT_NE(stmt, nullptr) << r.text << ": " << sqli_ca.code << " " << sqli_ca.message;
    sqli_descriptor* desc = nullptr;
    EXPECT_EQ(sqli_describe(stmt, &desc, nullptr), r.type) << r.text;
    std::free(desc);
  }
}

TEST_F(ClientStatementsEndToEnd, DatabaseDropsTheStatements) {
  connect("stores@qvlocal");
  ASSERT_NE(sqli_prepare("s", "select count(*) from systables"), nullptr) << sqli_ca.message;
  EXPECT_EQ(sqli_database("logged", 0), 0) << sqli_ca.message;
  // The statement s was never freed here, so the empty list is the work of sqli_database.
  EXPECT_EQ(state->current->statements, nullptr);
  EXPECT_EQ(state->current->db_flags[1], 0);
  EXPECT_EQ(sqli_database("strict", 0), 0) << sqli_ca.message;
  EXPECT_EQ(state->current->db_flags[1], 1) << "ANSI";
}

}  // namespace

// The interrupt the tool sends from its signal handler while a reply is
// pending stops the statement the server runs, whether the handler ends the
// client's wait for the reply or the wait resumes after it.
extern "C" void interrupt_request(int) { sqli_interrupt(); }

TEST_F(ClientStatementsEndToEnd, AnInterruptStopsTheRunningStatement) {
  connect("stores@qvlocal");
  ASSERT_EQ(run("create table t (a integer)"), 0) << sqli_ca.message;
  ASSERT_EQ(run("insert into t values (1)"), 0);
  // Each INSERT doubles the table: 1 row becomes 2, 4, 8 and, after ten rounds, 1024.
  for (int i = 0; i < 10; ++i) ASSERT_EQ(run("insert into t select a + 1 from t"), 0);
  // With 0 a blocking call interrupted by the handler returns early with EINTR. With SA_RESTART
  // the system resumes a restartable call, and the client may never notice the signal.
  for (int flags : {0, SA_RESTART}) {
    SCOPED_TRACE(flags == 0 ? "the signal ends the wait" : "the wait resumes after the signal");
    struct sigaction act {}, previous{};
    act.sa_handler = interrupt_request;
    act.sa_flags = flags;
    sigemptyset(&act.sa_mask);
    ASSERT_EQ(sigaction(SIGUSR1, &act, &previous), 0);
    // The signal is aimed at the thread that waits for the reply. Sent to the process, it could be
    // handled in the other thread and leave the wait undisturbed.
    pthread_t self = pthread_self();
    std::atomic<bool> done{false};
    // The signal comes again and again until the statement has ended.
    std::thread interrupter([&] {
      while (!done.load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (!done.load()) pthread_kill(self, SIGUSR1);
      }
    });
    int32_t n = 0;
    int rc = count("select count(*) from t a, t b, t c", &n);  // 2^30 rows without the interrupt
    // The order matters: the join would not return before done is set, and the old handler comes
    // back only after the join, since a late SIGUSR1 with its default action would end the
    // process.
    done.store(true);
    interrupter.join();
    sigaction(SIGUSR1, &previous, nullptr);
    EXPECT_EQ(rc, -213) << sqli_ca.message;
    // The connection goes on, and a later statement is not interrupted.
    EXPECT_EQ(count("select count(*) from t", &n), 0) << sqli_ca.message;
    EXPECT_EQ(n, 1024);
  }
}

TEST_F(ClientStatementsEndToEnd, AStoppingServerEndsTheRunningStatement) {
  connect("stores@qvlocal");
  ASSERT_EQ(run("create table t (a integer)"), 0) << sqli_ca.message;
  ASSERT_EQ(run("insert into t values (1)"), 0);
  for (int i = 0; i < 10; ++i) ASSERT_EQ(run("insert into t select a + 1 from t"), 0);
  const std::string runaway = "select count(*) from t a, t b, t c";
  // Holds -2 until stop() has returned, so it cannot be taken for the exit status 0 expected
  // below.
  std::atomic<int> stopped{-2};
  // Once the server has the statement, SIGTERM: the server ends it and stops.
  std::thread stopper([&] {
    // Polls the request log every 20 ms and leaves the loop only when the statement's text is
    // there, so the stop cannot come before the server has received the query.
    for (;;) {
      bool running = false;
      for (const std::string& line : server.log_lines())
        running = running || line.find(runaway) != std::string::npos;
      if (running) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    stopped.store(server.stop());
  });
  int32_t n = 0;
  int rc = count(runaway.c_str(), &n);  // 2^30 rows unless the server ends it
  stopper.join();
  // Which error the client sees is left open; it only must not be told that the count succeeded.
  EXPECT_NE(rc, 0);
  EXPECT_EQ(stopped.load(), 0);
}

TEST_F(ClientStatementsEndToEnd, AReadAheadFetchPendingAtCloseFreeOrDisconnectLeavesNoCursor) {
  struct ending {
    const char* name;
    int (*call)(sqli_statement* cursor);
  };
  const ending cases[] = {
      {"close", [](sqli_statement* c) { return sqli_close(c); }},
      {"free", [](sqli_statement* c) { return sqli_free(c); }},
      {"disconnect",
       [](sqli_statement*) { return sqli_disconnect(SQLI_DISCONNECT_CURRENT, nullptr, 0, 0); }},
  };
  for (const ending& c : cases) {
    connect("stores@qvlocal");
    ASSERT_EQ(run("create table t (a integer)"), 0) << sqli_ca.message;
    ASSERT_EQ(run("insert into t values (1)"), 0);
    // Twelve doublings give 4096 rows, so the first buffer does not hold them all and there is
    // more to ask for ahead.
    for (int i = 0; i < 12; ++i) ASSERT_EQ(run("insert into t select a + 1 from t"), 0);
    sqli_statement* cursor = declared_cursor("select a from t order by a");
    ASSERT_EQ(sqli_open(cursor, nullptr, nullptr, nullptr, 0, 0), 0) << sqli_ca.message;
    ASSERT_EQ(sqli_cursor_read_ahead(cursor), 0);
    mark();
    host_int a;
    ASSERT_EQ(sqli_fetch(cursor, nullptr, &a.desc, nullptr, nullptr), 0) << c.name;
    EXPECT_EQ(a.value, 1) << c.name;
    EXPECT_EQ(c.call(cursor), 0) << c.name << " " << sqli_ca.message;
    std::vector<codes> seen = requests_since_mark();
    ASSERT_GE(seen.size(), 2u) << c.name;
    EXPECT_EQ(seen[0], (codes{4, 9, 12})) << c.name;
    // The test fetched one row, yet a second fetch request went out. Its reply is still unread
    // when the cursor is ended, and the ending has to deal with it first.
    EXPECT_EQ(seen[1], (codes{4, 9, 12})) << c.name << ": the buffer asked for ahead";
    // Only the disconnect case has no current connection here; the other two go on with theirs.
    if (!state->current) connect("stores@qvlocal");
    // A cursor left open on the server would hold the table.
    EXPECT_EQ(run("drop table t"), 0) << c.name << " " << sqli_ca.message;
    // Whatever records the case left are freed by name, so the next case can declare the same
    // names again.
    sqli_free(sqli_find_statement("slctcur", SQLI_KIND_CURSOR));
    sqli_free(sqli_find_statement("sobj", SQLI_KIND_STATEMENT));
    ASSERT_EQ(sqli_disconnect(SQLI_DISCONNECT_CURRENT, nullptr, 0, 0), 0) << c.name;
  }
}
