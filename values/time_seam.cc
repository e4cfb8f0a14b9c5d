// C/en_US stand-ins for the locale library's time engines, names and
// langinfo items (see time_seam.h).
#include "values/time_seam.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "values/number_seam.h"
#include "values/values.h"

namespace {

// The index is zm_tm's month, counted from 0. The full and short lists must keep the same order,
// because month_name_at returns an index found in either one as the month.
const char* const kMonths[12] = {"January",   "February", "March",    "April",
                                 "May",       "June",     "July",     "August",
                                 "September", "October",  "November", "December"};
const char* const kAbMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const kDays[7] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                              "Thursday", "Friday", "Saturday"};
const char* const kAbDays[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

// One directive's prefix.
struct directive {
  bool left = false;
  bool zero = false;
  int width = 0;
  // Below zero means no precision was given, so the conversion's default applies. "%.d" gives 0
  // instead, which replaces that default.
  int precision = -1;
};

// Appends to a caller's buffer of size bytes. used counts the text without its NUL, and error
// points at the caller's error number, so a failing step sets it and then just returns false up
// the chain.
struct writer {
  char* out;
  size_t size;
  size_t used;
  int* error;
  bool put(const char* s, size_t n) {
    // The extra 1 keeps room for the NUL. With size 10 and used 9, one more character needs 11
    // bytes, so the call fails with 14 and leaves the earlier text terminated.
    if (used + n + 1 > size) {
      *error = 14;
      return false;
    }
    std::memcpy(out + used, s, n);
    used += n;
    out[used] = '\0';
    return true;
  }
  bool put_char(char c) { return put(&c, 1); }
  bool pad(char c, int n) {
    for (int i = 0; i < n; ++i)
      if (!put_char(c)) return false;
    return true;
  }
};

// Writes the magnitude of value, so a sign is dropped. Precision sets the least number of digits
// and width the least field. The zero flag turns the fill into leading zeros: "%05d" for day 7 has
// one digit, one zero from precision 2 and a fill of 3, giving "00007". Left alignment overrides
// the zero flag.
bool put_number(writer& w, const directive& d, long value, int default_precision) {
  if (value < 0) value = -value;
  int precision = d.precision >= 0 ? d.precision : default_precision;
  char digits[24];
  int n = std::snprintf(digits, sizeof digits, "%ld", value);
  int zeros = precision > n ? precision - n : 0;
  int field = n + zeros;
  int fill = d.width > field ? d.width - field : 0;
  if (!d.left && d.zero) {
    zeros += fill;
    fill = 0;
  }
  if (!d.left && !w.pad(' ', fill)) return false;
  if (!w.pad('0', zeros) || !w.put(digits, n)) return false;
  return !d.left || w.pad(' ', fill);
}

// A precision above 0 cuts the name: "%.3A" turns "Sunday" into "Sun". The fill is blanks here, as
// the zero flag is not looked at.
bool put_name(writer& w, const directive& d, const char* name) {
  int n = static_cast<int>(std::strlen(name));
  if (d.precision > 0 && n > d.precision) n = d.precision;
  int fill = d.width > n ? d.width - n : 0;
  if (!d.left && !w.pad(' ', fill)) return false;
  if (!w.put(name, n)) return false;
  return !d.left || w.pad(' ', fill);
}

// Writes the digits after the decimal point, with the point itself when point is true. A digit
// right after the directive is part of it: "%F3" asks for three digits. It is consumed here
// through fmt, otherwise run would copy it out as literal text.
bool put_fraction(writer& w, directive d, const char** fmt, const zm_tm* tm, bool point) {
  char c = **fmt;
  if (c >= '0' && c <= '9') {
    if (c > '5') {
      *w.error = 22;
      return false;
    }
    d.precision = c - '0';
    if (d.width < d.precision) d.width = d.precision;
    ++*fmt;
  }
  // The range check must come before the snprintf, since six has room for exactly six digits, a
  // NUL and one spare byte.
  if (tm->fraction < 0 || tm->fraction > 999999) {
    *w.error = 23;
    return false;
  }
  int p = d.precision >= 0 ? d.precision : (point ? 2 : 6);
  char six[8];
  std::snprintf(six, sizeof six, "%06d", static_cast<int>(tm->fraction));
  char text[64];
  int n = 0;
  if (point) text[n++] = '.';
  // Digits are cut, not rounded: a fraction of 5000 becomes "005000", and three places give "005".
  // Places past the sixth are zeros, and the limit of 60 keeps a large precision inside text.
  for (int i = 0; i < p && n < 60; ++i) text[n++] = i < 6 ? six[i] : '0';
  int fill = d.width > n ? d.width - n : 0;
  char pad = d.zero && !d.left ? '0' : ' ';
  if (!d.left && !w.pad(pad, fill)) return false;
  if (!w.put(text, n)) return false;
  return !d.left || w.pad(' ', fill);
}

// Declared ahead because convert expands composite directives such as "%c" by calling run again on
// the same writer.
bool run(writer& w, const char* fmt, const zm_tm* tm);

// Lets a range test stand first in an && chain: a failed test records its error number and stops
// the chain before a table is indexed or text is written.
bool check(writer& w, bool ok, int error) {
  if (!ok) *w.error = error;
  return ok;
}

// Writes one directive whose prefix has been read already. The "i" modifier has its own small set
// of conversions, and others under it give error 22. Composite directives go back through run with
// a fixed format, so a width or precision on the outer directive has no effect on their parts.
bool convert(writer& w, const directive& d, char conv, bool i_mod, const char** fmt,
             const zm_tm* tm) {
  const int year = tm->year + 1900;
  const bool year_ok = year >= 0 && year <= 9999;
  if (i_mod) {
    switch (conv) {
      case 'F':
        return put_fraction(w, d, fmt, tm, true);
      case 'Y':
        return check(w, year_ok, 31) && put_number(w, d, year, 4);
      case 'y':
        // C++ remainders keep the sign of the dividend, so 100 is added before the second
        // remainder: year -1 gives 99 rather than -1. That is why no year range test is needed
        // here.
        return put_number(w, d, ((year % 100) + 100) % 100, 2);
      default:
        *w.error = 22;
        return false;
    }
  }
  switch (conv) {
    case '%':
      return w.put_char('%');
    case 'a':
      return check(w, tm->wday >= 0 && tm->wday <= 6, 28) && put_name(w, d, kAbDays[tm->wday]);
    case 'A':
      return check(w, tm->wday >= 0 && tm->wday <= 6, 28) && put_name(w, d, kDays[tm->wday]);
    case 'b':
    case 'h':
      return check(w, tm->month >= 0 && tm->month < 12, 30) && put_name(w, d, kAbMonths[tm->month]);
    case 'B':
      return check(w, tm->month >= 0 && tm->month < 12, 30) && put_name(w, d, kMonths[tm->month]);
    case 'c':
      return run(w, "%a %b %e %H:%M:%S %Y", tm);
    case 'C':
    case 'g':
      return check(w, year_ok, 31) && put_number(w, d, year / 100, 0);
    case 'd':
      return check(w, tm->mday >= 1 && tm->mday <= 99, 27) && put_number(w, d, tm->mday, 2);
    case 'D':
      // The parts are tested before the first is written, so an out-of-range day or year adds
      // nothing to the output. The same prefix then applies to each of the three numbers.
      return check(w, tm->month >= 0 && tm->month < 12, 30) &&
             check(w, tm->mday >= 1 && tm->mday <= 99, 27) && check(w, year_ok, 31) &&
             put_number(w, d, tm->month + 1, 2) && w.put_char('/') &&
             put_number(w, d, tm->mday, 2) && w.put_char('/') && put_number(w, d, year % 100, 2);
    case 'e': {
      if (!check(w, tm->mday >= 1 && tm->mday <= 99, 27)) return false;
      directive e = d;
      // A one-digit day gets its leading blank here, and the width shrinks by one to make up for
      // it. Day 7 under "%3e" writes one blank, then "7" in a field of 2, three characters in
      // total. A precision of 2 or more supplies a zero instead.
      if (tm->mday < 10 && d.precision < 2) {
        if (!w.put_char(' ')) return false;
        if (e.width > 0) --e.width;
      }
      return put_number(w, e, tm->mday, 0);
    }
    case 'F':
      return put_fraction(w, d, fmt, tm, false);
    case 'H':
      return check(w, tm->hour >= 0 && tm->hour <= 23, 26) && put_number(w, d, tm->hour, 2);
    case 'I':
      return check(w, tm->hour >= 0 && tm->hour <= 23, 26) &&
             put_number(w, d, tm->hour % 12 == 0 ? 12 : tm->hour % 12, 2);
    case 'j':
      return check(w, tm->yday >= 0 && tm->yday <= 365, 29) && put_number(w, d, tm->yday + 1, 3);
    case 'm':
      return check(w, tm->month >= 0 && tm->month < 12, 30) && put_number(w, d, tm->month + 1, 2);
    case 'M':
      return check(w, tm->minute >= 0 && tm->minute <= 59, 25) && put_number(w, d, tm->minute, 2);
    case 'n':
      return w.put_char('\n');
    case 'p':
      return check(w, tm->hour >= 0 && tm->hour <= 23, 26) &&
             put_name(w, d, tm->hour < 12 ? "AM" : "PM");
    case 'r':
      return run(w, "%I:%M:%S %p", tm);
    case 'R':
      return run(w, "%H:%M", tm);
    case 'S':
      return check(w, tm->second >= 0 && tm->second <= 61, 24) && put_number(w, d, tm->second, 2);
    case 't':
      return w.put_char('\t');
    case 'T':
      return run(w, "%H:%M:%S", tm);
    case 'u':
      return check(w, tm->wday >= 0 && tm->wday <= 6, 28) &&
             put_number(w, d, tm->wday == 0 ? 7 : tm->wday, 1);
    case 'w':
      return check(w, tm->wday >= 0 && tm->wday <= 6, 28) && put_number(w, d, tm->wday, 1);
    case 'x':
      return run(w, "%m/%d/%y", tm);
    case 'X':
      return run(w, "%H:%M:%S", tm);
    case 'y':
      return put_number(w, d, ((year % 100) + 100) % 100, 2);
    case 'Y':
      return check(w, year_ok, 31) && put_number(w, d, year, 4);
    default:
      *w.error = 22;
      return false;
  }
}

// Reads the prefix after "%": flags, width, precision. False with error 45.
bool read_prefix(const char** fmt, directive* d, int* error) {
  const char* p = *fmt;
  for (;; ++p) {
    if (*p == '-')
      d->left = true;
    else if (*p == '0') {
      // A '0' ends the flags, so that the digits after it are read as the width: "%-05d" is left,
      // zero and width 5. A '-' placed after the zero is not taken as a flag.
      d->zero = true;
      ++p;
      break;
    } else if (*p == ' ' || *p == '#' || *p == '\'' || *p == '+')
      continue;
    else
      break;
  }
  // A '*' is stepped over without fetching a width, as there is no argument list to take one from.
  if (*p == '*') ++p;
  while (*p >= '0' && *p <= '9') d->width = d->width * 10 + (*p++ - '0');
  // After the point come digits, or the conversion letter itself, which means precision 0.
  // Anything else, the end of the format included, is error 45.
  if (*p == '.') {
    ++p;
    if (*p >= '0' && *p <= '9') {
      d->precision = 0;
      while (*p >= '0' && *p <= '9') d->precision = d->precision * 10 + (*p++ - '0');
    } else if (std::isalpha(static_cast<unsigned char>(*p))) {
      d->precision = 0;
    } else {
      *error = 45;
      return false;
    }
  }
  *fmt = p;
  return true;
}

// Copies plain characters and hands each directive to convert, stopping at the first failure with
// the error number already set. It keeps no state of its own beyond fmt, which is what lets
// convert call it for composite directives.
bool run(writer& w, const char* fmt, const zm_tm* tm) {
  while (*fmt) {
    if (*fmt != '%') {
      if (!w.put_char(*fmt++)) return false;
      continue;
    }
    ++fmt;
    directive d;
    if (!read_prefix(&fmt, &d, w.error)) return false;
    bool i_mod = false;
    if (*fmt == 'E' || *fmt == 'O')
      ++fmt;  // no eras, no alternative digits
    else if (*fmt == 'i') {
      i_mod = true;
      ++fmt;
    }
    // The format ended inside a directive, as in "50%". Without this test the fmt++ below would
    // step past the terminating NUL.
    if (!*fmt) {
      *w.error = 22;
      return false;
    }
    char conv = *fmt++;
    // fmt is passed by address because a fraction directive may consume one more digit after its
    // letter.
    if (!convert(w, d, conv, i_mod, &fmt, tm)) return false;
  }
  return true;
}

bool month_name_at(const char* text, int* month, int* length) {
  // Full names are tried first. With the short ones first, "february" would match "Feb" and leave
  // "ruary" unread. The comparison ignores case, and length tells the caller how far to advance.
  for (int abbreviated = 0; abbreviated < 2; ++abbreviated) {
    const char* const* names = abbreviated ? kAbMonths : kMonths;
    for (int m = 0; m < 12; ++m) {
      size_t n = std::strlen(names[m]);
      if (strncasecmp(text, names[m], n) == 0) {
        *month = m;
        *length = static_cast<int>(n);
        return true;
      }
    }
  }
  return false;
}

// Skips blanks, then reads at most max digits, so "%m%Y" splits "021999" into 02 and 1999. The
// outputs and the text position change only on success.
bool read_digits(const char** text, int max, int* value, int* count) {
  const char* p = *text;
  while (std::isspace(static_cast<unsigned char>(*p))) ++p;
  int v = 0, n = 0;
  while (n < max && *p >= '0' && *p <= '9') {
    v = v * 10 + (*p++ - '0');
    ++n;
  }
  if (n == 0) return false;
  *text = p;
  *value = v;
  *count = n;
  return true;
}

// month1 counts from 1 and must lie in 1 to 12, because it indexes the table directly.
int month_length(int month1, int year) {
  static const int lengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month1 == 2 && leap_year(year) ? 29 : lengths[month1 - 1];
}

// The locale library's engines over the client locale, once one is loaded.
int engine_format(zm_locale* loc, char* out, size_t size, const char* format, const zm_tm* tm,
                  int* error) {
  if (size > 0) out[0] = '\0';
  int32_t room = size > 0x7fffffff ? 0x7fffffff : static_cast<int32_t>(size);
  // Cleared first because a length of 0 is ambiguous: afterwards, only a nonzero error tells a
  // failure from an empty text.
  loc->error = 0;
  int32_t n = _zm_mbsftime(loc, reinterpret_cast<unsigned char*>(out), room,
                           reinterpret_cast<const unsigned char*>(format), tm);
  if (n > 0) return n;
  // An empty result with no error number is an empty text, not a failure.
  *error = n < 0 && loc->error == 0 ? 22 : loc->error;
  return 0;
}

// Reads the whole text (white space may follow) and keeps the date's range
// checks of the stand-in.
int engine_parse(zm_locale* loc, const char* text, const char* format, zm_tm* tm, char century,
                 int* error) {
  loc->error = 0;
  // The engine works on a copy that starts from the caller's values. Fields the format does not
  // mention keep those values, and a failure leaves *tm as it was.
  zm_tm read = *tm;
  const unsigned char* end =
      _zm_mbsptime(loc, reinterpret_cast<const unsigned char*>(text),
                   reinterpret_cast<const unsigned char*>(format), &read, century ? century : 'R');
  if (end == nullptr) {
    *error = loc->error != 0 ? loc->error : 22;
    return -1;
  }
  while (std::isspace(*end)) ++end;
  if (*end) {
    *error = 33;
    return -1;
  }
  int year = read.year + 1900;
  if (year < 1 || year > 9999) {
    *error = 31;
    return -1;
  }
  // This must precede the day test, which uses the month as a table index.
  if (read.month < 0 || read.month > 11) {
    *error = 30;
    return -1;
  }
  if (read.mday < 1 || read.mday > month_length(read.month + 1, year)) {
    *error = 27;
    return -1;
  }
  *tm = read;
  return 0;
}

}  // namespace

