// The time parsing engine: walks a strptime-like format and the input
// together and fills the parse state.
#include "locale/zm_fmt.h"
#include "locale/zm_internal.h"
#include "locale/zm_num_chars.h"
#include "locale/zm_time_fmt.h"

namespace {
// The fixed expansions of %D, %R and %T. They go through run() like a locale's own format, so
// their parts get the same blank skipping, range checks and state flags as directives written out
// one by one. The closing 0 is what ends that loop.
const zm_wchar kDateFormat[] = {'%', 'm', '/', '%', 'd', '/', '%', 'y', 0};
const zm_wchar kHourMinute[] = {'%', 'H', ':', '%', 'M', 0};
const zm_wchar kTimeFormat[] = {'%', 'H', ':', '%', 'M', ':', '%', 'S', 0};

// What one parse carries from call to call. st is the caller's state, or a scratch copy while
// era_format() tries an era, and depth counts the sub-formats now open.
struct pt_run {
  zm_locale* loc;
  zm_ptime_state* st;
  int mode;
  int32_t depth;
};

struct pt_dir {
  int32_t width = 0;  // most columns; 0 none
  int32_t precision = 1;
  int32_t flags = 0;
};

// Sets the error and hands back the null pointer that means failure throughout the engine, so a
// caller can do both in one return.
const zm_wchar* fail(pt_run& r, int32_t error) {
  zm_set_error(r.loc, error);
  return nullptr;
}

bool is_digit(zm_locale* loc, zm_wchar c) { return zm_fmt_is_digit(loc, c); }

const zm_wchar* skip_blanks(zm_locale* loc, const zm_wchar* p) {
  while (zm_nc_is_blank(loc, *p)) ++p;
  return p;
}

// A later year directive overwrites the kind of an earlier one, so the last one read picks the
// rule by which the year is completed.
void set_year_kind(pt_run& r, int32_t kind) { r.st->year_kind = kind; }

// A decimal number of at least P digits within W columns; stores it into
// *field when in range.
const zm_wchar* number(pt_run& r, const zm_wchar* in, const pt_dir& d, int32_t read_error,
                       int64_t lo, int64_t hi, int32_t range_error, int32_t* field,
                       int32_t adjust = 0) {
  // The sum is taken in 64 bits, so a large magnitude ends as a range error and does not wrap. The
  // bounds apply after adjust: %m passes -1 with bounds 0 to 11 in a twelve-month locale, so "12"
  // gives 11 and passes, while "13" gives 12 and "0" gives -1, and both fail. A minus sign counts
  // as a read error, and *field is written only on success.
  uint32_t magnitude = 0;
  bool negative = false;
  if (zm_scan_integer(r.loc, &magnitude, &negative, 10, &in, d.width, d.precision) != 0 || negative)
    return fail(r, read_error);
  int64_t v = static_cast<int64_t>(magnitude) + adjust;
  if (v < lo || v > hi) return fail(r, range_error);
  *field = static_cast<int32_t>(v);
  return in;
}

// A name of the first or, failing that, the second trie.
const zm_wchar* name(pt_run& r, const zm_wchar* in, const zm_trie_node* first,
                     const zm_trie_node* second, int32_t error, int32_t* field) {
  // Callers pass the full names first, so "March" is read whole and not cut short after an
  // abbreviation "Mar".
  int32_t length = 0, index = 0;
  if (zm_trie_match(r.loc, first, in, &length, &index) != 0 &&
      zm_trie_match(r.loc, second, in, &length, &index) != 0)
    return fail(r, error);
  *field = index;
  return in + length;
}

// Fraction digits: up to W of them, the first six making millionths.
const zm_wchar* fraction(pt_run& r, const zm_wchar* in, pt_dir d, const zm_wchar** format) {
  zm_wchar c = **format;
  // The digit stands after the conversion letter, as in %F3, so it is taken from the format here
  // and stepped over; otherwise run() would treat it as a literal. It sets the precision and
  // raises a smaller width to match: %F3 on "1234" reads just "123". A width that is already
  // larger stays.
  if (c >= '0' && c <= '9') {
    if (c > '5') return fail(r, ZM_E_DIRECTIVE);
    d.precision = static_cast<int32_t>(c - '0');
    if (d.width < d.precision) d.width = d.precision;
    ++*format;
  }
  int32_t digits = 0, value = 0;
  while ((d.width <= 0 || digits < d.width) && is_digit(r.loc, *in)) {
    // Digits after the sixth are read but dropped, without rounding, which also keeps value within
    // 32 bits: "1234567" gives 123456.
    if (digits < 6) value = value * 10 + static_cast<int32_t>(*in - '0');
    ++digits;
    ++in;
  }
  // At least one digit is needed even when the precision is 0.
  if (digits == 0 || digits < d.precision) return fail(r, ZM_E_NO_FRACTION);
  // Scales a short fraction up to millionths: "25" is multiplied by ten four times and gives
  // 250000.
  for (int32_t i = digits; i < 6; ++i) value *= 10;
  r.st->fraction = value;
  r.st->seen |= ZM_SEEN_FRACTION;
  return in;
}

const zm_wchar* run(pt_run& r, const zm_wchar* in, const zm_wchar* format);

// A locale or fixed format from the current position; a missing one fails
// without an error number of its own.
const zm_wchar* sub_format(pt_run& r, const zm_wchar* in, const zm_wchar* format) {
  if (format == nullptr) return nullptr;
  // A locale's format may name itself, directly or through another one, such as a date format that
  // contains %x. The depth limit ends such a loop with an error.
  if (r.depth >= ZM_TIME_FORMAT_DEPTH) return fail(r, ZM_E_DIRECTIVE);
  ++r.depth;
  const zm_wchar* end = run(r, in, format);
  --r.depth;
  return end;
}

// An alternative-digit number: white space and digits within W columns.
const zm_wchar* alt_number(pt_run& r, const zm_wchar* in, const pt_dir& d, int32_t* value) {
  zm_locale* loc = r.loc;
  // Without a width the column count is practically unlimited. Leading white space uses up a
  // column only where the character has a display width.
  int64_t columns = d.width > 0 ? d.width : INT32_MAX;
  while (zm_nc_is_space(loc, *in) && columns > 0) columns -= _zm_wcwidth(loc, *in++) > 0 ? 1 : 0;
  int64_t v = 0;
  int32_t digits = 0;
  while (columns > 0) {
    int32_t length = 0, index = 0;
    // An empty match also ends the number, since it would count a digit without moving through the
    // input.
    if (zm_trie_match(loc, loc->alt_digit_trie, in, &length, &index) != 0 || length == 0) break;
    // The digits are positional in base alt_digit_count. With ten of them, a name for 1 followed
    // by a name for 2 gives 1 * 10 + 2 = 12. Each digit costs one column, however many characters
    // its name has.
    v = v * loc->alt_digit_count + index;
    // Checked after each digit, so the next multiplication starts from a value that fits 32 bits.
    // The null return sets no error; alt_field() supplies the one that suits the field.
    if (v > INT32_MAX) return nullptr;
    in += length;
    ++digits;
    --columns;
  }
  if (digits == 0 || digits < d.precision) return nullptr;
  *value = static_cast<int32_t>(v);
  return in;
}

const zm_wchar* alt_field(pt_run& r, const zm_wchar* in, const pt_dir& d, int32_t read_error,
                          int64_t lo, int64_t hi, int32_t range_error, int32_t* field,
                          int32_t adjust = 0) {
  // The counterpart of number() for alternative digits, with the same order: adjust first, then
  // check the bounds, and store only a value in range.
  int32_t v = 0;
  const zm_wchar* end = alt_number(r, in, d, &v);
  if (end == nullptr) return fail(r, read_error);
  int64_t value = static_cast<int64_t>(v) + adjust;
  if (value < lo || value > hi) return fail(r, range_error);
  *field = static_cast<int32_t>(value);
  return end;
}

// The number and the name of a month exclude each other, so the later directive wins. "%B %m" on
// "March 05" must end as May; in a Gregorian locale complete_month() looks at the name first and
// would choose March if its flag were left set.
void month_number_read(zm_ptime_state* st) {
  st->seen = (st->seen | ZM_SEEN_MONTH) & ~ZM_SEEN_MONTH_NAME;
}
void month_name_read(zm_ptime_state* st) {
  st->seen = (st->seen | ZM_SEEN_MONTH_NAME) & ~ZM_SEEN_MONTH;
}

// Conversions without a modifier. A case stores its value and raises the seen flag only after a
// successful read, because completion goes by the flags to tell a value that was read from a zero
// that was not. The format is passed along for the digit that may follow %F.
const zm_wchar* plain(pt_run& r, const zm_wchar* in, const pt_dir& d, zm_wchar conv,
                      const zm_wchar** format) {
  zm_locale* loc = r.loc;
  zm_ptime_state* st = r.st;
  const zm_wchar* end = nullptr;
  switch (conv) {
    case '%':
      return *in == '%' ? in + 1 : fail(r, ZM_E_DIRECTIVE);
    case 'a':
    case 'A':
      end = name(r, in, loc->day_trie, loc->abday_trie, ZM_E_NO_WEEKDAY, &st->weekday);
      if (end != nullptr) st->seen |= ZM_SEEN_WEEKDAY;
      return end;
    case 'b':
    case 'B':
    case 'h':
      end = name(r, in, loc->mon_trie, loc->abmon_trie, ZM_E_MONTH_NAME, &st->month_name);
      if (end != nullptr) month_name_read(st);
      return end;
    case 'c':
      return sub_format(r, in, loc->w_d_t_fmt);
    case 'C':
    case 'g':
      end = number(r, in, d, ZM_E_NO_YEAR, 0, 99, ZM_E_YEAR, &st->century);
      // A century marks the year as made of two parts; %y does the same, so the two can come in
      // either order.
      if (end != nullptr) {
        st->seen |= ZM_SEEN_CENTURY;
        set_year_kind(r, ZM_YEAR_CENTURY);
      }
      return end;
    case 'd':
    case 'e':
      end = number(r, in, d, ZM_E_NO_MDAY, 1, 31, ZM_E_MDAY, &st->mday);
      if (end != nullptr) st->seen |= ZM_SEEN_MDAY;
      return end;
    case 'D':
      return sub_format(r, in, kDateFormat);
    case 'F':
      return fraction(r, in, d, format);
    case 'H':
      end = number(r, in, d, ZM_E_NO_HOUR, 0, 23, ZM_E_HOUR, &st->hour24);
      if (end != nullptr) {
        st->seen |= ZM_SEEN_HOUR24;
        // The last hour directive decides which of hour24 and hour12 completion uses.
        st->hour_kind = ZM_HOUR_24;
      }
      return end;
    case 'I':
      end = number(r, in, d, ZM_E_NO_HOUR, 1, 12, ZM_E_HOUR, &st->hour12);
      if (end != nullptr) {
        st->seen |= ZM_SEEN_HOUR12;
        st->hour_kind = ZM_HOUR_12;
      }
      return end;
    case 'j':
      // The day of the year counts from 0 in the state: "001" is stored as 0 and "366" as 365,
      // while "367" is out of range.
      end = number(r, in, d, ZM_E_YDAY, 0, 365, ZM_E_YDAY, &st->yday, -1);
      if (end != nullptr) st->seen |= ZM_SEEN_YDAY;
      return end;
    case 'm':
      // The upper bound follows the locale's month count, as some calendars have more than twelve
      // month names.
      end = number(r, in, d, ZM_E_NO_MONTH, 0, loc->mon_count - 1, ZM_E_MONTH, &st->month, -1);
      if (end != nullptr) month_number_read(st);
      return end;
    case 'M':
      end = number(r, in, d, ZM_E_NO_MINUTE, 0, 59, ZM_E_MINUTE, &st->minute);
      if (end != nullptr) st->seen |= ZM_SEEN_MINUTE;
      return end;
    case 'n':
    case 't':
      // One white space character is required and all that follow are taken too, so a second %n or
      // %t directly after the first finds none left and fails.
      if (!zm_nc_is_space(loc, *in)) return fail(r, ZM_E_LITERAL);
      while (zm_nc_is_space(loc, *in)) ++in;
      return in;
    case 'p': {
      // The index goes to a local first, so that st->ampm is never given a value other than 0 or
      // 1.
      int32_t index = 0;
      end = name(r, in, loc->ampm_trie, nullptr, ZM_E_LITERAL, &index);
      if (end == nullptr) return nullptr;
      if (index != 0 && index != 1) return fail(r, ZM_E_BADARG);
      st->ampm = index;
      st->seen |= ZM_SEEN_AMPM;
      st->hour_kind = ZM_HOUR_12;
      return end;
    }
    case 'r':
      end = sub_format(r, in, loc->w_t_fmt_ampm);
      // Any failure within the sub-format, be it a missing format or a bad hour, is raised as
      // ZM_E_DIRECTIVE.
      return end != nullptr ? end : fail(r, ZM_E_DIRECTIVE);
    case 'R':
      return sub_format(r, in, kHourMinute);
    case 'S':
      // The bound of 61 leaves room for leap seconds.
      end = number(r, in, d, ZM_E_NO_SECOND, 0, 61, ZM_E_SECOND, &st->second);
      if (end != nullptr) st->seen |= ZM_SEEN_SECOND;
      return end;
    case 'T':
      return sub_format(r, in, kTimeFormat);
    case 'u':
      end = number(r, in, d, ZM_E_NO_WEEKDAY, 1, 7, ZM_E_WEEKDAY, &st->weekday);
      if (end != nullptr) {
        // Turns 1 to 7 with Sunday last into 0 to 6 with Sunday first, the numbering %w uses: 7
        // becomes 0.
        st->weekday %= 7;
        st->seen |= ZM_SEEN_WEEKDAY;
      }
      return end;
    case 'w':
      end = number(r, in, d, ZM_E_NO_WEEKDAY, 0, 6, ZM_E_BADARG, &st->weekday);
      if (end != nullptr) st->seen |= ZM_SEEN_WEEKDAY;
      return end;
    case 'x':
      return sub_format(r, in, loc->w_d_fmt);
    case 'X':
      return sub_format(r, in, loc->w_t_fmt);
    case 'y':
      end = number(r, in, d, ZM_E_NO_YEAR, 0, 99, ZM_E_BADARG, &st->year2);
      if (end != nullptr) {
        st->seen |= ZM_SEEN_YEAR2;
        set_year_kind(r, ZM_YEAR_CENTURY);
      }
      return end;
    case 'Y':
      end = number(r, in, d, ZM_E_NO_YEAR, 0, 9999, ZM_E_BADARG, &st->full_year);
      if (end != nullptr) {
        // The bounds above apply to the year as written, so 1900 is taken off only afterwards:
        // "1999" is stored as 99 and "0099" as -1801.
        st->full_year -= 1900;
        st->seen |= ZM_SEEN_YEAR;
        set_year_kind(r, ZM_YEAR_FULL);
      }
      return end;
  }
  return fail(r, ZM_E_DIRECTIVE);
}

// %EY: the first era whose own format matches the input.
const zm_wchar* era_format(pt_run& r, const zm_wchar* in) {
  zm_locale* loc = r.loc;
  for (int32_t i = 0; i < loc->era_count; ++i) {
    // Each era is tried on a copy, so fields set by a format that fails halfway do not reach the
    // real state. The copy starts from what was read so far, and the depth goes along so that
    // nesting stays limited.
    zm_ptime_state scratch = *r.st;
    pt_run trial{loc, &scratch, r.mode, r.depth};
    const zm_wchar* end = sub_format(trial, in, loc->eras[i].w_era_format);
    if (end != nullptr) {
      *r.st = scratch;
      return end;
    }
  }
  return fail(r, ZM_E_ERA);
}

const zm_wchar* era_conversion(pt_run& r, const zm_wchar* in, const pt_dir& d, zm_wchar conv) {
  zm_locale* loc = r.loc;
  zm_ptime_state* st = r.st;
  // Set before the sub-formats run, so that a year directive inside one of them can still choose
  // another kind.
  set_year_kind(r, ZM_YEAR_ERA);
  const zm_wchar* end = nullptr;
  switch (conv) {
    case 'C':
    case 'g':
      // The index found is later used by era_rule() as an index into loc->eras, so the name tries
      // must number the eras in that order.
      end = name(r, in, loc->era_name_trie, loc->era_name2_trie, ZM_E_ERA, &st->era_index);
      if (end != nullptr) st->seen |= ZM_SEEN_ERA_NAME;
      return end;
    case 'y':
      end = number(r, in, d, ZM_E_NO_YEAR, 0, INT32_MAX, ZM_E_NO_YEAR, &st->era_year);
      if (end != nullptr) st->seen |= ZM_SEEN_ERA_YEAR;
      return end;
    case 'Y':
      return era_format(r, in);
    case 'c':
      return sub_format(r, in, loc->w_era_d_t_fmt);
    case 'x':
      return sub_format(r, in, loc->w_era_d_fmt);
    case 'X':
      return sub_format(r, in, loc->w_era_t_fmt);
  }
  return fail(r, ZM_E_DIRECTIVE);
}

const zm_wchar* alt_conversion(pt_run& r, const zm_wchar* in, const pt_dir& d, zm_wchar conv) {
  zm_locale* loc = r.loc;
  zm_ptime_state* st = r.st;
  const zm_wchar* end = nullptr;
  switch (conv) {
    case 'H':
      end = alt_field(r, in, d, ZM_E_NO_HOUR, 0, 23, ZM_E_HOUR, &st->hour24);
      if (end != nullptr) {
        st->seen |= ZM_SEEN_HOUR24;
        st->hour_kind = ZM_HOUR_24;
      }
      return end;
    case 'I':
      end = alt_field(r, in, d, ZM_E_NO_HOUR, 1, 12, ZM_E_HOUR, &st->hour12);
      if (end != nullptr) {
        st->seen |= ZM_SEEN_HOUR12;
        st->hour_kind = ZM_HOUR_12;
      }
      return end;
    case 'M':
      end = alt_field(r, in, d, ZM_E_NO_MINUTE, 0, 59, ZM_E_MINUTE, &st->minute);
      if (end != nullptr) st->seen |= ZM_SEEN_MINUTE;
      return end;
    case 'S':
      end = alt_field(r, in, d, ZM_E_NO_SECOND, 0, 61, ZM_E_SECOND, &st->second);
      if (end != nullptr) st->seen |= ZM_SEEN_SECOND;
      return end;
    case 'd':
    case 'e':
      end = alt_field(r, in, d, ZM_E_NO_MDAY, 1, 31, ZM_E_MDAY, &st->mday);
      if (end != nullptr) st->seen |= ZM_SEEN_MDAY;
      return end;
    case 'm':
      end = alt_field(r, in, d, ZM_E_NO_MONTH, 0, loc->mon_count - 1, ZM_E_MONTH, &st->month, -1);
      if (end != nullptr) month_number_read(st);
      return end;
    case 'w':
      end = alt_field(r, in, d, ZM_E_NO_WEEKDAY, 0, 6, ZM_E_WEEKDAY, &st->weekday);
      if (end != nullptr) st->seen |= ZM_SEEN_WEEKDAY;
      return end;
    case 'y': {
      // In a locale with eras %Oy counts years of an era; in others it is a year within a century.
      // Field, flag and kind must all follow the same choice.
      bool eras = loc->era_count > 0;
      end = alt_field(r, in, d, ZM_E_NO_YEAR, 0, INT32_MAX, ZM_E_NO_YEAR,
                      eras ? &st->era_year : &st->year2);
      if (end == nullptr) return nullptr;
      st->seen |= eras ? ZM_SEEN_ERA_YEAR : ZM_SEEN_YEAR2;
      set_year_kind(r, eras ? ZM_YEAR_ERA : ZM_YEAR_CENTURY);
      return end;
    }
  }
  return fail(r, ZM_E_DIRECTIVE);
}

// %iY and %iy: one to four digits; two or fewer make a two-digit year.
const zm_wchar* i_year(pt_run& r, const zm_wchar* in) {
  int32_t digits = 0, value = 0;
  while (digits < 4 && is_digit(r.loc, *in)) {
    value = value * 10 + static_cast<int32_t>(*in++ - '0');
    ++digits;
  }
  if (digits == 0) return fail(r, ZM_E_NO_YEAR);
  zm_ptime_state* st = r.st;
  // The number of digits decides, not the value: "99" is a year whose century must still be found,
  // while "0099" is the full year 99. Four digits at most keep value far from overflow.
  if (digits <= 2) {
    st->year2 = value;
    st->seen |= ZM_SEEN_YEAR2;
    set_year_kind(r, ZM_YEAR_CENTURY);
  } else {
    st->full_year = value - 1900;
    st->seen |= ZM_SEEN_YEAR;
    set_year_kind(r, ZM_YEAR_FULL);
  }
  return in;
}

const zm_wchar* i_conversion(pt_run& r, const zm_wchar* in, const pt_dir& d, zm_wchar conv,
                             const zm_wchar** format) {
  switch (conv) {
    case 'F':
      // A bad digit after %iF is an error in the format and is reported ahead of the missing
      // point. If the point is there, fraction() makes the same check.
      if (*in != '.') {
        zm_wchar c = **format;
        return fail(r, c >= '6' && c <= '9' ? ZM_E_DIRECTIVE : ZM_E_NO_POINT);
      }
      return fraction(r, in + 1, d, format);
    case 'Y':
    case 'y':
      return i_year(r, in);
  }
  return fail(r, ZM_E_DIRECTIVE);
}

// Reads one directive and sends it on by its modifier. The reader moves the format past the
// conversion letter, where fraction() looks for its digit.
const zm_wchar* directive(pt_run& r, const zm_wchar* in, const zm_wchar** format) {
  zm_time_directive t{0, -1, 0, 0, 0};
  if (!zm_time_directive_read(r.loc, format, &t)) return nullptr;
  pt_dir d;
  d.width = t.width;
  d.precision = t.precision < 0 ? 1 : t.precision;
  d.flags = t.flags;
  switch (t.modifier) {
    case 'E':
      return era_conversion(r, in, d, t.conversion);
    case 'O':
      return alt_conversion(r, in, d, t.conversion);
    case 'i':
      return i_conversion(r, in, d, t.conversion, format);
  }
  return plain(r, in, d, t.conversion, format);
}

const zm_wchar* run(pt_run& r, const zm_wchar* in, const zm_wchar* format) {
  zm_locale* loc = r.loc;
  const zm_wchar* f = format;
  while (*f != 0) {
    if (zm_nc_is_blank(loc, *f)) {
      ++f;
      in = skip_blanks(loc, in);
      while (zm_nc_is_blank(loc, *f)) ++f;
      // Blanks in the format match any number of blanks in the input, even none. At the end or
      // before a directive nothing more is due; a literal falls through to the comparison.
      if (*f == 0 || *f == '%') continue;
    }
    if (*f != '%') {
      in = skip_blanks(loc, in);
      // Blanks before a literal are optional, so "%d-%m" accepts "7 - 3". At the end of the input
      // the 0 differs from any literal, so the position never passes the terminator here.
      if (*in != *f) return fail(r, ZM_E_LITERAL);
      ++in;
      ++f;
      continue;
    }
    ++f;
    in = directive(r, in, &f);
    if (in == nullptr) return nullptr;
  }
  // Input left over is no error; the caller learns from the result where reading stopped.
  return in;
}
}  // namespace

const zm_wchar* zm_ptime_engine(zm_locale* loc, const zm_wchar* input, const zm_wchar* format,
                                zm_ptime_state* state, int mode) {
  // Only the format is checked here; loc, input and state must be valid. The state must start
  // zeroed, since directives add flags to it.
  if (format == nullptr) {
    zm_set_error(loc, ZM_E_NOFORMAT);
    return nullptr;
  }
  pt_run r{loc, state, mode, 0};
  return run(r, input, format);
}
