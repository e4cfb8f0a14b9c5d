// Internal helpers shared by the DATE and DATETIME files.
#pragma once

#include <cstdint>

#include "values/values.h"

// Days of a month of a year (February by the leap-year rule); 0 for a month
// outside 1..12.
int date_month_length(int month, int year);
// The clock's local date as a day number.
int date_local_today(int32_t* day);

// The thread's date state: the DBCENTURY letter and the DBTODAY offset.
struct date_thread_state {
  char century_letter;
  interval_value offset;
  int32_t dbtoday_day;
  int32_t today_day;
};
date_thread_state& date_thread();

// DBTODAY flags in the thread context's flags word.
enum : uint32_t {
  DBTODAY_READING = 2,
  DBTODAY_OFFSET = 4,
  DBTODAY_NO_OFFSET = 8,
};

// The locale error number of a failed time formatting or parse as a date
// status.
int date_map_locale_error(int error);

inline bool date_is_digit(int c) { return c >= '0' && c <= '9'; }

// The digit form of a time format; false when the format has other parts
// or does not fit one.
bool date_digit_form_make(const char* format, date_digit_form* form);
// The date settings of the thread, or null before any format was set.
const dbdate_format* date_settings_now();