// The locale library's formatting engine over the client locale; until one
// is loaded, SEAM(time formatting): the C locale's behaviour of the engine.
int time_seam_format(char* out, size_t size, const char* format, const zm_tm* tm, int* error) {
  *error = 0;
  if (!format) {
    *error = 15;
    return 0;
  }
  if (zm_locale* loc = number_seam_client_locale())
    return engine_format(loc, out, size, format, tm, error);
  if (size > 0) out[0] = '\0';
  // The writer shares the caller's error pointer, so a failing directive needs no further
  // translation here.
  writer w{out, size, 0, error};
  if (!run(w, format, tm)) return 0;
  // An empty format never calls put, so a buffer without room for even the NUL has to be refused
  // separately.
  if (size == 0) {
    *error = 14;
    return 0;
  }
  return static_cast<int>(w.used);
}

// The locale library's parsing engine over the client locale; until one is
// loaded, SEAM(time parsing): numeric fields, month names, blanks, literals.
int time_seam_parse(const char* text, const char* format, zm_tm* tm, char century, int* error) {
  *error = 0;
  if (zm_locale* loc = number_seam_client_locale())
    return engine_parse(loc, text, format, tm, century, error);
  const char* t = text;
  // Holds a two-digit year until the end, because the century rule needs month and day, which may
  // come later in the format, as in "%y%m%d". Below zero means none is pending.
  int yy = -1;
  for (const char* f = format; *f;) {
    if (std::isspace(static_cast<unsigned char>(*f))) {
      while (std::isspace(static_cast<unsigned char>(*t))) ++t;
      ++f;
      continue;
    }
    if (*f != '%') {
      // The end of the text is a mismatch too, since its NUL differs from the format character, so
      // t does not run past it.
      if (*t != *f) {
        *error = 33;
        return -1;
      }
      ++t;
      ++f;
      continue;
    }
    ++f;
    while (*f == '-' || *f == '0' || *f == '.' || (*f >= '1' && *f <= '9')) ++f;
    bool i_mod = false;
    if (*f == 'E' || *f == 'O')
      ++f;
    else if (*f == 'i') {
      i_mod = true;
      ++f;
    }
    char conv = *f ? *f++ : '\0';
    int v = 0, n = 0;
    (void)i_mod;
    switch (conv) {
      case '%':
        if (*t++ != '%') {
          *error = 33;
          return -1;
        }
        break;
      case 'n':
      case 't':
        while (std::isspace(static_cast<unsigned char>(*t))) ++t;
        break;
      case 'd':
      case 'e':
        if (!read_digits(&t, 2, &v, &n)) {
          *error = 37;
          return -1;
        }
        tm->mday = v;
        break;
      case 'm':
        if (!read_digits(&t, 2, &v, &n)) {
          *error = 40;
          return -1;
        }
        if (v < 1 || v > 12) {
          *error = 30;
          return -1;
        }
        tm->month = v - 1;
        break;
      case 'b':
      case 'B':
      case 'h': {
        while (std::isspace(static_cast<unsigned char>(*t))) ++t;
        int m = 0, len = 0;
        if (!month_name_at(t, &m, &len)) {
          *error = 40;
          return -1;
        }
        t += len;
        tm->month = m;
        break;
      }
      case 'y':
        if (!read_digits(&t, 2, &v, &n)) {
          *error = 41;
          return -1;
        }
        yy = v;
        break;
      case 'Y':
        if (!read_digits(&t, 4, &v, &n)) {
          *error = 41;
          return -1;
        }
        tm->year = v - 1900;
        // A full year replaces an earlier two-digit one. In the other order the two-digit year
        // wins, since it is applied after the loop.
        yy = -1;
        break;
      case 'H':
        if (!read_digits(&t, 2, &v, &n) || v > 23) {
          *error = 26;
          return -1;
        }
        tm->hour = v;
        break;
      case 'M':
        if (!read_digits(&t, 2, &v, &n) || v > 59) {
          *error = 25;
          return -1;
        }
        tm->minute = v;
        break;
      case 'S':
        if (!read_digits(&t, 2, &v, &n) || v > 61) {
          *error = 24;
          return -1;
        }
        tm->second = v;
        break;
      default:
        *error = 22;
        return -1;
    }
  }
  while (std::isspace(static_cast<unsigned char>(*t))) ++t;
  if (*t) {
    *error = 33;
    return -1;
  }
  // With yy 99 and century 19, the stored year is 19 * 100 + 99 - 1900 = 99. A missing century
  // mode counts as 'R'.
  if (yy >= 0) {
    int c = time_seam_century(tm->month + 1, tm->mday, yy, century ? century : 'R', error);
    if (c < 0) return -1;
    tm->year = c * 100 + yy - 1900;
  }
  int year = tm->year + 1900;
  if (year < 1 || year > 9999) {
    *error = 31;
    return -1;
  }
  if (tm->mday < 1 || tm->mday > month_length(tm->month + 1, year)) {
    *error = 27;
    return -1;
  }
  return 0;
}

