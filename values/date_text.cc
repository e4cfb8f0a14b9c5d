// DATE text: writing by the date format, reading by the field order of the
// settings or a mask, or by the format through the time parser.
#include <cstdio>
#include <cstring>
#include <iterator>

#include "platform/platform.h"
#include "values/date_internal.h"
#include "values/digit_pairs.h"
#include "values/time_locale.h"

// 32 and 43 have no names: the locale library stores no such errors.
int date_map_locale_error(int error) {
  switch (error) {
    case ZM_E_NOFORMAT:
    case ZM_E_DIRECTIVE:
      return DT_E_FORMAT_END;
    case ZM_E_FULL:
      return DT_E_OUTPUT;
    case ZM_E_NOMEM:
      return DATE_E_NOMEM;
    case ZM_E_CODESETS:
      return LOCALE_E_CREATE;
    case ZM_E_BADARG:
      return DATE_E_BADTEXT;
    case ZM_E_FRACTION:
    case 43:
      return DATE_E_NO_ERA;
    case ZM_E_SECOND:
    case ZM_E_MINUTE:
    case ZM_E_HOUR:
    case ZM_E_WEEKDAY:
    case ZM_E_YDAY:
    case 32:
      return DT_E_RANGE;
    case ZM_E_MDAY:
    case ZM_E_NO_MDAY:
      return DATE_E_DAY;
    case ZM_E_MONTH:
    case ZM_E_NO_MONTH:
      return DATE_E_MONTH;
    case ZM_E_YEAR:
    case ZM_E_NO_YEAR:
      return DATE_E_YEAR;
    case ZM_E_ERA:
      return DATE_E_ERA_NAME;
    default:
      return DATE_E_BADTEXT;
  }
}

