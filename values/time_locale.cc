// The date code's time services over the time locale.
#include "values/time_locale.h"

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "values/values.h"

namespace {

// The shipped en_US locale, standing in while no client locale is loaded.
zm_locale* fallback = nullptr;
// Set before the load is tried, so a failed load is not repeated on each call and fallback then
// stays null.
bool fallback_tried = false;

// month1 counts from 1 and indexes the table directly, so the caller must have checked the month
// first. The year is the full year: February 1999 gives 28.
int month_length(int month1, int year) {
  static const int lengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month1 == 2 && leap_year(year) ? 29 : lengths[month1 - 1];
}

// The locale library's engines.
int engine_format(zm_locale* loc, char* out, size_t size, const char* format, const zm_tm* tm,
                  int* error) {
  if (size > 0) out[0] = '\0';
  // The engine counts room in 32 bits, so a larger size is clamped rather than turned negative.
  int32_t room = size > 0x7fffffff ? 0x7fffffff : static_cast<int32_t>(size);
  // The error number has to start at 0, since it alone tells an empty text from a failure when
  // nothing was written.
  loc->error = 0;
  int32_t n = _zm_mbsftime(loc, reinterpret_cast<unsigned char*>(out), room,
                           reinterpret_cast<const unsigned char*>(format), tm);
  if (n > 0) return n;
  // An empty result with no error number is an empty text, not a failure.
  *error = n < 0 && loc->error == 0 ? ZM_E_DIRECTIVE : loc->error;
  // Returned for a failure and for an empty text alike; callers have to look at *error to tell
  // them apart.
  return 0;
}

// Reads the whole text (white space may follow), then checks the date's
// ranges.
int engine_parse(zm_locale* loc, const char* text, const char* format, zm_tm* tm, char century,
                 int* error) {
  loc->error = 0;
  // Parsing works on a copy. Fields the format does not name keep the caller's values, so "02/07"
  // read by "%m/%d" takes its year from *tm, and a failed parse leaves *tm unchanged.
  zm_tm read = *tm;
  const unsigned char* end =
      _zm_mbsptime(loc, reinterpret_cast<const unsigned char*>(text),
                   reinterpret_cast<const unsigned char*>(format), &read, century ? century : 'R');
  if (end == nullptr) {
    *error = loc->error != 0 ? loc->error : ZM_E_DIRECTIVE;
    return -1;
  }
  while (std::isspace(*end)) ++end;
  if (*end) {
    *error = ZM_E_NO_FRACTION;
    return -1;
  }
  // zm_tm counts years from 1900, so 99 is tested as 1999.
  int year = read.year + 1900;
  if (year < 1 || year > 9999) {
    *error = ZM_E_YEAR;
    return -1;
  }
  // Has to come before the day check, which uses the month as a table index.
  if (read.month < 0 || read.month > 11) {
    *error = ZM_E_MONTH;
    return -1;
  }
  // A caller whose format names no day must preset mday, as a day of 0 fails here.
  if (read.mday < 1 || read.mday > month_length(read.month + 1, year)) {
    *error = ZM_E_MDAY;
    return -1;
  }
  *tm = read;
  return 0;
}

}  // namespace

// The client locale is looked up on every call, so one loaded later takes over from the fallback
// at once.
zm_locale* time_locale() {
  if (client_locale != nullptr) return client_locale;
  if (!fallback_tried) {
    fallback_tried = true;
    zm_locale* loc = nullptr;
    if (_zm_lc_load(&loc, "en_US.819", nullptr, nullptr) == 0) fallback = loc;
  }
  return fallback;
}

int time_format(char* out, size_t size, const char* format, const zm_tm* tm, int* error) {
  *error = ZM_E_NONE;
  // The caller gets an empty string even when the format or the locale is missing.
  if (size > 0) out[0] = '\0';
  if (!format) {
    *error = ZM_E_NOFORMAT;
    return 0;
  }
  zm_locale* loc = time_locale();
  if (loc == nullptr) {
    *error = ZM_E_NOFILE;
    return 0;
  }
  return engine_format(loc, out, size, format, tm, error);
}

