/*
 * Checks the reserved word lookup, the order of its list, the compile-time order check and search
 * it relies on, and the name hash. The lookup tests need no connection or server. The order check
 * is tested by static assertions, so a failure there stops the build rather than a test run.
 */
#include "sqlclient/reserved_words.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "sqlclient/sqlclient.h"
#include "values/sorted_words.h"

namespace {

TEST(ReservedWords, LookUp) {
  struct word_case {
    std::string word;
    int result;
  };
  // Near misses, longer or shorter than a reserved word, must fail. The runs of 39 and 40 letters
  // stand on either side of the length limit: the first is searched for, the second refused
  // unsearched.
  const word_case cases[] = {
      {"all", 0},
      {"work", 0},
      {"select", 0},
      {"SELECT", 0},
      {"SeLeCt", 0},
      {"authorization", 0},
      {"sqlerror", 0},
      {"orders", -1},
      {"selects", -1},
      {"sel", -1},
      {"", -1},
      {"a", -1},
      {"zzz", -1},
      {"alla", -1},
      {"wor", -1},
      {std::string(39, 'a'), -1},
      {std::string(40, 'a'), -1},
      {"work" + std::string(40, ' '), -1},  // 40 bytes or more is never reserved
  };
  for (const word_case& c : cases)
    EXPECT_EQ(sqli_is_reserved_word(c.word.c_str()), c.result) << c.word;
}

TEST(ReservedWords, ListHolds99WordsInByteOrder) {
  // An assertion that ends the test, since the loop below indexes 99 entries. Adding or removing a
  // word means changing the number here and below.
  ASSERT_EQ(sqli_reserved_word_count(), 99);
  EXPECT_EQ(sqli_reserved_words[99], nullptr);
  for (int i = 0; i < 99; ++i) {
    if (i > 0) {
      EXPECT_LT(std::strcmp(sqli_reserved_words[i - 1], sqli_reserved_words[i]), 0)
          << sqli_reserved_words[i];
    }
    EXPECT_EQ(sqli_is_reserved_word(sqli_reserved_words[i]), 0) << sqli_reserved_words[i];
  }
}

TEST(SortedWords, OrderCheckRefusesTablesOutOfOrder) {
  constexpr auto word = [](const char* w) { return w; };
  // "\x80" sorts after "b" only if bytes compare as unsigned.
  constexpr const char* sorted[] = {"a", "ab", "b", "\x80", nullptr};
  constexpr const char* repeated[] = {"a", "a", nullptr};
  constexpr const char* unsorted[] = {"b", "a", nullptr};
  constexpr const char* unended[] = {"a", "b"};
  // A null before the last entry would hide "b" from a count that stops at the first null.
  constexpr const char* gap[] = {"a", nullptr, "b", nullptr};
  static_assert(sorted_words_in_order(sorted, word));
  static_assert(!sorted_words_in_order(repeated, word));
  static_assert(!sorted_words_in_order(unsorted, word));
  static_assert(!sorted_words_in_order(unended, word));
  static_assert(!sorted_words_in_order(gap, word));
  EXPECT_EQ(sorted_words_find(sorted, 4, "\x80", word), 3);
  // "aa" would fall between "a" and "ab", so the search must miss inside the table, not just past
  // its ends.
  EXPECT_EQ(sorted_words_find(sorted, 4, "aa", word), -1);
}

TEST(ReservedWords, NameHash) {
  // 97 * 16 + 98 is 1650, below 4096 and so not folded; 1650 % 101 is 34.
  EXPECT_EQ(sqli_hash_name("ab", 101), 34);
  EXPECT_EQ(sqli_hash_name("", 101), 0);
  EXPECT_EQ(sqli_hash_name("ab", 0), 0);  // no buckets: no division
  // "abcd": 97, 1650, 26499 folds to 2019, 32404 folds to 3812.
  EXPECT_EQ(sqli_hash_name("abcd", 10000), 3812);
  EXPECT_EQ(sqli_hash_name("abcd", 1000), 812);
  // Bytes count unsigned: 0xFF, then 0xFF0 + 0xFF = 0x10EF folds to 0x0FF.
  EXPECT_EQ(sqli_hash_name("\xff\xff", 65536), 0xFF);
}

TEST(ReservedWords, HashLookupWithoutTable) {
  EXPECT_EQ(sqli_hash_lookup(nullptr, "x"), nullptr);
  sqli_hash_table empty{0, nullptr};
  EXPECT_EQ(sqli_hash_lookup(&empty, "x"), nullptr);
}

}  // namespace
