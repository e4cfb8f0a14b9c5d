// DATETIME extension, INTERVAL conversion, the links to DATE day numbers and
// the conversion of typed values into DATETIME and INTERVAL.
#include <cstdlib>
#include <cstring>

#include "values/date_internal.h"
#include "values/datetime_internal.h"

namespace {

// How many of a unit make one of the next larger. YEAR, DAY and FRACTION hold 0 because they are
// not carried by a fixed size here.
const int64_t kUnitSize[U_COUNT] = {0, 12, 0, 24, 60, 60, 0};

int64_t copy_unit(const dt_fields& src, const dt_layout& ls, const dt_layout& ld, int u) {
  if (u != U_FRACTION) return src.v[u];
  return dt_rescale_fraction(src.v[u], dt_fraction_field_digits(ls), dt_fraction_field_digits(ld));
}

}  // namespace

// Fills the target from three places: units before the source's first come from the current time,
// shared units from the source, and later ones get their start value. On 2024-01-15, 10:30 as HOUR
// TO MINUTE becomes 2024-01-15 10:30:00 in YEAR TO SECOND.
void dt_extend_fields(const dt_fields& src, const dt_layout& ls, dt_fields* dst,
                      const dt_layout& ld) {
  *dst = {};
  if (ld.su < ls.su) {
    decimal_value now;
    // datetime_now stores nothing without a thread context, so the value must already be null.
    decimal_set_null(&now);
    datetime_now(&now);
    dt_layout ln;
    dt_layout_of(DTQ_YEAR_TO_FRACTION5, &ln);
    dt_fields nf;
    dt_read(&now, ln, &nf);
    // The bound on ld.eu matters when the target ends before the source starts; the result then
    // comes from the current time alone.
    for (int u = ld.su; u < ls.su && u <= ld.eu; ++u) dst->v[u] = copy_unit(nf, ln, ld, u);
  }
  for (int u = ld.su > ls.su ? ld.su : ls.su; u <= ld.eu && u <= ls.eu; ++u)
    dst->v[u] = copy_unit(src, ls, ld, u);
  // Months and days start at 1, the others at 0. The test on ld.su skips units the target lacks,
  // as when YEAR TO MONTH is extended to HOUR TO MINUTE.
  for (int u = ls.eu + 1; u <= ld.eu; ++u)
    if (u >= ld.su) dst->v[u] = u == U_MONTH || u == U_DAY ? 1 : 0;
}

// Does no checks of its own: both qualifiers must be valid and d not null. The target layout is
// handed back for the caller's range check and store.
void dt_extend_read(const decimal_value* d, int qualifier, int result_qualifier, dt_fields* g,
                    dt_layout* ld) {
  dt_layout ls;
  dt_layout_of(qualifier, &ls);
  dt_layout_of(result_qualifier, ld);
  dt_fields f;
  dt_read(d, ls, &f);
  dt_extend_fields(f, ls, g, *ld);
}

int datetime_extend_value(const decimal_value* d, int qualifier, decimal_value* result,
                          int result_qualifier) {
  lib_set_status(0);
  if (int rc = qualifier_check(0, qualifier)) return rc;
  if (int rc = qualifier_check(0, result_qualifier)) return rc;
  if (decimal_is_null(d)) {
    decimal_set_null(result);
    return 0;
  }
  dt_layout ld;
  dt_fields g;
  dt_extend_read(d, qualifier, result_qualifier, &g, &ld);
  // Units from two sources can form a date that does not exist, for instance day 31 from the value
  // with April from the current time.
  if (dt_range_check(g, ld, false) != 0) {
    decimal_set_null(result);
    return DT_E_RANGE;
  }
  return dt_store(g, ld, d->sign, result);
}

int datetime_extend(const datetime_value* source, datetime_value* result) {
  int rc = locale_ensure_init();
  if (rc < 0) return rc;
  return datetime_extend_value(&source->dec, source->qualifier, &result->dec, result->qualifier);
}

