/*
 * Exercises the readers and writers that turn decimal, double and integer values into text and
 * back. Fixed tables pin down exact results and status codes, while loops with constant seeds
 * compare random values against strtod, snprintf or the arbitrary-length numbers of testref. Tests
 * that need other separators hold a scoped fixture that edits the money settings and resets them
 * on exit. Expected decimals are built through testref, not through the reader under test, so a
 * changed separator does not disturb them. Output buffers are often prefilled with a marker byte,
 * which exposes writes past the given width.
 */
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "values/bignum_testing.h"
#include "values/values.h"
#include "values/values_testing.h"

namespace {

using testref::exact;

// Null is tested first because it has its own word here; other values pass through testref, so the
// reader is not checked with the library's own writer.
std::string show(const decimal_value& d) {
  if (decimal_is_null(&d)) return "null";
  return testref::text(testref::from_decimal(d));
}

// Settings fixtures: each test that changes them restores the defaults.
struct Separators {
  // The byte lengths are stored beside the strings and must agree with them, so a two-byte
  // separator sets a length of 2. The strings are copied without a bound and have to fit the
  // settings' own buffers.
  Separators(const char* point, const char* thousands) {
    money_format& ms = values_test_money_settings();
    std::strcpy(ms.decimal_sep, point);
    ms.decimal_sep_len = static_cast<int>(std::strlen(point));
    std::strcpy(ms.thousands_sep, thousands);
    ms.thousands_sep_len = static_cast<int>(std::strlen(thousands));
  }
  // Restores the defaults, not the values found at construction. With two objects in one scope the
  // later one is in force until the scope ends, and then both reset.
  ~Separators() { values_test_reset_money_settings(); }
};

const char* const kMiddleDot = "\xC2\xB7";  // a two-byte decimal separator

// A blank ends the number and what follows it is ignored, so "1 x" reads as 1 while "1.5x" is
// refused. The range check looks at the final value, not the written exponent: "0.0001e-304" is
// 1e-308 and passes, "2.5e-310" does not.
TEST(TextToDouble, Cases) {
  struct Case {
    const char* text;
    int status;
    double value;
  } cases[] = {
      {"  -1.25e2", 0, -125},
      {"1.5x", NUMTEXT_E_BADCHAR, 0},
      {"1e999", NUMTEXT_E_EXPRANGE, 0},
      {"1e", NUMTEXT_E_BADEXPONENT, 0},
      {"1ex", NUMTEXT_E_BADEXPONENT, 0},
      {"0x1F", 0, 31},
      {"-0x10", 0, -16},
      {".5", 0, 0.5},
      {"-", NUMTEXT_E_BADCHAR, 0},
      {".", NUMTEXT_E_BADCHAR, 0},
      {"x1", NUMTEXT_E_BADCHAR, 0},
      {"1.", 0, 1},
      {"+7", 0, 7},
      {"1e+3", 0, 1000},
      {"12\n", 0, 12},
      {"1 x", 0, 1},
      {"000.000", 0, 0},
      {"1.8e308", NUMTEXT_E_EXPRANGE, 0},
      {"1.7e308", 0, 1.7e308},
      {"2.5e-310", NUMTEXT_E_EXPRANGE, 0},
      {"0.0001e-304", 0, 1e-308},
      {"0.1", 0, 0.1},
  };
  for (const Case& c : cases) {
    // The marker -99 is no expected result in the table, so it shows whether the output was
    // written.
    double v = -99;
    EXPECT_EQ(text_to_double(c.text, &v), c.status) << c.text;
    if (c.status == 0) {
      EXPECT_EQ(v, c.value) << c.text;
    } else {
      EXPECT_EQ(v, -99) << c.text;  // nothing written on failure
    }
  }
  // Blank and empty text succeed and give the null double, so a caller cannot use the status to
  // tell a null from a number.
  double v = 0;
  EXPECT_EQ(text_to_double("   ", &v), 0);
  EXPECT_TRUE(double_is_null(v));
  EXPECT_EQ(text_to_double("", &v), 0);
  EXPECT_TRUE(double_is_null(v));
}

// Compares for exact equality, so an error in the last bit fails. Up to 40 digits are used, far
// more than a double holds, to force real rounding decisions.
TEST(TextToDouble, CorrectlyRoundedAgainstStrtod) {
  std::mt19937_64 rng(21);
  for (int k = 0; k < 20000; ++k) {
    std::string t = rng() % 2 ? "-" : "";
    int digits = 1 + rng() % 40;
    for (int i = 0; i < digits; ++i) t += static_cast<char>('0' + rng() % 10);
    // The offset from the end is at most digits - 1, so at least one digit stays before the point:
    // "-123" can become "-1.23", "-12.3" or "-123.".
    if (rng() % 2) t.insert(t.size() - rng() % digits, ".");
    t += "e" + std::to_string(static_cast<int>(rng() % 500) - 250);
    double want = std::strtod(t.c_str(), nullptr);
    double v = 0;
    int status = text_to_double(t.c_str(), &v);
    if (status == 0) {
      ASSERT_EQ(v, want) << t;
    } else {
      // A refusal is accepted only as a range error, and only when strtod's own result lies near
      // or beyond the ends of the double range.
      ASSERT_EQ(status, NUMTEXT_E_EXPRANGE) << t;
      ASSERT_TRUE(std::fabs(want) > 1e307 || std::fabs(want) < 1e-307) << t;
    }
  }
  // Shortest text of random doubles reads back to the same double.
  for (int k = 0; k < 20000; ++k) {
    // Random bit patterns spread the values over all exponents. Infinities, NaNs and magnitudes
    // outside 1e-300 to 1e300 are skipped, while zero is kept.
    double x;
    uint64_t bits = rng();
    std::memcpy(&x, &bits, sizeof x);
    if (!std::isfinite(x) || (x != 0 && (std::fabs(x) < 1e-300 || std::fabs(x) > 1e300))) continue;
    // to_chars writes no terminator, so one byte is held back from it and the NUL goes where its
    // output ended.
    char text[40];
    *std::to_chars(text, text + sizeof text - 1, x).ptr = '\0';
    double v = 0;
    ASSERT_EQ(text_to_double(text, &v), 0) << text;
    ASSERT_EQ(v, x) << text;
  }
}

// Only the decimal separator counts for this reader: with "." set as the thousands separator,
// "1.5" is still refused.
TEST(TextToDouble, Separators) {
  Separators comma(",", ".");
  double v = 0;
  EXPECT_EQ(text_to_double("1,5", &v), 0);
  EXPECT_EQ(v, 1.5);
  EXPECT_EQ(text_to_double("1.5", &v), NUMTEXT_E_BADCHAR);
  // Overrides the comma fixture, which stays alive until the end of the test.
  Separators dot(kMiddleDot, "");
  // The literal is split after \xB7 because a hex escape takes in every hex digit that follows,
  // and "25" would become part of it.
  EXPECT_EQ(text_to_double("-2\xC2\xB7"
                           "25",
                           &v),
            0);
  EXPECT_EQ(v, -2.25);
  EXPECT_EQ(text_to_double("\xC2\xB7"
                           "5",
                           &v),
            0);
  EXPECT_EQ(v, 0.5);
  // The first byte of a two-byte separator alone is not a separator but a bad character.
  EXPECT_EQ(text_to_double("2\xC2", &v), NUMTEXT_E_BADCHAR);
}

// Stricter than the double reader: "12 x" is refused, and a thousands separator may not come
// first. Hex text is taken as 32 signed bits, so "0xFFFFFFFF" is -1 and a ninth digit is an error.
TEST(TextToDecimal, Cases) {
  struct Case {
    const char* text;
    int status;
    const char* value;
  } cases[] = {
      {"1,234.5", 0, "1234.5"},
      {"1.234,5", NUMTEXT_E_BADCHAR, "0"},
      {"-.5", 0, "-0.5"},
      {"", 0, "null"},
      {" \t", 0, "null"},
      {"0x1F", 0, "31"},
      {"-0x10", 0, "-16"},
      {"0xFFFFFFFF", 0, "-1"},
      {"0x1FFFFFFFF", NUMTEXT_E_BADCHAR, "0"},
      {"0x", NUMTEXT_E_BADCHAR, "0"},
      {"1e3", 0, "1000"},
      {"1.5E-3", 0, "0.0015"},
      {"1e125", NUMTEXT_E_BADCHAR, "0"},
      {"12 \n", 0, "12"},
      {"12 x", NUMTEXT_E_BADCHAR, "0"},
      {"1.2.3", NUMTEXT_E_BADCHAR, "0"},
      {"1e", NUMTEXT_E_BADCHAR, "0"},
      {"-", NUMTEXT_E_BADCHAR, "0"},
      {"007.0100", 0, "7.01"},
      {"0.000", 0, "0"},
      {"-0", 0, "0"},
      {",5", NUMTEXT_E_BADCHAR, "0"},
  };
  for (const Case& c : cases) {
    if (c.value == nullptr) continue;
    decimal_value d;
    // Starting from null shows that a failed read does write its output: the refused cases expect
    // "0", not "null".
    decimal_set_null(&d);
    EXPECT_EQ(text_to_decimal(c.text, static_cast<int>(std::strlen(c.text)), &d), c.status)
        << c.text;
    EXPECT_EQ(show(d), c.value) << c.text;
  }
  decimal_value d;
  // 1e124 is accepted and 1e125 is refused in the table above, which fixes the upper limit between
  // these two powers.
  ASSERT_EQ(text_to_decimal("1e124", 5, &d), 0);
  EXPECT_EQ(d.exponent, 63);
  // Only the given length is read.
  ASSERT_EQ(text_to_decimal("12345", 3, &d), 0);
  EXPECT_EQ(show(d), "123");
  // Forty digits: the first 32 kept, the exponent in full.
  std::string forty = "1234567890123456789012345678901234567890";
  ASSERT_EQ(text_to_decimal(forty.c_str(), 40, &d), 0);
  // The 32 kept digits are scaled by 10^8 to stand for the eight dropped ones. The first dropped
  // digit is 3, so cutting and rounding give the same result here.
  exact want = testref::tidy(exact{false, forty.substr(0, 32), 8});
  EXPECT_EQ(show(d), testref::text(want));
}

// Each fixture has its own block, so the defaults are back before the next one is set.
TEST(TextToDecimal, SwappedAndWideSeparators) {
  {
    Separators swapped(",", ".");
    decimal_value d;
    EXPECT_EQ(text_to_decimal("1.234,5", 7, &d), 0);
    EXPECT_EQ(show(d), "1234.5");
    EXPECT_EQ(text_to_decimal("1,234.5", 7, &d), NUMTEXT_E_BADCHAR);
  }
  {
    Separators blank(",", " ");
    decimal_value d;
    EXPECT_EQ(text_to_decimal("1 234,5 6", 9, &d), 0);  // blank groups may follow the point
    EXPECT_EQ(show(d), "1234.56");
  }
  {
    Separators wide(kMiddleDot, "'");
    decimal_value d;
    std::string t =
        "-1'000\xC2\xB7"
        "25";
    // The length counts bytes, so the two-byte point adds 2 to it and the whole text has 10.
    EXPECT_EQ(text_to_decimal(t.c_str(), static_cast<int>(t.size()), &d), 0);
    EXPECT_EQ(show(d), "-1000.25");
  }
}

// At most 30 digits are drawn, under the 32 the decimal keeps, so nothing may be lost on the way.
TEST(TextToDecimal, RandomTextRoundTrips) {
  std::mt19937 rng(17);
  for (int k = 0; k < 20000; ++k) {
    exact x;
    x.negative = rng() % 2;
    int digits = 1 + rng() % 30;
    for (int i = 0; i < digits; ++i) x.digits += static_cast<char>('0' + rng() % 10);
    x.scale10 = -static_cast<int>(rng() % 40) + static_cast<int>(rng() % 10);
    // Tidying first gives one spelling per value, which is what lets the text be compared directly
    // with show().
    x = testref::tidy(x);
    std::string t = testref::text(x);
    decimal_value d;
    ASSERT_EQ(text_to_decimal(t.c_str(), static_cast<int>(t.size()), &d), 0) << t;
    ASSERT_EQ(show(d), t);
    // And back through fixed text with the places the value holds.
    char field[80];
    // Places of -1 ask for as many as the value has. The field is padded with blanks and has no
    // terminator, so the reader gets all 80 bytes and must accept the trailing blanks.
    ASSERT_EQ(decimal_to_fixed_text(&d, field, sizeof field, -1), 0);
    decimal_value again;
    ASSERT_EQ(text_to_decimal(field, sizeof field, &again), 0) << std::string(field, 80);
    // Values are compared rather than texts because the fixed form writes a whole number as "12.0"
    // where testref has "12".
    ASSERT_EQ(decimal_compare(&d, &again), 0) << t;
  }
}

// The lowest value of each width stands for null, so as text it is a range error: "-32768" fails
// as a short but reads as a long, and "-2147483648" fails as both. Blank text gives that null
// value with status 0.
TEST(TextToInteger, ShortAndLong) {
  struct Case {
    const char* text;
    int short_status;
    int32_t short_value;
    int long_status;
    int32_t long_value;
  } cases[] = {
      {"32767", 0, 32767, 0, 32767},
      {"-32767", 0, -32767, 0, -32767},
      {"-32768", NUMTEXT_E_SHORTRANGE, 0, 0, -32768},
      {"12 x", 0, 12, 0, 12},
      {"12x", NUMTEXT_E_BADCHAR, 0, NUMTEXT_E_BADCHAR, 0},
      {"", 0, INT16_MIN, 0, INT32_MIN},
      {" \n", 0, INT16_MIN, 0, INT32_MIN},
      {" +5\n", 0, 5, 0, 5},
      {"-", NUMTEXT_E_BADCHAR, 0, NUMTEXT_E_BADCHAR, 0},
      {"2147483647", NUMTEXT_E_SHORTRANGE, 0, 0, 2147483647},
      {"-2147483648", NUMTEXT_E_SHORTRANGE, 0, NUMTEXT_E_LONGRANGE, 0},
      {"99999999999999999999", NUMTEXT_E_SHORTRANGE, 0, NUMTEXT_E_LONGRANGE, 0},
  };
  for (const Case& c : cases) {
    int32_t v = 0;
    EXPECT_EQ(text_to_short(c.text, &v), c.short_status) << c.text;
    if (c.short_status == 0) {
      EXPECT_EQ(v, c.short_value) << c.text;
    }
    v = 0;
    EXPECT_EQ(text_to_long(c.text, &v), c.long_status) << c.text;
    if (c.long_status == 0) {
      EXPECT_EQ(v, c.long_value) << c.text;
    }
  }
  EXPECT_EQ(text_is_blank(""), 1);
  EXPECT_EQ(text_is_blank(" \t\n\v\f\r"), 1);
  EXPECT_EQ(text_is_blank("  x"), 0);
}

// Made without the separators of the thread.
decimal_value dec(const char* text) { return testref::to_decimal(testref::parse(text)); }

// The digits are read as 0.DIGITS times ten to the power of point: "1235" with point 3 is 123.5. A
// carry moves the point, so 9.99 to two digits gives "10" with point 2. Halves round away from
// zero, as -0.25 to one place gives "3".
TEST(DecimalDigits, SignificantAndPlaces) {
  struct Case {
    const char* value;
    int n;
    int mode;
    const char* digits;
    int point;
  } cases[] = {
      {"123.456", 4, DIGITS_SIGNIFICANT, "1235", 3},
      {"123.456", 8, DIGITS_SIGNIFICANT, "12345600", 3},
      {"9.99", 2, DIGITS_SIGNIFICANT, "10", 2},
      {"123.456", 1, DIGITS_PLACES, "1235", 3},
      // Below 0.1 the string carries places plus |point| digits.
      {"0.05", 1, DIGITS_PLACES, "50", -1},
      {"0.0995", 2, DIGITS_PLACES, "995", -1},
      {"0.0004", 2, DIGITS_PLACES, "40000", -3},
      {"0.0999999", 2, DIGITS_PLACES, "1000", 0},
      {"0.5", 0, DIGITS_PLACES, "1", 1},
      {"0", 3, DIGITS_PLACES, "000", 0},
      {"-0.25", 1, DIGITS_PLACES, "3", 0},
  };
  for (const Case& c : cases) {
    decimal_value d = dec(c.value);
    // 99 is no valid outcome for either output, so an output left unwritten fails the checks
    // below.
    int point = 99, negative = 99;
    const char* s = decimal_digits(&d, c.n, &point, &negative, c.mode);
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s, c.digits) << c.value << " n=" << c.n << " mode " << c.mode;
    EXPECT_EQ(point, c.point) << c.value;
    EXPECT_EQ(negative, c.value[0] == '-') << c.value;
  }
  decimal_value null;
  decimal_set_null(&null);
  int point = 7, negative = 7;
  // A null gives n blanks and leaves point as it was, so the caller must not read a position from
  // it.
  EXPECT_STREQ(decimal_digits(&null, 3, &point, &negative, 0), "   ");
  EXPECT_EQ(point, 7);
}

