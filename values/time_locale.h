// The locale library's time services as the date code uses them, over the
// time locale: the client locale, or the shipped en_US locale while none is
// loaded.
#pragma once

#include <cstddef>

#include "locale/zm.h"

// The client locale, else the shipped en_US locale (loaded on first use);
// null when neither can be had.
zm_locale* time_locale();

// Writes the formatted text and a NUL into out of size bytes; the length, or
// 0 with the locale error number in *error.
int time_format(char* out, size_t size, const char* format, const zm_tm* tm, int* error);
// Reads the whole text by format into tm (white space may follow); 0, or -1
// with the locale error number in *error.
int time_parse(const char* text, const char* format, zm_tm* tm, char century, int* error);
// The century of a two-digit year by the century rule mode; -1 with the
// locale error number in *error.
int time_century(int month, int day, int year, char mode, int* error);
// The month names, full or abbreviated, and the era names ("%EC" ones as the
// second list); null with count 0 when the locale has none.
const char* const* time_month_names(int abbreviated, int* count);
const char* const* time_era_names(int second_names, int* count);
// The calendar, date format and date-time format items; null when none.
const char* time_calendar();
const char* time_date_format();
const char* time_datetime_format();
// The name under which the TIME category was loaded; null when none.
const char* time_category_name();