namespace {

// The lower case of one byte in the client locale.
int lower_byte(char c) {
  auto b = static_cast<unsigned char>(c);
  uint32_t lower = client_char_lower(b);
  return lower <= 0xff ? static_cast<int>(lower) : b;
}

// These values fill the pos arrays, which name the field at each place of the text: month, day,
// year is {2, 1, 3}. POS_NONE ends a shorter list, and in pos[0] it makes text_to_date read by the
// format instead.
enum { POS_NONE = 0, POS_DAY = 1, POS_MONTH = 2, POS_YEAR = 3 };

// A failed start is reported by the library's stored status. If that status is 0 it would look
// like success, so LOCALE_E_CREATE takes its place.
int startup_status() {
  int rc = locale_ensure_init();
  if (rc == 0) return 0;
  int status = lib_get_locale_status();
  return status ? status : LOCALE_E_CREATE;
}

const char* skip_space(const char* p) {
  while (pw_is_white(static_cast<unsigned char>(*p))) ++p;
  return p;
}

// Month, day and year with a one- or two-digit year completed by DBCENTURY.
int finish_date(int month, int day, int year, int year_digits, int32_t* result) {
  // The century can depend on where the whole date lies relative to today, so month and day go
  // along: 06/15/24 with century 19 becomes 1924. A negative century is an error code and is
  // passed on.
  if (year_digits <= 2) {
    int century = year_expand_century(month, day, year);
    if (century < 0) return century;
    if (century > 99) return DATE_E_YEAR;
    year += 100 * century;
  }
  if (year > 9999 || month > 99 || day > 99) return year > 9999 ? DATE_E_YEAR : DATE_E_BADTEXT;
  // Month, day and year 0 are the null date.
  mdy_date m{static_cast<int16_t>(month), static_cast<int16_t>(day), static_cast<int16_t>(year)};
  return mdy_to_day_number(&m, result);
}

// The fast path for dates made of digits.
bool digit_parse(const char* text, const int32_t* pos, int32_t* result) {
  // False means only that this path does not settle the text. read_with_positions then lets
  // field_parse scan it from the start, and that scan gives the date or the error code.
  const char* p = skip_space(text);
  int value[3] = {0, 0, 0}, digits[3] = {0, 0, 0};
  int fields = 0, separators = 0, total = 0;
  for (int i = 0; i < 3; ++i) {
    if (!date_is_digit(*p)) {
      if (i > 0 && *p && date_is_digit(p[1])) {
        ++p;
        ++separators;
      } else {
        break;
      }
    }
    // The year takes up to four digits even where two were meant: for year, month, day the text
    // 991225 gives 9912 and 25, which the two-field case below takes apart.
    int max = pos[i] == POS_YEAR ? 4 : 2;
    while (digits[i] < max && date_is_digit(*p)) {
      value[i] = value[i] * 10 + (*p++ - '0');
      ++digits[i];
    }
    total += digits[i];
    ++fields;
  }
  if (*skip_space(p)) return false;
  int day = 0, month = 0, year = 0, year_digits = 0;
  auto take = [&](int i) {
    if (pos[i] == POS_DAY)
      day = value[i];
    else if (pos[i] == POS_MONTH)
      month = value[i];
    else if (pos[i] == POS_YEAR)
      year = value[i], year_digits = digits[i];
  };
  if (fields == 3) {
    // Either both separators are there, or none is and the digits fill six or eight places. With
    // one separator, as in 1225/1999, the text goes to field_parse.
    if (!(separators == 2 || (separators == 0 && (total == 6 || total == 8)))) return false;
    for (int i = 0; i < 3; ++i) take(i);
  } else if (fields == 2) {
    // Here the year has swallowed the field after it. Its first two digits are the year and its
    // last two are that field, so 9912 and 25 become year 99, month 12, day 25.
    int y = pos[0] == POS_YEAR ? 0 : pos[1] == POS_YEAR ? 1 : -1;
    if (y < 0 || digits[y] != 4 || total != 6) return false;
    int last2 = value[y] % 100;
    for (int i = 0; i < 2; ++i) take(i);
    year = value[y] / 100;
    year_digits = 2;
    // With the year first, the value read as the month is really the day and has to move there
    // before last2 overwrites the month. The next case mirrors this for year, day, month.
    if (y == 0 && pos[1] == POS_MONTH) {
      day = month;
      month = last2;
    } else if (y == 0 && pos[1] == POS_DAY) {
      month = day;
      day = last2;
    } else if (pos[2] == POS_DAY) {
      day = last2;
    } else {
      month = last2;
    }
  } else {
    return false;
  }
  if (pos[0] == POS_NONE || pos[1] == POS_NONE || pos[2] == POS_NONE) return false;
  return finish_date(month, day, year, year_digits, result) == 0;
}

// Reads text by a time format through the time parser.
int read_by_format(const char* text, const char* format, int32_t* result) {
  zm_tm tm{};
  tm.mday = 1;
  dbcentury_read();
  int error = 0;
  if (time_parse(text, format, &tm, date_thread().century_letter, &error) != 0)
    return date_map_locale_error(error);
  mdy_date m{static_cast<int16_t>(tm.month + 1), static_cast<int16_t>(tm.mday),
             static_cast<int16_t>(tm.year + 1900)};
  return mdy_to_day_number(&m, result);
}

struct scan_state {
  const char* p;
  bool multibyte;
};

// Number scan: skips non-digits, then takes 1 to max digits.
bool number_scan(scan_state* s, int max, int* value, int* digits, bool* skipped) {
  *skipped = false;
  while (*s->p && !date_is_digit(*s->p)) {
    ++s->p;
    *skipped = true;
  }
  if (!*s->p) return false;
  *value = 0;
  *digits = 0;
  // Stops at max digits even inside a longer run: with max 2, 251999 gives 25 and leaves 1999 for
  // the next scan, which then reports nothing skipped.
  while (*digits < max && date_is_digit(*s->p)) {
    *value = *value * 10 + (*s->p++ - '0');
    ++*digits;
  }
  return true;
}

// Name scan over tries (a digit starts a numeric month when numeric).
bool name_scan(scan_state* s, name_trie_node* const* first, name_trie_node* const* second,
               bool numeric, int* value, int* digits, bool* by_name, bool* skipped,
               const char** name_start, int* name_length) {
  *skipped = false;
  // Each place is tried for a digit, then for a name in first, then in second, before one byte is
  // skipped. So Smarch passes over the S and matches march.
  for (; *s->p; ++s->p, *skipped = true) {
    if (numeric && date_is_digit(*s->p)) {
      *value = *s->p++ - '0';
      *digits = 1;
      if (date_is_digit(*s->p)) *value = *value * 10 + (*s->p++ - '0'), ++*digits;
      *by_name = false;
      return true;
    }
    int length = 0;
    int32_t n = name_trie_match(first, s->p, &length);
    if (!n) n = name_trie_match(second, s->p, &length);
    if (n) {
      *name_start = s->p;
      *name_length = length;
      s->p += length;
      *value = n;
      *digits = 0;
      *by_name = true;
      return true;
    }
  }
  return false;
}

int field_parse(const char* text, const int32_t* pos, int kind, int32_t* result) {
  scan_state s{skip_space(text), false};
  if (!*s.p) return 0;
  int value[3] = {0, 0, 0}, digits[3] = {0, 0, 0};
  bool found[3] = {false, false, false};
  bool by_name[3] = {false, false, false};
  bool skipped[3] = {false, false, false};
  const char* era_start = nullptr;
  int era_length = 0;
  const char* month_name = nullptr;
  int month_name_length = 0;
  bool rescued = false;
  for (int i = 0; i < 3; ++i) {
    bool ok = false;
    if (pos[i] == POS_NONE) break;  // the settings name fewer fields
    if (pos[i] == POS_DAY) {
      ok = number_scan(&s, 2, &value[i], &digits[i], &skipped[i]);
    } else if (pos[i] == POS_MONTH) {
      ok = name_scan(&s, date_name_trie(DATE_NAMES_MONTH), date_name_trie(DATE_NAMES_ABMONTH), true,
                     &value[i], &digits[i], &by_name[i], &skipped[i], &month_name,
                     &month_name_length);
    } else {
      // Only kinds 1 to 3 look for an era name. name_scan runs to the end of the text when it
      // finds none, so it works on the copy e, and s moves only on a match. Of these kinds, 2
      // alone accepts a missing era.
      if (kind >= 1 && kind <= 3 && *date_name_trie(DATE_NAMES_ERA_C) != nullptr) {
        scan_state e = s;
        int n = 0, d = 0;
        bool named = false, skip = false;
        if (name_scan(&e, date_name_trie(DATE_NAMES_ERA_C), date_name_trie(DATE_NAMES_ERA_G), false,
                      &n, &d, &named, &skip, &era_start, &era_length)) {
          s = e;
        } else if (kind != 2) {
          return DATE_E_NO_ERA;
        }
      }
      bool skip_more = false;
      ok = number_scan(&s, 4, &value[i], &digits[i], &skip_more);
      skipped[i] = skip_more || era_start;
      if (!ok) return DATE_E_YEAR;
    }
    // Refuses a last field that runs on from the second while the second stands apart from the
    // first, as in 12/251999. The reverse, 1225/1999, is accepted.
    if (ok && i == 2 && skipped[1] && !skipped[2]) return DATE_E_BADTEXT;
    if (!ok) {
      // A missing day or month after a four-digit year.
      int y = -1;
      if (i >= 1 && pos[i - 1] == POS_YEAR)
        y = i - 1;
      else if (i == 2 && pos[0] == POS_YEAR)
        y = 0;
      // The year can give up two digits once, and only if it has four; a field between it and the
      // missing one must have two. For year, month, day, 9912 yields month 12, then fails with
      // DATE_E_DAY because rescued is already set.
      if (rescued || y < 0 || digits[y] != 4 || (y == i - 2 && digits[i - 1] != 2))
        return pos[i] == POS_DAY ? DATE_E_DAY : DATE_E_MONTH;
      rescued = true;
      int last2 = value[y] % 100;
      value[y] /= 100;
      digits[y] = 2;
      if (y == i - 1) {
        value[i] = last2;
      } else {
        // The value between moves to the missing last place and the year's last two digits take
        // its own: 9912 and 25 become 99, 12, 25, while 1999-12 becomes 19, 99, 12 and fails on
        // month 99.
        value[i] = value[i - 1];
        value[i - 1] = last2;
      }
      digits[i] = 2;
      found[i] = true;
      continue;
    }
    found[i] = true;
    // Without a separator a field needs its full width, or the split would be a guess: 12251 as
    // month, day, year leaves the year 1 and gives DATE_E_YEAR. A month name marks its own end, so
    // Dec5 1999 passes.
    if (i > 0 && !skipped[i] && !(pos[i - 1] == POS_MONTH && by_name[i - 1])) {
      bool one = digits[i] == 1 && (pos[i] == POS_DAY || (pos[i] == POS_MONTH && !by_name[i]));
      if (one) return pos[i] == POS_DAY ? DATE_E_DAY : DATE_E_MONTH;
      if (pos[i] == POS_YEAR && (digits[i] == 1 || digits[i] == 3)) return DATE_E_YEAR;
    }
  }
  // Left-over text is ignored unless it holds a digit. 1/1/10000 fails here, since the year took
  // 1000 and left a 0.
  for (const char* q = s.p; *q; ++q)
    if (date_is_digit(*q)) return DATE_E_BADTEXT;
  int day = 0, month = 0, year = 0, year_digits = 0;
  bool month_by_name = false;
  for (int i = 0; i < 3; ++i) {
    if (!found[i]) continue;
    if (pos[i] == POS_DAY)
      day = value[i];
    else if (pos[i] == POS_MONTH)
      month = value[i], month_by_name = by_name[i];
    else
      year = value[i], year_digits = digits[i];
  }
  if (!era_start && date_calendar_gregorian())
    return finish_date(month, day, year, year_digits, result);
  // An era name or another calendar: hand the fields to the time parser.
  char work[256];
  char format[64];
  int n = 0;
  if (date_calendar_gregorian() || !month_by_name) {
    n = std::snprintf(work, sizeof work, "%d %d ", month, day);
    std::snprintf(format, sizeof format, "%%m %%d ");
  } else {
    // The cuts at 100 and 60 bytes make everything fit: name and day reach at most 104 characters,
    // the era 164 and the year 168 of the 256.
    int len = month_name_length < 100 ? month_name_length : 100;
    n = std::snprintf(work, sizeof work, "%.*s %d ", len, month_name, day);
    std::snprintf(format, sizeof format, "%%b %%d ");
  }
  if (era_start && n >= 0 && n < 150) {
    int len = era_length < 60 ? era_length : 60;
    n += std::snprintf(work + n, sizeof work - n, "%.*s", len, era_start);
  }
  if (n >= 0 && n < 200) std::snprintf(work + n, sizeof work - n, "%d", year);
  std::strcat(format, era_start ? (year_digits > 2 ? "%EC%04.4Ey" : "%EC%02.2Ey")
                                : (year_digits > 2 ? "%iY" : "%iy"));
  return read_by_format(work, format, result);
}

int read_with_positions(const char* text, const int32_t* pos, int kind, int32_t* result) {
  // digit_parse knows neither eras nor other calendars, so it runs only for kind 0 in the
  // Gregorian one. The reset clears whatever a failed try left in result.
  if (kind == 0 && date_calendar_gregorian() && digit_parse(text, pos, result)) return 0;
  *result = DATE_NULL;
  return field_parse(text, pos, kind, result);
}

// The date in a digit form: the text the locale's engine writes for the
// format it was made from. False when it does not fit room bytes with its NUL.
bool write_digit_form(const date_digit_form& form, const mdy_date& m, char* out, size_t room) {
  const size_t n = static_cast<size_t>(form.length);
  if (n + 1 > room) return false;
  char text[sizeof form.text];
  std::memcpy(text, form.text, sizeof text);
  for (int i = 0; i < form.count; ++i) {
    const date_digit_form::field_place& f = form.fields[i];
    char* at = text + f.at;
    switch (f.field) {
      case 'd':
        std::memcpy(at, kDigitPairs + 2 * m.day, 2);
        break;
      case 'm':
        std::memcpy(at, kDigitPairs + 2 * m.month, 2);
        break;
      case 'Y':
        std::memcpy(at, kDigitPairs + 2 * (m.year / 100), 2);
        std::memcpy(at + 2, kDigitPairs + 2 * (m.year % 100), 2);
        break;
      default:
        std::memcpy(at, kDigitPairs + 2 * (m.year % 100), 2);
        break;
    }
  }
  // A room of the whole text takes it in one piece of fixed size.
  if (room >= sizeof text)
    std::memcpy(out, text, sizeof text);
  else
    std::memcpy(out, text, n);
  out[n] = '\0';
  return true;
}

}  // namespace

