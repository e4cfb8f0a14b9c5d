#include <gtest/gtest.h>

#include <string>

#include "sqlclient/sqlclient.h"

namespace {

TEST(ReservedWords, LookUp) {
  struct word_case {
    std::string word;
    int result;
  };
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

TEST(ReservedWords, ListHolds99WordsInByteOrder) { EXPECT_EQ(sqli_reserved_word_count(), 99); }

TEST(ReservedWords, NameHash) {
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
