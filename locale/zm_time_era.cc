// Eras: which era holds a date, and era years both ways.
#include "locale/zm_time_fmt.h"

namespace {
// Dates ordered by year, then month, then day (month and day stay below 100).
int64_t date_key(int64_t year, int64_t month, int64_t day) {
  return year * 10000 + month * 100 + day;
}

// True when the month and day come before the era's start in its direction.
bool before_start_day(const zm_era* era, int32_t month, int32_t day) {
  int32_t s = era->direction;
  return s * month < s * era->start_month ||
         (month == era->start_month && s * day < s * era->start_day);
}
}  // namespace

bool zm_era_contains(const zm_era* era, int32_t year, int32_t month, int32_t day) {
  int64_t s = era->direction;
  int64_t date = date_key(year, month, day);
  if (s * date < s * date_key(era->start_year, era->start_month, era->start_day)) return false;
  if (era->end_kind == s) return true;
  return s * date <= s * date_key(era->end_year, era->end_month, era->end_day);
}

int32_t zm_era_find(const zm_locale* loc, int32_t year, int32_t month, int32_t day) {
  if (loc->eras == nullptr) return -1;
  for (int32_t i = 0; i < loc->era_count; ++i)
    if (zm_era_contains(&loc->eras[i], year, month, day)) return i;
  return -1;
}

int32_t zm_era_year(const zm_era* era, int32_t year, int32_t month, int32_t day) {
  int32_t y = (year - era->start_year) * era->direction + era->offset;
  return before_start_day(era, month, day) ? y - 1 : y;
}

int32_t zm_era_full_year(const zm_era* era, int32_t era_year, int32_t month, int32_t day) {
  int32_t y = (era_year - era->offset) * era->direction + era->start_year;
  return before_start_day(era, month, day) ? y + era->direction : y;
}
