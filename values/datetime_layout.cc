// Qualifiers, the unit-byte layout of DATETIME and INTERVAL digits, range
// checks and the qualifier text.
#include <cstring>

#include "values/date_internal.h"
#include "values/datetime_internal.h"

namespace {

// Even codes 0 to 10 are YEAR to SECOND, two apart; higher codes are FRACTION with differing digit
// counts.
int unit_of_code(int code) { return code <= DT_SECOND ? code / 2 : U_FRACTION; }

bool start_code_ok(int c) { return c <= DT_FRACTION && c % 2 == 0; }
// Odd codes occur only from 11 up, where the code minus 10 is the number of fraction digits.
bool end_code_ok(int c) { return c >= 11 || c % 2 == 0; }

}  // namespace

// The layout may be used only after a true result, since the width test can fail when it is
// already partly filled.
bool dt_layout_of(int q, dt_layout* l) {
  if (q <= 0 || q > 0x7fff) return false;
  int digits = dt_qual_digits(q), start = dt_qual_start(q), end = dt_qual_end(q);
  if (!start_code_ok(start) || !end_code_ok(end)) return false;
  bool fraction_start = start == DT_FRACTION;
  if (fraction_start) {
    // A FRACTION start has no other units, so its digits must equal the n of its end.
    if (end < 11 || digits != end - 10) return false;
  } else if (end < start || digits > 24) {
    return false;
  }
  *l = {};
  l->qualifier = q;
  l->start = start;
  l->end = end;
  l->digits = digits;
  l->su = unit_of_code(start);
  l->eu = unit_of_code(end);
  l->fraction_digits = end > DT_SECOND ? end - 10 : 0;
  // Later units account for end - start digits, and the rest belong to the first. DAY(3) TO HOUR
  // has 5 digits: 5 - 6 + 4 = 3.
  l->width = fraction_start ? digits : digits - end + start;
  if (l->width < 1 || l->width > 9) return false;
  for (int u = 0; u < U_COUNT; ++u) l->offset[u] = -1;
  int at = 0;
  for (int u = l->su; u <= l->eu; ++u) {
    // Each byte holds two digits, so an odd count rounds up: three digits take two bytes.
    int n = u == l->su ? (l->width + 1) / 2 : u == U_FRACTION ? (l->fraction_digits + 1) / 2 : 1;
    l->offset[u] = at;
    l->bytes[u] = n;
    at += n;
  }
  l->nbytes = at;
  // The point stands after the place of the seconds even if the qualifier ends earlier. HOUR TO
  // MINUTE gives (4 - 8 + 11) / 2 = 3, although it has only two unit bytes.
  l->before_point = fraction_start ? 0 : (digits - end + 11) / 2;
  return true;
}

bool dt_has(const dt_layout& l, int unit) { return l.offset[unit] >= 0; }

int dt_fraction_field_digits(const dt_layout& l) {
  return dt_has(l, U_FRACTION) ? 2 * l.bytes[U_FRACTION] : 0;
}

int64_t dt_pow10(int n) {
  int64_t p = 1;
  while (n-- > 0) p *= 10;
  return p;
}

// Narrowing truncates instead of rounding: 1299 from four digits to two is 12.
int64_t dt_rescale_fraction(int64_t v, int from_digits, int to_digits) {
  if (from_digits > to_digits) return v / dt_pow10(from_digits - to_digits);
  return v * dt_pow10(to_digits - from_digits);
}

// The exponent places the first digit, so missing leading bytes read as 0. For HOUR TO MINUTE with
// exponent 2, the first digit goes to index 3 - 2 = 1, the minute. Null, zero or too large an
// exponent gives all zero units, and the sign is not returned.
void dt_read(const decimal_value* d, const dt_layout& l, dt_fields* f) {
  unsigned char bytes[32] = {};
  if (!decimal_is_null(d) && !decimal_is_zero(d) && d->exponent <= l.before_point) {
    for (int i = 0; i < d->count; ++i) {
      int j = l.before_point - d->exponent + i;
      if (j >= 0 && j < l.nbytes) bytes[j] = d->digits[i];
    }
  }
  *f = {};
  for (int u = 0; u < U_COUNT; ++u) {
    if (!dt_has(l, u)) continue;
    int64_t v = 0;
    for (int i = 0; i < l.bytes[u]; ++i) v = v * 100 + bytes[l.offset[u] + i];
    f->v[u] = v;
  }
}

