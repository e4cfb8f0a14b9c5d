// The quick reading of plain integer texts against the general one.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "values/double_byte_client_testing.h"
#include "values/number_text_internal.h"
#include "values/bignum_testing.h"
#include "values/value_builders_testing.h"
#include "values/values.h"
#include "values/values_testing.h"

namespace {

// Checks the quick integer reading against the general one, over a list of texts crossed with a
// list of separator settings. For each pair the reading through a decimal is the reference: the
// quick reading must agree with it whenever it accepts the text, and the conversion of a character
// value must agree in any case. A count of accepted texts keeps the comparison from passing
// emptily. The separators belong to the thread's shared settings, so a guard object sets them and
// resets them afterwards.
struct long_outcome {
  int status;
  int32_t value;
  bool operator==(const long_outcome&) const = default;
};

std::ostream& operator<<(std::ostream& os, const long_outcome& o) {
  return os << "{" << o.status << ", " << o.value << "}";
}

// An INTEGER from a character value the general way: the text read as a
// decimal, then its whole part.
long_outcome by_decimal(const std::string& t) {
  if (t.empty()) return {0, INT32_MIN};
  decimal_value d;
  if (text_to_decimal(t.data(), static_cast<int>(t.size()), &d) != 0)
    return {NUMTEXT_E_BADCHAR, INT32_MIN};
  int32_t v = INT32_MIN;
  if (decimal_to_long(&d, &v) != 0) return {NUMTEXT_E_LONGRANGE, INT32_MIN};
  return {0, v};
}

long_outcome by_value(const std::string& t) {
  value_record r = value_test::chars(t);
  int32_t v = value_to_long(&r);
  // The status is fetched after the conversion, which is why v is taken first.
  return {lib_get_status(), v};
}

// Texts with a NUL inside are built with their length, as a plain literal would end there. The
// split literals stop an escape from swallowing the next digit: "\0" joined to "42" would become
// the single character \042.
const std::vector<std::string> texts = {
    "0", "7", "-7", "+7", "-0", "000000000000000123", "123456789", "-123456789", "999999999",
    "1000000000", "2147483647", "-2147483647", "2147483648", "-2147483648", "99999999999",
    "  42", "\t42", "\n42", "\v\f\r42", "42  ", "42\t", "42 \t ", "42\n", "42 \n7", "4 2",
    "42x", "x42", "4-2", "--4", "-+4", "+", "-", "", "   ", "- 4", "+ 4", "1e3", "1E-1", "1e",
    "0x1F", "-0x10", "0x", "1.5", "-1.5", ".5", "5.", "1,234", "1.234", "1,234.5", "1 234",
    std::string("42\0", 3), std::string("4\0" "2", 3), std::string("\0" "42", 3),
    "\xC2\xB7" "5", "5\xC2\xB7", "\x81\x40" "5", "5\x81\x40", "\xef\xbc\x95",
};

// Each separator setting the general reading knows, including those that a
// plain text could hold.
struct separators {
  const char* point;
  const char* thousands;
};
// Seven of these hold a digit, sign, space or tab that plain_text_to_long declines; the other four
// let it through.
const std::vector<separators> settings = {
    {".", ","}, {",", "."}, {",", " "}, {" ", ","}, {".", "\t"}, {"1", ","}, {".", "2"},
    {"-", ","}, {".", "+"}, {"\xC2\xB7", "'"}, {".", ""},
};

struct Separators {
  // Text and length are set together, since the readers go by the length and not by the NUL.
  explicit Separators(const separators& s) {
    money_format& ms = values_test_money_settings();
    std::strcpy(ms.decimal_sep, s.point);
    ms.decimal_sep_len = static_cast<int>(std::strlen(s.point));
    std::strcpy(ms.thousands_sep, s.thousands);
    ms.thousands_sep_len = static_cast<int>(std::strlen(s.thousands));
  }
  ~Separators() { values_test_reset_money_settings(); }
};

void expect_same_readings(int* quick) {
  for (const separators& s : settings) {
    Separators set(s);
    for (const std::string& t : texts) {
      SCOPED_TRACE("text \"" + t + "\", point \"" + s.point + "\", thousands \"" + s.thousands + "\"");
      long_outcome general = by_decimal(t);
      int32_t v = 0;
      // A false is no failure here: the quick reading may decline a text, but must not misread
      // one.
      if (plain_text_to_long(t.data(), static_cast<int>(t.size()), &v)) {
        ++*quick;
        EXPECT_EQ(general, (long_outcome{0, v}));
      }
      EXPECT_EQ(by_value(t), general);
    }
  }
}

TEST(PlainIntegerText, ReadsAsTheDecimalReading) {
  ASSERT_EQ(locale_ensure_init(), 0);
  int quick = 0;
  expect_same_readings(&quick);
  // Only four settings can add to the count, so more than 50 means over 12 texts accepted in each
  // on average.
  EXPECT_GT(quick, 50);
}

TEST(PlainIntegerText, ReadsAsTheDecimalReadingInADoubleByteClient) {
  double_byte_client client;
  ASSERT_NO_FATAL_FAILURE(client.install(VALUES_TEST_LOCALE_DIR));
  int quick = 0;
  expect_same_readings(&quick);
  EXPECT_GT(quick, 50);
}

TEST(PlainIntegerText, OnlyTheGivenLengthIsRead) {
  int32_t v = 0;
  ASSERT_TRUE(plain_text_to_long("12345", 3, &v));
  EXPECT_EQ(v, 123);
  // No digit lies within the length, so this is declined rather than read as 0.
  EXPECT_FALSE(plain_text_to_long("12345", 0, &v));
}

// A separator that begins with a digit is looked for before the digits.
TEST(TextToDecimal, DigitSeparatorsComeFirst) {
  // With point "1", "212" splits into 2 and 2, and the second "1" of "2121" is a second point.
  // With thousands "2", "1234" loses its 2, while "1.22" has a separator after the point and
  // fails.
  struct Case {
    separators s;
    const char* text;
    int status;
    const char* value;
  } cases[] = {
      {{"1", ","}, "212", 0, "2.2"},
      {{"1", ","}, "2121", NUMTEXT_E_BADCHAR, "0"},
      {{".", "2"}, "1234", 0, "134"},
      {{".", "2"}, "1.22", NUMTEXT_E_BADCHAR, "0"},
      {{".", "0"}, "100.5", 0, "1.5"},
  };
  for (const Case& c : cases) {
    Separators set(c.s);
    decimal_value d;
    decimal_set_zero(&d);
    EXPECT_EQ(text_to_decimal(c.text, static_cast<int>(std::strlen(c.text)), &d), c.status) << c.text;
    // For a failed reading the decimal is not compared; "0" on both sides fills the column.
    EXPECT_EQ(c.status == 0 ? testref::text(testref::from_decimal(d)) : "0", c.value) << c.text;
  }
}

}  // namespace
