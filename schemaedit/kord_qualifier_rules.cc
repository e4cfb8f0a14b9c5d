// DATETIME and INTERVAL qualifiers from the units the menus give.
#include "schemaedit/kord_columns_internal.h"

namespace {
// Packs the digit count, start unit and end unit into one number, as digits * 256 + start * 16 +
// end.
constexpr int32_t FRACTION_START = 12;
constexpr int32_t YEAR = 0;

int32_t qualifier(int32_t digits, int32_t start, int32_t end) {
  return digits * 256 + start * 16 + end;
}
}  // namespace

int32_t kord_datetime_qualifier(int32_t start, int32_t end) {
  // Start 0 and end 4 give 4 + 2 + 2 = 8 digits, hence 8 * 256 + 4 = 2052.
  return qualifier(end - start + 2 + (start == YEAR ? 2 : 0), start, end);
}

int32_t kord_interval_qualifier(int32_t start, int32_t end, int32_t precision) {
  if (start == FRACTION_START) return qualifier(end - FRACTION_START + 2, start, end);
  return qualifier(end - start + precision, start, end);
}
