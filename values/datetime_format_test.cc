/*
 * Checks DATETIME formatting from the pieces up: the rewriting of DBTIME formats, the qualifier a
 * format needs, the finished text and the time record, then the century rule and the current time
 * under DBTODAY. The clock is the shared variable fixed_seconds, which stands at 2024-06-15
 * 10:00:00 until a test moves it. Settings come from environment variables, some of which are kept
 * per thread once read, so tests reset the thread's date state or start a new thread after
 * changing them. The test bodies do not undo their changes to the environment or the clock.
 */
#include <cstdlib>
#include <string>
#include <thread>

#include "locale/zm.h"
#include "values/date_internal.h"
#include "values/date_testing.h"
#include "values/lib_context.h"
#include "values/values_testing.h"

using namespace date_test;

namespace {

class DatetimeFormat : public DateTest {};

// A text that does not convert is reported as a test failure, but the value is still returned and
// the test goes on.
datetime_value value(const char* text, int q) {
  datetime_value v{static_cast<int16_t>(q), {}};
  EXPECT_EQ(datetime_from_text(text, &v), 0) << text;
  return v;
}

// Without rc the call must succeed; with rc the status is handed back for the test to judge. Any
// failure returns an empty string, so the buffer's content after an error is not visible here. n
// may be at most 127, one less than the buffer.
std::string format(const datetime_value& v, const char* fmt, int* rc = nullptr, int n = 80) {
  char out[128] = "unchanged";
  int r = datetime_format(&v, out, n, fmt);
  if (rc)
    *rc = r;
  else
    EXPECT_EQ(r, 0) << (fmt ? fmt : "(none)");
  return r == 0 ? out : "";
}

// The rows cover default widths, the three fraction forms, era suffixes and explicit prefixes.
// %3.2Y stays as it is because a given width suppresses the default.
TEST_F(DatetimeFormat, DbtimeConversion) {
  struct Case {
    const char* in;
    int expected;
    const char* out;
  } cases[] = {
      {"%Y-%m-%d %H:%M:%S", 0, "%04Y-%02m-%02d %02H:%02M:%02S"},
      {"%H:%M:%S%F3", 0, "%02H:%02M:%02S%iF3"},
      {"%F", 0, "%iF2"},
      {"%.F", 0, "%.iF2"},
      {"%4F", 0, "%4iF"},
      {"%d/%m/%yJ1", 0, "%d/%m/%Eg%02.2Ey"},
      {"%d/%m/%YC1", 0, "%d/%m/%Eg%04.4Ey"},
      {"%Y.%m.%dj2", 0, "%EC%04.4Ey.%m.%d"},
      {"%%", 0, "%%"},
      {"%-5H", 0, "%-5H"},
      {"%-H", 0, "%-02H"},
      {"%3.2Y", 0, "%3.2Y"},
      {"abc", 0, "abc"},
      {"%", DT_E_FORMAT_END, nullptr},
      {"%-", DT_E_FORMAT_END, nullptr},
      {"%5%", DT_E_FORMAT_PREFIX, nullptr},
      {"%.3:", DT_E_FORMAT_PREFIX, nullptr},
  };
  for (const auto& c : cases) {
    char* out = nullptr;
    EXPECT_EQ(dbtime_format_convert(c.in, &out), c.expected) << c.in;
    if (c.expected == 0) {
      EXPECT_STREQ(out, c.out) << c.in;
    } else {
      // out starts as null, so this shows that a refused format never sets the result; the free
      // below then does nothing.
      EXPECT_EQ(out, nullptr) << c.in;
    }
    std::free(out);
  }
  char* out = nullptr;
  EXPECT_EQ(dbtime_format_convert(nullptr, &out), DT_E_NULL_ARG);
}

// Besides single units, the rows check how spans merge: %M alone is MINUTE TO MINUTE, and %T then
// pulls the start back to HOUR and the end on to SECOND. Directives that need no unit give 0.
TEST_F(DatetimeFormat, NeededQualifier) {
  struct Case {
    const char* format;
    int expected;
  } cases[] = {
      {"%04Y-%02m-%02d %02H:%02M:%02S", DTQ_YEAR_TO_SECOND},
      {"%H:%M", standard(DT_HOUR, DT_MINUTE)},
      {"%x", standard(DT_YEAR, 12)},
      {"%iF3", standard(DT_FRACTION, 13)},
      {"%F", standard(DT_FRACTION, 12)},
      {"%4F", standard(DT_FRACTION, 14)},
      {"%.1F", standard(DT_FRACTION, 11)},
      {"%-3F", standard(DT_FRACTION, 12)},
      {"%12F", standard(DT_FRACTION, 12)},
      {"%S%iF5", standard(DT_SECOND, 15)},
      {"%a", DTQ_YEAR_TO_DAY},
      {"%R", standard(DT_HOUR, DT_MINUTE)},
      {"%M%T", standard(DT_HOUR, DT_SECOND)},
      {"%b %e", standard(DT_MONTH, DT_DAY)},
      {"%Ey", standard(DT_YEAR, DT_YEAR)},
      {"%Od %EC", 0},
      {"abc %%", 0},
      {"%F7", DT_E_FORMAT_PREFIX},
      {"%iF0", DT_E_FORMAT_PREFIX},
      // Widths of any length are read without overflowing.
      {"%9999999999Y", standard(DT_YEAR, DT_YEAR)},
      {"%-99999999999999999999H", standard(DT_HOUR, DT_HOUR)},
      {"%9999999999F", standard(DT_FRACTION, 12)},
      {"%9999999999.3F", standard(DT_FRACTION, 12)},
  };
  for (const auto& c : cases) EXPECT_EQ(format_qualifier(c.format), c.expected) << c.format;
}

TEST_F(DatetimeFormat, FormattedText) {
  datetime_value v = value("2024-01-15 10:30:45", DTQ_YEAR_TO_SECOND);
  // Without a format: the client locale's date-and-time format, or the
  // standard form when the locale has none.
  EXPECT_EQ(format(v, nullptr), "Mon Jan 15 10:30:45 2024");
  // A private copy of the client locale without one.
  zm_locale* untimed = nullptr;
  ASSERT_EQ(_zm_create_null_locale_4(&untimed), 0);
  char* set = _zm_setlocale_4(untimed, ZM_LC_ALL, "en_us\\0333.lco");
  ASSERT_NE(set, nullptr);
  _zm_destroystring(set);
  // The locale's own pointer is kept so that it can be put back before the unload; otherwise the
  // locale would be unloaded while pointing at a local array.
  unsigned char* own_format = untimed->d_t_fmt;
  unsigned char none[] = "";
  untimed->d_t_fmt = none;
  {
    // The inner block ends the scope before the locale is restored and unloaded, so the client
    // locale is not switched to it any longer by then.
    values_test_client_locale scope(untimed);
    EXPECT_EQ(format(v, nullptr), "2024-01-15 10:30:45");
  }
  untimed->d_t_fmt = own_format;
  _zm_lc_unload(untimed);
  EXPECT_EQ(format(v, "%d.%m.%Y %H:%M"), "15.01.2024 10:30");
  EXPECT_EQ(format(v, "%A %B %e"), "Monday January 15");
  // The value has no fraction, so extending it to the format's qualifier supplies the zeros.
  EXPECT_EQ(format(v, "%Y-%m-%d %H:%M:%S%F3"), "2024-01-15 10:30:45.000");
  EXPECT_EQ(format(v, "abc"), "abc");
  int rc = 0;
  // The text has 19 characters and n allows 10.
  format(v, "%Y-%m-%d %H:%M:%S", &rc, 10);
  EXPECT_EQ(rc, DT_E_OUTPUT);
  datetime_value null_value{DTQ_YEAR_TO_SECOND, {}};
  decimal_set_null(&null_value.dec);
  EXPECT_EQ(format(null_value, "abc"), "");
  // The qualifier is worked out before the null test, so the bad digit count is reported even for
  // a null value.
  format(null_value, "%F7", &rc);
  EXPECT_EQ(rc, DT_E_FORMAT_PREFIX);
  // An empty result is not a failure.
  EXPECT_EQ(format(v, ""), "");
  EXPECT_EQ(datetime_format(&v, nullptr, 10, nullptr), DT_E_OUTPUT);

  // ZM_DATETIME replaces the plain text, unless it is empty; DBTIME decides
  // over it.
  char out[81];
  setenv("ZM_DATETIME", "", 1);
  ASSERT_EQ(datetime_to_text(&v.dec, v.qualifier, out, sizeof out), 0);
  EXPECT_STREQ(out, "2024-01-15 10:30:45");
  setenv("ZM_DATETIME", "%d.%m.%Y %H:%M", 1);
  ASSERT_EQ(datetime_to_text(&v.dec, v.qualifier, out, sizeof out), 0);
  EXPECT_STREQ(out, "15.01.2024 10:30");
  // This value has no date units, so the date in the text must come from the clock.
  datetime_value hm = value("10:30", standard(DT_HOUR, DT_MINUTE));
  ASSERT_EQ(datetime_to_text(&hm.dec, hm.qualifier, out, sizeof out), 0);
  EXPECT_STREQ(out, "15.06.2024 10:30");  // today's date
  setenv("DBTIME", "%Y-%m-%d %H:%M:%S%F3", 1);
  ASSERT_EQ(datetime_to_text(&v.dec, v.qualifier, out, sizeof out), 0);
  EXPECT_STREQ(out, "2024-01-15 10:30:45.000");
  // The text under DBTIME has 23 characters, so ten bytes cannot hold it, and the buffer must come
  // back empty rather than cut short.
  char small[10];
  EXPECT_EQ(datetime_to_text(&v.dec, v.qualifier, small, sizeof small), VALUE_E_NOFIT);
  EXPECT_STREQ(small, "");
}

// A width of ten or more digits, in a format or in DBTIME, is refused by the
// formatter's directive reader; reading it for the qualifier does not overflow.
TEST_F(DatetimeFormat, HugeWidthsAreRefused) {
  datetime_value v = value("2024-01-15 10:30:45", DTQ_YEAR_TO_SECOND);
  int rc = 0;
  // The conversion keeps the explicit width. format_qualifier stops accumulating at 999999999 and
  // still finds YEAR, so the refusal comes from time_format and is mapped to DT_E_FORMAT_FIELD.
  EXPECT_EQ(format(v, "%9999999999Y", &rc), "");
  EXPECT_EQ(rc, DT_E_FORMAT_FIELD);
  setenv("DBTIME", "%9999999999Y", 1);
  EXPECT_EQ(format(v, nullptr, &rc), "");
  EXPECT_EQ(rc, DT_E_FORMAT_FIELD);
}

TEST_F(DatetimeFormat, TimeRecord) {
  datetime_value v = value("2024-01-15 10:30:45.123", DTQ_YEAR_TO_FRACTION3);
  zm_tm tm;
  datetime_to_tm(&v.dec, v.qualifier, &tm);
  EXPECT_EQ(tm.year, 124);
  EXPECT_EQ(tm.month, 0);
  EXPECT_EQ(tm.mday, 15);
  EXPECT_EQ(tm.hour, 10);
  EXPECT_EQ(tm.minute, 30);
  EXPECT_EQ(tm.second, 45);
  // FRACTION(3) is stored as the four digits 1230 and comes out in millionths.
  EXPECT_EQ(tm.fraction, 123000);
  // The day is a Monday, yet the weekday stays 0: datetime_to_tm does not compute it,
  // datetime_format does.
  EXPECT_EQ(tm.wday, 0);
  datetime_value hm = value("10:30", standard(DT_HOUR, DT_MINUTE));
  datetime_to_tm(&hm.dec, hm.qualifier, &tm);
  // Absent date units are not filled from the clock here; 0 stands for 1900.
  EXPECT_EQ(tm.year, 0);
  EXPECT_EQ(tm.mday, 1);
  EXPECT_EQ(tm.hour, 10);
}

// With F, 6/16/24 is still ahead and stays in 2024, while a bare 24 moves to 2124. With P, 6/14/24
// has passed and stays, while a bare 24 goes back to 1924. C picks the nearer year: 74 gives 2074,
// 75 gives 1975. An unset or unknown letter, lower case included, acts like R.
TEST_F(DatetimeFormat, Dbcentury) {
  // The clock stands at 2024-06-15.
  struct Case {
    const char* setting;
    int month, day, year;
    int century;
  } cases[] = {
      {nullptr, 1, 15, 24, 20},    {"R", 0, 0, 99, 20}, {"F", 0, 0, 24, 21},
      {"F", 6, 16, 24, 20},        {"P", 0, 0, 24, 19}, {"P", 6, 14, 24, 20},
      {"C", 0, 0, 74, 20},         {"C", 0, 0, 75, 19}, {"X", 0, 0, 99, 20},
      {"C", 2, 29, 0, 20},         {"f", 0, 0, 24, 20}, {"C", 13, 1, 5, DATE_E_MONTH},
      {"C", 4, 31, 5, DATE_E_DAY},
  };
  for (const auto& c : cases) {
    if (c.setting)
      setenv("DBCENTURY", c.setting, 1);
    else
      unsetenv("DBCENTURY");
    // The letter is kept per thread, so without the reset a row would still see the setting of an
    // earlier one.
    values_test_reset_date_thread();
    EXPECT_EQ(year_expand_century(c.month, c.day, c.year), c.century)
        << (c.setting ? c.setting : "unset") << " " << c.month << "/" << c.day << "/" << c.year;
  }
  // A valid letter is kept for the thread; an invalid one is read again.
  setenv("DBCENTURY", "F", 1);
  values_test_reset_date_thread();
  EXPECT_EQ(year_expand_century(0, 0, 24), 21);
  setenv("DBCENTURY", "P", 1);
  EXPECT_EQ(year_expand_century(0, 0, 24), 21);
  setenv("DBCENTURY", "bad", 1);
  values_test_reset_date_thread();
  EXPECT_EQ(year_expand_century(0, 0, 24), 20);
  setenv("DBCENTURY", "P", 1);
  EXPECT_EQ(year_expand_century(0, 0, 24), 19);
  // Four-digit years keep their century.
  EXPECT_EQ(year_expand_century(1, 1, 1999), 19);
}

std::string now_text() {
  datetime_value now{DTQ_YEAR_TO_SECOND, {}};
  EXPECT_EQ(datetime_current(&now), 0);
  char out[32];
  EXPECT_EQ(datetime_to_text(&now.dec, now.qualifier, out, sizeof out), 0);
  return out;
}

TEST_F(DatetimeFormat, DbtodayMovesTheClock) {
  setenv("DBTODAY", "2030-06-01 12:00:00", 1);
  values_test_reset_date_thread();
  // The clock reading when DBTODAY is first used becomes the base: 60 seconds later the moved
  // clock also shows one minute more.
  int64_t start = fixed_seconds;
  EXPECT_EQ(now_text(), "2030-06-01 12:00:00");
  fixed_seconds = start + 60;
  EXPECT_EQ(now_text(), "2030-06-01 12:01:00");
  int32_t today = 0;
  ASSERT_EQ(today_day_number(&today), 0);
  EXPECT_EQ(today, day_of(2030, 6, 1));
  // Until that clock passes midnight.
  fixed_seconds = start + 12 * 3600 - 1;
  ASSERT_EQ(today_day_number(&today), 0);
  EXPECT_EQ(today, day_of(2030, 6, 1));
  // Twelve hours after noon is exactly midnight, the first second of the next day.
  fixed_seconds = start + 12 * 3600;
  ASSERT_EQ(today_day_number(&today), 0);
  EXPECT_EQ(today, day_of(2030, 6, 2));
  EXPECT_EQ(now_text(), "2030-06-02 00:00:00");
  // The century rule measures against that "today".
  setenv("DBCENTURY", "F", 1);
  // Only the kept letter is cleared, so the moved clock stays at 2030-06-02. Against that day
  // 6/1/30 has passed and goes to 2130, while 6/3/30 is still ahead.
  date_thread().century_letter = 0;
  EXPECT_EQ(year_expand_century(6, 1, 30), 21);
  EXPECT_EQ(year_expand_century(6, 3, 30), 20);
}

TEST_F(DatetimeFormat, DbtodayRefusedOrInOtherThreads) {
  setenv("DBTODAY", "2030-06-01", 1);  // no time: refused, the real clock is used
  values_test_reset_date_thread();
  EXPECT_EQ(now_text(), "2024-06-15 10:00:00");
  EXPECT_TRUE(lib_context()->flags & DBTODAY_NO_OFFSET);
  // Each thread reads the variable for itself.
  setenv("DBTODAY", "2030-06-01 12:00:00", 1);
  std::string in_thread;
  // The join comes before in_thread is read, so the two threads never touch the string at the same
  // time.
  std::thread([&] { in_thread = now_text(); }).join();
  EXPECT_EQ(in_thread, "2030-06-01 12:00:00");
  // This thread has already refused the earlier setting and does not read the variable again,
  // although it is valid now.
  EXPECT_EQ(now_text(), "2024-06-15 10:00:00");
  // Two-digit DBTODAY years follow DBCENTURY.
  setenv("DBTODAY", "30-06-01 12:00:00", 1);
  setenv("DBCENTURY", "P", 1);
  std::thread([&] { in_thread = now_text(); }).join();
  EXPECT_EQ(in_thread, "1930-06-01 12:00:00");
}

TEST_F(DatetimeFormat, CurrentWithAnInvalidQualifier) {
  fixed_seconds = utc_seconds(2024, 6, 15, 10, 5, 7);
  // Qualifier 0 is not valid; datetime_current replaces it with YEAR TO FRACTION(3) instead of
  // failing.
  datetime_value v{0, {}};
  EXPECT_EQ(datetime_current(&v), 0);
  EXPECT_EQ(v.qualifier, DTQ_YEAR_TO_FRACTION3);
  char out[32];
  ASSERT_EQ(datetime_to_text(&v.dec, v.qualifier, out, sizeof out), 0);
  EXPECT_STREQ(out, "2024-06-15 10:05:07.000");
  // Local time, not UTC.
  set_timezone("IST-5:30");
  EXPECT_EQ(now_text(), "2024-06-15 15:35:07");
}

}  // namespace
