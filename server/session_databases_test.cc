// Transactions by logging mode, with the rows they keep: one table of steps
// over the three modes, a session that ends with a transaction open, and the
// engine opened and closed with the session's database.
#include <gtest/gtest.h>

#include "server/session_fixture.h"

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

}  // namespace
