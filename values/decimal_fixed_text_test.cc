// Fixed decimal fields written from the digits against the way that rounds.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "values/number_text_internal.h"
#include "values/values.h"
#include "values/values_testing.h"

namespace {

decimal_value from_text(const char* t) {
  decimal_value d;
  EXPECT_EQ(text_to_decimal(t, static_cast<int>(std::strlen(t)), &d), 0) << t;
  return d;
}

// A decimal of the given sign, exponent and pairs, as no reading makes it.
decimal_value raw_decimal(int sign, int exponent, std::initializer_list<int> pairs) {
  decimal_value d{};
  d.sign = static_cast<decltype(d.sign)>(sign);
  d.exponent = static_cast<decltype(d.exponent)>(exponent);
  d.count = static_cast<decltype(d.count)>(pairs.size());
  int i = 0;
  for (int p : pairs) d.digits[i++] = static_cast<unsigned char>(p);
  return d;
}

// Decimals as a value could hold them, and some the readings never make: a
// first pair of 0, zero pairs, a negative zero and a null.
std::vector<decimal_value> decimals() {
  std::vector<decimal_value> all;
  for (const char* t : {"0", "1", "-1", "9", "10", "99", "100", "12345", "-12345", "0.01", "0.5",
                        "-0.05", "123.45", "-123.45", "99999999.99", "0.0005", "0.00001",
                        "1234567890123456", "1.234567890123456", "-0.1", "1e20", "1e-20",
                        "5.125", "-5.125", "0.995", "999.995"})
    all.push_back(from_text(t));
  all.push_back(raw_decimal(1, 2, {0, 7}));
  all.push_back(raw_decimal(1, 2, {0, 0}));
  all.push_back(raw_decimal(0, 2, {0, 0}));
  // Pairs that are no digit pairs: each byte gets its two places.
  all.push_back(raw_decimal(1, 1, {150, 7, 255}));
  all.push_back(raw_decimal(1, -1, {150, 7, 255}));
  all.push_back(raw_decimal(0, DECIMAL_MIN_EXPONENT, {}));
  decimal_value null_value;
  decimal_set_null(&null_value);
  all.push_back(null_value);
  return all;
}

struct Point {
  explicit Point(const char* p) {
    money_format& ms = values_test_money_settings();
    std::strcpy(ms.decimal_sep, p);
    ms.decimal_sep_len = static_cast<int>(std::strlen(p));
  }
  ~Point() { values_test_reset_money_settings(); }
};

TEST(DecimalFixedText, WritesWhatTheRoundingWayWrites) {
  ASSERT_EQ(locale_ensure_init(), 0);
  const std::vector<decimal_value> all = decimals();
  for (const char* point : {".", ",", "\xC2\xB7"}) {
    Point set(point);
    for (const decimal_value& d : all) {
      for (int width : {0, 1, 2, 3, 4, 5, 6, 8, 10, 14, 16, 20, 40, 160}) {
        for (int places : {-1, 0, 1, 2, 3, 4, 5, 8, 20}) {
          std::string fast(static_cast<std::size_t>(width) + 1, '#');
          std::string rounding = fast;
          int status = decimal_to_fixed_text(&d, fast.data(), width, places);
          int general = decimal_fixed_text_rounding(&d, rounding.data(), width, places);
          SCOPED_TRACE("point " + std::string(point) + " width " + std::to_string(width) +
                       " places " + std::to_string(places) + " gives " + rounding);
          EXPECT_EQ(status, general);
          EXPECT_EQ(fast, rounding);
          // The measured field: the same bytes, and its length before the blanks.
          std::string measured(static_cast<std::size_t>(width) + 1, '#');
          int length = -1;
          EXPECT_EQ(decimal_to_fixed_text_length(&d, measured.data(), width, places, &length),
                    general);
          EXPECT_EQ(measured, rounding);
          std::size_t end = rounding.find_last_not_of(' ', static_cast<std::size_t>(width) - 1);
          EXPECT_EQ(length, width == 0 || end == std::string::npos ? 0 : static_cast<int>(end) + 1);
        }
      }
    }
  }
}

}  // namespace
