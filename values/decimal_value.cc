// The decimal record: normalization, the stored column form, comparison and
// the precision word.
#include <cstring>

#include "values/values.h"

// A sign of -1 alone marks null. The digit bytes are left as they were, so nothing may read them
// when the count is 0.
void decimal_set_null(decimal_value* d) {
  d->exponent = 0;
  d->sign = -1;
  d->count = 0;
}

void decimal_set_zero(decimal_value* d) {
  d->exponent = DECIMAL_MIN_EXPONENT;
  d->sign = 1;
  d->count = 0;
}

bool decimal_is_null(const decimal_value* d) { return d->sign == -1; }

// Both tests matter: null also has a count of 0, but its exponent is 0 rather than the minimum.
bool decimal_is_zero(const decimal_value* d) {
  return d->count <= 0 && d->exponent == DECIMAL_MIN_EXPONENT;
}

// Builds the canonical record that decimal_compare and decimal_prec_scale rely on: no zero pair at
// either end. The value is 0.d0d1d2... in base 100 times 100 to the exponent, so pairs 00 05 20 00
// with exponent 2 become 05 20 with exponent 1, which is 5.20.
int decimal_normalize(decimal_value* result, int sign, int exponent, const unsigned char* digits,
                      int count) {
  if (sign == -1) {
    decimal_set_null(result);
    return 0;
  }
  int lo = 0;
  int hi = count > 0 ? count : 0;
  while (hi > lo && digits[hi - 1] == 0) --hi;
  while (lo < hi && digits[lo] == 0) {
    ++lo;
    --exponent;
  }
  if (lo == hi) {
    decimal_set_zero(result);
    return 0;
  }
  unsigned char work[DECIMAL_MAX_DIGITS];
  int n = hi - lo;
  // Only the first dropped pair decides the rounding. A carry runs left through 99s; if it leaves
  // the front, the digits become a single 1 and the exponent grows by one.
  if (n > DECIMAL_MAX_DIGITS) {
    bool round_up = digits[lo + DECIMAL_MAX_DIGITS] >= 50;
    std::memcpy(work, digits + lo, DECIMAL_MAX_DIGITS);
    n = DECIMAL_MAX_DIGITS;
    if (round_up) {
      int i = n - 1;
      while (i >= 0 && work[i] == 99) work[i--] = 0;
      if (i >= 0) {
        ++work[i];
      } else {
        work[0] = 1;
        ++exponent;
      }
    }
    while (n > 0 && work[n - 1] == 0) --n;
  } else {
    std::memmove(work, digits + lo, n);
  }
  // The range is tested after rounding because a carry can raise the exponent. Too large gives
  // null and too small gives zero, each with its status.
  if (exponent > DECIMAL_MAX_EXPONENT) {
    decimal_set_null(result);
    return DECIMAL_E_OVERFLOW;
  }
  if (exponent < DECIMAL_MIN_EXPONENT) {
    decimal_set_zero(result);
    return DECIMAL_E_UNDERFLOW;
  }
  result->exponent = static_cast<int16_t>(exponent);
  result->sign = sign == 0 ? 0 : 1;
  result->count = static_cast<int16_t>(n);
  std::memcpy(result->digits, work, n);
  return 0;
}

// One head byte plus the pairs on both sides of the point. An odd scale half fills its last pair,
// so precision 4 takes 3 bytes at scale 2 (1+1 pairs) but 4 bytes at scale 1 (2+1 pairs).
int decimal_stored_size(int precision_word) {
  int p = (precision_word >> 8) & 0xff;
  int s = precision_word & 0xff;
  return (p + (s & 1) + 3) / 2;
}

namespace {

// Ten's complement in base 100 of a run of digit bytes; it is its own inverse.
void complement_digits(unsigned char* d, int n) {
  int i = n - 1;
  while (i >= 0 && d[i] == 0) --i;
  if (i < 0) return;
  // The last nonzero pair is taken from 100 and those before it from 99, while trailing zeros
  // stay: 12 34 00 becomes 87 66 00.
  d[i] = static_cast<unsigned char>(100 - d[i]);
  for (--i; i >= 0; --i) d[i] = static_cast<unsigned char>(99 - d[i]);
}

}  // namespace

