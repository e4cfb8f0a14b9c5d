/*
 * Gives access to the thread's money settings and to the client locale, and measures and
 * classifies single characters in a locale. A locale set through number_seam_set_client_locale
 * stands in for the client locale until null is set. The character functions take their locale as
 * an argument, accept a null one, and put its error field back after a library call, so that
 * asking about a character leaves no error behind.
 */
#include "values/number_seam.h"

#include "values/money_settings_internal.h"

namespace {
// A locale a test puts in place of the client locale.
zm_locale* test_locale = nullptr;
}  // namespace

number_seam_settings& number_seam_settings_current() {
  money_settings_init();
  return money_thread_record();
}

void number_seam_reset() { money_thread_record() = money_format{}; }

zm_locale* number_seam_client_locale() { return test_locale ? test_locale : client_locale; }
void number_seam_set_client_locale(zm_locale* loc) { test_locale = loc; }

// The largest byte length the chosen date format can produce in the client
// locale; 0 while no date format is set.
int number_seam_date_format_width() {
  const char* format = nullptr;
  if (date_format_get(&format, nullptr, nullptr) != 0 || format == nullptr) return 0;
  return _zm_mbsfmtexpand(number_seam_client_locale(), 1,
                          reinterpret_cast<const unsigned char*>(format));
}

int money_char_len(zm_locale* loc, const char* s) {
  if (s[0] == '\0') return 0;
  if (loc == nullptr || loc->single_byte) return 1;
  int32_t saved = loc->error;
  int32_t n = _zm_full_mblen(loc, reinterpret_cast<const unsigned char*>(s), 4);
  loc->error = saved;
  return n;
}

int money_char_width(zm_locale* loc, const char* s) {
  if (s[0] == '\0') return 0;
  if (loc == nullptr) return 1;
  int32_t saved = loc->error;
  int32_t w = _zm_mbwidth(loc, reinterpret_cast<const unsigned char*>(s));
  loc->error = saved;
  // A character reported with no width, or with a negative one, still counts as one column.
  return w < 1 ? 1 : w;
}

bool money_char_is_digit(zm_locale* loc, const char* s) {
  auto c = static_cast<unsigned char>(s[0]);
  if (loc == nullptr) return c >= '0' && c <= '9';
  // Without a class table no byte counts as a digit.
  if (loc->single_byte) return loc->sb_class != nullptr && (loc->sb_class[c] & 8) != 0;
  int32_t saved = loc->error;
  bool digit = __zm_im_ismctype(loc, reinterpret_cast<const unsigned char*>(s), 8) != 0;
  loc->error = saved;
  return digit;
}
