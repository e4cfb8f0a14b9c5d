// The locale library's loading and conversion calls, and the date settings.
#include "values/locale_seams.h"

#include <ctime>

namespace {

// The table's entry takes the source first, but _zm_cv_load takes the target first, so the two
// names change places here.
int32_t cv_load(zm_cv** out, const char* from_spec, const char* to_spec) {
  return _zm_cv_load(out, to_spec, from_spec, nullptr, nullptr);
}

// Even the error record of a failed load may be unloaded; a replacement whose records are not the
// library's can answer false.
bool cv_owned(zm_cv* cv) { return cv != nullptr; }

// Today through the library's clock (DBTODAY applies), the local date
// without a thread context.
void today(int16_t* month, int16_t* day, int16_t* year) {
  int32_t number = 0;
  mdy_date d{};
  if (today_day_number(&number) == 0 && day_number_to_mdy(number, &d) == 0) {
    *month = d.month;
    *day = d.day;
    *year = d.year;
    return;
  }
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  *month = static_cast<int16_t>(tm.tm_mon + 1);
  *day = static_cast<int16_t>(tm.tm_mday);
  *year = static_cast<int16_t>(tm.tm_year + 1900);
}

constexpr locale_load_ops load_defaults = {_zm_create_null_locale_4, _zm_setlocale_4,
                                           _zm_lc_unload};
constexpr locale_cv_ops cv_defaults = {cv_load, _zm_cv_unload, _zm_miconv, _zm_iconv_expansion,
                                       cv_owned};
constexpr locale_date_ops date_defaults = {date_formats_init, today};

}  // namespace

// These writable copies are what callers go through; the constant defaults stay unchanged so that
// locale_seams_reset can restore every entry.
locale_load_ops locale_loader = load_defaults;
locale_cv_ops locale_cv = cv_defaults;
locale_date_ops locale_date = date_defaults;

void locale_seams_reset() {
  locale_loader = load_defaults;
  locale_cv = cv_defaults;
  locale_date = date_defaults;
}

// Null gives 0, the same as a record without an error, so the result alone does not show that an
// object exists.
int32_t locale_cv_error(zm_cv* cv) { return cv ? cv->error : 0; }
