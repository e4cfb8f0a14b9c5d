/*
 * Compares the eight-byte trim with a plain loop that drops one blank per step, first on fixed
 * strings around the word size, then on 2000 pseudo-random ones.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "sqltool/blank_trim.h"
#include "sqltool/sqltool.h"

namespace {

int trimmed_byte_by_byte(const std::string& s) {
  int n = static_cast<int>(s.size());
  while (n > 0 && s[n - 1] == ' ') --n;
  return n;
}

TEST(BlankTrim, AgreesWithAByteByByteTrim) {
  const std::string cases[] = {"",           " ",          "        ",         "         ",
                               "a",          "a       ",   "a        ",        "       a",
                               "\t       ",  "ab cd   ",   std::string(40, ' '),
                               "x" + std::string(39, ' '), std::string(1, '\0') + "       ",
                               "a note on row 0" + std::string(25, ' ')};
  for (const std::string& s : cases)
    EXPECT_EQ(blank_trimmed_length(s.data(), static_cast<int>(s.size())), trimmed_byte_by_byte(s))
        << "[" << s << "]";
  // The fixed seed repeats the same strings on each run, so a reported case number can be traced
  // again.
  std::mt19937 rng(7);
  for (int k = 0; k < 2000; ++k) {
    // Lengths run from 0 to 47, so up to five whole words and a rest of up to seven bytes are
    // covered.
    std::string s(rng() % 48, ' ');
    for (char& c : s)
      if (rng() % 5 == 0) c = static_cast<char>("x\t\n\0\x80"[rng() % 5]);
    EXPECT_EQ(blank_trimmed_length(s.data(), static_cast<int>(s.size())), trimmed_byte_by_byte(s))
        << "case " << k;
  }
}

}  // namespace
