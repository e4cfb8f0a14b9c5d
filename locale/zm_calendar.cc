// Gregorian day numbers and weekdays, the Hebrew and Islamic calendars, the
// century of two-digit years and the today override.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "locale/zm_internal.h"

namespace {
// These are common-year totals, so callers add the leap day themselves for dates after February.
const int32_t days_before_month[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

// File-scope state shared by every locale: once set is 1, zm_today returns these fields and no
// longer asks for the current date.
struct today_override {
  int32_t set;
  int16_t month, day, year;
};
today_override override_date{};

// Days since 1970-01-01 of a proleptic Gregorian date (month 1 to 12).
int64_t days_from_civil(int64_t y, int64_t m, int64_t d) {
  // January and February count as months 10 and 11 of the previous year, which puts the leap day
  // last. 1970-01-01 becomes year 1969, so era is 4, yoe 369, doy 306 and doe 135080; 4 * 146097 +
  // 135080 - 719468 is 0.
  y -= m <= 2;
  // Division truncates toward zero, so negative years are shifted first to round down: year -1
  // must land in era -1, not 0.
  int64_t era = (y >= 0 ? y : y - 399) / 400;
  int64_t yoe = y - era * 400;
  // With March as month 0, (153 * month + 2) / 5 yields the days before each month: 0, 31, 61, 92
  // and so on.
  int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// The inverse of days_from_civil, working in the same years that start in March and 400-year eras
// of 146097 days.
void civil_from_days(int64_t z, int64_t* y, int64_t* m, int64_t* d) {
  z += 719468;
  int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  int64_t doe = z - era * 146097;
  // Takes out the leap days already passed so that a plain division by 365 gives the year. On the
  // era's last day, 146096 - 100 + 4 - 1 = 145999 gives year 399; without the final term it would
  // give 400.
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int64_t mp = (5 * doy + 2) / 153;
  *d = doy - (153 * mp + 2) / 5 + 1;
  *m = mp < 10 ? mp + 3 : mp - 9;
  *y = yoe + era * 400 + (*m <= 2);
}

// Lexicographic comparison of (year, month, day) triples.
int64_t date_key(int64_t y, int64_t m, int64_t d) { return (y * 100 + m) * 100 + d; }

// Fills the Gregorian fields of out from a day count since 1970-01-01.
void put_gregorian(int64_t days, const zm_caltm* in, zm_caltm* out) {
  int64_t y, m, d;
  civil_from_days(days, &y, &m, &d);
  *out = *in;
  // The copy of *in above keeps the time of day and the other fields; only the date fields are
  // replaced. Working from a day count means that an input day past the end of its month has
  // already rolled over.
  out->mday = static_cast<int32_t>(d);
  out->month = out->month_name = static_cast<int32_t>(m - 1);
  out->year = static_cast<int32_t>(y - 1900);
  // These helpers take the full year, not the one counted from 1900.
  out->wday = zm_day_of_week(out->mday, out->month, static_cast<int32_t>(y));
  out->yday = zm_day_of_year(out->mday, out->month, static_cast<int32_t>(y));
}

// Widens the year before adding 1900 so the sum cannot overflow. The month stays zero-based, and
// only the month is range-checked; a false result tells the caller to refuse the date.
bool gregorian_in(const zm_caltm* in, int64_t* y, int64_t* m, int64_t* d) {
  *y = static_cast<int64_t>(in->year) + 1900;
  *m = in->month;
  *d = in->mday;
  return in->month >= 0 && in->month <= 11;
}

// --- Islamic (tabular) calendar ---------------------------------------------
const int64_t islamic_epoch = days_from_civil(622, 7, 18);
// Thirty years of 354 days plus 11 leap days.
constexpr int64_t islamic_cycle = 10631;

// Picks 11 leap years in each 30: 2, 5, 7, 10, 13, 16, 18, 21, 24, 26 and 29. Year 2 gives 36 % 30
// = 6, which is below 11.
bool islamic_leap(int64_t year_of_cycle) { return (14 + 11 * year_of_cycle) % 30 < 11; }

// Days from the epoch to the start of an Islamic year (from 1).
int64_t islamic_year_start(int64_t year) {
  // Whole cycles are multiplied and only the remaining years are walked. For 1420 that is 47
  // cycles and 9 years, 3 of them leap: 499657 + 3186 + 3 = 502846 days.
  int64_t cycles = (year - 1) / 30;
  int64_t days = cycles * islamic_cycle;
  for (int64_t y = 1; y <= (year - 1) % 30; ++y) days += 354 + islamic_leap(y);
  return days;
}

int32_t gregorian_to_islamic(const zm_caltm* in, zm_caltm* out) {
  int64_t y, m, d;
  bool month_ok = gregorian_in(in, &y, &m, &d);
  int64_t key = date_key(y, m + 1, d);
  // The bounds are the first day of Islamic year 1 and the last day of year 9999, matching the
  // years that islamic_to_gregorian accepts. A refused date leaves *out zeroed.
  if (!month_ok || key < date_key(622, 7, 18) || key > date_key(10323, 10, 20)) {
    memset(out, 0, sizeof *out);
    return -1;
  }
  int64_t k = days_from_civil(y, m + 1, d) - islamic_epoch;
  int64_t year = 30 * (k / islamic_cycle) + 1;
  int64_t r = k % islamic_cycle;
  // Takes whole years off r until it falls inside one, leaving r as the zero-based day of that
  // year. Since r starts below the cycle length, the break is always reached.
  for (int64_t c = 1; c <= 30; ++c) {
    int64_t length = 354 + islamic_leap(c);
    if (r < length) break;
    r -= length;
    ++year;
  }
  int64_t month, day;
  // Day 354 exists only in leap years and is the 30th of the last month; the general formula would
  // give month 12.
  if (r == 354) {
    month = 11;
    day = 30;
  } else {
    // Months alternate between 30 and 29 days. r = 29 gives month 0, day 30; r = 30 gives 60 / 59
    // = month 1 and day 30 - 30 + 1 = 1.
    month = 2 * r / 59;
    day = r - (59 * month + 1) / 2 + 1;
  }
  *out = *in;
  out->mday = static_cast<int32_t>(day);
  out->month = out->month_name = static_cast<int32_t>(month);
  out->year = static_cast<int32_t>(year - 1900);
  // The weekday does not depend on the calendar, so it is taken from the Gregorian input.
  out->wday = zm_day_of_week(in->mday, in->month, static_cast<int32_t>(y));
  out->yday = static_cast<int32_t>(r);
  return 0;
}

int32_t islamic_to_gregorian(const zm_caltm* in, zm_caltm* out) {
  // A month of -1 asks for month_name instead. If both are -1 the call fails and leaves *out
  // untouched, whereas a date out of range zeroes it.
  int32_t month = in->month != -1 ? in->month : in->month_name;
  if (month == -1) return -1;
  int64_t year = static_cast<int64_t>(in->year) + 1900;
  if (year < 1 || year > 9999 || month < 0 || (year == 1 && month == 0 && in->mday < 1)) {
    memset(out, 0, sizeof *out);
    return -1;
  }
  // (59 * month + 1) / 2 gives the days before each month: 0, 30, 59, 89 and so on.
  int64_t days =
      islamic_year_start(year) + (59 * static_cast<int64_t>(month) + 1) / 2 + in->mday - 1;
  put_gregorian(islamic_epoch + days, in, out);
  return 0;
}

// --- Hebrew (arithmetic) calendar -------------------------------------------
// The running day count of the first day of Hebrew year n + 3744.
int64_t hebrew_new_year(int64_t n) {
  // b tells where the year stands in the 19-year cycle: b of 12 or more marks a leap year, and b
  // below 7 a year that follows one. For 5760, n is 2016 and b is 15, so it is leap.
  int64_t b = (7 * n + 1) % 19;
  int64_t m = (7 * n + 1) / 19 + 12 * n;
  // Time is counted in parts, 25920 to a day. A lunar month is 28 days plus 39673 parts; the 28
  // days are added separately and, being whole weeks, leave the weekday w unchanged.
  int64_t p = 39673 * m + 8339;
  int64_t day = p / 25920 + 28 * m - 2;
  int64_t w = (p % 181440) / 25920;
  int64_t r = p % 25920;
  // Here w is 0 for Saturday, 1 for Sunday and so on. A late new moon on Tuesday in a common year,
  // or on Monday after a leap year, moves the new year on by a day.
  if ((b < 12 && w == 3 && r > 16403) || (b < 7 && w == 2 && r > 23268)) {
    ++w;
    ++day;
  }
  // The year may not start on Sunday, Wednesday or Friday. This must follow the step above: a
  // Tuesday pushed to Wednesday has to move again, to Thursday.
  if (w == 1 || w == 4 || w == 6) ++day;
  return day;
}

// The running count of a Gregorian date (month from 0).
int64_t hebrew_count(int64_t y, int64_t m, int64_t d) {
  // January and February are counted with the previous year, as in days_from_civil. For 1999-09-11
  // this gives 11 + 214 + 729635 + 499 - 19 + 4 + 5970 = 736314, which is also
  // hebrew_new_year(2016).
  int64_t f = m >= 2 ? 1 : 0;
  int64_t yp = y - 1 + f;
  return d + (367 * (m - 12 * f + 11)) / 12 + 365 * yp + yp / 4 - yp / 100 + yp / 400 + 5970;
}

// Offset between the running count and days since 1970-01-01.
const int64_t hebrew_count_offset = hebrew_count(1970, 0, 1) - days_from_civil(1970, 1, 1);

// Month lengths of a Hebrew year of length L, by ordinal; returns the count.
int32_t hebrew_months(int64_t length, int32_t lengths[13]) {
  // Common years have 353 to 355 days and leap years 383 to 385. The last digit decides the two
  // variable months: 5 lengthens heshvan, 3 shortens kislev.
  bool leap = length > 355;
  int32_t heshvan = length % 10 == 5 ? 30 : 29;
  int32_t kislev = length % 10 == 3 ? 29 : 30;
  const int32_t common[12] = {30, heshvan, kislev, 29, 30, 29, 30, 29, 30, 29, 30, 29};
  const int32_t leap_year[13] = {30, heshvan, kislev, 29, 30, 30, 29, 30, 29, 30, 29, 30, 29};
  memcpy(lengths, leap ? leap_year : common, sizeof(int32_t) * (leap ? 13 : 12));
  return leap ? 13 : 12;
}

// Name indexes keep the same month under the same number in every year. In leap years ordinals 5
// and 6 take the extra indexes 12 and 13, and ordinals 7 to 12 map back to 6 to 11.
int32_t hebrew_name_index(int32_t ordinal, bool leap) {
  if (!leap || ordinal < 5) return ordinal;
  if (ordinal == 5) return 12;
  if (ordinal == 6) return 13;
  return ordinal - 1;
}

// The inverse of hebrew_name_index. Indexes 12 and 13 are refused with -1 in a common year; in a
// leap year index 5 is accepted and means the same month as 12.
int32_t hebrew_ordinal(int32_t name_index, bool leap) {
  if (!leap) return name_index > 11 ? -1 : name_index;
  if (name_index == 12 || name_index == 13) return name_index - 7;
  if (name_index >= 6 && name_index <= 11) return name_index + 1;
  return name_index > 13 ? -1 : name_index;
}

int32_t gregorian_to_hebrew(const zm_caltm* in, zm_caltm* out) {
  int64_t y, m, d;
  bool month_ok = gregorian_in(in, &y, &m, &d);
  int64_t key = date_key(y, m + 1, d);
  if (!month_ok || key < date_key(1, 1, 1) || key > date_key(10000, 2, 23)) {
    memset(out, 0, sizeof *out);
    return -1;
  }
  int64_t count = hebrew_count(y, m, d);
  // A first guess that is never too late, because the loop below can only move forward. For
  // September 1999 it is 2015, and the loop advances to 2016, year 5760.
  int64_t n = y - 1 + (m >= 2 ? 1 : 0) + 16;
  while (hebrew_new_year(n + 1) <= count) ++n;
  int64_t t = count - hebrew_new_year(n);
  int32_t lengths[13];
  // The year's length is the distance between two new years, and it alone fixes all the month
  // lengths.
  int32_t months = hebrew_months(hebrew_new_year(n + 1) - hebrew_new_year(n), lengths);
  int32_t ordinal = 0;
  int64_t day = t;
  while (ordinal < months - 1 && day >= lengths[ordinal]) day -= lengths[ordinal++];
  *out = *in;
  out->mday = static_cast<int32_t>(day + 1);
  out->month = ordinal;
  out->month_name = hebrew_name_index(ordinal, months == 13);
  out->year = static_cast<int32_t>(n + 3744 - 1900);
  // The running count has a fixed phase against the week: 736314 + 1 is 6 modulo 7, a Saturday.
  out->wday = static_cast<int32_t>((count + 1) % 7);
  out->yday = static_cast<int32_t>(t);
  return 0;
}

int32_t hebrew_to_gregorian(const zm_caltm* in, zm_caltm* out) {
  int64_t year = static_cast<int64_t>(in->year) + 1900;
  int64_t n = year - 3744;
  int32_t lengths[13];
  int32_t months = hebrew_months(hebrew_new_year(n + 1) - hebrew_new_year(n), lengths);
  int32_t ordinal = in->month;
  // The year's months must be known first, because a name index maps to a different ordinal in
  // leap years.
  if (ordinal == -1) {
    if (in->month_name == -1) return -1;
    ordinal = hebrew_ordinal(in->month_name, months == 13);
    if (ordinal < 0) return -1;
  }
  // The 18th of month 3 in 3761 is 0001-01-01, the first day that gregorian_to_hebrew accepts.
  bool before_start =
      year < 3761 || (year == 3761 && (ordinal < 3 || (ordinal == 3 && in->mday < 18)));
  if (before_start || year > 14213 || ordinal < 0 || ordinal >= months) {
    memset(out, 0, sizeof *out);
    return -1;
  }
  int64_t count = hebrew_new_year(n) + in->mday - 1;
  for (int32_t i = 0; i < ordinal; ++i) count += lengths[i];
  put_gregorian(count - hebrew_count_offset, in, out);
  return 0;
}

bool today_daynum(zm_locale* loc, zm_ext_date* today, int32_t* t) {
  zm_today(today);
  return zm_date_to_daynum(loc, today, t) == 0;
}
}  // namespace

void zm_test_reset_today() { override_date = {}; }

void zm_today(zm_ext_date* out) {
  if (override_date.set == 1) {
    out->month = override_date.month;
    out->day = override_date.day;
    out->year = override_date.year;
    return;
  }
  zm_ext_date d{};
  __zm_ext_currdate(&d);
  *out = d;
}

int32_t zm_is_leap_year(int32_t year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0 ? 1 : 0;
}

int32_t zm_date_to_daynum(zm_locale* loc, const zm_ext_date* date, int32_t* out) {
  int32_t y = date->year, m = date->month, d = date->day;
  // An all-zero date is the null date and succeeds, so this must come before the range checks.
  if (y == 0 && m == 0 && d == 0) {
    *out = ZM_NULL_DAYNUM;
    return 0;
  }
  // The checks run year, month, day, and the first to fail decides the error stored.
  if (y < 1 || y > 9999) {
    zm_set_error(loc, ZM_E_YEAR);
    return -1;
  }
  if (m < 1 || m > 12) {
    zm_set_error(loc, ZM_E_MONTH);
    return -1;
  }
  static const int32_t month_days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int32_t length = month_days[m - 1] + (m == 2 && zm_is_leap_year(y));
  if (d < 1 || d > length) {
    zm_set_error(loc, ZM_E_MDAY);
    return -1;
  }
  // Day 1 is 1900-01-01: yy is 1899, giving 99 * 1461 / 4 = 36159 and 18 * 146097 / 4 = 657436,
  // which add up to 693595, and then d adds 1.
  int32_t yy = y - 1;
  int32_t before = days_before_month[m - 1] + (m > 2 && zm_is_leap_year(y));
  *out = (yy % 100) * 1461 / 4 + (yy / 100) * 146097 / 4 + d - 693595 + before;
  return 0;
}

int32_t zm_day_of_year(int32_t mday, int32_t mon, int32_t year) {
  if (mon < 0 || mon > 11) return mday - 1;
  return mday - 1 + days_before_month[mon] + (mon >= 2 && zm_is_leap_year(year));
}

int32_t zm_day_of_week(int32_t mday, int32_t mon, int32_t year) {
  int64_t y = static_cast<int64_t>(year) - 1;
  int64_t n = zm_day_of_year(mday, mon, year);
  // Year 1 starts on a Monday, hence the + 1. Years before it can make the remainder negative,
  // which the return brings back into 0 to 6.
  int64_t v = (n + y / 4 + 365 * y + y / 400 - y / 100 + 1) % 7;
  return static_cast<int32_t>(v < 0 ? v + 7 : v);
}

// The values are positional, so their order must follow the members of zm_caltm. The month is
// written twice, the second time as month_name; zm_tm_narrow drops that copy.
void zm_tm_widen(const zm_tm* in, zm_caltm* out) {
  *out = {in->fraction, in->second, in->minute, in->hour,  in->mday,   in->month, in->month,
          in->year,     in->wday,   in->yday,   in->isdst, in->extra1, in->extra2};
}

void zm_tm_narrow(const zm_caltm* in, zm_tm* out) {
  *out = {in->fraction, in->second, in->minute, in->hour,  in->mday,   in->month,
          in->year,     in->wday,   in->yday,   in->isdst, in->extra1, in->extra2};
}

extern "C" {

int32_t _zm_cal_gregorian_to_local(zm_locale* loc, const zm_caltm* in, zm_caltm* out) {
  switch (loc->calendar) {
    case 1:
      *out = *in;
      return 0;
    case 2:
      return gregorian_to_hebrew(in, out);
    case 3:
      return gregorian_to_islamic(in, out);
  }
  return -1;
}

int32_t _zm_cal_local_to_gregorian(zm_locale* loc, const zm_caltm* in, zm_caltm* out) {
  switch (loc->calendar) {
    case 1:
      *out = *in;
      return 0;
    case 2:
      return hebrew_to_gregorian(in, out);
    case 3:
      return islamic_to_gregorian(in, out);
  }
  return -1;
}

int32_t _zm_alt_getcentury(zm_locale* loc, int32_t, int32_t, int32_t, int) {
  return loc->calendar == 2 ? 57 : loc->calendar == 3 ? 14 : 0;
}

int32_t _zm_getcentury(zm_locale* loc, int32_t month, int32_t day, int32_t year, int mode) {
  if (loc->calendar != 1) return _zm_alt_getcentury(loc, month, day, year, mode);
  // A year of 100 or more already holds its century, so today's date is not needed.
  if (year >= 100) return year / 100;
  zm_ext_date today;
  int32_t t;
  if (!today_daynum(loc, &today, &t)) return -1;
  int32_t c = today.year / 100;
  if (mode == 'R') return c;
  int32_t m = month != 0 ? month : today.month;
  int32_t d = day != 0 ? day : today.day;
  int32_t candidates[3];
  const int32_t centuries[3] = {c, c - 1, c + 1};
  for (int i = 0; i < 3; ++i) {
    int32_t y = 100 * centuries[i] + year;
    zm_ext_date date{static_cast<int16_t>(m), static_cast<int16_t>(d), static_cast<int16_t>(y)};
    // 29 February may exist in only some of the three centuries; elsewhere 1 March stands in, so
    // that the date still converts.
    if (m == 2 && d == 29 && !zm_is_leap_year(y)) {
      date.month = 3;
      date.day = 1;
    }
    if (zm_date_to_daynum(loc, &date, &candidates[i]) != 0) return -1;
  }
  int64_t d0 = candidates[0], dm = candidates[1], dp = candidates[2];
  switch (mode) {
    case 'C': {
      int64_t f = std::llabs(d0 - t), g = std::llabs(dm - t), h = std::llabs(dp - t);
      if (f < g && f < h) return c;
      // Reached when the current century is not strictly nearest. A tie between the current and
      // next century goes to the next one.
      if (f < g || g >= h) return c + 1;
      return c - 1;
    }
    case 'F':
      // Today itself does not count as future here, nor as past in the case below, so both move a
      // date equal to today by a century.
      return d0 <= t ? c + 1 : c;
    case 'P':
      return d0 >= t ? c - 1 : c;
  }
  return c;
}

// The day comes first in the argument list. Values are narrowed to 16 bits and stored unchecked;
// zm_date_to_daynum judges them when they are used.
int32_t _zm_set_current_time(int32_t day, int32_t month, int32_t year) {
  override_date.set = 1;
  override_date.day = static_cast<int16_t>(day);
  override_date.month = static_cast<int16_t>(month);
  override_date.year = static_cast<int16_t>(year);
  return 0;
}

int32_t _zm_reset_time(void) {
  override_date = {};
  return 0;
}

}  // extern "C"
