// The time formatting engine: strftime-like conversions over the TIME
// category, with a measuring mode that bounds the length a format can take.
#include <algorithm>
#include <climits>
#include <vector>

#include "locale/zm_fmt.h"
#include "locale/zm_internal.h"
#include "locale/zm_num_chars.h"
#include "locale/zm_time_fmt.h"

namespace {
// Digits of the largest 32-bit number.
constexpr int32_t kLongestNumber = 10;

// State shared by all conversions of one call, including nested formats. When writing, out and
// count advance together; when measuring, out is not touched and only chars and bytes grow.
struct ft_run {
  zm_locale* loc;
  zm_wchar* out;
  int32_t count;
  int32_t limit;  // characters that may be written before the closing 0
  bool measuring;
  int64_t chars;
  int64_t bytes;
  // The date in the locale's own calendar; left blank when measuring.
  zm_caltm tm;
  // How many locale or era formats are open inside each other.
  int32_t depth;
};

// Width, precision and flags of one directive. The precision -1 means none was given, and p_or
// then supplies the default of the conversion.
struct ft_dir {
  int32_t width = 0;
  int32_t precision = -1;
  int32_t flags = 0;
  bool left() const { return (flags & ZM_FMT_LEFT) != 0; }
  bool zero() const { return (flags & ZM_FMT_ZERO) != 0; }
  int32_t p_or(int32_t fallback) const { return precision < 0 ? fallback : precision; }
};

bool fail(ft_run& r, int32_t error) {
  zm_set_error(r.loc, error);
  return false;
}

void measure(ft_run& r, int64_t chars, int64_t bytes) {
  r.chars += chars;
  r.bytes += bytes;
}

// Zero has one digit, and the sign is not counted. The base must be at least 2 for the loop to
// end.
int32_t digits_of(int64_t v, int64_t base = 10) {
  int32_t n = 1;
  for (v = v < 0 ? -v : v; v >= base; v /= base) ++n;
  return n;
}

// M(x): the larger of W, P and the digits of x.
int64_t number_measure(const ft_dir& d, int32_t p, int64_t x) {
  return std::max<int64_t>({d.width, p, digits_of(x)});
}

bool put(ft_run& r, zm_wchar c) {
  // The limit leaves out the closing 0, so there is still room for it after the last permitted
  // put.
  if (r.count + 1 > r.limit) return fail(r, ZM_E_FULL);
  *r.out++ = c;
  ++r.count;
  return true;
}

// A literal character, or its measure.
bool literal(ft_run& r, zm_wchar c) {
  if (r.measuring) {
    // A character without a positive multibyte length is still counted as one byte.
    measure(r, 1, std::max(1, _zm_wclen(r.loc, c)));
    return true;
  }
  return put(r, c);
}

bool check(ft_run& r, int64_t v, int64_t lo, int64_t hi, int32_t error) {
  // Measuring passes without looking at the value, because the date is blank then and day 0, for
  // one, would be out of range.
  return r.measuring || (v >= lo && v <= hi) || fail(r, error);
}

// A decimal number with W, P and the justification; no sign is written.
bool number(ft_run& r, const ft_dir& d, int64_t v, int32_t p, int64_t largest) {
  if (r.measuring) {
    int64_t m = number_measure(d, p, largest);
    // Digits and padding take one byte each, so the same figure serves for characters and bytes.
    measure(r, m, m);
    return true;
  }
  uint32_t magnitude = static_cast<uint32_t>(v < 0 ? -v : v);
  // Passes on only justification and zero padding, so grouping, "#" or sign flags have no effect
  // on dates. The writer advances the shared count and position itself.
  return zm_fmt_integer(r.loc, magnitude, false, 10, &r.count, r.limit, &r.out, d.width, p,
                        d.flags & (ZM_FMT_LEFT | ZM_FMT_ZERO)) == 0;
}

int32_t width_of(zm_locale* loc, zm_wchar c) { return std::max(0, _zm_wcwidth(loc, c)); }

// Copies the widened text into a vector and releases the original at once, so callers have nothing
// to free. A null string or a failed conversion gives an empty vector.
std::vector<zm_wchar> widen(zm_locale* loc, const unsigned char* s) {
  std::vector<zm_wchar> w;
  if (s == nullptr) return w;
  int32_t n = 0;
  zm_wchar* copy = zm_nc_mbs_widen(loc, s, &n);
  if (copy != nullptr) w.assign(copy, copy + n);
  zm_free(copy);
  return w;
}

// The most a name of the list takes with the padding to W columns.
void name_list_measure(ft_run& r, const ft_dir& d, unsigned char* const* names, int32_t count) {
  // Characters and bytes have separate maxima, since the name with the most characters need not be
  // the one with the most bytes.
  int64_t chars = 0, bytes = 0;
  for (int32_t i = 0; names != nullptr && i < count; ++i) {
    if (names[i] == nullptr) continue;
    std::vector<zm_wchar> w = widen(r.loc, names[i]);
    int32_t width = 0;
    for (zm_wchar c : w) width += width_of(r.loc, c);
    int64_t pad = std::max(0, d.width - width);
    chars = std::max<int64_t>(chars, static_cast<int64_t>(w.size()) + pad);
    bytes = std::max<int64_t>(bytes, std::max(0, _zm_mbsbytes(r.loc, names[i]) - 1) + pad);
  }
  // The width is the least result even if the list is null or empty.
  measure(r, std::max<int64_t>(chars, d.width), std::max<int64_t>(bytes, d.width));
}

// The name writer: P cuts to at most P columns, W pads to W columns.
bool name(ft_run& r, const ft_dir& d, const unsigned char* s) {
  std::vector<zm_wchar> w = widen(r.loc, s);
  int32_t width = 0;
  for (zm_wchar c : w) width += width_of(r.loc, c);
  // A precision of 0 does not cut. Whole characters are dropped from the end, so two characters of
  // two columns each with precision 3 leave one character, 2 columns wide.
  if (d.precision > 0)
    while (!w.empty() && width > d.precision) {
      width -= width_of(r.loc, w.back());
      w.pop_back();
    }
  int32_t pad = std::max(0, d.width - width);
  zm_wchar pad_char = d.zero() ? '0' : ' ';
  // Tested for the whole field, which is why the results of the puts below can be ignored.
  if (static_cast<int64_t>(r.count) + pad + static_cast<int64_t>(w.size()) > r.limit)
    return fail(r, ZM_E_FULL);
  if (!d.left())
    for (int32_t i = 0; i < pad; ++i) put(r, pad_char);
  for (zm_wchar c : w) put(r, c);
  if (d.left())
    for (int32_t i = 0; i < pad; ++i) put(r, pad_char);
  return true;
}

// Declared early because a conversion can expand a further format, which comes back to this loop.
bool run(ft_run& r, const zm_wchar* format);

// A locale or era format run at the current position with the same date.
bool expand(ft_run& r, const zm_wchar* format) {
  // An empty format counts as success and writes nothing.
  if (format == nullptr || format[0] == 0) return true;
  // Stops a format that leads back to itself, such as a date format that contains its own
  // conversion.
  if (r.depth >= ZM_TIME_FORMAT_DEPTH) return fail(r, ZM_E_DIRECTIVE);
  int32_t before = r.count;
  ++r.depth;
  bool ok = run(r, format);
  --r.depth;
  // When writing, a format that is not empty must produce at least one character; otherwise the
  // expansion fails.
  return ok && (r.measuring || r.count > before);
}

// --- Fraction digits -----------------------------------------------------------

// The digit 0 to 5 that may follow "F" sets P and the least W.
bool fraction_digit(ft_run& r, const zm_wchar** pos, ft_dir& d) {
  zm_wchar c = **pos;
  if (c >= '0' && c <= '9') {
    // The digits 6 to 9 are an error and are not left over as literal text.
    if (c > '5') return fail(r, ZM_E_DIRECTIVE);
    d.precision = static_cast<int32_t>(c - '0');
    d.width = std::max(d.width, d.precision);
    // Stepping over the digit keeps the main loop from copying it to the output. Any other
    // character stays where it is.
    ++*pos;
  }
  return true;
}

// Takes the directive by value, because the digit after "F" changes its precision and width.
bool fraction(ft_run& r, ft_dir d, const zm_wchar** pos, int32_t default_p, bool point) {
  if (!fraction_digit(r, pos, d)) return false;
  int32_t p = d.p_or(default_p);
  if (r.measuring) {
    int64_t m = std::max<int64_t>({6, d.width, static_cast<int64_t>(p) + (point ? 1 : 0)});
    measure(r, m, m);
    return true;
  }
  int32_t f = r.tm.fraction;
  if (f < 0 || f > 999999) return fail(r, ZM_E_FRACTION);
  zm_wchar six[6];
  // Filled from the right, so leading zeros are kept: 1234 becomes "001234".
  for (int32_t i = 5; i >= 0; --i, f /= 10) six[i] = static_cast<zm_wchar>('0' + f % 10);
  int32_t length = p + (point ? 1 : 0);
  int32_t pad = std::max(0, d.width - length);
  zm_wchar pad_char = d.zero() ? '0' : ' ';
  if (static_cast<int64_t>(r.count) + pad + length > r.limit) return fail(r, ZM_E_FULL);
  if (!d.left())
    for (int32_t i = 0; i < pad; ++i) put(r, pad_char);
  if (point) put(r, '.');
  // Digits beyond the precision are dropped without rounding, so 123456 with precision 2 gives
  // "12". Beyond six places zeros follow.
  for (int32_t i = 0; i < p; ++i) put(r, i < 6 ? six[i] : '0');
  if (d.left())
    for (int32_t i = 0; i < pad; ++i) put(r, pad_char);
  return true;
}

// --- Plain conversions -----------------------------------------------------------

int32_t full_year(const ft_run& r) { return r.tm.year + 1900; }

bool check_year(ft_run& r) { return check(r, full_year(r), 0, 9999, ZM_E_YEAR); }
// The month counts from 0, and its upper end comes from the locale, so a calendar need not have
// twelve months.
bool check_month(ft_run& r) { return check(r, r.tm.month, 0, r.loc->mon_count - 1, ZM_E_MONTH); }
// The name index is a field of its own, apart from the month number, and is held within both the
// name list and the locale's month count.
bool check_month_name(ft_run& r, int32_t count) {
  return check(r, r.tm.month_name, 0, std::min(count, r.loc->mon_count) - 1, ZM_E_MONTH);
}
bool check_mday(ft_run& r) { return check(r, r.tm.mday, 1, 99, ZM_E_MDAY); }
bool check_hour(ft_run& r) { return check(r, r.tm.hour, 0, 23, ZM_E_HOUR); }
bool check_minute(ft_run& r) { return check(r, r.tm.minute, 0, 59, ZM_E_MINUTE); }
// The upper end 61 admits leap seconds, as the C library's range did.
bool check_second(ft_run& r) { return check(r, r.tm.second, 0, 61, ZM_E_SECOND); }
bool check_weekday(ft_run& r) { return check(r, r.tm.wday, 0, 6, ZM_E_WEEKDAY); }

// Hours 0 and 12 both become 12, and 13 becomes 1.
int32_t hour12(int32_t hour) { return hour % 12 == 0 ? 12 : hour % 12; }

bool weekday_name(ft_run& r, const ft_dir& d, unsigned char* const* names) {
  if (r.measuring) {
    name_list_measure(r, d, names, 7);
    return true;
  }
  // The range check must come first, as the weekday is used as an index right after it.
  return check_weekday(r) && name(r, d, names[r.tm.wday]);
}

bool month_name(ft_run& r, const ft_dir& d, unsigned char* const* names, int32_t count) {
  if (r.measuring) {
    name_list_measure(r, d, names, count);
    return true;
  }
  return check_month_name(r, count) && name(r, d, names[r.tm.month_name]);
}

// Numbers joined by a separator: %D, %R and %T.
bool joined(ft_run& r, const ft_dir& d, const int64_t* values, const int64_t* largest, int32_t n,
            zm_wchar separator) {
  // Width and precision apply to each number and not to the joined text; without a precision each
  // has at least two digits.
  for (int32_t i = 0; i < n; ++i) {
    if (i > 0 && !literal(r, separator)) return false;
    if (!number(r, d, values[i], d.p_or(2), largest[i])) return false;
  }
  return true;
}

// Carries out a conversion without modifier. Range checks stand before the output, so a bad date
// field writes nothing for its directive. The format position is passed on only for "F", which may
// take one more character.
bool plain(ft_run& r, const ft_dir& d, zm_wchar conv, const zm_wchar** pos) {
  zm_locale* loc = r.loc;
  const zm_caltm& t = r.tm;
  switch (conv) {
    case '%':
      return literal(r, '%');
    case 'a':
      return weekday_name(r, d, loc->abday);
    case 'A':
      return weekday_name(r, d, loc->day);
    case 'b':
    case 'h':
      return month_name(r, d, loc->abmon, loc->abmon_count);
    case 'B':
      return month_name(r, d, loc->mon, loc->mon_count);
    case 'c':
      return expand(r, loc->w_d_t_fmt);
    case 'C':
    case 'g':
      // The precision is passed as it is, so the century has no leading zero by default: year 850
      // gives "8".
      return check_year(r) && number(r, d, full_year(r) / 100, d.precision, 99);
    case 'd':
      return check_mday(r) && number(r, d, t.mday, d.p_or(2), 99);
    case 'D': {
      if (!check_month(r) || !check_mday(r) || !check_year(r)) return false;
      const int64_t values[] = {t.month + 1, t.mday, full_year(r) % 100};
      // The largest values are what the measure uses in place of the date.
      const int64_t largest[] = {std::max(1, loc->mon_count), 99, 99};
      return joined(r, d, values, largest, 3, '/');
    }
    case 'e': {
      if (!check_mday(r)) return false;
      // A one-digit day gets a blank in front, so 5 is written " 5". With two digits, or a
      // precision that fills in a zero, the plain number does.
      if (r.measuring || t.mday >= 10 || d.precision >= 2)
        return number(r, d, t.mday, d.precision, 99);
      ft_dir rest = d;
      // The blank put by hand uses up one column of the width.
      if (rest.width > 0) --rest.width;
      return put(r, ' ') && number(r, rest, t.mday, d.precision, 99);
    }
    case 'F':
      return fraction(r, d, pos, 6, false);
    case 'H':
      return check_hour(r) && number(r, d, t.hour, d.p_or(2), 23);
    case 'I':
      return check_hour(r) && number(r, d, hour12(t.hour), d.p_or(2), 12);
    case 'j':
      // The day of the year counts from 0 in the date and from 1 in the text, so 0 is written
      // "001".
      return check(r, t.yday, 0, 365, ZM_E_YDAY) && number(r, d, t.yday + 1, d.p_or(3), 366);
    case 'm':
      return check_month(r) && number(r, d, t.month + 1, d.p_or(2), std::max(1, loc->mon_count));
    case 'M':
      return check_minute(r) && number(r, d, t.minute, d.p_or(2), 59);
    case 'n':
      return literal(r, '\n');
    case 't':
      return literal(r, '\t');
    case 'p': {
      unsigned char* ampm[] = {loc->am_str, loc->pm_str};
      if (r.measuring) {
        name_list_measure(r, d, ampm, 2);
        return true;
      }
      return check_hour(r) && name(r, d, ampm[t.hour < 12 ? 0 : 1]);
    }
    case 'r':
      return expand(r, loc->w_t_fmt_ampm);
    case 'R': {
      if (!check_hour(r) || !check_minute(r)) return false;
      const int64_t values[] = {t.hour, t.minute};
      const int64_t largest[] = {23, 59};
      return joined(r, d, values, largest, 2, ':');
    }
    case 'S':
      return check_second(r) && number(r, d, t.second, d.p_or(2), 61);
    case 'T': {
      // All three parts are checked before the first is written. If several are wrong, the seconds
      // decide which error is reported.
      if (!check_second(r) || !check_minute(r) || !check_hour(r)) return false;
      const int64_t values[] = {t.hour, t.minute, t.second};
      const int64_t largest[] = {23, 59, 61};
      return joined(r, d, values, largest, 3, ':');
    }
    case 'u':
      // Sunday is 0 in the date and 7 in this conversion; the other days keep their number.
      return check_weekday(r) && number(r, d, t.wday == 0 ? 7 : t.wday, d.precision, 7);
    case 'w':
      return check_weekday(r) && number(r, d, t.wday, d.precision, 6);
    case 'x':
      return expand(r, loc->w_d_fmt);
    case 'X':
      return expand(r, loc->w_t_fmt);
    case 'y':
      return number(r, d, full_year(r) % 100, d.p_or(2), 99);
    case 'Y': {
      if (!check_year(r)) return false;
      if (number(r, d, full_year(r), d.p_or(4), 9999)) return true;
      // Lack of room for the year is reported with an error number of its own; other errors stay
      // as they are.
      r.loc->error = r.loc->error == ZM_E_FULL ? ZM_E_NO_YEAR : r.loc->error;
      return false;
    }
  }
  return fail(r, ZM_E_DIRECTIVE);
}

// --- Era conversions ---------------------------------------------------------------

// The era of the working date, or null with error 9.
const zm_era* era_of(ft_run& r) {
  int32_t i = zm_era_find(r.loc, full_year(r), r.tm.month + 1, r.tm.mday);
  if (i < 0) {
    fail(r, ZM_E_BADARG);
    return nullptr;
  }
  return &r.loc->eras[i];
}

// The first field out of range decides the error. The era search that follows takes year, month
// and day.
bool era_checks(ft_run& r) { return check_year(r) && check_month(r) && check_mday(r); }

bool era_name(ft_run& r, const ft_dir& d, bool second) {
  zm_locale* loc = r.loc;
  if (r.measuring) {
    // Any era may apply to a later date, so the names of all eras are gathered and the largest is
    // measured.
    std::vector<unsigned char*> names;
    for (int32_t i = 0; i < loc->era_count; ++i)
      names.push_back(second ? loc->eras[i].era_name2 : loc->eras[i].era_name);
    name_list_measure(r, d, names.data(), static_cast<int32_t>(names.size()));
    return true;
  }
  if (!era_checks(r)) return false;
  const zm_era* era = era_of(r);
  if (era == nullptr) return false;
  const unsigned char* s = second ? era->era_name2 : era->era_name;
  // An era without a name is no error; nothing is written, not even the padding.
  if (s == nullptr || s[0] == 0) return true;
  return name(r, d, s);
}

bool era_year(ft_run& r, const ft_dir& d) {
  // No era year is known when measuring, so the largest 32-bit number, ten digits, is assumed.
  if (r.measuring) return number(r, d, 0, d.p_or(2), INT32_MAX);
  if (!era_checks(r)) return false;
  const zm_era* era = era_of(r);
  if (era == nullptr) return false;
  return number(r, d, zm_era_year(era, full_year(r), r.tm.month + 1, r.tm.mday), d.p_or(2),
                INT32_MAX);
}

// %EY: the era's own format; measured as the largest of all eras' formats.
bool era_format(ft_run& r) {
  zm_locale* loc = r.loc;
  if (r.measuring) {
    // Only one era's format is used for a date, so the measures must not add up. The totals are
    // set aside, each format is measured from 0, and the largest is added back: after 10
    // characters, formats of 4 and 7 give 17.
    int64_t chars = r.chars, bytes = r.bytes, most_chars = 0, most_bytes = 0;
    bool ok = true;
    for (int32_t i = 0; ok && i < loc->era_count; ++i) {
      r.chars = r.bytes = 0;
      ok = expand(r, loc->eras[i].w_era_format);
      most_chars = std::max(most_chars, r.chars);
      most_bytes = std::max(most_bytes, r.bytes);
    }
    r.chars = chars + most_chars;
    r.bytes = bytes + most_bytes;
    return ok;
  }
  const zm_era* era = era_of(r);
  return era != nullptr && expand(r, era->w_era_format);
}

bool era_conversion(ft_run& r, const ft_dir& d, zm_wchar conv) {
  zm_locale* loc = r.loc;
  switch (conv) {
    case 'C':
      return era_name(r, d, false);
    case 'g':
      return era_name(r, d, true);
    case 'y':
      return era_year(r, d);
    case 'Y':
      return era_format(r);
    case 'c':
      return expand(r, loc->w_era_d_t_fmt);
    case 'x':
      return expand(r, loc->w_era_d_fmt);
    case 'X':
      return expand(r, loc->w_era_t_fmt);
  }
  return fail(r, ZM_E_DIRECTIVE);
}

// --- Alternative digits --------------------------------------------------------------

// Characters (or bytes) of the longest alternative digit.
int64_t longest_alt_digit(ft_run& r, bool bytes) {
  // Stays 0 if the locale has no alternative digits; the caller then uses 1.
  int64_t most = 0;
  for (int32_t i = 0; i < r.loc->alt_digit_count; ++i) {
    const unsigned char* s = r.loc->alt_digits[i];
    if (s == nullptr) continue;
    most = std::max<int64_t>(most, bytes ? std::max(0, _zm_mbsbytes(r.loc, s) - 1)
                                         : zm_nc_wcslen(r.loc->w_alt_digits[i]));
  }
  return most;
}

// Bound of one alternative-digit number: P or the digits of the largest
// 32-bit number in base B, each as the longest digit string, and W padding
// characters each at most that long.
void alt_measure(ft_run& r, const ft_dir& d, int32_t p, int32_t numbers) {
  // At least 2, because counting digits in a smaller base would not end.
  int32_t base = std::max(2, r.loc->alt_digit_count);
  int64_t digits = std::max<int64_t>(p, digits_of(INT32_MAX, base));
  for (bool bytes : {false, true}) {
    int64_t a = std::max<int64_t>(1, longest_alt_digit(r, bytes));
    int64_t one = digits * a + static_cast<int64_t>(d.width) * a;
    // Includes the separators between joined numbers. In base 10 with digits of 3 bytes and no
    // width, one number takes at most 10 * 3 = 30 bytes, and three joined ones 92.
    int64_t total = numbers * one + (numbers - 1);
    if (bytes)
      r.bytes += total;
    else
      r.chars += total;
  }
}

int32_t wcs_width(zm_locale* loc, const zm_wchar* s) {
  int32_t w = 0;
  for (; s != nullptr && *s != 0; ++s) w += width_of(loc, *s);
  return w;
}

bool put_wcs(ft_run& r, const zm_wchar* s) {
  for (; s != nullptr && *s != 0; ++s)
    if (!put(r, *s)) return false;
  return true;
}

// A number in base alt_digit_count, each digit as its string.
bool alt_number(ft_run& r, const ft_dir& d, int64_t v, int32_t p, int32_t lead_blanks = 0) {
  zm_locale* loc = r.loc;
  // The number of digit strings is the base, so each remainder is also the index of its string.
  int32_t base = loc->alt_digit_count;
  uint32_t magnitude = static_cast<uint32_t>(v < 0 ? -v : v);
  std::vector<int32_t> digits;
  do {
    digits.push_back(static_cast<int32_t>(magnitude % static_cast<uint32_t>(base)));
    magnitude /= static_cast<uint32_t>(base);
  } while (magnitude != 0);
  while (static_cast<int32_t>(digits.size()) < p) digits.push_back(0);
  // The digits were collected from the lowest up, so zeros appended for the precision become
  // leading ones here.
  std::reverse(digits.begin(), digits.end());
  int32_t w = lead_blanks;
  for (int32_t digit : digits) w += wcs_width(loc, loc->w_alt_digits[digit]);
  // Counted in columns, since a digit string may have several characters or wide ones.
  int32_t missing = std::max(0, d.width - w);
  int32_t zero_width = wcs_width(loc, loc->w_alt_digits[0]);
  int32_t blanks_before = 0, zeros_before = 0, blanks_after = 0;
  // Zero padding uses the locale's zero string and wins over left justification. With 5 columns
  // missing and a zero of 2, two zeros and one blank are written. A zero string without width
  // would divide by 0, so the other branches handle it.
  if (d.zero() && zero_width > 0) {
    zeros_before = missing / zero_width;
    blanks_before = missing % zero_width;
  } else if (d.left()) {
    blanks_after = missing;
  } else {
    blanks_before = missing;
  }
  for (int32_t i = 0; i < blanks_before + lead_blanks; ++i)
    if (!put(r, ' ')) return false;
  for (int32_t i = 0; i < zeros_before; ++i)
    if (!put_wcs(r, loc->w_alt_digits[0])) return false;
  for (int32_t digit : digits)
    if (!put_wcs(r, loc->w_alt_digits[digit])) return false;
  for (int32_t i = 0; i < blanks_after; ++i)
    if (!put(r, ' ')) return false;
  return true;
}

bool alt(ft_run& r, const ft_dir& d, int64_t v, int32_t p) {
  if (r.measuring) {
    alt_measure(r, d, p, 1);
    return true;
  }
  return alt_number(r, d, v, p);
}

bool alt_joined(ft_run& r, const ft_dir& d, const int64_t* values, int32_t n, zm_wchar sep) {
  if (r.measuring) {
    alt_measure(r, d, d.precision, n);
    return true;
  }
  for (int32_t i = 0; i < n; ++i) {
    if (i > 0 && !put(r, sep)) return false;
    // No default precision here, unlike the joined numbers in ordinary digits, so month 3 is
    // written as one digit.
    if (!alt_number(r, d, values[i], d.precision)) return false;
  }
  return true;
}

bool alt_conversion(ft_run& r, const ft_dir& d, zm_wchar conv) {
  const zm_caltm& t = r.tm;
  switch (conv) {
    case 'C':
      return check_year(r) && alt(r, d, full_year(r) / 100, d.precision);
    case 'D': {
      if (!check_month(r) || !check_mday(r) || !check_year(r)) return false;
      const int64_t values[] = {t.month + 1, t.mday, full_year(r) % 100};
      return alt_joined(r, d, values, 3, '/');
    }
    case 'd':
      return check_mday(r) && alt(r, d, t.mday, d.p_or(2));
    case 'e': {
      if (!check_mday(r)) return false;
      if (r.measuring) {
        alt_measure(r, d, d.precision, 1);
        return true;
      }
      int32_t base = r.loc->alt_digit_count;
      // Blanks make up for the digits a short day lacks against 31: in base 10 day 5 gets one, day
      // 12 none. They count towards the width.
      int32_t blanks = std::max(0, digits_of(31, base) - digits_of(t.mday, base));
      return alt_number(r, d, t.mday, d.precision, blanks);
    }
    case 'H':
      return check_hour(r) && alt(r, d, t.hour, d.p_or(2));
    case 'I':
      return check_hour(r) && alt(r, d, hour12(t.hour), d.p_or(2));
    case 'j':
      return check(r, t.yday, 0, 365, ZM_E_YDAY) && alt(r, d, t.yday + 1, d.p_or(3));
    case 'm':
      return check_month(r) && alt(r, d, t.month + 1, d.p_or(2));
    case 'M':
      return check_minute(r) && alt(r, d, t.minute, d.p_or(2));
    case 'R': {
      if (!check_minute(r) || !check_hour(r)) return false;
      const int64_t values[] = {t.hour, t.minute};
      return alt_joined(r, d, values, 2, ':');
    }
    case 'S':
      return check_second(r) && alt(r, d, t.second, d.p_or(2));
    case 'T': {
      if (!check_hour(r) || !check_minute(r) || !check_second(r)) return false;
      const int64_t values[] = {t.hour, t.minute, t.second};
      return alt_joined(r, d, values, 3, ':');
    }
    case 'u':
      return check_weekday(r) && alt(r, d, t.wday == 0 ? 7 : t.wday, d.p_or(2));
    case 'w':
      return check_weekday(r) && alt(r, d, t.wday, d.p_or(2));
    case 'y': {
      if (r.measuring) return alt(r, d, 0, d.p_or(2));
      // Without eras this is the year within the century; with eras it is the year of the era.
      if (r.loc->era_count < 1) return check_year(r) && alt(r, d, full_year(r) % 100, d.p_or(2));
      if (!era_checks(r)) return false;
      const zm_era* era = era_of(r);
      return era != nullptr &&
             alt(r, d, zm_era_year(era, full_year(r), t.month + 1, t.mday), d.p_or(2));
    }
  }
  return fail(r, ZM_E_DIRECTIVE);
}

// --- %i conversions --------------------------------------------------------------------

bool i_conversion(ft_run& r, const ft_dir& d, zm_wchar conv, const zm_wchar** pos) {
  switch (conv) {
    case 'F':
      // Differs from plain "F" in having two digits by default and a leading point.
      return fraction(r, d, pos, 2, true);
    case 'Y':
      return check_year(r) && number(r, d, full_year(r), d.p_or(4), 9999);
    case 'y':
      return number(r, d, full_year(r) % 100, d.p_or(2), 99);
  }
  return fail(r, ZM_E_DIRECTIVE);
}

// --- The loop ---------------------------------------------------------------------------

bool directive(ft_run& r, const zm_wchar** pos) {
  zm_time_directive t{0, -1, 0, 0, 0};
  if (!zm_time_directive_read(r.loc, pos, &t)) return false;
  ft_dir d;
  d.width = t.width;
  d.precision = t.precision;
  d.flags = t.flags;
  switch (t.modifier) {
    case 'E':
      return era_conversion(r, d, t.conversion);
    case 'O':
      return alt_conversion(r, d, t.conversion);
    case 'i':
      return i_conversion(r, d, t.conversion, pos);
  }
  return plain(r, d, t.conversion, pos);
}

bool run(ft_run& r, const zm_wchar* format) {
  // The step is left out of the loop header because both branches advance p themselves, a
  // directive by as much as it reads.
  for (const zm_wchar* p = format; *p != 0;) {
    if (*p != '%') {
      if (!literal(r, *p++)) return false;
      continue;
    }
    ++p;
    if (!directive(r, &p)) return false;
  }
  return true;
}
}  // namespace

