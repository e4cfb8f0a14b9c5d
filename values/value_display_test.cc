/*
 * Checks value_to_display_text for each kind of value: the text, its place in a field, the status
 * and the bytes that must stay untouched. Most tests go through show, which marks its buffer
 * beforehand and returns the field or the whole text. The expected texts are partly written out
 * and partly built by snprintf or by reference_field, which lays out numbers in a second, simpler
 * way. Several tests change formats, separators or the client locale first, and the order matters
 * there, because the settings are shared and the display code reads them at each call.
 */
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdio>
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
    // The marks make a write past the field visible and let an output that was not written be told
    // from an empty text.
    std::memset(out, '#', sizeof out);
    *status = value_to_display_text(&v, out, width, left, sizeof out);
    // A field has no terminator, so the string is built from the width. The width must stay below
    // 200, as the byte after the field is looked at.
    if (width > 0) {
      EXPECT_EQ(out[width], '#') << "wrote past the field";
      return std::string(out, width);
    }
    return out[0] == '#' ? std::string("<untouched>") : std::string(out);
  }
};

// Stars stand for a value that does not fit: -32767 takes six characters, so a field of 5 gets
// five stars. Nulls give blanks in a field and an empty whole text. Text that is too long is cut
// and still reports 0. The sign of money follows the symbol, as in "$-3.00".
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
  // The rows have no names, so failures are reported by their index.
  int i = 0;
  for (const row& r : rows) {
    int status = 1;
    EXPECT_EQ(show(r.v, r.width, r.left, &status), r.text) << "row " << i;
    EXPECT_EQ(status, r.status) << "row " << i;
    ++i;
  }
}

TEST_F(DisplayText, FloatExponentMatchesTheStandardFormat) {
  // These lie outside 1e-129 to 1e125, where the exponent form with six places is used, the same
  // as "%.6e".
  for (double v : {1e126, -3.75e-130, 6.02e300, 1.25e-300}) {
    value_record r = dbl(v);
    int status = 1;
    std::string text = show(r, 0, 0, &status);
    ASSERT_EQ(status, 0);
    char ref[40];
    std::snprintf(ref, sizeof ref, "%.6e", v);
    EXPECT_EQ(text, ref);
  }
  // Infinity has no exponent to show, so it is refused and the output keeps its marks.
  value_record inf = dbl(HUGE_VAL);
  int status = 0;
  EXPECT_EQ(show(inf, 0, 0, &status), "<untouched>");
  EXPECT_EQ(status, NUMTEXT_E_EXPRANGE);
}

TEST_F(DisplayText, FloatPlacesAndDecimalSeparator) {
  // From here floats, decimals of floating scale and the exponent form have three places.
  value_set_float_places(3);
  // Built before the separator changes, since its text is written with a point.
  value_record three_and_a_half = dec("3.5", 0x0502);
  int status = 1;
  EXPECT_EQ(show(dbl(2.0 / 3.0), 0, 0, &status), "0.667");
  EXPECT_EQ(show(dec("1.23456", 0x10ff), 0, 0, &status), "1.235");
  EXPECT_EQ(show(dbl(1e200), 0, 0, &status), "1.000e+200");
  money_format& ms = values_test_money_settings();
  // The separator applies to the exponent form as well as to plain decimals.
  std::strcpy(ms.decimal_sep, ",");
  std::strcpy(ms.thousands_sep, ".");
  EXPECT_EQ(show(dbl(1e200), 0, 0, &status), "1,000e+200");
  // Two places, not three: a decimal with a scale of its own ignores the float setting.
  EXPECT_EQ(show(three_and_a_half, 0, 0, &status), "3,50");
}

TEST_F(DisplayText, MoneyFromTheLocale) {
  // Without the variable, and after the settings are read again, the state is 2 and money takes
  // the path through a double. The check below makes sure of that, as the texts alone might come
  // out the same by the other path.
  unsetenv("DBMONEY");
  values_test_reset_money_settings();
  ASSERT_EQ(money_settings().state, 2);
  int status = 1;
  EXPECT_EQ(show(dec("1234.5", 0x0702, SQLT_MONEY), 0, 0, &status), "$1234.50");
  EXPECT_EQ(status, 0);
  // Eight columns less the symbol and the separator leave six: four integer
  // digits and two places.
  EXPECT_EQ(show(dec("1234.567", 0x0703, SQLT_MONEY), 8, 0, &status), "$1234.57");
  // Six digits use up the six columns that are left, so the fraction is dropped. With the symbol
  // that makes seven characters, and a blank fills the eighth.
  EXPECT_EQ(show(dec("123456", 0x0702, SQLT_MONEY), 8, 0, &status), " $123456");
}

