// DATE day numbers: leap years, weekdays, month/day/year conversions and the
// library's clock.
#include <ctime>

#include "platform/platform.h"
#include "values/date_internal.h"
#include "values/values.h"
#include "values/values_testing.h"

int64_t date_clock_now() { return pw_clock()->now_s(); }

bool leap_year(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

namespace {
constexpr int kMonthLengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
}

int date_month_length(int month, int year) {
  if (month < 1 || month > 12) return 0;
  return month == 2 && leap_year(year) ? 29 : kMonthLengths[month - 1];
}

int weekday_of(int32_t day) {
  if (day == DATE_NULL) return 0;
  // 693595 is a multiple of 7, so adding it keeps the remainder while making the days from year 1
  // on positive. Day 0, a Sunday, gives 0. The sum is 64 bits wide so that a large day cannot
  // overflow.
  int w = static_cast<int>((static_cast<int64_t>(day) + 693595) % 7);
  return w < 0 ? w + 7 : w;
}

int day_number_to_mdy(int32_t day, mdy_date* result) {
  *result = {0, 0, 0};
  // The result is already zeroed, so null and out-of-range days both leave 0/0/0.
  if (day == DATE_NULL) return 0;
  if (day < DATE_FIRST_DAY || day > DATE_LAST_DAY) return DATE_E_DAYNUM;
  // b counts the whole centuries since year 1, c the whole years within the century. Day 36525
  // gives b = 19, a = 36159 and c = 99, so the year is 2000 and a ends as 1, January 1.
  int32_t b = (4 * day + 2774379) / 146097;
  int32_t a = day + 693594 - (146097 * b) / 4;
  int32_t c = (4 * a + 3) / 1461;
  int32_t year = c + 100 * b + 1;
  a = a - (1461 * c) / 4 + 1;
  // a is the day of the year; (a - 1) / 31 is its month or the one before.
  static constexpr int16_t days_before[2][13] = {
      {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365},
      {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366}};
  const int16_t* before = days_before[leap_year(year) ? 1 : 0];
  int m = (a - 1) / 31;
  // Day 60 starts with m = 1. In a common year 60 > 59 moves it to March 1; in a leap year it
  // stays February 29.
  if (a > before[m + 1]) ++m;
  result->month = static_cast<int16_t>(m + 1);
  result->day = static_cast<int16_t>(a - before[m]);
  result->year = static_cast<int16_t>(year);
  return 0;
}

int mdy_to_day_number(const mdy_date* date, int32_t* day) {
  // Tested before the year check, which would reject year 0.
  if (date->month == 0 && date->day == 0 && date->year == 0) {
    *day = DATE_NULL;
    return 0;
  }
  if (date->year < 1 || date->year > 9999) return DATE_E_YEAR;
  if (date->month < 1 || date->month > 12) return DATE_E_MONTH;
  if (date->day < 1 || date->day > date_month_length(date->month, date->year)) return DATE_E_DAY;
  int32_t y = date->year - 1;
  // For 1900-01-01 y is 1899: 36159 + 657436 + 1 - 693595 = 1.
  int32_t n = ((y % 100) * 1461) / 4 + ((y / 100) * 146097) / 4 + date->day - 693595;
  static const int32_t days_before[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  n += days_before[date->month - 1] + (date->month > 2 && leap_year(date->year) ? 1 : 0);
  *day = n;
  return 0;
}

int date_local_today(int32_t* day) {
  std::time_t now = static_cast<std::time_t>(date_clock_now());
  std::tm local{};
  if (!localtime_r(&now, &local)) return DATE_E_DAYNUM;
  mdy_date d{static_cast<int16_t>(local.tm_mon + 1), static_cast<int16_t>(local.tm_mday),
             static_cast<int16_t>(local.tm_year + 1900)};
  return mdy_to_day_number(&d, day);
}
