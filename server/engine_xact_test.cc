// Transactions of the engine: what another session sees, the lock error
// instead of a wait, which statements take the write lock, hold rows after a
// rollback, a transaction the file lost, the logged file's durability.
#include "server/engine_internal.h"
#include "server/engine_testing.h"

#include <sqlite3.h>

#include "platform/pw_testing.h"

namespace {

class EngineXact : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    ASSERT_EQ(run("create table k (n integer)"), 0);
    for (int i = 1; i <= 3; ++i) ASSERT_EQ(run("insert into k values (?)", {int_value(i)}), 0);
    qvs_db_info info;
    qvs_failure f;
    ASSERT_TRUE(qvs_db_open(&store_, name_, &info, &f));
    ASSERT_TRUE(qvs_engine_open(&store_, name_, info, ctx_, &other_, &f));
  }
  void TearDown() override {
    qvs_engine_close(other_);
    qvs_db_close(&store_, name_);
    EngineTest::TearDown();
  }
  int count(qvs_engine* e) {
    std::swap(e, engine_);
    std::vector<std::string> rows;
    int rc = query("select count(*) from k", &rows);
    std::swap(e, engine_);
    return rc == 0 && rows.size() == 1 ? be32(rows[0], 0) : rc;
  }
  int run_on(qvs_engine* e, const std::string& sql) {
    std::swap(e, engine_);
    int rc = run(sql);
    std::swap(e, engine_);
    return rc;
  }
  // A cursor of the engine, opened and past its first row.
  qvs_prepared* open_cursor(const std::string& sql) {
    qvs_prepared* p = nullptr;
    qvs_statement_info info;
    qvs_failure f;
    std::string row;
    EXPECT_TRUE(qvs_engine_prepare(engine_, sql, &p, &info, &f) &&
                qvs_engine_start(p, false, &f) && qvs_engine_next(p, &row, &f) == 1);
    return p;
  }
  qvs_engine* other_ = nullptr;
};

TEST_F(EngineXact, AnotherSessionSeesCommittedRowsAndGetsTheLockError) {
  qvs_failure f;
  ASSERT_TRUE(qvs_engine_begin(engine_, &f));
  ASSERT_EQ(run("insert into k values (4)"), 0);
  EXPECT_EQ(count(engine_), 4);
  EXPECT_EQ(count(other_), 3);
  EXPECT_EQ(run_on(other_, "insert into k values (5)"), -244);
  ASSERT_TRUE(qvs_engine_commit(engine_, &f));
  EXPECT_EQ(count(other_), 4);
  EXPECT_EQ(run_on(other_, "insert into k values (5)"), 0);
  ASSERT_TRUE(qvs_engine_begin(engine_, &f));
  ASSERT_EQ(run("delete from k"), 0);
  ASSERT_TRUE(qvs_engine_rollback(engine_, &f));
  EXPECT_EQ(count(engine_), 5);
}

TEST_F(EngineXact, ATransactionWritesWhatItReadAfterAnotherSessionCommitted) {
  ASSERT_EQ(run("create table b (n integer)"), 0);
  qvs_failure f;
  ASSERT_TRUE(qvs_engine_begin(engine_, &f));
  EXPECT_EQ(count(engine_), 3);
  EXPECT_EQ(run_on(other_, "insert into b values (1)"), 0);
  EXPECT_EQ(run("insert into k values (4)"), 0);
  EXPECT_EQ(run("insert into k values (5)"), 0);
  ASSERT_TRUE(qvs_engine_commit(engine_, &f));
  EXPECT_EQ(count(other_), 5);
}

