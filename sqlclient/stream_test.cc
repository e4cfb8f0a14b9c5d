/*
 * Checks the stream's field and buffer functions against a loopback layer that records what is
 * sent and plays back prepared replies. The fixture opens a stream for each test, and a test may
 * open it again with 5-byte buffers to force fields across buffer borders. A table of fields with
 * their expected bytes is driven through writing, flushing and reading back. Other tests inject
 * partial sends, would-blocks and failures before the call they should hit, then look at the
 * bytes, the request counts, the cursors and the error stored in sqli_ca.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "oslib/oslib.h"
#include "sqlclient/sqlclient.h"
#include "sqlclient/sqli_testing.h"
#include "values/values.h"

namespace {

using writer = std::function<int(sqli_stream*)>;
using checker = std::function<void(sqli_stream*)>;

// Digits are base-100 pairs, and the exponent tells how many of them stand before the decimal
// point: exponent 1 with {1, 50} is 1.5. Sign is 1 for positive, 0 for negative and -1 for null.
// The count starts at 0 through d{} and serves as the write index.
decimal_value make_decimal(int16_t exponent, int16_t sign, std::initializer_list<int> digits) {
  decimal_value d{};
  d.exponent = exponent;
  d.sign = sign;
  for (int v : digits) d.digits[d.count++] = static_cast<unsigned char>(v);
  return d;
}

class StreamTest : public ::testing::Test {
 protected:
  // Can be called again within a test to change the buffer sizes; the stream is zeroed first, so
  // no cursor into an earlier buffer survives. A failed ASSERT here leaves only this function, not
  // the calling test.
  void open(int32_t buffer_size, int32_t header_room) {
    loopback_config c;
    c.buffer_size = buffer_size;
    c.header_room = header_room;
    loopback_install(c);
    s = sqli_stream{};
    ASSERT_EQ(loopback_open_stream(&s), 0);
    state = sqli_client_state_get();
    ASSERT_NE(state, nullptr);
    sqli_begin_request(state);
  }
  void SetUp() override { open(4096, 6); }
  void TearDown() override { loopback_uninstall(); }

  // The flush is needed because small fields stay in the send buffer until it is full.
  byte_vector sent_after_flush() {
    EXPECT_EQ(sqli_flush(&s), 0);
    return loopback_sent();
  }
  // The comparison adds 1 for a matching record and 0 for another.
  size_t requests_of(uint32_t type) {
    size_t n = 0;
    for (const loopback_record& r : loopback_requests()) n += r.type == type;
    return n;
  }

  sqli_stream s{};
  sqli_client_state* state = nullptr;
};

// The wire bytes serve both ways: write has to produce them, and read_back has to consume exactly
// that many, pad included.
struct golden_case {
  const char* name;
  writer write;
  byte_vector wire;
  checker read_back;
};

// The table is built on the first call and shared by later ones, so the returned reference stays
// valid.
const std::vector<golden_case>& golden_cases() {
  static const std::vector<golden_case> cases = {
      {"counted abc",
       [](sqli_stream* s) { return sqli_put_counted_bytes("abc", 3, s); },
       {0x00, 0x03, 'a', 'b', 'c', 0x00},
       [](sqli_stream* s) {
         EXPECT_EQ(sqli_get_ushort(s), 3);
         char b[3];
         sqli_get_bytes_padded(b, 3, s);
         EXPECT_EQ(std::string(b, 3), "abc");
       }},
      {"counted empty",
       [](sqli_stream* s) { return sqli_put_counted_bytes("", 0, s); },
       {0x00, 0x00},
       [](sqli_stream* s) { EXPECT_EQ(sqli_get_ushort(s), 0); }},
      {"short -2",
       [](sqli_stream* s) { return sqli_put_short(-2, s); },
       {0xFF, 0xFE},
       [](sqli_stream* s) { EXPECT_EQ(sqli_get_short(s), -2); }},
      {"ushort 65534",
       [](sqli_stream* s) { return sqli_put_ushort(65534, s); },
       {0xFF, 0xFE},
       [](sqli_stream* s) { EXPECT_EQ(sqli_get_ushort(s), 65534); }},
      {"int",
       [](sqli_stream* s) { return sqli_put_int(0x01020304, s); },
       {1, 2, 3, 4},
       [](sqli_stream* s) { EXPECT_EQ(sqli_get_int(s), 0x01020304); }},
      {"int -2",
       [](sqli_stream* s) { return sqli_put_int(-2, s); },
       {0xFF, 0xFF, 0xFF, 0xFE},
       [](sqli_stream* s) { EXPECT_EQ(sqli_get_int(s), -2); }},
      {"byte",
       [](sqli_stream* s) { return sqli_put_byte(0xA5, s); },
       {0xA5},
       [](sqli_stream* s) { EXPECT_EQ(sqli_get_byte(s), 0xA5); }},
      {"raw bytes odd, no pad",
       [](sqli_stream* s) { return sqli_put_bytes("xyz", 3, s); },
       {'x', 'y', 'z'},
       [](sqli_stream* s) {
         char b[3];
         sqli_read_bytes(b, 3, s);
         EXPECT_EQ(std::string(b, 3), "xyz");
       }},
      {"padded odd",
       [](sqli_stream* s) { return sqli_put_bytes_padded("xyz", 3, s); },
       {'x', 'y', 'z', 0},
       [](sqli_stream* s) {
         char b[3];
         sqli_get_bytes_padded(b, 3, s);
         EXPECT_EQ(std::string(b, 3), "xyz");
       }},
      {"padded even",
       [](sqli_stream* s) { return sqli_put_bytes_padded("xy", 2, s); },
       {'x', 'y'},
       [](sqli_stream* s) {
         char b[2];
         sqli_get_bytes_padded(b, 2, s);
         EXPECT_EQ(std::string(b, 2), "xy");
       }},
      {"pad",
       [](sqli_stream* s) { return sqli_put_pad(s); },
       {0x00},
       [](sqli_stream* s) { EXPECT_EQ(sqli_get_byte(s), 0); }},
      {"float little-endian",
       [](sqli_stream* s) { return sqli_put_float(1.5, s); },
       {0x00, 0x00, 0xC0, 0x3F},
       [](sqli_stream* s) { EXPECT_EQ(sqli_get_float(s), 1.5f); }},
      {"double little-endian",
       [](sqli_stream* s) { return sqli_put_double(-2.0, s); },
       {0, 0, 0, 0, 0, 0, 0x00, 0xC0},
       [](sqli_stream* s) { EXPECT_EQ(sqli_get_double(s), -2.0); }},
      {"decimal 1.5",
       [](sqli_stream* s) {
         // Stored as C1 01 32: the leading byte is 0xC0 plus the exponent 1, followed by the pairs
         // 1 and 50. Three bytes is an odd count, so a pad follows.
         decimal_value d = make_decimal(1, 1, {1, 50});
         return sqli_put_decimal(&d, s);
       },
       {0x00, 0x03, 0xC1, 0x01, 0x32, 0x00},
       [](sqli_stream* s) {
         EXPECT_EQ(sqli_get_ushort(s), 3);
         unsigned char b[3];
         sqli_get_bytes_padded(b, 3, s);
         EXPECT_EQ(b[0], 0xC1);
       }},
      {"decimal -1.5",
       [](sqli_stream* s) {
         // A negative value has its leading byte inverted, C1 to 3E, and its pairs complemented to
         // 100: the last is 100 - 50 = 50, the one before it 99 - 1 = 98.
         decimal_value d = make_decimal(1, 0, {1, 50});
         return sqli_put_decimal(&d, s);
       },
       {0x00, 0x03, 0x3E, 98, 50, 0x00},
       [](sqli_stream* s) { sqli_skip_bytes(6, s); }},
      {"decimal of 3 pairs",
       [](sqli_stream* s) {
         // This is 1234.56. One leading byte and three pairs make an even count of 4, so no pad is
         // sent.
         decimal_value d = make_decimal(2, 1, {12, 34, 56});
         return sqli_put_decimal(&d, s);
       },
       {0x00, 0x04, 0xC2, 12, 34, 56},
       [](sqli_stream* s) { sqli_skip_bytes(6, s); }},
      {"decimal of 4 pairs",
       [](sqli_stream* s) {
         // Exponent 0 puts all four pairs behind the decimal point. The stored 5 bytes need a pad,
         // which makes 2 + 5 + 1 = 8 bytes to skip.
         decimal_value d = make_decimal(0, 1, {1, 2, 3, 4});
         return sqli_put_decimal(&d, s);
       },
       {0x00, 0x05, 0xC0, 1, 2, 3, 4, 0x00},
       [](sqli_stream* s) { sqli_skip_bytes(8, s); }},
      {"null decimal",
       [](sqli_stream* s) {
         // Null has no digits and is stored as a single 0 byte, so the count is 1 and a pad
         // follows.
         decimal_value d = make_decimal(0, -1, {});
         return sqli_put_decimal(&d, s);
       },
       {0x00, 0x01, 0x00, 0x00},
       [](sqli_stream* s) { sqli_skip_bytes(4, s); }},
  };
  return cases;
}

// With 5-byte buffers the longer fields, such as the 8-byte double, cannot take the direct copy
// and have to go through the piecewise loops in both directions.
TEST_F(StreamTest, GoldenVectorsRoundTripAtEveryBufferSize) {
  for (int32_t size : {4096, 5}) {
    for (const golden_case& c : golden_cases()) {
      SCOPED_TRACE(std::string(c.name) + " at buffer size " + std::to_string(size));
      // The small buffer gets no header room, as 6 reserved bytes would not fit into 5.
      open(size, size == 5 ? 0 : 6);
      ASSERT_EQ(c.write(&s), 0);
      EXPECT_EQ(sent_after_flush(), c.wire);
      loopback_reply(c.wire);
      // These two bytes stand right behind the field. If the reader took one byte too many or too
      // few, the short read next would not be 0x1234.
      loopback_reply({0x12, 0x34});
      c.read_back(&s);
      EXPECT_EQ(sqli_get_short(&s), 0x1234) << "field consumed a wrong byte count";
      EXPECT_EQ(sqli_ca.code, 0);
    }
  }
}

// The wire layout is 2 shorts, 7 ints, 4 shorts and 4 ints: 4 + 28 + 8 + 16 = 56 bytes. The values
// differ between fields, so a swapped or shifted field shows up.
TEST_F(StreamTest, BlobDescriptorIsFieldByFieldBigEndian) {
  blob_descriptor d{};
  d.head16[0] = 1;
  d.head16[1] = -2;
  for (int i = 0; i < 7; ++i) d.mid32[i] = 0x01020300 + i;
  for (int i = 0; i < 4; ++i) d.tail16[i] = static_cast<int16_t>(0x0A00 + i);
  for (int i = 0; i < 4; ++i) d.tail32[i] = -1 - i;
  ASSERT_EQ(sqli_put_blob_desc(&d, &s), 0);
  byte_vector wire = sent_after_flush();
  ASSERT_EQ(wire.size(), 56u);
  EXPECT_EQ(byte_vector(wire.begin(), wire.begin() + 4), (byte_vector{0, 1, 0xFF, 0xFE}));
  // Offset 12 is mid32[2], behind 4 bytes of shorts and two ints; its value 0x01020302 gives 1, 2,
  // 3, 2.
  EXPECT_EQ(byte_vector(wire.begin() + 12, wire.begin() + 16), (byte_vector{1, 2, 3, 2}));
  // The second group of shorts starts at 32, so tail16[3] is at 38.
  EXPECT_EQ(byte_vector(wire.begin() + 38, wire.begin() + 40), (byte_vector{0x0A, 3}));
  EXPECT_EQ(byte_vector(wire.end() - 4, wire.end()), (byte_vector{0xFF, 0xFF, 0xFF, 0xFC}));
  // Reading back through 5-byte buffers also splits the descriptor over twelve receives.
  open(5, 0);
  loopback_reply(wire);
  blob_descriptor back{};
  sqli_get_blob_desc(&back, &s);
  EXPECT_EQ(std::memcmp(&back, &d, sizeof d), 0);
}

TEST_F(StreamTest, FieldsStraddlingReceiveBuffersAreReadWhole) {
  open(5, 0);
  // 11 bytes arrive as buffers of 5, 5 and 1.
  loopback_reply({0x00, 0x07, 0x00, 0x00, 0x01, 0x02, 0x00, 0x03, 'a', 'b', 'c'});
  EXPECT_EQ(sqli_get_short(&s), 7);
  // Three bytes of this int are left in the first buffer and the fourth opens the second one, so
  // the value is put together across a receive.
  EXPECT_EQ(sqli_get_int(&s), 0x0102);
  EXPECT_EQ(sqli_get_ushort(&s), 3);
  char b[3];
  sqli_read_bytes(b, 3, &s);
  EXPECT_EQ(std::string(b, 3), "abc");
  EXPECT_EQ(loopback_recv_count(), 3);
  EXPECT_EQ(sqli_ca.code, 0);
}

// The 12 bytes go out as 5, 5 and 2. The last 2 wait in the buffer until the explicit flush, which
// is why two sends are counted before it and three sizes after it.
TEST_F(StreamTest, FullSendBufferIsFlushedOnTheWay) {
  open(5, 0);
  const char text[] = "0123456789AB";
  ASSERT_EQ(sqli_put_bytes(text, 12, &s), 0);
  EXPECT_EQ(requests_of(ASF_REQ_SEND), 2u);  // two full buffers went out
  byte_vector all = sent_after_flush();
  EXPECT_EQ(std::string(all.begin(), all.end()), "0123456789AB");
  std::vector<size_t> sizes;
  for (const loopback_record& r : loopback_requests())
    if (r.type == ASF_REQ_SEND) sizes.push_back(r.sent.size());
  EXPECT_EQ(sizes, (std::vector<size_t>{5, 5, 2}));
}

// Of the 4096 bytes, 6 are kept for the header, which leaves 4090 to write.
TEST_F(StreamTest, SendBufferLeavesTheHeaderRoomFree) {
  EXPECT_EQ(s.writable, 4090);
  EXPECT_EQ(s.send_data, s.send_desc->base + 6);
}

// The field is 2 + 13 + 1 = 16 bytes. The layer takes 3, 0 and 4 of them, and a fourth send
// carries the remaining 9. A send that takes nothing must neither lose nor repeat bytes.
TEST_F(StreamTest, PartialSendsAreReassembled) {
  loopback_inject_partial_send(3);
  loopback_inject_partial_send(0);
  loopback_inject_partial_send(4);
  const char text[] = "partial sends";
  ASSERT_EQ(sqli_put_counted_bytes(text, 13, &s), 0);
  byte_vector wire = sent_after_flush();
  byte_vector expected = {0x00, 13};
  expected.insert(expected.end(), text, text + 13);
  expected.push_back(0);
  EXPECT_EQ(wire, expected);
  EXPECT_EQ(requests_of(ASF_REQ_SEND), 4u);
  EXPECT_EQ(sqli_ca.code, 0);
  EXPECT_EQ(s.ctl.status, 0);
  EXPECT_EQ(s.ctl.timeout, -1);
  // The stream carries on at the start of a fresh buffer.
  EXPECT_EQ(s.write_cursor, s.unsent);
  EXPECT_EQ(s.writable, 4090);
}

TEST_F(StreamTest, WouldBlockReceivesAreRetried) {
  loopback_inject_recv_would_block(3);
  loopback_reply({0, 0, 0, 42});
  EXPECT_EQ(sqli_get_int(&s), 42);
  // Three receives that would block and the one that brings the data.
  EXPECT_EQ(requests_of(ASF_REQ_RECV), 4u);
  EXPECT_EQ(sqli_ca.code, 0);
}

TEST_F(StreamTest, FailedReceiveFillsTheRestWithFFAndStoresTheError) {
  loopback_reply({0x00, 0x01});
  loopback_inject_failure(ASF_REQ_RECV, -25580, 40000, "lbhost", 1);
  EXPECT_EQ(sqli_get_int(&s), 0x0001FFFF);
  EXPECT_EQ(sqli_ca.code, -25580);
  // The injected 40000 appears as its low 16 bits read as signed: 40000 - 65536 = -25536.
  EXPECT_EQ(sqli_ca.errd[1], -25536);
  EXPECT_STREQ(sqli_ca.message, "lbhost");
  // A following message code reads as -1: nothing more has arrived.
  EXPECT_EQ(sqli_get_short(&s), -1);
  EXPECT_EQ(s.ctl.timeout, -1);
}

// A reply whose counts announce more fields than arrive reads them all as FF
// without asking the layer again or storing the failure again, however many
// they are; the reply of the next request is read as usual.
TEST_F(StreamTest, AFailedReceiveEndsTheReplyUntilTheNextRequest) {
  loopback_reply({0x00, 0x01});
  loopback_inject_failure(ASF_REQ_RECV, -25580, 40000, "lbhost", 1);
  EXPECT_EQ(sqli_get_int(&s), 0x0001FFFF);
  size_t asked = requests_of(ASF_REQ_RECV);
  int32_t diagnostics = state->diag_count;
  int16_t all = -1;
  // The AND stays -1 only if each of the 1000 shorts read as -1; a single cleared bit would remain
  // visible.
  for (int i = 0; i < 1000; ++i) all = static_cast<int16_t>(all & sqli_get_short(&s));
  EXPECT_EQ(all, -1);
  EXPECT_EQ(requests_of(ASF_REQ_RECV), asked);
  EXPECT_EQ(state->diag_count, diagnostics);
  EXPECT_EQ(sqli_ca.code, -25580);
  // The write only fills the buffer. It is the flush that issues a request and so reopens the
  // receive side.
  ASSERT_EQ(sqli_put_short(1, &s), 0);
  ASSERT_EQ(sqli_flush(&s), 0);
  loopback_reply({0x00, 0x07});
  EXPECT_EQ(sqli_get_short(&s), 7);
}

// The failed flush leaves the descriptor and both cursors alone, so the second flush sends the
// same four bytes without the caller writing them again.
TEST_F(StreamTest, FailedSendKeepsTheBufferForTheNextFlush) {
  ASSERT_EQ(sqli_put_int(7, &s), 0);
  loopback_inject_failure(ASF_REQ_SEND, -25580, 32, "");
  EXPECT_EQ(sqli_flush(&s), -1);
  EXPECT_EQ(sqli_ca.code, -25580);
  EXPECT_TRUE(loopback_sent().empty());
  EXPECT_EQ(sqli_flush(&s), 0);
  EXPECT_EQ(loopback_sent(), (byte_vector{0, 0, 0, 7}));
}

// Two failures are queued: the first hits the buffer request at the end of the flush, the second
// the request made by the next write. The value 2 is therefore dropped whole, and the bytes sent
// are those of 1 and 3.
TEST_F(StreamTest, NothingIsWrittenUntilASendBufferIsHadAgain) {
  ASSERT_EQ(sqli_put_short(1, &s), 0);
  loopback_inject_failure(ASF_REQ_SEND_BUFFER, -25546, 0, "");
  loopback_inject_failure(ASF_REQ_SEND_BUFFER, -25546, 0, "");
  EXPECT_EQ(sqli_flush(&s), -1);  // sent, but no new buffer
  EXPECT_EQ(s.send_desc, nullptr);
  EXPECT_EQ(s.writable, 0);
  EXPECT_EQ(sqli_put_short(2, &s), -1);  // the second buffer request fails too
  EXPECT_EQ(sqli_ca.code, -25546);
  ASSERT_EQ(sqli_put_short(3, &s), 0);  // a buffer is had again
  EXPECT_EQ(sent_after_flush(), (byte_vector{0, 1, 0, 3}));
}

TEST_F(StreamTest, SkipBytesRoundsUpAndReadsInPieces) {
  byte_vector data(300);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i);
  loopback_reply(data);
  sqli_skip_bytes(257, &s);
  // 257 is rounded up to 258, so the next byte is the one at index 258, whose value is 2.
  EXPECT_EQ(sqli_get_byte(&s), 258 % 256);
  sqli_skip_shorts(2, &s);
  // Reading that byte moved on to index 259, and two shorts take 4 more, which gives index 263 and
  // the value 7.
  EXPECT_EQ(sqli_get_byte(&s), 263 % 256);
}

// The cases cover a single item, a wrong first tag, an odd piece length with its pad byte, and a
// wrong tag after a complete item. In the third case the first item takes 4 + 4 + 4 bytes and the
// second 4, 16 in all.
TEST_F(StreamTest, SkipTagged) {
  struct tagged_case {
    byte_vector wire;
    int32_t count;
    int result;
    int32_t consumed;
  };
  const tagged_case cases[] = {
      {{0, 39, 0, 4, 1, 2, 3, 4, 0, 39, 0, 0}, 1, 0, 12},
      {{0, 40}, 1, -1, 2},
      {{0, 39, 0, 3, 1, 2, 3, 0, 0, 39, 0, 0, 0, 39, 0, 0}, 2, 0, 16},
      {{0, 39, 0, 0, 0, 41}, 2, -1, 6},
  };
  for (const tagged_case& c : cases) {
    open(4096, 6);
    byte_vector wire = c.wire;
    wire.insert(wire.end(), {0xAB, 0xCD});
    loopback_reply(wire);
    EXPECT_EQ(sqli_skip_tagged(c.count, &s), c.result);
    // The two trailing bytes are part of the wire size, so after a success exactly 2 remain. On a
    // wrong tag the check shows that nothing behind the tag was consumed.
    EXPECT_EQ(s.readable, static_cast<int32_t>(wire.size()) - c.consumed);
    if (c.result == 0) {
      EXPECT_EQ(sqli_get_ushort(&s), 0xABCD);
    }
  }
}

// One byte is read and one int is left unsent, so both sides hold something to discard. The room
// must return to the full 4090, not stay at 4086.
TEST_F(StreamTest, ResetEmptiesTheReceiveSideAndRewindsTheSendSide) {
  loopback_reply({1, 2, 3, 4});
  sqli_get_byte(&s);
  sqli_put_int(5, &s);
  ASSERT_EQ(sqli_stream_reset(&s), 0);
  EXPECT_EQ(s.readable, 0);
  EXPECT_EQ(s.recv_data, nullptr);
  EXPECT_EQ(s.write_cursor, s.send_data);
  EXPECT_EQ(s.unsent, s.send_data);
  EXPECT_EQ(s.writable, 4090);
  EXPECT_EQ(s.ctl.mode, 1);
  EXPECT_EQ(s.ctl.timeout, -1);
}

}  // namespace
