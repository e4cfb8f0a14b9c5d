// The stand-in's codec against the byte forms the protocol gives, and a
// request stream cut into pieces at every place.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/codec.h"
#include "values/values.h"

namespace {

using bytes = std::vector<unsigned char>;

// A source that hands out the stream in pieces of the given sizes (the last
// size repeats).
struct pieces {
  bytes data;
  std::vector<int32_t> sizes;
  // at is the offset of the first byte not yet handed out; next_size indexes sizes and keeps
  // counting past its end, where the use is clamped.
  std::size_t at = 0, next_size = 0;
  // Static so that it fits the plain function pointer in qvs_source; arg carries the object. The
  // last size must be positive: a repeated 0 would never advance at, and the reader would keep
  // asking for more.
  static bool next(void* arg, const unsigned char** d, int32_t* len) {
    auto* p = static_cast<pieces*>(arg);
    if (p->at >= p->data.size()) return false;
    // With no sizes the whole stream comes as one piece. With {3} a stream of 8 bytes comes as 3,
    // 3 and 2, the last cut by the min below.
    int32_t n = p->sizes.empty() ? static_cast<int32_t>(p->data.size())
                                 : p->sizes[std::min(p->next_size++, p->sizes.size() - 1)];
    n = std::min<int32_t>(n, static_cast<int32_t>(p->data.size() - p->at));
    *d = p->data.data() + p->at;
    *len = n;
    p->at += static_cast<std::size_t>(n);
    return true;
  }
};

// Reads just the first message of b and does not check for bytes left over. The message holds its
// own copies, so it outlives the local source.
qvs_read_result read_one(const bytes& b, qvs_message* m, std::vector<int32_t> sizes = {}) {
  pieces p{b, std::move(sizes)};
  qvs_in in{{pieces::next, &p}};
  return qvs_read_message(&in, m);
}

bytes text_bytes(const std::string& s) { return bytes(s.begin(), s.end()); }

// Joins byte lists, so that a test can put hex headers and readable text side by side.
bytes cat(std::initializer_list<bytes> parts) {
  bytes out;
  for (const bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST(Codec, CountedBytesArePaddedToEven) {
  qvs_out out;
  qvs_put_counted(&out, "abc");
  EXPECT_EQ(out.bytes, (bytes{0x00, 0x03, 0x61, 0x62, 0x63, 0x00}));
  out.bytes.clear();
  qvs_put_counted(&out, "");
  EXPECT_EQ(out.bytes, (bytes{0x00, 0x00}));
  // The two bytes after the pad prove that the pad was consumed: had it been left, the next short
  // would be 0x00FF and not 0xFFFE.
  pieces p{{0x00, 0x03, 0x61, 0x62, 0x63, 0x00, 0xFF, 0xFE}, {}};
  qvs_in in{{pieces::next, &p}};
  std::string s;
  ASSERT_TRUE(qvs_get_counted(&in, &s));
  EXPECT_EQ(s, "abc");
  int16_t v = 0;
  uint16_t u = 0;
  // Copying the reader lets the same two bytes be read twice, signed and unsigned. This works
  // because the stream came as one piece; with smaller pieces both copies would draw on the one
  // shared source.
  qvs_in again = in;
  ASSERT_TRUE(qvs_get_s16(&in, &v));
  ASSERT_TRUE(qvs_get_u16(&again, &u));
  EXPECT_EQ(v, -2);
  EXPECT_EQ(u, 65534);
}

// Requests as the client writes them.
TEST(Codec, RequestMessagesOfTheProtocol) {
  qvs_message m;
  ASSERT_EQ(read_one({0x00, 0x14, 0x00, 0x00}, &m), QVS_READ_OK);
  EXPECT_EQ(m.code, QVS_M_ROLLBACK);
  EXPECT_EQ(m.number, 0);

  // Code 0x17 is 23; then come the direction 6 as a short, the position 5 as four bytes and the
  // size 0x1000, which is 4096.
  ASSERT_EQ(read_one({0x00, 0x17, 0x00, 0x06, 0x00, 0x00, 0x00, 0x05, 0x10, 0x00}, &m),
            QVS_READ_OK);
  EXPECT_EQ(m.code, QVS_M_SCROLL_FETCH);
  EXPECT_EQ(m.number, 6);
  EXPECT_EQ(m.position, 5);
  EXPECT_EQ(m.size, 4096);

  // Two pieces of 9 and 6 bytes: the length 15, the bytes and one pad.
  bytes text = text_bytes("select * from t");
  ASSERT_EQ(read_one(cat({{0x00, 0x01, 0x00, 0x02, 0x00, 0x0F}, text, {0x00}}), &m), QVS_READ_OK);
  EXPECT_EQ(m.code, QVS_M_TEXT);
  EXPECT_EQ(m.count, 2);
  EXPECT_EQ(m.text, "select * from t");

  // The name has 6 bytes, an even length, so there is no pad and the last two bytes are the mode.
  ASSERT_EQ(read_one(cat({{0x00, 0x24, 0x00, 0x06}, text_bytes("stores"), {0x00, 0x00}}), &m),
            QVS_READ_OK);
  EXPECT_EQ(m.code, QVS_M_DATABASE);
  EXPECT_EQ(m.text, "stores");
  EXPECT_EQ(m.number, 0);

  ASSERT_EQ(read_one({0x00, 0x09, 0x10, 0x00}, &m), QVS_READ_OK);
  EXPECT_EQ(m.number, 4096);
}

// The environment message of the TZ example: total 16, longest name 2,
// longest value 4, one pair and the empty pair.
TEST(Codec, EnvironmentMessage) {
  // After the code 0x51 (81) and the subtype 6 come the three summary shorts, then counted
  // strings. Both TZ and EST5 have even lengths, so no pads appear. The last four bytes are two
  // zero lengths, the empty pair that ends the list.
  bytes b = {0x00, 0x51, 0x00, 0x06, 0x00, 0x10, 0x00, 0x02, 0x00, 0x04, 0x00, 0x02,
             'T',  'Z',  0x00, 0x04, 'E',  'S',  'T',  '5',  0x00, 0x00, 0x00, 0x00};
  qvs_message m;
  ASSERT_EQ(read_one(b, &m), QVS_READ_OK);
  EXPECT_EQ(m.number, QVS_INFO_ENVIRONMENT);
  EXPECT_EQ(m.env_total, 16);
  EXPECT_EQ(m.env_longest_name, 2);
  EXPECT_EQ(m.env_longest_value, 4);
  ASSERT_EQ(m.env.size(), 1u);
  EXPECT_EQ(m.env[0].name, "TZ");
  EXPECT_EQ(m.env[0].value, "EST5");
  // The total is not trusted: a wrong one reads the same.
  b[5] = 0x02;
  // The total now says 2 while the pairs are unchanged. Reading into the used m also shows that
  // the earlier pair is cleared first; otherwise two would be counted.
  ASSERT_EQ(read_one(b, &m), QVS_READ_OK);
  EXPECT_EQ(m.env.size(), 1u);
  // The properties request.
  ASSERT_EQ(read_one({0x00, 0x51, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00}, &m), QVS_READ_OK);
  EXPECT_EQ(m.number, QVS_INFO_PROPERTIES);
}

TEST(Codec, InputValuesByType) {
  // SMALLINT 7, a NULL SMALLINT, the DECIMAL 1.5, a text, an INTEGER and a
  // large-object descriptor.
  bytes b = cat({{0x00, 0x05, 0x00, 0x06},
                 {0x00, 0x01, 0x00, 0x00, 0x05, 0x00, 0x00, 0x07},
                 {0x00, 0x01, 0xFF, 0xFF, 0x00, 0x00},
                 {0x00, 0x05, 0x00, 0x00, 0x10, 0x02, 0x00, 0x03, 0xC1, 0x01, 0x32, 0x00},
                 {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 'a', 'b', 'c', 0x00},
                 {0x00, 0x02, 0x00, 0x00, 0x0A, 0x00, 0xFF, 0xFF, 0xFF, 0xFE},
                 {0x00, 0x0B, 0x00, 0x00, 0x00, 0x00},
                 bytes(56, 0)});
  qvs_message m;
  // Pieces of 3 bytes make 2-byte and 4-byte fields straddle the cuts.
  ASSERT_EQ(read_one(b, &m, {3}), QVS_READ_OK);
  ASSERT_EQ(m.values.size(), 6u);
  // The explicit length is needed because the data begins with a NUL byte, at which a plain
  // literal would end.
  EXPECT_EQ(m.values[0].data, std::string("\x00\x07", 2));
  // The indicator 0xFFFF is -1. No data follows it, so the DECIMAL's type word comes right after
  // the NULL's length word.
  EXPECT_EQ(m.values[1].indicator, -1);
  EXPECT_EQ(m.values[1].data, "");
  // The length word comes back as sent. The data is 3 bytes because of the count 0x0003 in front
  // of it, not because of this word.
  EXPECT_EQ(m.values[2].length, 0x1002);
  decimal_value d{};
  ASSERT_EQ(decimal_load(reinterpret_cast<const unsigned char*>(m.values[2].data.data()), 3, &d),
            0);
  // 1.5 is 0.01 50 times 100.
  EXPECT_EQ(d.sign, 1);
  // The digits are base 100: the bytes 0x01 and 0x32 are 1 and 50, read as 0.0150, and the
  // exponent 1 multiplies by 100 once.
  EXPECT_EQ(d.exponent, 1);
  ASSERT_EQ(d.count, 2);
  EXPECT_EQ(d.digits[0], 1);
  EXPECT_EQ(d.digits[1], 50);
  EXPECT_EQ(m.values[3].data, "abc");
  // An INTEGER of -2 stays in its big-endian wire form; the codec does not convert values to host
  // numbers.
  EXPECT_EQ(m.values[4].data, std::string("\xFF\xFF\xFF\xFE", 4));
  // The descriptor's length word is 0 and no count precedes the data; the 56 bytes follow from
  // type 11 alone.
  EXPECT_EQ(m.values[5].data.size(), 56u);
}

TEST(Codec, RowsAreLeftToTheCaller) {
  // Code 0x11 is 17, with rows of 3 bytes and a count of 2. Each row is followed by a zero pad
  // because 3 is odd.
  bytes b = {0x00, 0x11, 0x00, 0x03, 0x00, 0x02, 1, 2, 3, 0, 4, 5, 6, 0};
  pieces p{b, {1}};
  qvs_in in{{pieces::next, &p}};
  qvs_message m;
  ASSERT_EQ(qvs_read_message(&in, &m), QVS_READ_OK);
  EXPECT_EQ(m.row_size, 3);
  EXPECT_EQ(m.row_count, 2);
  std::string row;
  ASSERT_TRUE(qvs_get_padded(&in, &row, 3));
  ASSERT_TRUE(qvs_get_padded(&in, &row, 3));
  // The second row overwrites the first. Its first byte is 4, and not the 0 between the rows,
  // because the first read also took the pad.
  EXPECT_EQ(row, "\x04\x05\x06");
  // The stream holds nothing after the two rows, so one more read meets its end.
  EXPECT_FALSE(qvs_get_padded(&in, &row, 1));
}

// Several inputs stop right at the bad field. They must still give QVS_READ_BAD and not
// QVS_READ_ENDED, which shows that a length or count is judged before anything after it is read:
// the piece of 1025 bytes has no data at all. QVS_READ_ENDED is left for streams that are valid as
// far as they go.
TEST(Codec, MalformedAndUnknownMessages) {
  const struct {
    bytes b;
    qvs_read_result r;
  } cases[] = {
      {{0x00, 0x63}, QVS_READ_UNKNOWN},                               // code 99
      {{0xFF, 0xFF}, QVS_READ_UNKNOWN},                               // -1
      {{0x00, 0x05, 0xFF, 0xFF}, QVS_READ_BAD},                       // a negative value count
      {{0x00, 0x27, 0x04, 0x01}, QVS_READ_BAD},                       // a piece of 1025 bytes
      {{0x00, 0x27, 0xFF, 0xFF}, QVS_READ_BAD},                       // a negative piece
      {{0x00, 0x51, 0x00, 0x03}, QVS_READ_BAD},                       // subtype 3
      {{0x00, 0x11, 0xFF, 0xFF, 0x00, 0x00}, QVS_READ_BAD},           // a negative row size
      {{0x00, 0x29, 0x80, 0x00}, QVS_READ_BAD},                       // a negative value count
      {{0x00, 0x02, 0x00, 0x00, 0x00, 0x09, 'a'}, QVS_READ_ENDED},    // text cut short
      {{0x00}, QVS_READ_ENDED},                                       // half a code
      {{0x00, 0x51, 0x00, 0x06, 0, 0, 0, 0, 0, 0, 0x00, 0x00, 0x00, 0x02, 'x', 'y'},
       QVS_READ_BAD},  // the empty name with a value
  };
  for (const auto& c : cases) {
    qvs_message m;
    EXPECT_EQ(read_one(c.b, &m), c.r) << m.code;
  }
}

// Every message of a chained request read across pieces of every size.
TEST(Codec, AStreamCutAnywhereReadsTheSame) {
  // Six messages, 34 bytes in all: a prepare with a text of 5 bytes and its pad, the codes 22
  // (0x16) and 49 (0x31), one INTEGER value, and the codes 7 and 12 (0x0C).
  bytes stream = cat({{0x00, 0x02, 0x00, 0x01, 0x00, 0x05}, text_bytes("x = ?"), {0x00},
                      {0x00, 0x16, 0x00, 0x31},
                      {0x00, 0x05, 0x00, 0x01, 0x00, 0x02, 0x00, 0x00, 0x0A, 0x00},
                      {0x12, 0x34, 0x56, 0x78},
                      {0x00, 0x07, 0x00, 0x0C}});
  // Size 1 splits every field, and the largest size hands over the whole stream at once.
  for (int32_t size = 1; size <= static_cast<int32_t>(stream.size()); ++size) {
    pieces p{stream, {size}};
    qvs_in in{{pieces::next, &p}};
    std::vector<int16_t> codes;
    qvs_message m;
    qvs_read_result r;
    // One reader goes through the whole stream, so a message that took a byte too many or too few
    // would spoil the codes after it.
    while ((r = qvs_read_message(&in, &m)) == QVS_READ_OK) {
      codes.push_back(m.code);
      if (m.code == QVS_M_VALUES) {
        EXPECT_EQ(m.values.at(0).data, "\x12\x34\x56\x78") << size;
      }
      if (m.code == QVS_M_PREPARE) {
        EXPECT_EQ(m.text, "x = ?") << size;
      }
    }
    // An end exactly between two messages gives the same result as one inside a message, so the
    // list of codes below is what proves that all were read.
    EXPECT_EQ(r, QVS_READ_ENDED);
    EXPECT_EQ(codes, (std::vector<int16_t>{2, 22, 49, 5, 7, 12})) << size;
  }
}

// Replies as the client reads them.
TEST(Codec, ReplyMessagesOfTheProtocol) {
  const struct {
    // The lambdas capture nothing, so they convert to this plain function pointer.
    void (*put)(qvs_out*);
    // Negative codes are sent in two's complement: -329 is 0xFEB7. The error -368 ends after its
    // offset, without even a text length, while an empty text in message 18 still sends a zero
    // length. The database list is a run of counted names ended by a zero length. In the
    // properties reply the first entry's length 0x0C is 12: 4 bytes of version number and 8 of
    // name.
    bytes expected;
  } cases[] = {
      {[](qvs_out* o) { qvs_put_version(o, "9.40.UC2"); },
       {0x00, 0x35, 0x00, 0x08, '9', '.', '4', '0', '.', 'U', 'C', '2'}},
      {[](qvs_out* o) { qvs_put_version(o, "7.3"); },
       {0x00, 0x35, 0x00, 0x03, '7', '.', '3', 0x00}},
      {[](qvs_out* o) { qvs_put_error(o, -329, -111, 0, "stores"); },
       {0x00, 0x0D, 0xFE, 0xB7, 0xFF, 0x91, 0x00, 0x00, 0x00, 0x06, 's', 't', 'o', 'r', 'e',
        's'}},
      {[](qvs_out* o) { qvs_put_error(o, -201, 0, 8, "abc"); },
       {0x00, 0x0D, 0xFF, 0x37, 0x00, 0x00, 0x00, 0x08, 0x00, 0x03, 'a', 'b', 'c', 0x00}},
      {[](qvs_out* o) { qvs_put_error(o, -368, 0, 0, "ignored"); },
       {0x00, 0x0D, 0xFE, 0x90, 0x00, 0x00, 0x00, 0x00}},
      {[](qvs_out* o) { qvs_put_done(o, 5, 3, 7, -1); },
       {0x00, 0x0F, 0x00, 0x05, 0, 0, 0, 3, 0, 0, 0, 7, 0xFF, 0xFF, 0xFF, 0xFF}},
      {[](qvs_out* o) { qvs_put_error_rows(o, 2, -100, -100, 0, ""); },
       {0x00, 0x12, 0, 0, 0, 2, 0xFF, 0x9C, 0xFF, 0x9C, 0x00, 0x00, 0x00, 0x00}},
      {[](qvs_out* o) { qvs_put_row(o, 0x41, "abc"); },
       {0x00, 0x0E, 0x00, 0x41, 0x00, 0x03, 'a', 'b', 'c', 0x00}},
      {[](qvs_out* o) { qvs_put_row_position(o, 11); }, {0x00, 0x19, 0, 0, 0, 11}},
      {[](qvs_out* o) { qvs_put_dblist(o, {"qvdemo", "branch"}); },
       {0x00, 0x1A, 0x00, 0x06, 'q', 'v', 'd', 'e', 'm', 'o', 0x00, 0x06, 'b', 'r', 'a', 'n', 'c',
        'h', 0x00, 0x00}},
      {[](qvs_out* o) { qvs_put_dblist(o, {"abc"}); },
       {0x00, 0x1A, 0x00, 0x03, 'a', 'b', 'c', 0x00, 0x00, 0x00}},
      {[](qvs_out* o) { qvs_put_blob_piece(o, "xyz"); },
       {0x00, 0x27, 0x00, 0x03, 'x', 'y', 'z', 0x00}},
      {[](qvs_out* o) { qvs_put_cost(o, 1, 2); }, {0x00, 0x37, 0, 0, 0, 1, 0, 0, 0, 2}},
      {[](qvs_out* o) { qvs_put_xact(o, true); }, {0x00, 0x54, 0x00, 0x01}},
      {[](qvs_out* o) { qvs_put_xact(o, false); }, {0x00, 0x54, 0x00, 0x00}},
      {[](qvs_out* o) { qvs_put_exit(o); }, {0x00, 0x38}},
      {[](qvs_out* o) { qvs_put_end(o); }, {0x00, 0x0C}},
      {[](qvs_out* o) { qvs_put_closed(o); }, {0x00, 0x0A}},
      {[](qvs_out* o) { qvs_put_properties(o, 940, "qvserver", 0x0B, 0x20); },
       {0x00, 0x51, 0x00, 0x02, 0x00, 0x0C, 0x00, 0x00, 0x03, 0xAC, 'q', 'v', 's', 'e', 'r',
        'v',  'e',  'r',  0x00, 0x03, 0x00, 0x04, 0x00, 0x00, 0x00, 0x0B, 0x00, 0x04, 0x00,
        0x04, 0x00, 0x00, 0x00, 0x20, 0x00, 0x00}},
  };
  for (const auto& c : cases) {
    qvs_out out;
    c.put(&out);
    // The cases have no names, so a failure prints the expected size as a hint to which one it
    // was.
    EXPECT_EQ(out.bytes, c.expected) << c.expected.size();
  }
}

// Without columns the message still has its full head: row size, column count and length of the
// names, all zero, 16 bytes in all. In the second case the length of the names comes before the
// column entries, and the names themselves come last.
TEST(Codec, DescriptionsKeepOneLayout) {
  qvs_description ddl;
  ddl.statement_type = 12;
  ddl.statement_id = 3;
  qvs_out out;
  qvs_put_description(&out, ddl);
  EXPECT_EQ(out.bytes, (bytes{0x00, 0x08, 0x00, 0x0C, 0x00, 0x03, 0, 0, 0, 0, 0x00, 0x00, 0x00,
                              0x00, 0x00, 0x00}));
  qvs_description sel;
  sel.statement_type = 2;
  sel.statement_id = 1;
  sel.row_size = 4;
  // Type 0x102 is type 2 with the NOT NULL bit 0x100 and travels unchanged as 0x01, 0x02.
  sel.columns = {{0, 0, 0x102, 4}};
  // The length 2 keeps the NUL that ends the name; it counts in the length of the names sent.
  sel.names = std::string("n\0", 2);
  out.bytes.clear();
  qvs_put_description(&out, sel);
  EXPECT_EQ(out.bytes, (bytes{0x00, 0x08, 0x00, 0x02, 0x00, 0x01, 0, 0, 0, 0, 0x00, 0x04, 0x00,
                              0x01, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x01, 0x02, 0x00, 0x04,
                              'n', 0x00}));
}

// A long name is cut to the 83 characters the client keeps.
TEST(Codec, PropertiesNameIsCut) {
  qvs_out out;
  qvs_put_properties(&out, 1, std::string(100, 'n'), 0, 0);
  // An assertion that stops the test, since the next check indexes byte 5.
  ASSERT_GE(out.bytes.size(), 6u);
  // Bytes 4 and 5 are the first entry's length: the 4-byte number and the cut name, 87 in all. The
  // pad is not counted.
  EXPECT_EQ(out.bytes[5], 4 + 83);
  // In order: the code, the first entry's tag and length, the number, the 83 name bytes with their
  // pad, the two flag entries of 8 bytes, and the closing zero short, 112 in all.
  EXPECT_EQ(out.bytes.size(), 2u + 4 + 4 + 84 + 8 + 8 + 2);
}

}  // namespace
