#include "values/time_seam.h"

#include <gtest/gtest.h>

#include <string>

#include "values/number_seam.h"

namespace {
// The time calls over the shipped en_US client locale.
class TimeEnginesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(_zm_lc_load(&loc, "en_US.819", nullptr, nullptr), 0) << loc->error;
    number_seam_set_client_locale(loc);
  }
  void TearDown() override {
    // The client locale is cleared before the unload, so the shared setting does not point at a
    // released locale.
    number_seam_set_client_locale(nullptr);
    _zm_lc_unload(loc);
  }
  zm_locale* loc = nullptr;
};

// 7 February 1999, 09:05:03: years count from 1900 and months from 0.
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

// size may be made smaller to test overflow but must not exceed the 64 bytes of out. Failure and
// empty text both return "", so callers check error as well.
std::string format(const char* f, const zm_tm& t, int* error, size_t size = 64) {
  char out[64];
  int n = time_seam_format(out, size, f, &t, error);
  return n > 0 ? std::string(out, static_cast<size_t>(n)) : std::string();
}
}  // namespace

TEST_F(TimeEnginesTest, FormatsThroughTheLocale) {
  int error = -1;
  EXPECT_EQ(format("%m/%d/%iY %B %R", sample(), &error), "02/07/1999 February 09:05");
  EXPECT_EQ(error, 0);
  EXPECT_EQ(format("%x", sample(), &error), "02/07/1999");
  EXPECT_EQ(format("", sample(), &error), "");
  EXPECT_EQ(error, 0) << "an empty text is no failure";
  // "1999-02-07" has ten characters and needs eleven bytes with its NUL.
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
    // The preset year lets "02/07" pass, since its format reads no year and the field must survive
    // the call.
    t.year = 99;
    int error = -1;
    int rc = time_seam_parse(c.text, c.format, &t, 'R', &error);
    EXPECT_EQ(rc, c.error == 0 ? 0 : -1) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
    if (c.error == 0) {
      EXPECT_EQ(t.month, 1) << c.text;
      EXPECT_EQ(t.mday, 7) << c.text;
      EXPECT_EQ(t.year, 99) << c.text;
    }
  }
}

TEST(TimeStandIns, WithoutAClientLocale) {
  // Restores the previous client locale when the scope ends, including an early return from a
  // failed ASSERT.
  struct no_client_locale {
    zm_locale* started = client_locale;
    no_client_locale() { client_locale = nullptr; }
    ~no_client_locale() { client_locale = started; }
  } scope;
  ASSERT_EQ(number_seam_client_locale(), nullptr);
  zm_tm t = sample();
  int error = -1;
  EXPECT_EQ(format("%m/%d/%Y", t, &error), "02/07/1999");
}

TEST_F(TimeEnginesTest, NamesAndItemsOfTheLocale) {
  EXPECT_EQ(std::string(time_seam_calendar()).substr(0, 9), "gregorian");
  ASSERT_NE(time_seam_date_format(), nullptr);
  EXPECT_STREQ(time_seam_date_format(), "%m/%d/%iY");
  ASSERT_NE(time_seam_datetime_format(), nullptr);
  EXPECT_STREQ(time_seam_datetime_format(), "%a %b %e %H:%M:%S %iY");
  EXPECT_EQ(std::string(time_seam_time_category_name()).substr(0, 5), "en_us");
  int count = 0;
  const char* const* months = time_seam_month_names(0, &count);
  ASSERT_EQ(count, 12);
  EXPECT_STREQ(months[1], "February");
  months = time_seam_month_names(1, &count);
  ASSERT_EQ(count, 12);
  EXPECT_STREQ(months[11], "Dec");
  EXPECT_EQ(time_seam_era_names(1, &count), nullptr);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(time_seam_tolower('F'), 'f');
  EXPECT_EQ(time_seam_tolower(0xC9), 0xE9) << "E acute in ISO 8859-1";
}
