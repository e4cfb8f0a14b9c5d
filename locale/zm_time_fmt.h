// Internal interface of the time formatting and parsing engines.
#pragma once

#include <cstdint>

#include "locale/zm.h"
#include "locale/zm_internal.h"
#include "locale/zm_num_chars.h"

// Nesting bound of locale and era formats expanded inside one another; a
// format that names itself fails instead of exhausting the stack.
enum { ZM_TIME_FORMAT_DEPTH = 8 };

// Formats (both counters null) or measures (a counter given; nothing is
// written) the working date by a wide format. Formatting returns the
// characters written, 0 on failure; measuring returns 0 and adds to the
// counters.
int32_t zm_ftime_engine(zm_locale* loc, zm_wchar* out, int32_t size, const zm_wchar* format,
                        const zm_caltm* date, int32_t* chars, int32_t* bytes);

// One directive after "%": the prefix (width, precision and flags as the
// prefix parser gives them), the modifier ('E', 'O' or 'i'; 0 when none, or
// when the locale lacks eras or alternative digits) and the conversion.
typedef struct zm_time_directive {
  int32_t width;
  int32_t precision;
  int32_t flags;
  zm_wchar modifier;
  zm_wchar conversion;
} zm_time_directive;

// False with the error stored (45 for the prefix, 22 for "*" as precision or
// a missing conversion, 9 for an argument number).
bool zm_time_directive_read(zm_locale* loc, const zm_wchar** pos, zm_time_directive* d);

// --- Parse state --------------------------------------------------------------

enum : int32_t {
  ZM_SEEN_FRACTION = 0x0001,
  ZM_SEEN_SECOND = 0x0002,
  ZM_SEEN_MINUTE = 0x0004,
  ZM_SEEN_HOUR12 = 0x0008,
  ZM_SEEN_AMPM = 0x0010,
  ZM_SEEN_HOUR24 = 0x0020,
  ZM_SEEN_MDAY = 0x0040,
  ZM_SEEN_WEEKDAY = 0x0080,
  ZM_SEEN_YDAY = 0x0100,
  ZM_SEEN_MONTH = 0x0200,
  ZM_SEEN_MONTH_NAME = 0x0400,
  ZM_SEEN_ERA_NAME = 0x0800,
  ZM_SEEN_ERA_YEAR = 0x1000,
  ZM_SEEN_CENTURY = 0x2000,
  ZM_SEEN_YEAR2 = 0x4000,
  ZM_SEEN_YEAR = 0x8000,
};

enum : int32_t { ZM_YEAR_FULL = 1, ZM_YEAR_CENTURY = 2, ZM_YEAR_ERA = 3 };
enum : int32_t { ZM_HOUR_24 = 1, ZM_HOUR_12 = 2 };

typedef struct zm_ptime_state {
  int32_t era_index;
  int32_t era_year;
  int32_t century;
  int32_t year2;
  int32_t full_year;  // minus 1900
  int32_t hour12;
  int32_t ampm;
  int32_t hour24;
  int32_t minute;
  int32_t second;
  int32_t fraction;
  int32_t yday;
  int32_t mday;
  int32_t weekday;
  int32_t month;
  int32_t month_name;
  int32_t year_kind;
  int32_t hour_kind;
  int32_t seen;
} zm_ptime_state;

// The input position after the format is used up, or null.
const zm_wchar* zm_ptime_engine(zm_locale* loc, const zm_wchar* input, const zm_wchar* format,
                                zm_ptime_state* state, int mode);

// --- Eras -------------------------------------------------------------------------

// True when the era contains the date (full year, month 1 to 12, day).
bool zm_era_contains(const zm_era* era, int32_t year, int32_t month, int32_t day);
// Index of the first era containing the date, or -1.
int32_t zm_era_find(const zm_locale* loc, int32_t year, int32_t month, int32_t day);
// The era year of a date in an era.
int32_t zm_era_year(const zm_era* era, int32_t year, int32_t month, int32_t day);
// The full year of an era year in an era, for the month and day given.
int32_t zm_era_full_year(const zm_era* era, int32_t era_year, int32_t month, int32_t day);

// A wide copy of a multibyte text in a stack buffer when it is short enough,
// else in an allocated one.
class zm_wide_text {
 public:
  zm_wide_text() = default;
  zm_wide_text(const zm_wide_text&) = delete;
  zm_wide_text& operator=(const zm_wide_text&) = delete;
  // False when the text is no text of the code set or memory runs out.
  bool convert(zm_locale* loc, const unsigned char* s) {
    int32_t n = zm_nc_mbs_chars(loc, s);
    if (n < 0) return false;
    if (!reserve(loc, n + 1)) return false;
    int32_t got = loc->mbstowcs_fn != nullptr ? loc->mbstowcs_fn(loc, data_, s, n + 1) : -1;
    if (got < 0) return false;
    data_[got < n ? got : n] = 0;
    return true;
  }
  bool reserve(zm_locale* loc, int32_t chars) {
    if (chars <= kChars) return true;
    heap_ = static_cast<zm_wchar*>(zm_malloc(sizeof(zm_wchar) * static_cast<size_t>(chars)));
    if (heap_ == nullptr) {
      zm_set_error(loc, ZM_E_NOMEM);
      out_of_memory_ = true;
      return false;
    }
    data_ = heap_;
    return true;
  }
  zm_wchar* data() { return data_; }
  bool out_of_memory() const { return out_of_memory_; }
  ~zm_wide_text() { zm_free(heap_); }

 private:
  static constexpr int32_t kChars = 128;
  zm_wchar stack_[kChars] = {};
  zm_wchar* heap_ = nullptr;
  zm_wchar* data_ = stack_;
  bool out_of_memory_ = false;
};
