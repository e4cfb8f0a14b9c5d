// Decimal addition, multiplication, rounding and truncation. Sums and products
// are formed exactly in fixed work areas and rounded once by normalization.
#include <cstring>

#include "values/values.h"

namespace {

// A digit of the other operand this far right of the base's first digit lies
// below half a unit of the 17th result digit whatever the base holds, so the
// result is the base itself.
constexpr int ADD_FAR_SHIFT = 34;
constexpr int ADD_WORK = 1 + ADD_FAR_SHIFT + DECIMAL_MAX_DIGITS;

int floor_div2(int v) { return v >= 0 ? v / 2 : -((-v + 1) / 2); }

// -1, 0, 1 comparing magnitudes of two non-null values.
int compare_magnitude(const decimal_value* a, const decimal_value* b) {
  decimal_value pa = *a;
  decimal_value pb = *b;
  pa.sign = 1;
  pb.sign = 1;
  return decimal_compare(&pa, &pb);
}

}  // namespace

int decimal_add(const decimal_value* a, const decimal_value* b, decimal_value* result) {
  if (decimal_is_null(a) || decimal_is_null(b)) {
    decimal_set_null(result);
    return 0;
  }
  const decimal_value* base = a;
  const decimal_value* other = b;
  if (compare_magnitude(a, b) < 0) {
    base = b;
    other = a;
  }
  if (other->count <= 0) {
    decimal_value copy = *base;
    return decimal_normalize(result, copy.sign, copy.exponent, copy.digits, copy.count);
  }
  int shift = base->exponent - other->exponent;
  if (shift < 0) shift = 0;  // only for operands that were not normalized
  if (shift > ADD_FAR_SHIFT) {
    decimal_value copy = *base;
    return decimal_normalize(result, copy.sign, copy.exponent, copy.digits, copy.count);
  }
  int work[ADD_WORK] = {};
  for (int i = 0; i < base->count; ++i) work[1 + i] = base->digits[i];
  bool subtract = (base->sign == 0) != (other->sign == 0);
  for (int j = 0; j < other->count; ++j) {
    work[1 + shift + j] += subtract ? -other->digits[j] : other->digits[j];
  }
  int len = 1 + (base->count > shift + other->count ? base->count : shift + other->count);
  for (int i = len - 1; i > 0; --i) {
    if (work[i] >= 100) {
      work[i] -= 100;
      ++work[i - 1];
    } else if (work[i] < 0) {
      work[i] += 100;
      --work[i - 1];
    }
  }
  unsigned char digits[ADD_WORK];
  for (int i = 0; i < len; ++i) digits[i] = static_cast<unsigned char>(work[i]);
  return decimal_normalize(result, base->sign, base->exponent + 1, digits, len);
}

int decimal_sub(const decimal_value* a, const decimal_value* b, decimal_value* result) {
  decimal_value negated = *b;
  if (!decimal_is_null(&negated) && negated.count > 0) negated.sign = negated.sign == 0 ? 1 : 0;
  return decimal_add(a, &negated, result);
}

int decimal_mul(const decimal_value* a, const decimal_value* b, decimal_value* result) {
  if (decimal_is_null(a) || decimal_is_null(b)) {
    decimal_set_null(result);
    return 0;
  }
  int work[2 * DECIMAL_MAX_DIGITS] = {};
  int len = a->count + b->count;
  for (int i = 0; i < a->count; ++i) {
    for (int j = 0; j < b->count; ++j) {
      int k = i + j + 1;
      work[k] += a->digits[i] * b->digits[j];
      while (work[k] >= 100 && k > 0) {
        work[k - 1] += work[k] / 100;
        work[k] %= 100;
        --k;
      }
    }
  }
  unsigned char digits[2 * DECIMAL_MAX_DIGITS];
  for (int i = 0; i < len; ++i) digits[i] = static_cast<unsigned char>(work[i]);
  int sign = (a->sign == 0) == (b->sign == 0) ? 1 : 0;
  return decimal_normalize(result, sign, a->exponent + b->exponent, digits, len);
}

// Places beyond these bounds cut below the smallest or above the largest digit.
constexpr int PLACES_LOW = -2 * (DECIMAL_MAX_EXPONENT + 2);

int decimal_round(decimal_value* d, int places) {
  if (decimal_is_null(d)) return 0;
  if (places >= (d->count - d->exponent) * 2) return 0;
  if (places < PLACES_LOW) {
    decimal_set_zero(d);
    return 0;
  }
  int half_exponent = -floor_div2(places);
  if (half_exponent > DECIMAL_MAX_EXPONENT) {
    decimal_set_zero(d);  // the value lies below half a unit of that place
    return 0;
  }
  if (d->count > 0) {
    decimal_value half;
    half.exponent = static_cast<int16_t>(half_exponent);
    half.sign = d->sign;
    half.count = 1;
    half.digits[0] = (places & 1) ? 5 : 50;
    int status = decimal_add(d, &half, d);
    if (status != 0) return status;
  }
  decimal_trunc(d, places);
  return 0;
}

void decimal_trunc(decimal_value* d, int places) {
  if (decimal_is_null(d) || d->count <= 0) return;
  if (places >= (d->count - d->exponent) * 2) return;
  if (places < PLACES_LOW) {
    decimal_set_zero(d);
    return;
  }
  long k = static_cast<long>(d->exponent) + floor_div2(places + 1);
  if (k > d->count) return;
  if (k <= 0) {
    decimal_set_zero(d);
    return;
  }
  if (places & 1) {
    unsigned char& last = d->digits[k - 1];
    last = static_cast<unsigned char>(last / 10 * 10);
  }
  while (k > 0 && d->digits[k - 1] == 0) --k;
  if (k == 0) {
    decimal_set_zero(d);
    return;
  }
  d->count = static_cast<int16_t>(k);
}
