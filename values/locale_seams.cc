// The locale library's loading and conversion calls, and the date settings.
// SEAM(date settings): DBDATE's start and the library's current DATETIME
// (DBTODAY) are not built yet; the start succeeds and today is the local date.
#include "values/locale_seams.h"

#include <ctime>

namespace {

int32_t cv_load(zm_cv** out, const char* from_spec, const char* to_spec) {
  return _zm_cv_load(out, to_spec, from_spec, nullptr, nullptr);
}

bool cv_owned(zm_cv* cv) { return cv != nullptr; }

int standin_formats_init() { return 0; }

void standin_today(int16_t* month, int16_t* day, int16_t* year) {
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
constexpr locale_date_ops date_defaults = {standin_formats_init, standin_today};

}  // namespace

locale_load_ops locale_loader = load_defaults;
locale_cv_ops locale_cv = cv_defaults;
locale_date_ops locale_date = date_defaults;

void locale_seams_reset() {
  locale_loader = load_defaults;
  locale_cv = cv_defaults;
  locale_date = date_defaults;
}

int32_t locale_cv_error(zm_cv* cv) { return cv ? cv->error : 0; }