int decimal_load(const unsigned char* bytes, int n, decimal_value* result) {
  // A zero head byte does not settle null by itself, since decimal_store also gives a negative
  // number of exponent 63 that head.
  if (n <= 0 || (bytes[0] == 0 && (n == 1 || bytes[1] == 0))) {
    decimal_set_null(result);
    return 0;
  }
  int ndig = (n < DECIMAL_MAX_STORED ? n : DECIMAL_MAX_STORED) - 1;
  if ((bytes[0] & 0x80) != 0 && ndig <= DECIMAL_MAX_DIGITS) {
    // A positive number: its digits as they are, without the zero pairs at
    // either end.
    const unsigned char* digits = bytes + 1;
    int lo = -1, hi = 0;
    for (int i = 0; i < ndig; ++i) {
      if (digits[i] > 99) {
        decimal_set_null(result);
        return NUMTEXT_E_BADCHAR;
      }
      if (digits[i] != 0) {
        if (lo < 0) lo = i;
        hi = i + 1;
      }
    }
    if (lo < 0) {
      decimal_set_zero(result);
      return 0;
    }
    // Each skipped leading zero pair lowers the exponent by one: bytes C1 00 05 give 65 - 64 - 1 =
    // 0 and the single pair 05, which is 0.05.
    int exponent = (bytes[0] & 0x7f) - 64 - lo;
    if (exponent < DECIMAL_MIN_EXPONENT) {
      decimal_set_zero(result);
      return DECIMAL_E_UNDERFLOW;
    }
    result->exponent = static_cast<int16_t>(exponent);
    result->sign = 1;
    result->count = static_cast<int16_t>(hi - lo);
    std::memcpy(result->digits, digits + lo, static_cast<std::size_t>(hi - lo));
    return 0;
  }
  // Negative numbers come here, and positive ones with more pairs than a record holds, which
  // decimal_normalize rounds.
  unsigned char work[DECIMAL_MAX_STORED];
  std::memcpy(work, bytes + 1, ndig);
  // Pairs are checked before the complement, because 99 minus a larger byte would wrap into a
  // wrong digit.
  for (int i = 0; i < ndig; ++i) {
    if (work[i] > 99) {
      decimal_set_null(result);
      return NUMTEXT_E_BADCHAR;
    }
  }
  int head = bytes[0];
  int positive = (head & 0x80) != 0;
  if (!positive) {
    complement_digits(work, ndig);
    head ^= 0x7f;
  }
  return decimal_normalize(result, positive, (head & 0x7f) - 64, work, ndig);
}

// Writes exactly n bytes, zero padded; null is all zeros. Digits beyond n - 1 pairs are rounded on
// the magnitude, so a half goes away from zero for both signs.
int decimal_store(const decimal_value* d, unsigned char* bytes, int n) {
  if (n <= 0) return 0;
  std::memset(bytes, 0, n);
  if (decimal_is_null(d)) return 0;
  int ndig = n - 1;
  int exponent = d->exponent;
  int have = d->count < ndig ? d->count : ndig;
  std::memcpy(bytes + 1, d->digits, have);
  if (ndig > 0 && d->count > ndig && d->digits[ndig] >= 50) {
    int i = ndig;
    while (i >= 1 && bytes[i] == 99) bytes[i--] = 0;
    if (i >= 1) {
      ++bytes[i];
    } else {
      // Every kept pair was 99 and is now 0, so the number becomes 1 followed by zeros, one
      // base-100 place higher.
      bytes[1] = 1;
      if (++exponent > DECIMAL_MAX_EXPONENT) {
        std::memset(bytes, 0, n);
        return DECIMAL_E_OVERFLOW;
      }
    }
  }
  bytes[0] = static_cast<unsigned char>((exponent + 64) & 0x7f);
  // Zero is stored as positive whatever its sign. For a negative number head and digits are both
  // inverted, so a larger magnitude gives smaller bytes: -5 is 3E 5F (95), and decimal_load undoes
  // it.
  if (d->sign != 0 || d->count == 0) {
    bytes[0] |= 0x80;
  } else {
    complement_digits(bytes + 1, ndig);
    bytes[0] ^= 0x7f;
  }
  return 0;
}

