// The parts the number code reads but does not own: the client locale the
// start-up loads and the date format width. The money and number settings
// are the thread's money_format; tests may change the record and must restore
// it with number_seam_reset(), which makes the thread read its settings again.
#pragma once

#include <cstdint>

#include "locale/zm.h"
#include "values/values.h"

using number_seam_settings = money_format;

// The calling thread's money and number settings, read on first use.
number_seam_settings& number_seam_settings_current();
void number_seam_reset();
// SEAM(client locale): the locale the start-up loaded, or null while there
// is none (the C conventions with "$" then hold). Tests set one before any
// thread reads its settings.
zm_locale* number_seam_client_locale();
void number_seam_set_client_locale(zm_locale* loc);
// Expanded width of the chosen date format in the client locale (0 while no
// date format is set), or a negative report.
int number_seam_date_format_width();

// Characters of the client locale (null: the C locale), without touching its
// error word. Bytes of the character at s (0 at the terminator, -1 when
// invalid); its display width (at least 1); whether it is a digit.
int money_char_len(zm_locale* loc, const char* s);
int money_char_width(zm_locale* loc, const char* s);
bool money_char_is_digit(zm_locale* loc, const char* s);
