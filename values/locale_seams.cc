// SEAM(conversion objects): the .cvo loader and converter of the locale
// library are not built yet. Until they are, a conversion between two known
// and different code sets cannot be opened (error 8), which the start-up
// reports as -23104; equal code sets need no object, as with the real loader.
// SEAM(date settings): DBDATE's start and the library's current DATETIME
// (DBTODAY) are not built yet; the start succeeds and today is the local date.
#include "values/locale_seams.h"

#include <ctime>

namespace {

// A stand-in record: its first word is the error word, as in the real one.
int32_t cannot_open_word = 8;
zm_cv* const cannot_open_record = reinterpret_cast<zm_cv*>(&cannot_open_word);

int32_t standin_load(zm_cv** out, const char* from_spec, const char* to_spec) {
  int32_t slot = 0;
  int32_t a = _zm_lc_spec2cs_num(&slot, from_spec, nullptr);
  int32_t b = _zm_lc_spec2cs_num(&slot, to_spec, nullptr);
  if (a == ZM_CS_FAILURE || b == ZM_CS_FAILURE) {
    cannot_open_word = 7;
    *out = cannot_open_record;
    return -1;
  }
  if (a == b) {
    *out = nullptr;
    return 0;
  }
  cannot_open_word = 8;
  *out = cannot_open_record;
  return -1;
}

int32_t standin_unload(zm_cv* cv) { return cv ? 0 : -1; }

int32_t standin_convert(zm_cv* cv, const unsigned char**, int32_t*, unsigned char**, int32_t*,
                        int32_t*) {
  *reinterpret_cast<int32_t*>(cv) = 8;
  return -1;
}

double standin_expansion(zm_cv*) { return 1.0; }

bool standin_owned(zm_cv* cv) { return cv != cannot_open_record; }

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
constexpr locale_cv_ops cv_defaults = {standin_load, standin_unload, standin_convert,
                                       standin_expansion, standin_owned};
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

int32_t locale_cv_error(zm_cv* cv) { return cv ? *reinterpret_cast<int32_t*>(cv) : 0; }
