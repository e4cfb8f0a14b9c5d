// Transactions by logging mode, with the rows they keep: one table of steps
// over the three modes, a session that ends with a transaction open, a
// transaction that writes after another session's commit, and the engine
// opened and closed with the session's database.
#include <gtest/gtest.h>

#include "server/session_testing.h"

namespace {

enum step_kind { SQL, BEGIN, COMMIT, ROLLBACK, COUNT, DROP_SESSION };

struct step {
  step_kind kind;
  const char* text;  // SQL
  int want[3];       // unlogged, logged, ANSI: the code (COUNT: the rows)
};

class Transactions : public Sessions {
 protected:
  int run_step(const step& st) {
    switch (st.kind) {
      case SQL:
        return reply_code(statement(st.text));
      case BEGIN:
        return reply_code(run_bytes(qvs_request().s16(35).end().bytes()));
      case COMMIT:
        return reply_code(run_bytes(qvs_request().s16(19).end().bytes()));
      case ROLLBACK:
        return reply_code(run_bytes(qvs_request().s16(20).s16(0).end().bytes()));
      case COUNT:
        return count("t");
      case DROP_SESSION:
        qvs_session_close(&s_);
        s_ = qvs_session{};
        SetUpSession();
        return reply_code(statement(st.text));
    }
    return -1;
  }
  static int reply_code(const qvs_bytes& b) {
    std::vector<qvs_reply> r = qvs_split_replies(b);
    return r.empty() ? -1 : qvs_reply_error_code(r[0]);
  }
};

TEST_F(Transactions, ByLoggingMode) {
  const char* const creates[3] = {"create database m0", "create database m1 with log",
                                  "create database m2 with log mode ansi"};
  const step steps[] = {
      {SQL, "create table t (a integer)", {0, 0, 0}},
      {COMMIT, nullptr, {-256, -255, 0}},
      {SQL, "insert into t values (1)", {0, 0, 0}},
      {ROLLBACK, nullptr, {-256, -255, 0}},  // ANSI: the insert goes
      {COUNT, nullptr, {1, 1, 0}},
      {BEGIN, nullptr, {-256, 0, -535}},      // ANSI: the count opened one
      {COMMIT, nullptr, {-256, 0, 0}},
      {BEGIN, nullptr, {-256, 0, 0}},
      {BEGIN, nullptr, {-256, -535, -535}},
      {SQL, "insert into t values (2)", {0, 0, 0}},
      {SQL, "database m0", {0, -377, -377}},
      {SQL, "close database", {-349, -377, -377}},
      {COMMIT, nullptr, {-349, 0, 0}},
  };
  for (int mode = 0; mode < 3; ++mode) {
    SetUpSession();
    statements({creates[mode]});
    for (const step& st : steps) {
      if (mode == 0 && st.kind == SQL && st.text[0] == 'd') break;  // it changed databases
      EXPECT_EQ(run_step(st), st.want[mode]) << "mode " << mode << ": step " << (&st - steps);
    }
    qvs_session_close(&s_);
    s_ = qvs_session{};
  }
}

// A session that ends with a transaction open rolls it back; what was
// committed stays.
TEST_F(Transactions, AnEndedSessionRollsBack) {
  const char* const creates[3] = {"create database m0", "create database m1 with log",
                                  "create database m2 with log mode ansi"};
  const char* const names[3] = {"database m0", "database m1", "database m2"};
  const step steps[] = {
      {SQL, "create table t (a integer)", {0, 0, 0}},
      {SQL, "insert into t values (1)", {0, 0, 0}},
      {COMMIT, nullptr, {-256, -255, 0}},
      {BEGIN, nullptr, {-256, 0, 0}},
      {SQL, "insert into t values (2)", {0, 0, 0}},
      {COUNT, nullptr, {2, 2, 2}},
  };
  for (int mode = 0; mode < 3; ++mode) {
    SetUpSession();
    statements({creates[mode]});
    for (const step& st : steps)
      EXPECT_EQ(run_step(st), st.want[mode]) << "mode " << mode << ": step " << (&st - steps);
    EXPECT_EQ(run_step({DROP_SESSION, names[mode], {}}), 0) << mode;
    EXPECT_EQ(run_step({COUNT, nullptr, {}}), mode == 0 ? 2 : 1) << mode;
    qvs_session_close(&s_);
    s_ = qvs_session{};
  }
}

// Another session commits between a transaction's read and its first write:
// the transaction's rows are written and committed.
TEST_F(Transactions, AWriteAfterAnotherSessionsCommitIsKept) {
  const char* const creates[2] = {"create database m1 with log",
                                  "create database m2 with log mode ansi"};
  const char* const names[2] = {"database m1", "database m2"};
  const step begin{BEGIN, nullptr, {}}, commit{COMMIT, nullptr, {}};
  for (int ansi = 0; ansi < 2; ++ansi) {
    SCOPED_TRACE(names[ansi]);
    SetUpSession();
    statements({creates[ansi], "create table a (n integer)", "create table b (n integer)"});
    if (ansi) {
      EXPECT_EQ(run_step(commit), 0);
    }
    qvs_session other;
    qvs_session_init(&other, &shared_, "alice_long_name");
    std::swap(s_, other);  // the other session
    statements({names[ansi]});
    std::swap(s_, other);
    statements({"set lock mode to wait 5"});
    if (!ansi) {
      EXPECT_EQ(run_step(begin), 0);
    }
    EXPECT_EQ(count("a"), 0);
    std::swap(s_, other);
    if (!ansi) {
      EXPECT_EQ(run_step(begin), 0);
    }
    EXPECT_EQ(run_step({SQL, "insert into b values (1)", {}}), 0);
    EXPECT_EQ(run_step(commit), 0);
    std::swap(s_, other);
    EXPECT_EQ(run_step({SQL, "insert into a values (1)", {}}), 0);
    EXPECT_EQ(run_step({SQL, "insert into a values (2)", {}}), 0);
    EXPECT_EQ(run_step(commit), 0);
    std::swap(s_, other);
    EXPECT_EQ(count("a"), 2);
    qvs_session_close(&s_);
    s_ = std::move(other);
    qvs_session_close(&s_);
    s_ = qvs_session{};
  }
}

}  // namespace
