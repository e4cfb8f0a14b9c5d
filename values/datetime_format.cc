// Formatted DATETIME text: the choice of format, DBTIME-style formats, the
// qualifier a format needs and the time record of a value.
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "values/date_internal.h"
#include "values/datetime_internal.h"
#include "values/settings_source.h"
#include "values/time_locale.h"

namespace {

// The cast keeps isalpha defined for bytes above 127, which are negative where char is signed.
bool is_letter(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }

// The block belongs to the caller, who releases it with free. When malloc fails, *result keeps its
// old value.
int copy_out(const std::string& text, char** result) {
  char* block = static_cast<char*>(std::malloc(text.size() + 1));
  if (!block) return DATE_E_NOMEM;
  std::memcpy(block, text.c_str(), text.size() + 1);
  *result = block;
  return 0;
}

// Callers take 0 as success, so a failed start with no stored status still has to yield an error
// code.
int startup_failure() {
  if (locale_ensure_init() == 0) return 0;
  int status = lib_get_locale_status();
  return status ? status : LOCALE_E_CREATE;
}

// 43 has no name: the locale library stores no such error.
int map_format_error(int error) {
  if (error == ZM_E_NOFORMAT || error == ZM_E_DIRECTIVE) return DT_E_FORMAT_END;
  if (error == ZM_E_FULL) return DT_E_OUTPUT;
  if (error == ZM_E_NOMEM) return DATE_E_NOMEM;
  if (error == ZM_E_CODESETS) return LOCALE_E_CREATE;
  // The range test takes in whatever code lies numerically between the two constants, so
  // renumbering them changes the mapping.
  if ((error >= ZM_E_NO_FRACTION && error <= ZM_E_NO_YEAR) || error == ZM_E_LITERAL)
    return DT_E_FORMAT_FIELD;
  if (error == ZM_E_ERA) return DATE_E_ERA_NAME;
  if (error == 43) return DATE_E_NO_ERA;
  if (error == ZM_E_NO_POINT) return DT_E_NO_POINT;
  return DT_E_RANGE;
}

// Accumulates the units a format needs.
struct unit_span {
  // 99 and -1 mark an empty span. The first unit replaces both, and an end still below 0 tells
  // format_qualifier that no unit was needed.
  int start = 99;
  int end = -1;
  void unit(int code) {
    // Codes above DT_SECOND also carry a digit count. The start folds to plain DT_FRACTION while
    // the end keeps the count, so code 13 still ends at three digits.
    int s = code > DT_SECOND ? DT_FRACTION : code;
    if (s < start) start = s;
    if (code > end) end = code;
  }
  void at_least_end(int code) {
    if (code > end) end = code;
  }
  void at_most_start(int code) {
    if (code < start) start = code;
  }
};

}  // namespace

// Copies plain text and rewrites directives in one pass, adding default widths, the fraction form
// and era directives: %H%F becomes %02H%iF2. Since only the final copy_out sets *result, a refused
// format leaves it untouched.
int dbtime_format_convert(const char* format, char** result) {
  if (!format || !result) return DT_E_NULL_ARG;
  size_t length = std::strlen(format);
  char era = 0;
  if (length >= 2) {
    const char* tail = format + length - 2;
    if ((tail[0] == 'C' || tail[0] == 'c' || tail[0] == 'J' || tail[0] == 'j') && tail[1] == '1')
      era = 'g';
    else if ((tail[0] == 'J' || tail[0] == 'j') && tail[1] == '2')
      era = 'C';
    // The era suffix is a switch, not text; shortening length keeps it out of the output.
    if (era) length -= 2;
  }
  std::string out;
  for (size_t i = 0; i < length;) {
    if (format[i] != '%') {
      out += format[i++];
      continue;
    }
    out += format[i++];
    size_t prefix_start = i;
    if (i < length && format[i] == '-') out += format[i++];
    // A default width belongs after a minus sign and before a precision, so %-H becomes %-02H.
    size_t width_at = out.size();
    bool width = false;
    while (i < length && std::isdigit(static_cast<unsigned char>(format[i]))) {
      out += format[i++];
      width = true;
    }
    if (i < length && format[i] == '.') {
      out += format[i++];
      while (i < length && std::isdigit(static_cast<unsigned char>(format[i]))) out += format[i++];
    }
    bool prefix = i > prefix_start;
    if (i >= length) return DT_E_FORMAT_END;
    char c = format[i];
    // %% passes because it has no prefix, while %5% is refused.
    if (prefix && !is_letter(c)) return DT_E_FORMAT_PREFIX;
    ++i;
    if (!width && !era) {
      if (std::strchr("HIMRSTdmy", c))
        out.insert(width_at, "02");
      else if (c == 'Y')
        out.insert(width_at, "04");
    }
    if (c == 'F') {
      out += "iF";
      // i is already past the F, so i - 2 is the character before it. A digit after the F is
      // copied by the next pass: %F3 becomes %iF3, while %4F keeps its width and gets no 2.
      char before = format[i - 2];
      bool digit_after = i < length && std::isdigit(static_cast<unsigned char>(format[i]));
      if ((before == '%' || before == '.') && !digit_after) out += '2';
    } else if (era && (c == 'Y' || c == 'y')) {
      // The prefix already written stays with the era directive, and the year follows as a
      // directive of its own: %Y under J1 gives %Eg%04.4Ey.
      out += era == 'g' ? "Eg" : "EC";
      out += c == 'Y' ? "%04.4Ey" : "%02.2Ey";
    } else {
      out += c;
    }
  }
  return copy_out(out, result);
}

