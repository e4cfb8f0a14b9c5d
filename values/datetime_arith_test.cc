/*
 * Checks DATETIME differences and DATETIME plus INTERVAL, first on tables of chosen cases and then
 * on random values. The tables parse their operands from text, run the operation and compare both
 * the return code and the printed result. One random test adds an INTERVAL and subtracts the start
 * again, so addition and subtraction check each other; the other measures differences against
 * std::chrono, which shares no code with the library. The generators have fixed seeds, so a
 * failure comes back on the next run with the same standard library.
 */
#include <chrono>
#include <random>
#include <string>

#include "values/date_testing.h"
#include "values/datetime_internal.h"

using namespace date_test;
namespace chr = std::chrono;

namespace {

class DatetimeArith : public DateTest {};

// A failed parse is reported with its text, but the test goes on with whatever the parser left in
// d.
decimal_value dt(const char* text, int q) {
  decimal_value d;
  EXPECT_EQ(datetime_parse(text, &d, q), 0) << text;
  return d;
}
decimal_value iv(const char* text, int q) {
  decimal_value d;
  EXPECT_EQ(interval_parse(text, &d, q), 0) << text;
  return d;
}

// The second argument is not looked at, hence the 0. 3658 is 0x0E4A: 14 digits, start DAY, end
// SECOND. MONTH TO DAY keeps its 4 digits and becomes DAY(4), while qualifiers without both a
// month and a day stay unchanged.
TEST_F(DatetimeArith, ResultQualifier) {
  EXPECT_EQ(qualifier_result(DTQ_YEAR_TO_SECOND, 0), 3658);
  EXPECT_EQ(qualifier_result(standard(DT_MONTH, DT_DAY), 0), interval_q(4, DT_DAY, DT_DAY));
  EXPECT_EQ(qualifier_result(standard(DT_YEAR, DT_MONTH), 0), standard(DT_YEAR, DT_MONTH));
  EXPECT_EQ(qualifier_result(standard(DT_DAY, DT_SECOND), 0), standard(DT_DAY, DT_SECOND));
}

// The cases cover a leap February in both directions, a borrow from months into years, a borrow
// from days into hours, operands of different qualifiers, a result of the wrong class and a
// fraction that borrows across New Year.
TEST_F(DatetimeArith, Differences) {
  struct Case {
    int qa;
    const char* a;
    int qb;
    const char* b;
    int qr;
    int expected;
    const char* result;
  } cases[] = {
      {DTQ_YEAR_TO_SECOND, "2024-03-01 00:00:00", DTQ_YEAR_TO_SECOND, "2024-02-28 12:00:00",
       DTQ_DAY9_TO_SECOND, 0, "         1 12:00:00"},
      {DTQ_YEAR_TO_SECOND, "2024-02-28 12:00:00", DTQ_YEAR_TO_SECOND, "2024-03-01 00:00:00",
       DTQ_DAY9_TO_SECOND, 0, "        -1 12:00:00"},
      {standard(DT_YEAR, DT_MONTH), "2024-03", standard(DT_YEAR, DT_MONTH), "2023-05",
       interval_q(4, DT_YEAR, DT_MONTH), 0, "    0-10"},
      {standard(DT_DAY, DT_HOUR), "15 10", standard(DT_DAY, DT_HOUR), "14 12",
       interval_q(2, DT_DAY, DT_HOUR), 0, "  0 22"},
      {standard(DT_HOUR, DT_MINUTE), "10:00", standard(DT_HOUR, DT_MINUTE), "12:30",
       interval_q(2, DT_HOUR, DT_MINUTE), 0, " -2:30"},
      {DTQ_YEAR_TO_SECOND, "2024-03-01 00:00:00", DTQ_YEAR_TO_SECOND, "2024-02-28 12:00:00",
       interval_q(4, DT_YEAR, DT_MONTH), DT_E_CLASS, ""},
      {DTQ_YEAR_TO_SECOND, "2024-03-01 00:00:00", DTQ_YEAR_TO_DAY, "2024-02-28",
       interval_q(3, DT_HOUR, DT_HOUR), 0, "  48"},
      {DTQ_YEAR_TO_FRACTION3, "2024-01-01 00:00:00.250", DTQ_YEAR_TO_FRACTION3,
       "2023-12-31 23:59:59.750", dt_qualifier(5, DT_SECOND, 13), 0, "  0.500"},
  };
  for (const auto& c : cases) {
    datetime_value a{static_cast<int16_t>(c.qa), dt(c.a, c.qa)};
    datetime_value b{static_cast<int16_t>(c.qb), dt(c.b, c.qb)};
    // The result's qualifier is an input: the difference is converted to it, so two days come out
    // as 48 when HOUR is asked for.
    interval_value r{static_cast<int16_t>(c.qr), {}};
    EXPECT_EQ(datetime_difference(&a, &b, &r), c.expected) << c.a << " - " << c.b;
    // Compared for the failing case too: an INTERVAL of the wrong class is left null, which prints
    // as an empty text.
    EXPECT_EQ(iv_text(r.dec, c.qr), c.result) << c.a << " - " << c.b;
  }
  datetime_value a{DTQ_YEAR_TO_SECOND, dt("2024-03-01 00:00:00", DTQ_YEAR_TO_SECOND)};
  datetime_value n{DTQ_YEAR_TO_SECOND, {}};
  decimal_set_null(&n.dec);
  interval_value r{DTQ_DAY9_TO_SECOND, {}};
  // A null operand is no error: the status is 0 and the result is null.
  EXPECT_EQ(datetime_difference(&a, &n, &r), 0);
  EXPECT_TRUE(decimal_is_null(&r.dec));
  // An invalid qualifier is refused before the digits of either operand are read.
  datetime_value bad{0x7fff, a.dec};
  EXPECT_EQ(datetime_difference(&a, &bad, &r), DT_E_QUALIFIER);
}

// Failing cases pin down what has no result: a day missing from the target month, a year outside 1
// to 9999, a carry out of the first unit and an INTERVAL with units the DATETIME cannot take. The
// step from 02-28 to 02-29 has no YEAR, so it holds only while the library's current year is a
// leap year.
TEST_F(DatetimeArith, Additions) {
  struct Case {
    int qd;
    const char* d;
    int qi;
    const char* i;
    int expected;
    const char* result;
  } cases[] = {
      {DTQ_YEAR_TO_FRACTION5, "2024-01-15 10:30:00.00000", DTQ_DAY9_TO_SECOND, "-3 12:00:00", 0,
       "2024-01-11 22:30:00.00000"},
      {DTQ_YEAR_TO_DAY, "2024-01-31", interval_q(2, DT_MONTH, DT_MONTH), "1", DT_E_NO_RESULT, ""},
      {DTQ_YEAR_TO_DAY, "2024-01-29", interval_q(2, DT_MONTH, DT_MONTH), "1", 0, "2024-02-29"},
      {DTQ_YEAR_TO_DAY, "2023-12-15", interval_q(2, DT_MONTH, DT_MONTH), "1", 0, "2024-01-15"},
      {DTQ_YEAR_TO_DAY, "2024-01-15", interval_q(2, DT_MONTH, DT_MONTH), "-13", 0, "2022-12-15"},
      {DTQ_YEAR_TO_DAY, "2024-02-29", interval_q(4, DT_YEAR, DT_MONTH), "1-00", DT_E_NO_RESULT, ""},
      {DTQ_YEAR_TO_SECOND, "9999-12-31 23:00:00", interval_q(2, DT_HOUR, DT_HOUR), "2", DATE_E_YEAR,
       ""},
      {DTQ_YEAR_TO_SECOND, "0001-01-01 01:00:00", interval_q(2, DT_HOUR, DT_HOUR), "-2",
       DATE_E_YEAR, ""},
      {standard(DT_HOUR, DT_MINUTE), "23:00", interval_q(2, DT_HOUR, DT_HOUR), "2", DT_E_NO_RESULT,
       ""},
      {standard(DT_HOUR, DT_MINUTE), "23:00", interval_q(2, DT_MINUTE, DT_MINUTE), "59", 0,
       "23:59"},
      {standard(DT_MONTH, DT_DAY), "12-31", interval_q(2, DT_DAY, DT_DAY), "1", DT_E_NO_RESULT, ""},
      {standard(DT_MONTH, DT_DAY), "02-28", interval_q(2, DT_DAY, DT_DAY), "1", 0, "02-29"},
      {standard(DT_DAY, DT_HOUR), "30 23", interval_q(2, DT_HOUR, DT_HOUR), "1", 0, "31 00"},
      {standard(DT_DAY, DT_HOUR), "31 23", interval_q(2, DT_HOUR, DT_HOUR), "1", DT_E_NO_RESULT,
       ""},
      {DTQ_YEAR_TO_DAY, "2024-01-15", interval_q(2, DT_DAY, DT_HOUR), "1 01", DT_E_CLASS, ""},
      {standard(DT_HOUR, DT_MINUTE), "10:00", interval_q(2, DT_DAY, DT_HOUR), "1 01", DT_E_CLASS,
       ""},
      {standard(DT_YEAR, DT_MONTH), "9999-12", interval_q(2, DT_MONTH, DT_MONTH), "1",
       DT_E_NO_RESULT, ""},
      {DTQ_YEAR_TO_FRACTION3, "2024-12-31 23:59:59.999", dt_qualifier(5, DT_SECOND, 13), "0.001", 0,
       "2025-01-01 00:00:00.000"},
  };
  for (const auto& c : cases) {
    decimal_value d = dt(c.d, c.qd), i = iv(c.i, c.qi), r;
    EXPECT_EQ(datetime_add_interval(&d, c.qd, &i, c.qi, &r), c.expected) << c.d << " + " << c.i;
    if (c.expected == 0) {
      EXPECT_EQ(dt_text(r, c.qd), c.result) << c.d << " + " << c.i;
    } else {
      // A failure must also clear the result, so that r cannot pass for a moment.
      EXPECT_TRUE(decimal_is_null(&r)) << c.d << " + " << c.i;
    }
  }
  // The result may be the DATETIME itself.
  decimal_value d = dt("2024-01-15 10:30:00", DTQ_YEAR_TO_SECOND);
  decimal_value i = iv("1 00:00:00", DTQ_DAY9_TO_SECOND);
  ASSERT_EQ(datetime_add_interval(&d, DTQ_YEAR_TO_SECOND, &i, DTQ_DAY9_TO_SECOND, &d), 0);
  EXPECT_EQ(dt_text(d, DTQ_YEAR_TO_SECOND), "2024-01-16 10:30:00");
}

// A pair for the round trip. In the plans the INTERVAL starts no earlier than the DATETIME and
// ends on the same unit, so converting the difference back loses nothing. Month INTERVALs are
// paired with YEAR TO MONTH alone, because a DATETIME with days gives its differences in days.
struct Plan {
  int qd;  // DATETIME
  int qi;  // INTERVAL
};

// (a + i) - a = i whenever a + i exists.
TEST_F(DatetimeArith, AddThenSubtractGivesTheInterval) {
  std::mt19937 rng(152);
  const Plan plans[] = {
      {DTQ_YEAR_TO_SECOND, interval_q(7, DT_DAY, DT_SECOND)},
      {DTQ_YEAR_TO_FRACTION3, interval_q(6, DT_DAY, 13)},
      {DTQ_YEAR_TO_FRACTION5, interval_q(9, DT_HOUR, 15)},
      {DTQ_YEAR_TO_DAY, interval_q(7, DT_DAY, DT_DAY)},
      {standard(DT_YEAR, DT_MONTH), interval_q(4, DT_YEAR, DT_MONTH)},
      {standard(DT_YEAR, DT_MONTH), interval_q(5, DT_MONTH, DT_MONTH)},
      {standard(DT_HOUR, DT_SECOND), interval_q(5, DT_MINUTE, DT_SECOND)},
      {standard(DT_DAY, DT_MINUTE), interval_q(2, DT_HOUR, DT_MINUTE)},
  };
  int exists = 0, missing = 0;
  for (const auto& p : plans) {
    dt_layout ld, li;
    ASSERT_TRUE(dt_layout_of(p.qd, &ld));
    ASSERT_TRUE(dt_layout_of(p.qi, &li));
    for (int trial = 0; trial < 1500; ++trial) {
      auto pick = [&](int64_t lo, int64_t hi) {
        return std::uniform_int_distribution<int64_t>(lo, hi)(rng);
      };
      dt_fields a{}, i{};
      // The upper bound of each unit. Day 28 exists in every month, so the starting moment is
      // valid; the fraction's 0 is a filler, as its bound comes from the layout.
      const int64_t top[U_COUNT] = {9999, 12, 28, 23, 59, 59, 0};
      for (int u = ld.su; u <= ld.eu; ++u) {
        if (u == U_FRACTION)
          a.v[u] = pick(0, dt_pow10(dt_fraction_field_digits(ld)) - 1);
        else
          a.v[u] = pick(u <= U_DAY ? 1 : 0, top[u]);
        // With an odd number of fraction digits the last digit of the field is made 0, for example
        // 2347 becomes 2340.
        if (u == U_FRACTION && ld.fraction_digits % 2) a.v[u] -= a.v[u] % 10;
      }
      for (int u = li.su; u <= li.eu; ++u) {
        // The first unit of an INTERVAL is bounded by its digits alone: width 7 allows 0 to
        // 9999999 days, more than the calendar holds, which also produces sums that do not exist.
        if (u == li.su)
          i.v[u] = pick(0, dt_pow10(li.width) - 1);
        else if (u == U_FRACTION)
          i.v[u] = pick(0, dt_pow10(dt_fraction_field_digits(li)) - 1);
        else
          i.v[u] = pick(0, u == U_MONTH ? 11 : top[u]);
        if (u == U_FRACTION && li.fraction_digits % 2) i.v[u] -= i.v[u] % 10;
      }
      decimal_value da, di, sum;
      ASSERT_EQ(dt_store(a, ld, 1, &da), 0);
      // Odd trials store the INTERVAL as negative, even ones as positive.
      ASSERT_EQ(dt_store(i, li, trial % 2 ? 0 : 1, &di), 0);
      int rc = datetime_add_interval(&da, p.qd, &di, p.qi, &sum);
      if (rc != 0) {
        // A missing sum may come only from leaving the range; a qualifier or class error would
        // mean that the plan itself is wrong.
        EXPECT_TRUE(rc == DT_E_NO_RESULT || rc == DATE_E_YEAR) << rc;
        ++missing;
        continue;
      }
      ++exists;
      datetime_value s{static_cast<int16_t>(p.qd), sum}, base{static_cast<int16_t>(p.qd), da};
      interval_value back{static_cast<int16_t>(p.qi), {}};
      ASSERT_EQ(datetime_difference(&s, &base, &back), 0)
          << dt_text(da, p.qd) << " + " << iv_text(di, p.qi) << " = " << dt_text(sum, p.qd);
      // Compares the decimals, sign included, and not the printed texts.
      EXPECT_EQ(decimal_compare(&back.dec, &di), 0)
          << dt_text(da, p.qd) << " + " << iv_text(di, p.qi) << " = " << dt_text(sum, p.qd)
          << " gives back " << iv_text(back.dec, p.qi);
    }
  }
  // Of the 12000 trials enough must take each path; otherwise the test could pass without having
  // compared anything.
  EXPECT_GT(exists, 4500);
  EXPECT_GT(missing, 10);
}

TEST_F(DatetimeArith, DifferenceAgreesWithChrono) {
  std::mt19937 rng(1520);
  // Both ends are included, so the days span the whole calendar from 0001-01-01 to 9999-12-31.
  std::uniform_int_distribution<int32_t> any_day(DATE_FIRST_DAY, DATE_LAST_DAY);
  std::uniform_int_distribution<int> any_second(0, 86399);
  for (int trial = 0; trial < 3000; ++trial) {
    int64_t seconds[2];
    decimal_value v[2];
    for (int k = 0; k < 2; ++k) {
      int32_t dn = any_day(rng);
      int s = any_second(rng);
      decimal_value day;
      date_to_datetime(dn, &day, DTQ_YEAR_TO_SECOND);
      mdy_date m;
      day_number_to_mdy(dn, &m);
      char text[64];
      std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", m.year, m.month, m.day,
                    s / 3600, s / 60 % 60, s % 60);
      v[k] = dt(text, DTQ_YEAR_TO_SECOND);
      // std::chrono counts in the proleptic Gregorian calendar as well, so the two agree for early
      // years too.
      chr::sys_days days{chr::year{m.year} / m.month / m.day};
      seconds[k] = chr::sys_seconds{days}.time_since_epoch().count() + s;
    }
    datetime_value a{DTQ_YEAR_TO_SECOND, v[0]}, b{DTQ_YEAR_TO_SECOND, v[1]};
    // Nine digits of days hold the largest possible span, about 3.65 million days.
    interval_value r{DTQ_DAY9_TO_SECOND, {}};
    ASSERT_EQ(datetime_difference(&a, &b, &r), 0);
    dt_layout l;
    dt_layout_of(DTQ_DAY9_TO_SECOND, &l);
    dt_fields f;
    dt_read(&r.dec, l, &f);
    // The fields hold magnitudes, so the sign is applied afterwards: 1 12:00:00 gives 86400 +
    // 43200 = 129600 seconds, negated when the sign is 0.
    int64_t got = f.v[U_DAY] * 86400 + f.v[U_HOUR] * 3600 + f.v[U_MINUTE] * 60 + f.v[U_SECOND];
    if (r.dec.sign == 0) got = -got;
    EXPECT_EQ(got, seconds[0] - seconds[1]);
  }
}

}  // namespace
