/*
 * Checks the exact bytes that sqli_value_to_row writes for a host variable, and the error codes it
 * leaves when it cannot write them. The fixture's row_form builds the host variable, gives the
 * function a buffer of the column's size plus a guard byte, and returns the bytes, or an empty
 * vector after an error. The first test runs a table of host and column type pairs through it. The
 * other two cover text that is cut in an ANSI database and values that no column form can hold,
 * reading the code from sqli_ca after each call.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "sqlclient/client_internal.h"
#include "sqlclient/host_values_testing.h"
#include "values/values.h"

namespace {

class HostRowTest : public BareConnectionTest {
 protected:
  // The stored form written for the host value, or empty after an error.
  byte_vector row_form(void* data, int16_t type, int16_t length, int column_type, int column_length,
                       int16_t* indicator = nullptr) {
    // The indicator is the two-byte kind or absent; the typed indicator fields stay zero, so
    // without a pointer the value counts as not NULL unless it holds its type's NULL form.
    sqli_value v{};
    v.type = type;
    v.length = length;
    v.data = data;
    v.indicator = indicator;
    int size = sqltype_column_size(column_type, column_length);
    // One byte more than the column needs, filled with 0xEE, so that a write past the end shows
    // up. The filler also exposes column bytes that were left unwritten.
    byte_vector out(static_cast<size_t>(size) + 1, 0xEE);
    sqli_begin_request(state);
    // No cursor is passed, so errors are raised directly and their code can be read from sqli_ca.
    if (sqli_value_to_row(nullptr, &v, out.data(), column_type, column_length, state) != 0)
      return {};
    EXPECT_EQ(out.back(), 0xEE) << "nothing past the column";
    out.pop_back();
    return out;
  }
};

byte_vector bytes(const std::string& s) { return byte_vector(s.begin(), s.end()); }

// Covers both ways through sqli_value_to_row: pairs whose SQL types match are written directly,
// the rest are converted.
TEST_F(HostRowTest, StoredFormsPerColumnAndHostType) {
  char ab[] = "ab";
  char six[] = "abcdef";
  // Used with a declared length of 5, so the "zz" must not reach the column.
  char fixed[] = "xy   zz";
  char hello[] = "hello";
  char empty[] = "";
  char eight[] = "abcdefgh";
  int16_t minus_one = -1;
  int16_t short_minus_two = -2;
  // Carries its NULL in the value itself and is used without an indicator.
  int16_t short_null = INT16_MIN;
  int32_t forty_two = 42;
  int32_t day = 45000;
  double one_and_half = 1.5;
  float quarter = 0.25f;
  // Decimal digits are in base 100: 1, 23, 45, 60 with exponent 2 is 123.4560. Rounded to scale 2
  // it ends in the digit 46, which is the 0x2E in the expected bytes.
  decimal_value d123_456 = dec(2, {1, 23, 45, 60});
  // The third argument is the sign: 0 makes the value negative, and the -1 in the next line marks
  // NULL.
  decimal_value minus_one_dec = dec(1, {1}, 0);
  decimal_value null_dec = dec(0, {}, -1);
  // The year takes two base-100 digits, 20 and 24, followed by one digit for each remaining field
  // down to the second.
  datetime_value moment{DTQ_YEAR_TO_SECOND, dec(7, {20, 24, 1, 15, 10, 30, 45})};
  interval_value span{dt_qualifier(5, DT_DAY, DT_HOUR), dec(4, {5, 7})};
  // The day stored as zero, so the expected column is four zero bytes.
  char day_text[] = "12/31/1899";

  // The fields from data to indicator describe the host variable and the next two the column. The
  // form is the whole column, padding included, and the name is printed when a case fails.
  struct golden {
    const char* name;
    void* data;
    int16_t type;
    int16_t length;
    int16_t* indicator;
    int column_type;
    int column_length;
    byte_vector form;
  };
  // Padding tells the two paths apart. A SQLI_H_VARCHAR text in a VARCHAR column is written
  // directly and filled with zeros, while a SQLI_H_STRING in the same column has the SQL type
  // CHAR, is converted and ends in blanks. NVARCHAR from SQLI_H_VARCHAR is converted too, because
  // the two SQL types differ.
  const golden cases[] = {
      {"CHAR(5) pads", ab, SQLI_H_STRING, 10, nullptr, SQLT_CHAR, 5, bytes("ab   ")},
      {"CHAR(5) NULL", ab, SQLI_H_STRING, 10, &minus_one, SQLT_CHAR, 5, {0, ' ', ' ', ' ', ' '}},
      {"CHAR(5) empty string is NULL",
       empty,
       SQLI_H_STRING,
       10,
       nullptr,
       SQLT_CHAR,
       5,
       {0, ' ', ' ', ' ', ' '}},
      {"CHAR(3) cuts", six, SQLI_H_STRING, 10, nullptr, SQLT_CHAR, 3, bytes("abc")},
      {"CHAR from a fixed host text", fixed, SQLI_H_FIXCHAR, 5, nullptr, SQLT_CHAR, 6,
       bytes("xy    ")},
      {"NCHAR", ab, SQLI_H_STRING, 0, nullptr, SQLT_NCHAR, 3, bytes("ab ")},
      {"CHAR from an INTEGER", &forty_two, SQLI_H_LONG, 0, nullptr, SQLT_CHAR, 4, bytes("42  ")},
      {"SMALLINT NULL", &forty_two, SQLI_H_SHORT, 0, &minus_one, SQLT_SMALLINT, 2, {0x80, 0}},
      {"SMALLINT NULL form", &short_null, SQLI_H_SHORT, 0, nullptr, SQLT_SMALLINT, 2, {0x80, 0}},
      {"INTEGER from a short",
       &short_minus_two,
       SQLI_H_SHORT,
       0,
       nullptr,
       SQLT_INTEGER,
       4,
       {0xFF, 0xFF, 0xFF, 0xFE}},
      {"INTEGER", &forty_two, SQLI_H_LONG, 0, nullptr, SQLT_INTEGER, 4, {0, 0, 0, 42}},
      {"SERIAL from an INTEGER",
       &forty_two,
       SQLI_H_LONG,
       0,
       nullptr,
       SQLT_SERIAL,
       4,
       {0, 0, 0, 42}},
      {"DATE", &day, SQLI_H_DATE, 0, nullptr, SQLT_DATE, 4, {0, 0, 0xAF, 0xC8}},
      {"DATE NULL", &day, SQLI_H_DATE, 0, &minus_one, SQLT_DATE, 4, {0x80, 0, 0, 0}},
      {"DATE from text", day_text, SQLI_H_STRING, 11, nullptr, SQLT_DATE, 4, {0, 0, 0, 0}},
      {"FLOAT little-endian",
       &one_and_half,
       SQLI_H_DOUBLE,
       0,
       nullptr,
       SQLT_FLOAT,
       8,
       {0, 0, 0, 0, 0, 0, 0xF8, 0x3F}},
      {"FLOAT NULL", &one_and_half, SQLI_H_DOUBLE, 0, &minus_one, SQLT_FLOAT, 8,
       byte_vector(8, 0xFF)},
      {"FLOAT from an INTEGER",
       &forty_two,
       SQLI_H_LONG,
       0,
       nullptr,
       SQLT_FLOAT,
       8,
       {0, 0, 0, 0, 0, 0, 0x45, 0x40}},
      {"SMALLFLOAT", &quarter, SQLI_H_FLOAT, 0, nullptr, SQLT_SMALLFLOAT, 4, {0, 0, 0x80, 0x3E}},
      {"SMALLFLOAT NULL", &quarter, SQLI_H_FLOAT, 0, &minus_one, SQLT_SMALLFLOAT, 4,
       byte_vector(4, 0xFF)},
      {"VARCHAR(10)",
       hello,
       SQLI_H_VARCHAR,
       0,
       nullptr,
       SQLT_VARCHAR,
       10,
       {5, 'h', 'e', 'l', 'l', 'o', 0, 0, 0, 0, 0}},
      {"VARCHAR(10) from a string",
       hello,
       SQLI_H_STRING,
       0,
       nullptr,
       SQLT_VARCHAR,
       10,
       {5, 'h', 'e', 'l', 'l', 'o', ' ', ' ', ' ', ' ', ' '}},
      {"VARCHAR NULL", hello, SQLI_H_VARCHAR, 0, &minus_one, SQLT_VARCHAR, 4, {1, 0, 0, 0, 0}},
      {"VARCHAR cut by the low byte of its length word",
       eight,
       SQLI_H_VARCHAR,
       0,
       nullptr,
       SQLT_VARCHAR,
       0x0305,
       {5, 'a', 'b', 'c', 'd', 'e'}},
      {"NVARCHAR", ab, SQLI_H_VARCHAR, 0, nullptr, SQLT_NVARCHAR, 3, {2, 'a', 'b', ' '}},
      {"DECIMAL(5,2) rounds to its scale",
       &d123_456,
       SQLI_H_DECIMAL,
       0,
       nullptr,
       SQLT_DECIMAL,
       0x0502,
       {0xC2, 0x01, 0x17, 0x2E}},
      {"DECIMAL(5,3) takes 4 bytes",
       &minus_one_dec,
       SQLI_H_DECIMAL,
       0,
       nullptr,
       SQLT_DECIMAL,
       0x0503,
       {0x3E, 0x63, 0, 0}},
      {"DECIMAL NULL", &null_dec, SQLI_H_DECIMAL, 0, nullptr, SQLT_DECIMAL, 0x0502, {0, 0, 0, 0}},
      {"MONEY(16,2)",
       &d123_456,
       SQLI_H_MONEY,
       0,
       nullptr,
       SQLT_MONEY,
       0x1002,
       {0xC2, 0x01, 0x17, 0x2E, 0, 0, 0, 0, 0}},
      {"DECIMAL from an INTEGER",
       &forty_two,
       SQLI_H_LONG,
       0,
       nullptr,
       SQLT_DECIMAL,
       0x0502,
       {0xC1, 42, 0, 0}},
      {"DATETIME YEAR TO SECOND",
       &moment,
       SQLI_H_DATETIME,
       DTQ_YEAR_TO_SECOND,
       nullptr,
       SQLT_DATETIME,
       DTQ_YEAR_TO_SECOND,
       {0xC7, 0x14, 0x18, 0x01, 0x0F, 0x0A, 0x1E, 0x2D}},
      {"DATETIME YEAR TO DAY from YEAR TO SECOND",
       &moment,
       SQLI_H_DATETIME,
       DTQ_YEAR_TO_SECOND,
       nullptr,
       SQLT_DATETIME,
       DTQ_YEAR_TO_DAY,
       {0xC7, 0x14, 0x18, 0x01, 0x0F}},
      {"INTERVAL DAY(3) TO HOUR",
       &span,
       SQLI_H_INTERVAL,
       0x0546,
       nullptr,
       SQLT_INTERVAL,
       0x0546,
       {0xC4, 0x05, 0x07, 0x00}},
  };
  // An error yields an empty vector, which matches no expected form, so it fails the case as well;
  // the loop then goes on to the next one.
  for (const golden& c : cases)
    EXPECT_EQ(row_form(c.data, c.type, c.length, c.column_type, c.column_length, c.indicator),
              c.form)
        << c.name;
}

TEST_F(HostRowTest, CutTextIsAnErrorInAnAnsiDatabase) {
  // This is the flag that sqli_ansi_database reads from the current connection.
  conn->db_flags[1] = 1;
  char six[] = "abcdef";
  EXPECT_TRUE(row_form(six, SQLI_H_STRING, 10, SQLT_CHAR, 3).empty());
  EXPECT_EQ(sqli_ca.code, -1279);
  EXPECT_TRUE(row_form(six, SQLI_H_VARCHAR, 10, SQLT_VARCHAR, 4).empty());
  EXPECT_EQ(sqli_ca.code, -1279);
  // An exact fit must still succeed: six bytes into CHAR(6) lose nothing.
  EXPECT_EQ(row_form(six, SQLI_H_STRING, 10, SQLT_CHAR, 6), bytes("abcdef"));
}

TEST_F(HostRowTest, ValuesThatCannotBeStored) {
  // DECIMAL(5,2) leaves three digits before the point and 12345 needs five, so fitting the
  // precision fails.
  decimal_value too_big = dec(3, {1, 23, 45});  // 12345 into DECIMAL(5,2)
  EXPECT_TRUE(row_form(&too_big, SQLI_H_DECIMAL, 0, SQLT_DECIMAL, 0x0502).empty());
  EXPECT_EQ(sqli_ca.code, -1226);
  decimal_value malformed = dec(1, {1});
  // Set by hand after dec has built a valid value, to reach the check of the digit count before
  // the value is used.
  malformed.count = 17;
  EXPECT_TRUE(row_form(&malformed, SQLI_H_DECIMAL, 0, SQLT_DECIMAL, 0x0502).empty());
  EXPECT_EQ(sqli_ca.code, -415);
  int32_t v = 1;
  // 150 lies above the last host type and below 200, so it is refused before any conversion is
  // tried.
  EXPECT_TRUE(row_form(&v, 150, 0, SQLT_INTEGER, 4).empty());
  EXPECT_EQ(sqli_ca.code, -415);
  EXPECT_TRUE(row_form(&v, SQLI_H_NONE, 0, SQLT_INTEGER, 4).empty());
  EXPECT_EQ(sqli_ca.code, -415);
  // Above 32767, the largest SMALLINT; the types differ, so the range error comes from the
  // conversion.
  int32_t wide = 40000;
  EXPECT_TRUE(row_form(&wide, SQLI_H_LONG, 0, SQLT_SMALLINT, 2).empty());
  EXPECT_EQ(sqli_ca.code, NUMTEXT_E_SHORTRANGE);
  // Finite as a double but beyond the largest float, about 3.4e38.
  double huge = 1e39;
  EXPECT_TRUE(row_form(&huge, SQLI_H_DOUBLE, 0, SQLT_SMALLFLOAT, 4).empty());
  EXPECT_EQ(sqli_ca.code, -1222);
  char text[] = "abc";
  EXPECT_TRUE(row_form(text, SQLI_H_STRING, 4, SQLT_INTEGER, 4).empty());
  EXPECT_EQ(sqli_ca.code, NUMTEXT_E_BADCHAR);
}

}  // namespace
