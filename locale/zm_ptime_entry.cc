// Entries of the time parsing engine: completing and checking the date
// read, and the multibyte wrapper.
#include <cstring>

#include "locale/zm_internal.h"
#include "locale/zm_num_chars.h"
#include "locale/zm_time_fmt.h"

namespace {
// True only if all the given flags are set, so a combined mask asks for every part.
bool seen(const zm_ptime_state& st, int32_t flags) { return (st.seen & flags) == flags; }

void complete_hour(const zm_ptime_state& st, zm_caltm* t) {
  // With an am/pm mark, 12 counts as 0 before the half day is added: 12 am gives 0, 12 pm gives 12
  // and 3 pm gives 15. Without one the hour is taken as read. %p also selects this branch, so "%H
  // %p" ends at hour24, and %p alone leaves the caller's hour.
  if (st.hour_kind == ZM_HOUR_12) {
    if (seen(st, ZM_SEEN_HOUR12 | ZM_SEEN_AMPM))
      t->hour = st.hour12 % 12 + 12 * st.ampm;
    else if (seen(st, ZM_SEEN_HOUR12))
      t->hour = st.hour12;
    else if (seen(st, ZM_SEEN_HOUR24))
      t->hour = st.hour24;
  } else if (st.hour_kind == ZM_HOUR_24) {
    t->hour = st.hour24;
  }
}

void complete_month(zm_locale* loc, zm_ptime_state& st, zm_caltm* t) {
  // In the Gregorian calendar the name and the number are the same index, so whichever was read
  // fills in the other. The flags are raised too, because the century and era rules and the final
  // check ask for ZM_SEEN_MONTH even when only a name was read.
  if (loc->calendar == 1) {
    if (seen(st, ZM_SEEN_MONTH_NAME)) {
      t->month = t->month_name = st.month_name;
      st.month = st.month_name;
      st.seen |= ZM_SEEN_MONTH;
    } else if (seen(st, ZM_SEEN_MONTH)) {
      t->month = t->month_name = st.month;
      st.month_name = st.month;
      st.seen |= ZM_SEEN_MONTH_NAME;
    }
    return;
  }
  // In other calendars the name and the number are kept apart, and -1 tells the conversion which
  // of them was not read.
  t->month_name = seen(st, ZM_SEEN_MONTH_NAME) ? st.month_name : -1;
  t->month = seen(st, ZM_SEEN_MONTH) ? st.month : -1;
}

// The century of a two-digit year by the century rule; false on failure.
bool century_rule(zm_locale* loc, zm_ptime_state& st, int mode, zm_caltm* t) {
  // The century can depend on the exact date, so a missing month or day counts as the first. The
  // state's months start at 0, the call's at 1.
  int32_t month = seen(st, ZM_SEEN_MONTH) ? st.month + 1 : 1;
  int32_t day = seen(st, ZM_SEEN_MDAY) ? st.mday : 1;
  int32_t century = _zm_getcentury(loc, month, day, st.year2, mode);
  if (century == -1) return false;
  // Recording the century makes the year count as complete, which lets complete() check the whole
  // date afterwards.
  st.century = century;
  st.seen |= ZM_SEEN_CENTURY;
  t->year = 100 * century + st.year2 - 1900;
  return true;
}

// The general rule, with no year kind or a kind whose own rule does not apply.
bool general_year(zm_locale* loc, zm_ptime_state& st, int mode, zm_caltm* t) {
  // From the most to the least specific: a full year, century and year, a year alone, a century
  // alone. "20" for %C alone gives 100 * 20 - 1900 = 100, the year 2000. With none of them read
  // the caller's year stays and the result is still true.
  if (seen(st, ZM_SEEN_YEAR))
    t->year = st.full_year;
  else if (seen(st, ZM_SEEN_CENTURY | ZM_SEEN_YEAR2))
    t->year = 100 * st.century + st.year2 - 1900;
  else if (seen(st, ZM_SEEN_YEAR2))
    return century_rule(loc, st, mode, t);
  else if (seen(st, ZM_SEEN_CENTURY))
    t->year = 100 * st.century - 1900;
  return true;
}

// The full year of an era year: the era named, else an earlier era of the
// same name that holds the date; false with error 42.
bool era_rule(zm_locale* loc, const zm_ptime_state& st, zm_caltm* t) {
  // An era name without a number means its first year. Month and day are used without a test, as
  // complete_year() calls this only when both were read.
  int32_t era_year = seen(st, ZM_SEEN_ERA_YEAR) ? st.era_year : 1;
  int32_t month = st.month + 1;
  if (st.era_index < 0 || st.era_index >= loc->era_count) {
    zm_set_error(loc, ZM_E_ERA);
    return false;
  }
  const zm_era* named = &loc->eras[st.era_index];
  // Goes from the named era down to index 0. Lower entries count only if both names are present
  // and equal, and the first era that holds the resulting date wins.
  for (int32_t i = st.era_index; i >= 0; --i) {
    const zm_era* era = &loc->eras[i];
    if (i != st.era_index && (era->era_name == nullptr || named->era_name == nullptr ||
                              strcmp(reinterpret_cast<const char*>(era->era_name),
                                     reinterpret_cast<const char*>(named->era_name)) != 0))
      continue;
    int32_t year = zm_era_full_year(era, era_year, month, st.mday);
    if (zm_era_contains(era, year, month, st.mday)) {
      t->year = year - 1900;
      return true;
    }
  }
  zm_set_error(loc, ZM_E_ERA);
  return false;
}

// The last year directive chose the kind. If the fields that kind needs are incomplete, the break
// leads to the general rule: an era name without a day and month gives no year of its own.
bool complete_year(zm_locale* loc, zm_ptime_state& st, int mode, zm_caltm* t) {
  switch (st.year_kind) {
    case ZM_YEAR_CENTURY:
      if (seen(st, ZM_SEEN_CENTURY | ZM_SEEN_YEAR2)) {
        t->year = 100 * st.century + st.year2 - 1900;
        return true;
      }
      if (seen(st, ZM_SEEN_YEAR2)) return century_rule(loc, st, mode, t);
      break;
    case ZM_YEAR_FULL:
      t->year = st.full_year;
      return true;
    case ZM_YEAR_ERA:
      if (seen(st, ZM_SEEN_ERA_NAME | ZM_SEEN_MDAY | ZM_SEEN_MONTH)) return era_rule(loc, st, t);
      break;
  }
  return general_year(loc, st, mode, t);
}

bool fail(zm_locale* loc, int32_t error) {
  zm_set_error(loc, error);
  return false;
}

// Range, day number and, in a Gregorian locale, weekday and day of year.
bool check_date(zm_locale* loc, const zm_ptime_state& st, zm_caltm* t) {
  int32_t year = t->year + 1900;
  if (year < 0 || year > 9999) return fail(loc, ZM_E_YEAR);
  // The second bound guards the table below, which has twelve entries, while mon_count can be
  // larger in another calendar.
  if (t->month < 0 || t->month > loc->mon_count - 1 || t->month > 11) return fail(loc, ZM_E_MONTH);
  static const int32_t lengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The comparison adds 1 for February of a leap year.
  int32_t length = lengths[t->month] + (t->month == 1 && zm_is_leap_year(year));
  if (t->mday < 1 || t->mday > length) return fail(loc, ZM_E_NO_MDAY);
  zm_ext_date date{static_cast<int16_t>(t->month + 1), static_cast<int16_t>(t->mday),
                   static_cast<int16_t>(year)};
  int32_t daynum = 0;
  if (zm_date_to_daynum(loc, &date, &daynum) != 0) return false;
  if (loc->calendar != 1) return true;
  // The remainder of a negative day number is negative in C++, so 7 is added to bring it into 0 to
  // 6, with 0 for Sunday.
  int32_t weekday = daynum % 7;
  if (weekday < 0) weekday += 7;
  // A weekday that was read must agree with the date; otherwise the parse fails.
  if (seen(st, ZM_SEEN_WEEKDAY) && st.weekday != weekday) return fail(loc, ZM_E_NO_WEEKDAY);
  t->wday = weekday;
  // A day of the year that was read is kept, even if the date gives another one.
  if (!seen(st, ZM_SEEN_YDAY)) t->yday = zm_day_of_year(t->mday, t->month, year);
  return true;
}

// Completes the parse state into the caller's record; false on failure.
bool complete(zm_locale* loc, zm_ptime_state& st, int mode, zm_tm* tm) {
  zm_caltm t;
  // Starts from the caller's values, so fields the format did not mention survive. The record
  // itself is written only by the narrowing at the end, so a failure here leaves it as it was.
  zm_tm_widen(tm, &t);
  if (seen(st, ZM_SEEN_FRACTION)) t.fraction = st.fraction;
  if (seen(st, ZM_SEEN_SECOND)) t.second = st.second;
  if (seen(st, ZM_SEEN_MINUTE)) t.minute = st.minute;
  if (seen(st, ZM_SEEN_YDAY)) t.yday = st.yday;
  if (seen(st, ZM_SEEN_MDAY)) t.mday = st.mday;
  if (seen(st, ZM_SEEN_WEEKDAY)) t.wday = st.weekday;
  complete_hour(st, &t);
  // Must come before the year, because the century and era rules rely on the month flag that this
  // step may add.
  complete_month(loc, st, &t);
  if (!complete_year(loc, st, mode, &t)) return false;
  zm_caltm g{};
  g.mday = 1;
  if (_zm_cal_local_to_gregorian(loc, &t, &g) != 0) return false;
  // Evaluated after complete_year(), which may have added a century. A year from an era sets
  // neither flag, so such a date is not checked here, nor is a day and month without a year:
  // "31/02" alone passes.
  bool year_complete = seen(st, ZM_SEEN_YEAR) || seen(st, ZM_SEEN_CENTURY | ZM_SEEN_YEAR2);
  if (seen(st, ZM_SEEN_MDAY | ZM_SEEN_MONTH) && year_complete && !check_date(loc, st, &g))
    return false;
  zm_tm_narrow(&g, tm);
  return true;
}

}  // namespace

