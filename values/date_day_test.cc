/*
 * Checks the day number arithmetic against std::chrono, then its limits, its error codes and the
 * reading of today's date. The first test takes each day from its number to month/day/year and
 * back, so a mistake in either direction shows at the exact day. The tests for today set the time
 * zone and fixed_seconds, and reset the thread's date state before they ask for the day.
 */
#include <chrono>
#include <thread>

#include "values/date_testing.h"
#include "values/lib_context.h"

using namespace date_test;
namespace chr = std::chrono;

namespace {

// Day 0 of the DATE scale is 1899-12-31.
const int kEpochOffset =
    (chr::sys_days{chr::year{1899} / chr::December / 31}).time_since_epoch().count();

TEST(DateDay, AgreesWithChronoForEveryDayOfYearsOneTo9999) {
  chr::sys_days first{chr::year{1} / chr::January / 1};
  chr::sys_days last{chr::year{9999} / chr::December / 31};
  int64_t checked = 0;
  for (chr::sys_days d = first; d <= last; d += chr::days{1}) {
    chr::year_month_day ymd{d};
    // Chrono counts from 1970-01-01, which is day 25568 here; the offset is negative, so
    // subtracting it adds those days.
    int32_t expected = d.time_since_epoch().count() - kEpochOffset;
    mdy_date m;
    ASSERT_EQ(day_number_to_mdy(expected, &m), 0);
    ASSERT_EQ(m.year, int(ymd.year()));
    ASSERT_EQ(m.month, unsigned(ymd.month()));
    ASSERT_EQ(m.day, unsigned(ymd.day()));
    int32_t back = 0;
    ASSERT_EQ(mdy_to_day_number(&m, &back), 0);
    ASSERT_EQ(back, expected);
    ASSERT_EQ(weekday_of(expected), chr::weekday{d}.c_encoding());
    ++checked;
  }
  EXPECT_EQ(checked, DATE_LAST_DAY - DATE_FIRST_DAY + 1);
}

TEST(DateDay, LandmarksAndRange) {
  EXPECT_EQ(day_of(1899, 12, 31), 0);
  EXPECT_EQ(weekday_of(0), 0);
  EXPECT_EQ(day_of(1900, 1, 1), 1);
  EXPECT_EQ(day_of(2000, 1, 1), 36525);
  EXPECT_EQ(day_of(1, 1, 1), DATE_FIRST_DAY);
  EXPECT_EQ(day_of(9999, 12, 31), DATE_LAST_DAY);
  EXPECT_TRUE(leap_year(2000));
  EXPECT_FALSE(leap_year(1900));
  EXPECT_TRUE(leap_year(2024));
  EXPECT_FALSE(leap_year(2023));
  // Starts as 1/1/1 so that the zero sum below proves the failed call cleared it.
  mdy_date m{1, 1, 1};
  EXPECT_EQ(day_number_to_mdy(DATE_LAST_DAY + 1, &m), DATE_E_DAYNUM);
  EXPECT_EQ(m.month + m.day + m.year, 0);
  EXPECT_EQ(day_number_to_mdy(DATE_FIRST_DAY - 1, &m), DATE_E_DAYNUM);
  EXPECT_EQ(day_number_to_mdy(DATE_NULL, &m), 0);
  EXPECT_EQ(m.month + m.day + m.year, 0);
  EXPECT_EQ(weekday_of(DATE_NULL), 0);
}

TEST(DateDay, MdyChecks) {
  // Only 0/0/0 is the null date; a single zero field is an error of that field. February 29 fails
  // in 1900, which 400 does not divide, and passes in 2000.
  struct Case {
    int16_t month, day, year;
    int expected;
  } cases[] = {
      {2, 29, 1900, DATE_E_DAY},  {13, 1, 2000, DATE_E_MONTH},
      {1, 1, 0, DATE_E_YEAR},     {0, 1, 2000, DATE_E_MONTH},
      {4, 31, 2024, DATE_E_DAY},  {1, 0, 2024, DATE_E_DAY},
      {1, 1, 10000, DATE_E_YEAR}, {2, 29, 2000, 0},
      {12, 31, 9999, 0},
  };
  for (const auto& c : cases) {
    mdy_date m{c.month, c.day, c.year};
    int32_t dn = 12345;
    EXPECT_EQ(mdy_to_day_number(&m, &dn), c.expected) << c.month << "/" << c.day << "/" << c.year;
  }
  mdy_date zero{0, 0, 0};
  int32_t dn = 0;
  EXPECT_EQ(mdy_to_day_number(&zero, &dn), 0);
  EXPECT_EQ(dn, DATE_NULL);
}

class DateToday : public DateTest {};

// "Today" turns at local midnight, whatever the zone's offset.
TEST_F(DateToday, FollowsLocalMidnightInEveryZone) {
  struct Zone {
    // In a POSIX TZ string the offset counts west of UTC, so its sign is the reverse of
    // offset_minutes: IST-5:30 lies 330 minutes east.
    const char* tz;
    int offset_minutes;  // east of UTC
  } zones[] = {{"UTC0", 0},        {"IST-5:30", 330}, {"NPT-5:45", 345},
               {"ACST-9:30", 570}, {"NST3:30", -210}, {"CHAST-12:45", 765},
               {"HST10", -600},    {"LINT-14", 840},  {"MART9:30", -570}};
  for (const auto& z : zones) {
    set_timezone(z.tz);
    // A zone east of UTC reaches midnight earlier: for 330 minutes it is 19800 seconds before
    // 00:00 UTC.
    int64_t midnight = utc_seconds(2024, 3, 1) - int64_t(z.offset_minutes) * 60;
    for (int64_t delta : {-1, 0, 1, 3599, 2700}) {
      fixed_seconds = midnight + delta;
      values_test_reset_date_thread();
      int32_t today = 0;
      ASSERT_EQ(today_day_number(&today), 0);
      int32_t expected = delta < 0 ? day_of(2024, 2, 29) : day_of(2024, 3, 1);
      EXPECT_EQ(today, expected) << z.tz << " " << delta;
    }
  }
}

TEST_F(DateToday, NoContextStoresNothing) {
  // A thread whose context cannot be made.
  int32_t today = 77;
  int rc = 0;
  // A new thread has no context yet, so the failing allocation is met at its first use. The
  // failure is switched off again before the thread ends.
  std::thread t([&] {
    values_test_fail_context_allocation(true);
    rc = today_day_number(&today);
    values_test_fail_context_allocation(false);
  });
  t.join();
  EXPECT_EQ(rc, VALUE_E_NOMEM);
  EXPECT_EQ(today, 77);
}

}  // namespace
