// DATETIME differences and DATETIME plus INTERVAL, unit by unit with carries;
// days, months and years step through DATE day numbers.
#include "values/date_internal.h"
#include "values/datetime_internal.h"

namespace {

// The size of a unit for carries and borrows (the fraction by its digits).
int64_t unit_size(const dt_layout& l, int u) {
  // YEAR and DAY fall to the default 0, which must not reach wrap as a divisor; the callers handle
  // those two units on paths of their own.
  switch (u) {
    case U_MONTH:
      return 12;
    case U_HOUR:
      return 24;
    case U_MINUTE:
    case U_SECOND:
      return 60;
    case U_FRACTION:
      return dt_pow10(dt_fraction_field_digits(l));
    default:
      return 0;
  }
}

// C++ division truncates toward zero, so -30 / 60 would give 0; the floor of -1 is what makes a
// negative value borrow one from the next larger unit.
int64_t floor_div(int64_t a, int64_t b) {
  int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Brings v into [low, low + size) and returns the carry.
int64_t wrap(int64_t* v, int64_t low, int64_t size) {
  // With low 1 for months, 0 becomes 12 with carry -1, and 13 becomes 1 with carry 1.
  int64_t c = floor_div(*v - low, size);
  *v -= c * size;
  return c;
}

// Extends the fields to YEAR TO DAY on the way, so a layout without YEAR is taken in the current
// year.
int day_number_of(const dt_fields& f, const dt_layout& l, int32_t* day) {
  decimal_value d;
  dt_store(f, l, 1, &d);
  return datetime_to_day_number(&d, l.qualifier, day);
}

}  // namespace

// Months differ in length, so a difference that spans months and days is counted in days. The
// digit count is kept: YEAR TO SECOND 0x0E0A becomes 0x0E4A, whose days take the 8 digits of year,
// month and day.
int qualifier_result(int first, int) {
  int start = dt_qual_start(first), end = dt_qual_end(first);
  if (start <= DT_MONTH && end >= DT_DAY) return dt_qualifier(dt_qual_digits(first), DT_DAY, end);
  return first;
}

int datetime_subtract(const decimal_value* a, int qa, const decimal_value* b, int qb,
                      decimal_value* result, int result_qualifier) {
  if (int rc = qualifier_check(0, qa)) return rc;
  if (int rc = qualifier_check(0, qb)) return rc;
  int qr = qualifier_result(qa, qb);
  // The start unit is not compared; the digits are stored in the layout of qr.
  if (dt_qual_digits(result_qualifier) != dt_qual_digits(qr) ||
      dt_qual_end(result_qualifier) != dt_qual_end(qr))
    return DT_E_QUALIFIER;
  if (decimal_is_null(a) || decimal_is_null(b)) {
    decimal_set_null(result);
    return 0;
  }
  // Both sides need the same units. A shorter b gains start values, so 2024-02-28 counts as
  // midnight against a YEAR TO SECOND a.
  decimal_value bx;
  if (int rc = datetime_extend_value(b, qb, &bx, qa)) {
    decimal_set_null(result);
    return rc;
  }
  // Taking the smaller from the larger leaves a magnitude that is not negative; the order survives
  // only in the sign given to dt_store.
  bool negative = decimal_compare(a, &bx) < 0;
  const decimal_value* large = negative ? &bx : a;
  const decimal_value* small = negative ? a : &bx;
  dt_layout la, lr;
  dt_layout_of(qa, &la);
  dt_layout_of(qr, &lr);
  dt_fields L, S, r{};
  dt_read(large, la, &L);
  dt_read(small, la, &S);
  int64_t borrow = 0;
  int first = la.su;
  // Borrowing between fields ends at DAY when months are involved, since a month has no fixed
  // number of days to lend.
  int stop = la.su <= U_MONTH && la.eu >= U_DAY ? U_DAY : first;
  // For 2024-03-01 00:00 less 2024-02-28 12:00 the hours give -12, which wraps to 12 with borrow
  // -1; the day numbers differ by 2, leaving 1 day.
  for (int u = la.eu; u > stop; --u) {
    int64_t v = L.v[u] - S.v[u] + borrow;
    borrow = wrap(&v, 0, unit_size(la, u));
    r.v[u] = v;
  }
  if (stop == U_DAY && first < U_DAY) {
    int32_t dl = 0, ds = 0;
    int rc = day_number_of(L, la, &dl);
    if (!rc) rc = day_number_of(S, la, &ds);
    if (rc) {
      decimal_set_null(result);
      return rc;
    }
    r.v[U_DAY] = static_cast<int64_t>(dl) - ds + borrow;
  } else {
    r.v[first] = L.v[first] - S.v[first] + borrow;
  }
  return dt_store(r, lr, negative ? 0 : 1, result);
}

int datetime_difference(const datetime_value* a, const datetime_value* b, interval_value* result) {
  int qr = qualifier_result(a->qualifier, b->qualifier);
  decimal_value diff;
  // On failure the caller's result is left as it was.
  if (int rc = datetime_subtract(&a->dec, a->qualifier, &b->dec, b->qualifier, &diff, qr))
    return rc;
  interval_convert(&diff, qr, &result->dec, result->qualifier);
  return lib_get_status();
}

int datetime_add_interval(const decimal_value* dt, int qd, const decimal_value* iv, int qi,
                          decimal_value* result) {
  if (int rc = qualifier_check(0, qd)) return rc;
  if (int rc = qualifier_check(1, qi)) return rc;
  if (decimal_is_null(dt) || decimal_is_null(iv)) {
    decimal_set_null(result);
    return 0;
  }
  dt_layout ld, li;
  dt_layout_of(qd, &ld);
  dt_layout_of(qi, &li);
  // An INTERVAL finer than the DATETIME has no field to land in. A SECOND start is let through
  // even before a FRACTION start; its seconds must then be 0.
  if (li.end > ld.end || (li.start < ld.start && li.start != DT_SECOND)) {
    decimal_set_null(result);
    return DT_E_CLASS;
  }
  // Both operands are read into fields before the result is written, so result may point to either
  // of them.
  dt_fields f, a;
  dt_read(dt, ld, &f);
  dt_read(iv, li, &a);
  const int64_t sign = iv->sign == 0 ? -1 : 1;
  if (dt_has(li, U_FRACTION))
    a.v[U_FRACTION] = dt_rescale_fraction(a.v[U_FRACTION], dt_fraction_field_digits(li),
                                          dt_fraction_field_digits(ld));
  auto amount = [&](int u) { return u < li.su || u > li.eu ? 0 : sign * a.v[u]; };
  auto fail = [&](int code) {
    decimal_set_null(result);
    return code;
  };
  int64_t carry = 0;
  // Interval units before the DATETIME's first unit (a SECOND start only)
  // have nowhere to go.
  int64_t early = 0;
  // The amounts share one sign, so their sum is 0 only when each of them is 0.
  for (int u = li.su; u < ld.su; ++u) early += amount(u);
  int u = li.eu < ld.eu ? li.eu : ld.eu;
  // Runs on past the INTERVAL's first unit, where amount gives 0, so that carries reach the larger
  // DATETIME units.
  for (; u >= ld.su; --u) {
    if (u == U_DAY && ld.su < U_DAY) {
      int32_t day = 0;
      if (int rc = day_number_of(f, ld, &day)) return fail(rc);
      int64_t n = day + amount(u) + carry;
      // Checked in 64 bits before the cast, and before the day number is turned back into a date.
      if (n < DATE_FIRST_DAY || n > DATE_LAST_DAY) return fail(DATE_E_YEAR);
      mdy_date m;
      day_number_to_mdy(static_cast<int32_t>(n), &m);
      // Without a YEAR field the day was counted in the current year, so a step into another year,
      // such as 12-31 plus one day, cannot be shown and has no result.
      if (ld.su == U_MONTH) {
        dt_layout lc;
        dt_layout_of(DTQ_YEAR_TO_DAY, &lc);
        dt_fields g;
        dt_extend_fields(f, ld, &g, lc);
        if (g.v[U_YEAR] != m.year) return fail(DT_E_NO_RESULT);
      }
      f.v[U_DAY] = m.day;
      if (dt_has(ld, U_MONTH)) f.v[U_MONTH] = m.month;
      if (dt_has(ld, U_YEAR)) f.v[U_YEAR] = m.year;
      carry = 0;
      break;
    }
    int64_t v = f.v[u] + amount(u) + carry;
    if (u == U_DAY) {
      // No month is known here, so days up to 31 pass and a 32nd has no result.
      if (v < 1 || v > 31) return fail(DT_E_NO_RESULT);
      carry = 0;
    } else if (u == U_YEAR) {
      carry = 0;
    } else {
      carry = wrap(&v, u == U_MONTH ? 1 : 0, unit_size(ld, u));
    }
    f.v[u] = v;
  }
  // A carry out of the first unit is lost time: 23:00 plus 2 hours as HOUR TO MINUTE fails instead
  // of giving 01:00.
  if (carry != 0 || early != 0) return fail(DT_E_NO_RESULT);
  if (dt_has(ld, U_YEAR) && (f.v[U_YEAR] < 1 || f.v[U_YEAR] > 9999)) return fail(DT_E_NO_RESULT);
  // Adding months keeps the day and does not clamp it: 2024-01-31 plus one month fails, 2024-01-29
  // gives 2024-02-29. Without YEAR, leap year 2000 lets 02-29 pass.
  if (li.su <= U_MONTH && dt_has(ld, U_DAY)) {
    int year = dt_has(ld, U_YEAR) ? static_cast<int>(f.v[U_YEAR]) : 2000;
    int month = dt_has(ld, U_MONTH) ? static_cast<int>(f.v[U_MONTH]) : 1;
    if (f.v[U_DAY] > date_month_length(month, year)) return fail(DT_E_NO_RESULT);
  }
  return dt_store(f, ld, 1, result);
}
