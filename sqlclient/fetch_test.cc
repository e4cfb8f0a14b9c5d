/*
 * Drives the client's fetch calls against a scripted loopback peer and checks the row served, the
 * code returned and the request bytes sent. A test opens a cursor, queues the server's reply and
 * then fetches; the reply has to be queued first, because the call that sends the request also
 * reads the answer. Traffic is measured from a mark: mark() sets it, sent_since reads from it, and
 * sent_codes also moves it on, so a second sent_codes reports just what went out after the first.
 * Between requests the row buffer and the flags held in the cursor decide whether a fetch needs
 * the server at all.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "sqlclient/request_codes_testing.h"
#include "sqlclient/wire.h"
#include "values/values.h"

namespace {

// Most significant byte first, the order of integers in a row: 258 becomes 0, 0, 1, 2. The casts
// keep the low eight bits, so -1 gives four bytes of 255.
byte_vector be32(int32_t v) {
  return {static_cast<unsigned char>(v >> 24), static_cast<unsigned char>(v >> 16),
          static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)};
}

// Rows first..last of one INTEGER column holding the row number.
std::vector<byte_vector> numbered_rows(int first, int last) {
  std::vector<byte_vector> rows;
  for (int i = first; i <= last; ++i) rows.push_back(reply::row(be32(i)));
  return rows;
}

// The parts follow each other with no separator. The tail has to bring whatever ends the reply,
// since rows alone do not end it.
byte_vector joined(const std::vector<byte_vector>& parts, const byte_vector& tail) {
  byte_vector out;
  for (const byte_vector& p : parts) out.insert(out.end(), p.begin(), p.end());
  out.insert(out.end(), tail.begin(), tail.end());
  return out;
}

// A peer at which CTRL-C is typed once the next request's bytes have gone:
// it does what the tool's interrupt handler does at that moment.
struct interrupted_after_send {
  // Static because the association takes a plain function with no context argument. It outlives a
  // test, so it works as a one-shot: the hook clears it before interrupting, and later sends pass
  // through untouched.
  static inline bool armed = false;
  static int request(asf_ctl* ctl, asf_req* req) {
    // The send goes through first, so the interrupt finds a request already on its way; a failed
    // send leaves the hook armed.
    int rc = loopback_request(ctl, req);
    if (rc == 0 && req->type == ASF_REQ_SEND && armed) {
      armed = false;
      if (sqli_busy() != 0) sqli_interrupt();
    }
    return rc;
  }
};

class FetchTest : public StatementPeerTest {
 protected:
  // A cursor "c" declared for a prepared SELECT and opened.
  sqli_statement* open_cursor(const byte_vector& description, int32_t flags = 0) {
    // The description queued here gives the cursor its columns, and with them the row size that
    // decides how many rows fit its buffer.
    stmt = prepared("s", "select a from t", description);
    cursor = sqli_find_statement("c", SQLI_KIND_CURSOR);
    EXPECT_EQ(sqli_declare(cursor, "c", stmt, flags), 0);
    replies({exchange({})});
    EXPECT_EQ(sqli_open(cursor, nullptr, nullptr, nullptr, 0, 0), 0);
    // Leaves the traffic of prepare and open behind the mark, so that tests see the bytes of their
    // fetches alone.
    mark();
    return cursor;
  }
  sqli_statement* open_numbered(int32_t flags = 0) {
    // The 7 is the statement number the server assigns; it comes back after the 4 in each expected
    // request.
    return open_cursor(exchange({reply::describe(SQLI_TYPE_SELECT, 7, {{SQLT_INTEGER, 4, "a"}})}),
                       flags);
  }
  // FETCH into one INTEGER; the row number served, or the code.
  int fetch_number(int32_t direction = SQLI_FETCH_NEXT, int32_t position = 0) {
    // Starts at 0, a number no test row has, so a fetch that returns 0 without storing anything
    // shows up as a wrong row.
    int32_t n = 0;
    sqli_value v{SQLI_H_LONG, 0, &n, nullptr, nullptr, nullptr, 0, 0, nullptr};
    sqli_descriptor d{1, &v, {}, 1};
    sqli_fetch_spec spec{position, direction, 0};
    int rc = sqli_fetch(cursor, nullptr, &d, nullptr, &spec);
    return rc == 0 ? n : rc;
  }
  // A scroll reply of rows first..last.
  static byte_vector scroll_rows(int first, int last) {
    // The position of the first row comes after the rows. It tells the client where the batch
    // lies: rows 25 to 44 are followed by 25, so a later ABSOLUTE 30 could be found in the buffer.
    return joined(numbered_rows(first, last), wire().s(sqr_row_position).l(first).s(sqr_end));
  }
  static byte_vector scroll_request(int direction, int32_t position) {
    return wire().s(4, 7).s(23, direction).l(position).s(4096, 12);
  }
  sqli_statement* stmt = nullptr;
  sqli_statement* cursor = nullptr;
};

// 25 rows of 100 bytes take 2500 of the 4096 bytes, so one request brings them all. The completion
// in the same reply is remembered, and the 26th fetch reports the end from it.
TEST_F(FetchTest, OneRequestFillsTheBufferAndCompletionAnswersWithoutTraffic) {
  open_cursor(exchange({reply::describe(SQLI_TYPE_SELECT, 7, {{SQLT_CHAR, 100, "c"}})}));
  EXPECT_EQ(cursor->buffer_size, 4096);
  std::vector<byte_vector> rows;
  for (int i = 0; i < 25; ++i) rows.push_back(reply::row(byte_vector(100, 'a' + i)));
  replies({joined(rows, exchange({reply::done(25)}))});
  // 100 characters and the terminator.
  char text[101];
  sqli_value v{SQLI_H_STRING, 101, text, nullptr, nullptr, nullptr, 0, 0, nullptr};
  sqli_descriptor d{1, &v, {}, 1};
  for (int i = 0; i < 25; ++i) {
    ASSERT_EQ(sqli_fetch(cursor, nullptr, &d, nullptr, nullptr), 0) << i;
    EXPECT_EQ(text[0], 'a' + i);
    EXPECT_EQ(std::strlen(text), 100u);
  }
  EXPECT_EQ(sent_since(mark_), byte_vector(wire().s(4, 7).s(9, 4096).s(12)));
  mark();
  EXPECT_EQ(sqli_fetch(cursor, nullptr, &d, nullptr, nullptr), SQLI_NOTFOUND);
  EXPECT_EQ(sqli_ca.code, SQLI_NOTFOUND);
  EXPECT_TRUE(sent_codes().empty());
}

// 40 rows of 100 bytes fit in 4096; the 41st would need 4100. The fetch fails and the connection
// goes too, both as the current one and from the list of named ones.
TEST_F(FetchTest, AReplyWithMoreRowsThanTheBufferHoldsDropsTheConnection) {
  open_cursor(exchange({reply::describe(SQLI_TYPE_SELECT, 7, {{SQLT_CHAR, 100, "c"}})}));
  std::vector<byte_vector> rows;
  for (int i = 0; i < 41; ++i) rows.push_back(reply::row(byte_vector(100, 'r')));
  replies({joined(rows, exchange({reply::done(41)}))});
  char text[101];
  sqli_value v{SQLI_H_STRING, 101, text, nullptr, nullptr, nullptr, 0, 0, nullptr};
  sqli_descriptor d{1, &v, {}, 1};
  EXPECT_EQ(sqli_fetch(cursor, nullptr, &d, nullptr, nullptr), -408);
  EXPECT_EQ(state->current, nullptr);
  EXPECT_EQ(sqli_named_connections, nullptr);
}

TEST_F(FetchTest, EachBatchIsAskedForWhenTheBufferIsEmpty) {
  open_numbered();
  // This reply ends without a completion, so the cursor is not finished after row 2 and the third
  // fetch has to ask again.
  replies({joined(numbered_rows(1, 2), end_reply())});
  EXPECT_EQ(fetch_number(), 1);
  EXPECT_EQ(fetch_number(), 2);
  replies({joined(numbered_rows(3, 3), exchange({reply::done(3)}))});
  EXPECT_EQ(fetch_number(), 3);
  EXPECT_EQ(sent_codes(), (std::vector<int>{4, 9, 12, 4, 9, 12}));
  EXPECT_EQ(fetch_number(), SQLI_NOTFOUND);
  EXPECT_TRUE(sent_codes().empty());
  replies({exchange({reply::error(-244, -107)})});
  // The completion of row 3 would answer this fetch locally. Clearing the flag sends it to the
  // server, where the queued error is waiting.
  cursor->flags &= static_cast<uint16_t>(~SQLI_STMT_COMPLETE);
  EXPECT_EQ(fetch_number(), -244);
  EXPECT_EQ(sqli_ca.errd[1], -107);
}

TEST_F(FetchTest, RefusedFetches) {
  open_numbered();
  // The cursor was declared without the scroll flag, so it can move forward only.
  EXPECT_EQ(fetch_number(SQLI_FETCH_PREVIOUS), -482);
  int32_t n = 0;
  sqli_value v{SQLI_H_LONG, 0, &n, nullptr, nullptr, nullptr, 0, 0, nullptr};
  sqli_descriptor d{1, &v, {}, 1};
  // A descriptor and a descriptor name in the same call.
  EXPECT_EQ(sqli_fetch(cursor, nullptr, &d, "sqlda", nullptr), -469);
  EXPECT_EQ(sqli_fetch(nullptr, nullptr, &d, nullptr, nullptr), -404);
  cursor->type = SQLI_TYPE_INSERT;
  EXPECT_EQ(sqli_fetch(cursor, nullptr, &d, nullptr, nullptr), -488);
  // Restored so that the next call gets past the type check and fails on the missing open flag
  // instead.
  cursor->type = SQLI_TYPE_SELECT;
  cursor->flags &= static_cast<uint16_t>(~SQLI_STMT_OPEN);
  EXPECT_EQ(sqli_fetch(cursor, nullptr, &d, nullptr, nullptr), -400);
  // Covers all five refusals above: each is decided before anything is sent.
  EXPECT_TRUE(sent_codes().empty());
}

TEST_F(FetchTest, ScrollPositionsInsideAndOutsideTheBuffer) {
  struct row {
    const char* name;
    int before;  // rows served (NEXT) from a buffer of rows 1..20 first
    int32_t direction;
    int32_t position;
    byte_vector request;  // empty: no traffic
    byte_vector reply;
    int served;  // the row number, or the code
  };
  // With rows 1 to 20 buffered and row 10 current, a target is worked out first and then looked
  // for in the buffer. RELATIVE 15 means row 25, which is outside, so it goes out as ABSOLUTE 25;
  // RELATIVE -10 means row 0, which cannot exist, so the answer is not found without traffic. LAST
  // goes to the server even with rows buffered, as the client cannot know the last row's number.
  const row cases[] = {
      {"RELATIVE -1 from row 10", 10, SQLI_FETCH_RELATIVE, -1, {}, {}, 9},
      {"RELATIVE 0 is the current row", 10, SQLI_FETCH_RELATIVE, 0, {}, {}, 10},
      {"RELATIVE 15 from row 10", 10, SQLI_FETCH_RELATIVE, 15,
       scroll_request(SQLI_FETCH_ABSOLUTE, 25), scroll_rows(25, 44), 25},
      {"RELATIVE -10 from row 10 is before the first",
       10,
       SQLI_FETCH_RELATIVE,
       -10,
       {},
       {},
       SQLI_NOTFOUND},
      {"ABSOLUTE inside", 10, SQLI_FETCH_ABSOLUTE, 3, {}, {}, 3},
      {"ABSOLUTE the last buffered", 10, SQLI_FETCH_ABSOLUTE, 20, {}, {}, 20},
      {"ABSOLUTE outside", 10, SQLI_FETCH_ABSOLUTE, 30, scroll_request(SQLI_FETCH_ABSOLUTE, 30),
       scroll_rows(30, 49), 30},
      {"ABSOLUTE 0", 10, SQLI_FETCH_ABSOLUTE, 0, {}, {}, SQLI_NOTFOUND},
      {"FIRST", 10, SQLI_FETCH_FIRST, 0, {}, {}, 1},
      {"LAST", 10, SQLI_FETCH_LAST, 0, scroll_request(SQLI_FETCH_LAST, 0), scroll_rows(90, 90), 90},
      {"CURRENT", 10, SQLI_FETCH_CURRENT, 0, {}, {}, 10},
      {"PREVIOUS", 10, SQLI_FETCH_PREVIOUS, 0, {}, {}, 9},
      {"NEXT", 10, SQLI_FETCH_NEXT, 0, {}, {}, 11},
      {"NEXT past the buffer", 20, SQLI_FETCH_NEXT, 0, scroll_request(SQLI_FETCH_NEXT, 0),
       scroll_rows(21, 21), 21},
      {"NEXT without more rows", 20, SQLI_FETCH_NEXT, 0, scroll_request(SQLI_FETCH_NEXT, 0),
       end_reply(), SQLI_NOTFOUND},
      {"PREVIOUS right after the first row", 1, SQLI_FETCH_PREVIOUS, 0, {}, {}, SQLI_NOTFOUND},
      {"CURRENT before any row", 0, SQLI_FETCH_CURRENT, 0, {}, {}, -423},
      {"an unknown direction serves the next row", 10, 9, 0, {}, {}, 11},
  };
  for (const row& c : cases) {
    // Each case gets a fresh connection. The framework's own SetUp and TearDown pair with the
    // first TearDown and the last SetUp here.
    TearDown();
    SetUp();
    open_numbered(SQLI_DECLARE_SCROLL);
    if (c.before > 0) {
      replies({scroll_rows(1, 20)});
      for (int i = 1; i <= c.before; ++i) ASSERT_EQ(fetch_number(), i) << c.name;
      mark();
    }
    // A reply is queued just for cases that send a request; otherwise nothing would read it.
    if (!c.reply.empty()) replies({c.reply});
    EXPECT_EQ(fetch_number(c.direction, c.position), c.served) << c.name;
    EXPECT_EQ(sent_since(mark_), c.request) << c.name;
  }
}

// Row 21 is the first of the buffer 21 to 40, so PREVIOUS needs an earlier batch. Rows 11 to 20
// arrive and the wanted one is the last, 20, not the first as for other directions. After that 19
// and 20 come from the buffer.
TEST_F(FetchTest, PreviousAtTheStartOfALaterBatchServesTheLastRowReceived) {
  open_numbered(SQLI_DECLARE_SCROLL);
  replies({scroll_rows(1, 20)});
  for (int i = 1; i <= 20; ++i) ASSERT_EQ(fetch_number(), i);
  replies({scroll_rows(21, 40)});
  EXPECT_EQ(fetch_number(), 21);
  mark();
  replies({scroll_rows(11, 20)});
  EXPECT_EQ(fetch_number(SQLI_FETCH_PREVIOUS), 20);
  EXPECT_EQ(sent_since(mark_), scroll_request(SQLI_FETCH_PREVIOUS, 0));
  mark();
  EXPECT_EQ(fetch_number(SQLI_FETCH_PREVIOUS), 19);
  EXPECT_EQ(fetch_number(SQLI_FETCH_NEXT), 20);
  EXPECT_TRUE(sent_codes().empty());
}

// A refused scroll fetch whose reply described the cursor anew left it the
// rows of its old row buffer, which the description had freed: the next
// fetch goes to the server instead.
TEST_F(FetchTest, ARefusedScrollFetchThatDescribedTheCursorAnewKeepsNoRows) {
  open_numbered(SQLI_DECLARE_SCROLL);
  replies({scroll_rows(1, 20)});
  for (int i = 1; i <= 10; ++i) ASSERT_EQ(fetch_number(), i);
  // The new description comes ahead of the error, so it has taken effect by the time the fetch is
  // refused.
  replies({exchange({reply::describe(SQLI_TYPE_SELECT, 7, {{SQLT_INTEGER, 4, "a"}}),
                     reply::error(-1213, -101)})});
  EXPECT_EQ(fetch_number(SQLI_FETCH_ABSOLUTE, 30), -1213);
  mark();
  replies({scroll_rows(31, 31)});
  // Rows 11 to 20 were still unserved before the refusal; an 11 here would mean they had been
  // kept.
  EXPECT_EQ(fetch_number(SQLI_FETCH_NEXT), 31);
  EXPECT_EQ(sent_since(mark_), scroll_request(SQLI_FETCH_NEXT, 0));
}

TEST_F(FetchTest, AScrollPositionFromAPositionValue) {
  open_numbered(SQLI_DECLARE_SCROLL);
  replies({scroll_rows(1, 20)});
  ASSERT_EQ(fetch_number(), 1);
  mark();
  char text[] = "7";
  sqli_value p{SQLI_H_STRING, 2, text, nullptr, nullptr, nullptr, 0, 0, nullptr};
  sqli_descriptor positions{1, &p, {}, 1};
  int32_t n = 0;
  sqli_value v{SQLI_H_LONG, 0, &n, nullptr, nullptr, nullptr, 0, 0, nullptr};
  sqli_descriptor d{1, &v, {}, 1};
  // The 99 must lose to the position value: "7" is converted to a number and row 7 is in the
  // buffer, while 99 would have caused a request.
  sqli_fetch_spec spec{99, SQLI_FETCH_ABSOLUTE, 0};
  EXPECT_EQ(sqli_fetch(cursor, &positions, &d, nullptr, &spec), 0);
  EXPECT_EQ(n, 7);
  EXPECT_TRUE(sent_codes().empty());
}

TEST_F(FetchTest, TheFirstFetchUnderOptofcCarriesTheOpen) {
  // Set before the open, which then sends nothing. open_cursor is not used because it queues a
  // reply for the open, and no request would be there to take it.
  conn->optofc = 1;
  stmt = prepared("s", "select a from t", select_of_one_integer());
  cursor = sqli_find_statement("c", SQLI_KIND_CURSOR);
  ASSERT_EQ(sqli_declare(cursor, "c", stmt, 0), 0);
  mark();
  EXPECT_EQ(sqli_open(cursor, nullptr, nullptr, nullptr, 0, 0), 0);
  EXPECT_TRUE(sent_codes().empty()) << "the open waits for the first fetch";
  replies({joined(numbered_rows(1, 1), exchange({reply::done(1), wire().s(sqr_closed)}))});
  EXPECT_EQ(fetch_number(), 1);
  // The codes 4, 3, 6 are the open and 4, 9, 12 the fetch, sent together and answered by one
  // reply.
  EXPECT_EQ(sent_codes(), (std::vector<int>{4, 3, 6, 4, 9, 12}));
  EXPECT_EQ(cursor->deferred_open, 2);
  EXPECT_EQ(fetch_number(), SQLI_NOTFOUND);
  EXPECT_EQ(cursor->deferred_open, 3);
  EXPECT_TRUE(sent_codes().empty());
}

// Deferring starts with sqli_open, not with the declaration, so a fetch without it is refused as
// on any closed cursor.
TEST_F(FetchTest, AnOptofcCursorThatWasNeverOpenedIsNotOpen) {
  conn->optofc = 1;
  stmt = prepared("s", "select a from t", select_of_one_integer());
  cursor = sqli_find_statement("c", SQLI_KIND_CURSOR);
  ASSERT_EQ(sqli_declare(cursor, "c", stmt, 0), 0);
  EXPECT_EQ(fetch_number(), -400);
}

TEST_F(FetchTest, AnInterruptOnceTheFetchHasGoneReachesTheServer) {
  open_numbered();
  replies({exchange({reply::error(-213)})});
  // Armed after the open, so the send it catches is the fetch's.
  interrupted_after_send::armed = true;
  sqli_test_set_assoc(interrupted_after_send::request, nullptr);
  int rc = fetch_number();
  // Put back before the checks, so that teardown runs over the plain loopback.
  sqli_test_set_assoc(loopback_request, nullptr);
  EXPECT_FALSE(interrupted_after_send::armed);
  EXPECT_EQ(requests_of(ASF_REQ_INTERRUPT), 1u);
  // The interrupt does not end the call: the fetch still reads the reply and returns the server's
  // code.
  EXPECT_EQ(rc, -213);
  EXPECT_EQ(sent_codes(), (std::vector<int>{4, 9, 12}));
}

// Rows read from receive buffers of many sizes, so that a row's words and
// bytes are now whole in the buffer and now across its end: the values and
// warning characters of rows of an odd size, each with its pad byte, are
// those read from one large buffer.
class FetchRowsAcrossBuffersTest : public FetchTest, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    // Has to come before the base SetUp, which then runs with this size.
    config.buffer_size = GetParam();
    FetchTest::SetUp();
  }
};

TEST_P(FetchRowsAcrossBuffersTest, RowsAndTheirWarningsAreReadWhole) {
  open_cursor(exchange({reply::describe(SQLI_TYPE_SELECT, 7, {{SQLT_CHAR, 3, "c"}})}));
  byte_vector rows;
  for (int i = 0; i < 9; ++i) {
    wire w;
    // A row is three words, three characters and a pad byte, 10 bytes in all. The fifth row alone
    // carries warning bits.
    w.s(sqr_row, i == 4 ? 0x05 : 0, 3);
    w.b({'a' + i, 'b' + i, 'c' + i, 0});
    rows.insert(rows.end(), w.bytes.begin(), w.bytes.end());
  }
  replies({joined({rows}, exchange({reply::done(9)}))});
  char text[4];
  sqli_value v{SQLI_H_STRING, 4, text, nullptr, nullptr, nullptr, 0, 0, nullptr};
  sqli_descriptor d{1, &v, {}, 1};
  for (int i = 0; i < 9; ++i) {
    ASSERT_EQ(sqli_fetch(cursor, nullptr, &d, nullptr, nullptr), 0) << i;
    EXPECT_EQ(std::string(text), std::string({static_cast<char>('a' + i),
                                              static_cast<char>('b' + i),
                                              static_cast<char>('c' + i)}));
    // The batch is read at the first fetch: its rows' warnings are that call's.
    if (i == 0) {
      // 0x05 has bits 0 and 2 set, which show as W in places 1 and 3; place 0 is W when there is
      // any warning.
      EXPECT_EQ(std::string(sqli_ca.warn, 8), "WW W    ");
    }
  }
  EXPECT_EQ(sqli_fetch(cursor, nullptr, &d, nullptr, nullptr), SQLI_NOTFOUND);
  EXPECT_EQ(sqli_ca.code, SQLI_NOTFOUND);
}

// Rows are 10 bytes long, so a 5-byte buffer cuts each one at the same points, through the length
// word, while sizes such as 7 move the cut from row to row. 4096 holds the whole batch and is the
// uncut case.
INSTANTIATE_TEST_SUITE_P(BufferSizes, FetchRowsAcrossBuffersTest,
                         ::testing::Values(5, 6, 7, 8, 9, 11, 4096));

}  // namespace