// Folds the value into one total in the result's last unit, then splits it again from the smallest
// unit up. Units finer than the result's end are cut off, not rounded.
void interval_convert(const decimal_value* d, int qualifier, decimal_value* result,
                      int result_qualifier) {
  lib_set_status(0);
  if (qualifier_check(1, qualifier) || qualifier_check(1, result_qualifier)) return;
  if (qualifier == result_qualifier) {
    *result = *d;
    return;
  }
  dt_layout ls, lr;
  dt_layout_of(qualifier, &ls);
  dt_layout_of(result_qualifier, &lr);
  // Years and months cannot be turned into days, and a result that ends above the source's first
  // unit would have nothing to show. This comes before the null check, so a null of the wrong
  // class is an error too.
  if (dt_year_month_class(ls) != dt_year_month_class(lr) || lr.eu < ls.su) {
    decimal_set_null(result);
    lib_set_status(DT_E_CLASS);
    return;
  }
  if (decimal_is_null(d)) {
    decimal_set_null(result);
    return;
  }
  dt_fields f;
  dt_read(d, ls, &f);
  // The total in result end units (with a FRACTION end, in its fraction field).
  __int128 total = 0;
  // With a FRACTION end the whole units stop at SECOND, and the fraction digits are appended
  // afterwards.
  int end_unit = lr.eu < U_FRACTION ? lr.eu : U_SECOND;
  for (int u = ls.su; u <= end_unit; ++u) {
    // Scales the total before the next unit is added: 1 12:30 in hours is 1 * 24 + 12 = 36. Units
    // past the source's end are scaled but add nothing.
    if (u > ls.su) total *= kUnitSize[u] ? kUnitSize[u] : 1;
    if (u <= ls.eu) total += f.v[u];
  }
  int fd = dt_fraction_field_digits(lr);
  if (lr.eu == U_FRACTION) {
    total *= dt_pow10(fd);
    if (dt_has(ls, U_FRACTION))
      total += dt_rescale_fraction(f.v[U_FRACTION], dt_fraction_field_digits(ls), fd);
  }
  dt_fields r{};
  // When FRACTION is the first unit the total stays whole and is checked against the limit below.
  if (lr.eu == U_FRACTION && lr.su != U_FRACTION) {
    r.v[U_FRACTION] = static_cast<int64_t>(total % dt_pow10(fd));
    total /= dt_pow10(fd);
  }
  // The first unit takes what is left without a modulus: 90 minutes in HOUR TO MINUTE give 30
  // minutes and 1 hour.
  for (int u = end_unit; u > lr.su; --u) {
    r.v[u] = static_cast<int64_t>(total % kUnitSize[u]);
    total /= kUnitSize[u];
  }
  __int128 limit = lr.su == U_FRACTION ? dt_pow10(fd) : dt_pow10(lr.width);
  // The first unit must fit its digits: 100 hours do not fit HOUR(2), whose limit is 100.
  if (total >= limit) {
    decimal_set_null(result);
    lib_set_status(DT_E_FIRST_UNIT);
    return;
  }
  r.v[lr.su] = static_cast<int64_t>(total);
  if (int rc = dt_store(r, lr, d->sign, result)) lib_set_status(rc);
}

int datetime_to_day_number(const decimal_value* d, int qualifier, int32_t* day) {
  if (int rc = qualifier_check(0, qualifier)) return rc;
  if (decimal_is_null(d)) {
    *day = DATE_NULL;
    return 0;
  }
  dt_layout ld;
  dt_fields g;
  // A missing year or month comes from the current time, and units below DAY are dropped.
  dt_extend_read(d, qualifier, DTQ_YEAR_TO_DAY, &g, &ld);
  // Checked before the cast, since a larger year might not fit int16_t.
  if (g.v[U_YEAR] > 9999) return DATE_E_YEAR;
  mdy_date m{static_cast<int16_t>(g.v[U_MONTH]), static_cast<int16_t>(g.v[U_DAY]),
             static_cast<int16_t>(g.v[U_YEAR])};
  // Three zeros would be read as the null date, so they are refused here.
  if (m.month == 0 && m.day == 0 && m.year == 0) return DATE_E_YEAR;
  return mdy_to_day_number(&m, day);
}

void date_to_datetime(int32_t day, decimal_value* result, int qualifier) {
  mdy_date m;
  // A day without a calendar date, the null DATE among them, gives a null DATETIME and leaves the
  // status alone.
  if (day_number_to_mdy(day, &m) != 0 || m.year == 0) {
    decimal_set_null(result);
    return;
  }
  dt_layout l;
  dt_layout_of(DTQ_YEAR_TO_DAY, &l);
  dt_fields f{};
  f.v[U_YEAR] = m.year;
  f.v[U_MONTH] = m.month;
  f.v[U_DAY] = m.day;
  decimal_value ymd;
  dt_store(f, l, 1, &ymd);
  // The time of day becomes midnight, and a target such as HOUR TO MINUTE keeps just 00:00.
  int rc = datetime_extend_value(&ymd, DTQ_YEAR_TO_DAY, result, qualifier);
  if (rc) lib_set_status(rc);
}

