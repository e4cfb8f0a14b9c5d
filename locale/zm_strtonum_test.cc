/*
 * Exercises the readers that turn wide and multibyte text into long, unsigned long and double, and
 * the writers that go the other way. Each test builds a locale_holder, from default or altered
 * num_settings, and passes its loc to the calls. Refusals are looked for in loc->error and
 * overflow in errno, so a test clears the slot by hand where a stale code could mislead. Case
 * tables pin down values and end positions, while seeded random numbers compare the readers with
 * the C library and with the writers.
 */
#include <cerrno>
#include <climits>
#include <cmath>
#include <random>

#include "locale/zm_num_testing.h"

using zmtest::locale_holder;
using zmtest::num_settings;
using zmtest::uc;
using zmtest::wc;
using zmtest::widen;

namespace {

class StrToNum : public zmtest::locale_test {};

struct long_case {
  const char* text;
  int base;
  int grouping;
  long value;
  int end;  // characters consumed
  int error;
};

TEST_F(StrToNum, Wcstol) {
  locale_holder h;
  // Blanks count as consumed even when no digit follows: "  abc" ends at 2, where strtol would
  // report 0. With grouping on, a misplaced separator rejects the whole text, so "1234,567" gives
  // the maximum, end 0 and error 7, while "999" needs no separator. Bases 1 and 37 give 0 and
  // consume nothing, with no error.
  const long_case cases[] = {
      {"  -42xyz", 10, 0, -42, 5, 0},
      {"0x1A", 0, 0, 26, 4, 0},
      {"017", 0, 0, 15, 3, 0},
      {"abc", 10, 0, 0, 0, 0},
      {"  abc", 10, 0, 0, 2, 0},
      {"+7", 10, 0, 7, 2, 0},
      {"1,234,567", 10, 1, 1234567, 9, 0},
      {"1234,567", 10, 1, 2147483647, 0, 7},
      {"1,234x", 10, 1, 2147483647, 0, 7},
      {"999", 10, 1, 999, 3, 0},
      {"-1,000", 10, 1, -1000, 6, 0},
      {"ff", 16, 0, 255, 2, 0},
      {"12", 1, 0, 0, 0, 0},
      {"12", 37, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    std::u32string text = widen(c.text);
    const zm_wchar* end = nullptr;
    h.loc->error = 0;
    EXPECT_EQ(_zm_wcstol(h.loc, wc(text), &end, c.base, c.grouping), c.value) << c.text;
    EXPECT_EQ(end - wc(text), c.end) << c.text;
    EXPECT_EQ(h.loc->error, c.error) << c.text;
  }
}

TEST_F(StrToNum, NullTextIsRefused) {
  locale_holder h;
  const zm_wchar* end = wc(U"x");
  h.loc->error = 0;
  EXPECT_EQ(_zm_wcstol(h.loc, nullptr, &end, 10, 0), 2147483647L);
  EXPECT_EQ(h.loc->error, 2);
  EXPECT_EQ(end, nullptr);
  h.loc->error = 0;
  EXPECT_EQ(_zm_wcstod(h.loc, nullptr, nullptr, 0), 0.0);
  EXPECT_EQ(h.loc->error, 2);
}

TEST_F(StrToNum, LocaleSignStrings) {
  num_settings s;
  // A sign string may be longer than one character: three for "(-)" and two digits make the 5
  // consumed.
  s.num_negative_sign = "(-)";
  locale_holder h(s);
  std::u32string text = U"(-)42";
  const zm_wchar* end = nullptr;
  EXPECT_EQ(_zm_wcstol(h.loc, wc(text), &end, 10, 0), -42);
  EXPECT_EQ(end - wc(text), 5);
  // The unsigned reading ignores the locale's signs.
  EXPECT_EQ(_zm_wcstoul(h.loc, wc(text), &end, 10, 0), 0UL);
}

TEST_F(StrToNum, Wcstoul) {
  locale_holder h;
  // A minus sign wraps modulo 2^32, so -1 becomes 4294967295. One more than that maximum is
  // clamped to it, with ERANGE in errno.
  EXPECT_EQ(_zm_wcstoul(h.loc, wc(U"-1"), nullptr, 10, 0), 4294967295UL);
  EXPECT_EQ(_zm_wcstoul(h.loc, wc(U"+7"), nullptr, 10, 0), 7UL);
  errno = 0;
  EXPECT_EQ(_zm_wcstoul(h.loc, wc(U"4294967296"), nullptr, 10, 0), 4294967295UL);
  EXPECT_EQ(errno, ERANGE);
  errno = 0;
  EXPECT_EQ(_zm_wcstol(h.loc, wc(U"2147483648"), nullptr, 10, 0), 2147483647L);
  EXPECT_EQ(errno, ERANGE);
}

TEST_F(StrToNum, MultibyteEntries) {
  locale_holder h;
  const unsigned char* end = nullptr;
  h.loc->error = 0;
  EXPECT_EQ(_zm_mbstol(h.loc, uc(""), &end, 10, 0), 2147483647L);
  EXPECT_EQ(h.loc->error, 6);
  EXPECT_EQ(_zm_mbstoul(h.loc, uc(""), &end, 10, 0), 4294967295UL);
  EXPECT_EQ(_zm_mbstod(h.loc, uc(""), &end, 0), 2147483647.0);
  const char* text = " 12,345 rest";
  EXPECT_EQ(_zm_mbstol(h.loc, uc(text), &end, 10, 0), 12);
  EXPECT_EQ(reinterpret_cast<const char*>(end), text + 3);
  EXPECT_EQ(_zm_mbstod(h.loc, uc("2.5e1x"), &end, 0), 25.0);
  EXPECT_EQ(*end, 'x');
}

struct double_case {
  const char* text;
  int grouping;
  int kind;
  double value;
  int end;
};

TEST_F(StrToNum, Wcstod) {
  // The plain and mon_ separators are mirror images, so a reader using the wrong pair gives
  // another result: "3,25" needs kind 0 and "3.25" kind 1.
  num_settings s;
  s.decimal_point = ",";
  s.thousands_sep = ".";
  s.mon_decimal_point = ".";
  s.mon_thousands_sep = ",";
  locale_holder h(s), plain;
  // An exponent without digits is handed back, so "1e+x" is 1 with one character consumed. In
  // "12.34" with grouping and kind 0 the point is a thousands separator before a short group, and
  // the text is refused with end 0.
  const double_case cases[] = {
      {"3,25", 0, 0, 3.25, 4}, {"3.25", 0, 1, 3.25, 4},      {"1,5e3", 0, 0, 1500, 5},
      {"1e", 0, 0, 1, 1},      {"1e+x", 0, 0, 1, 1},         {",5", 0, 0, 0.5, 2},
      {",5", 1, 0, 0.5, 2},    {"-,5", 0, 0, -0.5, 3},       {",x", 0, 0, 0, 0},
      {"abc", 0, 0, 0, 0},     {"1.234,5", 1, 0, 1234.5, 7}, {"1,234.50", 1, 1, 1234.5, 8},
      {"12.34", 1, 0, 0, 0},   {"  -7", 0, 0, -7, 4},
  };
  for (const auto& c : cases) {
    std::u32string text = widen(c.text);
    const zm_wchar* end = nullptr;
    EXPECT_EQ(_zm_wcstod_num_mon(h.loc, wc(text), &end, c.grouping, c.kind), c.value) << c.text;
    EXPECT_EQ(end - wc(text), c.end) << c.text;
  }
  const zm_wchar* end = nullptr;
  std::u32string half = U".5";
  EXPECT_EQ(_zm_wcstod(plain.loc, wc(half), &end, 0), 0.5);
  EXPECT_EQ(end - wc(half), 2);
  std::u32string huge = U"1e999";
  errno = 0;
  EXPECT_EQ(_zm_wcstod(plain.loc, wc(huge), &end, 0), HUGE_VAL);
  EXPECT_EQ(errno, ERANGE);
}

// Without grouping on plain ASCII text the readers agree with the C library.
TEST_F(StrToNum, AgreesWithStrtolAndStrtod) {
  locale_holder h;
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> any(INT32_MIN, INT32_MAX);
  for (int i = 0; i < 500; ++i) {
    char text[64];
    int v = any(rng);
    // Odd rounds print the bare number; even ones add blanks, a forced sign and a trailing '!', so
    // that end positions are compared too.
    snprintf(text, sizeof text, i % 2 ? "%d" : "  %+d!", v);
    std::u32string w = widen(text);
    const zm_wchar* end = nullptr;
    char* cend = nullptr;
    EXPECT_EQ(_zm_wcstol(h.loc, wc(w), &end, 10, 0), strtol(text, &cend, 10)) << text;
    EXPECT_EQ(end - wc(w), cend - text);
    double d = std::ldexp(static_cast<double>(v), (i % 80) - 50);
    snprintf(text, sizeof text, i % 3 ? "%.17g" : "%.6e", d);
    w = widen(text);
    EXPECT_EQ(_zm_wcstod(h.loc, wc(w), &end, 0), strtod(text, &cend)) << text;
    EXPECT_EQ(end - wc(w), cend - text) << text;
  }
}

TEST_F(StrToNum, Ltowcs) {
  num_settings s;
  s.thousands_sep = ".";
  locale_holder h(s);
  zm_wchar out[32];
  // The count includes the closing zero: "-1.234.567" has 10 characters and returns 11. The
  // multibyte writer below returns 10 for the same text, without it.
  EXPECT_EQ(_zm_ltowcs(h.loc, out, 32, -1234567, 10, 1), 11);
  EXPECT_EQ(zmtest::narrow(out), "-1.234.567");
  EXPECT_EQ(_zm_ltowcs(h.loc, out, 32, -1234567, 10, 0), 9);
  EXPECT_EQ(zmtest::narrow(out), "-1234567");
  h.loc->error = 0;
  // Nine places cannot hold those 11, and the failure leaves an empty string, not a partial
  // number.
  EXPECT_EQ(_zm_ltowcs(h.loc, out, 9, -1234567, 10, 1), -1);
  EXPECT_EQ(h.loc->error, 14);
  EXPECT_EQ(out[0], 0u);
  EXPECT_EQ(_zm_ltowcs(h.loc, out, 32, 255, 16, 0), 3);
  EXPECT_EQ(zmtest::narrow(out), "FF");
  EXPECT_EQ(_zm_ltowcs(h.loc, out, 32, 255, 1, 0), -1);
  EXPECT_EQ(h.loc->error, 9);
  EXPECT_EQ(out[0], 0u);
  EXPECT_EQ(_zm_ultowcs(h.loc, out, 32, 4294967295UL, 10, 1), 14);
  EXPECT_EQ(zmtest::narrow(out), "4.294.967.295");
  unsigned char mb[32];
  EXPECT_EQ(_zm_ltombs(h.loc, mb, 32, -1234567, 10, 1), 10);
  EXPECT_STREQ(reinterpret_cast<char*>(mb), "-1.234.567");
  EXPECT_EQ(_zm_ultombs(h.loc, mb, 4, 12345, 10, 0), -1);
}

// Grouped text written by ltowcs reads back through wcstol.
TEST_F(StrToNum, GroupedRoundTrip) {
  for (std::vector<int32_t> g : {std::vector<int32_t>{3}, {3, 2}, {1}, {2, 3, -1}}) {
    num_settings s;
    s.grouping = g;
    locale_holder h(s);
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> any(INT32_MIN + 1, INT32_MAX);
    for (int i = 0; i < 300; ++i) {
      // Shifting by 0 to 30 bits varies the size from ten digits down to one, so texts without a
      // separator occur too.
      long v = any(rng) >> (i % 31);
      zm_wchar out[64];
      ASSERT_GT(_zm_ltowcs(h.loc, out, 64, v, 10, 1), 0);
      const zm_wchar* end = nullptr;
      EXPECT_EQ(_zm_wcstol(h.loc, out, &end, 10, 1), v) << zmtest::narrow(out);
      EXPECT_EQ(*end, 0u);
    }
  }
}

}  // namespace
