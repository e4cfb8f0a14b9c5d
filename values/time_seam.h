// The locale library's time services as the date code reaches them: over the
// client locale once the locale start-up has loaded one, else stand-ins with
// the C/en_US behaviour (Gregorian calendar, English month names, no eras, no
// alternative digits, no locale date formats), marked SEAM(...) where they are
// defined. The century rule stays a stand-in on the value library's clock.
#pragma once

#include <cstddef>
#include <cstdint>

#include "locale/zm.h"

// The broken-down time of the time engines is the locale library's zm_tm.

// SEAM(time formatting): writes the formatted text and a NUL into out of size
// bytes; the length, or 0 with the locale error number in *error.
int time_seam_format(char* out, size_t size, const char* format, const zm_tm* tm, int* error);
// SEAM(time parsing): reads text by format into tm; 0, or -1 with *error.
int time_seam_parse(const char* text, const char* format, zm_tm* tm, char century, int* error);
// SEAM(century rule): the century of a two-digit year, or -1 with *error;
// used while no client locale is loaded.
int time_seam_century(int month, int day, int year, char mode, int* error);
// SEAM(time names): the month names, full or abbreviated, and their count;
// era lists (kind 5 and 6) are empty.
const char* const* time_seam_month_names(int abbreviated, int* count);
const char* const* time_seam_era_names(int second_names, int* count);
// SEAM(langinfo): the calendar item, the date format item and the date-time
// format item; null when the locale has none.
const char* time_seam_calendar();
const char* time_seam_date_format();
const char* time_seam_datetime_format();
// SEAM(locale names): the name under which the TIME category was loaded.
const char* time_seam_time_category_name();
// SEAM(case mapping): lower case of one byte.
int time_seam_tolower(int c);
// SEAM(case mapping): the lower case of the character at text, through its
// wide value, into out (room for TIME_SEAM_FOLD_MAX bytes; a character has at
// most four) with its length
// in *out_length; returns the bytes of text it stands for, 0 at the end.
enum { TIME_SEAM_FOLD_MAX = 8 };
int time_seam_fold_char(const char* text, char* out, int* out_length);
// SEAM(library environment): the value of a variable or null.
const char* date_getenv(const char* name);
