// Put-rows messages through the program over TCP: those with bytes no client
// sends are refused or end their own connection, and the server serves the
// next connection with the table as the good rows left it; the rows of puts
// answered stay when the client goes, and rows a session holds between its
// puts keep no other session from the lock while it waits.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/byteorder.h"
#include "server/qvs_testing.h"

namespace {

// Prepares a statement on the connection: its id, or -1.
int prepare_on(QvClient* c, const std::string& text) {
  qvs_reply d = c->exchange(qvs_request().prepare(text).end().bytes());
  if (d.codes.empty() || d.codes[0] != 8 || d.bytes.size() < 6) return -1;
  return static_cast<int16_t>(bo::get_be16(d.bytes.data() + 4));
}

int count_rows(const std::string& table) {
  QvClient c;
  if (c.open("d@qvlocal") != 0) return -2;
  const std::string q = "select count(*) from " + table;
  std::vector<qvs_bytes> rows = qvs_reply_rows(
      c.exchange(qvs_request().s16(1).s16(0).counted(q).s16(22).s16(16).s16(11).end().bytes()));
  c.release();
  if (rows.size() != 1 || rows[0].size() != 4) return -1;
  return static_cast<int32_t>(bo::get_be32(rows[0].data()));
}

// The count once it is as expected, or after ten seconds: a session whose
// client is gone may still be ending when the next connection counts.
int count_rows_settled(const std::string& table, int32_t expected) {
  int n = count_rows(table);
  for (int i = 0; i < 100 && n != expected; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    n = count_rows(table);
  }
  return n;
}

struct hostile_case {
  const char* what;
  int16_t row_size;
  int16_t row_count;
  int32_t rows_sent;   // 4-byte rows that follow the count
  bool end;            // the request's 12 follows
  bool cut;            // the connection is aborted after the bytes
  int32_t kept;        // rows in t afterwards, of all cases so far: outside a
                       // transaction the whole rows that came are kept
};

TEST(PutRowsBytes, HostilePutsEndAloneAndTheServerLives) {
  qvs_test_options o;
  o.schema = {"create database d", "create table t (a integer)"};
  QvServer server(o);
  ASSERT_TRUE(server.running()) << server.failure();
  const hostile_case cases[] = {
      {"a count above the rows sent, then the end", 4, 3, 2, true, false, 2},
      {"a row cut short", 4, 2, 1, false, true, 3},
      {"a huge count, few rows, then gone", 4, 32767, 3, false, true, 6},
      {"a huge row size and count", 32767, 32767, 2, false, true, 6},
      {"a negative count", 4, -5, 0, true, false, 6},
      {"a negative row size", -4, 2, 0, true, false, 6},
      {"rows of size 0", 0, 100, 0, true, false, 6},
      {"a well-formed put after them", 4, 2, 2, true, false, 8},
  };
  for (const hostile_case& h : cases) {
    SCOPED_TRACE(h.what);
    QvClient c;
    ASSERT_EQ(c.open("d@qvlocal"), 0);
    int id = prepare_on(&c, "insert into t values (?)");
    ASSERT_GT(id, 0);
    ASSERT_EQ(c.exchange(qvs_request().s16(4).s16(id).s16(6).end().bytes()).codes,
              (std::vector<int16_t>{12}));
    qvs_request req = qvs_request().s16(4).s16(id).s16(17).s16(h.row_size).s16(h.row_count);
    for (int32_t i = 0; i < h.rows_sent; ++i) req.s32(100 + i);
    if (h.cut) req.s16(0x7f);  // half a row
    if (h.end) req.end();
    ASSERT_TRUE(c.send(req.bytes()));
    if (h.cut) {
      c.abort();
    } else if (h.row_count > h.rows_sent && h.row_size == 4) {
      // The server waits for the rows the count promised: the stream is out
      // of step, and the connection goes.
      c.abort();
    } else {
      qvs_reply r = c.reply();
      EXPECT_TRUE(r.complete);
      EXPECT_FALSE(r.codes.empty());
      c.release();
    }
    EXPECT_EQ(count_rows_settled("t", h.kept), h.kept);
  }
  EXPECT_EQ(server.stop(), 0);
}

// Opens an insert cursor of t on the connection: its id, or -1.
int open_cursor_on(QvClient* c) {
  int id = prepare_on(c, "insert into t values (?)");
  if (id < 0 || c->exchange(qvs_request().s16(4).s16(id).s16(6).end().bytes()).codes !=
                    std::vector<int16_t>{12})
    return -1;
  return id;
}

qvs_request put_of(int id, int32_t first, int16_t rows, int16_t sent) {
  qvs_request req = qvs_request().s16(4).s16(id).s16(17).s16(4).s16(rows);
  for (int32_t i = 0; i < sent; ++i) req.s32(first + i);
  return req;
}

// Runs a statement on the connection: the first code of its reply.
int exec_on(QvClient* c, const std::string& text) {
  int id = prepare_on(c, text);
  if (id < 0) return -1;
  qvs_reply r = c->exchange(qvs_request().s16(4).s16(id).s16(7).s16(11).end().bytes());
  return r.codes.empty() ? -1 : r.codes[0];
}

TEST(PutRowsBytes, EveryRowOfAPutAnsweredStaysWhenTheClientGoes) {
  struct gone_case {
    const char* what;
    int16_t sent;  // rows of a fourth put sent before the client goes, -1 none
    bool abort;    // else a release
    int32_t kept;
  };
  const gone_case cases[] = {
      {"aborted after three puts", -1, true, 9},
      {"released after three puts", -1, false, 9},
      {"aborted in the rows of a fourth put", 2, true, 11},
      {"aborted before the reply of a fourth put", 3, true, 12},
  };
  for (const gone_case& g : cases) {
    SCOPED_TRACE(g.what);
    qvs_test_options o;
    o.schema = {"create database d", "create table t (a integer)"};
    QvServer server(o);
    ASSERT_TRUE(server.running()) << server.failure();
    QvClient c;
    ASSERT_EQ(c.open("d@qvlocal"), 0);
    const int id = open_cursor_on(&c);
    ASSERT_GT(id, 0);
    for (int32_t k = 0; k < 3; ++k)
      ASSERT_EQ(c.exchange(put_of(id, 3 * k, 3, 3).end().bytes()).codes,
                (std::vector<int16_t>{15, 12}));
    if (g.sent >= 0) {
      qvs_request req = put_of(id, 9, 3, g.sent);
      if (g.sent == 3) req.end();
      ASSERT_TRUE(c.send(req.bytes()));
    }
    if (g.abort)
      c.abort();
    else
      c.release();
    EXPECT_EQ(count_rows_settled("t", g.kept), g.kept);
    EXPECT_EQ(count_rows("t where a < 9"), 9);
    EXPECT_EQ(server.stop(), 0);
  }
}

// A session waiting for the next message of its client commits the rows it
// holds after a short wait: a writer that waits for the lock gets it, and
// the session's later puts go on.
TEST(PutRowsBytes, AWriterGetsTheLockWhileALoadWaitsForItsClient) {
  qvs_test_options o;
  o.schema = {"create database d", "create table t (a integer)"};
  QvServer server(o);
  ASSERT_TRUE(server.running()) << server.failure();
  QvClient load, writer;
  ASSERT_EQ(load.open("d@qvlocal"), 0);
  ASSERT_EQ(writer.open("d@qvlocal"), 0);
  const int id = open_cursor_on(&load);
  ASSERT_GT(id, 0);
  ASSERT_EQ(exec_on(&writer, "set lock mode to wait 5"), 15);
  for (int32_t k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    ASSERT_EQ(load.exchange(put_of(id, 10 * k, 3, 3).end().bytes()).codes,
              (std::vector<int16_t>{15, 12}));
    EXPECT_EQ(exec_on(&writer, "insert into t values (" + std::to_string(1000 + k) + ")"), 15);
  }
  ASSERT_EQ(load.exchange(qvs_request().s16(4).s16(id).s16(10).s16(11).end().bytes()).codes,
            (std::vector<int16_t>{12}));
  load.release();
  writer.release();
  EXPECT_EQ(count_rows("t"), 12);
  EXPECT_EQ(server.stop(), 0);
}

}  // namespace