// The bytes 0x81 0x42 are one character for the double-byte client. Width 4 cuts it in half and
// shows a blank, while widths 5 and 3 end on its borders and change nothing.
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
  // With the client gone at the end of the block, bytes are characters again and the cut leaves
  // 0x81 in place.
  EXPECT_EQ(show(chars(text), 4, 0, &status), "abc\x81");
}

TEST_F(DisplayText, NeverWritesPastTheOutput) {
  char out[6];
  std::memset(out, '#', sizeof out);
  value_record big = integer(SQLT_INTEGER, 1234567);
  // Seven digits do not fit five bytes, so four stars and a terminator are written and the sixth
  // byte keeps its mark.
  EXPECT_EQ(value_to_display_text(&big, out, 0, 0, 5), VALUE_E_NOFIT);
  EXPECT_STREQ(out, "****");
  EXPECT_EQ(out[5], '#');
  std::string long_text(300, 'x');
  value_record long_value = chars(long_text);
  EXPECT_EQ(value_to_display_text(&long_value, out, 0, 0, 5), VALUE_E_NOFIT);
  // A field wider than the buffer is refused without stars, as even those would not fit.
  EXPECT_EQ(value_to_display_text(&big, out, 8, 0, 5), VALUE_E_NOFIT);
  // A long date format is refused by its own routine, not overflowed.
  ASSERT_EQ(restart("DBDATE", "Y4MD-"), 0);
  value_record day = integer(SQLT_DATE, date_test::day_of(2024, 6, 15));
  char whole[64];
  EXPECT_EQ(value_to_display_text(&day, whole, 0, 0, sizeof whole), 0);
  EXPECT_STREQ(whole, "2024-06-15");
}

// The value's own failure wins over lack of room. A caller that first asks with size 0 learns at
// once that a larger buffer would not help.
TEST_F(DisplayText, AValueWithoutTextSaysWhyInAnyRoom) {
  const value_record day = integer(SQLT_DATE, date_test::day_of(2024, 6, 15));
  const value_record stamp = datetime("2024-06-15 10:30", dt_qualifier(12, DT_YEAR, DT_MINUTE));
  struct Case {
    // The environment variable and the format it gets. "%Q" is a format that cannot be carried
    // out, whatever the width or size.
    const char* variable;
    const char* form;
    const value_record* value;
    int width;
    std::size_t size;
    int status;
  };
  const Case cases[] = {
      {"ZM_DATE", "%Q", &day, 0, 0, DT_E_FORMAT_END},
      {"ZM_DATE", "%Q", &day, 1, 1, DT_E_FORMAT_END},
      {"ZM_DATE", "%Q", &day, 8, 4, DT_E_FORMAT_END},
      {"ZM_DATE", "%Q", &day, 12, 12, DT_E_FORMAT_END},
      {"ZM_DATETIME", "%Q", &stamp, 0, 0, DT_E_FORMAT_END},
      {"ZM_DATETIME", "%Q", &stamp, 20, 20, DT_E_FORMAT_END},
      // A value that has a text but no room only does not fit.
      {"ZM_DATE", "%d.%m.%Y", &day, 0, 0, VALUE_E_NOFIT},
      {"ZM_DATE", "%d.%m.%Y", &day, 12, 4, VALUE_E_NOFIT},
      {"ZM_DATETIME", "%Y", &stamp, 0, 0, VALUE_E_NOFIT},
  };
  for (const Case& c : cases) {
    // The variable has to take effect before the display call, so the library is restarted for
    // each case.
    ASSERT_EQ(restart(c.variable, c.form), 0) << c.form;
    char out[16];
    std::memset(out, '#', sizeof out);
    EXPECT_EQ(value_to_display_text(c.value, out, c.width, 1, c.size), c.status)
        << c.variable << "=" << c.form << " width " << c.width << " size " << c.size;
    // Neither failure may write anything here, not even stars, so the whole buffer is compared.
    EXPECT_EQ(std::string(out, sizeof out), std::string(sizeof out, '#')) << c.form;
    // Removed again so that a date format does not carry over into the datetime cases.
    unsetenv(c.variable);
  }
}

}  // namespace

