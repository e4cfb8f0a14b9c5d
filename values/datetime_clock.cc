// The library's current time: DBCENTURY, the DBTODAY offset, the current
// DATETIME and today's day number.
#include <cstring>
#include <ctime>

#include "values/date_internal.h"
#include "values/datetime_internal.h"
#include "values/lib_context.h"
#include "values/settings_source.h"
#include "values/time_locale.h"
#include "values/values_testing.h"

namespace {

// Per-thread century letter, DBTODAY offset and day numbers. The flags that tell whether the
// offset is usable live in the library's thread context, so the two must be reset together.
thread_local date_thread_state state{};

// None of these flags set means that DBTODAY has not been read in this thread yet.
constexpr uint32_t kDbtodayFlags = DBTODAY_READING | DBTODAY_OFFSET | DBTODAY_NO_OFFSET;

// The clock's local time as YEAR TO FRACTION(5), fraction 0.
void clock_datetime(decimal_value* result) {
  std::time_t now = static_cast<std::time_t>(date_clock_now());
  std::tm local{};
  if (!localtime_r(&now, &local)) {
    decimal_set_null(result);
    return;
  }
  dt_layout l;
  dt_layout_of(DTQ_YEAR_TO_FRACTION5, &l);
  dt_fields f{};
  f.v[U_YEAR] = local.tm_year + 1900;
  f.v[U_MONTH] = local.tm_mon + 1;
  f.v[U_DAY] = local.tm_mday;
  f.v[U_HOUR] = local.tm_hour;
  f.v[U_MINUTE] = local.tm_min;
  // localtime_r may report second 60 for a leap second, which a DATETIME cannot hold.
  f.v[U_SECOND] = local.tm_sec > 59 ? 59 : local.tm_sec;
  dt_store(f, l, 1, result);
}

}  // namespace

date_thread_state& date_thread() { return state; }

void date_thread_forget() {
  state = {};
  if (lib_thread_context* c = lib_context()) c->flags &= ~kDbtodayFlags;
}

void values_test_reset_date_thread() { date_thread_forget(); }

void dbcentury_read() {
  // A letter once found is kept for the thread until date_thread_forget.
  if (state.century_letter) return;
  const char* v = value_setting("DBCENTURY");
  if (!v) {
    state.century_letter = 'R';
  } else if (v[0] && !v[1] && std::strchr("PFCR", v[0])) {
    // Other values leave the letter 0, so the setting is looked up again next time. The v[0] test
    // is needed because strchr also finds the terminating NUL.
    state.century_letter = v[0];
  }
}

int year_expand_century(int month, int day, int year) {
  dbcentury_read();
  const char letter = state.century_letter ? state.century_letter : '\0';
  int error = 0;
  int c = time_century(month, day, year, letter, &error);
  // Results from 0 up are the full year; below that, error tells which part of the date was
  // refused.
  if (c >= 0) return c;
  switch (error) {
    case ZM_E_MDAY:
      return DATE_E_DAY;
    case ZM_E_MONTH:
      return DATE_E_MONTH;
    case ZM_E_YEAR:
      return DATE_E_YEAR;
    default:
      return DATE_E_BADTEXT;
  }
}

// Turns DBTODAY into a distance from the clock, so that time runs on from the given moment. With
// DBTODAY at 2024-01-10 00:00:00 and the clock at 2024-01-15 12:00:00 the offset is -5 12:00:00.
void dbtoday_read() {
  lib_thread_context* c = lib_context();
  if (!c) return;
  c->flags &= ~kDbtodayFlags;
  const char* text = value_setting("DBTODAY");
  if (!text) {
    c->flags |= DBTODAY_NO_OFFSET;
    return;
  }
  // Parsing and datetime_current can come back to datetime_now. This flag keeps that call from
  // reading DBTODAY again and makes it return the plain clock.
  c->flags |= DBTODAY_READING;
  datetime_value today{DTQ_YEAR_TO_SECOND, {}};
  if (datetime_from_text(text, &today) != 0 || decimal_is_null(&today.dec)) {
    c->flags &= ~DBTODAY_READING;
    // Marks unusable text as settled, so it is not parsed on every call.
    c->flags |= DBTODAY_NO_OFFSET;
    return;
  }
  datetime_value now{DTQ_YEAR_TO_SECOND, {}};
  datetime_current(&now);
  // Must be set before the call, because the difference is converted to the qualifier found in the
  // result.
  state.offset.qualifier = DTQ_DAY9_TO_SECOND;
  int rc = datetime_difference(&today, &now, &state.offset);
  c->flags &= ~DBTODAY_READING;
  c->flags |= rc == 0 ? DBTODAY_OFFSET : DBTODAY_NO_OFFSET;
}

void datetime_now(decimal_value* result) {
  lib_thread_context* c = lib_context();
  // Leaves result untouched without a context, so callers set it to null first.
  if (!c) return;
  if (!(c->flags & kDbtodayFlags)) dbtoday_read();
  clock_datetime(result);
  if ((c->flags & DBTODAY_OFFSET) && !(c->flags & DBTODAY_READING)) {
    if (datetime_add_interval(result, DTQ_YEAR_TO_FRACTION5, &state.offset.dec,
                              state.offset.qualifier, result) != 0)
      decimal_set_null(result);
  }
}

int datetime_current(datetime_value* value) {
  if (qualifier_check(0, value->qualifier) != 0) {
    // Drops the status of the failed check, since an invalid qualifier is replaced here and not
    // reported.
    lib_set_status(0);
    value->qualifier = DTQ_YEAR_TO_FRACTION3;
  }
  datetime_value now{DTQ_YEAR_TO_FRACTION5, {}};
  decimal_set_null(&now.dec);
  datetime_now(&now.dec);
  return datetime_extend(&now, value);
}

// On an early return both day numbers keep their former values.
void dbtoday_date() {
  if (!lib_context()) return;
  datetime_value today{DTQ_YEAR_TO_DAY, {}};
  if (datetime_current(&today) != 0) return;
  int32_t day = DATE_NULL;
  if (datetime_to_day_number(&today.dec, today.qualifier, &day) != 0) return;
  state.dbtoday_day = day;
  state.today_day = day;
}

int today_day_number(int32_t* day) {
  lib_thread_context* c = lib_context();
  if (!c) return VALUE_E_NOMEM;
  if (!(c->flags & kDbtodayFlags)) dbtoday_read();
  if (c->flags & DBTODAY_OFFSET) {
    // The shifted day comes back through state.today_day.
    dbtoday_date();
    *day = state.today_day;
    return 0;
  }
  // The local date each time: a cache keyed on the hour would lag behind
  // local midnight in zones with part-hour offsets.
  int32_t today = DATE_NULL;
  if (int rc = date_local_today(&today)) return rc;
  state.today_day = today;
  *day = today;
  return 0;
}
