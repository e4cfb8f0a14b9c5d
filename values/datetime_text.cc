// Reading and writing the plain text forms of DATETIME and INTERVAL values.
#include <cstring>

#include "platform/platform.h"
#include "values/date_internal.h"
#include "values/datetime_internal.h"
#include "values/settings_source.h"
#include "values/time_locale.h"

namespace {

const char* skip_space(const char* p) {
  while (pw_is_white(static_cast<unsigned char>(*p))) ++p;
  return p;
}

// The separator that follows a unit in the text.
char separator_after(int unit) {
  switch (unit) {
    case U_YEAR:
    case U_MONTH:
      return '-';
    case U_DAY:
      return ' ';
    case U_HOUR:
    case U_MINUTE:
      return ':';
    default:
      return '.';
  }
}

// The first unit takes up to the layout's width in digits and later units at most two. An empty
// text gives a null with status 0. Errors met while reading leave the result null, but the final
// range check runs after the store, so "2023-02-29" returns DT_E_RANGE and still leaves its digits
// in result.
int parse_units(const char* text, decimal_value* result, int qualifier, bool interval,
                bool negative) {
  dt_layout l;
  dt_layout_of(qualifier, &l);
  decimal_set_null(result);
  const char* p = skip_space(text);
  if (!*p) return 0;
  dt_fields f{};
  bool two_digit_year = false;
  if (l.su == U_FRACTION) {
    const char* q = p;
    while (date_is_digit(*q)) ++q;
    if (*q != '.') return DT_E_NO_POINT;
    // Zeros before the point change nothing, so "0.5" reads like ".5", while "1.5" holds a whole
    // second that a fraction has no place for.
    for (const char* z = p; z < q; ++z)
      if (*z != '0') return DT_E_RANGE;
    p = q + 1;
  } else {
    int d = 0;
    while (date_is_digit(p[d])) ++d;
    if (d > l.width) return DT_E_WIDTH;
    for (int u = l.su; u <= l.eu && u <= U_SECOND; ++u) {
      int64_t v = 0;
      if (u == l.su && d > 0) {
        for (int i = 0; i < d; ++i) v = v * 10 + (*p++ - '0');
        if (u == U_YEAR && !interval && d <= 2) two_digit_year = true;
      } else {
        if (!date_is_digit(*p)) {
          // The separator took just one blank, so further blanks before a unit are passed over
          // here, as in "2024-01-15  10:30:45".
          p = skip_space(p);
          if (!date_is_digit(*p)) return DT_E_NODIGIT;
        }
        v = *p++ - '0';
        if (date_is_digit(*p)) v = v * 10 + (*p++ - '0');
      }
      f.v[u] = v;
      // When the layout goes on to a fraction, the '.' after the seconds is required and is
      // consumed here; "10:30:45" without it ends below in DT_E_NODIGIT.
      if (*p == separator_after(u)) {
        ++p;
        continue;
      }
      if (u == l.eu) break;
      // A digit at this point is the third in a row: in "10:3045" the minute takes 30 and the 4
      // makes it a range error.
      return date_is_digit(*p) ? DT_E_RANGE : DT_E_NODIGIT;
    }
  }
  if (dt_has(l, U_FRACTION)) {
    int fd = dt_fraction_field_digits(l);
    int64_t v = 0;
    int i = 0;
    for (; i < l.fraction_digits && date_is_digit(*p); ++i) v = v * 10 + (*p++ - '0');
    // Digits not given count as zeros: "12" becomes 12 * 10^(fd - 2), which a three-digit fraction
    // writes as 120.
    f.v[U_FRACTION] = v * dt_pow10(fd - i);
  }
  if (two_digit_year) {
    int month = dt_has(l, U_MONTH) ? static_cast<int>(f.v[U_MONTH]) : 0;
    int day = dt_has(l, U_DAY) ? static_cast<int>(f.v[U_DAY]) : 0;
    int century = year_expand_century(month, day, static_cast<int>(f.v[U_YEAR]));
    if (century < 0) return century;
    // A negative century was an error status and has returned already. Year 24 with century 20
    // becomes 24 + 2000.
    f.v[U_YEAR] += 100 * century;
  }
  if (*skip_space(p)) return DT_E_EXTRA;
  int rc = dt_store(f, l, negative ? 0 : 1, result);
  if (rc) return rc;
  return dt_range_check(f, l, interval);
}

// The DATETIME text of the units; false when it does not fit.
bool write_units(const dt_fields& f, const dt_layout& l, char* out, int size) {
  char text[64];
  int n = 0;
  auto put_number = [&](int64_t v, int digits) {
    for (int i = digits - 1; i >= 0; --i) {
      // Filling from the right pads short numbers with zeros, so 5 in three digits gives 005;
      // digits above the given count are dropped.
      text[n + i] = static_cast<char>('0' + v % 10);
      v /= 10;
    }
    n += digits;
  };
  if (l.su == U_FRACTION) {
    text[n++] = '.';
  } else {
    for (int u = l.su; u <= l.eu && u <= U_SECOND; ++u) {
      if (u != l.su) text[n++] = u == U_DAY ? '-' : u == U_HOUR ? ' ' : u == U_MONTH ? '-' : ':';
      put_number(f.v[u], u == l.su ? l.width : 2);
    }
    if (dt_has(l, U_FRACTION)) text[n++] = '.';
  }
  if (dt_has(l, U_FRACTION)) {
    int fd = dt_fraction_field_digits(l);
    put_number(f.v[U_FRACTION] / dt_pow10(fd - l.fraction_digits), l.fraction_digits);
  }
  // The copy happens only when the text and its terminator fit, so a failure leaves out for the
  // caller to empty.
  if (n + 1 > size) return false;
  std::memcpy(out, text, n);
  out[n] = '\0';
  return true;
}

int empty_output(char* out, int size, int code) {
  if (out && size > 0) out[0] = '\0';
  return code;
}

}  // namespace

