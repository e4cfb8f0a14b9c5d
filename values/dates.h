// DATE, DATETIME and INTERVAL values: day numbers, DBDATE and date text,
// qualifiers, text forms, arithmetic, formats, DBTIME, DBCENTURY and the
// current time.
#pragma once

#include <cstdint>

#include "values/decimal.h"
#include "values/sql_types.h"
#include "values/value_status.h"

// A DATE: the day number of the proleptic Gregorian calendar, 1899-12-31 is
// day 0. The null DATE is INT32_MIN.
using date_value = int32_t;
constexpr int32_t DATE_NULL = INT32_MIN;
constexpr int32_t DATE_FIRST_DAY = -693594;  // 0001-01-01
constexpr int32_t DATE_LAST_DAY = 2958464;   // 9999-12-31

// Month 1..12, day 1..31, year 1..9999; all three 0 is the null date.
struct mdy_date {
  int16_t month;
  int16_t day;
  int16_t year;
};

bool leap_year(int year);
// 0 (Sunday) to 6; the null DATE gives 0.
int weekday_of(int32_t day);
int day_number_to_mdy(int32_t day, mdy_date* result);
int mdy_to_day_number(const mdy_date* date, int32_t* day);
// Today's local date (the DBTODAY clock when set); 0, or -406 without a
// thread context (nothing stored then).
int today_day_number(int32_t* day);

// The library's clock: seconds since 1970.
int64_t date_clock_now();

// Process-wide date settings made by the locale start-up.
// A date format made of digit fields and ASCII separators alone: its text
// with the separators in place and where each field's digits go.
struct date_digit_form {
  struct field_place {
    char field;  // 'd', 'm', 'Y' (four digits) or 'y' (two)
    int8_t at;
  };
  char text[32];
  int32_t length;
  int32_t count;
  field_place fields[8];
};
struct dbdate_format {
  char* format;  // time-format language, e.g. "%m/%d/%iY"
  int32_t format_set;
  int32_t positions[3];  // in text order: 1 day, 2 month, 3 year, 0 none
  int32_t kind;          // 0 plain, 1 J/N era style, 2 C style, 3 E/G style
  int32_t positions_known;
  // The format as a digit form when it is one (digit_form_known), written
  // without the time formatter.
  date_digit_form digit_form;
  int32_t digit_form_known;
};
constexpr int DBDATE_FORMAT_SIZE = 18;

int date_formats_init();
int dbdate_init();
// Parses a DBDATE text; format receives at most 17 bytes and a NUL (capacity
// at least DBDATE_FORMAT_SIZE).
int dbdate_parse(const char* text, char* format, int capacity, int32_t* kind, int32_t* positions);
int date_format_get(const char** format, int32_t* positions, int32_t* kind);
// 1 when the client locale's calendar is Gregorian.
int date_calendar_gregorian();

struct name_trie_node {
  unsigned char byte;
  int32_t number;
  name_trie_node* child;
  name_trie_node* sibling;
};
// A trie is its root pointer (null for an empty trie).
int name_trie_insert(name_trie_node** trie, const char* name, int32_t number);
void name_trie_free(name_trie_node** trie);
// The number of the shortest name of the trie that begins text, compared
// character by character in lower case; its length in bytes of text in
// *length. 0 when none does.
int32_t name_trie_match(name_trie_node* const* trie, const char* text, int* length);
enum date_name_list { DATE_NAMES_MONTH, DATE_NAMES_ABMONTH, DATE_NAMES_ERA_G, DATE_NAMES_ERA_C };
name_trie_node* const* date_name_trie(date_name_list list);

// Date text by the date settings. The output holds size bytes (at most 1024
// are used).
int date_to_text(int32_t day, char* out, int size);
int text_to_date(const char* text, int32_t* day);
int text_to_date_mask(int32_t* day, const char* mask, const char* text);