std::string fixed(const char* value, int width, int places, int* status = nullptr) {
  decimal_value d = dec(value);
  // Four marker bytes follow the field, and the check below fails if any of them was changed. The
  // random loop further down relies on this check alone.
  std::string field(width + 4, '#');
  int r = decimal_to_fixed_text(&d, field.data(), width, places);
  if (status) *status = r;
  EXPECT_EQ(field.substr(width), "####") << "wrote past the field: " << value;
  return field.substr(0, width);
}

// When a field is too narrow, places are given up first, with rounding: 1234.5678 in 8 bytes is
// "1234.568" and in 4 bytes "1235". If the whole part does not fit either, the exponent form is
// used, as in "1.2e08", and failing that the field is filled with "*" and the status is -1. A
// minus sign is dropped when only zeros remain, as for -0.001 to two places.
TEST(FixedText, Cases) {
  struct Case {
    const char* value;
    int width;
    int places;
    const char* field;
    int status;
  } cases[] = {
      {"1234.5678", 8, 4, "1234.568", 0},
      {"1234.5678", 4, 4, "1235", 0},
      {"1234.5678", 3, 4, "***", -1},
      {"0.00001", 10, -1, "0.00001   ", 0},
      {"-0.5", 2, 1, "-1", 0},
      // Below 0.1 the last place shown is cut, not rounded.
      {"0.05", 5, 1, "0.0  ", 0},
      {"0.0995", 6, 2, "0.09  ", 0},
      {"0.0875", 6, 2, "0.08  ", 0},
      {"-0.000123456789", 14, -1, "-0.00012345678", 0},
      {"0.0999999", 6, 2, "0.10  ", 0},
      {"0.15", 5, 1, "0.2  ", 0},
      {"-0.001", 6, 2, "0.00  ", 0},
      {"12", 6, -1, "12.0  ", 0},
      {"0", 4, -1, "0.0 ", 0},
      {"99.99", 4, 2, "100 ", 0},
      {"123456789", 6, 0, "1.2e08", 0},
      {"-123456789", 6, 0, "-1e08 ", 0},
      {"0.000012345", 8, 9, "1.23e-05", 0},
      {"1e100", 6, 0, "1e100 ", 0},
      {"1e100", 4, 0, "****", -1},
  };
  for (const Case& c : cases) {
    int status = 0;
    EXPECT_EQ(fixed(c.value, c.width, c.places, &status), c.field)
        << c.value << " w=" << c.width << " p=" << c.places;
    EXPECT_EQ(status, c.status) << c.value;
  }
  decimal_value null;
  decimal_set_null(&null);
  // A null fills exactly the four bytes of this array with blanks; no terminator is added.
  char field[4] = {'x', 'x', 'x', 'x'};
  EXPECT_EQ(decimal_to_fixed_text(&null, field, 4, 2), 0);
  EXPECT_EQ(std::string(field, 4), "    ");
}