extern "C" {

const zm_wchar* _zm_wcsptime(zm_locale* loc, const zm_wchar* input, const zm_wchar* format,
                             zm_tm* tm, int mode) {
  // Without a locale there is nowhere to store an error number.
  if (loc == nullptr) return nullptr;
  if (input == nullptr || tm == nullptr) {
    zm_set_error(loc, ZM_E_NULL);
    return nullptr;
  }
  // Zeroed, so that no field counts as read and no year or hour kind is chosen yet. A null format
  // is left to the engine, which reports it.
  zm_ptime_state st{};
  const zm_wchar* end = zm_ptime_engine(loc, input, format, &st, mode);
  if (end == nullptr || !complete(loc, st, mode, tm)) return nullptr;
  return end;
}

const unsigned char* _zm_mbsptime(zm_locale* loc, const unsigned char* input,
                                  const unsigned char* format, zm_tm* tm, int mode) {
  if (loc == nullptr) return nullptr;
  if (input == nullptr || format == nullptr || tm == nullptr) {
    // A missing format takes precedence over the other null arguments.
    zm_set_error(loc, format == nullptr ? ZM_E_NOFORMAT : ZM_E_NULL);
    return nullptr;
  }
  zm_wide_text wformat, winput;
  if (!wformat.convert(loc, format) || !winput.convert(loc, input)) return nullptr;
  const zm_wchar* end = _zm_wcsptime(loc, winput.data(), wformat.data(), tm, mode);
  if (end == nullptr) return nullptr;
  // The wide result points into winput, so it is turned into a byte position by stepping one input
  // character for each wide one read. In UTF-8 "7 Février 1999" is 14 characters but 15 bytes.
  const unsigned char* p = input;
  for (const zm_wchar* w = winput.data(); w < end; ++w) {
    p = loc->single_byte ? p + 1 : _zm_full_mbsnext(loc, p);
    if (p == nullptr) return nullptr;
  }
  return p;
}

}  // extern "C"