TEST_F(EngineXact, WhichStatementsOfATransactionHoldUpAnotherSessionsWrite) {
  ASSERT_EQ(run("create table b (n integer)"), 0);
  const struct {
    const char* isolation;  // run before the transaction, empty for none
    const char* first;      // the transaction's first statement
    int other_write;        // what another session's insert then gets
  } cases[] = {
      {"", "select count(*) from k", 0},
      {"set isolation to committed read", "select n from k", 0},
      {"set isolation to dirty read", "select n from k", 0},
      {"set isolation to cursor stability", "select n from k", 0},
      {"", "select n from k into temp kept", 0},
      {"", "insert into k values (4)", -244},
      {"", "delete from k where n = 0", -244},
      {"", "create table c (n integer)", -244},
      {"", "lock table k in share mode", -244},
      {"", "select n from k for update", -244},
      {"set isolation to repeatable read", "select n from k", -244},
      {"set transaction isolation level serializable", "select n from k", -244},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.isolation) + " / " + c.first);
    if (*c.isolation != '\0') {
      ASSERT_EQ(run(c.isolation), 0);
    }
    qvs_failure f;
    ASSERT_TRUE(qvs_engine_begin(engine_, &f));
    std::vector<std::string> rows;
    bool rows_back = std::string(c.first).rfind("select n", 0) == 0 &&
                     std::string(c.first).find("temp") == std::string::npos;
    EXPECT_EQ(rows_back ? query(c.first, &rows) : run(c.first), 0);
    EXPECT_EQ(run_on(other_, "insert into b values (1)"), c.other_write);
    ASSERT_TRUE(qvs_engine_rollback(engine_, &f));
    EXPECT_EQ(run_on(other_, "insert into b values (2)"), 0);
    ASSERT_EQ(run("set isolation to committed read"), 0);
    run("drop table kept");
  }
  EXPECT_EQ(count(engine_), 3);
}

TEST_F(EngineXact, ALockWaitEndsInTheTimeOutError) {
  qvs_failure f;
  ASSERT_TRUE(qvs_engine_begin(engine_, &f));
  ASSERT_EQ(run("insert into k values (4)"), 0);
  ASSERT_EQ(run_on(other_, "set lock mode to wait 1"), 0);
  EXPECT_EQ(run_on(other_, "insert into k values (5)"), -244);
  EXPECT_EQ(last_.isam, -154);
  ASSERT_TRUE(qvs_engine_commit(engine_, &f));
  EXPECT_EQ(run_on(other_, "insert into k values (5)"), 0);
  EXPECT_EQ(count(engine_), 5);
}