// Width is counted in bytes, so the two-byte point costs a digit: 1.25 takes all 5 bytes, 4 bytes
// leave one rounded place, and at 3 bytes no place would fit after the point, so it is left out.
TEST(FixedText, SeparatorBytesStayInsideTheField) {
  Separators wide(kMiddleDot, "");
  EXPECT_EQ(fixed("1.25", 5, 2, nullptr),
            "1\xC2\xB7"
            "25");
  EXPECT_EQ(fixed("1.25", 4, 2, nullptr),
            "1\xC2\xB7"
            "3");
  EXPECT_EQ(fixed("1.25", 3, 2, nullptr), "1  ");
  EXPECT_EQ(fixed("123456789", 7, 0, nullptr),
            "1\xC2\xB7"
            "2e08");
  std::mt19937 rng(2);
  for (int k = 0; k < 3000; ++k) {
    std::string v = std::to_string(rng() % 100000) + "." + std::to_string(rng() % 1000);
    // The result is dropped because the guard bytes inside fixed() are the check. Widths run from
    // 1 to 12 and places from -1 to 4.
    fixed(v.c_str(), 1 + rng() % 12, static_cast<int>(rng() % 6) - 1);
  }
}

// The expected fields are std::string because they hold NUL bytes. The values below 1 are followed
// by NULs up to the width, whereas 1.5 is filled with zeros to all 16 places.
TEST(FloatText, Cases) {
  struct Case {
    const char* value;
    int width;
    int places;
    std::string field;
  } cases[] = {
      {"0.5", 18, 16, std::string("0.5") + std::string(15, '\0')},
      {"1.5", 18, 16, "1.5000000000000000"},
      {"0", 18, 16, std::string("0.00") + std::string(14, '\0')},
      {"0.05", 6, 4, std::string("0.05") + std::string(2, '\0')},
  };
  for (const Case& c : cases) {
    decimal_value d = dec(c.value);
    std::string field(c.width, '#');
    EXPECT_EQ(decimal_to_float_text(&d, field.data(), c.width, c.places), 0);
    EXPECT_EQ(field, c.field) << c.value;
    EXPECT_STREQ(field.c_str(), std::string(c.field.c_str()).c_str());
  }
}