namespace {

bool is_text_type(int type) {
  return type == SQLT_CHAR || type == SQLT_VARCHAR || type == SQLT_NCHAR || type == SQLT_NVARCHAR;
}

// Reads a text source with the parser; false when no memory.
bool parse_text_source(const value_record* source, decimal_value* result, int qualifier,
                       int (*parse)(const char*, decimal_value*, int)) {
  // A negative count is read as empty text.
  int count = source->v.chars.count > 0 ? source->v.chars.count : 0;
  char small[40];
  // Up to 39 bytes fit the local buffer with their NUL; longer text goes to the heap and is freed
  // after the parse.
  char* text = count < 40 ? small : static_cast<char*>(std::malloc(count + 1));
  if (!text) {
    lib_set_status(VALUE_E_NOMEM);
    return false;
  }
  if (count) std::memcpy(text, source->v.chars.bytes, count);
  text[count] = '\0';
  int rc = parse(text, result, qualifier);
  if (text != small) std::free(text);
  lib_set_status(rc);
  return true;
}

bool range_checked(const decimal_value* d, int qualifier, bool interval) {
  dt_layout l;
  dt_layout_of(qualifier, &l);
  dt_fields f;
  dt_read(d, l, &f);
  // A null passes, since it has no units to check.
  if (decimal_is_null(d) || dt_range_check(f, l, interval) == 0) return true;
  lib_set_status(DT_E_RANGE);
  return false;
}

// The conversion of the types particular to one target; false for a type it
// does not take.
using own_conversion = bool (*)(const value_record* source, int type, decimal_value* result,
                                int qualifier);

// The steps both conversions share; returns the qualifier used.
int convert_value(const value_record* source, decimal_value* result, int qualifier, bool interval,
                  own_conversion own) {
  // Qualifier 0 asks for the source's own, held in its length field. The one used is returned so
  // that the caller can record it.
  if (qualifier == 0) qualifier = static_cast<int16_t>(source->length);
  lib_set_status(0);
  int type = source->type & SQLT_TYPE_MASK;
  // Comes before the type is looked at, so a null of an unsupported type converts to null with
  // status 0.
  if (source->null_indicator < 0) {
    decimal_set_null(result);
  } else if (is_text_type(type)) {
    parse_text_source(source, result, qualifier, interval ? interval_parse : datetime_parse);
  } else if (own(source, type, result, qualifier)) {
  } else if (type == SQLT_BYTE || type == SQLT_TEXT) {
    decimal_set_null(result);
    lib_set_status(DT_E_BLOB);
  } else {
    // The result is left as it was for a type that cannot be converted.
    lib_set_status(DT_E_CONVERSION);
  }
  return qualifier;
}

bool datetime_source(const value_record* source, int type, decimal_value* result, int qualifier) {
  if (type == SQLT_DATE) {
    date_to_datetime(source->v.integer, result, qualifier);
    return true;
  }
  if (type != SQLT_DATETIME) return false;
  // For DATETIME and INTERVAL sources the length field holds the qualifier.
  int sq = static_cast<int16_t>(source->length);
  if (qualifier_check(0, qualifier) == 0 && qualifier_check(0, sq) == 0 &&
      range_checked(&source->v.dec, sq, false))
    lib_set_status(datetime_extend_value(&source->v.dec, sq, result, qualifier));
  // True means that the type was recognised, even if the conversion failed; false would let
  // convert_value replace the status with a conversion error.
  return true;
}

bool interval_source(const value_record* source, int type, decimal_value* result, int qualifier) {
  if (type == SQLT_DECIMAL) {
    // The digits read in the qualifier's layout, range-checked.
    if (qualifier_check(1, qualifier) != 0) return true;
    // Sign -1 gives null without an error, while units out of range give null with DT_E_RANGE.
    if (source->v.dec.sign == -1 || !range_checked(&source->v.dec, qualifier, true)) {
      decimal_set_null(result);
      return true;
    }
    dt_layout l;
    dt_layout_of(qualifier, &l);
    dt_fields f;
    dt_read(&source->v.dec, l, &f);
    lib_set_status(dt_store(f, l, source->v.dec.sign, result));
    return true;
  }
  if (type != SQLT_INTERVAL) return false;
  int sq = static_cast<int16_t>(source->length);
  // The digits are checked against their own qualifier first, so that the conversion does not
  // build a total from invalid units.
  if (qualifier_check(1, qualifier) == 0 && qualifier_check(1, sq) == 0 &&
      range_checked(&source->v.dec, sq, true))
    interval_convert(&source->v.dec, sq, result, qualifier);
  return true;
}

}  // namespace

void value_to_datetime(const value_record* source, datetime_value* result, int qualifier) {
  int used = convert_value(source, &result->dec, qualifier, false, datetime_source);
  // The qualifier is recorded whatever the outcome; the status word tells whether the digits are
  // usable.
  result->qualifier = static_cast<int16_t>(used);
}

void value_to_interval(const value_record* source, interval_value* result, int qualifier) {
  int used = convert_value(source, &result->dec, qualifier, true, interval_source);
  result->qualifier = static_cast<int16_t>(used);
}
