// File-name masks of the directory search.
#include "gtest/gtest.h"
#include "platform/platform.h"

namespace {

TEST(FindMask, Matches) {
  struct mask_case {
    const char* mask;
    const char* name;
    bool match;
  };
  const mask_case cases[] = {
      {"*.sql", "a.sql", true},   {"*.sql", "A.SQL", true}, {"*.sql", ".sql", true},
      {"*.sql", "a.sqlx", false}, {"*.sql", "asql", false}, {"a?c", "abc", true},
      {"a?c", "ac", false},       {"*", "x", true},         {"*a*b", "xxaxxb", true},
      {"*a*b", "xxaxxbc", false}, {"exact", "EXACT", true}, {"", "", true},
  };
  for (const mask_case& c : cases) {
    EXPECT_EQ(pw_mask_match(c.mask, c.name), c.match) << c.mask << " " << c.name;
  }
}

}  // namespace