namespace {

// What the integer and decimal fields hold, built the general way: the
// number's text from the C library or the decimal writer, trailing blanks
// cut, then placed in the field (stars when it does not fit).
std::string reference_field(const value_record& v, int width, int left) {
  char text[1025] = {};
  // The 80 has to agree with WORK_WIDTH in the display code, or decimals would be laid out
  // differently in wide fields.
  const int w = width == 0 || width > 80 ? 80 : width;
  if ((v.type & SQLT_TYPE_MASK) == SQLT_DECIMAL) {
    int scale = v.length & 0xff;
    // A failure of the writer means no fit and becomes stars, as in the display code. The writer
    // takes the current separator, so the comparison also holds with a comma.
    if (decimal_to_fixed_text(&v.v.dec, text, w, scale == 0xff ? value_float_places() : scale) != 0)
      return std::string(static_cast<std::size_t>(width), '*');
    int n = w;
    while (n > 0 && text[n - 1] == ' ') --n;
    text[n] = '\0';
  } else {
    std::snprintf(text, sizeof text, "%ld", static_cast<long>(v.v.integer));
  }
  std::string s = text;
  if (width == 0) return s;
  // A text exactly as long as the field still fits; one character more gives stars.
  if (s.size() > static_cast<std::size_t>(width)) return std::string(static_cast<std::size_t>(width), '*');
  std::string pad(static_cast<std::size_t>(width) - s.size(), ' ');
  return left ? s + pad : pad + s;
}

}  // namespace

TEST_F(DisplayText, NumbersMatchTheGeneralTextInEveryField) {
  const value_record values[] = {
      integer(SQLT_INTEGER, 0),          integer(SQLT_INTEGER, -1),
      integer(SQLT_INTEGER, 7),          integer(SQLT_INTEGER, 2147483647),
      integer(SQLT_INTEGER, -2147483647), integer(SQLT_SERIAL, 1000000000),
      integer(SQLT_SMALLINT, -32767),    integer(SQLT_SMALLINT, 32767),
      dec("0", 0x0c02),                  dec("-0.001", 0x0c02),
      dec("0.005", 0x0c02),              dec("-0.005", 0x0c02),
      dec("99.995", 0x0c02),             dec("-99.995", 0x0c02),
      dec("1234567890.12", 0x0c02),      dec("-9999999999.99", 0x0c02),
      dec("123.456", 0x10ff),            dec("-0.000001", 0x10ff),
      dec("1e30", 0x20ff),               dec("12345678901234567890123456789012", 0x2000),
      dec("0.1", 0x0501),                dec("-5", 0x0500),
  };
  // Covers the whole text, fields too small for most of the values, exact and roomy ones, the work
  // width of 80, and 90, where the padding goes beyond the work text.
  const int widths[] = {0, 1, 4, 6, 11, 14, 16, 33, 80, 90};
  // The pass with the point must come first, as the comma stays set once it has been put in.
  for (bool comma : {false, true}) {
    if (comma) {
      money_format& ms = values_test_money_settings();
      std::strcpy(ms.decimal_sep, ",");
      std::strcpy(ms.thousands_sep, ".");
    }
    int i = 0;
    for (const value_record& v : values) {
      for (int width : widths)
        for (int left : {0, 1}) {
          int status = 1;
          std::string want = reference_field(v, width, left);
          EXPECT_EQ(show(v, width, left, &status), want)
              << "value " << i << " width " << width << " left " << left << " comma " << comma;
          // No number's text contains a star, so one in the expected field means that the value
          // did not fit.
          EXPECT_EQ(status, want.find('*') != std::string::npos ? VALUE_E_NOFIT : 0)
              << "value " << i << " width " << width;
        }
      ++i;
    }
  }
}
