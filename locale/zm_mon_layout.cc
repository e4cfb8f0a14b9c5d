/*
 * Turns the three placement values of a monetary locale into an ordered, zero-ended list of items.
 * A table of short strings holds the order, and zm_mon_layout translates the chosen string letter
 * by letter. zm_mon_layout_or_default calls it again with fixed values when the first call is
 * refused.
 */
#include "locale/zm_mon_layout.h"

namespace {
// Rows by sign_posn (0..4) and sep_by_space (0..2); columns cs_precedes 1, 0.
// C currency, N number, S sign, _ blank.
const char* const kLayouts[5][3][2] = {
    {{"(CN)", "(NC)"}, {"(C_N)", "(N_C)"}, {"(CN)", "(NC)"}},
    {{"SCN", "SNC"}, {"SC_N", "SN_C"}, {"S_CN", "SNC"}},
    {{"CNS", "NCS"}, {"C_NS", "N_CS"}, {"CNS", "NC_S"}},
    {{"SCN", "NSC"}, {"SC_N", "N_SC"}, {"S_CN", "NS_C"}},
    {{"CSN", "NCS"}, {"CS_N", "N_CS"}, {"C_SN", "NC_S"}},
};
}  // namespace

int32_t zm_mon_layout(int32_t cs_precedes, int32_t sign_posn, int32_t sep_by_space,
                      int32_t items[7]) {
  // Cleared before the range check, so a refused combination leaves an empty list.
  items[0] = 0;
  if (cs_precedes < 0 || cs_precedes > 1 || sign_posn < 0 || sign_posn > 4 || sep_by_space < 0 ||
      sep_by_space > 2)
    return -1;
  // For example 0, 3, 1 picks "N_SC": number, blank, sign, currency.
  const char* row = kLayouts[sign_posn][sep_by_space][cs_precedes == 1 ? 0 : 1];
  int32_t n = 0;
  for (; row[n] != '\0'; ++n) {
    switch (row[n]) {
      case '(':
        items[n] = ZM_MON_OPEN;
        break;
      case 'C':
        items[n] = ZM_MON_CURRENCY;
        break;
      case 'N':
        items[n] = ZM_MON_NUMBER;
        break;
      case 'S':
        items[n] = ZM_MON_SIGN;
        break;
      case '_':
        items[n] = ZM_MON_BLANK;
        break;
      default:
        // Only ')' is left of the letters used in the table.
        items[n] = ZM_MON_CLOSE;
        break;
    }
  }
  items[n] = 0;
  return n;
}

void zm_mon_layout_or_default(int32_t cs_precedes, int32_t sign_posn, int32_t sep_by_space,
                              int32_t items[7]) {
  if (zm_mon_layout(cs_precedes, sign_posn, sep_by_space, items) < 0) zm_mon_layout(1, 1, 0, items);
}

int32_t zm_mon_frac_digits(int32_t value) { return value < 0 || value > 254 ? 2 : value; }
