/*
 * Drives sqli_put against a scripted loopback peer and checks both the bytes sent and the cursor
 * record afterwards. Each test builds an insert_cursor whose record points at its own column table
 * and row buffer, describes host variables with sqli_value and sqli_descriptor, and takes a mark
 * in the sent bytes before putting rows. A put converts the host values into the row buffer. A
 * full buffer, a large object or a failing row sends what has gathered as one message. Replies
 * have to be scripted before the call that sends, because that same call normally reads the
 * answer. The last test covers cursors that leave the reply unread until later.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "sqlclient/host_values_testing.h"
#include "sqlclient/wire.h"
#include "values/conversion_testing.h"
#include "values/values.h"

namespace {

// The first of the three numbers is the row count, which ends up in errd[2]; the zero after
// sqr_done is the warning word, so the reply raises no warning.
byte_vector done_reply(int32_t rows) { return wire().s(sqr_done, 0).l(rows, 0, 0).s(sqr_end); }

// An open insert cursor with its own buffer.
struct insert_cursor {
  std::vector<sqli_column> columns;
  std::vector<unsigned char> buffer;
  sqli_statement record{};
  // The record keeps raw pointers into the two vectors of this object, so a copy of the struct
  // would still point at the storage of the original.
  insert_cursor(std::initializer_list<std::pair<int, int>> cols, int16_t buffer_size = 4096) {
    int16_t offset = 0;
    for (auto [type, length] : cols) {
      sqli_column c{};
      c.type = static_cast<int16_t>(type);
      c.length = static_cast<int16_t>(length);
      c.row_offset = offset;
      // Columns are packed without alignment: an INTEGER and a CHAR(3) land at offsets 0 and 4 and
      // give a row size of 7.
      offset = static_cast<int16_t>(offset + sqltype_column_size(type, length));
      columns.push_back(c);
    }
    record.type = 6;
    record.id = 5;
    record.flags = SQLI_STMT_OPEN;
    // Taken only after the loop, since push_back may move the elements while the vector grows.
    record.columns = columns.data();
    record.column_count = static_cast<int16_t>(columns.size());
    record.row_size = offset;
    // Without columns the row size is 0: the division below must not run, and the record is left
    // with a null buffer and a row count of 0.
    if (offset > 0) {
      buffer.assign(static_cast<size_t>(buffer_size), 0);
      record.row_buffer = buffer.data();
      record.buffer_size = buffer_size;
      // For an insert this field counts the rows that still fit, so it starts at the capacity:
      // 4096 / 7 = 585.
      record.rows = static_cast<int16_t>(buffer_size / offset);
    }
    record.position = record.row_buffer;
  }
};

using PutRowsTest = BareConnectionTest;

TEST_F(PutRowsTest, RowsAreBufferedPackedAndFlushedAsOneMessage) {
  insert_cursor c({{SQLT_INTEGER, 4}, {SQLT_CHAR, 3}});
  int32_t n = 1;
  char text[] = "ab";
  int16_t ind = 0;
  sqli_value v[2]{};
  v[0] = {SQLI_H_LONG, 0, &n, nullptr, nullptr, nullptr, 0, 0, nullptr};
  v[1] = {SQLI_H_STRING, 3, text, &ind, nullptr, nullptr, 0, 0, nullptr};
  sqli_descriptor d{2, v, {}, 2};
  size_t mark = loopback_sent().size();
  EXPECT_EQ(sqli_put(&c.record, &d, nullptr), 0);
  // The same host variables are changed between the puts. The first row comes out right only if
  // sqli_put has converted the values by the time it returns, not kept pointers to them.
  n = 2;
  ind = -1;
  EXPECT_EQ(sqli_put(&c.record, &d, nullptr), 0);
  EXPECT_TRUE(sent_since(mark).empty()) << "rows stay buffered";
  // Two of the 585 free places are used, which leaves 583.
  EXPECT_EQ(c.record.rows, 4096 / 7 - 2);

  loopback_reply_on_send(done_reply(2));
  sqli_begin_request(state);
  sqli_flush_inserts(&c.record, state);
  sqli_read_reply(&c.record, 0, state);
  EXPECT_EQ(sqli_ca.code, 0);
  EXPECT_EQ(sqli_ca.errd[2], 2);
  // The message names statement id 5, then the row size 7 and the count 2. Each 7-byte row is
  // followed by a zero byte that makes it even, although the announced size stays 7. The CHAR
  // value "ab" is padded with a blank, and the NULL CHAR is a zero byte followed by blanks.
  EXPECT_EQ(sent_since(mark), byte_vector(wire()
                                              .s(4, 5)
                                              .s(17, 7, 2)
                                              .b({0, 0, 0, 1, 'a', 'b', ' ', 0})
                                              .b({0, 0, 0, 2, 0, ' ', ' ', 0})
                                              .s(12)));
  // A flush rewinds the record, so the next put starts at the front of the buffer with all 585
  // places free again.
  EXPECT_EQ(c.record.position, c.record.row_buffer);
  EXPECT_EQ(c.record.rows, 4096 / 7);
}

TEST_F(PutRowsTest, AFullBufferIsFlushedByThePutThatFillsIt) {
  // 300 / 100 gives room for three rows, so the third put below is the one that has to send.
  insert_cursor c({{SQLT_CHAR, 100}}, 300);
  char text[] = "x";
  sqli_value v{SQLI_H_STRING, 2, text, nullptr, nullptr, nullptr, 0, 0, nullptr};
  sqli_descriptor d{1, &v, {}, 1};
  size_t mark = loopback_sent().size();
  EXPECT_EQ(sqli_put(&c.record, &d, nullptr), 0);
  EXPECT_EQ(sqli_put(&c.record, &d, nullptr), 0);
  EXPECT_TRUE(sent_since(mark).empty());
  loopback_reply_on_send(done_reply(3));
  EXPECT_EQ(sqli_put(&c.record, &d, nullptr), 0);
  byte_vector sent = sent_since(mark);
  // Statement code and id take 4 bytes, the put header 6, the three rows 300 and the closing code
  // 2, together 312. The comparison below starts at byte 4 to pick out the header.
  ASSERT_EQ(sent.size(), 2u + 2u + 6u + 300u + 2u);
  EXPECT_EQ(byte_vector(sent.begin() + 4, sent.begin() + 10), wire().s(17, 100, 3).bytes);
  EXPECT_EQ(c.record.rows, 3);
}

// With a row size of 0 there is no buffer to run full. The rows field then counts up from 0
// instead of down, and the flush comes when it reaches the largest int16_t, before it could
// overflow.
TEST_F(PutRowsTest, WithoutARowSizeTheCountGoesOutAt32767) {
  insert_cursor c({});
  sqli_descriptor none{0, nullptr, {}, 0};
  size_t mark = loopback_sent().size();
  // ASSERT stops at the first failing put, where EXPECT could report the same failure 32,766
  // times.
  for (int i = 0; i < 32766; ++i) ASSERT_EQ(sqli_put(&c.record, &none, nullptr), 0);
  EXPECT_TRUE(sent_since(mark).empty());
  EXPECT_EQ(c.record.rows, 32766);
  loopback_reply_on_send(done_reply(32767));
  EXPECT_EQ(sqli_put(&c.record, &none, nullptr), 0);
  // The header carries size 0 and the count 32,767, and no row bytes follow it.
  EXPECT_EQ(sent_since(mark), byte_vector(wire().s(4, 5).s(17, 0, 32767).s(12)));
  EXPECT_EQ(c.record.rows, 0);
}

TEST_F(PutRowsTest, ALargeObjectFlushesTheBufferAtOnce) {
  // The BYTE column takes 56 bytes in the row for its descriptor, which makes the row size 4 + 56
  // = 60.
  insert_cursor c({{SQLT_INTEGER, 4}, {SQLT_BYTE, 56}});
  int32_t n = 1;
  blob_locator loc{};
  // A locator carries its own NULL mark, so the sqli_value for it needs no indicator pointer.
  loc.indicator = -1;
  loc.column_type = SQLT_BYTE;
  sqli_value v[2]{};
  v[0] = {SQLI_H_LONG, 0, &n, nullptr, nullptr, nullptr, 0, 0, nullptr};
  v[1] = {SQLI_H_LOCATOR, 64, &loc, nullptr, nullptr, nullptr, 0, 0, nullptr};
  sqli_descriptor d{2, v, {}, 2};
  size_t mark = loopback_sent().size();
  EXPECT_EQ(sqli_put(&c.record, &d, nullptr), 0);
  EXPECT_TRUE(sent_since(mark).empty()) << "a NULL large object stays buffered";

  n = 2;
  char bytes[] = "abc";
  loc.kind = BLOB_LOC_MEMORY;
  loc.indicator = 0;
  loc.buffer = bytes;
  loc.buffer_size = 3;
  loc.size = 3;
  loc.open_flags = BLOB_OPEN_DESC_FLAG;
  // The reply counts two rows because the buffered NULL row goes out in the same message as the
  // row with data.
  loopback_reply_on_send(done_reply(2));
  EXPECT_EQ(sqli_put(&c.record, &d, nullptr), 0);
  // The two descriptors differ only in byte 35, which holds 1 for the NULL object and 0x10 for the
  // one whose bytes are sent.
  byte_vector null_desc(56, 0);
  null_desc[35] = 1;
  byte_vector sent_desc(56, 0);
  sent_desc[35] = 0x10;
  wire expected;
  expected.s(4, 5).s(17, 60, 2).l(1);
  expected.bytes.insert(expected.bytes.end(), null_desc.begin(), null_desc.end());
  expected.l(2);
  expected.bytes.insert(expected.bytes.end(), sent_desc.begin(), sent_desc.end());
  // The object's bytes come after both rows, not inside them: a 39 with the three bytes, then a 39
  // of length 0 that ends the object, and only then the code that closes the message.
  expected.s(39).text("abc").s(39, 0).s(12);
  EXPECT_EQ(sent_since(mark), expected.bytes);
  EXPECT_EQ(c.record.position, c.record.row_buffer);
}

TEST_F(PutRowsTest, ATextThatGrowsPastAHostLengthIsCutByItsColumn) {
  // Latin-1 0x80 becomes three bytes in the database: "ab" and 11,000 of
  // them pass 32,767 bytes, so the column of 32,767 holds "ab" and 10,921
  // whole characters.
  lctest::test_cv to_utf8{lctest::latin1_to_utf8, 3.0f};
  // The converter is a global. An ASSERT inside the loop would return before the restore at the
  // end and leave it set for later tests.
  zm_cv* saved = conv_client_to_db;
  conv_client_to_db = to_utf8.get();
  std::string text = "ab" + std::string(11000, '\x80');
  for (int16_t h : {SQLI_H_FIXCHAR, SQLI_H_STRING}) {
    // Buffer and row are both 32,767 bytes, so a single put fills the buffer and flushes it at
    // once.
    insert_cursor c({{SQLT_CHAR, 32767}}, 32767);
    int16_t ind = 0;
    sqli_value v{h, static_cast<int16_t>(text.size()), text.data(), &ind, nullptr, nullptr, 0, 0,
                 nullptr};
    sqli_descriptor d{1, &v, {}, 1};
    loopback_reply_on_send(done_reply(1));
    sqli_begin_request(state);
    EXPECT_EQ(sqli_put(&c.record, &d, nullptr), 0) << h;
    std::string expected = "ab";
    for (int i = 0; i < 10921; ++i) expected += "\xE2\x82\xAC";
    // After "ab" 32,765 bytes remain. 10,921 characters of three bytes use 32,763 of them, and the
    // last two are too few for another character and become blanks.
    expected += "  ";
    // The row is read from the buffer after the flush, which rewinds the position but leaves the
    // bytes in place.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(c.buffer.data()), 32767), expected) << h;
  }
  conv_client_to_db = saved;
}

TEST_F(PutRowsTest, RefusedPuts) {
  insert_cursor c({{SQLT_INTEGER, 4}, {SQLT_INTEGER, 4}});
  int32_t n = 1;
  sqli_value v[2]{};
  v[0] = {SQLI_H_LONG, 0, &n, nullptr, nullptr, nullptr, 0, 0, nullptr};
  v[1] = {SQLI_H_LONG, 0, &n, nullptr, nullptr, nullptr, 0, 0, nullptr};
  sqli_descriptor d{2, v, {}, 2};
  // Offers one value for two columns, the mismatch used below to make a row fail.
  sqli_descriptor one{1, v, {}, 1};
  EXPECT_EQ(sqli_put(nullptr, &d, nullptr), -414);
  // A third argument that is not null is refused here although the descriptor itself is valid.
  EXPECT_EQ(sqli_put(&c.record, &d, "sqlda"), -469);
  c.record.flags = 0;
  EXPECT_EQ(sqli_put(&c.record, &d, nullptr), -413);
  c.record.flags = SQLI_STMT_OPEN;
  c.record.type = 2;
  // The record is open again at this point, so the type alone causes the refusal.
  EXPECT_EQ(sqli_put(&c.record, &d, nullptr), -488);
  c.record.type = 6;
  EXPECT_EQ(sqli_put(&c.record, nullptr, nullptr), -418);

  // A failing row flushes the rows before it and reports them in errd[2].
  EXPECT_EQ(sqli_put(&c.record, &d, nullptr), 0);
  EXPECT_EQ(sqli_put(&c.record, &d, nullptr), 0);
  loopback_reply_on_send(done_reply(2));
  size_t mark = loopback_sent().size();
  // The call returns the error of the bad row, while errd[2] keeps the count from the flush it
  // triggered. Both facts have to survive together.
  EXPECT_EQ(sqli_put(&c.record, &one, nullptr), -418);
  EXPECT_EQ(sqli_ca.errd[2], 2);
  // The four ones are two rows of two INTEGERs; rows of 8 bytes are already even and get no extra
  // byte.
  EXPECT_EQ(sent_since(mark), byte_vector(wire().s(4, 5).s(17, 8, 2).l(1, 1, 1, 1).s(12)));
  v[1].data = nullptr;
  EXPECT_EQ(sqli_put(&c.record, &d, nullptr), -419);
  // The flush above emptied the buffer, so this failure has no earlier rows to send and needs no
  // scripted reply.
  EXPECT_EQ(sqli_ca.errd[2], 0);
  EXPECT_EQ(c.record.position, c.record.row_buffer) << "nothing of the failed row stays";
  // The data pointer of the second value is still null here; only the indicator turns the refusal
  // into a NULL.
  int16_t minus_one = -1;
  v[1].indicator = &minus_one;
  EXPECT_EQ(sqli_put(&c.record, &d, nullptr), 0) << "a NULL needs no data";
}

// A cursor whose puts go on without waiting sends the bytes of one that
// waits; the reply of a full buffer is read only before the next message,
// and its outcome is that call's: after a refused row nothing more goes out
// and the rows PUT since are dropped.
TEST_F(PutRowsTest, APutLeftBehindIsReadBeforeTheNextMessage) {
  // Row count 1, then SQL code -239, second code -100, offset 0 and an empty text: one row was
  // stored before the error.
  const byte_vector refused =
      wire().s(sqr_error_rows).l(1).s(-239, -100, 0).text("").s(sqr_end);
  char text[] = "x";
  sqli_value v{SQLI_H_STRING, 2, text, nullptr, nullptr, nullptr, 0, 0, nullptr};
  sqli_value null_value{SQLI_H_STRING, 2, nullptr, nullptr, nullptr, nullptr, 0, 0, nullptr};
  sqli_descriptor d{1, &v, {}, 1};
  sqli_descriptor bad{1, &null_value, {}, 1};
  // Builds the whole message expected for a number of rows, each an "x" padded with blanks to 100
  // bytes.
  auto buffer = [](int16_t rows) {
    wire w;
    w.s(4, 5).s(17, 100, rows);
    for (int i = 0; i < rows; ++i) w.raw("x" + std::string(99, ' '));
    return w.s(12).bytes;
  };
  // One way of reaching the reply that was left behind, with what the call is expected to return
  // and send.
  struct reader {
    const char* name;
    int (*call)(sqli_statement* cursor, const sqli_descriptor* row, const sqli_descriptor* bad);
    byte_vector (*reply)();  // of what the call sends once the reply has been read
    int32_t code;            // with the first buffer's reply accepted
    int32_t rows;
    int16_t flushed;         // rows the call sends after that reply
  };
  const reader readers[] = {
      {"the put that fills the next buffer",
       [](sqli_statement* c, const sqli_descriptor* row, const sqli_descriptor*) {
         // Two rows are already waiting when this runs, so its row is the third and sends a full
         // buffer. The reply to that second message is again left behind, so errd[2] is the 3 of
         // the first.
         return sqli_put(c, row, nullptr);
       },
       [] { return done_reply(3); }, 0, 3, 3},
      {"a refused value", [](sqli_statement* c, const sqli_descriptor*, const sqli_descriptor* b) {
         // The value has neither data nor an indicator, hence -419. The two waiting rows are
         // flushed first, and errd[2] adds both replies: 3 + 2 = 5.
         return sqli_put(c, b, nullptr);
       },
       [] { return done_reply(2); }, -419, 5, 2},
      {"the read of the reply", [](sqli_statement*, const sqli_descriptor*,
                                   const sqli_descriptor*) { return sqli_read_put_behind(); },
       [] { return byte_vector(); }, 0, 3, 0},
  };
  for (const reader& r : readers) {
    for (bool accepted : {true, false}) {
      SCOPED_TRACE(std::string(r.name) + (accepted ? ", accepted" : ", refused"));
      insert_cursor c({{SQLT_CHAR, 100}}, 300);
      sqli_cursor_put_behind(&c.record);
      size_t mark = loopback_sent().size();
      int32_t reads = loopback_recv_count();
      loopback_reply_on_send(accepted ? done_reply(3) : refused);
      for (int i = 0; i < 3; ++i) ASSERT_EQ(sqli_put(&c.record, &d, nullptr), 0);
      // Nothing has been read yet, so the call that sent the rows cannot report a count for them.
      EXPECT_EQ(sqli_ca.errd[2], 0);
      EXPECT_EQ(sent_since(mark), buffer(3));
      EXPECT_EQ(loopback_recv_count(), reads) << "the reply waits";
      EXPECT_EQ(sqli_busy(), 0) << "nothing that the caller waits for runs";
      // An interrupt now would end the put that the server runs on its own.
      size_t interrupts = requests_of(ASF_REQ_INTERRUPT);
      EXPECT_EQ(sqli_interrupt(), 0);
      EXPECT_EQ(requests_of(ASF_REQ_INTERRUPT), interrupts);
      for (int i = 0; i < 2; ++i) ASSERT_EQ(sqli_put(&c.record, &d, nullptr), 0);
      EXPECT_EQ(sent_since(mark), buffer(3)) << "the next rows are buffered";

      byte_vector then = r.reply();
      // Scripted only where a second message will go out; in the other cases nothing is sent that
      // could use it up.
      if (accepted && !then.empty()) loopback_reply_on_send(then);
      int rc = r.call(&c.record, &d, &bad);
      byte_vector expected = buffer(3);
      if (accepted) {
        EXPECT_EQ(rc, r.code);
        EXPECT_EQ(sqli_ca.errd[2], r.rows);
        if (r.flushed > 0) {
          byte_vector more = buffer(r.flushed);
          expected.insert(expected.end(), more.begin(), more.end());
        }
      } else {
        EXPECT_EQ(rc, -239);
        EXPECT_EQ(sqli_ca.errd[2], 1);
        EXPECT_EQ(sqli_ca.errd[1], -100);
        EXPECT_EQ(c.record.position, c.record.row_buffer) << "the rows PUT since are dropped";
      }
      // After a refusal this is still just the first buffer, which shows that the two waiting rows
      // were never sent.
      EXPECT_EQ(sent_since(mark), expected);
      // The last buffer's reply, still behind, goes before the next case.
      sqli_read_put_behind();
    }
  }
}

}  // namespace
