/*
 * Checks how DATETIME and INTERVAL values are read, stored, written, extended and converted, with
 * tables of fixed cases and with random values. The random tests fill the units of a layout, store
 * them as a decimal, pass that decimal through the library, and compare the outcome with one
 * worked out here. Their generators have constant seeds, so a failing trial can be repeated.
 * Several calls report only through the library status, which therefore has to be read before
 * another call can change it. Extension also takes missing leading units from the clock, so its
 * expected texts depend on the date that is set.
 */
#include <algorithm>
#include <cstring>
#include <random>
#include <string>

#include "values/date_testing.h"
#include "values/datetime_internal.h"

using namespace date_test;

namespace {

class DatetimeValue : public DateTest {};

TEST_F(DatetimeValue, ReadsAndWritesTextForms) {
  // A row may expect both an error and a written text. "2023-02-29" fails the range check only
  // after its digits are stored, so they can still be written, while errors of width, missing
  // digits or trailing text come earlier and leave a null.
  struct Case {
    bool interval;
    int q;
    // The number of year digits matters: "24" and "0" are expanded to 2024 and 2000, but "024" has
    // three digits and stays the year 24, written 0024.
    const char* text;
    int expected;
    const char* written;  // null: the result stays null
  } cases[] = {
      {false, DTQ_YEAR_TO_SECOND, "2024-01-15 10:30:45", 0, "2024-01-15 10:30:45"},
      {false, DTQ_YEAR_TO_SECOND, "  2024-1-5 9:05:00  ", 0, "2024-01-05 09:05:00"},
      {false, DTQ_YEAR_TO_SECOND, "24-01-15 10:30:45", 0, "2024-01-15 10:30:45"},
      {false, DTQ_YEAR_TO_SECOND, "2024-01-15  10:30:45", 0, "2024-01-15 10:30:45"},
      {false, DTQ_YEAR_TO_SECOND, "2024-01-15", DT_E_NODIGIT, nullptr},
      {false, DTQ_YEAR_TO_SECOND, "2024-01-15 10:30:45.5", DT_E_EXTRA, nullptr},
      {false, DTQ_YEAR_TO_SECOND, "2024-01-15 10:30:45x", DT_E_EXTRA, nullptr},
      {false, DTQ_YEAR_TO_SECOND, "2024-01-15 10:3045", DT_E_RANGE, nullptr},
      {false, DTQ_YEAR_TO_FRACTION3, "2024-01-15 10:30:45", DT_E_NODIGIT, nullptr},
      {false, DTQ_YEAR_TO_FRACTION3, "2024-01-15 10:30:45.", 0, "2024-01-15 10:30:45.000"},
      {false, DTQ_YEAR_TO_FRACTION3, "2024-01-15 10:30:45.12", 0, "2024-01-15 10:30:45.120"},
      {false, DTQ_YEAR_TO_FRACTION3, "2024-01-15 10:30:45.12345", DT_E_EXTRA, nullptr},
      {false, DTQ_YEAR_TO_DAY, "2024-02-29", 0, "2024-02-29"},
      {false, DTQ_YEAR_TO_DAY, "2023-02-29", DT_E_RANGE, "2023-02-29"},
      {false, DTQ_YEAR_TO_DAY, "2024-04-31", DT_E_RANGE, "2024-04-31"},
      {false, DTQ_YEAR_TO_DAY, "12345-01-01", DT_E_WIDTH, nullptr},
      {false, DTQ_YEAR_TO_DAY, "024-01-01", 0, "0024-01-01"},
      {false, DTQ_YEAR_TO_DAY, "0-01-01", 0, "2000-01-01"},
      {false, DTQ_YEAR_TO_DAY, "2024-13-01", DT_E_RANGE, "2024-13-01"},
      {false, DTQ_YEAR_TO_DAY, "", 0, nullptr},
      {false, DTQ_YEAR_TO_DAY, " \t\n", 0, nullptr},
      {false, standard(DT_MONTH, DT_DAY), "02-29", 0, "02-29"},
      {false, standard(DT_DAY, DT_DAY), "31", 0, "31"},
      {false, standard(DT_DAY, DT_DAY), "32", DT_E_RANGE, "32"},
      {false, standard(DT_HOUR, DT_MINUTE), "10:30", 0, "10:30"},
      {false, standard(DT_HOUR, DT_MINUTE), "24:00", DT_E_RANGE, "24:00"},
      {false, standard(DT_FRACTION, 13), ".5", 0, ".500"},
      {false, standard(DT_FRACTION, 13), "0.5", 0, ".500"},
      {false, standard(DT_FRACTION, 13), "1.5", DT_E_RANGE, nullptr},
      {false, standard(DT_FRACTION, 13), "5", DT_E_NO_POINT, nullptr},
      {true, interval_q(3, DT_DAY, DT_HOUR), "5 07", 0, "   5 07"},
      {true, interval_q(3, DT_DAY, DT_HOUR), "-5 07", 0, "  -5 07"},
      {true, interval_q(3, DT_DAY, DT_HOUR), "-  5 7", 0, "  -5 07"},
      {true, interval_q(3, DT_DAY, DT_HOUR), "123 23", 0, " 123 23"},
      {true, interval_q(3, DT_DAY, DT_HOUR), "-123 23", 0, "-123 23"},
      {true, interval_q(3, DT_DAY, DT_HOUR), "-0 00", 0, "   0 00"},
      {true, interval_q(3, DT_DAY, DT_HOUR), "1234 00", DT_E_WIDTH, nullptr},
      {true, interval_q(3, DT_DAY, DT_HOUR), "5 24", DT_E_RANGE, "   5 24"},
      {true, interval_q(3, DT_DAY, DT_HOUR), "-", 0, nullptr},
      {true, interval_q(3, DT_DAY, DT_HOUR), "", 0, nullptr},
      {true, DTQ_DAY9_TO_SECOND, "1 12:00:00", 0, "         1 12:00:00"},
      {true, interval_q(4, DT_YEAR, DT_MONTH), "3-11", 0, "    3-11"},
      {true, interval_q(4, DT_YEAR, DT_MONTH), "3-12", DT_E_RANGE, "    3-12"},
      {true, interval_q(2, DT_HOUR, DT_SECOND), "99:59:59", 0, " 99:59:59"},
      {true, interval_q(2, DT_MINUTE, 13), "5:06.789", 0, "  5:06.789"},
  };
  for (const auto& c : cases) {
    // Left without a value on purpose of the null check below: a null can only come from the parse
    // call itself.
    decimal_value d;
    int rc = c.interval ? interval_parse(c.text, &d, c.q) : datetime_parse(c.text, &d, c.q);
    EXPECT_EQ(rc, c.expected) << c.text;
    if (!c.written) {
      EXPECT_TRUE(decimal_is_null(&d)) << c.text;
      continue;
    }
    // An interval's text has one more position than its digits and separators, for the sign, which
    // is why even positive rows begin with a blank.
    EXPECT_EQ(c.interval ? iv_text(d, c.q) : dt_text(d, c.q), c.written) << c.text;
  }
}

// The stored number is the units' digits in a row, with the seconds ending at the decimal point.
// Units after the last one count as zeros, so HOUR TO MINUTE "10:30" is 103000 and the interval "5
// 07" of days and hours is 5, 07, 00, 00, or 5070000.
TEST_F(DatetimeValue, HoldsTheDigitsOfItsUnits) {
  struct Case {
    bool interval;
    int q;
    const char* text;
    const char* digits;
  } cases[] = {
      {false, DTQ_YEAR_TO_FRACTION3, "2024-01-15 10:30:45.123", "20240115103045.123"},
      {false, DTQ_YEAR_TO_DAY, "2024-01-15", "20240115000000"},
      {false, standard(DT_HOUR, DT_MINUTE), "10:30", "103000"},
      {true, interval_q(3, DT_DAY, DT_HOUR), "5 07", "5070000"},
      {false, standard(DT_FRACTION, 13), ".123", "0.123"},
  };
  for (const auto& c : cases) {
    decimal_value d, expected;
    int rc = c.interval ? interval_parse(c.text, &d, c.q) : datetime_parse(c.text, &d, c.q);
    ASSERT_EQ(rc, 0) << c.text;
    // text_to_decimal uses the thread's decimal separator, so the rows with a fraction need that
    // separator to be a point.
    ASSERT_EQ(text_to_decimal(c.digits, static_cast<int>(std::strlen(c.digits)), &expected), 0);
    // A null on either side compares as -2, so 0 also shows that both numbers are present.
    EXPECT_EQ(decimal_compare(&d, &expected), 0) << c.text;
  }
  char out[80];
  decimal_value any{};
  // The qualifier is tested before the value is looked at, so the contents of any play no part.
  EXPECT_EQ(datetime_to_text(&any, 0, out, sizeof out), DT_E_QUALIFIER);
  decimal_value null_value;
  decimal_set_null(&null_value);
  EXPECT_EQ(datetime_to_text(&null_value, DTQ_YEAR_TO_SECOND, out, sizeof out), 0);
  EXPECT_STREQ(out, "");
  decimal_value d;
  ASSERT_EQ(datetime_parse("2024-01-15 10:30:45", &d, DTQ_YEAR_TO_SECOND), 0);
  // The text has 19 characters and needs 20 bytes with its terminator, so this buffer is one byte
  // short. The call must then leave an empty string and not a cut text.
  char small[19];
  EXPECT_EQ(datetime_to_text(&d, DTQ_YEAR_TO_SECOND, small, sizeof small), VALUE_E_NOFIT);
  EXPECT_STREQ(small, "");
}

// A random value of every unit of a layout, within its range.
dt_fields random_fields(const dt_layout& l, bool interval, std::mt19937& rng) {
  auto pick = [&](int64_t low, int64_t high) {
    return std::uniform_int_distribution<int64_t>(low, high)(rng);
  };
  // Units outside the layout stay zero.
  dt_fields f{};
  for (int u = l.su; u <= l.eu; ++u) {
    // The first unit of an interval is bounded by its width alone: three digits allow 0 to 999,
    // even for hours or minutes. A fraction is left to its own branch because its field can hold
    // more digits than were declared.
    if (interval && u == l.su && u != U_FRACTION)
      f.v[u] = pick(0, dt_pow10(l.width) - 1);
    else if (u == U_YEAR)
      f.v[u] = pick(1, 9999);
    else if (u == U_MONTH)
      f.v[u] = interval ? pick(0, 11) : pick(1, 12);
    else if (u == U_DAY)
      f.v[u] = pick(1, 28);
    else if (u == U_HOUR)
      f.v[u] = pick(0, 23);
    else if (u == U_FRACTION) {
      int fd = dt_fraction_field_digits(l);
      int drop = fd - l.fraction_digits;
      // The digits beyond the declared ones are zeros, since the text cannot show them and a round
      // trip would otherwise lose them.
      f.v[u] = pick(0, dt_pow10(l.fraction_digits) - 1) * dt_pow10(drop);
    } else
      f.v[u] = pick(0, 59);
  }
  return f;
}

// The text the units should give, built here without the library.
std::string expected_text(const dt_fields& f, const dt_layout& l) {
  std::string s;
  char buf[32];
  if (l.su == U_FRACTION) s = ".";
  for (int u = l.su; u <= l.eu && u <= U_SECOND; ++u) {
    // Chosen by the unit about to be written: '-' before month and day, a blank before the hour,
    // ':' before minute and second.
    if (u != l.su) s += u <= U_DAY ? "-" : u == U_HOUR ? " " : ":";
    // Only the first unit has a width of its own; year 24 at width 4 gives 0024, and later units
    // have two digits.
    std::snprintf(buf, sizeof buf, "%0*lld", u == l.su ? l.width : 2, (long long)f.v[u]);
    s += buf;
  }
  if (dt_has(l, U_FRACTION)) {
    if (l.su != U_FRACTION) s += ".";
    int fd = dt_fraction_field_digits(l);
    std::snprintf(buf, sizeof buf, "%0*lld", l.fraction_digits,
                  (long long)(f.v[U_FRACTION] / dt_pow10(fd - l.fraction_digits)));
    s += buf;
  }
  return s;
}

// Tries each start with each end code, as DATETIME and as INTERVAL, and compares qualifier_check
// with a rule stated here. Valid qualifiers then go through store, write, read and compare.
TEST_F(DatetimeValue, EveryQualifierPairChecksReadsAndWrites) {
  std::mt19937 rng(150);
  const int starts[] = {DT_YEAR, DT_MONTH, DT_DAY, DT_HOUR, DT_MINUTE, DT_SECOND, DT_FRACTION};
  int checked = 0;
  for (int start : starts) {
    for (int end = 0; end <= 15; ++end) {
      // Below 11 only even codes name a unit; 11 to 15 end in a fraction of one to five digits.
      bool unit_end = end >= 11 || end % 2 == 0;
      // FRACTION with one digit ends on code 11, which is allowed although it lies below the start
      // code.
      bool ordered = end >= start || (start == DT_FRACTION && end == 11);
      if (start == DT_FRACTION && end < 11) ordered = false;
      for (int interval = 0; interval < 2; ++interval) {
        for (int width = 1; width <= 9; ++width) {
          // The first-unit width varies for intervals only, so a DATETIME pair needs a single
          // pass.
          if (!interval && width > 1) break;
          int q = interval ? interval_q(width, start, end) : standard(start, end);
          // An odd end names no unit, so the qualifier is put together directly with a digit count
          // of 5, and it must be refused.
          if (!unit_end) q = dt_qualifier(5, start, end);
          // An interval counts either years and months or days and smaller units. Months have no
          // fixed number of days, so a qualifier may not span both.
          bool mixed = interval && start <= DT_MONTH && end >= DT_DAY;
          bool valid = unit_end && ordered && !mixed && q > 0;
          EXPECT_EQ(qualifier_check(interval, q) == 0, valid) << start << " " << end << " " << q;
          if (!valid) {
            EXPECT_EQ(lib_get_status(), DT_E_QUALIFIER);
            continue;
          }
          dt_layout l;
          ASSERT_TRUE(dt_layout_of(q, &l));
          for (int trial = 0; trial < 20; ++trial) {
            dt_fields f = random_fields(l, interval, rng);
            // Odd trials of an interval are negative; a DATETIME has no sign.
            bool negative = interval && trial % 2;
            decimal_value d, back;
            ASSERT_EQ(dt_store(f, l, negative ? 0 : 1, &d), 0);
            std::string text = interval ? iv_text(d, q) : dt_text(d, q);
            std::string plain = expected_text(f, l);
            if (!interval) {
              EXPECT_EQ(text, plain) << q;
            } else {
              // The extra character is the sign position. Leading zeros turn into blanks and do
              // not change the length.
              EXPECT_EQ(text.size(), plain.size() + 1) << q << " '" << text << "'";
              // A zero interval is written without a minus even when it was stored with the
              // negative sign.
              bool minus = negative && !decimal_is_zero(&d);
              EXPECT_EQ(text[0] == ' ' || text[0] == '-', true) << text;
              // Counts the difference, because YEAR TO MONTH has a '-' of its own: "-3-11" has two
              // and the plain form one, which leaves one for the sign.
              EXPECT_EQ(std::count(text.begin(), text.end(), '-') -
                            std::count(plain.begin(), plain.end(), '-'),
                        minus ? 1 : 0)
                  << text;
            }
            // Reading back does not trigger the century rule, since years are written with four
            // digits: year 24 comes as 0024.
            int rc = interval ? interval_parse(text.c_str(), &back, q)
                              : datetime_parse(text.c_str(), &back, q);
            ASSERT_EQ(rc, 0) << q << " '" << text << "'";
            EXPECT_EQ(decimal_compare(&d, &back), 0) << q << " '" << text << "'";
            ++checked;
          }
        }
      }
    }
  }
  // Each valid qualifier adds 20, so this needs more than 100 of them and fails if the loops begin
  // to skip too much.
  EXPECT_GT(checked, 2000);
  // A DATETIME has the standard digit count; an INTERVAL any first width.
  EXPECT_EQ(qualifier_check(0, dt_qualifier(6, DT_YEAR, DT_DAY)), DT_E_QUALIFIER);
  EXPECT_EQ(qualifier_check(0, dt_qualifier(5, DT_HOUR, DT_MINUTE)), DT_E_QUALIFIER);
  EXPECT_EQ(qualifier_check(1, dt_qualifier(5, DT_HOUR, DT_MINUTE)), 0);
  // Digit counts that leave the first unit no digit or more than nine.
  EXPECT_EQ(qualifier_check(1, dt_qualifier(2, DT_DAY, DT_SECOND)), DT_E_QUALIFIER);
  EXPECT_EQ(qualifier_check(1, dt_qualifier(16, DT_DAY, DT_SECOND)), DT_E_QUALIFIER);
  EXPECT_EQ(qualifier_check(0, dt_qualifier(4, DT_FRACTION, 13)), DT_E_QUALIFIER);
  EXPECT_EQ(qualifier_check(0, -3594), DT_E_QUALIFIER);
}

// The first unit's digit count appears only when it is not the usual one: year(5) but plain year
// for 4, and day(9) but plain hour for 2. YEAR TO DAY is no valid interval, so it gives an empty
// text and an error status.
TEST_F(DatetimeValue, QualifierText) {
  struct Case {
    int type;
    int q;
    const char* text;
  } cases[] = {
      {SQLT_DATETIME, DTQ_YEAR_TO_FRACTION3, "year to fraction(3)"},
      {SQLT_DATETIME, DTQ_YEAR_TO_SECOND, "year to second"},
      {SQLT_INTERVAL, interval_q(5, DT_YEAR, DT_MONTH), "year(5) to month"},
      {SQLT_INTERVAL, interval_q(4, DT_YEAR, DT_MONTH), "year to month"},
      {SQLT_INTERVAL, DTQ_DAY9_TO_SECOND, "day(9) to second"},
      {SQLT_INTERVAL, interval_q(2, DT_HOUR, DT_HOUR), "hour to hour"},
      {SQLT_DATETIME, standard(DT_FRACTION, 12), "fraction to fraction(2)"},
      {SQLT_DATETIME, standard(DT_FRACTION, 11), "fraction to fraction(1)"},
      {SQLT_INTERVAL, interval_q(4, DT_YEAR, DT_DAY), ""},
  };
  for (const auto& c : cases) {
    char out[64];
    // Cleared for each row, so that the status checked below belongs to this call.
    lib_set_status(0);
    int n = qualifier_to_text(c.type, c.q, out, sizeof out);
    // The return value is the length of the text, and it is 0 for the refused qualifier.
    EXPECT_EQ(std::string(out, n), c.text);
    EXPECT_EQ(lib_get_status(), *c.text ? 0 : DT_E_QUALIFIER);
  }
  // Too small for "year to second": the call returns 0 rather than the length of a shortened text.
  char small[5];
  EXPECT_EQ(qualifier_to_text(SQLT_DATETIME, DTQ_YEAR_TO_SECOND, small, sizeof small), 0);
}

// Missing leading units come from the clock, and missing later ones become 1 for month and day or
// 0 for the time. So "10:30" takes the date 2024-06-15, and "2024" becomes 2024-01-01. Units the
// target lacks are dropped, and .123 cut to one digit is .1.
TEST_F(DatetimeValue, Extension) {
  // The clock is 2024-06-15 10:00:00 UTC.
  struct Case {
    int from;
    const char* text;
    int to;
    int expected;
    const char* result;
  } cases[] = {
      {standard(DT_HOUR, DT_MINUTE), "10:30", DTQ_YEAR_TO_SECOND, 0, "2024-06-15 10:30:00"},
      {standard(DT_YEAR, DT_YEAR), "2024", DTQ_YEAR_TO_DAY, 0, "2024-01-01"},
      {DTQ_YEAR_TO_FRACTION3, "2024-01-15 10:30:45.123", standard(DT_HOUR, DT_MINUTE), 0, "10:30"},
      {DTQ_YEAR_TO_FRACTION3, "2024-01-15 10:30:45.123", standard(DT_SECOND, 11), 0, "45.1"},
      {standard(DT_MONTH, DT_DAY), "02-29", DTQ_YEAR_TO_DAY, 0, "2024-02-29"},
      {standard(DT_DAY, DT_DAY), "31", DTQ_YEAR_TO_DAY, DT_E_RANGE, ""},  // no June 31
      {standard(DT_DAY, DT_DAY), "30", DTQ_YEAR_TO_FRACTION5, 0, "2024-06-30 00:00:00.00000"},
  };
  for (const auto& c : cases) {
    decimal_value d, r;
    ASSERT_EQ(datetime_parse(c.text, &d, c.from), 0) << c.text;
    EXPECT_EQ(datetime_extend_value(&d, c.from, &r, c.to), c.expected) << c.text;
    char out[64];
    // Writing has to succeed for the failed rows too: their result is a null, which gives an empty
    // text and status 0.
    ASSERT_EQ(datetime_to_text(&r, c.to, out, sizeof out), 0);
    EXPECT_STREQ(out, c.result) << c.text;
  }
  // No April 31 either when "today" is in April.
  fixed_seconds = utc_seconds(2024, 4, 10);
  decimal_value d, r;
  ASSERT_EQ(datetime_parse("31", &d, standard(DT_DAY, DT_DAY)), 0);
  EXPECT_EQ(datetime_extend_value(&d, standard(DT_DAY, DT_DAY), &r, DTQ_YEAR_TO_DAY), DT_E_RANGE);
  EXPECT_TRUE(decimal_is_null(&r));
  // The source qualifier is checked as well as the target one.
  EXPECT_EQ(datetime_extend_value(&d, 0x7fff, &r, DTQ_YEAR_TO_DAY), DT_E_QUALIFIER);
}

// Extends full values to each shorter qualifier and back. Whole units must come through unchanged,
// and the fraction is cut, not rounded.
TEST_F(DatetimeValue, ExtensionKeepsTheSharedUnits) {
  std::mt19937 rng(7);
  dt_layout full;
  dt_layout_of(DTQ_YEAR_TO_FRACTION5, &full);
  for (int trial = 0; trial < 200; ++trial) {
    dt_fields f = random_fields(full, false, rng);
    decimal_value d;
    ASSERT_EQ(dt_store(f, full, 1, &d), 0);
    for (int start : {DT_YEAR, DT_MONTH, DT_DAY, DT_HOUR, DT_MINUTE, DT_SECOND}) {
      for (int end = start; end <= 15; ++end) {
        // Odd codes below 11 name no unit.
        if (end < 11 && end % 2) continue;
        int q = standard(start, end);
        dt_layout l;
        ASSERT_TRUE(dt_layout_of(q, &l));
        decimal_value r;
        ASSERT_EQ(datetime_extend_value(&d, DTQ_YEAR_TO_FRACTION5, &r, q), 0);
        dt_fields g;
        dt_read(&r, l, &g);
        for (int u = l.su; u <= l.eu && u < U_FRACTION; ++u) EXPECT_EQ(g.v[u], f.v[u]) << q;
        if (dt_has(l, U_FRACTION)) {
          // The full layout keeps its fraction in six digits. For a target of three digits, 123450
          // / 1000 gives 123; the result's own field is scaled the same way before comparing.
          int64_t want = f.v[U_FRACTION] / dt_pow10(6 - l.fraction_digits);
          EXPECT_EQ(g.v[U_FRACTION] / dt_pow10(dt_fraction_field_digits(l) - l.fraction_digits),
                    want);
        }
        // And back again: leading units from the clock, later ones 1 or 0.
        decimal_value back;
        // Only success is checked, because units dropped on the way are filled from the clock and
        // need not equal the original ones. The limit of 28 days keeps this valid in whatever
        // month the clock gives.
        ASSERT_EQ(datetime_extend_value(&r, q, &back, DTQ_YEAR_TO_FRACTION5), 0) << q;
      }
    }
  }
}

// Seconds (times 10^6) of a DAY-TIME interval's units.
__int128 total_micros(const dt_fields& f, const dt_layout& l) {
  // Year and month have no fixed length in seconds and stay zero, as does the fraction, which is
  // added separately.
  static const int64_t factor[U_COUNT] = {0, 0, 86400, 3600, 60, 1, 0};
  __int128 t = 0;
  for (int u = l.su; u <= l.eu && u <= U_SECOND; ++u) t += (__int128)f.v[u] * factor[u] * 1000000;
  if (dt_has(l, U_FRACTION))
    t += dt_rescale_fraction(f.v[U_FRACTION], dt_fraction_field_digits(l), 6);
  return t;
}

TEST_F(DatetimeValue, IntervalConvertKeepsTheTotal) {
  std::mt19937 rng(151);
  const int day_time[] = {DT_DAY, DT_HOUR, DT_MINUTE, DT_SECOND};
  int fits = 0, overflows = 0;
  for (int trial = 0; trial < 3000; ++trial) {
    auto any = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
    // Units are two codes apart, so the end is drawn from the start up to SECOND: a start of HOUR
    // leaves three choices.
    int s1 = day_time[any(4)], e1 = s1 + 2 * any((DT_SECOND - s1) / 2 + 1);
    // About half of the ends on SECOND are moved to a fraction of one to five digits, codes 11 to
    // 15.
    if (e1 == DT_SECOND && any(2)) e1 = 11 + any(5);
    int s2 = day_time[any(4)], e2 = s2 + 2 * any((DT_SECOND - s2) / 2 + 1);
    if (e2 == DT_SECOND && any(2)) e2 = 11 + any(5);
    int q1 = interval_q(1 + any(9), s1, e1), q2 = interval_q(1 + any(9), s2, e2);
    dt_layout l1, l2;
    ASSERT_TRUE(dt_layout_of(q1, &l1));
    ASSERT_TRUE(dt_layout_of(q2, &l2));
    dt_fields f = random_fields(l1, true, rng);
    decimal_value d, r;
    ASSERT_EQ(dt_store(f, l1, trial % 2 ? 0 : 1, &d), 0);
    interval_convert(&d, q1, &r, q2);
    int status = lib_get_status();
    // The target stops at a unit larger than the source's first, such as seconds into HOUR TO
    // HOUR, so the two share no unit and the conversion is refused.
    if (l2.eu < l1.su) {
      EXPECT_EQ(status, DT_E_CLASS);
      continue;
    }
    // The total is too large for the digits of the target's first unit. The result must be null,
    // and the trial is counted so that the end of the test can tell that such cases occurred.
    if (status == DT_E_FIRST_UNIT) {
      EXPECT_TRUE(decimal_is_null(&r));
      ++overflows;
      continue;
    }
    ASSERT_EQ(status, 0) << q1 << " -> " << q2;
    dt_fields g;
    dt_read(&r, l2, &g);
    EXPECT_EQ(dt_range_check(g, l2, true), 0);
    // The result's total is the source's, cut to the result's last unit.
    __int128 unit = l2.eu == U_FRACTION ? dt_pow10(6 - l2.fraction_digits)
                                        : (l2.eu == U_SECOND   ? 1000000
                                           : l2.eu == U_MINUTE ? 60000000
                                           : l2.eu == U_HOUR   ? (__int128)3600000000LL
                                                               : (__int128)86400000000LL);
    __int128 src = total_micros(f, l1);
    // Integer division cuts toward zero. 100:30 into days and hours is 361800 seconds; in units of
    // 3600 that leaves 360000, which is 4 days and 4 hours.
    EXPECT_TRUE(total_micros(g, l2) == src / unit * unit) << q1 << " -> " << q2;
    // A small interval can be cut to zero, and zero has the positive sign, so it need not match a
    // negative source.
    if (!decimal_is_zero(&r)) {
      EXPECT_EQ(r.sign, d.sign);
    }
    ++fits;
  }
  // Both outcomes must come up often enough for the random trials to mean something.
  EXPECT_GT(fits, 500);
  EXPECT_GT(overflows, 50);
}

TEST_F(DatetimeValue, IntervalConvertCases) {
  // Worked by hand: 1-06 is 12 + 6 = 18 months, and 10:30 is 36000 + 1800 = 37800 seconds, which
  // fits five digits but not two. "5 10" is 130 hours, also too many for two digits.
  struct Case {
    int from;
    const char* text;
    int to;
    int status;
    const char* result;
  } cases[] = {
      {interval_q(3, DT_HOUR, DT_MINUTE), "100:30", interval_q(2, DT_DAY, DT_HOUR), 0, "  4 04"},
      {interval_q(2, DT_DAY, DT_HOUR), "5 10", interval_q(2, DT_HOUR, DT_MINUTE), DT_E_FIRST_UNIT,
       ""},
      {interval_q(4, DT_YEAR, DT_MONTH), "1-06", interval_q(2, DT_DAY, DT_HOUR), DT_E_CLASS, ""},
      {interval_q(3, DT_YEAR, DT_MONTH), "1-06", interval_q(3, DT_MONTH, DT_MONTH), 0, "  18"},
      {interval_q(3, DT_YEAR, DT_MONTH), "-1-06", interval_q(3, DT_MONTH, DT_MONTH), 0, " -18"},
      {interval_q(2, DT_HOUR, DT_MINUTE), "10:30", interval_q(2, DT_SECOND, DT_SECOND),
       DT_E_FIRST_UNIT, ""},
      {interval_q(5, DT_SECOND, DT_SECOND), "30", interval_q(2, DT_HOUR, DT_HOUR), DT_E_CLASS, ""},
      {interval_q(5, DT_HOUR, DT_MINUTE), "10:30", interval_q(5, DT_SECOND, DT_SECOND), 0,
       " 37800"},
  };
  for (const auto& c : cases) {
    decimal_value d, r;
    ASSERT_EQ(interval_parse(c.text, &d, c.from), 0) << c.text;
    interval_convert(&d, c.from, &r, c.to);
    EXPECT_EQ(lib_get_status(), c.status) << c.text;
    char out[64];
    ASSERT_EQ(interval_to_text(&r, c.to, out, sizeof out), 0);
    EXPECT_STREQ(out, c.result) << c.text;
  }
}

// Goes through the source types a typed record can hold. The records are reused between calls, so
// a later step depends on the type and length set before it.
TEST_F(DatetimeValue, FromTypedValues) {
  value_record text{};
  text.type = SQLT_VARCHAR;
  const char* t = "2024-01-15 10:30:45";
  text.v.chars.bytes = reinterpret_cast<const unsigned char*>(t);
  // The length of t without its terminator.
  text.v.chars.count = 19;
  datetime_value dt{};
  value_to_datetime(&text, &dt, DTQ_YEAR_TO_SECOND);
  EXPECT_EQ(lib_get_status(), 0);
  EXPECT_EQ(dt_text(dt.dec, dt.qualifier), t);

  // A long text goes through an allocated copy.
  std::string long_text = std::string(50, ' ') + "2024-01-15 10:30:45";
  text.v.chars.bytes = reinterpret_cast<const unsigned char*>(long_text.data());
  text.v.chars.count = static_cast<int16_t>(long_text.size());
  value_to_datetime(&text, &dt, DTQ_YEAR_TO_SECOND);
  EXPECT_EQ(lib_get_status(), 0);

  value_record date{};
  date.type = SQLT_DATE;
  date.v.integer = day_of(2024, 1, 15);
  // A date has no time of day, so the hour and minute come out as zero.
  value_to_datetime(&date, &dt, standard(DT_YEAR, DT_MINUTE));
  EXPECT_EQ(dt_text(dt.dec, dt.qualifier), "2024-01-15 00:00");

  value_record source{};
  source.type = SQLT_DATETIME;
  // For a DATETIME record the length field carries the qualifier.
  source.length = DTQ_YEAR_TO_SECOND;
  ASSERT_EQ(datetime_parse(t, &source.v.dec, DTQ_YEAR_TO_SECOND), 0);
  value_to_datetime(&source, &dt, standard(DT_HOUR, DT_MINUTE));
  EXPECT_EQ(dt_text(dt.dec, dt.qualifier), "10:30");
  // A target qualifier of 0 means that the source's own is kept.
  value_to_datetime(&source, &dt, 0);
  EXPECT_EQ(dt.qualifier, DTQ_YEAR_TO_SECOND);

  value_record num{};
  num.type = SQLT_DECIMAL;
  decimal_from_long(5, &num.v.dec);
  interval_value iv{};
  value_to_interval(&num, &iv, interval_q(2, DT_SECOND, DT_SECOND));
  EXPECT_EQ(lib_get_status(), 0);
  EXPECT_EQ(iv_text(iv.dec, iv.qualifier), "  5");
  // A number is taken by its digit positions, with the seconds just before the point. The 5 is
  // therefore five seconds, and a DAY unit has none of it.
  value_to_interval(&num, &iv, interval_q(2, DT_DAY, DT_DAY));
  EXPECT_EQ(iv_text(iv.dec, iv.qualifier), "  0");
  // DECIMAL 90 does not fit a SECOND unit of MINUTE TO SECOND.
  decimal_from_long(90, &num.v.dec);
  value_to_interval(&num, &iv, interval_q(2, DT_MINUTE, DT_SECOND));
  EXPECT_EQ(lib_get_status(), DT_E_RANGE);
  EXPECT_TRUE(decimal_is_null(&iv.dec));

  value_record blob{};
  blob.type = SQLT_TEXT;
  value_to_interval(&blob, &iv, DTQ_DAY9_TO_SECOND);
  EXPECT_EQ(lib_get_status(), DT_E_BLOB);
  value_record integer{};
  integer.type = SQLT_INTEGER;
  value_to_datetime(&integer, &dt, DTQ_YEAR_TO_SECOND);
  EXPECT_EQ(lib_get_status(), DT_E_CONVERSION);
  value_record null_value{};
  null_value.type = SQLT_CHAR;
  // The record holds no text at all; the indicator is enough to give a null with status 0.
  null_value.null_indicator = -1;
  value_to_datetime(&null_value, &dt, DTQ_YEAR_TO_SECOND);
  EXPECT_EQ(lib_get_status(), 0);
  EXPECT_TRUE(decimal_is_null(&dt.dec));

  // A DATETIME source out of range is refused.
  source.length = DTQ_YEAR_TO_DAY;
  // The return code is not looked at: the call reports DT_E_RANGE but still stores the digits, and
  // that is how the source comes to hold an impossible date.
  datetime_parse("2023-02-29", &source.v.dec, DTQ_YEAR_TO_DAY);
  value_to_datetime(&source, &dt, DTQ_YEAR_TO_DAY);
  EXPECT_EQ(lib_get_status(), DT_E_RANGE);
}

TEST_F(DatetimeValue, DateLinks) {
  decimal_value d;
  ASSERT_EQ(datetime_parse("2024-02-29 23:59:59", &d, DTQ_YEAR_TO_SECOND), 0);
  int32_t dn = 0;
  // The time of day is dropped, not rounded, so one second before midnight still belongs to
  // February 29.
  EXPECT_EQ(datetime_to_day_number(&d, DTQ_YEAR_TO_SECOND, &dn), 0);
  EXPECT_EQ(dn, day_of(2024, 2, 29));
  ASSERT_EQ(datetime_parse("03-01", &d, standard(DT_MONTH, DT_DAY)), 0);
  EXPECT_EQ(datetime_to_day_number(&d, standard(DT_MONTH, DT_DAY), &dn), 0);
  EXPECT_EQ(dn, day_of(2024, 3, 1));  // the current year
  decimal_value r;
  date_to_datetime(day_of(1, 1, 1), &r, DTQ_YEAR_TO_SECOND);
  EXPECT_EQ(dt_text(r, DTQ_YEAR_TO_SECOND), "0001-01-01 00:00:00");
  // The null date becomes a null decimal and not some early day.
  date_to_datetime(DATE_NULL, &r, DTQ_YEAR_TO_SECOND);
  EXPECT_TRUE(decimal_is_null(&r));
}

}  // namespace