// SEAM(century rule): the Gregorian rules R, P, F and C against today.
int time_seam_century(int month, int day, int year, char mode, int* error) {
  *error = 0;
  // The year already carries its century: 1999 gives 19.
  if (year >= 100) return year / 100;
  // Today as the value library's current-date hook gives it (DBTODAY applied).
  int32_t t = 0;
  mdy_date today{};
  if (today_day_number(&t) != 0 || day_number_to_mdy(t, &today) != 0 || today.year == 0) {
    *error = 31;
    return -1;
  }
  int c = today.year / 100;
  // Modes other than C, F and P, 'R' among them, take the current century without looking at month
  // or day.
  if (mode != 'C' && mode != 'F' && mode != 'P') return c;
  int m = month ? month : today.month;
  int d = day ? day : today.day;
  int32_t dn[3];
  // Candidates are the same date in this, the previous and the next century, in that order; the
  // choices below depend on those positions. If one of them cannot be made into a day number, the
  // call fails, even in a mode that would not use it.
  const int centuries[3] = {c, c - 1, c + 1};
  for (int i = 0; i < 3; ++i) {
    int y = 100 * centuries[i] + year;
    mdy_date cand{static_cast<int16_t>(m), static_cast<int16_t>(d), static_cast<int16_t>(y)};
    // February 29 does not exist in every candidate century, so March 1 stands in for it in a
    // common year. Year 0 is one such case: 2000 has the day, 1900 and 2100 do not.
    if (m == 2 && d == 29 && !leap_year(y)) cand = {3, 1, static_cast<int16_t>(y)};
    int rc = mdy_to_day_number(&cand, &dn[i]);
    if (rc != 0) {
      *error = rc == DATE_E_YEAR ? 31 : rc == DATE_E_MONTH ? 30 : 27;
      return -1;
    }
  }
  // F wants a date strictly after today and P one strictly before. If today is 15 June 2024, the
  // date 06/15/24 becomes 2124 under F and 1924 under P.
  if (mode == 'F') return dn[0] <= t ? c + 1 : c;
  if (mode == 'P') return dn[0] >= t ? c - 1 : c;
  long f = std::labs(static_cast<long>(dn[0]) - t);
  long g = std::labs(static_cast<long>(dn[1]) - t);
  long h = std::labs(static_cast<long>(dn[2]) - t);
  // Mode C takes the nearest candidate. In 2024, year 99 lies about 75 years off as 2099, 25 as
  // 1999 and 175 as 2199, so the previous century wins. When this century ties with a neighbour
  // for nearest, the neighbour is chosen.
  if (f < g && f < h) return c;
  if (f < g || g >= h) return c + 1;
  return c - 1;
}