// Width 4 is refused for "5" although "5e00" has four characters; at width 5 it is written with a
// blank after it.
TEST(ExponentText, Cases) {
  struct Case {
    const char* value;
    int width;
    int status;
    const char* field;
  } cases[] = {
      {"1234.5678", 9, 0, "1.2346e03"},
      {"-1234.5678", 9, 0, "-1.235e03"},
      {"0.00012", 8, 0, "1.2e-04 "},
      {"9.99e99", 6, 0, "1e100 "},
      {"1e-120", 7, 0, "1e-120 "},
      {"5", 4, 1, "    "},
      {"5", 5, 0, "5e00 "},
  };
  for (const Case& c : cases) {
    decimal_value d = dec(c.value);
    int point = 0, negative = 0;
    // The position is taken after rounding to one digit, so a carry is already in it: 9.99e99
    // becomes 1 with the point one place further on, which gives "1e100".
    decimal_digits(&d, 1, &point, &negative, DIGITS_SIGNIFICANT);
    std::string field(c.width + 2, ' ');
    EXPECT_EQ(decimal_to_exponent_text(&d, field.data(), c.width, point, negative), c.status)
        << c.value;
    EXPECT_EQ(field.substr(0, c.width), c.field) << c.value;
    EXPECT_EQ(field.substr(c.width), "  ") << c.value;
  }
}