// The day, month and year as digits with ASCII separators between them are
// written here rather than by the locale's engine, which gives the same
// text for them; any other format is the engine's.
bool date_digit_form_make(const char* format, date_digit_form* form) {
  date_digit_form made{};
  int n = 0;
  for (const char* p = format; *p != '\0';) {
    if (*p != '%') {
      if (*p != ',' && *p != '-' && *p != '.' && *p != '/') return false;
      if (n + 1 >= static_cast<int>(sizeof made.text)) return false;
      made.text[n++] = *p++;
      continue;
    }
    ++p;
    // The i is accepted before a year only: %iY gives the same form as %Y, while %id is left to
    // the engine. A format that ends after % puts the terminator in field, which is refused before
    // p can pass it.
    bool year_only = *p == 'i';
    if (year_only) ++p;
    char field = *p;
    if (field != 'd' && field != 'm' && field != 'Y' && field != 'y') return false;
    if (year_only && field != 'Y' && field != 'y') return false;
    int digits = field == 'Y' ? 4 : 2;
    if (made.count == static_cast<int>(std::size(made.fields)) ||
        n + digits >= static_cast<int>(sizeof made.text))
      return false;
    made.fields[made.count++] = {field, static_cast<int8_t>(n)};
    n += digits;
    ++p;
  }
  made.length = n;
  *form = made;
  return true;
}