TEST_F(EngineXact, ATransactionTheFileLostIsNeverCommitted) {
  qvs_failure f;
  ASSERT_TRUE(qvs_engine_begin(engine_, &f));
  ASSERT_EQ(run("insert into k values (4)"), 0);
  // SQLite rolls back on its own after some failures of the file.
  ASSERT_EQ(sqlite3_exec(engine_->db, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
  EXPECT_EQ(run("insert into k values (5)"), -458);
  EXPECT_FALSE(qvs_engine_commit(engine_, &f));
  EXPECT_EQ(qvs_error(f.id).code, -458);
  ASSERT_TRUE(qvs_engine_rollback(engine_, &f));
  EXPECT_EQ(count(engine_), 3);
  EXPECT_EQ(run("insert into k values (6)"), 0);
  EXPECT_EQ(count(other_), 4);
}

TEST_F(EngineXact, AWriteBesideACursorOverRowsChangedSinceIsRefused) {
  // The cursor reads the database as it was when it opened; the session
  // cannot write over another session's change until it closes.
  qvs_prepared* p = open_cursor("select n from k");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(run_on(other_, "insert into k values (4)"), 0);
  EXPECT_EQ(run("insert into k values (5)"), -244);
  qvs_engine_reset(p);
  qvs_engine_free(p);
  EXPECT_EQ(run("insert into k values (5)"), 0);
  EXPECT_EQ(count(other_), 5);
}

// The engine whose exclusive hold the next wait for a lock ends, and the
// waits counted.
sqlite3* exclusive_holder = nullptr;
int lock_waits = 0;
void release_on_wait(int64_t) {
  if (lock_waits++ == 0)
    sqlite3_exec(exclusive_holder, "COMMIT; PRAGMA locking_mode = NORMAL; SELECT count(*) FROM k;",
                 nullptr, nullptr, nullptr);
}
const pw_clock_ops kReleasingClock = pw_test_clock_with({.sleep_ms = release_on_wait});

TEST_F(EngineXact, AnOpenWaitsForASessionFinishingWithTheFile) {
  // A session that holds the file alone for a moment, as a closing session's
  // checkpoint does: a new session's open waits for it instead of failing.
  qvs_engine_close(other_);
  other_ = nullptr;
  ASSERT_EQ(sqlite3_exec(engine_->db, "PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE;",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  exclusive_holder = engine_->db;
  lock_waits = 0;
  qvs_db_info info;
  qvs_failure f;
  ASSERT_TRUE(qvs_db_open(&store_, name_, &info, &f));
  qvs_engine* third = nullptr;
  bool opened;
  {
    ClockGuard clock(&kReleasingClock);
    opened = qvs_engine_open(&store_, name_, info, ctx_, &third, &f);
  }
  EXPECT_TRUE(opened) << qvs_error(f.id).code;
  EXPECT_GE(lock_waits, 1) << "the open found the file free";
  if (opened) {
    EXPECT_EQ(count(third), 3);
  }
  qvs_engine_close(third);
  qvs_db_close(&store_, name_);
}

// The engine whose statement of its own the first wait for a lock ends, the
// waits counted and the milliseconds they asked for.
qvs_engine* statement_holder = nullptr;
int statement_waits = 0;
int64_t statement_waited_ms = 0;
void end_statement_on_wait(int64_t ms) {
  statement_waited_ms += ms;
  if (statement_waits++ == 0 && statement_holder != nullptr) {
    qvs_failure f;
    qvs_engine_unlock(statement_holder, true, &f);
  }
}
const pw_clock_ops kEndingClock = pw_test_clock_with({.sleep_ms = end_statement_on_wait});

TEST_F(EngineXact, ANoWaitWriteWaitsOutAnotherSessionsStatementNotItsTransaction) {
  // Another session's write outside a transaction holds the whole database
  // for that statement alone: under NOT WAIT a write waits for its end
  // (where a server with row locks would not have to wait at all).
  bool own = false;
  qvs_failure f;
  ASSERT_TRUE(qvs_engine_lock(engine_, true, &own, &f));
  ASSERT_TRUE(own);
  ASSERT_EQ(sqlite3_exec(engine_->db, "INSERT INTO k VALUES (4)", nullptr, nullptr, nullptr),
            SQLITE_OK);
  statement_holder = engine_;
  statement_waits = 0;
  {
    ClockGuard clock(&kEndingClock);
    EXPECT_EQ(run_on(other_, "insert into k values (5)"), 0);
  }
  EXPECT_GE(statement_waits, 1) << "the write found the database free";
  EXPECT_EQ(count(other_), 5);

  // A statement that does not end: the lock error after a bounded wait.
  ASSERT_TRUE(qvs_engine_lock(engine_, true, &own, &f));
  statement_holder = nullptr;
  statement_waits = 0;
  statement_waited_ms = 0;
  {
    ClockGuard clock(&kEndingClock);
    EXPECT_EQ(run_on(other_, "insert into k values (6)"), -244);
    EXPECT_EQ(last_.isam, -107);
  }
  EXPECT_GT(statement_waited_ms, 0);
  EXPECT_LE(statement_waited_ms, 1000);
  ASSERT_TRUE(qvs_engine_unlock(engine_, true, &f));

  // A transaction's first write waits for it as well.
  ASSERT_TRUE(qvs_engine_lock(engine_, true, &own, &f));
  ASSERT_EQ(sqlite3_exec(engine_->db, "INSERT INTO k VALUES (6)", nullptr, nullptr, nullptr),
            SQLITE_OK);
  statement_holder = engine_;
  statement_waits = 0;
  {
    std::swap(engine_, other_);
    ClockGuard clock(&kEndingClock);
    EXPECT_TRUE(qvs_engine_begin(engine_, &f));
    EXPECT_EQ(run("insert into k values (7)"), 0);
    EXPECT_TRUE(qvs_engine_commit(engine_, &f));
    std::swap(engine_, other_);
  }
  EXPECT_GE(statement_waits, 1);
  EXPECT_EQ(count(other_), 7);

  // A transaction's lock is no statement's: the error at once, as before.
  ASSERT_TRUE(qvs_engine_begin(engine_, &f));
  ASSERT_EQ(run("insert into k values (8)"), 0);
  statement_waits = 0;
  {
    ClockGuard clock(&kEndingClock);
    EXPECT_EQ(run_on(other_, "insert into k values (9)"), -244);
  }
  EXPECT_EQ(statement_waits, 0);
  ASSERT_TRUE(qvs_engine_commit(engine_, &f));
  EXPECT_EQ(count(other_), 8);
}

TEST_F(EngineXact, TheLockErrorCarriesItsIsamCode) {
  qvs_failure f;
  ASSERT_TRUE(qvs_engine_begin(engine_, &f));
  ASSERT_EQ(run("insert into k values (4)"), 0);
  qvs_prepared* p = nullptr;
  qvs_statement_info info;
  ASSERT_TRUE(qvs_engine_prepare(other_, "insert into k values (5)", &p, &info, &f));
  qvs_exec_result r;
  EXPECT_FALSE(qvs_engine_execute(p, &r, &f));
  EXPECT_EQ(qvs_error(f.id).code, -244);
  EXPECT_EQ(f.isam ? f.isam : qvs_error(f.id).isam, -107);
  qvs_engine_free(p);
  ASSERT_TRUE(qvs_engine_rollback(engine_, &f));
}

TEST_F(EngineXact, HoldRowsStayReadableAfterARollback) {
  qvs_failure f;
  ASSERT_TRUE(qvs_engine_begin(engine_, &f));
  ASSERT_EQ(run("insert into k values (4)"), 0);
  qvs_prepared* held = nullptr;
  qvs_prepared* plain = nullptr;
  qvs_statement_info info;
  ASSERT_TRUE(qvs_engine_prepare(engine_, "select n from k order by n", &held, &info, &f));
  ASSERT_TRUE(qvs_engine_prepare(engine_, "select n from k", &plain, &info, &f));
  ASSERT_TRUE(qvs_engine_start(held, true, &f));
  ASSERT_TRUE(qvs_engine_start(plain, false, &f));
  std::string row;
  ASSERT_EQ(qvs_engine_next(held, &row, &f), 1);
  ASSERT_EQ(qvs_engine_next(plain, &row, &f), 1);
  ASSERT_TRUE(qvs_engine_rollback(engine_, &f));
  std::vector<int32_t> rest;
  for (;;) {
    std::string r;
    int n = qvs_engine_next(held, &r, &f);
    ASSERT_GE(n, 0);
    if (n == 0) break;
    rest.push_back(be32(r, 0));
  }
  EXPECT_EQ(rest, (std::vector<int32_t>{2, 3, 4}));
  EXPECT_EQ(qvs_engine_next(plain, &row, &f), -1);  // closed by the rollback
  qvs_engine_free(held);
  qvs_engine_free(plain);
  EXPECT_EQ(count(engine_), 3);
}

TEST_F(EngineXact, AnInterruptStopsTheRunningStatementOnly) {
  qvs_prepared* p = open_cursor("select n from k");
  ASSERT_NE(p, nullptr);
  qvs_engine_interrupt(engine_);
  qvs_failure f;
  std::string row;
  EXPECT_EQ(qvs_engine_next(p, &row, &f), -1);
  EXPECT_EQ(qvs_error(f.id).code, -213);
  qvs_engine_reset(p);
  qvs_engine_free(p);
  EXPECT_EQ(count(engine_), 3);
}

TEST_F(EngineXact, ALoggedDatabaseIsWrittenThroughWal) {
  sqlite3_stmt* st = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(engine_->db, "PRAGMA synchronous", -1, &st, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(st, 0), 2);  // FULL
  sqlite3_finalize(st);
  ASSERT_EQ(sqlite3_prepare_v2(engine_->db, "PRAGMA journal_mode", -1, &st, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "wal");
  sqlite3_finalize(st);
}

}  // namespace
