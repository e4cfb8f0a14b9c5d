/*
 * Checks the calendar conversions in two ways: with hand-picked dates whose results are spelled
 * out, and with sweeps that compare every day of a range with std::chrono. The fixture gives each
 * test a fresh Gregorian locale, and tests of the other calendars change loc->calendar before
 * converting. The today override outlives any one locale, so the fixture clears it on both sides
 * of a test. Small helpers build the input structures and fill some non-date fields, so that the
 * tests can also see what a conversion copies and what it clears.
 */
#include <chrono>

#include "locale/zm_testing.h"

namespace {
using namespace std::chrono;

class CalendarTest : public zmtest::locale_test {
 protected:
  void SetUp() override {
    zmtest::locale_test::SetUp();
    zm_test_reset_today();
    loc = std::make_unique<zm_locale>();
    loc->calendar = 1;
  }
  void TearDown() override {
    zm_test_reset_today();
    zmtest::locale_test::TearDown();
  }
  std::unique_ptr<zm_locale> loc;
};

std::string text(const year_month_day& ymd) {
  return std::to_string(static_cast<int>(ymd.year())) + "-" +
         std::to_string(static_cast<unsigned>(ymd.month())) + "-" +
         std::to_string(static_cast<unsigned>(ymd.day()));
}

// The hour and extra2 values are markers: a successful conversion must carry them over, and a
// refused one must clear the hour.
zm_caltm gregorian(int y, int m, int d) {
  zm_caltm t{};
  t.year = y - 1900;
  t.month = t.month_name = m - 1;
  t.mday = d;
  t.hour = 13;
  t.extra2 = 77;
  return t;
}

// Starts from and returns -12345 on failure, so a refused date is told apart from the results
// these tests expect.
int32_t daynum(zm_locale* loc, int y, int m, int d) {
  zm_ext_date date{static_cast<int16_t>(m), static_cast<int16_t>(d), static_cast<int16_t>(y)};
  int32_t out = -12345;
  return zm_date_to_daynum(loc, &date, &out) == 0 ? out : -12345;
}
}  // namespace

TEST_F(CalendarTest, DayNumbers) {
  EXPECT_EQ(daynum(loc.get(), 1900, 1, 1), 1);
  EXPECT_EQ(daynum(loc.get(), 1899, 12, 31), 0);
  EXPECT_EQ(daynum(loc.get(), 0, 0, 0), ZM_NULL_DAYNUM);
  struct bad {
    int y, m, d;
    int32_t error;
  };
  // The first entry is wrong in year, month and day but expects the year's error, which pins the
  // order of the checks. The others cover year 0, months on both sides of the range, and days past
  // the end of a short month or below 1.
  for (bad b : {bad{10000, 13, 40, 31}, bad{0, 1, 1, 31}, bad{2000, 0, 1, 30}, bad{2000, 13, 1, 30},
                bad{1999, 2, 29, 27}, bad{2000, 4, 31, 27}, bad{2000, 1, 0, 27}}) {
    // Cleared each time so that an error left by the previous entry cannot satisfy the check.
    loc->error = 0;
    EXPECT_EQ(daynum(loc.get(), b.y, b.m, b.d), -12345);
    EXPECT_EQ(loc->error, b.error) << b.y << "-" << b.m << "-" << b.d;
  }
  EXPECT_EQ(daynum(loc.get(), 2000, 2, 29), daynum(loc.get(), 2000, 2, 28) + 1);
}

// Every day of years 1 to 9999 against the standard library's calendar.
TEST_F(CalendarTest, DayNumbersAndWeekdaysAgreeWithChrono) {
  // Day number 0, so the distance from here is the expected day number.
  const sys_days origin = sys_days{year{1899} / December / 31};
  for (sys_days day = sys_days{year{1} / January / 1}; day <= sys_days{year{9999} / December / 31};
       day += days{1}) {
    year_month_day ymd{day};
    int y = static_cast<int>(ymd.year());
    int m = static_cast<int>(static_cast<unsigned>(ymd.month()));
    int d = static_cast<int>(static_cast<unsigned>(ymd.day()));
    int32_t n = daynum(loc.get(), y, m, d);
    int32_t expected = static_cast<int32_t>((day - origin).count());
    // FAIL leaves the test at the first mismatch instead of reporting millions of days.
    if (n != expected) FAIL() << y << "-" << m << "-" << d << ": " << n << " " << expected;
    int32_t wday = zm_day_of_week(d, m - 1, y);
    // c_encoding counts from Sunday as 0, the same numbering zm_day_of_week uses.
    if (wday != static_cast<int32_t>(weekday{day}.c_encoding()))
      FAIL() << y << "-" << m << "-" << d << ": weekday " << wday;
    int32_t yday = zm_day_of_year(d, m - 1, y);
    if (yday != (day - sys_days{ymd.year() / January / 1}).count())
      FAIL() << y << "-" << m << "-" << d << ": day of year " << yday;
  }
}