int datetime_parse(const char* text, decimal_value* result, int qualifier) {
  if (int rc = qualifier_check(0, qualifier)) return rc;
  return parse_units(text, result, qualifier, false, false);
}

int interval_parse(const char* text, decimal_value* result, int qualifier) {
  if (int rc = qualifier_check(1, qualifier)) return rc;
  const char* p = skip_space(text);
  bool negative = *p == '-';
  // parse_units skips blanks after the sign too, and a lone "-" leaves it an empty text, which
  // gives a null.
  if (negative) ++p;
  return parse_units(p, result, qualifier, true, negative);
}

int datetime_from_text(const char* text, datetime_value* value) {
  int rc = locale_ensure_init();
  if (rc < 0) return rc;
  // The qualifier is an input: the caller must set value->qualifier first, and only dec is
  // written.
  return datetime_parse(text, &value->dec, value->qualifier);
}

int interval_from_text(const char* text, interval_value* value) {
  return interval_parse(text, &value->dec, value->qualifier);
}

int datetime_to_text(const decimal_value* d, int qualifier, char* out, int size) {
  if (int rc = qualifier_check(0, qualifier)) return empty_output(out, size, rc);
  // With this setting present datetime_format produces the whole text, nulls included, and the
  // plain form further down is not reached.
  if (value_format_setting("ZM_DATETIME")) {
    char text[81];
    datetime_value v{static_cast<int16_t>(qualifier), *d};
    int rc = datetime_format(&v, text, 80, nullptr);
    if (rc) return empty_output(out, size, rc);
    if (static_cast<int>(std::strlen(text)) + 1 > size)
      return empty_output(out, size, VALUE_E_NOFIT);
    std::strcpy(out, text);
    return 0;
  }
  if (decimal_is_null(d)) return empty_output(out, size, 0);
  dt_layout l;
  dt_layout_of(qualifier, &l);
  dt_fields f;
  dt_read(d, l, &f);
  if (!write_units(f, l, out, size)) return empty_output(out, size, VALUE_E_NOFIT);
  return 0;
}

int interval_to_text(const decimal_value* d, int qualifier, char* out, int size) {
  if (int rc = qualifier_check(1, qualifier)) return empty_output(out, size, rc);
  if (decimal_is_null(d)) return empty_output(out, size, 0);
  dt_layout l;
  dt_layout_of(qualifier, &l);
  dt_fields f;
  dt_read(d, l, &f);
  char text[66];
  text[0] = ' ';
  if (!write_units(f, l, text + 1, sizeof text - 1)) return empty_output(out, size, VALUE_E_NOFIT);
  // Stops before the last digit of the first unit, so zero keeps one digit. For -5 07 with a
  // three-digit day, " 005 07" becomes "   5 07" with i at the 5, and the sign then goes just
  // before it, giving "  -5 07".
  int i = 1;
  while (text[i] == '0' && date_is_digit(text[i + 1])) text[i++] = ' ';
  if (d->sign == 0) text[i - 1] = '-';
  if (static_cast<int>(std::strlen(text)) + 1 > size) return empty_output(out, size, VALUE_E_NOFIT);
  std::strcpy(out, text);
  return 0;
}
