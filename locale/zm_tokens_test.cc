/*
 * Feeds literal text through a FILE to the token readers, then checks the value returned and, in
 * the table-driven tests, the text still unread. The stream helper owns the file for one case, and
 * its rest() drains what the reader left, so it has to run after the read.
 */
#include "locale/zm_testing.h"

using zmtest::text_stream;

namespace {
struct stream {
  explicit stream(const std::string& text) : f(text_stream(text)) {}
  ~stream() { fclose(f); }
  std::string rest() {
    std::string s;
    int c;
    while ((c = fgetc(f)) != EOF) s += static_cast<char>(c);
    return s;
  }
  FILE* f;
};
}  // namespace

TEST(TokensTest, ReadInt) {
  // Too many digits clamp to the 32-bit limit of the sign, and the whole run is still consumed.
  const std::string digits45(45, '7');
  struct Case {
    std::string text;
    long value;
    std::string rest;
  } cases[] = {
      {"  42 x", 42, " x"},
      {"\n\t-17\n", -17, "\n"},
      {"abc", 0, "bc"},
      {"12ab", 12, "ab"},
      {"", 0, ""},
      {digits45 + "x", INT32_MAX, "x"},
      {"-" + digits45 + " ", INT32_MIN, " "},
      {"0000000000000000000000000000000000000001234567", 1, ""},
  };
  // A first character that cannot start a number is consumed ("abc" leaves "bc"), but one that
  // ends a number stays ("12ab" leaves "ab").
  for (const Case& c : cases) {
    stream s(c.text);
    EXPECT_EQ(zm_read_int(s.f), c.value) << c.text;
    EXPECT_EQ(s.rest(), c.rest) << c.text;
  }
}

TEST(TokensTest, ReadReal) {
  struct Case {
    std::string text;
    double value;
    std::string rest;
  } cases[] = {
      {" 1.5\n", 1.5, "\n"}, {"+2.5x", 2.5, "x"}, {"1e2 ", 100.0, " "},
      {"-0.25", -0.25, ""},  {"4", 4.0, ""},
  };
  for (const Case& c : cases) {
    stream s(c.text);
    EXPECT_DOUBLE_EQ(zm_read_real(s.f), c.value) << c.text;
    EXPECT_EQ(s.rest(), c.rest) << c.text;
  }
}

TEST(TokensTest, HexReaders) {
  {
    stream s("00Ff12");
    EXPECT_EQ(zm_read_hexdigits(s.f, 4), 0xFFu);
    EXPECT_EQ(s.rest(), "12");
  }
  {
    stream s("123456789");
    // Twelve digits are asked for, but eight fill 32 bits, so the "9" stays unread.
    EXPECT_EQ(zm_read_hexdigits(s.f, 12), 0x12345678u);
    EXPECT_EQ(s.rest(), "9");
  }
  {
    stream s(" \n 0000aBcD ");
    EXPECT_EQ(zm_read_hex32(s.f), 0xABCDu);
  }
  {
    stream s("a5zz");
    EXPECT_EQ(zm_read_hexbyte(s.f), 0xA5);
    EXPECT_EQ(zm_read_hexbyte(s.f), 0);
  }
  {
    stream s("beef");
    uint16_t v = 0;
    zm_read_hex16(s.f, &v, 2);
    EXPECT_EQ(v, 0xBEEF);
  }
}

TEST(TokensTest, ReadTokenStopsAtWhiteSpaceOrSize) {
  struct Case {
    std::string text;
    size_t size;
    std::string token, rest;
  } cases[] = {
      {"abcdef", 4, "abc", "def"},
      {"ab cd", 10, "ab", " cd"},
      {" ab", 10, "", " ab"},
      {"ab", 10, "ab", ""},
  };
  for (const Case& c : cases) {
    stream s(c.text);
    char buf[16];
    // The fill makes a missing terminator show up as trailing Zs.
    memset(buf, 'Z', sizeof buf);
    // The size includes the terminator: 4 takes "abc" and leaves "def".
    zm_read_token(buf, c.size, s.f);
    EXPECT_STREQ(buf, c.token.c_str()) << c.text;
    EXPECT_EQ(s.rest(), c.rest) << c.text;
  }
}

TEST(TokensTest, SkipWhiteAndDigitCount) {
  stream s(" \t\n\rx ");
  zm_skip_white(s.f);
  EXPECT_EQ(s.rest(), "x ");
  EXPECT_EQ(zm_digit_count(0, 10), 1);
  EXPECT_EQ(zm_digit_count(9, 10), 1);
  EXPECT_EQ(zm_digit_count(10, 10), 2);
  EXPECT_EQ(zm_digit_count(255, 16), 2);
  EXPECT_EQ(zm_digit_count(256, 16), 3);
  // Dividing by 1 never shrinks a value, so base 1 needs its own answer.
  EXPECT_EQ(zm_digit_count(5, 1), 1);
}