TEST_F(CalendarTest, HebrewKnownDates) {
  loc->calendar = 2;
  zm_caltm out;
  // The first day of Hebrew year 5760, so the month ordinal and day of year are both 0.
  zm_caltm in = gregorian(1999, 9, 11);
  ASSERT_EQ(_zm_cal_gregorian_to_local(loc.get(), &in, &out), 0);
  EXPECT_EQ(out.year + 1900, 5760);
  EXPECT_EQ(out.month, 0);
  EXPECT_EQ(out.mday, 1);
  EXPECT_EQ(out.wday, 6);  // a Saturday
  EXPECT_EQ(out.yday, 0);
  EXPECT_EQ(out.hour, 13);
  EXPECT_EQ(out.extra2, 77);
  in = gregorian(2000, 3, 20);
  ASSERT_EQ(_zm_cal_gregorian_to_local(loc.get(), &in, &out), 0);
  EXPECT_EQ(out.year + 1900, 5760);
  EXPECT_EQ(out.month, 6);
  // 5760 is a leap year, so the ordinal and the name index differ: the seventh month, ordinal 6,
  // carries index 13.
  EXPECT_EQ(out.month_name, 13);
  EXPECT_EQ(out.mday, 13);
  in = gregorian(1, 1, 1);
  ASSERT_EQ(_zm_cal_gregorian_to_local(loc.get(), &in, &out), 0);
  // The earliest Gregorian date accepted falls in the middle of a Hebrew year, on the 18th of its
  // fourth month.
  EXPECT_EQ(out.year + 1900, 3761);
  EXPECT_EQ(out.month, 3);
  EXPECT_EQ(out.mday, 18);
  // Month from the name index: Adar II 13, 5760.
  zm_caltm local{};
  local.year = 5760 - 1900;
  local.month = -1;
  local.month_name = 13;
  local.mday = 13;
  zm_caltm back;
  ASSERT_EQ(_zm_cal_local_to_gregorian(loc.get(), &local, &back), 0);
  EXPECT_EQ(back.year + 1900, 2000);
  EXPECT_EQ(back.month, 2);
  EXPECT_EQ(back.mday, 20);
  // With the month already -1, nothing is left to tell the month, so the call must fail.
  local.month_name = -1;
  EXPECT_EQ(_zm_cal_local_to_gregorian(loc.get(), &local, &back), -1);
  in = gregorian(10000, 2, 24);
  EXPECT_EQ(_zm_cal_gregorian_to_local(loc.get(), &in, &out), -1);
  // A date one day past the limit must come back zeroed, including the hour, which the input had
  // set to 13.
  EXPECT_EQ(out.mday, 0);
  EXPECT_EQ(out.hour, 0);
}

TEST_F(CalendarTest, IslamicKnownDates) {
  loc->calendar = 3;
  zm_caltm out;
  zm_caltm in = gregorian(1999, 4, 16);
  ASSERT_EQ(_zm_cal_gregorian_to_local(loc.get(), &in, &out), 0);
  EXPECT_EQ(out.year + 1900, 1420);
  EXPECT_EQ(out.month, 0);
  EXPECT_EQ(out.mday, 1);
  in = gregorian(622, 7, 18);
  ASSERT_EQ(_zm_cal_gregorian_to_local(loc.get(), &in, &out), 0);
  EXPECT_EQ(out.year + 1900, 1);
  EXPECT_EQ(out.month, 0);
  EXPECT_EQ(out.mday, 1);
  // The weekday comes from the Gregorian side and must hold even on the first day of the calendar.
  EXPECT_EQ(out.wday, 4);  // a Thursday
  in = gregorian(622, 7, 17);
  EXPECT_EQ(_zm_cal_gregorian_to_local(loc.get(), &in, &out), -1);
  zm_caltm local{};
  local.year = 1420 - 1900;
  // Forces the lookup through month_name, here index 0.
  local.month = -1;
  local.month_name = 0;
  local.mday = 1;
  zm_caltm back;
  ASSERT_EQ(_zm_cal_local_to_gregorian(loc.get(), &local, &back), 0);
  EXPECT_EQ(back.year + 1900, 1999);
  EXPECT_EQ(back.month, 3);
  EXPECT_EQ(back.mday, 16);
  EXPECT_EQ(back.wday, 5);
  local.month_name = -1;
  EXPECT_EQ(_zm_cal_local_to_gregorian(loc.get(), &local, &back), -1);
  // No calendar has number 4, so the dispatch itself must refuse.
  loc->calendar = 4;
  EXPECT_EQ(_zm_cal_gregorian_to_local(loc.get(), &in, &out), -1);
}

