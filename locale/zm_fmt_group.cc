// Digit grouping by a grouping list: a count followed by the group sizes, the
// first size for the group nearest the decimal point.
#include "locale/zm_fmt.h"

// Size of group k, counted from the decimal point with 0 as the first; 0 means that no further
// digits are grouped.
int32_t zm_group_size(const int32_t* grouping, int32_t k, bool zero_repeats) {
  if (grouping == nullptr) return 0;
  int32_t count = grouping[0];
  if (count <= 0) return 0;
  // The first element holds the count, so at most ZM_GROUPING_SIZE - 1 sizes can follow it.
  if (count > ZM_GROUPING_SIZE - 1) count = ZM_GROUPING_SIZE - 1;
  const int32_t* sizes = grouping + 1;
  for (int32_t i = 0; i < count; ++i) {
    int32_t s = sizes[i];
    // A closing 0 repeats the size before it, so {3, 0} groups like {3}.
    if (s == 0 && zero_repeats && i > 0 && i == count - 1)
      return sizes[i - 1] > 0 ? sizes[i - 1] : 0;
    if (s <= 0) return 0;
    if (i == k) return s;
  }
  // Past the end the last size repeats: {3, 2} gives 12,34,567.
  return sizes[count - 1];
}

int32_t zm_group_plan(const int32_t* grouping, int32_t n, bool zero_repeats) {
  int32_t covered = 0, separators = 0;
  for (int32_t k = 0;; ++k) {
    int32_t s = zm_group_size(grouping, k, zero_repeats);
    // A group that reaches the leftmost digit needs no separator, so six digits in threes get one,
    // not two.
    if (s <= 0 || covered + s >= n) return separators;
    covered += s;
    ++separators;
  }
}

// The caller provides room for the digits and separators; no closing 0 is written.
int32_t zm_group_insert(const int32_t* grouping, bool zero_repeats, const zm_wchar* digits,
                        int32_t n, const zm_wchar* sep, zm_wchar* out) {
  int32_t seps = zm_group_plan(grouping, n, zero_repeats);
  int32_t sep_len = 0;
  while (sep != nullptr && sep[sep_len] != 0) ++sep_len;
  int32_t total = n + seps * sep_len;
  // Backwards from the units digit.
  zm_wchar* w = out + total;
  int32_t in_group = 0, k = 0, placed = 0;
  int32_t group = zm_group_size(grouping, 0, zero_repeats);
  for (int32_t i = n - 1; i >= 0; --i) {
    // The limit from the plan keeps a separator from landing before the first digit.
    if (group > 0 && in_group == group && placed < seps) {
      for (int32_t j = sep_len - 1; j >= 0; --j) *--w = sep[j];
      ++placed;
      in_group = 0;
      group = zm_group_size(grouping, ++k, zero_repeats);
    }
    *--w = digits[i];
    ++in_group;
  }
  return total;
}
