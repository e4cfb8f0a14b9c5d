#include "values/number_seam.h"

#include <cstring>

#include "values/values.h"

namespace {

number_seam_settings default_settings() {
  number_seam_settings s{};
  std::strcpy(s.front_symbol, "$");
  std::strcpy(s.decimal_sep, ".");
  s.decimal_sep_len = 1;
  s.decimal_sep_width = 1;
  std::strcpy(s.thousands_sep, ",");
  s.thousands_sep_len = 1;
  std::strcpy(s.mon_decimal_sep, ".");
  s.mon_decimal_sep_len = 1;
  s.mon_decimal_sep_width = 1;
  return s;
}

thread_local number_seam_settings current = default_settings();

}  // namespace

int number_seam_locale_ready() { return locale_ensure_init(); }

number_seam_settings& number_seam_settings_current() { return current; }

void number_seam_reset() { current = default_settings(); }

// The default date format of en_US, "%m/%d/%Y", is ten columns wide.
int number_seam_date_format_width() { return 10; }
