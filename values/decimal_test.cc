/*
 * Checks storing, loading, normalizing, arithmetic, rounding, comparison and number conversions of
 * decimals, partly on fixed cases and partly against exact reference values from testref. The
 * random tests build an exact value, turn it into a decimal, run the operation and compare the
 * outcome with the same operation done exactly. same_value is the usual judge there, and it
 * demands normal form before it looks at the value, so a right number in a wrong shape still
 * fails. Each generator has a constant seed, so a failing case comes up again on the next run.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "values/bignum_testing.h"
#include "values/values.h"

namespace {

using testref::exact;

decimal_value dec(const std::string& s) { return testref::to_decimal(testref::parse(s)); }

std::string show(const decimal_value& d) {
  if (decimal_is_null(&d)) return "null";
  return testref::text(testref::from_decimal(d));
}

std::string hex(const unsigned char* b, int n) {
  std::string s;
  char part[4];
  for (int i = 0; i < n; ++i) {
    std::snprintf(part, sizeof part, "%02X", b[i]);
    s += part;
  }
  return s;
}

// A random value of `precision` digits, `scale` of them after the point.
exact random_exact(std::mt19937& rng, int precision, int scale) {
  exact x;
  x.negative = rng() % 2;
  // Leading digits may come out as 0, so the value can have fewer significant digits than
  // precision, or be zero.
  for (int i = 0; i < precision; ++i) x.digits += static_cast<char>('0' + rng() % 10);
  x.scale10 = -scale;
  return testref::tidy(x);
}

// A random value of up to 32 digits at a random base-100 position.
exact random_wide(std::mt19937& rng, int min_exp10, int max_exp10) {
  int precision = 1 + rng() % 32;
  exact x = random_exact(rng, precision, 0);
  // Both ends of the exponent range can be drawn, hence the + 1.
  x.scale10 = min_exp10 + static_cast<int>(rng() % (max_exp10 - min_exp10 + 1));
  // Keep it within 16 base-100 digits: drop what falls outside the window.
  if (testref::pairs_needed(x) > DECIMAL_MAX_DIGITS) {
    // 32 digits that start in the middle of a pair touch 17 pairs, while 30 digits fit in 16
    // wherever they start. The scale grows by the number of digits dropped, so the digits that
    // stay keep their places.
    exact cut = x;
    cut.scale10 += static_cast<int>(cut.digits.size()) - 30;
    cut.digits.resize(30);
    x = testref::tidy(cut);
  }
  return x;
}

// A result in normal form: no leading or trailing zero digit pairs.
bool normalized(const decimal_value& d) {
  if (decimal_is_null(&d)) return d.count == 0;
  // Zero has a single form: no digits, the smallest exponent and a positive sign. A negative zero
  // is not normal.
  if (d.count == 0) return d.exponent == DECIMAL_MIN_EXPONENT && d.sign == 1;
  if (d.count < 0 || d.count > DECIMAL_MAX_DIGITS) return false;
  if (d.exponent < DECIMAL_MIN_EXPONENT || d.exponent > DECIMAL_MAX_EXPONENT) return false;
  // count is at least 1 here, so both the first and the last pair exist.
  if (d.digits[0] == 0 || d.digits[d.count - 1] == 0) return false;
  for (int i = 0; i < d.count; ++i) {
    if (d.digits[i] > 99) return false;
  }
  return d.sign == 0 || d.sign == 1;
}

bool same_value(const decimal_value& got, const exact& want) {
  // Without this check a value with stray zero pairs could still equal the wanted one after
  // conversion.
  if (!normalized(got)) return false;
  exact g = testref::from_decimal(got);
  return g.negative == want.negative && g.digits == want.digits &&
         (testref::is_zero(want) || g.scale10 == want.scale10);
}

// The first byte of a positive value is 0xC0 plus the exponent, followed by the pairs: 123.456 in
// three bytes is C2, 1, 23. A negative value has that byte inverted and its pairs complemented, 99
// minus each and 100 minus the last nonzero one: -123.456 in four bytes rounds to 1, 23, 46 and is
// stored as 3D, 98, 76, 54. 99.995 in three bytes carries over to 1 with the next exponent.
TEST(DecimalStore, StoredFormsOfKnownValues) {
  struct Case {
    const char* value;
    int n;
    const char* bytes;
  } cases[] = {
      {"1", 3, "C10100"},       {"-1", 3, "3E6300"},         {"-0.5", 2, "3F32"},
      {"123.456", 3, "C20117"}, {"99.995", 3, "C20100"},     {"0", 2, "8000"},
      {"0.01", 2, "C001"},      {"-123.456", 4, "3D624C36"},
  };
  for (const Case& c : cases) {
    decimal_value d = dec(c.value);
    unsigned char b[20];
    ASSERT_EQ(decimal_store(&d, b, c.n), 0) << c.value;
    EXPECT_EQ(hex(b, c.n), c.bytes) << c.value;
  }
  decimal_value null;
  decimal_set_null(&null);
  // The bytes start out nonzero, so the check shows that storing a null overwrites the whole
  // field.
  unsigned char b[4] = {1, 2, 3, 4};
  EXPECT_EQ(decimal_store(&null, b, 4), 0);
  EXPECT_EQ(hex(b, 4), "00000000");
}

TEST(DecimalStore, LoadNullZeroAndBadBytes) {
  decimal_value d;
  // A zero first byte alone makes the null; the 55 and 99 behind it are ignored.
  const unsigned char null_form[] = {0, 0, 55, 99};
  EXPECT_EQ(decimal_load(null_form, 4, &d), 0);
  EXPECT_TRUE(decimal_is_null(&d));
  const unsigned char one_byte_null[] = {0};
  EXPECT_EQ(decimal_load(one_byte_null, 1, &d), 0);
  EXPECT_TRUE(decimal_is_null(&d));
  const unsigned char zero[] = {0x80, 0, 0};
  EXPECT_EQ(decimal_load(zero, 3, &d), 0);
  EXPECT_TRUE(decimal_is_zero(&d));
  EXPECT_EQ(d.sign, 1);
  // 150 is no digit pair. Loading reports the bad byte and also leaves a null in the result.
  const unsigned char bad_digit[] = {0xC1, 150, 0};
  EXPECT_EQ(decimal_load(bad_digit, 3, &d), NUMTEXT_E_BADCHAR);
  EXPECT_TRUE(decimal_is_null(&d));
  // Bytes past 18 carry no meaning and are not read into the value.
  unsigned char wide[40] = {0xC1, 5};
  for (int i = 18; i < 40; ++i) wide[i] = 77;
  EXPECT_EQ(decimal_load(wide, 40, &d), 0);
  EXPECT_EQ(show(d), "5");
}

// Stored forms of positive numbers, read straight from their bytes, as the
// way that normalizes the digits reads them: zero pairs at either end, all
// zeros, pairs of 99, bytes that are no pair, the smallest and the largest
// exponent, every length up to the 16 pairs a decimal holds and beyond.
TEST(DecimalStore, PositiveFormsLoadAsTheirNormalizedDigits) {
  const std::vector<std::vector<unsigned char>> runs = {
      {},         {0},          {5},          {0, 0, 7},     {7, 0, 0},   {0, 12, 0, 34, 0},
      {99, 99},   {1, 0, 0, 1}, {100},        {0, 0, 255},   {3, 100, 0}, {10, 20, 30, 40, 50},
      {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
      {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16},
      {0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0},
      {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 50},
      {0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17},
  };
  // All these heads have the top bit set, which marks a positive value. The low seven bits less 64
  // are the exponent, so 0x80 is -64, 0xC0 is 0 and 0xFF is 63.
  for (int head : {0x80, 0x81, 0x82, 0xBF, 0xC0, 0xC1, 0xC6, 0xFE, 0xFF}) {
    for (const auto& run : runs) {
      std::vector<unsigned char> b(1 + run.size());
      b[0] = static_cast<unsigned char>(head);
      for (std::size_t i = 0; i < run.size(); ++i) b[1 + i] = run[i];
      const int n = static_cast<int>(b.size());
      // One byte holds the exponent and the rest hold pairs; bytes beyond the largest stored size
      // are left out of the expectation too.
      const int ndig = (n < DECIMAL_MAX_STORED ? n : DECIMAL_MAX_STORED) - 1;
      decimal_value expected{};
      int expected_status = 0;
      bool bad = false;
      // One byte above 99 spoils the whole value, wherever it stands among the bytes that are
      // read.
      for (int i = 0; i < ndig; ++i) bad = bad || b[1 + i] > 99;
      if (bad) {
        decimal_set_null(&expected);
        expected_status = NUMTEXT_E_BADCHAR;
      } else {
        expected_status = decimal_normalize(&expected, 1, (head & 0x7f) - 64, b.data() + 1, ndig);
      }
      decimal_value got{};
      // The filler makes a field that loading forgets to set differ from the expected one.
      std::memset(&got, 0x5A, sizeof got);
      SCOPED_TRACE("head " + std::to_string(head) + " of " + std::to_string(n) + " bytes");
      EXPECT_EQ(decimal_load(b.data(), n, &got), expected_status);
      EXPECT_EQ(got.sign, expected.sign);
      EXPECT_EQ(got.exponent, expected.exponent);
      // This has to stop the test on a mismatch, because the count is the length of the comparison
      // that follows. Digits past it may still hold filler and are not compared.
      ASSERT_EQ(got.count, expected.count);
      EXPECT_EQ(std::memcmp(got.digits, expected.digits, static_cast<std::size_t>(got.count)), 0);
    }
  }
}

TEST(DecimalStore, RoundTripsEveryPrecisionAndScale) {
  std::mt19937 rng(12);
  for (int p = 1; p <= 32; ++p) {
    for (int s = 0; s <= p; ++s) {
      if (p == 32 && (s & 1)) continue;  // needs 17 digit pairs: more than a decimal holds
      // The precision sits in the high byte and the scale in the low one, so 10 digits with 2
      // after the point is 0x0A02.
      int n = decimal_stored_size((p << 8) | s);
      for (int k = 0; k < 20; ++k) {
        exact x = random_exact(rng, p, s);
        decimal_value d = testref::to_decimal(x);
        unsigned char b[DECIMAL_MAX_STORED + 1];
        ASSERT_EQ(decimal_store(&d, b, n), 0);
        decimal_value back;
        ASSERT_EQ(decimal_load(b, n, &back), 0);
        // The first check is against the exact value; the compare below then confirms that the
        // decimal from before storing is equal as well.
        ASSERT_TRUE(same_value(back, x))
            << testref::text(x) << " p=" << p << " s=" << s << " got " << show(back);
        ASSERT_EQ(decimal_compare(&back, &d), 0);
      }
    }
  }
}

TEST(DecimalStore, StoredBytesSortLikeTheValues) {
  std::mt19937 rng(7);
  // Nine bytes are the exponent byte and eight pairs. Fourteen digits need at most eight pairs
  // even when they start in the middle of one, so the cut below keeps storing exact.
  const int n = 9;
  for (int k = 0; k < 4000; ++k) {
    exact xa = random_wide(rng, -20, 20);
    // About one pair in eight is equal on purpose, since independent draws would hardly ever test
    // the 0 result.
    exact xb = rng() % 8 == 0 ? xa : random_wide(rng, -20, 20);
    for (exact* x : {&xa, &xb}) {  // short enough to be stored without rounding
      if (x->digits.size() > 14) {
        x->scale10 += static_cast<int>(x->digits.size()) - 14;
        x->digits.resize(14);
      }
    }
    decimal_value a = testref::to_decimal(testref::tidy(xa));
    decimal_value b = testref::to_decimal(testref::tidy(xb));
    unsigned char ba[n], bb[n];
    ASSERT_EQ(decimal_store(&a, ba, n), 0);
    ASSERT_EQ(decimal_store(&b, bb, n), 0);
    int bytes_order = std::memcmp(ba, bb, n);
    // memcmp promises only the sign of its result, so it is brought to -1, 0 or 1 before it is
    // held against decimal_compare.
    bytes_order = bytes_order < 0 ? -1 : (bytes_order > 0 ? 1 : 0);
    ASSERT_EQ(bytes_order, decimal_compare(&a, &b)) << show(a) << " vs " << show(b);
  }
}

// Two bytes leave room for one pair, so 99 followed by 60 rounds up to 100. That becomes a 1 with
// an exponent one higher, which does not exist above the largest. The failed store leaves the null
// bytes in the field, not the old contents.
TEST(DecimalStore, RoundingCarryAtTheLargestExponentIsOverflow) {
  decimal_value d{};
  d.exponent = DECIMAL_MAX_EXPONENT;
  d.sign = 1;
  d.count = 2;
  d.digits[0] = 99;
  d.digits[1] = 60;
  unsigned char b[2] = {1, 1};
  EXPECT_EQ(decimal_store(&d, b, 2), DECIMAL_E_OVERFLOW);
  EXPECT_EQ(hex(b, 2), "0000");
  d.sign = 0;
  EXPECT_EQ(decimal_store(&d, b, 2), DECIMAL_E_OVERFLOW);
  // One exponent lower the carry is an ordinary one.
  d.exponent = DECIMAL_MAX_EXPONENT - 1;
  d.sign = 1;
  ASSERT_EQ(decimal_store(&d, b, 2), 0);
  decimal_value back;
  ASSERT_EQ(decimal_load(b, 2, &back), 0);
  EXPECT_EQ(back.exponent, DECIMAL_MAX_EXPONENT);
  EXPECT_EQ(back.count, 1);
  EXPECT_EQ(back.digits[0], 1);
}

// A digit here is a base-100 pair. Index 16 is the first pair that does not fit, and it alone
// decides: 50 raises the pair before it from 11 to 12, while 49 followed by 99 leaves it at 11.
TEST(DecimalNormalize, RoundsAtTheSeventeenthDigit) {
  std::vector<unsigned char> raw(18, 11);
  decimal_value d;
  raw[16] = 50;
  raw[17] = 0;
  ASSERT_EQ(decimal_normalize(&d, 1, 0, raw.data(), 18), 0);
  EXPECT_EQ(d.digits[15], 12);
  raw[16] = 49;
  raw[17] = 99;
  ASSERT_EQ(decimal_normalize(&d, 1, 0, raw.data(), 18), 0);
  EXPECT_EQ(d.digits[15], 11);
  // A carry through every digit leaves 1 with no trailing zero digits.
  std::vector<unsigned char> nines(17, 99);
  nines[16] = 50;
  // The carry turns sixteen pairs of 99 into a single 1 and lifts the exponent from 2 to 3, which
  // is 1 times 100 squared, or 10000.
  ASSERT_EQ(decimal_normalize(&d, 1, 2, nines.data(), 17), 0);
  EXPECT_EQ(d.count, 1);
  EXPECT_EQ(d.exponent, 3);
  decimal_value ten_thousand = dec("10000");
  EXPECT_EQ(decimal_compare(&d, &ten_thousand), 0);
  // The trailing zeros before the point count: 10000 has precision 5 and scale 0, although it is
  // held as one pair.
  EXPECT_EQ(decimal_prec_scale(&d), 5 << 8);
}

TEST(DecimalNormalize, OverflowUnderflowNullAndLeadingZeros) {
  const unsigned char raw[] = {0, 0, 5, 7, 0, 0};
  decimal_value d;
  // Dropping the two leading zero pairs lowers the exponent from 3 to 1, so 5 stands before the
  // point and 7 behind it.
  ASSERT_EQ(decimal_normalize(&d, 0, 3, raw, 6), 0);
  EXPECT_EQ(show(d), "-5.07");
  // The range applies after leading zeros are dropped: 66 becomes 64, which is too large, and -63
  // below becomes -65, which is too small. Too large ends as null, too small as zero.
  EXPECT_EQ(decimal_normalize(&d, 1, 66, raw, 6), DECIMAL_E_OVERFLOW);
  EXPECT_TRUE(decimal_is_null(&d));
  EXPECT_EQ(decimal_normalize(&d, 1, -63, raw, 6), DECIMAL_E_UNDERFLOW);
  EXPECT_TRUE(decimal_is_zero(&d));
  EXPECT_EQ(d.sign, 1);
  // A sign of -1 stands for null, whatever digits come with it, and is no error.
  EXPECT_EQ(decimal_normalize(&d, -1, 0, raw, 6), 0);
  EXPECT_TRUE(decimal_is_null(&d));
  const unsigned char zeros[] = {0, 0};
  // Zero pairs given with a negative sign must still come out as the one positive zero.
  EXPECT_EQ(decimal_normalize(&d, 0, 5, zeros, 2), 0);
  EXPECT_TRUE(decimal_is_zero(&d));
  EXPECT_EQ(d.sign, 1);
  // The largest carry overflows instead of wrapping.
  std::vector<unsigned char> nines(17, 99);
  EXPECT_EQ(decimal_normalize(&d, 1, DECIMAL_MAX_EXPONENT, nines.data(), 17), DECIMAL_E_OVERFLOW);
  EXPECT_TRUE(decimal_is_null(&d));
}

// Checks one operation against the exact reference.
void expect_like_reference(int status, const decimal_value& got, const exact& exact_result,
                           const std::string& what) {
  int want_status;
  // The reference also yields the status it expects. An overflow must leave null, while an
  // underflow goes on to the value check, where zero is wanted. A failed ASSERT here leaves only
  // this helper, so the calling loop carries on.
  exact want = testref::to_decimal_precision(exact_result, &want_status);
  ASSERT_EQ(status, want_status) << what;
  if (want_status == DECIMAL_E_OVERFLOW) {
    ASSERT_TRUE(decimal_is_null(&got)) << what;
    return;
  }
  ASSERT_TRUE(same_value(got, want))
      << what << " = " << testref::text(want) << " got " << show(got);
  if (testref::is_zero(want)) {
    ASSERT_TRUE(decimal_is_zero(&got)) << what;
    ASSERT_EQ(got.sign, 1) << what;
  }
}

TEST(DecimalArithmetic, AddAndMultiplyAgreeWithExactReference) {
  std::mt19937 rng(99);
  for (int k = 0; k < 20000; ++k) {
    // Every fourth round draws from a wide exponent range, so that products can pass either end of
    // what a decimal holds. The narrow range gives operands that overlap more often.
    int spread = k % 4 == 0 ? 80 : 24;
    exact xa = random_wide(rng, -spread, spread);
    exact xb = random_wide(rng, -spread, spread);
    if (k % 5 == 0) {  // near-cancellation: b close to -a
      // Adding a lower-placed value to -a makes leading digits cancel in the sum, which forces
      // normalization to drop zero pairs. If the new operand needs too many pairs, exactly -a is
      // used and the sum is zero.
      xb = testref::add(exact{!xa.negative, xa.digits, xa.scale10},
                        random_wide(rng, xa.scale10 - 40, xa.scale10 - 1));
      if (testref::pairs_needed(xb) > DECIMAL_MAX_DIGITS) {
        xb = xa;
        xb.negative = !xa.negative;
      }
    }
    decimal_value a = testref::to_decimal(xa);
    decimal_value b = testref::to_decimal(xb);
    decimal_value r;
    std::string what = testref::text(xa) + " + " + testref::text(xb);
    expect_like_reference(decimal_add(&a, &b, &r), r, testref::add(xa, xb), what);
    what = testref::text(xa) + " * " + testref::text(xb);
    expect_like_reference(decimal_mul(&a, &b, &r), r, testref::mul(xa, xb), what);
    // The result may be an operand.
    decimal_value in_place = a;
    // The result overwrites the first operand here, so subtraction must have finished with it
    // before writing. The outcome is held against adding a negated copy of b into a separate
    // variable.
    decimal_sub(&in_place, &b, &in_place);
    decimal_value sub;
    decimal_value neg_b = b;
    // A zero keeps its positive sign, since a negative zero is not a normal form.
    if (neg_b.count > 0) neg_b.sign = neg_b.sign ? 0 : 1;
    decimal_add(&a, &neg_b, &sub);
    // A sum that overflowed is null, and comparing with a null gives -2 even when both sides are
    // null.
    ASSERT_EQ(decimal_compare(&in_place, &sub), decimal_is_null(&sub) ? -2 : 0);
  }
}

TEST(DecimalArithmetic, KnownSumsProductsAndNulls) {
  decimal_value one = dec("1"), minus_one = dec("-1"), r;
  EXPECT_EQ(decimal_add(&one, &minus_one, &r), 0);
  EXPECT_TRUE(decimal_is_zero(&r));
  EXPECT_EQ(r.sign, 1);
  decimal_value big = dec("1e120"), tiny = dec("1e-120");
  // The product would be 1e240, beyond the largest exponent, and the tiny one 1e-240, below the
  // smallest. The first leaves null and the second zero, each with its own status.
  EXPECT_EQ(decimal_mul(&big, &big, &r), DECIMAL_E_OVERFLOW);
  EXPECT_TRUE(decimal_is_null(&r));
  EXPECT_EQ(decimal_mul(&tiny, &tiny, &r), DECIMAL_E_UNDERFLOW);
  EXPECT_TRUE(decimal_is_zero(&r));
  decimal_value null;
  decimal_set_null(&null);
  EXPECT_EQ(decimal_add(&null, &one, &r), 0);
  EXPECT_TRUE(decimal_is_null(&r));
  EXPECT_EQ(decimal_mul(&one, &null, &r), 0);
  EXPECT_TRUE(decimal_is_null(&r));
  // 1 - 1e-70: far below the last digit, the base stays.
  decimal_value far = dec("1e-70");
  EXPECT_EQ(decimal_sub(&one, &far, &r), 0);
  EXPECT_EQ(show(r), "1");
}

// Places count digits after the point, and negative ones count to its left: 1250 at -2 rounds to
// 1300 and truncates to 1200. Halves go away from zero, so -2.5 becomes -3. The last two rows lie
// far outside the digits: at -300 nothing of the number is left, at 400 nothing is cut.
TEST(DecimalRounding, KnownCases) {
  struct Case {
    const char* value;
    int places;
    const char* rounded;
    const char* truncated;
  } cases[] = {
      {"2.5", 0, "3", "2"},
      {"-2.5", 0, "-3", "-2"},
      {"0.125", 2, "0.13", "0.12"},
      {"123.456", -1, "120", "120"},
      {"1250", -2, "1300", "1200"},
      {"12345", -3, "12000", "12000"},
      {"-1550", -2, "-1600", "-1500"},
      {"0.004", 2, "0", "0"},
      {"0.005", 2, "0.01", "0"},
      {"99.96", 1, "100", "99.9"},
      {"5e40", -300, "0", "0"},
      {"7", 400, "7", "7"},
  };
  for (const Case& c : cases) {
    decimal_value d = dec(c.value);
    EXPECT_EQ(decimal_round(&d, c.places), 0);
    EXPECT_EQ(show(d), c.rounded) << c.value << " round " << c.places;
    // Rounding changed d in place, so truncation needs a fresh copy of the value.
    d = dec(c.value);
    decimal_trunc(&d, c.places);
    EXPECT_EQ(show(d), c.truncated) << c.value << " trunc " << c.places;
  }
  decimal_value null;
  decimal_set_null(&null);
  EXPECT_EQ(decimal_round(&null, 2), 0);
  EXPECT_TRUE(decimal_is_null(&null));
}

TEST(DecimalRounding, AgreesWithExactReference) {
  std::mt19937 rng(5);
  for (int k = 0; k < 20000; ++k) {
    exact x = random_wide(rng, -40, 30);
    // Places run from -30 to 49, odd and even, so cuts fall between pairs and inside them.
    int places = static_cast<int>(rng() % 80) - 30;
    decimal_value d = testref::to_decimal(x);
    ASSERT_EQ(decimal_round(&d, places), 0);
    // The last argument chooses rounding; with false the same helper truncates.
    exact want = testref::to_places(x, places, true);
    ASSERT_TRUE(same_value(d, want))
        << testref::text(x) << " round " << places << " got " << show(d);
    d = testref::to_decimal(x);
    decimal_trunc(&d, places);
    want = testref::to_places(x, places, false);
    ASSERT_TRUE(same_value(d, want))
        << testref::text(x) << " trunc " << places << " got " << show(d);
  }
}

TEST(DecimalCompare, AgreesWithExactReference) {
  std::mt19937 rng(3);
  for (int k = 0; k < 20000; ++k) {
    exact xa = random_wide(rng, -30, 30);
    // Every seventh round compares equal values, which chance would seldom produce.
    exact xb = k % 7 == 0 ? xa : random_wide(rng, -30, 30);
    if (k % 11 == 0) xb = exact{};
    decimal_value a = testref::to_decimal(xa);
    decimal_value b = testref::to_decimal(xb);
    ASSERT_EQ(decimal_compare(&a, &b), testref::compare(xa, xb))
        << testref::text(xa) << " vs " << testref::text(xb);
  }
  decimal_value null, one = dec("1");
  decimal_set_null(&null);
  // -2 lies outside the three orderings, so a caller can tell a null from a smaller value. It is
  // the same on either side.
  EXPECT_EQ(decimal_compare(&null, &one), -2);
  EXPECT_EQ(decimal_compare(&one, &null), -2);
}

// decimal_prec_scale counts significant digits only, while decimal_precision_word raises the
// precision to at least the scale: 0.001 is 1 and 3 in the first, 3 and 3 in the second.
TEST(DecimalPrecision, WordsAndFitting) {
  struct Word {
    const char* value;
    int prec_scale;
    int precision_word;
  } words[] = {
      {"0", 0, 0},
      {"123.456", (6 << 8) | 3, (6 << 8) | 3},
      {"1234.5", (5 << 8) | 1, (5 << 8) | 1},
      {"0.001", (1 << 8) | 3, (3 << 8) | 3},
      {"1200", (4 << 8) | 0, (4 << 8) | 0},
      {"-7", (1 << 8) | 0, (1 << 8) | 0},
  };
  for (const Word& w : words) {
    decimal_value d = dec(w.value);
    EXPECT_EQ(decimal_prec_scale(&d), w.prec_scale) << w.value;
    EXPECT_EQ(decimal_precision_word(&d), w.precision_word) << w.value;
  }
  // A word of precision 5 and scale 2 leaves three digits before the point. 1234.5 has four, and
  // 999.996 would round to 1000.00, so both are refused with -1 and stay unchanged. A scale of 255
  // sets no fixed places, only a number of digits: 123.456789 with precision 4 becomes 123.5.
  struct Fit {
    const char* value;
    int word;
    int status;
    const char* after;
  } fits[] = {
      {"1234.5", (5 << 8) | 2, -1, "1234.5"},   {"12.345", (5 << 8) | 2, 0, "12.35"},
      {"999.996", (5 << 8) | 2, -1, "999.996"}, {"123.456789", (4 << 8) | 255, 0, "123.5"},
      {"0.5", (2 << 8) | 2, 0, "0.5"},          {"-99.5", (2 << 8) | 0, -1, "-99.5"},
  };
  for (const Fit& f : fits) {
    decimal_value d = dec(f.value);
    EXPECT_EQ(decimal_fit_precision(&d, f.word), f.status) << f.value;
    EXPECT_EQ(show(d), f.after) << f.value;
  }
}

// Conversion cuts toward zero, so -12.7 gives -12. The smallest 32-bit number is refused as a
// value because its pattern means null.
TEST(DecimalIntegers, LongAndShortConversions) {
  struct Case {
    const char* value;
    int status;
    int32_t result;
  } cases[] = {
      {"2147483646.9", 0, 2147483646},
      {"2147483647.5", DECIMAL_E_OVERFLOW, 0},
      {"-12.7", 0, -12},
      {"2147483647", 0, 2147483647},
      {"-2147483647", 0, -2147483647},
      {"-2147483648", DECIMAL_E_OVERFLOW, 0},
      {"0.99", 0, 0},
      {"1e12", DECIMAL_E_OVERFLOW, 0},
      {"1200", 0, 1200},
  };
  for (const Case& c : cases) {
    decimal_value d = dec(c.value);
    int32_t v = 0;
    EXPECT_EQ(decimal_to_long(&d, &v), c.status) << c.value;
    // The result is checked only after success, as the table holds just a filler for failures.
    if (c.status == 0) {
      EXPECT_EQ(v, c.result) << c.value;
    }
  }
  std::mt19937 rng(1);
  for (int k = 0; k < 5000; ++k) {
    int32_t v = static_cast<int32_t>(rng());
    // This pattern converts to null and is tested on its own below.
    if (v == INT32_MIN) continue;
    decimal_value d;
    ASSERT_EQ(decimal_from_long(v, &d), 0);
    EXPECT_EQ(show(d), std::to_string(v));
    int32_t back;
    ASSERT_EQ(decimal_to_long(&d, &back), 0);
    ASSERT_EQ(back, v);
  }
  decimal_value d;
  EXPECT_EQ(decimal_from_long(INT32_MIN, &d), 0);
  EXPECT_TRUE(decimal_is_null(&d));
  int32_t v = 0;
  EXPECT_EQ(decimal_to_long(&d, &v), 0);
  EXPECT_EQ(v, INT32_MIN);
  EXPECT_EQ(decimal_from_short(INT16_MIN, &d), 0);
  EXPECT_TRUE(decimal_is_null(&d));
  // The lowest short that is still a number, one above the null pattern.
  EXPECT_EQ(decimal_from_short(-32767, &d), 0);
  EXPECT_EQ(show(d), "-32767");
}

TEST(DecimalFloating, FromDoubleMatchesCorrectlyRoundedDigits) {
  std::mt19937_64 rng(8);
  for (int k = 0; k < 20000; ++k) {
    double x;
    do {
      // Random bits spread the values over the exponents of a double, not over one small range.
      // The loop draws again for zeros, infinities, NaNs and magnitudes outside 1e-120 to 1e120,
      // which keeps clear of overflow and underflow.
      uint64_t bits = rng();
      std::memcpy(&x, &bits, sizeof x);
    } while (!std::isfinite(x) || std::fabs(x) > 1e120 || std::fabs(x) < 1e-120 || x == 0);
    char oracle[40];
    // One digit before the point and 15 behind it make the 16 digits that decimal_from_double
    // keeps; %.7e below makes the 8 of decimal_from_float.
    std::snprintf(oracle, sizeof oracle, "%.15e", x);
    decimal_value d;
    ASSERT_EQ(decimal_from_double(x, &d), 0);
    ASSERT_TRUE(same_value(d, testref::parse(oracle))) << oracle << " got " << show(d);
    std::snprintf(oracle, sizeof oracle, "%.7e", x);
    ASSERT_EQ(decimal_from_float(x, &d), 0);
    ASSERT_TRUE(same_value(d, testref::parse(oracle))) << oracle << " got " << show(d);
  }
}

TEST(DecimalFloating, ToDoubleIsCorrectlyRounded) {
  std::mt19937 rng(4);
  for (int k = 0; k < 20000; ++k) {
    exact x = random_wide(rng, -100, 100);
    decimal_value d = testref::to_decimal(x);
    double v = 0;
    ASSERT_EQ(decimal_to_double(&d, &v), 0);
    std::string t = testref::text(x);
    // Equality is exact on purpose: strtod reads the same decimal text, and a difference in the
    // last bit is a failure.
    ASSERT_EQ(v, std::strtod(t.c_str(), nullptr)) << t;
  }
}

TEST(DecimalFloating, SpecialValues) {
  decimal_value d;
  // An ordinary NaN has other bits than the null double, so it reports an error while the result
  // is null. double_null() below also gives null, but with status 0.
  EXPECT_EQ(decimal_from_double(std::numeric_limits<double>::quiet_NaN(), &d), DECIMAL_E_OVERFLOW);
  EXPECT_TRUE(decimal_is_null(&d));
  EXPECT_EQ(decimal_from_double(-std::numeric_limits<double>::infinity(), &d), DECIMAL_E_OVERFLOW);
  EXPECT_TRUE(decimal_is_null(&d));
  EXPECT_EQ(decimal_from_float(std::numeric_limits<double>::infinity(), &d), DECIMAL_E_OVERFLOW);
  EXPECT_EQ(decimal_from_double(double_null(), &d), 0);
  EXPECT_TRUE(decimal_is_null(&d));
  // Negative zero equals zero and is caught before the sign is looked at, so the sign is lost.
  EXPECT_EQ(decimal_from_double(-0.0, &d), 0);
  EXPECT_TRUE(decimal_is_zero(&d));
  EXPECT_EQ(d.sign, 1);
  // Finite as a double but too large for a decimal, so the error comes from normalization. -1e-300
  // is too small and ends as zero with the underflow status.
  EXPECT_EQ(decimal_from_double(1e300, &d), DECIMAL_E_OVERFLOW);
  EXPECT_TRUE(decimal_is_null(&d));
  EXPECT_EQ(decimal_from_double(-1e-300, &d), DECIMAL_E_UNDERFLOW);
  EXPECT_TRUE(decimal_is_zero(&d));
  // The double nearest 0.1 is not exactly 0.1, but rounding to 16 digits removes the difference.
  EXPECT_EQ(decimal_from_double(0.1, &d), 0);
  EXPECT_EQ(show(d), "0.1");
  double v = 0;
  decimal_set_null(&d);
  EXPECT_EQ(decimal_to_double(&d, &v), 0);
  EXPECT_TRUE(double_is_null(v));
  decimal_set_zero(&d);
  EXPECT_EQ(decimal_to_double(&d, &v), 0);
  EXPECT_EQ(v, 0.0);
}

}  // namespace
