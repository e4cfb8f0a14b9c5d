#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

#include "values/date_testing.h"
#include "values/double_byte_client_testing.h"
#include "values/value_builders_testing.h"
#include "values/values.h"
#include "values/values_testing.h"

namespace {

using namespace value_test;

class DisplayText : public ValueTest {
 protected:
  // The field of width bytes (or the whole text for width 0) and the status.
  static std::string show(const value_record& v, int width, int left, int* status) {
    char out[200];
    std::memset(out, '#', sizeof out);
    *status = value_to_display_text(&v, out, width, left, sizeof out);
    if (width > 0) {
      EXPECT_EQ(out[width], '#') << "wrote past the field";
      return std::string(out, width);
    }
    return out[0] == '#' ? std::string("<untouched>") : std::string(out);
  }
};

TEST_F(DisplayText, EveryTypeInAField) {
  struct row {
    value_record v;
    int width;
    int left;
    const char* text;
    int status;
  } rows[] = {
      {integer(SQLT_INTEGER, 42), 6, 0, "    42", 0},
      {integer(SQLT_INTEGER, 42), 6, 1, "42    ", 0},
      {integer(SQLT_SERIAL, -7), 0, 0, "-7", 0},
      {integer(SQLT_SMALLINT, -32767), 5, 0, "*****", VALUE_E_NOFIT},
      {integer(SQLT_SMALLINT, -32767), 6, 0, "-32767", 0},
      {dbl(1.5), 0, 0, "1.5000000000000000", 0},
      {dbl(0.25), 0, 0, "0.25", 0},
      {dbl(0), 0, 0, "0.00", 0},
      {dbl(1e200), 14, 0, " 1.000000e+200", 0},
      {dbl(-2.5e-200), 0, 0, "-2.500000e-200", 0},
      {dbl(1e200), 10, 0, " 1.00e+200", 0},
      {flt(0.5f), 0, 0, "0.5", 0},
      {flt(3.25f), 8, 1, "3.250000", 0},
      {dec("3.1", 0x0502), 8, 0, "    3.10", 0},
      {dec("123.456", 0x0603), 0, 0, "123.456", 0},
      {dec("2.5", 0x10ff), 0, 0, "2.5000000000000000", 0},
      {dec("123456", 0x0600), 4, 0, "****", VALUE_E_NOFIT},
      {dec("12.5", 0x0702, SQLT_MONEY), 0, 0, "$12.50", 0},
      {dec("12.5", 0x07ff, SQLT_MONEY), 8, 0, "  $12.50", 0},
      {dec("-3", 0x0702, SQLT_MONEY), 0, 0, "$-3.00", 0},
      {integer(SQLT_DATE, date_test::day_of(2024, 2, 29)), 12, 1, "02/29/2024  ", 0},
      {integer(SQLT_DATE, date_test::day_of(2024, 2, 29)), 8, 1, "********", VALUE_E_NOFIT},
      {datetime("2024-06-15 10:30", dt_qualifier(12, DT_YEAR, DT_MINUTE)), 0, 0, "2024-06-15 10:30",
       0},
      {interval("5 12:00", dt_qualifier(6, DT_DAY, DT_MINUTE)), 0, 0, "  5 12:00", 0},
      {chars("abcdefghij"), 4, 0, "abcd", 0},
      {chars("ab"), 4, 0, "ab  ", 0},
      {chars("abc", SQLT_VARCHAR), 0, 0, "abc", 0},
      {null_of(SQLT_DECIMAL, 0x0502), 0, 0, "", 0},
      {null_of(SQLT_INTEGER), 3, 0, "   ", 0},
      {null_of(SQLT_CHAR, 5), 2, 1, "  ", 0},
      {null_of(SQLT_DATETIME, dt_qualifier(12, DT_YEAR, DT_MINUTE)), 0, 0, "", 0},
      {null_of(SQLT_MONEY, 0x0702), 4, 0, "    ", 0},
      {null_of(SQLT_DATE), 0, 0, "", 0},
  };
  int i = 0;
  for (const row& r : rows) {
    int status = 1;
    EXPECT_EQ(show(r.v, r.width, r.left, &status), r.text) << "row " << i;
    EXPECT_EQ(status, r.status) << "row " << i;
    ++i;
  }
}

TEST_F(DisplayText, FloatExponentMatchesTheStandardFormat) {
  for (double v : {1e126, -3.75e-130, 6.02e300, 1.25e-300}) {
    value_record r = dbl(v);
    int status = 1;
    std::string text = show(r, 0, 0, &status);
    ASSERT_EQ(status, 0);
    char ref[40];
    std::snprintf(ref, sizeof ref, "%.6e", v);
    EXPECT_EQ(text, ref);
  }
  value_record inf = dbl(HUGE_VAL);
  int status = 0;
  EXPECT_EQ(show(inf, 0, 0, &status), "<untouched>");
  EXPECT_EQ(status, NUMTEXT_E_EXPRANGE);
}

TEST_F(DisplayText, FloatPlacesAndDecimalSeparator) {
  value_set_float_places(3);
  value_record three_and_a_half = dec("3.5", 0x0502);
  int status = 1;
  EXPECT_EQ(show(dbl(2.0 / 3.0), 0, 0, &status), "0.667");
  EXPECT_EQ(show(dec("1.23456", 0x10ff), 0, 0, &status), "1.235");
  EXPECT_EQ(show(dbl(1e200), 0, 0, &status), "1.000e+200");
  money_format& ms = values_test_money_settings();
  std::strcpy(ms.decimal_sep, ",");
  std::strcpy(ms.thousands_sep, ".");
  EXPECT_EQ(show(dbl(1e200), 0, 0, &status), "1,000e+200");
  EXPECT_EQ(show(three_and_a_half, 0, 0, &status), "3,50");
}

TEST_F(DisplayText, MoneyFromTheLocale) {
  unsetenv("DBMONEY");
  values_test_reset_money_settings();
  ASSERT_EQ(money_settings().state, 2);
  int status = 1;
  EXPECT_EQ(show(dec("1234.5", 0x0702, SQLT_MONEY), 0, 0, &status), "$1234.50");
  EXPECT_EQ(status, 0);
  // Eight columns less the symbol and the separator leave six: four integer
  // digits and two places.
  EXPECT_EQ(show(dec("1234.567", 0x0703, SQLT_MONEY), 8, 0, &status), "$1234.57");
  EXPECT_EQ(show(dec("123456", 0x0702, SQLT_MONEY), 8, 0, &status), " $123456");
}

TEST_F(DisplayText, CutCharactersBecomeBlanksInAMultibyteLocale) {
  std::string text = "abc\x81\x42xyz";
  int status = 1;
  {
    double_byte_client dbcs;
    ASSERT_NO_FATAL_FAILURE(dbcs.install(VALUES_TEST_LOCALE_DIR));
    EXPECT_EQ(show(chars(text), 4, 0, &status), "abc ");
    EXPECT_EQ(show(chars(text), 5, 0, &status), "abc\x81\x42");
    EXPECT_EQ(show(chars(text), 3, 0, &status), "abc");
  }
  EXPECT_EQ(show(chars(text), 4, 0, &status), "abc\x81");
}

TEST_F(DisplayText, NeverWritesPastTheOutput) {
  char out[6];
  std::memset(out, '#', sizeof out);
  value_record big = integer(SQLT_INTEGER, 1234567);
  EXPECT_EQ(value_to_display_text(&big, out, 0, 0, 5), VALUE_E_NOFIT);
  EXPECT_STREQ(out, "****");
  EXPECT_EQ(out[5], '#');
  std::string long_text(300, 'x');
  value_record long_value = chars(long_text);
  EXPECT_EQ(value_to_display_text(&long_value, out, 0, 0, 5), VALUE_E_NOFIT);
  EXPECT_EQ(value_to_display_text(&big, out, 8, 0, 5), VALUE_E_NOFIT);
  // A long date format is refused by its own routine, not overflowed.
  ASSERT_EQ(restart("DBDATE", "Y4MD-"), 0);
  value_record day = integer(SQLT_DATE, date_test::day_of(2024, 6, 15));
  char whole[64];
  EXPECT_EQ(value_to_display_text(&day, whole, 0, 0, sizeof whole), 0);
  EXPECT_STREQ(whole, "2024-06-15");
}

}  // namespace