TEST(DoubleText, Cases) {
  struct Case {
    double value;
    int width;
    int flag;
    const char* text;
  } cases[] = {
      {0.0, 20, 1, "0.000000e+00"},
      {1e-130, 20, 1, "1.000000e-130"},
      {-1e130, 20, 1, "-1.000000e+130"},
      {1234.5, 20, 1, "1234.5"},
      {0.1, 20, 1, "0.1"},
      {static_cast<double>(0.1f), 20, 0, "0.1"},
      {1.0 / 3, 10, 1, "0.3333333"},
      {-2.0, 20, 1, "-2.0"},
      {-0.000123456789, 15, 1, "-0.00012345678"},
  };
  for (const Case& c : cases) {
    char out[40];
    std::memset(out, '#', sizeof out);
    ASSERT_EQ(double_to_text(c.value, out, c.width, c.flag), out) << c.value;
    EXPECT_STREQ(out, c.text);
    // The byte just past the width must still hold the marker.
    EXPECT_EQ(out[c.width], '#');
  }
  char out[8];
  // The status is cleared first so that the code read below comes from this call. A null return
  // has different causes: exponent text that does not fit, a value no decimal can hold, and fixed
  // text that does not fit.
  lib_set_status(0);
  EXPECT_EQ(double_to_text(1e130, out, 5, 1), nullptr);
  EXPECT_EQ(lib_get_status(), VALUE_E_NOFIT);
  EXPECT_EQ(double_to_text(std::numeric_limits<double>::quiet_NaN(), out, 8, 1), nullptr);
  EXPECT_EQ(lib_get_status(), DECIMAL_E_OVERFLOW);
  EXPECT_EQ(double_to_text(std::numeric_limits<double>::infinity(), out, 8, 1), nullptr);
  EXPECT_EQ(double_to_text(1e20, out, 5, 1), nullptr);
  EXPECT_EQ(lib_get_status(), -1);
  Separators comma(",", ".");
  char zero[20];
  EXPECT_STREQ(double_to_text(0.0, zero, sizeof zero, 1), "0,000000e+00");
  EXPECT_STREQ(double_to_text(2.5, zero, sizeof zero, 1), "2,5");
}

