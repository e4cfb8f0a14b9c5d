// Statements of a session over the engine: descriptions (packed rows, names,
// statement types), EXECUTE with values, EXECUTE returning a row, FREE.
#include <gtest/gtest.h>

#include "server/session_testing.h"

namespace {

// Values of message 5, field by field.
qvs_request& int_value(qvs_request& r, int32_t v) { return r.s16(2).s16(0).s16(0x0A00).s32(v); }
qvs_request& char_value(qvs_request& r, const std::string& v) {
  return r.s16(0).s16(0).s16(0).counted(v);
}
qvs_request& null_value(qvs_request& r, int16_t type) { return r.s16(type).s16(-1).s16(0); }

qvs_bytes int_row(int32_t a, const std::string& b) {
  qvs_request r;
  r.s32(a);
  qvs_bytes row = r.bytes();
  std::string padded = b + std::string(10 - b.size(), ' ');
  row.insert(row.end(), padded.begin(), padded.end());
  return row;
}

class Statements : public Sessions {
 protected:
  void SetUp() override {
    Sessions::SetUp();
    SetUpSession();
    statements({"create database shop", "create table t (a integer, b char(10))",
                "insert into t values (1, 'one')", "insert into t values (2, 'two')"});
  }
};

// Offsets are the sums of the stored sizes before each column, the row size
// their sum, each name NUL-terminated at its offset.
TEST_F(Statements, DescriptionsArePackedInColumnOrder) {
  qvs_bytes r;
  int id = prepare("select b, a, b from t", &r);
  ASSERT_GT(id, 0);
  EXPECT_EQ(r, qvs_request()
                   .s16(8).s16(2).s16(id).s32(0).s16(24).s16(3).s16(6)
                   .s16(0).s16(0).s16(0).s16(10)
                   .s16(2).s16(10).s16(2).s16(4)
                   .s16(4).s16(14).s16(0).s16(10)
                   .raw({'b', 0, 'a', 0, 'b', 0})
                   .s16(12)
                   .bytes());
  // An INSERT describes its placeholders; 111 describes as 22 does.
  id = prepare("insert into t values (?, ?)", &r);
  qvs_bytes deferred = run_bytes(qvs_request().s16(2).s16(2).counted("insert into t values (?, ?)")
                                     .s16(111).s16(49).end().bytes());
  ASSERT_GT(id, 0);
  ASSERT_GE(r.size(), 16u);
  EXPECT_EQ(bo::get_be16(r.data() + 2), 6);
  EXPECT_EQ(bo::get_be16(r.data() + 10), 14);  // row size
  EXPECT_EQ(bo::get_be16(r.data() + 12), 2);   // columns
  ASSERT_EQ(deferred.size(), r.size());
  EXPECT_EQ(qvs_bytes(deferred.begin() + 6, deferred.end()), qvs_bytes(r.begin() + 6, r.end()));
}

// The statement type of each kind of statement, as the description gives it.
TEST_F(Statements, StatementTypesOfTheDescription) {
  const struct {
    const char* text;
    int type;
  } cases[] = {
      {"select a from t", 2},
      {"insert into t values (?, ?)", 6},
      {"update t set a = 3 where a = 1", 4},
      {"delete from t where a = 9", 5},
      {"database shop", QVS_STMT_DATABASE},
      {"start database shop", QVS_STMT_START_DATABASE},
      {"close database", QVS_STMT_CLOSE_DATABASE},
      {"begin work", QVS_STMT_BEGIN_WORK},
      {"commit", QVS_STMT_COMMIT_WORK},
      {"rollback work", QVS_STMT_ROLLBACK_WORK},
      {"create table u (x integer)", QVS_STMT_CREATE_TABLE},
      {"drop table t", QVS_STMT_DROP_TABLE},
      {"lock table t in share mode", QVS_STMT_LOCK_TABLE},
      {"create index ti on t (a)", QVS_STMT_CREATE_INDEX},
      {"create view v as select a from t", QVS_STMT_CREATE_VIEW},
      {"create synonym tt for t", QVS_STMT_CREATE_SYNONYM},
      {"grant select on t to public", QVS_STMT_GRANT},
      {"revoke select on t from public", QVS_STMT_REVOKE},
      {"alter table t add (c integer)", QVS_STMT_ALTER_TABLE},
      {"unlock table t", QVS_STMT_UNLOCK_TABLE},
      {"update statistics", QVS_STMT_UPDATE_STATISTICS},
      {"set lock mode to wait 5", QVS_STMT_SET_LOCK_MODE},
      {"set isolation to dirty read", QVS_STMT_SET_ISOLATION},
      {"create database other", QVS_STMT_CREATE_DATABASE},
      {"drop database other", QVS_STMT_DROP_DATABASE},
  };
  for (const auto& c : cases) {
    qvs_bytes r;
    int id = prepare(c.text, &r);
    EXPECT_GT(id, 0) << c.text << ": " << qvs_reply_error_code(qvs_split_replies(r).at(0));
    if (id > 0) {
      EXPECT_EQ(static_cast<int16_t>(bo::get_be16(r.data() + 2)), c.type) << c.text;
    }
  }
}

TEST_F(Statements, PrepareErrors) {
  const struct {
    const char* text;
    int code;
    int offset;
  } cases[] = {
      {"selec a from t", -201, 1},
      {"select a from t where b = 'x", -282, 27},
      {"database", -201, 9},
  };
  for (const auto& c : cases) {
    qvs_bytes r;
    EXPECT_EQ(prepare(c.text, &r), -1) << c.text;
    qvs_reply reply = qvs_split_replies(r).at(0);
    EXPECT_EQ(qvs_reply_error_code(reply), c.code) << c.text;
    ASSERT_GE(r.size(), 8u);
    EXPECT_EQ(bo::get_be16(r.data() + 6), c.offset) << c.text;
  }
  // A row longer than the protocol carries.
  statements({"create table w (x char(20000))"});
  qvs_bytes wide;
  EXPECT_EQ(prepare("select x, x from w", &wide), -1);
  EXPECT_EQ(wide, error(-628, 0, 0, ""));
  EXPECT_GT(prepare("select x from w"), 0);
  // Without a database the engine's statements lack one; other words are
  // syntax errors still.
  EXPECT_EQ(statement("close database"), done(0));
  qvs_bytes r;
  EXPECT_EQ(prepare("select a from t", &r), -1);
  EXPECT_EQ(r, error(-349, 0, 0, ""));
  EXPECT_EQ(prepare("  frobnicate t", &r), -1);
  EXPECT_EQ(r, error(-201, 0, 3, ""));
}

TEST_F(Statements, ExecuteWithValues) {
  int ins = prepare("insert into t values (?, ?)");
  ASSERT_GT(ins, 0);
  qvs_request values = qvs_request().s16(4).s16(ins).s16(5).s16(2);
  int_value(values, 3);
  char_value(values, "three");
  EXPECT_EQ(run_bytes(values.s16(7).end().bytes()), done_rows(1));
  // NULLs; then a second run of the same statement with other values.
  qvs_request nulls = qvs_request().s16(4).s16(ins).s16(5).s16(2);
  null_value(nulls, 2);
  null_value(nulls, 0);
  EXPECT_EQ(run_bytes(nulls.s16(7).end().bytes()), done_rows(1));
  EXPECT_EQ(statement("update t set b = 'many' where a > 1"), done_rows(2));
  EXPECT_EQ(statement("delete from t where a is null"), done_rows(1));
  EXPECT_EQ(count("t"), 3);
  // A SERIAL column: 0 makes the next value, which the completion carries.
  statements({"create table s (id serial, v integer)"});
  int ser = prepare("insert into s values (0, ?)");
  for (int32_t serial : {1, 2}) {
    qvs_request one = qvs_request().s16(4).s16(ser).s16(5).s16(1);
    int_value(one, 10 * serial);
    EXPECT_EQ(run_bytes(one.s16(7).end().bytes()), done_rows(1, serial));
  }
}

TEST_F(Statements, ExecuteReturningARow) {
  qvs_reply r = singleton("select a, b from t where a = 2");
  EXPECT_EQ(r.codes, (std::vector<int16_t>{8, 14, 15, 12}));
  EXPECT_EQ(qvs_reply_rows(r), (std::vector<qvs_bytes>{int_row(2, "two")}));
  EXPECT_EQ(qvs_reply_done_rows(r), 1);
  r = singleton("select a, b from t where a = 7");
  EXPECT_EQ(r.codes, (std::vector<int16_t>{8, 15, 12}));
  EXPECT_EQ(qvs_reply_done_rows(r), 0);
  // The text's statement was freed in the same request.
  EXPECT_TRUE(s_.statements.empty());
  // A prepared one with a value, run twice; 59 runs as 16 does.
  int id = prepare("select a, b from t where a = ?");
  for (int16_t code : {16, 59}) {
    qvs_request req = qvs_request().s16(4).s16(id).s16(5).s16(1);
    int_value(req, 1);
    r = ask(req.s16(code).end().bytes());
    EXPECT_EQ(r.codes, (std::vector<int16_t>{14, 15, 12})) << code;
    EXPECT_EQ(qvs_reply_rows(r), (std::vector<qvs_bytes>{int_row(1, "one")})) << code;
  }
  // A statement without rows has none to return.
  id = prepare("delete from t where a = 9");
  EXPECT_EQ(run_bytes(qvs_request().s16(4).s16(id).s16(16).end().bytes()), error(-488, 0, 0, ""));
}

TEST_F(Statements, FreeDropsTheStatement) {
  int id = prepare("select a from t");
  EXPECT_EQ(run_bytes(qvs_request().s16(4).s16(id).s16(11).end().bytes()), (qvs_bytes{0, 12}));
  EXPECT_EQ(run_bytes(qvs_request().s16(4).s16(id).s16(7).end().bytes()), error(-404, 0, 0, ""));
  // DATABASE frees every statement, the engine's with the others.
  id = prepare("select a from t");
  EXPECT_EQ(statement("database shop"), done(0x04));
  EXPECT_EQ(run_bytes(qvs_request().s16(4).s16(id).s16(6).end().bytes()), error(-404, 0, 0, ""));
  // START DATABASE opens it as DATABASE does.
  id = prepare("select a from t");
  EXPECT_EQ(statement("start database shop"), done(0x04));
  EXPECT_EQ(run_bytes(qvs_request().s16(4).s16(id).s16(6).end().bytes()), error(-404, 0, 0, ""));
  EXPECT_EQ(qvs_reply_rows(singleton("select a from t")).size(), 1u);
}

// The monitoring database runs its statements on an engine of its own.
TEST_F(Statements, TheMonitoringDatabaseToo) {
  EXPECT_EQ(statement("database dadevuvuz"), done(0x04));
  EXPECT_EQ(qvs_reply_rows(singleton("select name from sysdatabases where name = 'shop'")).size(),
            1u);
}

}  // namespace
