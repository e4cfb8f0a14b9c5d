/*
 * Tests read-ahead of a sequential cursor against a server whose replies are scripted in advance.
 * ReadAheadTest opens a cursor with the feature on or off, and fetch() turns what the caller sees
 * into one string. Most tests run the same script both ways and require equal results, since
 * read-ahead may change when a FETCH is sent but not the rows, the status or the errors. Replies
 * must be queued in the order in which the requests reach the server, so an early FETCH moves its
 * reply forward in the script.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "sqlclient/request_codes_testing.h"
#include "sqlclient/wire.h"
#include "values/values.h"

namespace {

// The smallest INTEGER is the null value on the wire, so numbered() can send NULL as an ordinary
// four-byte field.
constexpr int32_t kNullInteger = INT32_MIN;
constexpr int kBufferRows = 3;  // rows the scripted server puts in one reply

byte_vector be32(int32_t v) {
  return {static_cast<unsigned char>(v >> 24), static_cast<unsigned char>(v >> 16),
          static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)};
}

// Rows first..last of one INTEGER column: the row number, NULL in each third.
byte_vector numbered(int first, int last) {
  byte_vector out;
  // A range that ends before it starts gives no bytes, which fetch_replies() relies on when the
  // rows fill their buffers exactly.
  for (int i = first; i <= last; ++i) {
    byte_vector r = reply::row(be32(i % 3 == 0 ? kNullInteger : i));
    out.insert(out.end(), r.begin(), r.end());
  }
  return out;
}

byte_vector joined(byte_vector a, const byte_vector& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The replies a server gives to the fetches of `total` rows, kBufferRows at a
// time; the last one says the rows are done.
std::vector<byte_vector> fetch_replies(int total) {
  std::vector<byte_vector> out;
  int first = 1;
  for (;;) {
    int last = std::min(total, first + kBufferRows - 1);
    // Only a short buffer carries the done message. For 7 rows the replies hold 1-3, 4-6, and 7
    // with done; for 3 rows they hold 1-3 and then done alone, because a full buffer does not tell
    // that the rows are over.
    if (last - first + 1 < kBufferRows) {
      out.push_back(joined(numbered(first, last), exchange({reply::done(total)})));
      return out;
    }
    out.push_back(joined(numbered(first, last), end_reply()));
    first = last + 1;
  }
}

// The cost message, whose words no call clears before its own reply.
byte_vector cost() { return wire().s(sqr_cost).l(11, 22); }

class ReadAheadTest : public StatementPeerTest {
 protected:
  // Each reply is queued before the call that reads it. Read-ahead is asked for after the open,
  // and mark() comes last so that the bytes compared later begin with the first FETCH.
  void open_cursor(bool read_ahead) {
    stmt = prepared("s", "select a from t", select_of_one_integer());
    cursor = sqli_find_statement("c", SQLI_KIND_CURSOR);
    ASSERT_EQ(sqli_declare(cursor, "c", stmt, 0), 0);
    replies({exchange({})});
    ASSERT_EQ(sqli_open(cursor, nullptr, nullptr, nullptr, 0, 0), 0);
    if (read_ahead) {
      ASSERT_EQ(sqli_cursor_read_ahead(cursor), 0);
    }
    std::memset(sqli_ca.errd, 0, sizeof sqli_ca.errd);  // nothing left from an earlier run
    mark();
  }
  // One FETCH into an INTEGER with indicator, as the caller sees it.
  std::string fetch() {
    int32_t n = 0;
    int16_t indicator = 0;
    sqli_value v{SQLI_H_LONG, 0, &n, &indicator, nullptr, nullptr, 0, 0, nullptr};
    sqli_descriptor d{1, &v, {}, 1};
    int rc = sqli_fetch(cursor, nullptr, &d, nullptr, nullptr);
    std::string seen = "rc " + std::to_string(rc) + " code " + std::to_string(sqli_ca.code) +
                       " errd " + std::to_string(sqli_ca.errd[1]) + "/" +
                       std::to_string(sqli_ca.errd[2]) + " state " + sqli_thread_sqlstate();
    // The value is added only when a row was served, because otherwise n and the indicator still
    // hold their starting zeros.
    if (rc == 0) seen += indicator < 0 ? " NULL" : " " + std::to_string(n);
    return seen;
  }
  // Every fetch up to the first that serves no row.
  std::vector<std::string> fetch_all() {
    std::vector<std::string> seen;
    // The limit ends the loop if a fault keeps serving rows without an end.
    for (int i = 0; i < 100; ++i) {
      seen.push_back(fetch());
      if (seen.back().rfind("rc 0 ", 0) != 0) break;
    }
    return seen;
  }

  sqli_statement* stmt = nullptr;
  sqli_statement* cursor = nullptr;
};

TEST_F(ReadAheadTest, ServesTheSameRowsAndSendsTheSameBytes) {
  struct script {
    const char* name;
    std::vector<byte_vector> replies;
  };
  // The second reply carries rows 4 and 5 together with an error. Read-ahead receives it while row
  // 1 is served, but must not report it before the fetch that needs that buffer.
  const std::vector<byte_vector> error_in_second = {
      joined(numbered(1, 3), end_reply()),
      joined(numbered(4, 5), exchange({reply::error(-1213, -101)}))};
  const script cases[] = {
      {"no rows", fetch_replies(0)},
      {"one row", fetch_replies(1)},
      {"one buffer exactly", fetch_replies(kBufferRows)},
      {"a buffer and one row", fetch_replies(kBufferRows + 1)},
      {"many buffers", fetch_replies(5 * kBufferRows + 2)},
      {"an error in the second buffer", error_in_second},
  };
  for (const script& c : cases) {
    std::vector<std::string> seen[2];
    byte_vector sent[2];
    for (int read_ahead = 0; read_ahead < 2; ++read_ahead) {
      // Both runs need a new connection and an empty script, so the fixture is rebuilt by hand
      // inside the loop.
      TearDown();
      SetUp();
      open_cursor(read_ahead != 0);
      for (const byte_vector& r : c.replies) replies({r});
      seen[read_ahead] = fetch_all();
      // The bytes are compared as one stream for the whole run, since the same requests go out in
      // the same order but at other moments.
      sent[read_ahead] = sent_since(mark_);
      EXPECT_EQ(sqli_busy(), 0) << c.name;
    }
    EXPECT_EQ(seen[1], seen[0]) << c.name;
    EXPECT_EQ(sent[1], sent[0]) << c.name;
    EXPECT_GE(seen[0].size(), 1u) << c.name;
  }
}

// With 7 rows, the fetch of row 1 sends two FETCH requests, its own and the one for rows 4-6. Rows
// 2 and 3 come from the buffer and send nothing. Row 4 takes the waiting reply and sends the
// request for the last buffer.
TEST_F(ReadAheadTest, TheNextFetchGoesBeforeTheBufferIsServed) {
  open_cursor(true);
  for (const byte_vector& r : fetch_replies(2 * kBufferRows + 1)) replies({r});
  const std::vector<int> one_fetch = {sqm_stmt_id, sqm_fetch, sqm_end};
  const std::vector<int> two_fetches = {sqm_stmt_id, sqm_fetch, sqm_end,
                                        sqm_stmt_id, sqm_fetch, sqm_end};
  EXPECT_EQ(fetch(), "rc 0 code 0 errd 0/0 state 00000 1");
  EXPECT_EQ(sent_codes(), two_fetches) << "the second FETCH went with the first buffer";
  EXPECT_NE(sqli_busy(), 0) << "an interrupt now reaches the server";
  EXPECT_EQ(fetch(), "rc 0 code 0 errd 0/0 state 00000 2");
  EXPECT_EQ(fetch(), "rc 0 code 0 errd 0/0 state 00000 NULL");
  EXPECT_TRUE(sent_codes().empty());
  EXPECT_EQ(fetch(), "rc 0 code 0 errd 0/0 state 00000 4");
  EXPECT_EQ(sent_codes(), one_fetch);
  // These two serve row 5 and the NULL of row 6, which empties the second buffer.
  fetch();
  fetch();
  EXPECT_EQ(fetch(), "rc 0 code 0 errd 0/7 state 00000 7");
  EXPECT_TRUE(sent_codes().empty()) << "no FETCH after the reply that ends the rows";
  EXPECT_EQ(sqli_busy(), 0);
}

// The status a call leaves, in the fields a caller reads.
std::string status() {
  std::string s = "code " + std::to_string(sqli_ca.code) + " state " + sqli_thread_sqlstate() +
                  " warn " + std::string(sqli_ca.warn, sizeof sqli_ca.warn) + " errd";
  for (int32_t e : sqli_ca.errd) s += " " + std::to_string(e);
  return s;
}

// A reply still waiting when the cursor ends must be read off the connection, or the next call
// would take it for its own. Its cost figures and error must not show in the status of the ending
// call.
TEST_F(ReadAheadTest, ClosingFreeingOrEndingWithAFetchPendingLeavesNothingBehind) {
  struct ending {
    const char* name;
    std::vector<byte_vector> replies;  // after the pending fetch's
    // The entries are lambdas without captures, so they convert to this plain function pointer.
    int (*call)(sqli_statement* cursor);
    byte_vector sent;  // by the call
  };
  const ending cases[] = {
      {"close",
       {exchange({})},
       [](sqli_statement* c) { return sqli_close(c); },
       wire().s(sqm_stmt_id, 7, sqm_close, sqm_end)},
      {"free",
       {exchange({})},
       [](sqli_statement* c) { return sqli_free(c); },
       wire().s(sqm_stmt_id, 7, sqm_close, sqm_end)},
      {"disconnect",
       {wire().s(sqr_xact, 0, sqr_end), wire().s(sqm_exit)},
       [](sqli_statement*) { return sqli_disconnect(SQLI_DISCONNECT_CURRENT, nullptr, 0, 0); },
       wire().s(sqm_xact_check, sqm_end, sqm_exit)},
  };
  for (const ending& c : cases) {
    std::string after[2];
    for (int read_ahead = 0; read_ahead < 2; ++read_ahead) {
      TearDown();
      SetUp();
      open_cursor(read_ahead != 0);
      replies({joined(numbered(1, 3), end_reply())});
      // The pending reply carries a failure and a count that no caller asked for.
      if (read_ahead) replies({joined(numbered(4, 4), exchange({cost(), reply::error(-1213, -101)}))});
      ASSERT_EQ(fetch(), "rc 0 code 0 errd 0/0 state 00000 1") << c.name;
      // Set after the first fetch, so the FETCH sent early is not counted among the bytes of the
      // ending call.
      mark();
      for (const byte_vector& r : c.replies) replies({r});
      EXPECT_EQ(c.call(cursor), 0) << c.name;
      after[read_ahead] = status();
      EXPECT_EQ(sent_since(mark_), c.sent) << c.name;
      mark();
      EXPECT_EQ(sqli_busy(), 0) << c.name;
      // After a disconnect there is no current connection left to try. For the others, a count of
      // 5 shows that BEGIN WORK read its own reply.
      if (state->current) {
        replies({done_reply(5)});
        EXPECT_EQ(sqli_begin_work(), 0) << c.name << ": the connection is in step";
        EXPECT_EQ(sqli_ca.errd[2], 5) << c.name;
      }
    }
    EXPECT_EQ(after[1], after[0]) << c.name;
  }
}

// BEGIN WORK needs the connection while the second buffer is still waiting there. That reply is
// set aside with the cursor and read again by the fetch after row 3, while BEGIN WORK keeps its
// own status.
TEST_F(ReadAheadTest, AnotherStatementBetweenFetchesLosesNothing) {
  std::vector<std::string> seen[2];
  std::string between[2];
  for (int read_ahead = 0; read_ahead < 2; ++read_ahead) {
    TearDown();
    SetUp();
    open_cursor(read_ahead != 0);
    replies({joined(numbered(1, 3), end_reply())});
    const byte_vector second = joined(numbered(4, 5), exchange({cost(), reply::error(-1213, -101)}));
    if (read_ahead) replies({second});
    seen[read_ahead].push_back(fetch());
    replies({done_reply(9)});
    EXPECT_EQ(sqli_begin_work(), 0);
    between[read_ahead] = status();
    // Without read-ahead the second FETCH follows BEGIN WORK, so its reply is queued after that of
    // BEGIN WORK.
    if (!read_ahead) replies({second});
    for (const std::string& s : fetch_all()) seen[read_ahead].push_back(s);
  }
  EXPECT_EQ(between[1], between[0]);
  EXPECT_EQ(seen[1], seen[0]);
  // Rows 1, 2 and the NULL of row 3 are served, and the fourth fetch returns the error; rows 4 and
  // 5, which came with it, are not served.
  ASSERT_EQ(seen[0].size(), 4u);
  EXPECT_EQ(seen[0][3].substr(0, 25), "rc -1213 code -1213 errd ");
}

// Each entry breaks one condition of sqli_read_ahead_wanted after the cursor is open and
// read-ahead is on. The first fetch must then send a single FETCH and leave no reply pending.
TEST_F(ReadAheadTest, NoReadAheadWhereServingNeedsMoreThanTheBuffer) {
  struct refused {
    const char* name;
    void (*set)(sqli_statement* cursor, sqli_connection* conn);
  };
  const refused cases[] = {
      {"not asked for", [](sqli_statement* c, sqli_connection*) { c->read_ahead = 0; }},
      {"a TEXT column", [](sqli_statement* c, sqli_connection*) { c->columns[0].type = SQLT_TEXT; }},
      {"OPTMSG", [](sqli_statement*, sqli_connection* conn) { conn->optmsg = 1; }},
  };
  for (const refused& c : cases) {
    TearDown();
    SetUp();
    open_cursor(true);
    c.set(cursor, conn);
    replies({joined(numbered(1, 3), end_reply())});
    int32_t n = 0;
    int16_t indicator = 0;
    sqli_value v{SQLI_H_LONG, 0, &n, &indicator, nullptr, nullptr, 0, 0, nullptr};
    sqli_descriptor d{1, &v, {}, 1};
    // The result is not checked, because a TEXT column does not fit the INTEGER variable; only
    // what was sent matters here.
    sqli_fetch(cursor, nullptr, &d, nullptr, nullptr);
    conn->optmsg = 0;
    EXPECT_EQ(sent_codes(), (std::vector<int>{sqm_stmt_id, sqm_fetch, sqm_end})) << c.name;
    EXPECT_EQ(sqli_busy(), 0) << c.name;
  }
}

// The interrupt applies to the FETCH that is under way, not to rows already received. Rows 2 and 3
// are still served, and -213 is reported by the fourth fetch, the first to need the stopped
// buffer.
TEST_F(ReadAheadTest, AnInterruptWhileTheNextBufferIsAtTheServerStopsIt) {
  open_cursor(true);
  replies({joined(numbered(1, 3), end_reply()), exchange({reply::error(-213)})});
  EXPECT_EQ(fetch(), "rc 0 code 0 errd 0/0 state 00000 1");
  ASSERT_NE(sqli_busy(), 0);
  sqli_interrupt();
  EXPECT_EQ(requests_of(ASF_REQ_INTERRUPT), 1u);
  EXPECT_EQ(fetch().substr(0, 4), "rc 0");
  EXPECT_EQ(fetch().substr(0, 4), "rc 0");
  EXPECT_EQ(fetch().substr(0, 19), "rc -213 code -213 e");
  EXPECT_EQ(sqli_busy(), 0);
}

}  // namespace
