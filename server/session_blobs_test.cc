// BYTE and TEXT values at the session: pieces taken after 41 and after rows
// put, 40 abandoning a value, and 38 answered from the handles in the
// descriptors of fetched rows.
#include <gtest/gtest.h>

#include "server/session_testing.h"

namespace {

using codes = std::vector<int16_t>;

std::string pattern(std::size_t n, unsigned seed) {
  std::string v(n, '\0');
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<char>((i * 7 + seed) & 0xFF);
  return v;
}

// The pieces of one value as the client sends them: at most 1024 bytes each,
// then a piece of length 0.
qvs_request& pieces(qvs_request& r, const std::string& v) {
  for (std::size_t at = 0; at < v.size(); at += 1024) {
    std::string p = v.substr(at, 1024);
    r.s16(39).counted(p);
  }
  return r.s16(39).s16(0);
}

// A descriptor as the client makes it: all 0, or the NULL flag.
qvs_bytes descriptor(bool null) {
  qvs_bytes d(56, 0);
  if (null) d[35] = 1;
  return d;
}

class Blobs : public Sessions {
 protected:
  void SetUp() override {
    Sessions::SetUp();
    SetUpSession();
    statements({"create database lobs with log",
                "create table b (k integer, t text, y byte)"});
  }
  int insert_statement() { return prepare("insert into b values (?, ?, ?)"); }
  // 5 with k, and t and y by descriptor (NULL: indicator -1, no data).
  static qvs_request& values(qvs_request& r, int32_t k, bool t_null, bool y_null) {
    r.s16(5).s16(3).s16(2).s16(0).s16(0x0A00).s32(k);
    r.s16(12).s16(t_null ? -1 : 0).s16(0);
    if (!t_null) r.raw(descriptor(false));
    r.s16(11).s16(y_null ? -1 : 0).s16(0);
    if (!y_null) r.raw(descriptor(false));
    return r;
  }
  // The rows of "select k, t, y from b where k = ?k" by a fetch, and each
  // value fetched by 38 with its descriptor ("N" for a NULL).
  std::vector<std::string> fetch_values(int32_t k) {
    int id = prepare("select t, y from b where k = " + std::to_string(k));
    EXPECT_EQ(run_bytes(qvs_request().s16(4).s16(id).s16(6).end().bytes()), (qvs_bytes{0, 12}));
    std::vector<qvs_bytes> rows =
        qvs_reply_rows(ask(qvs_request().s16(4).s16(id).s16(9).s16(4096).end().bytes()));
    std::vector<std::string> out;
    for (const qvs_bytes& row : rows) {
      for (std::size_t at : {std::size_t{0}, std::size_t{56}}) {
        qvs_bytes d(row.begin() + at, row.begin() + at + 56);
        if (bo::get_be16(d.data() + 34) & 1) {
          out.push_back("N");
          continue;
        }
        out.push_back(value_of(id, d, static_cast<int32_t>(bo::get_be32(d.data() + 12))));
      }
    }
    run_bytes(qvs_request().s16(4).s16(id).s16(10).s16(11).end().bytes());
    return out;
  }
  // The value 38 answers for a descriptor; checks the pieces and the size.
  std::string value_of(int id, const qvs_bytes& d, int32_t size) {
    qvs_reply r = ask(qvs_request().s16(4).s16(id).s16(38).raw(d).end().bytes());
    std::string v;
    for (std::size_t i = 0; i + 1 < r.codes.size(); ++i) {
      EXPECT_EQ(r.codes[i], 39);
      if (r.codes[i] != 39) return "error";
      const unsigned char* p = r.bytes.data() + r.starts[i] + 2;
      auto n = bo::get_be16(p);
      EXPECT_LE(n, 1024);
      bool last = i + 2 == r.codes.size();
      EXPECT_EQ(n == 0, last);
      v.append(reinterpret_cast<const char*>(p + 2), n);
    }
    EXPECT_EQ(v.size(), static_cast<std::size_t>(size));
    return v;
  }
};

// Values of every size around the piece size go in by 41 and come back by 38
// in pieces of at most 1024 bytes; NULL stays NULL.
TEST_F(Blobs, ValuesGoInByPiecesAndComeBackByHandle) {
  int ins = insert_statement();
  const struct {
    std::size_t size;
    bool t_null, y_null;
  } cases[] = {{0, false, false}, {1, false, false}, {1023, false, true}, {1024, true, false},
               {1025, false, false}, {4097, false, false}, {0, true, true}};
  int32_t k = 0;
  for (const auto& c : cases) {
    ++k;
    std::string t = pattern(c.size, 1), y = pattern(c.size, 2);
    qvs_request r = qvs_request().s16(4).s16(ins);
    values(r, k, c.t_null, c.y_null);
    int n = (c.t_null ? 0 : 1) + (c.y_null ? 0 : 1);
    if (n > 0) r.s16(41).s16(n);
    if (!c.t_null) pieces(r, t);
    if (!c.y_null) pieces(r, y);
    EXPECT_EQ(run_bytes(r.s16(7).end().bytes()), done_rows(1)) << c.size;
    std::vector<std::string> want = {c.t_null ? "N" : t, c.y_null ? "N" : y};
    EXPECT_EQ(fetch_values(k), want) << c.size;
  }
}

// A row put with large objects waits for their pieces after 17; a NULL
// descriptor takes none.
TEST_F(Blobs, RowsPutTakeTheirValuesAfterTheRows) {
  int ins = insert_statement();
  EXPECT_EQ(run_bytes(qvs_request().s16(4).s16(ins).s16(6).end().bytes()), (qvs_bytes{0, 12}));
  std::string t = pattern(2500, 3), y = pattern(4096, 4);
  qvs_request r = qvs_request().s16(4).s16(ins).s16(17).s16(116).s16(2);
  r.s32(1).raw(descriptor(true)).raw(descriptor(true));
  r.s32(2).raw(descriptor(false)).raw(descriptor(false));
  pieces(r, t);
  pieces(r, y);
  EXPECT_EQ(run_bytes(r.end().bytes()), done_rows(2));
  EXPECT_EQ(fetch_values(1), (std::vector<std::string>{"N", "N"}));
  EXPECT_EQ(fetch_values(2), (std::vector<std::string>{t, y}));
}

// 40 in place of a piece: nothing of the request runs, one error answers it
// however many 40s come, and the session goes on in step.
TEST_F(Blobs, AnAbandonedValueRunsNothingAndKeepsTheStream) {
  int ins = insert_statement();
  const qvs_bytes abandoned = error(-609, 0, 0, "");
  for (int aborts : {1, 2, 3}) {
    qvs_request r = qvs_request().s16(4).s16(ins);
    values(r, 9, false, false).s16(41).s16(2).s16(39).counted("part");
    for (int i = 0; i < aborts; ++i) r.s16(40);
    EXPECT_EQ(run_bytes(r.s16(7).end().bytes()), abandoned) << aborts;
  }
  EXPECT_EQ(run_bytes(qvs_request().s16(4).s16(ins).s16(6).end().bytes()), (qvs_bytes{0, 12}));
  qvs_request put = qvs_request().s16(4).s16(ins).s16(17).s16(116).s16(1);
  put.s32(9).raw(descriptor(false)).raw(descriptor(false)).s16(39).counted("x").s16(40).s16(40);
  EXPECT_EQ(run_bytes(put.end().bytes()), abandoned);
  EXPECT_EQ(count("b where k = 9"), 0);
  // Values that are not those the statement's inputs take are refused.
  qvs_request few = qvs_request().s16(4).s16(ins);
  values(few, 10, false, false).s16(41).s16(1);
  pieces(few, "only one");
  EXPECT_EQ(qvs_reply_error_code(ask(few.s16(7).end().bytes())), -619);
  EXPECT_EQ(count("b"), 0);
  // A message other than a piece where one belongs ends the session.
  qvs_request broken = qvs_request().s16(4).s16(ins);
  values(broken, 11, false, true).s16(41).s16(1).s16(39).counted("ab").s16(7).end();
  run_result rr = run(&s_, broken.bytes());
  EXPECT_EQ(rr.end, QVS_END_PROTOCOL);
  EXPECT_EQ(qvs_split_replies(rr.all).at(0).codes, (codes{13, 56}));
}

// The values of the last batch stay until the next fetch or the close; a
// descriptor of an earlier batch, another statement or a row not sent names
// nothing.
TEST_F(Blobs, HandlesNameTheValuesOfTheLastBatch) {
  int ins = insert_statement();
  EXPECT_EQ(run_bytes(qvs_request().s16(4).s16(ins).s16(6).end().bytes()), (qvs_bytes{0, 12}));
  qvs_request put = qvs_request().s16(4).s16(ins).s16(17).s16(116).s16(3);
  for (int32_t k : {1, 2, 3}) put.s32(k).raw(descriptor(false)).raw(descriptor(true));
  for (int32_t k : {1, 2, 3}) pieces(put, "value " + std::to_string(k));
  EXPECT_EQ(run_bytes(put.end().bytes()), done_rows(3));
  int id = prepare("select t from b order by k");
  EXPECT_EQ(run_bytes(qvs_request().s16(4).s16(id).s16(6).end().bytes()), (qvs_bytes{0, 12}));
  // 112 bytes: two rows of 56 per batch.
  std::vector<qvs_bytes> first =
      qvs_reply_rows(ask(qvs_request().s16(4).s16(id).s16(9).s16(112).end().bytes()));
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(value_of(id, first[1], 7), "value 2");
  EXPECT_EQ(value_of(id, first[0], 7), "value 1");
  std::vector<qvs_bytes> second =
      qvs_reply_rows(ask(qvs_request().s16(4).s16(id).s16(9).s16(112).end().bytes()));
  ASSERT_EQ(second.size(), 1u);
  auto ask_38 = [&](int stmt, const qvs_bytes& d) {
    return qvs_reply_error_code(ask(qvs_request().s16(4).s16(stmt).s16(38).raw(d).end().bytes()));
  };
  EXPECT_EQ(ask_38(id, first[0]), -619);  // the batch before
  EXPECT_EQ(ask_38(ins, second[0]), -619);
  qvs_bytes beyond = second[0];
  beyond[11] = 1;  // row 1 of a batch of one
  EXPECT_EQ(ask_38(id, beyond), -619);
  EXPECT_EQ(value_of(id, second[0], 7), "value 3");
  run_bytes(qvs_request().s16(4).s16(id).s16(10).end().bytes());
  EXPECT_EQ(ask_38(id, second[0]), -619);
}

// Scroll cursors keep the values of every row; a row returned by an execute
// (16) and the rows of a cursor the server closed after its last row (87)
// keep theirs until the next request on the statement's rows.
TEST_F(Blobs, ScrollSingletonAndServerClosedCursorsKeepTheirValues) {
  int ins = insert_statement();
  EXPECT_EQ(run_bytes(qvs_request().s16(4).s16(ins).s16(6).end().bytes()), (qvs_bytes{0, 12}));
  qvs_request put = qvs_request().s16(4).s16(ins).s16(17).s16(116).s16(3);
  for (int32_t k : {1, 2, 3}) put.s32(k).raw(descriptor(false)).raw(descriptor(true));
  for (int32_t k : {1, 2, 3}) pieces(put, pattern(1000u * static_cast<unsigned>(k), k));
  EXPECT_EQ(run_bytes(put.end().bytes()), done_rows(3));
  auto want = [](int k) { return pattern(1000u * static_cast<unsigned>(k), static_cast<unsigned>(k)); };

  int scroll = prepare("select t from b order by k");
  EXPECT_EQ(run_bytes(qvs_request().s16(4).s16(scroll).s16(24).s16(6).end().bytes()),
            (qvs_bytes{0, 12}));
  auto at = [&](int16_t direction, int32_t position) {
    return qvs_reply_rows(ask(qvs_request().s16(4).s16(scroll).s16(23).s16(direction)
                                  .s32(position).s16(56).end().bytes()));
  };
  std::vector<qvs_bytes> last = at(4, 0), first = at(3, 0);
  ASSERT_EQ(last.size(), 1u);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(value_of(scroll, last[0], 3000), want(3));
  EXPECT_EQ(value_of(scroll, first[0], 1000), want(1));

  int single = prepare("select t from b where k = 2");
  std::vector<qvs_bytes> one =
      qvs_reply_rows(ask(qvs_request().s16(4).s16(single).s16(16).end().bytes()));
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(value_of(single, one[0], 2000), want(2));

  int closing = prepare("select t from b where k = 3");
  qvs_reply r = ask(qvs_request().s16(4).s16(closing).s16(87).s16(9).s16(4096).end().bytes());
  EXPECT_EQ(r.codes, (codes{14, 15, 10, 12}));
  std::vector<qvs_bytes> rows = qvs_reply_rows(r);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(value_of(closing, rows[0], 3000), want(3));
}

// A cursor WITH HOLD keeps its values across a ROLLBACK: the rows after it
// come with theirs.
TEST_F(Blobs, AHeldCursorKeepsItsValuesAcrossARollback) {
  int ins = insert_statement();
  EXPECT_EQ(run_bytes(qvs_request().s16(4).s16(ins).s16(6).end().bytes()), (qvs_bytes{0, 12}));
  qvs_request put = qvs_request().s16(4).s16(ins).s16(17).s16(116).s16(2);
  for (int32_t k : {1, 2}) put.s32(k).raw(descriptor(false)).raw(descriptor(true));
  for (int32_t k : {1, 2}) pieces(put, pattern(1500, static_cast<unsigned>(k)));
  EXPECT_EQ(run_bytes(put.end().bytes()), done_rows(2));
  int id = prepare("select t from b order by k");
  EXPECT_EQ(run_bytes(qvs_request().s16(35).end().bytes()), done(0));
  EXPECT_EQ(run_bytes(qvs_request().s16(4).s16(id).s16(43).s16(6).end().bytes()),
            (qvs_bytes{0, 12}));
  auto next = [&] {
    return qvs_reply_rows(ask(qvs_request().s16(4).s16(id).s16(9).s16(56).end().bytes()));
  };
  std::vector<qvs_bytes> first = next();
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(run_bytes(qvs_request().s16(20).s16(0).end().bytes()), done(0));
  EXPECT_EQ(value_of(id, first[0], 1500), pattern(1500, 1));
  std::vector<qvs_bytes> second = next();
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(value_of(id, second[0], 1500), pattern(1500, 2));
}

// A long value's answer leaves in parts as it is read, not as one reply.
TEST_F(Blobs, ALongValueIsSentAsItIsRead) {
  int ins = insert_statement();
  std::string y = pattern(300000, 5);
  qvs_request r = qvs_request().s16(4).s16(ins);
  values(r, 1, true, false).s16(41).s16(1);
  pieces(r, y);
  EXPECT_EQ(run_bytes(r.s16(7).end().bytes()), done_rows(1));
  int id = prepare("select y from b");
  EXPECT_EQ(run_bytes(qvs_request().s16(4).s16(id).s16(6).end().bytes()), (qvs_bytes{0, 12}));
  std::vector<qvs_bytes> rows =
      qvs_reply_rows(ask(qvs_request().s16(4).s16(id).s16(9).s16(4096).end().bytes()));
  ASSERT_EQ(rows.size(), 1u);
  run_result got = run(&s_, qvs_request().s16(4).s16(id).s16(38).raw(rows[0]).end().bytes());
  EXPECT_GT(got.sends.size(), 3u);
  for (const qvs_bytes& part : got.sends) EXPECT_LE(part.size(), 128u * 1024);
  std::vector<qvs_reply> replies = qvs_split_replies(got.all);
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].codes.size(), 300000 / 1024 + 3);
}

}  // namespace