int dt_store(const dt_fields& f, const dt_layout& l, int sign, decimal_value* d) {
  unsigned char bytes[32] = {};
  for (int u = 0; u < U_COUNT; ++u) {
    if (!dt_has(l, u)) continue;
    // Units are stored as magnitudes; the sign goes to decimal_normalize separately.
    int64_t v = f.v[u] < 0 ? -f.v[u] : f.v[u];
    for (int i = l.bytes[u] - 1; i >= 0; --i) {
      bytes[l.offset[u] + i] = static_cast<unsigned char>(v % 100);
      v /= 100;
    }
  }
  // An odd number of fraction digits leaves half of the last byte unused, so it is cleared: in
  // FRACTION(3) a last byte of 39 becomes 30.
  if (l.end & 1 && l.end > DT_SECOND) bytes[l.nbytes - 1] = bytes[l.nbytes - 1] / 10 * 10;
  return decimal_normalize(d, sign, l.before_point, bytes, l.nbytes);
}

int dt_range_check(const dt_fields& f, const dt_layout& l, bool interval) {
  static const int64_t top[U_COUNT] = {9999, 12, 31, 23, 59, 59, 0};
  for (int u = l.su; u <= l.eu; ++u) {
    int64_t v = f.v[u];
    if (u == U_FRACTION) {
      if (v < 0 || v >= dt_pow10(dt_fraction_field_digits(l))) return DT_E_RANGE;
      continue;
    }
    if (interval) {
      // The first unit of an interval is bounded only by its width, so DAY(3) runs to 999; later
      // units keep their usual limits, with months up to 11.
      if (u == l.su) {
        if (v < 0 || v >= dt_pow10(l.width)) return DT_E_RANGE;
      } else if (v < 0 || v > (u == U_MONTH ? 11 : top[u])) {
        return DT_E_RANGE;
      }
      continue;
    }
    int64_t low = u <= U_DAY ? 1 : 0, high = top[u];
    // Units are checked from large to small, so the month is known to be valid here. Without a
    // year, 2000 stands in as a leap year and admits 29 February.
    if (u == U_DAY && dt_has(l, U_MONTH)) {
      int year = dt_has(l, U_YEAR) ? static_cast<int>(f.v[U_YEAR]) : 2000;
      high = date_month_length(static_cast<int>(f.v[U_MONTH]), year);
    }
    if (v < low || v > high) return DT_E_RANGE;
  }
  return 0;
}

int qualifier_check(int interval, int qualifier) {
  dt_layout l;
  bool ok = dt_layout_of(qualifier, &l);
  // An interval may not cross from months to days, as a month has no fixed number of days.
  if (ok && interval && l.su <= U_MONTH && l.eu >= U_DAY) ok = false;
  // A DATETIME's first unit has its table width (a two-digit YEAR would lose
  // its century).
  if (ok && !interval && l.su != U_FRACTION && l.width != (l.su == U_YEAR ? 4 : 2)) ok = false;
  if (ok) return 0;
  lib_set_status(DT_E_QUALIFIER);
  return DT_E_QUALIFIER;
}

// Returns the length of the text, which gets no terminator. On failure it returns 0, sets the
// status and leaves out untouched.
int qualifier_to_text(int sql_type, int qualifier, char* out, int size) {
  static const char* const names[U_COUNT] = {"year",   "month",  "day",     "hour",
                                             "minute", "second", "fraction"};
  bool interval = (sql_type & SQLT_TYPE_MASK) == SQLT_INTERVAL;
  int start = dt_qual_start(qualifier), end = dt_qual_end(qualifier);
  if (interval && start <= DT_MONTH && end >= DT_DAY) {
    lib_set_status(DT_E_QUALIFIER);
    return 0;
  }
  int su = start <= DT_SECOND ? start / 2 : U_FRACTION;
  int eu = end <= DT_SECOND ? end / 2 : U_FRACTION;
  char text[64];
  int n = 0;
  auto put = [&](const char* s) {
    size_t k = std::strlen(s);
    std::memcpy(text + n, s, k);
    n += static_cast<int>(k);
  };
  put(names[su]);
  int width = dt_qual_digits(qualifier) - end + start;
  int standard = start == DT_YEAR ? 4 : 2;
  // A width is shown only for an interval whose first unit differs from the usual one, as in
  // day(3) to hour.
  if (interval && su != U_FRACTION && width != standard && width >= 0 && width <= 9) {
    char w[4] = {'(', static_cast<char>('0' + width), ')', '\0'};
    put(w);
  }
  put(" to ");
  put(names[eu]);
  if (end > DT_SECOND) {
    char w[4] = {'(', static_cast<char>('0' + end - 10), ')', '\0'};
    put(w);
  }
  if (n > size) {
    lib_set_status(VALUE_E_NOFIT);
    return 0;
  }
  std::memcpy(out, text, n);
  return n;
}