namespace {
// A copy of one of the client locale's name lists (time-info kinds 3 to 6),
// kept until the list is asked for again; null with count 0 when the locale
// has none.
const char* const* locale_names(zm_locale* loc, int32_t kind, int* count) {
  // One slot per kind, indexed by the kind number itself, so a list stays valid while lists of
  // other kinds are fetched. A new kind above 6 would need larger arrays.
  static std::vector<std::string> texts[7];
  static std::vector<const char*> pointers[7];
  texts[kind].clear();
  pointers[kind].clear();
  unsigned char** list = nullptr;
  int32_t n = 0;
  *count = 0;
  if (_zm_mbstimeinfo(loc, kind, &list, &n) != 0) return nullptr;
  for (int32_t i = 0; i < n; ++i) {
    texts[kind].push_back(list[i] != nullptr ? reinterpret_cast<char*>(list[i]) : "");
    // The names and the list are released here once copied, so callers get pointers into the
    // static copies and free nothing.
    __zm_ext_free(list[i]);
  }
  __zm_ext_free(list);
  // Pointers are gathered in a second pass, because growing the vector of strings may move them
  // and leave earlier c_str() results dangling.
  for (const std::string& t : texts[kind]) pointers[kind].push_back(t.c_str());
  *count = n;
  return pointers[kind].data();
}

const char* langinfo(int32_t item) {
  zm_locale* loc = number_seam_client_locale();
  return loc != nullptr ? reinterpret_cast<const char*>(_zm_nl_langinfo(loc, item)) : nullptr;
}

constexpr int32_t kDateTimeFormatItem = 0;
constexpr int32_t kDateFormatItem = 61;
constexpr int32_t kCalendarItem = 73;
}  // namespace

