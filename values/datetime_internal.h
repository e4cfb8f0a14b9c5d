// The working form of DATETIME and INTERVAL values: the layout of a
// qualifier's unit bytes and the units as numbers.
#pragma once

#include <cstdint>

#include "values/values.h"

enum dt_unit { U_YEAR, U_MONTH, U_DAY, U_HOUR, U_MINUTE, U_SECOND, U_FRACTION, U_COUNT };

struct dt_layout {
  int qualifier;
  int start;  // unit codes
  int end;
  int digits;
  int su;  // unit indexes of the start and the end
  int eu;
  int width;            // digits of the first unit
  int fraction_digits;  // n of a FRACTION(n) end, else 0
  int nbytes;
  int before_point;     // unit bytes before the decimal point
  int offset[U_COUNT];  // first byte of each unit, -1 when absent
  int bytes[U_COUNT];   // bytes of each unit
};

// The layout of a structurally valid qualifier; false for any other word.
bool dt_layout_of(int qualifier, dt_layout* layout);
bool dt_has(const dt_layout& l, int unit);

// Units as numbers; the fraction holds 2 × its bytes digits.
struct dt_fields {
  int64_t v[U_COUNT];
};

void dt_read(const decimal_value* d, const dt_layout& l, dt_fields* f);
int dt_store(const dt_fields& f, const dt_layout& l, int sign, decimal_value* d);
// 0, or -1263 for a unit out of its range.
int dt_range_check(const dt_fields& f, const dt_layout& l, bool interval);
// Digits of the fraction field of a layout.
int dt_fraction_field_digits(const dt_layout& l);
int64_t dt_rescale_fraction(int64_t v, int from_digits, int to_digits);
int64_t dt_pow10(int n);
// The source's units moved into the layout of dst, leading units from the
// current time; not range-checked.
void dt_extend_fields(const dt_fields& src, const dt_layout& ls, dt_fields* dst,
                      const dt_layout& ld);
// A value's units read and moved into the layout of another qualifier (both
// valid), unchecked.
void dt_extend_read(const decimal_value* d, int qualifier, int result_qualifier, dt_fields* g,
                    dt_layout* ld);
// Whether a unit index is a unit of the YEAR-MONTH class.
inline bool dt_year_month_class(const dt_layout& l) { return l.su <= U_MONTH; }
