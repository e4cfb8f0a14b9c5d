// Stand-ins for the parts the number code reads but does not own: the
// locale start-up, the thread's money and number settings, the date format
// width and the library environment. Each gives the C/en_US behaviour until
// the owning part replaces it; tests may change the settings record and must
// restore it with number_seam_reset().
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

// SEAM(locale start-up): 0 once the locales are loaded, else its status.
int number_seam_locale_ready();
// SEAM(money and number settings): the calling thread's settings.
number_seam_settings& number_seam_settings_current();
void number_seam_reset();
// SEAM(date format width): expanded width of the current date format, or a
// negative report.
int number_seam_date_format_width();
// SEAM(library environment): whether the variable is set.
bool number_seam_env_set(const char* name);
// SEAM(last conversion status of the thread's library context).
void number_seam_set_status(int status);
int number_seam_last_status();