// The first source present wins. Only the caller's format and DBTIME go through
// dbtime_format_convert; the other texts are copied as they stand. The caller frees the result.
int datetime_format_choose(const char* format, char** result) {
  if (locale_ensure_init() != 0) return LOCALE_E_CREATE;
  if (format) return dbtime_format_convert(format, result);
  if (const char* dbtime = value_setting("DBTIME")) return dbtime_format_convert(dbtime, result);
  if (const char* zm = value_format_setting("ZM_DATETIME")) return copy_out(zm, result);
  const char* locale_format = time_datetime_format();
  return copy_out(locale_format && *locale_format ? locale_format : "%iY-%m-%d %H:%M:%S", result);
}

// Widens one span over the units of all directives, gaps included: %Y with %H gives YEAR TO HOUR.
// 0 means no units are needed; datetime_format recognises an error by its being negative.
int format_qualifier(const char* format) {
  if (int rc = startup_failure()) return rc;
  if (!format) return 0;
  unit_span span;
  for (const char* p = format; *p;) {
    if (*p++ != '%') continue;
    bool minus = false;
    if (*p == '-') minus = true, ++p;
    int width_digits = 0, width = 0;
    // The width stops growing at a large bound instead of overflowing.
    for (; std::isdigit(static_cast<unsigned char>(*p)); ++p, ++width_digits)
      if (width < 100000000) width = width * 10 + (*p - '0');
    int precision_digit = -1;
    if (*p == '.') {
      ++p;
      if (std::isdigit(static_cast<unsigned char>(*p))) precision_digit = *p - '0';
      while (std::isdigit(static_cast<unsigned char>(*p))) ++p;
    }
    if (!*p) break;
    char modifier = 0;
    if (*p == 'E' || *p == 'O' || *p == 'i') modifier = *p++;
    if (!*p) break;
    char c = *p++;
    if (c == 'F' && (modifier == 0 || modifier == 'i')) {
      int k;
      if (std::isdigit(static_cast<unsigned char>(*p))) {
        // The digit is only looked at here; the next pass skips it as plain text.
        k = *p - '0';
        if (k < 1 || k > 5) return DT_E_FORMAT_PREFIX;
      } else {
        // A single width digit decides, otherwise the first precision digit: %4F gives 4 and %.1F
        // gives 1. A minus sign, a longer width or a number outside 1 to 5 gives 2.
        k = width_digits == 1 ? width : precision_digit;
        if (minus || width_digits >= 2 || k < 1 || k > 5) k = 2;
      }
      span.unit(10 + k);
      continue;
    }
    if (modifier) {
      if ((modifier == 'E' && (c == 'y' || c == 'Y')) ||
          (modifier == 'i' && (c == 'y' || c == 'Y')))
        span.unit(DT_YEAR);
      continue;
    }
    switch (c) {
      case 'a':
      case 'A':
      case 'D':
        // A weekday depends on the whole date, so the span stretches back to YEAR even if no year
        // is printed.
        span.at_least_end(DT_DAY);
        span.at_most_start(DT_YEAR);
        break;
      case 'b':
      case 'B':
      case 'h':
      case 'm':
        span.unit(DT_MONTH);
        break;
      case 'C':
      case 'Y':
      case 'y':
      case 'n':
      case 't':
        span.unit(DT_YEAR);
        break;
      case 'H':
      case 'I':
      case 'p':
        span.unit(DT_HOUR);
        break;
      case 'M':
        span.unit(DT_MINUTE);
        break;
      case 'S':
        span.unit(DT_SECOND);
        break;
      case 'R':
        span.at_least_end(DT_MINUTE);
        span.at_most_start(DT_HOUR);
        break;
      case 'T':
        span.at_least_end(DT_SECOND);
        span.at_most_start(DT_HOUR);
        break;
      case 'c':
      case 'j':
      case 'r':
      case 'w':
      case 'x':
      case 'X':
        span.at_least_end(12);
        span.at_most_start(DT_YEAR);
        break;
      case 'd':
      case 'e':
      case 'u':
        span.unit(DT_DAY);
        break;
      default:
        break;
    }
  }
  if (span.end < 0) return 0;
  // Two digits per unit and two more for a year: YEAR TO SECOND is 10 - 0 + 2 + 2 = 14, HOUR TO
  // MINUTE is 8 - 6 + 2 = 4.
  int digits = span.end - span.start + 2 + (span.start == DT_YEAR ? 2 : 0);
  return dt_qualifier(digits, span.start, span.end);
}