int date_to_text(int32_t day, char* out, int size) {
  if (int rc = startup_status()) return rc;
  if (!out || size <= 0) return DT_E_OUTPUT;
  // Emptied before the settings and the day are checked, so those errors and the null date leave
  // an empty text.
  out[0] = '\0';
  const dbdate_format* settings = date_settings_now();
  if (!settings) return DATE_E_DBDATE;
  const char* format = settings->format;
  mdy_date m;
  if (int rc = day_number_to_mdy(day, &m)) return rc;
  if (day == DATE_NULL) return 0;
  size_t room = size < 1024 ? static_cast<size_t>(size) : 1024;
  // When the digits do not fit, the engine runs after all, so a short output gets its error code
  // from there.
  if (settings->digit_form_known && write_digit_form(settings->digit_form, m, out, room))
    return 0;
  zm_tm tm{};
  tm.mday = m.day;
  tm.month = m.month - 1;
  tm.year = m.year - 1900;
  tm.wday = weekday_of(day);
  int error = 0;
  // A count of 0 alone is no failure, as a format may produce no text; error has to be set too.
  if (time_format(out, room, format, &tm, &error) == 0 && error != 0) {
    out[0] = '\0';
    return date_map_locale_error(error);
  }
  return 0;
}

int text_to_date(const char* text, int32_t* day) {
  *day = DATE_NULL;
  if (int rc = startup_status()) return rc;
  const char* format = nullptr;
  int32_t pos[3] = {0, 0, 0}, kind = 0;
  if (int rc = date_format_get(&format, pos, &kind)) return rc;
  int32_t result = DATE_NULL;
  int rc = 0;
  // Blank text is the null date. The test comes after the settings are fetched, so a bad setting
  // is still reported.
  if (!*skip_space(text)) return 0;
  if (pos[0] == POS_NONE)
    rc = read_by_format(text, format, &result);
  else
    rc = read_with_positions(text, pos, kind, &result);
  if (rc == 0) *day = result;
  return rc;
}