// DATETIME and INTERVAL: a qualifier (digits << 8 | start << 4 | end) and
// the digits of the units in a decimal.
enum : int {
  DT_YEAR = 0,
  DT_MONTH = 2,
  DT_DAY = 4,
  DT_HOUR = 6,
  DT_MINUTE = 8,
  DT_SECOND = 10,
  DT_FRACTION = 12,  // as a start unit; FRACTION(n) ends at 10 + n
};
constexpr int16_t dt_qualifier(int digits, int start, int end) {
  return static_cast<int16_t>((digits << 8) | (start << 4) | end);
}
constexpr int dt_qual_digits(int q) { return (q >> 8) & 0xff; }
constexpr int dt_qual_start(int q) { return (q >> 4) & 0xf; }
constexpr int dt_qual_end(int q) { return q & 0xf; }
constexpr int16_t DTQ_YEAR_TO_DAY = 0x0804;
constexpr int16_t DTQ_YEAR_TO_SECOND = 0x0E0A;
constexpr int16_t DTQ_YEAR_TO_FRACTION3 = 0x110D;
constexpr int16_t DTQ_YEAR_TO_FRACTION5 = 0x130F;
constexpr int16_t DTQ_DAY9_TO_SECOND = 0x0F4A;

struct datetime_value {
  int16_t qualifier;
  decimal_value dec;
};
struct interval_value {
  int16_t qualifier;
  decimal_value dec;
};
static_assert(sizeof(datetime_value) == 24);

int qualifier_check(int interval, int qualifier);
// The qualifier's text (no NUL) for type 10 or 14 into out of size bytes;
// its length, or 0 when nothing is written.
int qualifier_to_text(int sql_type, int qualifier, char* out, int size);
int datetime_parse(const char* text, decimal_value* result, int qualifier);
int interval_parse(const char* text, decimal_value* result, int qualifier);
int datetime_from_text(const char* text, datetime_value* value);
int interval_from_text(const char* text, interval_value* value);
// Text and NUL into out of size bytes; -1207 when it does not fit (out is then
// emptied).
int datetime_to_text(const decimal_value* d, int qualifier, char* out, int size);
int interval_to_text(const decimal_value* d, int qualifier, char* out, int size);
// The moment in another qualifier; a result that is no valid DATETIME (April
// 31) is null with -1263.
int datetime_extend_value(const decimal_value* d, int qualifier, decimal_value* result,
                          int result_qualifier);
int datetime_extend(const datetime_value* source, datetime_value* result);
// Outcome in the status word: 0, -1265, -1266 or -1268.
void interval_convert(const decimal_value* d, int qualifier, decimal_value* result,
                      int result_qualifier);
int datetime_to_day_number(const decimal_value* d, int qualifier, int32_t* day);
void date_to_datetime(int32_t day, decimal_value* result, int qualifier);
// Outcome in the status word.
void value_to_datetime(const value_record* source, datetime_value* result, int qualifier);
void value_to_interval(const value_record* source, interval_value* result, int qualifier);

// Arithmetic.
int qualifier_result(int first, int second);
int datetime_subtract(const decimal_value* a, int qa, const decimal_value* b, int qb,
                      decimal_value* result, int result_qualifier);
int datetime_difference(const datetime_value* a, const datetime_value* b, interval_value* result);
int datetime_add_interval(const decimal_value* dt, int qd, const decimal_value* iv, int qi,
                          decimal_value* result);

// Formatted DATETIME text, DBTIME, DBCENTURY and the current time.
struct zm_tm;
// At most n bytes and a NUL into out (n + 1 bytes).
int datetime_format(const datetime_value* value, char* out, int n, const char* format);
// A malloc'd format the caller frees.
int datetime_format_choose(const char* format, char** result);
int dbtime_format_convert(const char* format, char** result);
int format_qualifier(const char* format);
void datetime_to_tm(const decimal_value* d, int qualifier, zm_tm* result);
void dbcentury_read();
int year_expand_century(int month, int day, int year);
void datetime_now(decimal_value* result);
int datetime_current(datetime_value* value);
void dbtoday_read();
void dbtoday_date();
