// Cursors of a session: sequential fetches bounded by the fetch buffer,
// open-and-fetch with the server's close, auto-free, scroll fetches by
// direction, hold cursors across COMMIT and ROLLBACK, insert cursors.
#include <gtest/gtest.h>

#include "server/session_testing.h"

namespace {

using codes = std::vector<int16_t>;

// A row of t: a INTEGER, b CHAR(10), 14 bytes.
qvs_bytes row(int32_t a) {
  qvs_bytes r = qvs_request().s32(a).bytes();
  std::string b = "r" + std::to_string(a);
  b.resize(10, ' ');
  r.insert(r.end(), b.begin(), b.end());
  return r;
}

std::vector<qvs_bytes> rows(std::initializer_list<int32_t> numbers) {
  std::vector<qvs_bytes> out;
  for (int32_t n : numbers) out.push_back(row(n));
  return out;
}

class Cursors : public Sessions {
 protected:
  void SetUp() override {
    Sessions::SetUp();
    SetUpSession();
    make_database("create database shop with log");
  }
  void make_database(const std::string& create) {
    statements({create, "create table t (a integer not null, b char(10))"});
    for (int a = 1; a <= 5; ++a) {
      std::string n = std::to_string(a);
      statements({"insert into t values (" + n + ", 'r" + n + "')"});
    }
  }
  // Prepares the SELECT of t and opens it with the messages given before 6.
  int open(const std::vector<int16_t>& before = {}, int16_t open_code = 6) {
    int id = prepare("select a, b from t order by a");
    qvs_request r = qvs_request().s16(4).s16(id);
    for (int16_t c : before) r.s16(c);
    EXPECT_EQ(run_bytes(r.s16(open_code).end().bytes()), (qvs_bytes{0, 12}));
    return id;
  }
  qvs_reply fetch(int id, int16_t size) {
    return ask(qvs_request().s16(4).s16(id).s16(9).s16(size).end().bytes());
  }
  qvs_reply scroll(int id, int16_t direction, int32_t position, int16_t size) {
    return ask(qvs_request().s16(4).s16(id).s16(23).s16(direction).s32(position).s16(size)
                   .end().bytes());
  }
};

// No reply holds more rows than the fetch buffer does; the reply that finds
// the end carries 15 with every row sent, and so does each fetch after it.
TEST_F(Cursors, SequentialFetchesStepByTheBuffer) {
  const struct {
    int16_t size;
    std::vector<std::vector<int32_t>> batches;  // the rows of each fetch
    std::vector<int> ends;                      // fetches whose reply has 15
  } cases[] = {
      {30, {{1, 2}, {3, 4}, {5}, {}}, {2, 3}},
      {14, {{1}, {2}, {3}, {4}, {5}, {}}, {5}},
      {4096, {{1, 2, 3, 4, 5}, {}}, {0, 1}},
  };
  for (const auto& c : cases) {
    int id = open();
    for (std::size_t k = 0; k < c.batches.size(); ++k) {
      qvs_reply r = fetch(id, c.size);
      std::vector<qvs_bytes> want;
      for (int32_t n : c.batches[k]) want.push_back(row(n));
      EXPECT_EQ(qvs_reply_rows(r), want) << c.size << " fetch " << k;
      bool end = std::find(c.ends.begin(), c.ends.end(), static_cast<int>(k)) != c.ends.end();
      EXPECT_EQ(qvs_reply_done_rows(r), end ? 5 : -1) << c.size << " fetch " << k;
      EXPECT_EQ(r.codes.back(), 12);
    }
    run_bytes(qvs_request().s16(4).s16(id).s16(10).s16(11).end().bytes());
  }
}

// A buffer size that is no size is refused; one below a row takes one row
// (the client's own buffer always holds one).
TEST_F(Cursors, FetchBufferSizesBelowOneRow) {
  int id = open();
  EXPECT_EQ(run_bytes(qvs_request().s16(4).s16(id).s16(9).s16(0).s16(53).end().bytes()),
            qvs_request().s16(13).s16(-436).s16(0).s16(0).counted("9")
                .s16(53).counted("9.40.UC2").s16(12).bytes());
  EXPECT_EQ(qvs_reply_rows(fetch(id, 13)), rows({1}));
  EXPECT_EQ(qvs_reply_rows(fetch(id, 27)), rows({2}));
}

// A row that fails ends the cursor: the rows before it go out, then the
// error; the rows are not started again by the next fetch.
TEST_F(Cursors, AFailingRowEndsTheCursor) {
  int id = prepare("select a, 12 / (a - 3) from t");
  ASSERT_GT(id, 0);
  EXPECT_EQ(run_bytes(qvs_request().s16(4).s16(id).s16(6).end().bytes()), (qvs_bytes{0, 12}));
  qvs_reply r = fetch(id, 4096);
  EXPECT_EQ(r.codes, (codes{14, 14, 13, 12}));
  EXPECT_NE(qvs_reply_error_code(r), 0);
  EXPECT_EQ(qvs_reply_error_code(fetch(id, 4096)), -400);
}

// A second open starts the rows again; CLOSE ends them; a fetch of a closed
// cursor is -400.
TEST_F(Cursors, OpenAgainAndClose) {
  int id = open();
  EXPECT_EQ(qvs_reply_rows(fetch(id, 28)), rows({1, 2}));
  EXPECT_EQ(run_bytes(qvs_request().s16(4).s16(id).s16(6).end().bytes()), (qvs_bytes{0, 12}));
  EXPECT_EQ(qvs_reply_rows(fetch(id, 28)), rows({1, 2}));
  EXPECT_EQ(run_bytes(qvs_request().s16(4).s16(id).s16(10).end().bytes()), (qvs_bytes{0, 12}));
  EXPECT_EQ(qvs_reply_error_code(fetch(id, 28)), -400);
  // A close of a closed cursor is no error.
  EXPECT_EQ(run_bytes(qvs_request().s16(4).s16(id).s16(10).end().bytes()), (qvs_bytes{0, 12}));
}

// Open-and-fetch: the server closes the cursor after its last row (10); with
// auto-free the statement goes too. Auto-free with 6 frees at CLOSE.
TEST_F(Cursors, OpenAndFetchAndAutoFree) {
  int id = prepare("select a, b from t order by a");
  qvs_reply r = ask(qvs_request().s16(4).s16(id).s16(87).s16(4).s16(id).s16(9).s16(4096)
                        .end().bytes());
  EXPECT_EQ(r.codes, (codes{14, 14, 14, 14, 14, 15, 10, 12}));
  EXPECT_EQ(qvs_reply_error_code(fetch(id, 4096)), -400);
  EXPECT_EQ(run_bytes(qvs_request().s16(4).s16(id).s16(11).end().bytes()), (qvs_bytes{0, 12}));
  // Not at the end yet: no 10.
  id = prepare("select a, b from t order by a");
  r = ask(qvs_request().s16(4).s16(id).s16(87).s16(9).s16(28).end().bytes());
  EXPECT_EQ(r.codes, (codes{14, 14, 12}));
  r = ask(qvs_request().s16(4).s16(id).s16(9).s16(4096).end().bytes());
  EXPECT_EQ(r.codes, (codes{14, 14, 14, 15, 10, 12}));
  EXPECT_EQ(qvs_reply_done_rows(r), 5);
  // 108: the server frees the statement when it closes the cursor.
  id = open({108}, 87);
  EXPECT_EQ(fetch(id, 4096).codes, (codes{14, 14, 14, 14, 14, 15, 10, 12}));
  EXPECT_EQ(s_.statements.count(static_cast<int16_t>(id)), 0u);
  id = open({108});
  EXPECT_EQ(fetch(id, 4096).codes, (codes{14, 14, 14, 14, 14, 15, 12}));
  EXPECT_EQ(run_bytes(qvs_request().s16(4).s16(id).s16(10).end().bytes()), (qvs_bytes{0, 12}));
  EXPECT_EQ(run_bytes(qvs_request().s16(4).s16(id).s16(11).end().bytes()), error(-404, 0, 0, ""));
}

// Scroll fetches in sequence: each batch is at most the buffer's rows and
// tells its first row number; PREVIOUS sends the rows before the batch the
// client has; positions outside the rows send none.
TEST_F(Cursors, ScrollFetchesByDirection) {
  int id = open({24});
  const struct {
    int16_t direction;
    int32_t position;
    int16_t size;
    std::vector<int32_t> rows;
  } steps[] = {
      {1, 0, 28, {1, 2}},    {1, 0, 28, {3, 4}},     {2, 0, 28, {1, 2}},
      {4, 0, 28, {5}},       {6, 2, 28, {2, 3}},     {7, 2, 28, {5}},
      {6, 9, 28, {}},        {3, 0, 4096, {1, 2, 3, 4, 5}}, {2, 0, 28, {}},
      {6, 0, 28, {}},        {6, 4, 14, {4}},        {2, 0, 4096, {1, 2, 3}},
  };
  for (const auto& st : steps) {
    qvs_reply r = scroll(id, st.direction, st.position, st.size);
    std::vector<qvs_bytes> want;
    for (int32_t n : st.rows) want.push_back(row(n));
    std::string what = std::to_string(st.direction) + " " + std::to_string(st.position);
    EXPECT_EQ(qvs_reply_rows(r), want) << what;
    EXPECT_EQ(qvs_reply_position(r), st.rows.empty() ? -1 : st.rows[0]) << what;
    EXPECT_EQ(r.codes.back(), 12) << what;
  }
  // 9 on a scroll cursor is NEXT.
  EXPECT_EQ(qvs_reply_rows(fetch(id, 28)), rows({4, 5}));
  // A cursor that does not scroll refuses 23.
  int seq = open();
  EXPECT_EQ(qvs_reply_error_code(scroll(seq, 1, 0, 28)), -482);
}

// COMMIT and ROLLBACK close every cursor but those opened WITH HOLD, in a
// logged database after BEGIN WORK and in an ANSI one, whose transaction the
// open begins.
TEST_F(Cursors, HoldCursorsSurviveTheEndOfATransaction) {
  for (bool ansi : {false, true}) {
    if (ansi) {
      make_database("create database strict with log mode ansi");
      EXPECT_EQ(run_bytes(qvs_request().s16(19).end().bytes()), done(0));
    }
    const qvs_bytes begin = ansi ? qvs_bytes{} : qvs_request().s16(35).end().bytes();
    for (int16_t end : {19, 20}) {
      std::string what = std::string(ansi ? "ANSI " : "logged ") + std::to_string(end);
      if (!ansi) {
        EXPECT_EQ(run_bytes(begin), done(0)) << what;
      }
      int held = open({43});
      int plain = open();
      EXPECT_EQ(qvs_reply_rows(fetch(held, 14)), rows({1})) << what;
      EXPECT_EQ(qvs_reply_rows(fetch(plain, 14)), rows({1})) << what;
      qvs_request req;
      req.s16(end);
      if (end == 20) req.s16(0);
      req.end();
      EXPECT_EQ(run_bytes(req.bytes()), done(0)) << what;
      EXPECT_EQ(qvs_reply_rows(fetch(held, 28)), rows({2, 3})) << what;
      EXPECT_EQ(qvs_reply_error_code(fetch(plain, 14)), -400) << what;
      if (!ansi) {
        EXPECT_EQ(run_bytes(begin), done(0)) << what;
      }
      int scroll_held = open({24, 43});
      EXPECT_EQ(run_bytes(req.bytes()), done(0)) << what;
      EXPECT_EQ(qvs_reply_rows(scroll(scroll_held, 4, 0, 14)), rows({5})) << what;
      run_bytes(qvs_request().s16(4).s16(held).s16(10).s16(11).s16(4).s16(scroll_held).s16(10)
                    .s16(11).s16(4).s16(plain).s16(11).end().bytes());
    }
  }
}

// Rows put are inserted one by one; the completion counts them. A row of
// another size is refused and the stream stays in step; a failing row stops
// the rest and the reply tells how many went in.
TEST_F(Cursors, InsertCursors) {
  int id = prepare("insert into t values (?, ?)");
  ASSERT_GT(id, 0);
  EXPECT_EQ(run_bytes(qvs_request().s16(4).s16(id).s16(6).end().bytes()), (qvs_bytes{0, 12}));
  qvs_request put = qvs_request().s16(4).s16(id).s16(17).s16(14).s16(3);
  for (int32_t a : {6, 7, 8}) put.raw(row(a));
  EXPECT_EQ(run_bytes(put.end().bytes()), done_rows(3));
  EXPECT_EQ(count("t"), 8);
  qvs_request odd = qvs_request().s16(4).s16(id).s16(17).s16(5).s16(2)
                        .raw({1, 2, 3, 4, 5, 0, 1, 2, 3, 4, 5, 0}).s16(53).end();
  EXPECT_EQ(run_bytes(odd.bytes()), qvs_request().s16(13).s16(-436).s16(0).s16(0).counted("17")
                                        .s16(53).counted("9.40.UC2").s16(12).bytes());
  // The second row breaks NOT NULL: one row in, the third is not tried.
  qvs_request bad = qvs_request().s16(4).s16(id).s16(17).s16(14).s16(3);
  bad.raw(row(9)).raw(qvs_request().s32(INT32_MIN).raw(qvs_bytes(10, ' ')).bytes()).raw(row(10));
  qvs_reply r = ask(bad.end().bytes());
  EXPECT_EQ(r.codes, (codes{18, 12}));
  EXPECT_EQ(qvs_reply_done_rows(r), 1);
  EXPECT_NE(qvs_reply_error_code(r), 0);
  EXPECT_EQ(count("t"), 9);
  // Row size 0: a statement without placeholders runs once per row put.
  int fixed = prepare("insert into t values (20, 'x')");
  EXPECT_EQ(run_bytes(qvs_request().s16(4).s16(fixed).s16(6).s16(17).s16(0).s16(2).end().bytes()),
            done_rows(2));
  EXPECT_EQ(count("t"), 11);
  // 17 needs an open insert cursor.
  int select = open();
  EXPECT_EQ(run_bytes(qvs_request().s16(4).s16(select).s16(17).s16(0).s16(1).end().bytes()),
            error(-413, 0, 0, ""));
}

}  // namespace