// Writes the date and returns its length without the closing 0, or 0 on failure. If chars or bytes
// is given, it only measures and returns 0, whether or not the measuring succeeded.
int32_t zm_ftime_engine(zm_locale* loc, zm_wchar* out, int32_t size, const zm_wchar* format,
                        const zm_caltm* date, int32_t* chars, int32_t* bytes) {
  // One place of size is held back for the closing 0.
  ft_run r{loc, out, 0, size - 1, chars != nullptr || bytes != nullptr, 0, 0, {}, 0};
  if (format == nullptr) {
    zm_set_error(loc, ZM_E_NOFORMAT);
    return 0;
  }
  // The measure reads no value of the date, so it needs no calendar
  // conversion (which an all-zero date would fail).
  if (r.measuring)
    r.tm = {};
  else if (loc->calendar != 1 && _zm_cal_gregorian_to_local(loc, date, &r.tm) != 0)
    return 0;
  else if (loc->calendar == 1)
    r.tm = *date;
  bool ok = run(r, format);
  if (r.measuring) {
    auto clamp = [](int64_t v) { return static_cast<int32_t>(std::min<int64_t>(v, INT32_MAX)); };
    // The measure is added to what the caller's variable holds, so it must be set beforehand, and
    // several formats can be summed. Sums beyond INT32_MAX stop at that value.
    if (chars != nullptr) *chars = clamp(*chars + r.chars);
    if (bytes != nullptr) *bytes = clamp(*bytes + r.bytes);
    return 0;
  }
  if (!ok) return 0;
  // The puts already stay below size, so this matters when nothing was written: with size 0 an
  // empty format has no room for its closing 0.
  if (r.count + 1 > size) {
    zm_set_error(loc, ZM_E_FULL);
    return 0;
  }
  *r.out = 0;
  return r.count;
}