// The client locale's month names; until one is loaded, SEAM(time names):
// English month names and no eras.
const char* const* time_seam_month_names(int abbreviated, int* count) {
  if (zm_locale* loc = number_seam_client_locale())
    return locale_names(loc, abbreviated ? 4 : 3, count);
  *count = 12;
  return abbreviated ? kAbMonths : kMonths;
}

// The second list is the "%EC" one (era_name), the first the "%Eg" one.
const char* const* time_seam_era_names(int second_names, int* count) {
  if (zm_locale* loc = number_seam_client_locale())
    return locale_names(loc, second_names ? 5 : 6, count);
  *count = 0;
  return nullptr;
}

// The client locale's langinfo items; until one is loaded, SEAM(langinfo): a
// Gregorian locale without its own date formats.
const char* time_seam_calendar() {
  return number_seam_client_locale() != nullptr ? langinfo(kCalendarItem) : "gregorian";
}
const char* time_seam_date_format() { return langinfo(kDateFormatItem); }
const char* time_seam_datetime_format() { return langinfo(kDateTimeFormatItem); }

// The name the client locale's TIME category was loaded under; until one is
// loaded, SEAM(locale names): en_US.
const char* time_seam_time_category_name() {
  zm_locale* loc = number_seam_client_locale();
  if (loc == nullptr) return "en_us.8859-1";
  // Keeps a copy, since the reported string is destroyed before the return. The pointer handed out
  // holds until the next call replaces the text.
  static std::string name;
  char* reported = _zm_setlocale_4(loc, ZM_LC_TIME, nullptr);
  name = reported != nullptr ? reported : "";
  _zm_destroystring(reported);
  return name.c_str();
}