int time_parse(const char* text, const char* format, zm_tm* tm, char century, int* error) {
  *error = ZM_E_NONE;
  zm_locale* loc = time_locale();
  if (loc == nullptr) {
    *error = ZM_E_NOFILE;
    return -1;
  }
  return engine_parse(loc, text, format, tm, century, error);
}

int time_century(int month, int day, int year, char mode, int* error) {
  *error = ZM_E_NONE;
  zm_locale* loc = time_locale();
  if (loc == nullptr) {
    *error = ZM_E_NOFILE;
    return -1;
  }
  // Today comes through the current-date hook, so DBTODAY applies.
  int32_t saved = loc->error;
  // Cleared so that *error reports this call alone. The number saved above is put back afterwards,
  // so asking for a century leaves the locale's own error as it was.
  loc->error = 0;
  int32_t c = _zm_getcentury(loc, month, day, year, mode);
  *error = loc->error;
  loc->error = saved;
  return c;
}

namespace {
// A copy of one of the client locale's name lists (time-info kinds 3 to 6),
// kept until the list is asked for again; null with count 0 when the locale
// has none.
const char* const* locale_names(zm_locale* loc, int32_t kind, int* count) {
  // Indexed directly by kind, so slots 0 to 2 stay unused. Each kind has its own storage: fetching
  // the abbreviated months leaves the full ones valid, but asking for the same kind again
  // invalidates the earlier pointers.
  static std::vector<std::string> texts[7];
  static std::vector<const char*> pointers[7];
  texts[kind].clear();
  pointers[kind].clear();
  unsigned char** list = nullptr;
  int32_t n = 0;
  *count = 0;
  if (_zm_mbstimeinfo(loc, kind, &list, &n) != 0) return nullptr;
  for (int32_t i = 0; i < n; ++i) {
    // A missing entry becomes an empty string, so that positions and count still match the
    // library's list.
    texts[kind].push_back(list[i] != nullptr ? reinterpret_cast<char*>(list[i]) : "");
    __zm_ext_free(list[i]);
  }
  // The entries were freed one by one in the loop; the array that held them goes last.
  __zm_ext_free(list);
  // Pointers are taken only once all texts are stored. Growing the vector can move its strings,
  // which would leave pointers taken earlier dangling.
  for (const std::string& t : texts[kind]) pointers[kind].push_back(t.c_str());
  *count = n;
  return pointers[kind].data();
}

const char* langinfo(int32_t item) {
  zm_locale* loc = time_locale();
  return loc != nullptr ? reinterpret_cast<const char*>(_zm_nl_langinfo(loc, item)) : nullptr;
}

constexpr int32_t kDateTimeFormatItem = 0;
constexpr int32_t kDateFormatItem = 61;
constexpr int32_t kCalendarItem = 73;
}  // namespace

// Kind 4 holds the abbreviated names and kind 3 the full ones.
const char* const* time_month_names(int abbreviated, int* count) {
  *count = 0;
  zm_locale* loc = time_locale();
  return loc != nullptr ? locale_names(loc, abbreviated ? 4 : 3, count) : nullptr;
}

const char* const* time_era_names(int second_names, int* count) {
  *count = 0;
  zm_locale* loc = time_locale();
  return loc != nullptr ? locale_names(loc, second_names ? 5 : 6, count) : nullptr;
}

const char* time_calendar() { return langinfo(kCalendarItem); }
const char* time_date_format() { return langinfo(kDateFormatItem); }
const char* time_datetime_format() { return langinfo(kDateTimeFormatItem); }

const char* time_category_name() {
  zm_locale* loc = time_locale();
  if (loc == nullptr) return nullptr;
  // Static storage keeps the returned pointer valid after the library's string is destroyed, but
  // the next call overwrites the text. A locale that reports no name gives an empty string, not
  // null.
  static std::string name;
  char* reported = _zm_setlocale_4(loc, ZM_LC_TIME, nullptr);
  name = reported != nullptr ? reported : "";
  _zm_destroystring(reported);
  return name.c_str();
}
