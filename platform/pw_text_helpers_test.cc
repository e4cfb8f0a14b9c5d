/*
 * Checks the shared text helpers against tables of expected results: hex digit values, the copy of
 * a name into a fixed field, and the white-space class over every byte value and -1.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/platform.h"

// The rejected characters '/', ':', '@', '`', 'g' and 'G' lie right beside the accepted ranges, so
// a bound that is off by one shows.
TEST(PwTextHelpers, HexDigitValues) {
  const struct {
    int c;
    int value;
  } cases[] = {{'0', 0},  {'9', 9},  {'a', 10}, {'f', 15}, {'A', 10},
               {'F', 15}, {'g', -1}, {'G', -1}, {'/', -1}, {':', -1},
               {'@', -1}, {'`', -1}, {0, -1},   {-1, -1},  {static_cast<char>(0xB0), -1}};
  for (const auto& c : cases) EXPECT_EQ(pw_hex_digit(c.c), c.value) << c.c;
}

TEST(PwTextHelpers, CopyNameCutsAndZeroFillsTheField) {
  const struct {
    const char* src;
    std::string field;  // all 8 bytes after the copy
  } cases[] = {{"abc", std::string("abc\0\0\0\0\0", 8)},
               {"abcdefg", std::string("abcdefg\0", 8)},
               {"abcdefghij", std::string("abcdefg\0", 8)},
               {"", std::string(8, '\0')},
               {nullptr, std::string(8, '\0')}};
  for (const auto& c : cases) {
    char field[8];
    // Filling with 'x' first exposes any byte the copy leaves unwritten.
    std::fill(field, field + 8, 'x');
    pw_copy_name(field, sizeof field, c.src);
    EXPECT_EQ(std::string(field, 8), c.field) << (c.src ? c.src : "null");
  }
}

TEST(PwTextHelpers, CopyNameOfTheFieldItself) {
  char field[6] = {'a', 'b', 'c', 'd', 'e', 'f'};
  field[5] = '\0';
  // With size 4, three bytes are kept and the fourth becomes zero; 'e' beyond the size stays.
  pw_copy_name(field, 4, field);
  EXPECT_EQ(std::string(field, 6), std::string("abc\0e\0", 6));
}

TEST(PwTextHelpers, WhiteSpaceIsTheSixCharacters) {
  for (int c = -1; c < 256; ++c) {
    bool white = c == ' ' || (c >= '\t' && c <= '\r');
    EXPECT_EQ(pw_is_white(c), white) << c;
  }
}