// Every Gregorian day of a calendar's range goes there and back; successive
// days are successive local dates.
TEST_F(CalendarTest, HebrewAndIslamicRoundTrips) {
  // Both ends are included, and they are the exact limits that the conversions accept.
  struct range {
    int32_t calendar;
    sys_days first, last;
  };
  const range ranges[] = {
      {2, sys_days{year{1} / January / 1}, sys_days{year{10000} / February / 23}},
      {3, sys_days{year{622} / July / 18}, sys_days{year{10323} / October / 20}},
  };
  for (const range& r : ranges) {
    loc->calendar = r.calendar;
    zm_caltm previous{};
    for (sys_days day = r.first; day <= r.last; day += days{1}) {
      year_month_day ymd{day};
      zm_caltm in = gregorian(static_cast<int>(ymd.year()),
                              static_cast<int>(static_cast<unsigned>(ymd.month())),
                              static_cast<int>(static_cast<unsigned>(ymd.day())));
      zm_caltm local, back;
      if (_zm_cal_gregorian_to_local(loc.get(), &in, &local) != 0)
        FAIL() << r.calendar << ": " << text(ymd);
      local.month_name = -1;  // the ordinal month alone must carry the date
      if (_zm_cal_local_to_gregorian(loc.get(), &local, &back) != 0 || back.year != in.year ||
          back.month != in.month || back.mday != in.mday)
        FAIL() << r.calendar << ": " << text(ymd) << " came back as " << back.year + 1900 << "-"
               << back.month + 1 << "-" << back.mday;
      if (back.wday != static_cast<int32_t>(weekday{day}.c_encoding()) || local.wday != back.wday)
        FAIL() << r.calendar << ": weekday of " << text(ymd);
      // Comparing neighbours catches errors that a round trip would hide, such as a skipped or
      // repeated local date. Each day must either add one to the day of the month or start the
      // next month or year at day 1.
      bool next_day = local.year == previous.year && local.month == previous.month &&
                      local.mday == previous.mday + 1;
      bool next_month =
          local.mday == 1 && ((local.year == previous.year && local.month == previous.month + 1) ||
                              (local.year == previous.year + 1 && local.month == 0));
      // The first day has nothing before it to follow, since previous is still zero.
      if (day != r.first && !next_day && !next_month)
        FAIL() << r.calendar << ": " << text(ymd) << " does not follow the day before";
      previous = local;
    }
  }
}

TEST_F(CalendarTest, CenturyOfTwoDigitYears) {
  // A four-digit year needs no current date, so this works before the override is set.
  EXPECT_EQ(_zm_getcentury(loc.get(), 0, 0, 1999, 'C'), 19);
  // Fixes today at 15 June 1999; the cases below depend on it.
  _zm_set_current_time(15, 6, 1999);
  struct century_case {
    int32_t month, day, year;
    int mode;
    int32_t century;
  };
  // A zero month or day means today's. For year 99 the date is then today itself, so F moves on to
  // 20 and P back to 18. In mode C, 31 December 1949 is nearer than 2049, while 1 January 2049 is
  // nearer than 1949. 29 February 00 is valid in 2000 but not in 1900 or 2100.
  const century_case cases[] = {
      {0, 0, 1999, 'F', 19}, {0, 0, 1999, 'P', 19}, {0, 0, 1999, 'R', 19}, {0, 0, 5, 'C', 20},
      {0, 0, 50, 'C', 19},   {0, 0, 99, 'F', 20},   {0, 0, 99, 'P', 18},   {0, 0, 99, 'R', 19},
      {0, 0, 99, 'c', 19},   {0, 0, 99, 'X', 19},   {2, 29, 0, 'C', 20},   {12, 31, 49, 'C', 19},
      {1, 1, 49, 'C', 20},
  };
  for (const auto& c : cases)
    EXPECT_EQ(_zm_getcentury(loc.get(), c.month, c.day, c.year, c.mode), c.century)
        << c.year << " " << static_cast<char>(c.mode);
  loc->calendar = 2;
  EXPECT_EQ(_zm_getcentury(loc.get(), 0, 0, 5, 'C'), 57);
  loc->calendar = 3;
  // The other calendars return a fixed century, whatever year or mode is passed.
  EXPECT_EQ(_zm_getcentury(loc.get(), 0, 0, 1999, 'F'), 14);
  _zm_reset_time();
  zm_ext_date today;
  zm_today(&today);
  // With the override gone the date comes from the system again, which shows that 1999 is no
  // longer returned.
  EXPECT_GE(today.year, 2000);
}

TEST_F(CalendarTest, OverrideTakesTheDayFirst) {
  _zm_set_current_time(5, 3, 1999);
  zm_ext_date today;
  zm_today(&today);
  EXPECT_EQ(today.day, 5);
  EXPECT_EQ(today.month, 3);
  EXPECT_EQ(today.year, 1999);
}

TEST_F(CalendarTest, WideningPutsTheMonthNameIndexAfterTheMonth) {
  // Twelve different values, so a field copied to the wrong place shows up.
  zm_tm tm{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  zm_caltm wide;
  zm_tm_widen(&tm, &wide);
  EXPECT_EQ(wide.month, 6);
  EXPECT_EQ(wide.month_name, 6);
  EXPECT_EQ(wide.year, 7);
  EXPECT_EQ(wide.extra2, 12);
  // A value that narrowing must drop; the byte comparison below proves that it leaves no trace.
  wide.month_name = 13;
  zm_tm back;
  zm_tm_narrow(&wide, &back);
  EXPECT_EQ(memcmp(&back, &tm, sizeof tm), 0);
}