// A sequential cursor's replies carry each row as its own message, whatever
// the fetch buffer: the same row messages, byte for byte, as the scroll
// cursor of the same rows, for every column type the stand-in serves but
// BYTE and TEXT (whose descriptors name their cursor) and edge values (the row is of odd size, so each message has its pad).
class CursorRowBytes : public Cursors {};

TEST_F(CursorRowBytes, SequentialRepliesAreTheRowsOfTheScrollCursor) {
  statements({"create table k (i integer, s smallint, n serial, c char(6), nc nchar(3), "
              "v varchar(10), nv nvarchar(10,2), d decimal(12,2), fd decimal(16), z decimal(5,0), "
              "m money(8,2), dt date, ts datetime year to second, "
              "iv interval day(3) to hour, f float, sf smallfloat)"});
  const char* rows_given[] = {
      "1, 32767, 0, 'ab', 'x', 'żółw', '', 9999999999.99, 12345.6789, 99999, "
      "123456.78, mdy(2, 29, 2024), datetime(2024-01-15 10:30:45) year to second, "
      "interval(5 07) day(3) to hour, 1.5e20, 2",
      "-2147483647, -32767, 0, 'żół', 'żw', '', 'a ', -0.01, 0.0000000001, -99999, -0.5, "
      "mdy(1, 1, 1), datetime(0001-01-01 00:00:00) year to second, "
      "interval(-999 23) day(3) to hour, -2.5e-20, -1e10",
      "null, null, 0, null, null, null, null, null, null, null, null, null, null, null, null, "
      "null",
      "2147483647, 0, 0, 'abcde', 'abc', 'abcdefghij', 'ab', 0, 0.000001, 0, 0, 0, "
      "datetime(9999-12-31 23:59:59) year to second, "
      "interval(0 0) day(3) to hour, 0, 0",
  };
  for (int copy = 0; copy < 3; ++copy)
    for (const char* r : rows_given) statements({std::string("insert into k values (") + r + ")"});
  const std::string select = "select * from k order by n";
  int scroll_id = prepare(select);
  ASSERT_GT(scroll_id, 0);
  const int16_t row_size = s_.statements.at(static_cast<int16_t>(scroll_id)).row_size;
  ASSERT_EQ(row_size % 2, 1);
  EXPECT_EQ(run_bytes(qvs_request().s16(4).s16(scroll_id).s16(24).s16(6).end().bytes()),
            (qvs_bytes{0, 12}));
  std::vector<qvs_bytes> all = qvs_reply_rows(
      ask(qvs_request().s16(4).s16(scroll_id).s16(23).s16(3).s32(0).s16(4096).end().bytes()));
  ASSERT_EQ(all.size(), 12u);
  qvs_bytes messages;  // each row's 14, its warning, its size, its bytes, the pad
  for (const qvs_bytes& r : all) {
    ASSERT_EQ(r.size(), static_cast<std::size_t>(row_size));
    qvs_bytes m = qvs_request().s16(14).s16(0).s16(row_size).raw(r).s16(0).bytes();
    messages.insert(messages.end(), m.begin(), m.end() - 1);
  }
  const std::size_t message = 6 + static_cast<std::size_t>(row_size) + 1;
  for (int per_fetch : {1, 5, 12, 40}) {
    int id = prepare(select);
    EXPECT_EQ(run_bytes(qvs_request().s16(4).s16(id).s16(6).end().bytes()), (qvs_bytes{0, 12}));
    std::size_t sent = 0;
    for (bool ended = false; !ended;) {
      const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(per_fetch), 12 - sent);
      qvs_bytes want(messages.begin() + static_cast<std::ptrdiff_t>(sent * message),
                     messages.begin() + static_cast<std::ptrdiff_t>((sent + n) * message));
      sent += n;
      ended = n < static_cast<std::size_t>(per_fetch);
      qvs_bytes tail = ended ? done_rows(12) : qvs_bytes{0, 12};
      want.insert(want.end(), tail.begin(), tail.end());
      EXPECT_EQ(run_bytes(qvs_request().s16(4).s16(id).s16(9)
                              .s16(static_cast<int16_t>(per_fetch * row_size)).end().bytes()),
                want)
          << per_fetch << " a fetch, " << sent << " sent";
    }
    run_bytes(qvs_request().s16(4).s16(id).s16(10).s16(11).end().bytes());
  }
}
