/*
 * Checks money formatting, parsing and layout choice against expected text, values and error
 * codes. Tests build a single-byte record through locale_holder, some with altered num_settings,
 * and format through fmon, which turns a failure into text so that it fits the same tables. Parse
 * tests look at the end pointer, the value and the record's error together. A random round trip
 * feeds formatted text back to the parser for each layout, and the last test repeats a few cases
 * on a locale loaded by name.
 */
#include <climits>
#include <cmath>
#include <random>

#include "locale/zm_mon_layout.h"
#include "locale/zm_num_testing.h"

using zmtest::locale_holder;
using zmtest::num_settings;
using zmtest::uc;

namespace {

// Clears the record's error first, so the number after "ERR " comes from this call and not from an
// earlier case.
template <typename... A>
std::string fmon(zm_locale* loc, const char* format, A... args) {
  unsigned char out[256];
  loc->error = 0;
  int32_t r = zm_mbsfmon(loc, out, sizeof out, uc(format), args...);
  if (r < 0) return "ERR " + std::to_string(loc->error);
  return reinterpret_cast<char*>(out);
}

class Money : public zmtest::locale_test {};

TEST_F(Money, FormatCases) {
  locale_holder h;
  zm_locale* l = h.loc;
  // The rows are formatted while the array is built, in order. In the "%#5n" rows five digits
  // would need one separator, so 12 is filled to six places, and a positive amount gets a blank
  // where the minus would stand.
  struct {
    std::string got, expected;
  } cases[] = {
      {fmon(l, "%n", 1234.567), "$1,234.57"},
      {fmon(l, "%n", -1234.567), "-$1,234.57"},
      {fmon(l, "%^n", 1234.567), "$1234.57"},
      {fmon(l, "%!n", 1234.567), "1,234.57"},
      {fmon(l, "%.0n", 2.5), "$3"},
      {fmon(l, "%.3n", 1.0005), "$1.001"},
      {fmon(l, "%n", 0.999), "$1.00"},
      {fmon(l, "%n", 999999.999), "$1,000,000.00"},
      {fmon(l, "%n", 0.0), "$0.00"},
      {fmon(l, "%i", 1234.5), "USD 1,234.50"},
      {fmon(l, "%(n", -5.0), "($5.00)"},
      {fmon(l, "%(n %n", -5.0, -5.0), "($5.00) -$5.00"},
      {fmon(l, "%#5n", 12.3), " $    12.30"},
      {fmon(l, "%#5n", -12.3), "-$    12.30"},
      {fmon(l, "%=*#5n", 12.3), " $****12.30"},
      {fmon(l, "%=0#5n", 12.3), " $000012.30"},
      {fmon(l, "%#2n", 12345.0), " $12,345.00"},
      {fmon(l, "%12n", 1.0), "       $1.00"},
      {fmon(l, "%-12n|", 1.0), "$1.00       |"},
      {fmon(l, "a%%b"), "a%b"},
      {fmon(l, "%k", 1.0), "ERR 20"},
      {fmon(l, "%", 1.0), "ERR 20"},
      {fmon(l, "%n", INFINITY), "ERR 9"},
      {fmon(l, "%.255n", 1.0), "ERR 14"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.expected);
  unsigned char out[8];
  // "$1,234.00" takes 9 bytes before its terminator, so a limit of 5 must fail with error 14.
  EXPECT_EQ(zm_mbsfmon(l, out, 5, uc("%n"), 1234.0), -1);
  EXPECT_EQ(l->error, 14);
}

// The positive sign shows only under the plus flag, after the amount because p_sign_posn is 2. The
// flag also replaces the parentheses that n_sign_posn 0 gives a negative amount by the minus sign.
TEST_F(Money, PlusFlagAndPositiveSign) {
  num_settings s;
  s.positive_sign = "+";
  s.p_sign_posn = 2;
  s.n_sign_posn = 0;
  locale_holder h(s);
  EXPECT_EQ(fmon(h.loc, "%+n", 5.0), "$5.00+");
  EXPECT_EQ(fmon(h.loc, "%n", 5.0), "$5.00");
  EXPECT_EQ(fmon(h.loc, "%n", -5.0), "($5.00)");
  EXPECT_EQ(fmon(h.loc, "%+n", -5.0), "-$5.00");
}

// A locale that gives no fraction digits or no placement still shows the value.
TEST_F(Money, NotGivenLocaleValues) {
  // INT_MAX lies outside the ranges of zm_mon_frac_digits and zm_mon_layout, so two fraction
  // digits and the order sign, currency, number are expected, in writing and in reading.
  num_settings s;
  s.frac_digits = INT_MAX;
  s.p_cs_precedes = INT_MAX;
  s.p_sign_posn = INT_MAX;
  s.p_sep_by_space = INT_MAX;
  locale_holder h(s);
  EXPECT_EQ(fmon(h.loc, "%n", 1.5), "$1.50");
  const zm_wchar* end = nullptr;
  double v = 0;
  std::u32string text = U"$1.50";
  end = zm_wcspmon(h.loc, zmtest::wc(text), zmtest::wc(U"%n"), &v);
  ASSERT_NE(end, nullptr);
  EXPECT_EQ(v, 1.5);
}

TEST_F(Money, LayoutTable) {
  struct {
    int cs, posn, sep;
    std::vector<int32_t> items;
  } cases[] = {
      {1, 0, 1, {ZM_MON_OPEN, ZM_MON_CURRENCY, ZM_MON_BLANK, ZM_MON_NUMBER, ZM_MON_CLOSE}},
      {0, 1, 2, {ZM_MON_SIGN, ZM_MON_NUMBER, ZM_MON_CURRENCY}},
      {0, 2, 2, {ZM_MON_NUMBER, ZM_MON_CURRENCY, ZM_MON_BLANK, ZM_MON_SIGN}},
      {0, 3, 1, {ZM_MON_NUMBER, ZM_MON_BLANK, ZM_MON_SIGN, ZM_MON_CURRENCY}},
      {1, 4, 2, {ZM_MON_CURRENCY, ZM_MON_BLANK, ZM_MON_SIGN, ZM_MON_NUMBER}},
  };
  for (const auto& c : cases) {
    int32_t items[7];
    // Must stop the test on a wrong count, because the next line reads that many entries of items.
    ASSERT_EQ(zm_mon_layout(c.cs, c.posn, c.sep, items), static_cast<int32_t>(c.items.size()));
    EXPECT_EQ(std::vector<int32_t>(items, items + c.items.size()), c.items);
  }
  int32_t items[7];
  // Each call puts just one of the three values one step past its range.
  EXPECT_EQ(zm_mon_layout(2, 0, 0, items), -1);
  EXPECT_EQ(zm_mon_layout(1, 5, 0, items), -1);
  EXPECT_EQ(zm_mon_layout(1, 0, 3, items), -1);
}

// consumed is the number of input bytes read, and error is the code the record holds afterwards.
// value and consumed mean nothing in rows where ok is false.
struct parse_case {
  const char* format;
  const char* input;
  bool ok;
  double value;
  int consumed;
  int error;
};

TEST_F(Money, ParseCases) {
  locale_holder h;
  // Without the ' flag the number ends at the separator, so "$1,234.57" gives 1 after 2 bytes. A
  // width counts the currency symbol too: "%4n" takes "$123" from "$12345".
  const parse_case cases[] = {
      {"%'n", "$1,234.57", true, 1234.57, 9, 0},
      {"%n", "$1,234.57", true, 1, 2, 0},
      {"%n", "-$5.00", true, -5.0, 6, 0},
      {"%n", "5.00", true, 5.0, 4, 0},
      {"%n", "abc", false, 0, 0, 9},
      {"%n", "  $.50", true, 0.5, 6, 0},
      {"%i", "USD 7.25", true, 7.25, 8, 0},
      {"%4n", "$12345", true, 123, 4, 0},
      {"x%n", "y$1", false, 0, 0, 22},
      {"%n %%", "$1 %", true, 1, 4, 0},
      {"%k", "$1", false, 0, 0, 22},
      {"%", "$1", false, 0, 0, 22},
  };
  for (const auto& c : cases) {
    // No row expects -99, so a value the parser fails to store shows up in the comparison.
    double v = -99;
    h.loc->error = 0;
    const unsigned char* end = zm_mbspmon(h.loc, uc(c.input), uc(c.format), &v);
    EXPECT_EQ(end != nullptr, c.ok) << c.format << " on " << c.input;
    EXPECT_EQ(h.loc->error, c.error) << c.format << " on " << c.input;
    if (end == nullptr || !c.ok) continue;
    EXPECT_EQ(v, c.value) << c.input;
    EXPECT_EQ(end - uc(c.input), c.consumed) << c.input;
  }
}

// The expected results are the characters matched when the wide text begins with the whole
// multibyte string, 0 for an empty one and -1 otherwise. "US" against "USD" is a mismatch.
TEST_F(Money, CompareWideToMultibyte) {
  locale_holder h;
  EXPECT_EQ(__zm_compare_wc_to_mb(h.loc, zmtest::wc(U"$12"), uc("$")), 1);
  EXPECT_EQ(__zm_compare_wc_to_mb(h.loc, zmtest::wc(U"12"), uc("$")), -1);
  EXPECT_EQ(__zm_compare_wc_to_mb(h.loc, zmtest::wc(U"12"), uc("")), 0);
  EXPECT_EQ(__zm_compare_wc_to_mb(h.loc, zmtest::wc(U"US"), uc("USD")), -1);
}

// Every layout: what the formatter writes, the parser reads back. Each layout
// is taken on the positive side (negative side standard) and on the negative
// side (positive side standard), so the two never read alike.
TEST_F(Money, RoundTripOverEveryLayout) {
  // The second variant uses a decimal point, a negative sign and a currency of several characters,
  // so code that handles only one character each would fail.
  struct variant {
    const char* point;
    const char* sep;
    const char* negative;
    const char* currency;
  } variants[] = {{".", ",", "-", "$"}, {"<>", "'", "(-)", "EUR"}};
  // The fixed seed repeats the same amounts on each run.
  std::mt19937 rng(9);
  std::uniform_int_distribution<long long> cents(0, 99999999999LL);
  int layouts = 0;
  for (const auto& var : variants)
    for (int cs = 0; cs <= 1; ++cs)
      for (int posn = 0; posn <= 4; ++posn)
        for (int sep = 0; sep <= 2; ++sep)
          for (bool negative_side : {false, true}) {
            // Fresh settings for each layout: only the side under test changes, and the other
            // keeps the defaults.
            num_settings s;
            s.mon_decimal_point = var.point;
            s.mon_thousands_sep = var.sep;
            s.negative_sign = var.negative;
            s.currency_symbol = var.currency;
            (negative_side ? s.n_cs_precedes : s.p_cs_precedes) = cs;
            (negative_side ? s.n_sign_posn : s.p_sign_posn) = posn;
            (negative_side ? s.n_sep_by_space : s.p_sep_by_space) = sep;
            locale_holder h(s);
            ++layouts;
            for (int i = 0; i < 40; ++i) {
              // The growing shift spreads the sizes: the largest draw, 99999999999, gives
              // 999999999.99 unshifted and 1.86 when shifted by 29. Whole cents divided by 100
              // give the double nearest to the printed text, which lets the result be compared
              // exactly.
              double amount = static_cast<double>(cents(rng) >> (i % 30)) / 100.0;
              if (negative_side) amount = -amount;
              // Zero would not take the negative layout, so the smallest negative amount stands
              // in.
              if (negative_side && amount == 0) amount = -0.01;
              // Each string is an output format and an input format around '|'. Grouped output is
              // read with the ' flag. "%-30n" pads on the right, so its input format ends in a
              // space to take up the padding.
              for (const char* pair : {"%n|%'n", "%^n|%n", "%#12n|%'n", "%-30n|%'n "}) {
                std::string f(pair);
                std::string out_format = f.substr(0, f.find('|'));
                std::string in_format = f.substr(f.find('|') + 1);
                std::string text = fmon(h.loc, out_format.c_str(), amount);
                double back = -1;
                const unsigned char* end =
                    zm_mbspmon(h.loc, uc(text.c_str()), uc(in_format.c_str()), &back);
                ASSERT_NE(end, nullptr) << text << " layout " << cs << posn << sep;
                EXPECT_EQ(back, amount) << text << " layout " << cs << posn << sep;
                // The parser must reach the end of the text, trailing padding included.
                EXPECT_EQ(*end, 0) << text << " layout " << cs << posn << sep;
              }
            }
          }
  // 2 variants, 2 * 5 * 3 = 30 placements and 2 sides make 120 records, so a loop that loses a
  // case is noticed.
  EXPECT_EQ(layouts, 2 * 30 * 2);
}

}  // namespace

namespace {

// The shipped en_US locale formats and reads numbers and money.
TEST_F(Money, ShippedEnUsLocale) {
  zm_locale* loc = nullptr;
  ASSERT_EQ(_zm_lc_load(&loc, "en_US.819", nullptr, nullptr), 0);
  ASSERT_NE(loc, nullptr);
  EXPECT_EQ(fmon(loc, "%n", -1234.567), "-$1,234.57");
  EXPECT_EQ(fmon(loc, "%i", 1234.5), "USD 1,234.50");
  EXPECT_EQ(fmon(loc, "%^!.0n", 99.5), "100");
  unsigned char out[64];
  ASSERT_GT(zm_mbsfnum(loc, out, sizeof out, uc("%'.2f|%+d"), 1234567.891, 5), 0);
  EXPECT_STREQ(reinterpret_cast<char*>(out), "1,234,567.89|+5");
  double v = 0;
  const unsigned char* end = zm_mbspmon(loc, uc("$1,234.57"), uc("%'n"), &v);
  ASSERT_NE(end, nullptr);
  EXPECT_EQ(v, 1234.57);
  // No locale_holder owns this record, so the test unloads it itself.
  _zm_lc_unload(loc);
}

}  // namespace