TEST(DoubleText, RoundTripsThroughSixteenDigits) {
  std::mt19937_64 rng(31);
  for (int k = 0; k < 20000; ++k) {
    double x;
    uint64_t bits = rng();
    std::memcpy(&x, &bits, sizeof x);
    // Texts below 1e-308 are out of the readable range.
    if (!std::isfinite(x) || std::fabs(x) < 1e-307) continue;
    // The longest fixed text has about 124 zeros after the point, then 16 digits, plus sign, "0."
    // and terminator, which 160 bytes hold.
    char out[160];
    ASSERT_NE(double_to_text(x, out, sizeof out, 1), nullptr) << x;
    char oracle[40];
    std::snprintf(oracle, sizeof oracle, "%.15e", x);
    double back = 0;
    ASSERT_EQ(text_to_double(out, &back), 0) << out;
    double want = std::strtod(oracle, nullptr);
    // Beyond these limits the text carries seven digits instead of sixteen, so the expected value
    // is rebuilt from "%e" rather than "%.15e".
    bool exponent_form = std::fabs(x) < 1e-125 || std::fabs(x) > 1e125;
    if (exponent_form) {
      std::snprintf(oracle, sizeof oracle, "%e", x);
      want = std::strtod(oracle, nullptr);
    }
    ASSERT_EQ(back, want) << out << " from " << oracle;
  }
}