// Returns -1, 0 or 1, or -2 when either side is null, so callers must test for -2 before treating
// a negative result as less.
int decimal_compare(const decimal_value* a, const decimal_value* b) {
  if (decimal_is_null(a) || decimal_is_null(b)) return -2;
  bool a_neg = a->sign == 0 && a->count > 0;
  bool b_neg = b->sign == 0 && b->count > 0;
  if (a_neg != b_neg) return a_neg ? -1 : 1;
  int r;
  if (a->count == 0 || b->count == 0) {
    r = (a->count > 0) - (b->count > 0);
  } else if (a->exponent != b->exponent) {
    r = a->exponent > b->exponent ? 1 : -1;
  } else {
    // With equal exponents the pairs compare as bytes. If the common part is equal, the longer
    // number is larger, which holds only because trailing zero pairs are never kept.
    int common = a->count < b->count ? a->count : b->count;
    r = std::memcmp(a->digits, b->digits, common);
    r = r != 0 ? (r > 0 ? 1 : -1) : (a->count > b->count) - (a->count < b->count);
  }
  return a_neg ? -r : r;
}

// Counts decimal digits from pairs, then drops the unused half of the first and last pair: 5.2 is
// 05 20 with exponent 1, so precision 4 and scale 2 become 2 and 1.
int decimal_prec_scale(const decimal_value* d) {
  if (decimal_is_null(d) || d->count <= 0) return 0;
  int scale = (d->count - d->exponent) * 2;
  int precision = d->count * 2;
  if (d->digits[d->count - 1] % 10 == 0) {
    --scale;
    --precision;
  }
  if (d->digits[0] < 10) --precision;
  // A negative scale means zeros between the last digit and the point. They count as precision:
  // 500 is 05 with exponent 2, giving precision 1 + 2 and scale 0.
  if (scale < 0) {
    precision -= scale;
    scale = 0;
  }
  return (precision << 8) | scale;
}

// Raises precision to at least the scale, since 0.0012 has two significant digits but four places.
int decimal_precision_word(const decimal_value* d) {
  int word = decimal_prec_scale(d);
  int precision = word >> 8;
  int scale = word & 0xff;
  return ((precision > scale ? precision : scale) << 8) | scale;
}

int decimal_fit_precision(decimal_value* d, int precision_word) {
  if (decimal_is_null(d)) return 0;
  int target_p = (precision_word >> 8) & 0xff;
  int target_s = precision_word & 0xff;
  int word = decimal_prec_scale(d);
  int p = word >> 8;
  int s = word & 0xff;
  if (target_s == DECIMAL_FLOATING_SCALE) {
    // Turns a limit on significant digits into places: 123.456 (6, 3) with a target of 4 rounds to
    // 3 - 6 + 4 = 1 place.
    return p > target_p ? decimal_round(d, s - p + target_p) : 0;
  }
  decimal_value saved = *d;
  if (s > target_s) {
    int status = decimal_round(d, target_s);
    if (status != 0) {
      *d = saved;
      return status;
    }
    // Measured again because rounding can add an integer digit: 99.96 to one place becomes 100.
    word = decimal_precision_word(d);
    p = word >> 8;
    s = word & 0xff;
  } else if (p < s) {
    p = s;
  }
  // p - s is the number of integer digits; too many cannot be rounded away, so the value is
  // restored and refused. 12345.6 has five, but precision 6 with scale 2 leaves room for four.
  if (p - s > target_p - target_s) {
    *d = saved;
    return -1;
  }
  return 0;
}
