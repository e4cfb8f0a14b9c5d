// Rows put outside a transaction: the rows before a failed one are kept and
// committed, seen by another session, whose writes do not wait; also when
// the failure takes SQLite's transaction with it. Inside a transaction they
// go with its ROLLBACK.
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
  qvs_session other_;
};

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
