/*
 * Checks the numeric formatter through its multibyte and wide entries, mostly by comparing the
 * whole output with an expected string. A small helper formats into a fixed buffer and turns a
 * failure into "ERR n", so tables of cases can hold results and error numbers side by side. Each
 * test builds its own locale, with changed settings where grouping, decimal point or signs matter.
 * Further tests compare random values with snprintf, probe the exact size limits and count the
 * blocks taken from the allocation hooks.
 */
#include <cfloat>
#include <cmath>
#include <random>

#include "locale/zm_num_testing.h"

using zmtest::locale_holder;
using zmtest::num_settings;
using zmtest::uc;

namespace {

// The result of zm_mbsfnum as text, or "ERR n" with the error number.
template <typename... A>
std::string fmt(zm_locale* loc, const char* format, A... args) {
  unsigned char out[512];
  // Cleared first, so that "ERR n" shows the error of this call and not one left by an earlier
  // case.
  loc->error = 0;
  int32_t r = zm_mbsfnum(loc, out, sizeof out, uc(format), args...);
  if (r < 0) return "ERR " + std::to_string(loc->error);
  // The returned length must leave out the terminator.
  EXPECT_EQ(static_cast<size_t>(r), strlen(reinterpret_cast<char*>(out)));
  return reinterpret_cast<char*>(out);
}

struct num_case {
  std::string got, expected;
};

class NumFormat : public zmtest::locale_test {};

TEST_F(NumFormat, IntegerDirectives) {
  locale_holder h;
  zm_locale* l = h.loc;
  // The results are computed while the table is built; the loop below only compares them. The last
  // four cases pin the error numbers for a format that ends early, an unknown conversion and two
  // malformed directives.
  const num_case cases[] = {
      {fmt(l, "%'d", 1234567), "1,234,567"},
      {fmt(l, "%'d", 123456), "123,456"},
      {fmt(l, "%'d", 999), "999"},
      {fmt(l, "%'d", -1234567), "-1,234,567"},
      {fmt(l, "%d %d", -1, 2), "-1 2"},
      {fmt(l, "%-3d|%3d", 1, 2), "1  |  2"},
      {fmt(l, "%x", -255), "-ff"},
      {fmt(l, "%X", 255), "FF"},
      {fmt(l, "%u", -1), "4294967295"},
      {fmt(l, "%b", 5), "101"},
      {fmt(l, "%q", 7), "13"},
      {fmt(l, "%hd", 65535), "-1"},
      {fmt(l, "%hu", 65535), "65535"},
      {fmt(l, "%ld", 7L), "7"},
      {fmt(l, "%#o", 8), "010"},
      {fmt(l, "%#o", 0), "00"},
      {fmt(l, "%#x", 255), "0xff"},
      {fmt(l, "%#X", 255), "0XFF"},
      {fmt(l, "%#08x", 255), "0x0000ff"},
      {fmt(l, "%.0d", 0), "0"},
      {fmt(l, "%.5d", 42), "00042"},
      {fmt(l, "%+d", 5), "+5"},
      {fmt(l, "% d", 5), " 5"},
      {fmt(l, "%05d", -42), "-0042"},
      {fmt(l, "%5d", -42), "  -42"},
      {fmt(l, "%-05d|", 42), "42   |"},
      {fmt(l, "%*d", 4, 7), "   7"},
      {fmt(l, "%-*d|", 4, 7), "7   |"},
      {fmt(l, "%d", INT32_MIN), "-2147483648"},
      {fmt(l, "100%%"), "100%"},
      {fmt(l, "abc%"), "ERR 15"},
      {fmt(l, "%k", 1), "ERR 22"},
      {fmt(l, "%.!d", 1), "ERR 45"},
      {fmt(l, "%1$d", 1), "ERR 9"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.expected);
}

TEST_F(NumFormat, GroupingLists) {
  // {3, -1} stops grouping after one group, while {3, 0} and {3} repeat it. In {2, 3, -1} the
  // groups 89 and 567 are split off and 1234 stays whole.
  struct {
    std::vector<int32_t> grouping;
    int value;
    const char* expected;
  } cases[] = {
      {{3}, 1234567, "1,234,567"},
      {{3, 2}, 1234567, "12,34,567"},
      {{3, -1}, 1234567, "1234,567"},
      {{3, 0}, 1234567, "1,234,567"},
      {{}, 1234567, "1234567"},
      {{1}, 1234, "1,2,3,4"},
      {{2, 3, -1}, 123456789, "1234,567,89"},
  };
  for (const auto& c : cases) {
    // Grouping belongs to the locale, so each case needs a new one.
    num_settings s;
    s.grouping = c.grouping;
    locale_holder h(s);
    EXPECT_EQ(fmt(h.loc, "%'d", c.value), c.expected);
  }
}

TEST_F(NumFormat, StringsAndCharacters) {
  locale_holder h;
  zm_locale* l = h.loc;
  const zm_wchar wide[] = {'x', 'y', 0};
  // "%5s" shows that a width without a precision also cuts the string, unlike in the C library.
  const num_case cases[] = {
      {fmt(l, "%5s", "abcdefgh"), "abcde"},
      {fmt(l, "%.1s", "abcdefgh"), "a"},
      {fmt(l, "%-4s|", "ab"), "ab  |"},
      {fmt(l, "%4s|", "ab"), "  ab|"},
      {fmt(l, "%s", ""), ""},
      {fmt(l, "%ls", wide), "xy"},
      {fmt(l, "%c", "q"), "q"},
      {fmt(l, "%3c|", "q"), "  q|"},
      {fmt(l, "%-3c|", "q"), "q  |"},
      {fmt(l, "%lc", static_cast<zm_wchar>('z')), "z"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.expected);
  unsigned char out[8];
  // The "%c" failures below set no error number, which can be seen only if the field starts at 0.
  l->error = 0;
  EXPECT_EQ(zm_mbsfnum(l, out, 8, uc("%c"), ""), -1);
  EXPECT_EQ(l->error, 0);
  EXPECT_EQ(zm_mbsfnum(l, out, 8, uc("%c"), static_cast<const char*>(nullptr)), -1);
}

TEST_F(NumFormat, Floats) {
  // Swaps the roles of point and comma, so output with a fixed "." would be noticed.
  num_settings comma;
  comma.decimal_point = ",";
  comma.thousands_sep = ".";
  locale_holder h, hc(comma);
  // The 999.9 case has three integer digits before rounding and four after, so it checks that
  // separators are planned from the rounded text. A width of 100 must be refused.
  const num_case cases[] = {
      {fmt(hc.loc, "%5.1f", -3.14159), " -3,1"},
      {fmt(h.loc, "%e", 12345.678), "1.234568e+04"},
      {fmt(h.loc, "%e", 1e100), "1.000000e+100"},
      {fmt(h.loc, "%.f", 2.5), "2"},
      {fmt(h.loc, "%.1f", 0.05), "0.1"},
      {fmt(h.loc, "%+.2f", 1.5), "+1.50"},
      {fmt(h.loc, "% .2f", 1.5), " 1.50"},
      {fmt(h.loc, "%08.2f", -1.5), "-0001.50"},
      {fmt(h.loc, "%-8.2f|", -1.5), "-1.50   |"},
      {fmt(h.loc, "%'.2f", 1234567.891), "1,234,567.89"},
      {fmt(hc.loc, "%'.2f", 1234567.891), "1.234.567,89"},
      {fmt(h.loc, "%'.0f", 999.9), "1,000"},
      {fmt(h.loc, "%'14.2f|", 1234567.891), "  1,234,567.89|"},
      {fmt(h.loc, "%G", 1e-10), "1E-10"},
      {fmt(h.loc, "%f", -0.0), "0.000000"},
      {fmt(h.loc, "%100f", 1.0), "ERR 14"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.expected);
}

// A decimal point of two characters and a three-character negative sign.
TEST_F(NumFormat, MultiCharacterPointAndSign) {
  num_settings s;
  s.decimal_point = "<>";
  s.num_negative_sign = "(-)";
  s.num_positive_sign = "(+)";
  locale_holder h(s);
  // "% d" yields three blanks, the length of "(+)". The "%7.1f" case checks that the extra
  // character of the point is taken from the padding, and the exponent cases that the sign strings
  // are used there too.
  const num_case cases[] = {
      {fmt(h.loc, "%d", -5), "(-)5"},
      {fmt(h.loc, "%6d", -5), "  (-)5"},
      {fmt(h.loc, "%+d", 5), "(+)5"},
      {fmt(h.loc, "% d", 5), "   5"},
      {fmt(h.loc, "%.2f", -1.25), "(-)1<>25"},
      {fmt(h.loc, "%7.1f", 2.5), "   2<>5"},
      {fmt(h.loc, "%e", -12345.678), "(-)1<>234568e(+)04"},
      {fmt(h.loc, "%.1e", 1e-5), "1<>0e(-)05"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.expected);
}

// Plain directives agree with the C library's snprintf.
TEST_F(NumFormat, AgreesWithSnprintfOnPlainDirectives) {
  locale_holder h;
  // The fixed seed repeats the same values on each run, so a failure can be reproduced.
  std::mt19937 rng(12);
  std::uniform_int_distribution<int> any_int(INT32_MIN, INT32_MAX);
  const char* int_formats[] = {"%d", "%5d", "%-7d|", "%012d", "%+d", "% d", "%.3d", "%x", "%X"};
  const char* float_formats[] = {"%f", "%.3f", "%10.2f", "%-12.4f|", "%+.1f",
                                 "%e", "%.2E", "%g",     "%G",       "%12.5g"};
  for (int i = 0; i < 300; ++i) {
    int v = any_int(rng);
    for (const char* f : int_formats) {
      // Negative numbers in hexadecimal are written here with a sign, as "-ff", while snprintf
      // shows the two's complement. -(v + 1) makes the value non-negative without overflow, even
      // for INT32_MIN, which becomes INT32_MAX.
      if ((f[1] == 'x' || f[1] == 'X') && v < 0) v = -(v + 1);
      char want[128];
      snprintf(want, sizeof want, f, v);
      EXPECT_EQ(fmt(h.loc, f, v), want) << f << " " << v;
    }
    // Scales by powers from -40 to 19, which gives both tiny fractions and numbers with many
    // integer digits.
    double d = std::ldexp(static_cast<double>(any_int(rng)), (i % 60) - 40);
    for (const char* f : float_formats) {
      char want[128];
      snprintf(want, sizeof want, f, d);
      EXPECT_EQ(fmt(h.loc, f, d), want) << f << " " << d;
    }
  }
}

TEST_F(NumFormat, SizeLimits) {
  locale_holder h;
  unsigned char out[16];
  // Five digits fit the engine's limit of five characters, but the byte conversion has no room
  // left for the terminator.
  EXPECT_EQ(zm_mbsfnum(h.loc, out, 5, uc("%d"), 12345), -1);
  EXPECT_EQ(h.loc->error, 14);
  // Four digits and the terminator fill the five bytes exactly.
  EXPECT_EQ(zm_mbsfnum(h.loc, out, 5, uc("%d"), 1234), 4);
  EXPECT_STREQ(reinterpret_cast<char*>(out), "1234");
  EXPECT_EQ(zm_mbsfnum(h.loc, out, 5, uc("abcde")), -1);
  zm_wchar w[8];
  // For the wide entry size does not include the closing 0, so four characters pass with size 4
  // and the array must be larger.
  EXPECT_EQ(zm_wcsfnum(h.loc, w, 4, zmtest::wc(U"%d"), 1234), 4);
  EXPECT_EQ(zmtest::narrow(w), "1234");
  EXPECT_EQ(zm_wcsfnum(h.loc, w, 3, zmtest::wc(U"%d"), 1234), -1);
  EXPECT_EQ(h.loc->error, 14);
  // Padding counts too: three blanks and two letters exceed 3.
  EXPECT_EQ(zm_wcsfnum(h.loc, w, 3, zmtest::wc(U"%5s"), "ab"), -1);
}

TEST_F(NumFormat, MbstringConversion) {
  locale_holder h;
  unsigned char out[4];
  const zm_wchar text[] = {'a', 'b', 'c', 0};
  // Three bytes and the terminator need exactly 4; with 3 the last letter is refused.
  EXPECT_EQ(__zm_get_mbstring(h.loc, out, text, 4), 3);
  EXPECT_STREQ(reinterpret_cast<char*>(out), "abc");
  EXPECT_EQ(__zm_get_mbstring(h.loc, out, text, 3), -1);
  EXPECT_EQ(h.loc->error, 14);
}

TEST_F(NumFormat, WorkBuffersComeFromTheHooksAndAreFreed) {
  // Installed before the locale exists, so that the locale's own blocks are counted from the
  // start.
  zmtest::alloc_counter::install();
  {
    locale_holder h;
    // The number of blocks in use, which must be the same after one successful and one failed
    // call.
    long before = zmtest::alloc_counter::allocations - zmtest::alloc_counter::frees;
    EXPECT_EQ(fmt(h.loc, "%s %d", "ab", 3), "ab 3");
    EXPECT_EQ(fmt(h.loc, "%k"), "ERR 22");
    EXPECT_EQ(zmtest::alloc_counter::allocations - zmtest::alloc_counter::frees, before);
    // Makes the next allocation fail, the first one a format call asks for, and expects error 3.
    zmtest::alloc_counter::fail_at = zmtest::alloc_counter::allocations + 1;
    EXPECT_EQ(fmt(h.loc, "%d", 1), "ERR 3");
    zmtest::alloc_counter::fail_at = -1;
  }
  // Checked outside the inner scope, after the locale has been destroyed and has given back its
  // blocks.
  EXPECT_TRUE(zmtest::alloc_counter::live.empty());
}

}  // namespace
