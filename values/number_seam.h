// Stand-ins for the parts the number code reads but does not own: the
// thread's money and number settings and the date format width give the
// C/en_US behaviour until the owning parts replace them; the locale start-up
// goes to the message library's. Tests may change
// the settings record and must restore it with number_seam_reset().
#pragma once

#include <cstdint>

struct number_seam_settings {
  char front_symbol[65];
  char back_symbol[65];
  char decimal_sep[5];  // numeric decimal separator, one character
  int32_t decimal_sep_len;
  int32_t decimal_sep_width;
  char thousands_sep[5];
  int32_t thousands_sep_len;
  char mon_decimal_sep[5];
  int32_t mon_decimal_sep_len;
  int32_t mon_decimal_sep_width;
};

// The locale start-up: 0 once the locales are loaded, else its status.
int number_seam_locale_ready();
// SEAM(money and number settings): the calling thread's settings.
number_seam_settings& number_seam_settings_current();
void number_seam_reset();
// SEAM(date format width): expanded width of the current date format, or a
// negative report.
int number_seam_date_format_width();