TEST(TextToInteger, RoundTrips) {
  std::mt19937 rng(6);
  for (int k = 0; k < 20000; ++k) {
    int32_t v = static_cast<int32_t>(rng());
    // The lowest value is the null mark and is refused as text, so it cannot make the round trip;
    // the same holds for the short below.
    if (v == INT32_MIN) continue;
    int32_t back = 0;
    ASSERT_EQ(text_to_long(std::to_string(v).c_str(), &back), 0);
    ASSERT_EQ(back, v);
    int16_t s = static_cast<int16_t>(v);
    if (s == INT16_MIN) continue;
    ASSERT_EQ(text_to_short(std::to_string(s).c_str(), &back), 0);
    ASSERT_EQ(back, s);
  }
}

// Only the first point is replaced, so "12.5.1" becomes "12,5.1". A two-byte separator pushes the
// rest one byte on, and the given size limits that move.
TEST(LocalizePoint, OneAndTwoByteSeparators) {
  {
    char t[16] = "12.5e3";
    localize_decimal_point(t, sizeof t);
    EXPECT_STREQ(t, "12.5e3");
  }
  Separators comma(",", "");
  {
    char t[16] = "12.5.1";
    localize_decimal_point(t, sizeof t);
    EXPECT_STREQ(t, "12,5.1");
  }
  Separators wide(kMiddleDot, "");
  {
    char t[16] = "12.5e3";
    localize_decimal_point(t, sizeof t);
    EXPECT_STREQ(t,
                 "12\xC2\xB7"
                 "5e3");
  }
  {
    // The full result needs 8 bytes, so the final "3" is lost and the seventh byte holds the NUL.
    char t[7] = "12.5e3";  // no room for the terminator after the move
    localize_decimal_point(t, sizeof t);
    EXPECT_EQ(std::string(t, 7), std::string("12\xC2\xB7"
                                             "5e\0",
                                             7));
  }
  {
    // Two digits, a two-byte separator and a NUL need 5 bytes, so the text is ended at the point
    // rather than left with half a separator.
    char t[4] = "12.";  // too close to the end
    localize_decimal_point(t, sizeof t);
    EXPECT_EQ(std::string(t, 4), std::string("12\0\0", 4));
  }
  {
    char t[8] = "125";
    localize_decimal_point(t, sizeof t);
    EXPECT_STREQ(t, "125");
  }
}

}  // namespace
