/*
 * Checks the bytes sqli_send_values produces for message 5 against byte lists written out by hand.
 * A test puts host variables in a descriptor, or fills value records, and passes the call to
 * sent(), which opens a request, runs it, flushes the stream and returns what reached the loopback
 * since its mark. A value starts with three 16-bit words, high byte first: type, indicator, and a
 * length or precision; its data, if it has some, follows.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "sqlclient/host_values_testing.h"
#include "values/values.h"

namespace {

class ValuesSendTest : public BareConnectionTest {
 protected:
  // The bytes message 5 takes for the values.
  byte_vector sent(const std::function<void()>& write) {
    sqli_begin_request(state);
    // Taken after sqli_begin_request, so that bytes already on the loopback, such as those of an
    // earlier call in the same test, stay out of the result.
    size_t mark = loopback_sent().size();
    write();
    EXPECT_EQ(sqli_flush(conn->stream), 0);
    return sent_since(mark);
  }
  // The descriptor points at locals, which works because sent() runs the lambda and flushes before
  // it returns. Without an indicator, NULL has to come from the value itself.
  byte_vector one_host(void* data, int16_t type, int16_t length = 0, int16_t* indicator = nullptr) {
    sqli_value v{};
    v.type = type;
    v.length = length;
    v.data = data;
    v.indicator = indicator;
    sqli_descriptor d{};
    d.count = 1;
    d.values = &v;
    return sent([&] { sqli_send_values(sqm_values, &d, nullptr, state); });
  }
};

// The wire form of message 5 with one value, the value's bytes given.
byte_vector message(const byte_vector& value) {
  byte_vector out = wire().s(5, 1);
  out.insert(out.end(), value.begin(), value.end());
  return out;
}

TEST_F(ValuesSendTest, HostValuesTakeTheirGoldenBytes) {
  int16_t seven = 7;
  // INT16_MIN is NULL in a SMALLINT variable: it goes out with indicator -1 and no data, just as 7
  // does under an indicator of -1.
  int16_t short_null = INT16_MIN;
  int16_t minus_one = -1;
  int32_t minus_two = -2;
  int32_t day = 45000;
  double one_and_half = 1.5;
  float one_and_half_f = 1.5f;
  char text[] = "abc";
  char empty[] = "";
  char fixed[] = "ab   xyz";
  char trimmed[] = "ab  ";
  // Takes an exponent and base-100 digits. For these positive values the wire adds the exponent to
  // 0xC0, so 1 becomes C1 01 after a byte count of 2.
  decimal_value one = dec(1, {1});
  decimal_value null_dec = dec(0, {}, -1);
  decimal_value malformed = dec(1, {1});
  malformed.count = 20;
  datetime_value moment{DTQ_YEAR_TO_SECOND, dec(7, {20, 24, 1, 15, 10, 30, 45})};
  interval_value span{dt_qualifier(5, DT_DAY, DT_HOUR), dec(4, {5, 7})};
  blob_locator loc{};
  loc.column_type = SQLT_TEXT;
  loc.open_flags = 0x20;
  byte_vector desc_with_flag(56, 0);
  desc_with_flag[35] = 0x10;

  struct golden {
    const char* name;
    void* data;
    int16_t type;
    int16_t length;
    int16_t* indicator;
    byte_vector value;
  };
  // Integers go high byte first, so the DATE 45000 ends in AF C8, but doubles and floats go low
  // byte first: 1.5 ends in F8 3F. Counted data of odd length gets a pad byte, as after the
  // INTERVAL's C4 05 07.
  const golden cases[] = {
      {"SMALLINT 7", &seven, SQLI_H_SHORT, 0, nullptr, {0, 1, 0, 0, 5, 0, 0, 7}},
      {"SMALLINT NULL form", &short_null, SQLI_H_SHORT, 0, nullptr, {0, 1, 0xFF, 0xFF, 0, 0}},
      {"indicator -1", &seven, SQLI_H_SHORT, 0, &minus_one, {0, 1, 0xFF, 0xFF, 0, 0}},
      {"SQL type code as host type", &seven, SQLT_SMALLINT, 0, nullptr, {0, 1, 0, 0, 5, 0, 0, 7}},
      {"INTEGER",
       &minus_two,
       SQLI_H_LONG,
       0,
       nullptr,
       {0, 2, 0, 0, 0x0A, 0, 0xFF, 0xFF, 0xFF, 0xFE}},
      {"102 as INTEGER",
       &minus_two,
       SQLI_H_INT,
       0,
       nullptr,
       {0, 2, 0, 0, 0x0A, 0, 0xFF, 0xFF, 0xFF, 0xFE}},
      {"DATE", &day, SQLI_H_DATE, 0, nullptr, {0, 7, 0, 0, 0x0A, 0, 0, 0, 0xAF, 0xC8}},
      {"double little-endian",
       &one_and_half,
       SQLI_H_DOUBLE,
       0,
       nullptr,
       {0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xF8, 0x3F}},
      {"float little-endian",
       &one_and_half_f,
       SQLI_H_FLOAT,
       0,
       nullptr,
       {0, 4, 0, 0, 0, 0, 0, 0, 0xC0, 0x3F}},
      {"string", text, SQLI_H_STRING, 10, nullptr, wire().s(0, 0, 0).text("abc")},
      {"string cut to the host length", text, SQLI_H_STRING, 2, nullptr,
       wire().s(0, 0, 0).text("ab")},
      {"empty string is NULL", empty, SQLI_H_STRING, 10, nullptr, {0, 0, 0xFF, 0xFF, 0, 0}},
      {"fixed text of the host length", fixed, SQLI_H_FIXCHAR, 5, nullptr,
       wire().s(0, 0, 0).text("ab   ")},
      {"trimmed text as typed", trimmed, SQLI_H_TRIMCHAR, 10, nullptr,
       wire().s(0, 0, 0).text("ab  ")},
      {"VARCHAR", text, SQLI_H_VARCHAR, 10, nullptr, wire().s(13, 0, 0).text("abc")},
      {"DECIMAL 1", &one, SQLI_H_DECIMAL, 0x0502, nullptr, {0, 5, 0, 0, 5, 2, 0, 2, 0xC1, 0x01}},
      {"MONEY", &one, SQLI_H_MONEY, 0x1002, nullptr, {0, 8, 0, 0, 0x10, 2, 0, 2, 0xC1, 0x01}},
      {"NULL decimal with indicator -1",
       &null_dec,
       SQLI_H_DECIMAL,
       0x0502,
       nullptr,
       {0, 5, 0xFF, 0xFF, 0, 0}},
      {"malformed decimal as NULL",
       &malformed,
       SQLI_H_DECIMAL,
       0x0502,
       nullptr,
       {0, 5, 0xFF, 0xFF, 0, 0}},
      {"DATETIME YEAR TO SECOND",
       &moment,
       SQLI_H_DATETIME,
       0,
       nullptr,
       {0, 10, 0, 0, 0x0E, 0x0A, 0, 8, 0xC7, 0x14, 0x18, 0x01, 0x0F, 0x0A, 0x1E, 0x2D}},
      {"INTERVAL DAY(5) TO HOUR",
       &span,
       SQLI_H_INTERVAL,
       0,
       nullptr,
       {0, 14, 0, 0, 0x05, 0x46, 0, 3, 0xC4, 0x05, 0x07, 0}},
      {"TEXT locator sent to its end", &loc, SQLI_H_LOCATOR, 0, nullptr,
       [&] {
         byte_vector v = {0, 12, 0, 0, 0, 0};
         v.insert(v.end(), desc_with_flag.begin(), desc_with_flag.end());
         return v;
       }()},
      {"no host form", &seven, SQLI_H_NONE, 0, nullptr, {0xFF, 0xFF, 0, 0, 0, 0}},
  };
  for (const golden& c : cases)
    EXPECT_EQ(one_host(c.data, c.type, c.length, c.indicator), message(c.value)) << c.name;
}

// 1.5 has the base-100 digits 1 and 50, giving C1 01 32: three bytes, so a pad follows. 0.25 has
// exponent 0 and the digit 25, giving C0 19 and no pad. Both carry type 5 in place of 3 and 4.
TEST_F(ValuesSendTest, FloatsGoAsDecimalsUnderTheDatabaseFlag) {
  conn->db_flags[3] = 1;
  double one_and_half = 1.5;
  float quarter = 0.25f;
  EXPECT_EQ(one_host(&one_and_half, SQLI_H_DOUBLE),
            message({0, 5, 0, 0, 0, 0, 0, 3, 0xC1, 0x01, 0x32, 0}));
  EXPECT_EQ(one_host(&quarter, SQLI_H_FLOAT), message({0, 5, 0, 0, 0, 0, 0, 2, 0xC0, 0x19}));
}

// The message announces two values, so the entry of type 200 still takes its place, as type 0 with
// a byte count of 0; its data pointer is ignored. The second entry loses the bit 0x0100 and goes
// out as type 1.
TEST_F(ValuesSendTest, EntriesWithoutHostValueGoAsEmptyText) {
  int16_t seven = 7;
  sqli_value v[2]{};
  v[0].type = 200;
  v[0].data = &seven;
  v[1].type = static_cast<int16_t>(SQLI_H_SHORT | 0x0100);
  v[1].data = &seven;
  sqli_descriptor d{2, v, {}, 2};
  EXPECT_EQ(sent([&] { sqli_send_values(sqm_values, &d, nullptr, state); }),
            byte_vector(wire().s(5, 2).s(0, 0, 0, 0).s(1, 0, 0x0500, 7)));
}

TEST_F(ValuesSendTest, ValueRecordsKeepTheirTypeWordAndIndicator) {
  value_record r[4];
  std::memset(r, 0, sizeof r);
  const char xy[] = "xy";
  r[0].type = SQLT_CHAR;
  r[0].v.chars.bytes = reinterpret_cast<const unsigned char*>(xy);
  r[0].v.chars.count = 2;
  // Unlike a host type, a record's type keeps the bit 0x0100. The third word is the record's own
  // length even for the NULL DECIMAL, which sends 0x0502 where a NULL host decimal sends 0.
  r[1].type = SQLT_INTEGER | 0x0100;
  r[1].length = 2560;
  r[1].v.integer = 9;
  value_record_init_null(&r[2], SQLT_DECIMAL);
  r[2].length = 0x0502;
  r[3].type = SQLT_NULL;
  r[3].length = 4;
  sqli_descriptor d{4, nullptr, {}, 0};
  EXPECT_EQ(sent([&] { sqli_send_values(sqm_values, &d, r, state); }),
            byte_vector(wire()
                            .s(5, 4)
                            .s(0, 0, 0)
                            .text("xy")
                            .s(0x0102, 0, 2560)
                            .l(9)
                            .s(5, -1, 0x0502)
                            .s(9, 0, 4)));
}

TEST_F(ValuesSendTest, NothingIsWrittenWithoutValues) {
  sqli_descriptor empty{0, nullptr, {}, 0};
  EXPECT_TRUE(sent([&] { sqli_send_values(sqm_values, &empty, nullptr, state); }).empty());
  EXPECT_TRUE(sent([&] { sqli_send_values(sqm_values, nullptr, nullptr, state); }).empty());
}

// The SMALLINT in front is valid, so an empty result shows that the whole list is checked before
// the first byte is written. The host length of 0 does not cut the strings.
TEST_F(ValuesSendTest, TextBeyondTheSixteenBitLengthIsRefusedBeforeAnythingIsSent) {
  std::string longest(65535, 'a');
  std::string too_long(65536, 'a');
  int16_t seven = 7;
  sqli_value v[2]{};
  v[0].type = SQLI_H_SHORT;
  v[0].data = &seven;
  v[1].type = SQLI_H_STRING;
  v[1].data = too_long.data();
  sqli_descriptor d{2, v, {}, 2};
  EXPECT_TRUE(
      sent([&] { EXPECT_EQ(sqli_send_values(sqm_values, &d, nullptr, state), -460); }).empty());
  EXPECT_EQ(sqli_ca.code, -460);

  v[1].data = longest.data();
  byte_vector bytes = sent([&] { EXPECT_EQ(sqli_send_values(sqm_values, &d, nullptr, state), 0); });
  // Code and count take 4 bytes, the SMALLINT 8, the string's three words and byte count 8, then
  // come the text and a pad. The byte count therefore sits at 4 + 8 + 6 = 18.
  ASSERT_EQ(bytes.size(), 4u + 8u + 8u + 65535u + 1u);
  EXPECT_EQ(bytes[18], 0xFF);
  EXPECT_EQ(bytes[19], 0xFF);
}

// A locator and a file name count, but not a locator whose own indicator is -1 or a file name
// whose host indicator is -1, so four entries give 2.
TEST_F(ValuesSendTest, LargeObjectsAreCounted) {
  blob_locator present{};
  present.column_type = SQLT_BYTE;
  blob_locator null_loc{};
  null_loc.indicator = -1;
  char file[] = "/tmp/x";
  int16_t minus_one = -1;
  sqli_value v[4]{};
  v[0].type = SQLI_H_LOCATOR;
  v[0].data = &present;
  v[1].type = SQLI_H_LOCATOR;
  v[1].data = &null_loc;
  v[2].type = SQLI_H_FILENAME;
  v[2].data = file;
  v[2].length = 6;
  v[3].type = SQLI_H_FILENAME;
  v[3].data = file;
  v[3].indicator = &minus_one;
  sqli_descriptor d{4, v, {}, 4};
  sent([&] { sqli_send_values(sqm_values, &d, nullptr, state); });
  EXPECT_EQ(state->blob_count, 2);
}

}  // namespace
