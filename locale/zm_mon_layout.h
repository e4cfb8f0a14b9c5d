// Placement of sign, currency symbol and number in a monetary value.
#pragma once

#include <cstdint>

enum : int32_t {
  ZM_MON_OPEN = 1,      // "("
  ZM_MON_CURRENCY = 2,  // the currency symbol
  ZM_MON_NUMBER = 3,
  ZM_MON_SIGN = 4,
  ZM_MON_BLANK = 5,
  ZM_MON_CLOSE = 6,  // ")"
};

// Fills items (room for 7, ended by 0) from cs_precedes, sign_posn and
// sep_by_space: the item count, or -1 for a combination outside the table.
int32_t zm_mon_layout(int32_t cs_precedes, int32_t sign_posn, int32_t sep_by_space,
                      int32_t items[7]);
// As zm_mon_layout; a combination outside the table (a locale that gives no
// placement) takes the layout sign, currency, number.
void zm_mon_layout_or_default(int32_t cs_precedes, int32_t sign_posn, int32_t sep_by_space,
                              int32_t items[7]);
// Fraction digits of a locale value: values outside 0..254 (-1, the
// not-given marker) give 2.
int32_t zm_mon_frac_digits(int32_t value);