// Lower case of one byte by the client locale's single-byte table; until one
// is loaded (or for a multibyte locale), SEAM(case mapping): ASCII lower case.
int time_seam_tolower(int c) {
  zm_locale* loc = number_seam_client_locale();
  if (loc != nullptr && loc->single_byte && loc->sb_lower != nullptr)
    return loc->sb_lower[static_cast<unsigned char>(c)];
  return std::tolower(static_cast<unsigned char>(c));
}

// The character at text lower-cased through its wide value in the client
// locale; a byte that starts no character stays as it is.
int time_seam_fold_char(const char* text, char* out, int* out_length) {
  // The return value and *out_length can differ, because a lower-case character may take a
  // different number of bytes. Callers advance text by the first and out by the second.
  const auto* s = reinterpret_cast<const unsigned char*>(text);
  *out_length = 0;
  if (s[0] == 0) return 0;
  zm_locale* loc = number_seam_client_locale();
  if (loc == nullptr || loc->single_byte) {
    out[0] = static_cast<char>(time_seam_tolower(s[0]));
    *out_length = 1;
    return 1;
  }
  zm_wchar wc = 0;
  // strnlen keeps the conversion from reading beyond the terminating NUL when fewer than four
  // bytes are left.
  int32_t used = _zm_full_mbtowc(loc, &wc, s, static_cast<int32_t>(strnlen(text, 4)));
  if (used <= 0) {
    out[0] = text[0];
    *out_length = 1;
    return 1;
  }
  int32_t put = _zm_full_wctomb(loc, reinterpret_cast<unsigned char*>(out),
                                __zm_im_towlower(loc, wc));
  // If the lower-case form cannot be written in the locale, the original bytes are kept.
  if (put <= 0) {
    std::memcpy(out, text, static_cast<size_t>(used));
    put = used;
  }
  *out_length = put;
  return used;
}
