// The directive of the time languages: the shared prefix, then "E" or "O"
// and the conversion character.
#include "locale/zm_fmt.h"
#include "locale/zm_time_fmt.h"

bool zm_time_directive_read(zm_locale* loc, const zm_wchar** pos, zm_time_directive* d) {
  int32_t pad_value = 0;
  zm_wchar pad_char = ' ';
  const zm_wchar* start = *pos;
  if (zm_fmt_directive_parse(loc, pos, &pad_value, &pad_char, &d->width, &d->precision, &d->flags,
                             nullptr, nullptr) != 0)
    return false;
  const zm_wchar*& p = *pos;
  // "*" as precision takes an argument, which time formats do not have.
  if (p - start >= 2 && p[-1] == '*' && p[-2] == '.') {
    zm_set_error(loc, ZM_E_DIRECTIVE);
    return false;
  }
  if (d->flags & ZM_FMT_STAR) d->width = 0;
  d->modifier = 0;
  if (*p == 'E' || *p == 'O') {
    d->modifier = *p++;
    if (d->modifier == 'E' && loc->era_count < 1) d->modifier = 0;
    if (d->modifier == 'O' && loc->alt_digit_count < 1) d->modifier = 0;
  }
  if (d->modifier == 0 && *p == 'i') {
    d->modifier = *p++;
  }
  d->conversion = *p;
  if (d->conversion == 0) {
    zm_set_error(loc, ZM_E_DIRECTIVE);
    return false;
  }
  ++p;
  return true;
}
