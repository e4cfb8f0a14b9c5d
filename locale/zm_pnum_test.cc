/*
 * Checks the scanf-like reader on integers, strings, characters and floats, mostly through the
 * multibyte entry point. The integer cases run from a table that compares the result, the error
 * and both arguments, including those that must stay untouched. Other tests use a second field to
 * show where the first one stopped reading. The last test feeds formatter output back to the
 * parser and expects the same value.
 */
#include <climits>
#include <random>

#include "locale/zm_num_testing.h"

using zmtest::locale_holder;
using zmtest::uc;

namespace {
// Marks an argument that the parser must not write.
constexpr int32_t kSentinel = 0x5A5A5A5A;

class NumParse : public zmtest::locale_test {};

struct int_case {
  const char* format;
  const char* input;
  int32_t result;
  int32_t error;
  // Needs two entries even for a format with one field, because the loop compares both.
  std::vector<int32_t> stored;
};

TEST_F(NumParse, IntegerFields) {
  locale_holder h;
  // Error 22 comes from a literal mismatch, an unknown conversion or a negative "%u"; 9 means that
  // no digits were found. A short field such as "%.3d" on "5x" stops with no error at all.
  const int_case cases[] = {
      {"%d %d", "12 34", 2, 0, {12, 34}},
      {"%d,%d", "12;34", -1, 22, {12, kSentinel}},
      {"%*d%d", "7 8", 1, 0, {8, kSentinel}},
      {"%3d%d", "12345", 2, 0, {123, 45}},
      {"%x", "ff", 1, 0, {255, kSentinel}},
      {"%2x%d", "ff1", 2, 0, {255, 1}},
      {"%b", "101", 1, 0, {5, kSentinel}},
      {"%q", "13", 1, 0, {7, kSentinel}},
      {"%o", "17", 1, 0, {15, kSentinel}},
      {"%u", "-5", -1, 22, {kSentinel, kSentinel}},
      {"%d", "-2147483648", 1, 0, {INT32_MIN, kSentinel}},
      {"%ld", "-9", 1, 0, {-9, kSentinel}},
      {"%.3d", "5  x", 1, 0, {5, kSentinel}},
      {"%.3d", "5x", 0, 0, {kSentinel, kSentinel}},
      {"%.3d", "  5", 1, 0, {5, kSentinel}},
      {"%-d", " 5", 1, 0, {5, kSentinel}},
      {"%d", "abc", 0, 9, {kSentinel, kSentinel}},
      {"%d%%", "5%", 1, 0, {5, kSentinel}},
      {"%d%%", "5#", -1, 22, {5, kSentinel}},
      {"%d", "5", 1, 0, {5, kSentinel}},
      {"%k", "5", -1, 22, {kSentinel, kSentinel}},
      {"%", "5", -1, 15, {kSentinel, kSentinel}},
      {"%5d", " -42 ", 1, 0, {-42, kSentinel}},
  };
  for (const auto& c : cases) {
    // Both pointers are passed whatever the format; a field that isn't reached leaves its sentinel
    // in place.
    int32_t a = kSentinel, b = kSentinel;
    h.loc->error = 0;
    EXPECT_EQ(zm_mbspnum(h.loc, uc(c.input), uc(c.format), &a, &b), c.result) << c.format;
    EXPECT_EQ(h.loc->error, c.error) << c.format << " on " << c.input;
    EXPECT_EQ(a, c.stored[0]) << c.format << " on " << c.input;
    EXPECT_EQ(b, c.stored[1]) << c.format << " on " << c.input;
  }
}

TEST_F(NumParse, ShortsLocaleSignAndPosition) {
  zmtest::num_settings s;
  s.num_negative_sign = "(-)";
  locale_holder h(s);
  int16_t sh = 0;
  // "%hd" stores 16 bits, so it gets an int16_t. The plain minus is read although this locale's
  // own sign is "(-)".
  EXPECT_EQ(zm_mbspnum(h.loc, uc("-2"), uc("%hd"), &sh), 1);
  EXPECT_EQ(sh, -2);
  int32_t v = 0;
  EXPECT_EQ(zm_mbspnum(h.loc, uc("(-)42"), uc("%d"), &v), 1);
  EXPECT_EQ(v, -42);
  // The input position after %3d leaves the rest for the next field.
  char rest[8] = {};
  EXPECT_EQ(zm_mbspnum(h.loc, uc("12345"), uc("%3d%s"), &v, rest), 2);
  EXPECT_STREQ(rest, "45");
}

TEST_F(NumParse, StringsAndCharacters) {
  locale_holder h;
  char s[16];
  // Filled with a visible letter so that a missing terminator would show in the comparison.
  memset(s, 'Z', sizeof s);
  EXPECT_EQ(zm_mbspnum(h.loc, uc("abc def"), uc("%s"), s), 1);
  EXPECT_STREQ(s, "abc");
  EXPECT_EQ(zm_mbspnum(h.loc, uc("abcdef"), uc("%3s"), s), 1);
  EXPECT_STREQ(s, "abc");
  // An empty string counts as a stored field, while "%c" further down stores nothing on empty
  // input and returns 0.
  EXPECT_EQ(zm_mbspnum(h.loc, uc(""), uc("%s"), s), 1);
  EXPECT_STREQ(s, "");
  EXPECT_EQ(zm_mbspnum(h.loc, uc("abcdefg"), uc("%5c"), s), 1);
  EXPECT_STREQ(s, "abcde");
  // A precision together with a wide "%c" is refused before anything is stored.
  EXPECT_EQ(zm_mbspnum(h.loc, uc("ab"), uc("%5.1c"), s), -1);
  EXPECT_EQ(h.loc->error, 22);
  char c = 'Z';
  EXPECT_EQ(zm_mbspnum(h.loc, uc(""), uc("%c"), &c), 0);
  EXPECT_EQ(c, 'Z');
  // Leading white space is skipped for "%c" too, which the C library's scanf doesn't do.
  EXPECT_EQ(zm_mbspnum(h.loc, uc(" q"), uc("%c"), &c), 1);
  EXPECT_EQ(c, 'q');
  int32_t w = 0;
  EXPECT_EQ(zm_mbspnum(h.loc, uc("r"), uc("%lc"), &w), 1);
  EXPECT_EQ(w, 'r');
  zm_wchar ws[8];
  EXPECT_EQ(zm_mbspnum(h.loc, uc("xy z"), uc("%ls"), ws), 1);
  EXPECT_EQ(zmtest::narrow(ws), "xy");
  EXPECT_EQ(zm_mbspnum(h.loc, uc("xy"), uc("%*s%d"), ws, &w), 0);
}

TEST_F(NumParse, FloatFields) {
  locale_holder h;
  double d = -1, e = -1;
  h.loc->error = 0;
  EXPECT_EQ(zm_mbspnum(h.loc, uc(" 1.5"), uc("%-f"), &d), 0);
  EXPECT_EQ(h.loc->error, 0);
  EXPECT_EQ(d, -1);
  char rest[8] = {};
  // The width of 5 swallows "1.5ab", so just "c" remains for the string. Without a width, the next
  // check gets "ab".
  EXPECT_EQ(zm_mbspnum(h.loc, uc("1.5abc"), uc("%5f%s"), &d, rest), 2);
  EXPECT_EQ(d, 1.5);
  EXPECT_STREQ(rest, "c");
  EXPECT_EQ(zm_mbspnum(h.loc, uc("1.5ab"), uc("%f%s"), &d, rest), 2);
  EXPECT_STREQ(rest, "ab");
  EXPECT_EQ(zm_mbspnum(h.loc, uc("1,234.5 -2e3"), uc("%'f %e"), &d, &e), 2);
  EXPECT_EQ(d, 1234.5);
  EXPECT_EQ(e, -2000);
  EXPECT_EQ(zm_mbspnum(h.loc, uc("x"), uc("%f"), &d), 0);
  EXPECT_EQ(h.loc->error, 9);
  zm_wchar in[] = {'7', 0}, f[] = {'%', 'g', 0};
  EXPECT_EQ(zm_wcspnum(h.loc, in, f, &d), 1);
  EXPECT_EQ(d, 7);
}

// What the numeric formatter writes, the parser reads back.
TEST_F(NumParse, RoundTripWithTheFormatter) {
  locale_holder h;
  // The fixed seed gives the same values on each run, so a failure can be repeated.
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> any(INT32_MIN, INT32_MAX);
  // Each pair holds the format to write with and the one to read with. They differ where the extra
  // sign, padding or precision matters only for output.
  const char* formats[][2] = {{"%d", "%d"},    {"%'d", "%d"},   {"%x", "%x"},  {"%o", "%o"},
                              {"%b", "%b"},    {"%q", "%q"},    {"%+d", "%d"}, {"%12d", "%d"},
                              {"%.17g", "%f"}, {"%'.6f", "%'f"}};
  for (int i = 0; i < 200; ++i) {
    int v = any(rng);
    for (auto& pair : formats) {
      unsigned char text[128];
      // The second test is for "%'f", where the apostrophe pushes the letter one place along.
      bool is_float = pair[1][1] == 'f' || pair[1][2] == 'f';
      if (is_float) {
        // A 32-bit integer over 64 is exact in a double and has at most six decimals (1/64 is
        // 0.015625), so "%.6f" loses nothing and equality holds.
        double d = static_cast<double>(v) / 64.0;
        ASSERT_GT(zm_mbsfnum(h.loc, text, sizeof text, uc(pair[0]), d), 0);
        double back = 0;
        EXPECT_EQ(zm_mbspnum(h.loc, text, uc(pair[1]), &back), 1) << text;
        EXPECT_EQ(back, d) << text;
        continue;
      }
      if (strcmp(pair[0], "%'d") == 0 && v < 0) continue;  // grouping is read by %'f only
      ASSERT_GT(zm_mbsfnum(h.loc, text, sizeof text, uc(pair[0]), v), 0);
      int32_t back = 0;
      // The integer reader passes no grouping to its converter, so the separated text is read back
      // as a float. A double holds any 32-bit integer exactly.
      if (strcmp(pair[0], "%'d") == 0) {
        double g = 0;
        EXPECT_EQ(zm_mbspnum(h.loc, text, uc("%'f"), &g), 1) << text;
        EXPECT_EQ(g, v) << text;
        continue;
      }
      EXPECT_EQ(zm_mbspnum(h.loc, text, uc(pair[1]), &back), 1) << pair[0] << " " << text;
      EXPECT_EQ(back, v) << pair[0] << " " << text;
    }
  }
}

}  // namespace