void datetime_to_tm(const decimal_value* d, int qualifier, zm_tm* result) {
  *result = {};
  // Units the qualifier lacks keep these defaults, which read as 1 January 1900 because year
  // counts from 1900 and month from 0. The weekday is left to the caller.
  result->mday = 1;
  dt_layout l;
  if (!dt_layout_of(qualifier, &l)) return;
  dt_fields f;
  dt_read(d, l, &f);
  if (dt_has(l, U_YEAR)) result->year = static_cast<int32_t>(f.v[U_YEAR] - 1900);
  if (dt_has(l, U_MONTH)) result->month = static_cast<int32_t>(f.v[U_MONTH] - 1);
  if (dt_has(l, U_DAY)) result->mday = static_cast<int32_t>(f.v[U_DAY]);
  if (dt_has(l, U_HOUR)) result->hour = static_cast<int32_t>(f.v[U_HOUR]);
  if (dt_has(l, U_MINUTE)) result->minute = static_cast<int32_t>(f.v[U_MINUTE]);
  if (dt_has(l, U_SECOND)) result->second = static_cast<int32_t>(f.v[U_SECOND]);
  if (dt_has(l, U_FRACTION)) {
    // The field holds an even number of digits, so padding is removed before scaling to six: .123
    // is read as 1230, becomes 123, then 123000.
    int64_t v = f.v[U_FRACTION] / dt_pow10(dt_fraction_field_digits(l) - l.fraction_digits);
    result->fraction = static_cast<int32_t>(dt_rescale_fraction(v, l.fraction_digits, 6));
  }
}

// The buffer needs n + 1 bytes, as n leaves out the terminator. The format is checked before the
// value, so a bad format is reported even for a null value, whose text is otherwise empty.
int datetime_format(const datetime_value* value, char* out, int n, const char* format) {
  if (int rc = startup_failure()) return rc;
  if (!out || n < 0) return DT_E_OUTPUT;
  char* chosen = nullptr;
  if (int rc = datetime_format_choose(format, &chosen)) return rc;
  int rc = 0;
  int q = format_qualifier(chosen);
  if (q < 0) {
    rc = q;
  } else if (decimal_is_null(&value->dec)) {
    out[0] = '\0';
  } else {
    zm_tm tm{};
    tm.mday = 1;
    if (q != 0) {
      datetime_value extended{static_cast<int16_t>(q), {}};
      // The value is moved to the units the format needs, so a format may ask for units the value
      // lacks.
      rc = datetime_extend(value, &extended);
      if (rc == 0) {
        datetime_to_tm(&extended.dec, q, &tm);
        mdy_date m{static_cast<int16_t>(tm.month + 1), static_cast<int16_t>(tm.mday),
                   static_cast<int16_t>(tm.year + 1900)};
        int32_t day = 0;
        if (mdy_to_day_number(&m, &day) == 0) tm.wday = weekday_of(day);
      }
    }
    if (rc == 0) {
      int error = 0;
      // An empty text also returns 0, so only a nonzero error marks a failure.
      if (time_format(out, static_cast<size_t>(n) + 1, chosen, &tm, &error) == 0 && error != 0) {
        out[0] = '\0';
        rc = map_format_error(error);
      }
    }
  }
  std::free(chosen);
  return rc;
}
