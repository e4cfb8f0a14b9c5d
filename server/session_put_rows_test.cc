// Rows put outside a transaction: the rows before a failed one are kept and
// committed, seen by another session, whose writes do not wait; also when
// the failure takes SQLite's transaction with it, and across the puts of a
// cursor of a database without log. Inside a transaction they go with its
// ROLLBACK.
#include <gtest/gtest.h>

#include "server/engine_internal.h"
#include "server/session_testing.h"

namespace {

using codes = std::vector<int16_t>;
constexpr int32_t kNull = INT32_MIN;

class PutRows : public Sessions {
 protected:
  void SetUp() override {
    Sessions::SetUp();
    SetUpSession();
    qvs_session_init(&other_, &shared_, "bob");
  }
  void TearDown() override {
    qvs_session_close(&other_);
    Sessions::TearDown();
  }
  // Prepares, executes and frees a statement on a session: the first code of
  // the reply (15 when it was done).
  int exec_on(qvs_session* s, const std::string& text) {
    qvs_bytes d = run(s, qvs_request().prepare(text).end().bytes()).all;
    if (d.size() < 6 || bo::get_be16(d.data()) != 8) return -1;
    int16_t id = static_cast<int16_t>(bo::get_be16(d.data() + 4));
    d = run(s, qvs_request().s16(4).s16(id).s16(7).end().bytes()).all;
    if (s->statements.count(id) != 0) run(s, qvs_request().s16(4).s16(id).s16(11).end().bytes());
    return d.size() >= 2 ? bo::get_be16(d.data()) : -1;
  }
  // The integer a one-value query gives on a session.
  int count_on(qvs_session* s, const char* query = "select count(*) from t") {
    qvs_bytes d = run(s, qvs_request().s16(1).s16(0).counted(query).s16(22)
                             .s16(16).s16(11).end().bytes()).all;
    std::vector<qvs_reply> r = qvs_split_replies(d);
    if (r.size() != 1) return -1;
    std::vector<qvs_bytes> rows = qvs_reply_rows(r[0]);
    if (rows.size() != 1 || rows[0].size() != 4) return -1;
    return static_cast<int32_t>(bo::get_be32(rows[0].data()));
  }
  // Opens an insert cursor of t and puts the rows in one message.
  qvs_reply put(const std::vector<int32_t>& values) {
    int id = prepare("insert into t values (?)");
    EXPECT_GT(id, 0);
    EXPECT_EQ(run_bytes(qvs_request().s16(4).s16(id).s16(6).end().bytes()), (qvs_bytes{0, 12}));
    qvs_request req = qvs_request().s16(4).s16(id).s16(17).s16(4)
                          .s16(static_cast<int16_t>(values.size()));
    for (int32_t v : values) req.s32(v);
    qvs_reply r = ask(req.end().bytes());
    run_bytes(qvs_request().s16(4).s16(id).s16(10).s16(11).end().bytes());
    return r;
  }
  // Message 17 with 4-byte rows, in a request of its own.
  static qvs_bytes put_request(int id, const std::vector<int32_t>& values) {
    qvs_request req = qvs_request().s16(4).s16(id).s16(17).s16(4)
                          .s16(static_cast<int16_t>(values.size()));
    for (int32_t v : values) req.s32(v);
    return req.end().bytes();
  }
  // Prepares and opens an insert cursor of t: its id.
  int open_cursor(qvs_session* s) {
    qvs_bytes d = run(s, qvs_request().prepare("insert into t values (?)").end().bytes()).all;
    EXPECT_TRUE(d.size() >= 6 && bo::get_be16(d.data()) == 8);
    const int id = d.size() >= 6 ? static_cast<int16_t>(bo::get_be16(d.data() + 4)) : -1;
    EXPECT_EQ(run(s, qvs_request().s16(4).s16(id).s16(6).end().bytes()).all, (qvs_bytes{0, 12}));
    return id;
  }
  static qvs_bytes close_free(int id) {
    return qvs_request().s16(4).s16(id).s16(10).s16(11).end().bytes();
  }
  qvs_session other_;
};

// Without log, the rows of a cursor's puts share a transaction; when row n
// fails, every row before it stays, once, also when the failure takes
// SQLite's transaction with the rows of the earlier puts.
TEST_F(PutRows, EveryRowBeforeAFailedOneOfAnyPutIsKeptOnce) {
  struct load_case {
    const char* what;
    int failing;    // the row, from 1: NULL, or the value that loses the transaction
    bool lose;      // the failure takes SQLite's transaction with it
    int per_put = 4;  // rows in each put
  };
  const load_case cases[] = {
      {"the 2nd row, in the first put", 2, false},
      {"the 1st row of the second put", 5, false},
      {"the 7th row, in the second put", 7, false},
      {"the last row", 12, false},
      {"the 7th row takes the transaction", 7, true},
      {"the last row takes the transaction", 12, true},
      {"the 1st row of the last put takes the transaction", 9, true},
      // Puts of 53 rows, which go 32, 16, 4 and 1 at a time.
      {"the 2nd row of 53", 2, false, 53},
      {"the 17th row of 53", 17, false, 53},
      {"the 32nd row of 53", 32, false, 53},
      {"the 33rd row of 53", 33, false, 53},
      {"the 45th row of 53", 45, false, 53},
      {"the 50th row of 53", 50, false, 53},
      {"the last row of 53", 53, false, 53},
      {"the 7th row of the second put of 53", 60, false, 53},
      {"the 17th row of 53 takes the transaction", 17, true, 53},
      {"the 45th row of 53 takes the transaction", 45, true, 53},
      {"the last row of 53 takes the transaction", 53, true, 53},
      {"the 40th row of the second put of 53 takes the transaction", 93, true, 53},
  };
  for (const load_case& c : cases) {
    SCOPED_TRACE(c.what);
    const int kPerPut = c.per_put;
    statements({"create database d", "create table t (a integer not null)"});
    if (c.lose) {
      const std::string trigger =
          "CREATE TEMP TRIGGER lose BEFORE INSERT ON main.t WHEN new.a = " +
          std::to_string(c.failing) + " BEGIN SELECT RAISE(ROLLBACK, 'lost'); END";
      ASSERT_EQ(sqlite3_exec(s_.engine->db, trigger.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    }
    const int id = open_cursor(&s_);
    // As LOAD does: puts up to the one that fails, then the close.
    qvs_bytes stream;
    const int puts = (c.failing - 1) / kPerPut + 1;
    for (int k = 0; k < puts; ++k) {
      std::vector<int32_t> rows;
      for (int v = k * kPerPut + 1; v <= (k + 1) * kPerPut; ++v)
        rows.push_back(v == c.failing && !c.lose ? kNull : v);
      qvs_bytes b = put_request(id, rows);
      stream.insert(stream.end(), b.begin(), b.end());
    }
    qvs_bytes b = close_free(id);
    stream.insert(stream.end(), b.begin(), b.end());
    std::vector<qvs_reply> replies = qvs_split_replies(run(&s_, stream).all);
    ASSERT_EQ(replies.size(), static_cast<std::size_t>(puts + 1));
    for (int k = 0; k + 1 < puts; ++k) {
      EXPECT_EQ(replies[k].codes, (codes{15, 12})) << k;
      EXPECT_EQ(qvs_reply_done_rows(replies[k]), kPerPut) << k;
    }
    const int before = (c.failing - 1) % kPerPut;  // rows of the last put before the failed one
    EXPECT_EQ(replies[puts - 1].codes, (codes{static_cast<int16_t>(before > 0 ? 18 : 13), 12}));
    if (before > 0) {
      EXPECT_EQ(qvs_reply_done_rows(replies[puts - 1]), before);
    }
    EXPECT_NE(qvs_reply_error_code(replies[puts - 1]), 0);
    EXPECT_EQ(replies[puts].codes, (codes{12}));
    ASSERT_EQ(exec_on(&other_, "database d"), 15);
    EXPECT_EQ(count_on(&other_), c.failing - 1);
    EXPECT_EQ(count_on(&other_, "select count(distinct a) from t"), c.failing - 1);
    EXPECT_EQ(count_on(&other_, "select max(a) from t"), c.failing - 1);
    EXPECT_EQ(exec_on(&other_, "close database"), 15);
    statements({"close database", "drop database d"});
  }
}

// When SQLite loses the transaction at a row once only (an interrupt, a
// passing failure of the file), the rows tried again one by one go on to
// the last row of the put: none is left out, each is kept once.
TEST_F(PutRows, RowsAfterAPassingLossOfTheTransactionAreKeptToo) {
  const struct {
    const char* what;
    const char* create;
    int per_put;
  } cases[] = {
      {"held rows, puts of 4", "create database d", 4},
      {"held rows, puts of 53", "create database d", 53},
      {"logged, puts of 53", "create database d with log", 53},
  };
  constexpr int kRows = 106;
  constexpr int kLosing = 10;  // in the first put of 53, whose rows go 32 at a time first
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    statements({c.create, "create table t (a integer not null)"});
    // True the first time only: SQLite's rollback does not undo it.
    static bool armed = false;
    armed = true;
    auto once = [](sqlite3_context* ctx, int, sqlite3_value**) {
      sqlite3_result_int(ctx, armed ? 1 : 0);
      armed = false;
    };
    ASSERT_EQ(sqlite3_create_function(s_.engine->db, "qvs_once", 0, SQLITE_UTF8, nullptr, once,
                                      nullptr, nullptr),
              SQLITE_OK);
    const std::string trigger = "CREATE TEMP TRIGGER lose BEFORE INSERT ON main.t WHEN new.a = " +
                                std::to_string(kLosing) +
                                " AND qvs_once() BEGIN SELECT RAISE(ROLLBACK, 'lost'); END";
    ASSERT_EQ(sqlite3_exec(s_.engine->db, trigger.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    const int id = open_cursor(&s_);
    for (int at = 0; at < kRows; at += c.per_put) {
      std::vector<int32_t> rows;
      for (int v = at + 1; v <= std::min(kRows, at + c.per_put); ++v) rows.push_back(v);
      std::vector<qvs_reply> r = qvs_split_replies(run(&s_, put_request(id, rows)).all);
      ASSERT_EQ(r.size(), 1u);
      EXPECT_EQ(r[0].codes, (codes{15, 12})) << at;
      EXPECT_EQ(qvs_reply_done_rows(r[0]), static_cast<int32_t>(rows.size())) << at;
    }
    run(&s_, close_free(id));
    EXPECT_FALSE(armed);
    EXPECT_EQ(count("t"), kRows);
    EXPECT_EQ(count_on(&s_, "select count(distinct a) from t"), kRows);
    statements({"close database", "drop database d"});
  }
}

// The rows held are committed before any message that does not go on
// putting them, and at the session's end.
TEST_F(PutRows, RowsHeldAreCommittedBeforeAnyOtherMessage) {
  struct point_case {
    const char* what;
    qvs_bytes (*request)(int id);  // none: the session ends
  };
  const point_case cases[] = {
      {"the cursor's close", [](int id) { return qvs_request().s16(4).s16(id).s16(10).end().bytes(); }},
      {"the cursor's free", [](int id) { return qvs_request().s16(4).s16(id).s16(11).end().bytes(); }},
      {"a prepare", [](int) { return qvs_request().prepare("select a from t").end().bytes(); }},
      {"the transaction check", [](int) { return qvs_request().s16(84).end().bytes(); }},
      {"the database list", [](int) { return qvs_request().s16(26).end().bytes(); }},
      {"the session's end", nullptr},
  };
  for (const point_case& c : cases) {
    SCOPED_TRACE(c.what);
    statements({"create database d", "create table t (a integer not null)"});
    ASSERT_EQ(exec_on(&other_, "database d"), 15);
    const int id = open_cursor(&s_);
    qvs_bytes stream = put_request(id, {1, 2});
    qvs_bytes more = put_request(id, {3});
    stream.insert(stream.end(), more.begin(), more.end());
    run(&s_, stream);
    EXPECT_EQ(count_on(&other_), 0);  // held
    if (c.request != nullptr) {
      run(&s_, c.request(id));
    } else {
      qvs_session_close(&s_);
      SetUpSession();
    }
    EXPECT_EQ(count_on(&other_), 3);
    EXPECT_EQ(exec_on(&other_, "insert into t values (9)"), 15);
    EXPECT_EQ(exec_on(&other_, "close database"), 15);
    if (c.request != nullptr) run(&s_, close_free(id));
    statements({"database d"});
    EXPECT_EQ(count("t"), 4);
    statements({"close database", "drop database d"});
  }
}

int64_t slept_ms = 0;

// A session that does not wait for locks waits a little for rows put that
// hold the lock (their session commits them at the end of its put), for
// nothing else.
TEST_F(PutRows, ANotWaitWriterWaitsBrieflyOnlyForRowsHeld) {
  const pw_clock_ops counted = pw_test_clock_with({nullptr, nullptr, [](int64_t ms) { slept_ms += ms; }});
  ClockGuard clock(&counted);
  struct holder_case {
    const char* what;
    const char* create;
    bool transaction;  // the rows go in BEGIN WORK, else the put holds them
    int64_t waited;
  };
  const holder_case cases[] = {
      {"rows put without log", "create database d", false, 50},
      {"a transaction's rows put", "create database d with log", true, 0},
  };
  for (const holder_case& c : cases) {
    SCOPED_TRACE(c.what);
    statements({c.create, "create table t (a integer not null)"});
    if (c.transaction) statements({"begin work"});
    ASSERT_EQ(exec_on(&other_, "database d"), 15);
    const int id = open_cursor(&s_);
    run(&s_, put_request(id, {1, 2}));
    slept_ms = 0;
    EXPECT_EQ(exec_on(&other_, "insert into t values (100)"), 13);  // the lock is taken
    EXPECT_EQ(slept_ms, c.waited);
    EXPECT_EQ(exec_on(&other_, "close database"), 15);
    run(&s_, close_free(id));
    if (c.transaction) statements({"commit work"});
    EXPECT_EQ(count("t"), 2);
    statements({"close database", "drop database d"});
  }
}

// A put that finds the lock taken waits for it once, as its first row
// would alone, and the reply counts no row.
TEST_F(PutRows, APutThatFindsTheLockTakenWaitsForItOnce) {
  const pw_clock_ops counted =
      pw_test_clock_with({nullptr, nullptr, [](int64_t ms) { slept_ms += ms; }});
  ClockGuard clock(&counted);
  for (const char* create : {"create database d", "create database d with log"}) {
    SCOPED_TRACE(create);
    statements({create, "create table t (a integer not null)", "set lock mode to wait 2"});
    // The other session's rows hold the lock: in its transaction, or held
    // by its cursor without log.
    const bool logged = std::string(create).find("log") != std::string::npos;
    ASSERT_EQ(exec_on(&other_, "database d"), 15);
    if (logged) {
      ASSERT_EQ(exec_on(&other_, "begin work"), 15);
    }
    const int holder = open_cursor(&other_);
    run(&other_, put_request(holder, {100, 101}));
    const int id = open_cursor(&s_);
    std::vector<int32_t> rows;
    for (int32_t v = 1; v <= 40; ++v) rows.push_back(v);
    slept_ms = 0;
    std::vector<qvs_reply> r = qvs_split_replies(run(&s_, put_request(id, rows)).all);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].codes, (codes{13, 12}));
    EXPECT_EQ(qvs_reply_error_code(r[0]), -244);
    EXPECT_EQ(slept_ms, 2000);
    run(&other_, close_free(holder));
    if (logged) {
      EXPECT_EQ(exec_on(&other_, "commit work"), 15);
    }
    EXPECT_EQ(exec_on(&other_, "close database"), 15);
    run(&s_, close_free(id));
    EXPECT_EQ(count("t"), 2);
    statements({"close database", "drop database d"});
  }
}

// A writer of another session that finds the lock taken by rows held fails
// once (NOT WAIT); the holder commits at the end of its next put and, for a
// while, at the end of each put, as it would without holding rows.
TEST_F(PutRows, AWriterThatFoundTheLockTakenFindsItFreeAfterEachPut) {
  const pw_clock_ops still = pw_test_clock_with({nullptr, [] { return int64_t{1000000}; }});
  ClockGuard clock(&still);  // the time of the holder's bounds does not pass
  statements({"create database d", "create table t (a integer not null)"});
  ASSERT_EQ(exec_on(&other_, "database d"), 15);
  const int id = open_cursor(&s_);
  run(&s_, put_request(id, {1, 2}));
  EXPECT_EQ(exec_on(&other_, "insert into t values (100)"), 13);  // the lock is taken
  for (int32_t v = 3; v < 6; ++v) {
    SCOPED_TRACE(v);
    EXPECT_EQ(qvs_split_replies(run(&s_, put_request(id, {v})).all)[0].codes, (codes{15, 12}));
    EXPECT_EQ(count_on(&other_), v + (v - 3));
    EXPECT_EQ(exec_on(&other_, "insert into t values (" + std::to_string(100 + v) + ")"), 15);
  }
  run(&s_, close_free(id));
  EXPECT_EQ(count("t"), 5 + 3);
}

TEST_F(PutRows, RowsBeforeAFailedOneAreKeptOutsideATransaction) {
  struct put_case {
    const char* what;
    const char* create;
    const char* trigger;  // a session trigger run before each insert, or none
    std::vector<int32_t> values;
    int32_t inserted;
    codes reply;  // 15: done; 18: the rows inserted before an error; 13: an error
  };
  const char* rollback =
      "CREATE TEMP TRIGGER lose BEFORE INSERT ON main.t WHEN new.a = 4 "
      "BEGIN SELECT RAISE(ROLLBACK, 'lost'); END";
  const put_case cases[] = {
      {"all rows, no log", "create database d", nullptr, {1, 2, 3, 4, 5}, 5, {15, 12}},
      {"the 4th breaks NOT NULL, no log", "create database d", nullptr, {1, 2, 3, kNull, 5}, 3,
       {18, 12}},
      {"the 4th breaks NOT NULL, logged", "create database d with log", nullptr,
       {1, 2, 3, kNull, 5}, 3, {18, 12}},
      {"the 1st breaks NOT NULL", "create database d", nullptr, {kNull, 2}, 0, {13, 12}},
      {"the 4th rolls SQLite's transaction back", "create database d", rollback,
       {1, 2, 3, 4, 5}, 3, {18, 12}},
  };
  for (const put_case& c : cases) {
    SCOPED_TRACE(c.what);
    statements({c.create, "create table t (a integer not null)"});
    if (c.trigger != nullptr) {
      ASSERT_EQ(sqlite3_exec(s_.engine->db, c.trigger, nullptr, nullptr, nullptr), SQLITE_OK);
    }
    qvs_reply r = put(c.values);
    EXPECT_EQ(r.codes, c.reply);
    if (c.reply[0] != 13) {
      EXPECT_EQ(qvs_reply_done_rows(r), c.inserted);
    }
    EXPECT_EQ(qvs_reply_error_code(r) != 0, c.reply[0] != 15);
    // Committed: another session sees them, and writes without waiting.
    ASSERT_EQ(exec_on(&other_, "database d"), 15);
    EXPECT_EQ(count_on(&other_), c.inserted);
    // Each row kept once, as put (also when tried again one by one).
    EXPECT_EQ(count_on(&other_, "select count(distinct a) from t where a in (1, 2, 3, 4, 5)"),
              c.inserted);
    EXPECT_EQ(exec_on(&other_, "insert into t values (9)"), 15);
    EXPECT_EQ(exec_on(&other_, "close database"), 15);
    EXPECT_EQ(count("t"), c.inserted + 1);
    statements({"close database", "drop database d"});
  }
}

// A row that repeats the key of an earlier row of its put is the one
// refused; the rows before it are kept, the index with them.
TEST_F(PutRows, ARowRepeatingAKeyOfItsPutIsTheOneRefused) {
  for (const char* create : {"create database d", "create database d with log"}) {
    SCOPED_TRACE(create);
    statements({create, "create table t (a integer not null)", "create unique index u on t (a)"});
    std::vector<int32_t> rows;
    for (int32_t v = 1; v <= 40; ++v) rows.push_back(v == 30 ? 10 : v);
    qvs_reply r = put(rows);
    EXPECT_EQ(r.codes, (codes{18, 12}));
    EXPECT_EQ(qvs_reply_done_rows(r), 29);
    EXPECT_EQ(qvs_reply_error_code(r), -239);
    EXPECT_EQ(count("t"), 29);
    EXPECT_EQ(count_on(&s_, "select count(*) from t where a <= 29"), 29);
    statements({"close database", "drop database d"});
  }
}

// The statement of a cursor freed comes back from the cache for the same
// text, and binds the rows put through it as the first time (values longer
// than a string keeps in place).
TEST_F(PutRows, AStatementTakenBackFromTheCacheBindsItsRows) {
  statements({"create database d", "create table t (a char(20))"});
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    const int id = open_cursor(&s_);
    qvs_request req = qvs_request().s16(4).s16(id).s16(17).s16(20).s16(2);
    for (int i = 0; i < 2; ++i) {
      std::string v = "a long value " + std::to_string(10 * k + i);
      v.resize(20, ' ');
      req.raw(qvs_bytes(v.begin(), v.end()));
    }
    std::vector<qvs_reply> r = qvs_split_replies(run(&s_, req.end().bytes()).all);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].codes, (codes{15, 12}));
    EXPECT_EQ(qvs_reply_done_rows(r[0]), 2);
    run(&s_, close_free(id));
  }
  EXPECT_EQ(count_on(&s_, "select count(distinct a) from t"), 6);
  EXPECT_EQ(count_on(&s_, "select count(*) from t where a = 'a long value 21'"), 1);
}

// In a transaction the rows put before a failed one stay in it, and its
// ROLLBACK takes them all.
TEST_F(PutRows, ATransactionsRollbackTakesEveryRowPut) {
  statements({"create database d with log", "create table t (a integer not null)"});
  statements({"begin work"});
  qvs_reply r = put({1, 2, kNull, 4});
  EXPECT_EQ(qvs_reply_done_rows(r), 2);
  EXPECT_NE(qvs_reply_error_code(r), 0);
  EXPECT_EQ(count("t"), 2);
  statements({"rollback work"});
  EXPECT_EQ(count("t"), 0);
}

}  // namespace
