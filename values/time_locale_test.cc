/*
 * Runs the time services against the shipped en_US locale, both as the client locale and as the
 * fallback when there is none. The fixture loads the locale and installs it as client locale for
 * each of its tests; the one plain test hides the client locale instead. Expected failures are
 * compared as plain error numbers, with 0 for success. Name lists and items are read through the
 * same time locale as formatting and parsing.
 */
#include "values/time_locale.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "values/values_testing.h"

namespace {
// The time calls over the shipped en_US client locale.
class TimeEnginesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(_zm_lc_load(&loc, "en_US.819", nullptr, nullptr), 0) << loc->error;
    client = std::make_unique<values_test_client_locale>(loc);
  }
  void TearDown() override {
    // The override has to end before the locale is unloaded, or the client locale would still
    // refer to it.
    client.reset();
    _zm_lc_unload(loc);
  }
  zm_locale* loc = nullptr;
  std::unique_ptr<values_test_client_locale> client;
};

// 7 February 1999, 09:05:03. Years count from 1900 and months from 0, so February is 1.
zm_tm sample() {
  zm_tm t{};
  t.year = 99;
  t.month = 1;
  t.mday = 7;
  t.hour = 9;
  t.minute = 5;
  t.second = 3;
  return t;
}

// A smaller size tests a lack of room; it must not exceed the 64 bytes of out. Failure and empty
// text both come back as "", so callers check error as well.
std::string format(const char* f, const zm_tm& t, int* error, size_t size = 64) {
  char out[64];
  int n = time_format(out, size, f, &t, error);
  return n > 0 ? std::string(out, static_cast<size_t>(n)) : std::string();
}
}  // namespace

TEST_F(TimeEnginesTest, FormatsThroughTheLocale) {
  // Starts at a value no case expects, so the 0 below proves that the call wrote it.
  int error = -1;
  EXPECT_EQ(format("%m/%d/%iY %B %R", sample(), &error), "02/07/1999 February 09:05");
  EXPECT_EQ(error, 0);
  EXPECT_EQ(format("%x", sample(), &error), "02/07/1999");
  EXPECT_EQ(format("", sample(), &error), "");
  EXPECT_EQ(error, 0) << "an empty text is no failure";
  // "1999-02-07" has 10 characters, so a buffer of 10 leaves no place for the NUL and the call
  // fails.
  EXPECT_EQ(format("%Y-%m-%d", sample(), &error, 10), "");
  EXPECT_EQ(error, 14);
  EXPECT_EQ(format("%Q", sample(), &error), "");
  EXPECT_EQ(error, 22);
}

TEST_F(TimeEnginesTest, ParsesThroughTheLocale) {
  struct parse_case {
    const char* text;
    const char* format;
    int error;
  };
  // The second case allows trailing blanks, while the x in the fourth is left over and fails the
  // whole text. 30 February fails because that month has 28 days in 1999.
  const parse_case cases[] = {
      {"02/07/1999", "%m/%d/%iY", 0},
      {"02/07/1999  ", "%m/%d/%iY", 0},
      {"7 february 1999", "%d %B %Y", 0},
      {"02/07/1999x", "%m/%d/%iY", 33},
      {"02/30/1999", "%m/%d/%iY", 37},
      {"13/07/1999", "%m/%d/%iY", 30},
      {"02/07", "%m/%d", 0},
  };
  for (const auto& c : cases) {
    zm_tm t{};
    t.mday = 1;
    // "02/07" names no year, so this preset must come through the parse for the year check below
    // to hold.
    t.year = 99;
    int error = -1;
    int rc = time_parse(c.text, c.format, &t, 'R', &error);
    EXPECT_EQ(rc, c.error == 0 ? 0 : -1) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
    if (c.error == 0) {
      EXPECT_EQ(t.month, 1) << c.text;
      EXPECT_EQ(t.mday, 7) << c.text;
      EXPECT_EQ(t.year, 99) << c.text;
    }
  }
}

// Without a client locale the shipped en_US locale serves.
TEST(TimeLocale, WithoutAClientLocaleTheShippedOneServes) {
  // Hides any client locale while this object lives, so that time_locale() has to use its
  // fallback.
  values_test_client_locale none(nullptr);
  zm_locale* loc = time_locale();
  ASSERT_NE(loc, nullptr);
  EXPECT_EQ(time_locale(), loc) << "loaded once";
  zm_tm t = sample();
  int error = -1;
  EXPECT_EQ(format("%m/%d/%Y %B", t, &error), "02/07/1999 February");
  EXPECT_EQ(error, 0);
  int count = 0;
  const char* const* months = time_month_names(1, &count);
  ASSERT_EQ(count, 12);
  EXPECT_STREQ(months[0], "Jan");
  zm_tm read{};
  // A zeroed zm_tm has day 0, which is not a valid day for a format that names none.
  read.mday = 1;
  EXPECT_EQ(time_parse("7 february 1999", "%d %B %Y", &read, 'R', &error), 0);
  EXPECT_EQ(read.month, 1);
  EXPECT_EQ(std::string(time_category_name()).substr(0, 5), "en_us");
}

TEST_F(TimeEnginesTest, NamesAndItemsOfTheLocale) {
  EXPECT_EQ(std::string(time_calendar()).substr(0, 9), "gregorian");
  ASSERT_NE(time_date_format(), nullptr);
  EXPECT_STREQ(time_date_format(), "%m/%d/%iY");
  ASSERT_NE(time_datetime_format(), nullptr);
  EXPECT_STREQ(time_datetime_format(), "%a %b %e %H:%M:%S %iY");
  EXPECT_EQ(std::string(time_category_name()).substr(0, 5), "en_us");
  int count = 0;
  const char* const* months = time_month_names(0, &count);
  ASSERT_EQ(count, 12);
  EXPECT_STREQ(months[1], "February");
  months = time_month_names(1, &count);
  ASSERT_EQ(count, 12);
  EXPECT_STREQ(months[11], "Dec");
  // The locale has no era names. The count was 12 from the call before, so the 0 below shows that
  // it is reset.
  EXPECT_EQ(time_era_names(1, &count), nullptr);
  EXPECT_EQ(count, 0);
  // Lowercasing goes by the client locale the fixture installed, which also covers letters outside
  // ASCII.
  EXPECT_EQ(client_char_lower('F'), static_cast<uint32_t>('f'));
  EXPECT_EQ(client_char_lower(0xC9), 0xE9u) << "E acute in ISO 8859-1";
}
