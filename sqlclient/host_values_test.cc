/*
 * Checks the conversions between host variables and value records in both directions, and the
 * reading and writing of indicator variables. Records are built by small helpers or by hand; a
 * test converts one into a local buffer with sqli_value_to_host, or describes a buffer with
 * sqli_host_to_value, then looks at the status, the bytes and the indicator. An indicator of 0
 * means that the value fitted, -1 NULL, a larger number the full length of a cut text, and 1 goes
 * with the failed conversions whose indicator is checked.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "sqlclient/client_internal.h"
#include "sqlclient/sqlclient.h"
#include "values/values.h"

namespace {

// The length 2560 is 0x0A00, the same one that a described SQLI_H_INT variable is expected to
// carry.
value_record integer(int32_t v) {
  value_record r{};
  r.type = SQLT_INTEGER;
  r.length = 2560;
  r.v.integer = v;
  return r;
}

// The record points into the caller's text without copying it, so the text must outlive the
// record. The count leaves out the terminator but keeps trailing blanks: "ab   " counts 5.
value_record chars(const char* text, int type = SQLT_CHAR) {
  value_record r{};
  r.type = static_cast<int16_t>(type);
  r.v.chars.bytes = reinterpret_cast<const unsigned char*>(text);
  r.v.chars.count = static_cast<int32_t>(std::strlen(text));
  return r;
}

class HostValuesTest : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so no conversion is tried without the
  // client state.
  void SetUp() override { ASSERT_NE(sqli_client_state_get(), nullptr); }
};

TEST_F(HostValuesTest, HostAndSqlTypesMapBothWays) {
  struct pair {
    int code, result;
  };
  // Codes without a counterpart give -1, as 106 and 17 do, while 7 and 16 come back unchanged.
  for (pair p : {pair{108, 0},
                 {109, 0},
                 {113, 11},
                 {116, 11},
                 {102, 2},
                 {106, -1},
                 {117, -1},
                 {100, 0},
                 {114, 13},
                 {112, 10},
                 {7, 7},
                 {16, 16},
                 {17, -1},
                 {-1, -1}})
    EXPECT_EQ(sqli_ctype_to_sqltype(p.code), p.result) << p.code;
  // The two maps are not inverses: 11 and 12 both go to 113, and 113 goes back to 11 alone.
  for (pair p : {pair{11, 113},
                 {12, 113},
                 {6, 103},
                 {9, -1},
                 {200, 200},
                 {102, 103},
                 {0, 100},
                 {15, 100},
                 {16, 114},
                 {8, 111},
                 {105, 105}})
    EXPECT_EQ(sqli_sqltype_to_ctype(p.code), p.result) << p.code;
}

TEST_F(HostValuesTest, HostVariablesTestNullByTheirForm) {
  int16_t s = INT16_MIN;
  int32_t l = INT32_MIN;
  unsigned char ff[8];
  // Eight 0xFF bytes serve both floating rows: a float reads the first four, a double all of them.
  std::memset(ff, 0xFF, sizeof ff);
  decimal_value d{};
  d.sign = -1;
  datetime_value dt{};
  dt.dec.sign = -1;
  blob_locator loc{};
  loc.indicator = -1;
  char empty[] = "";
  int32_t zero = 0;
  struct row {
    int type;
    const void* data;
    int null;
  };
  // An empty string counts as NULL, but an integer 0 does not. The last row shows that a type
  // outside the list, 150, is never NULL, even over the same empty text.
  for (row r : {row{SQLI_H_SHORT, &s, 1},
                {SQLT_SMALLINT, &s, 1},
                {SQLI_H_LONG, &l, 1},
                {SQLI_H_INT, &l, 1},
                {SQLI_H_DATE, &l, 1},
                {SQLI_H_FLOAT, ff, 1},
                {SQLI_H_DOUBLE, ff, 1},
                {SQLI_H_DECIMAL, &d, 1},
                {SQLI_H_MONEY, &d, 1},
                {SQLI_H_DATETIME, &dt, 1},
                {SQLI_H_INTERVAL, &dt, 1},
                {SQLI_H_LOCATOR, &loc, 1},
                {SQLI_H_STRING, empty, 1},
                {SQLI_H_FILENAME, empty, 1},
                {SQLI_H_NONE, &zero, 0},
                {SQLI_H_LONG, &zero, 0},
                {150, empty, 0}})
    EXPECT_EQ(sqli_host_is_null(r.type, r.data), r.null) << r.type;
}

TEST_F(HostValuesTest, NumbersIntoCharacterVariablesFitTheirRoom) {
  value_record r = integer(123);
  char four[4];
  // Starts at a value no conversion here gives, so that an indicator left unwritten would show.
  int16_t ind = -5;
  EXPECT_EQ(sqli_value_to_host(&r, four, SQLI_H_STRING, 4, &ind), 0);
  EXPECT_STREQ(four, "123");
  EXPECT_EQ(ind, 0);
  char three[3];
  // "123" needs four bytes with its terminator. In three it is refused, yet the last byte is still
  // set to 0, so the variable stays a terminated string.
  EXPECT_EQ(sqli_value_to_host(&r, three, SQLI_H_STRING, 3, &ind), VALUE_E_NOFIT);
  EXPECT_EQ(ind, 1);
  EXPECT_EQ(three[2], 0);
  char one[1] = {'x'};
  // Room for the terminator alone has a status of its own, and the old 'x' is overwritten with 0.
  EXPECT_EQ(sqli_value_to_host(&r, one, SQLI_H_STRING, 1, &ind), -1235);
  EXPECT_EQ(one[0], 0);
}

TEST_F(HostValuesTest, CharacterValuesIntoEachCharacterHostType) {
  value_record r = chars("ab   ");
  struct row {
    int type;
    int length;
    std::string text;  // the bytes up to the length (or the terminator)
    int16_t indicator;
  };
  // The value has 5 characters. STRING pads with blanks up to its terminator, FIXCHAR pads without
  // one, TRIMCHAR drops the trailing blanks and VARCHAR keeps the value's own three. A cut text
  // still returns 0; the indicator of 5 is what tells the caller, and how much room was needed.
  for (row c : {row{SQLI_H_STRING, 10, std::string("ab       ") + '\0', 0},
                {SQLI_H_STRING, 3, std::string("ab") + '\0', 5},
                {SQLI_H_FIXCHAR, 7, "ab     ", 0},
                {SQLI_H_FIXCHAR, 4, "ab  ", 5},
                {SQLI_H_TRIMCHAR, 10, std::string("ab") + '\0', 0},
                {SQLI_H_VARCHAR, 10, std::string("ab   ") + '\0', 0},
                {SQLI_H_VARCHAR, 4, std::string("ab ") + '\0', 5}}) {
    char host[16];
    std::memset(host, '#', sizeof host);
    int16_t ind = -5;
    EXPECT_EQ(sqli_value_to_host(&r, host, c.type, c.length, &ind), 0) << c.type << "/" << c.length;
    EXPECT_EQ(std::string(host, c.text.size()), c.text) << c.type << "/" << c.length;
    // The '#' fill shows a write past the end; host has 16 bytes, so index 10 of the longest row
    // is still inside it.
    EXPECT_EQ(host[c.length], '#') << "nothing past the variable";
    EXPECT_EQ(ind, c.indicator) << c.type << "/" << c.length;
  }
  value_record blank = chars("   ");
  char host[8];
  // A text of blanks trims down to the empty string, and a null indicator pointer is accepted.
  EXPECT_EQ(sqli_value_to_host(&blank, host, SQLI_H_TRIMCHAR, 8, nullptr), 0);
  EXPECT_STREQ(host, "");
}

TEST_F(HostValuesTest, StatusesOfTheConversions) {
  value_record big{};
  big.type = SQLT_FLOAT;
  // Finite as a double, but above the largest float, about 3.4e38.
  big.v.dbl = 1e39;
  float f = 0;
  int16_t ind = 0;
  EXPECT_EQ(sqli_value_to_host(&big, &f, SQLI_H_FLOAT, 4, &ind), -1222);
  EXPECT_EQ(ind, 1);

  value_record name = chars("0123456789");
  char file[8];
  EXPECT_EQ(sqli_value_to_host(&name, file, SQLI_H_FILENAME, 8, &ind), -1235);
  value_record shorter = chars("abc");
  EXPECT_EQ(sqli_value_to_host(&shorter, file, SQLI_H_FILENAME, 8, &ind), 0);
  // A file name is padded with blanks and has no terminator, so the comparison must give the
  // length.
  EXPECT_EQ(std::string(file, 8), "abc     ");
  value_record number = integer(1);
  EXPECT_EQ(sqli_value_to_host(&number, file, SQLI_H_FILENAME, 8, &ind), -1269);
  blob_locator loc{};
  EXPECT_EQ(sqli_value_to_host(&number, &loc, SQLI_H_LOCATOR, 64, &ind), -1269);

  // Above 32767, the largest short. The status is returned and also left for lib_get_status.
  value_record wide = integer(40000);
  int16_t s = 0;
  EXPECT_EQ(sqli_value_to_host(&wide, &s, SQLI_H_SHORT, 2, &ind), NUMTEXT_E_SHORTRANGE);
  EXPECT_EQ(ind, 1);
  EXPECT_EQ(lib_get_status(), NUMTEXT_E_SHORTRANGE);
}

TEST_F(HostValuesTest, NullRecordsGiveTheHostNullForm) {
  value_record r;
  value_record_init_null(&r, SQLT_INTEGER);
  int32_t l = 5;
  int16_t ind = 0;
  EXPECT_EQ(sqli_value_to_host(&r, &l, SQLT_INTEGER, 4, &ind), 0);
  EXPECT_EQ(l, INT32_MIN);
  EXPECT_EQ(ind, -1);
  char text[4] = "abc";
  EXPECT_EQ(sqli_value_to_host(&r, text, SQLI_H_STRING, 4, &ind), 0);
  EXPECT_EQ(text[0], 0);
  // The NULL form of a string is its first byte set to 0; the bytes after it stay as they were.
  EXPECT_EQ(text[1], 'b');
  decimal_value d{};
  EXPECT_EQ(sqli_value_to_host(&r, &d, SQLI_H_DECIMAL, 0x0502, &ind), 0);
  EXPECT_EQ(d.sign, -1);
}

TEST_F(HostValuesTest, HostVariablesDescribedAsValues) {
  value_record r;
  // The zero in the middle tells the two forms apart: STRING stops there and counts 3, FIXCHAR
  // takes its given length of 7 and reads across it. The record points at the variable itself, so
  // the variable must stay alive while the record is used.
  char text[] = "abc\0def";
  ASSERT_EQ(sqli_host_to_value(text, SQLI_H_STRING, &r, 8, 0), 0);
  EXPECT_EQ(r.type, SQLT_CHAR);
  EXPECT_EQ(r.v.chars.count, 3);
  EXPECT_EQ(reinterpret_cast<const char*>(r.v.chars.bytes), text);
  ASSERT_EQ(sqli_host_to_value(text, SQLI_H_FIXCHAR, &r, 7, 0), 0);
  EXPECT_EQ(r.v.chars.count, 7);
  int16_t s = -3;
  ASSERT_EQ(sqli_host_to_value(&s, SQLI_H_SHORT, &r, 0, 0), 0);
  EXPECT_EQ(r.type, SQLT_SMALLINT);
  EXPECT_EQ(r.v.integer, -3);
  EXPECT_EQ(r.length, 0x0500);
  int32_t l = 77;
  ASSERT_EQ(sqli_host_to_value(&l, SQLI_H_INT, &r, 0, 0), 0);
  EXPECT_EQ(r.type, SQLT_INTEGER);
  EXPECT_EQ(r.length, 0x0A00);
  // The last argument is the indicator: -1 makes the record NULL although the variable holds 77.
  ASSERT_EQ(sqli_host_to_value(&l, SQLI_H_LONG, &r, 0, -1), 0);
  EXPECT_EQ(r.null_indicator, -1);
  decimal_value d{};
  // A digit count of 17 is refused, as are a variable of no type and a null pointer without a NULL
  // indicator.
  d.count = 17;
  EXPECT_EQ(sqli_host_to_value(&d, SQLI_H_DECIMAL, &r, 0x0502, 0), -1);
  EXPECT_EQ(sqli_host_to_value(&l, SQLI_H_NONE, &r, 0, 0), -1);
  EXPECT_EQ(sqli_host_to_value(nullptr, SQLI_H_LONG, &r, 0, 0), -1);
  char empty[] = "";
  // The empty string becomes a NULL record that still has its character type.
  ASSERT_EQ(sqli_host_to_value(empty, SQLI_H_STRING, &r, 4, 0), 0);
  EXPECT_EQ(r.null_indicator, -1);
  EXPECT_EQ(r.type, SQLT_CHAR);
}

TEST_F(HostValuesTest, LongTextsAreDescribedWholeAndCutByTheColumn) {
  const int host_types[] = {SQLI_H_STRING, SQLI_H_VARCHAR, SQLI_H_TRIMCHAR};
  // The sizes lie around the 16-bit limits: kept in 16 bits, 32768 would turn negative, 65536
  // would become 0 and 70000 would become 4464.
  for (size_t n : {size_t{32767}, size_t{32768}, size_t{60000}, size_t{65536}, size_t{70000},
                   size_t{10485760}}) {
    std::string text(n, 'y');
    for (int h : host_types) {
      value_record r;
      ASSERT_EQ(sqli_host_to_value(text.c_str(), h, &r, 0, 0), 0) << n << " " << h;
      EXPECT_EQ(r.v.chars.count, static_cast<int32_t>(n)) << n << " " << h;
      unsigned char form[20];
      // The cut to the column's 20 bytes is no error: the status is 0 and the first 20 characters
      // arrive.
      ASSERT_EQ(value_convert(&r, form, SQLT_CHAR, 20, sizeof form), 0) << n << " " << h;
      EXPECT_EQ(std::string(reinterpret_cast<char*>(form), sizeof form), std::string(20, 'y'))
          << n << " " << h;
    }
  }
}

TEST_F(HostValuesTest, IndicatorVariablesOfOtherTypes) {
  int32_t wide = -1;
  int16_t flag = 0;
  sqli_indicator_get(SQLI_H_LONG, &wide, 4, &flag);
  EXPECT_EQ(flag, -1);
  char text[] = "12";
  sqli_indicator_get(SQLI_H_STRING, text, 3, &flag);
  EXPECT_EQ(flag, 12);
  flag = 5;
  sqli_indicator_get(SQLI_H_STRING, text, 0, &flag);
  EXPECT_EQ(flag, 5) << "a length of 0 reads nothing";

  int32_t out = 0;
  EXPECT_EQ(sqli_indicator_put(-1, SQLI_H_LONG, &out, 4), 0);
  EXPECT_EQ(out, -1);
  char shown[8];
  // Two digits, five blanks and the terminator fill the eight bytes.
  EXPECT_EQ(sqli_indicator_put(10, SQLI_H_STRING, shown, 8), 0);
  EXPECT_STREQ(shown, "10     ");
  double dbl = 0;
  // INT16_MIN, the NULL form of a short, is refused for a double with -456.
  EXPECT_EQ(sqli_indicator_put(INT16_MIN, SQLI_H_DOUBLE, &dbl, 8), -456);

  int16_t direct = 0;
  sqli_value v{};
  v.indicator = &direct;
  // Set after the pointer was stored, so the flag is read through the pointer at the call.
  direct = -1;
  EXPECT_EQ(sqli_value_null_flag(&v), -1);
  v.indicator = nullptr;
  v.indicator_type = SQLI_H_LONG;
  v.indicator_length = 4;
  v.indicator_data = &wide;
  EXPECT_EQ(sqli_value_null_flag(&v), -1);
  // With a length of 0 the typed indicator is ignored: wide still holds -1, yet the value counts
  // as not NULL.
  v.indicator_length = 0;
  EXPECT_EQ(sqli_value_null_flag(&v), 0);
}

}  // namespace