int text_to_date_mask(int32_t* day, const char* mask, const char* text) {
  *day = DATE_NULL;
  if (int rc = startup_status()) return rc;
  int32_t pos[3] = {0, 0, 0};
  int fields = 0, kind = 0;
  auto starts = [](const char* p, const char* token) {
    for (; *token; ++p, ++token)
      if (lower_byte(*p) != *token) return false;
    return true;
  };
  for (const char* p = mask; p && *p;) {
    int field = 0;
    size_t len = 1;
    // The first match wins, so a longer token has to stand before its own prefix: with yy ahead of
    // yyyy, a four-letter year would count as two years and fail. ww carries no field and is
    // passed over.
    static const struct {
      const char* token;
      int field;
      int kind;
    } tokens[] = {{"nnnnyy", POS_YEAR, 1}, {"nyy", POS_YEAR, 1},  {"gyy", POS_YEAR, 1},
                  {"eyy", POS_YEAR, 1},    {"yyyy", POS_YEAR, 0}, {"yy", POS_YEAR, 0},
                  {"ddd", POS_DAY, 0},     {"dd", POS_DAY, 0},    {"mmm", POS_MONTH, 0},
                  {"mm", POS_MONTH, 0},    {"ww", 0, 0}};
    bool matched = false;
    for (const auto& t : tokens) {
      if (starts(p, t.token)) {
        field = t.field;
        len = std::strlen(t.token);
        if (t.kind) kind = t.kind;
        matched = true;
        break;
      }
    }
    // These endings count only as the mask's last two characters and overrule a kind set by a year
    // token: c1 gives 2, where the era may be missing, j1 and j2 give 1.
    if (!matched && (starts(p, "c1") || starts(p, "j1") || starts(p, "j2")) && !p[2]) {
      kind = lower_byte(*p) == 'c' ? 2 : 1;
      len = 2;
    }
    if (field && fields < 3) pos[fields++] = field;
    p += len;
  }
  int seen[4] = {0, 0, 0, 0};
  for (int i = 0; i < fields; ++i) ++seen[pos[i]];
  // Day, month and year must each appear once; yyyy/mm/mm has two months and no day. Blank text is
  // tested later, so a bad mask fails for it too.
  if (fields != 3 || seen[1] != 1 || seen[2] != 1 || seen[3] != 1) return DATE_E_DBDATE;
  if (!*skip_space(text)) return 0;
  int32_t result = DATE_NULL;
  int rc = read_with_positions(text, pos, kind, &result);
  if (rc == 0) *day = result;
  return rc;
}
