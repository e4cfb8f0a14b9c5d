// Directory enumeration and the file-name masks of the directory search.
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "platform/platform.h"
#include "platform/pw_testing.h"

namespace {

TEST(FindMask, Matches) {
  struct mask_case {
    const char* mask;
    const char* name;
    bool match;
  };
  // The mask must cover the whole name and letter case is ignored: "*.sql" takes "A.SQL" but not
  // "a.sqlx". A "?" takes exactly one character, so "a?c" fails on "ac", while "*" may take none,
  // as in ".sql".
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

TEST(ListDirectory, NamesInByteOrderWithoutDotEntries) {
  TempDir dir;
  for (const char* name : {"b", "B", "a.sql", ".hidden"}) dir.write(name, "");
  dir.write("sub/inner", "");
  // The leftover entry proves that a listing replaces the content of the vector instead of adding
  // to it.
  std::vector<std::string> names{"stale"};
  ASSERT_TRUE(pw_list_directory(dir.root.c_str(), &names));
  // Byte order puts "." before "B" and "B" before "a". "sub" is listed but "inner" is not, since
  // the listing does not descend.
  EXPECT_EQ(names, (std::vector<std::string>{".hidden", "B", "a.sql", "b", "sub"}));
  pw_set_last_error(0);
  EXPECT_FALSE(pw_list_directory(dir.path("none").c_str(), &names));
  EXPECT_TRUE(names.empty());
  EXPECT_EQ(pw_last_error(), PW_ERROR_PATH_NOT_FOUND);
}

TEST(FindFirst, MatchesTheMaskInTheDirectory) {
  TempDir dir;
  for (const char* name : {"b.SQL", "a.sql", "c.txt"}) dir.write(name, "");
  std::string pattern = dir.root + "/*.sql";
  pw_find_data entry;
  pw_find_state* search = pw_find_first(pattern.c_str(), &entry);
  ASSERT_NE(search, nullptr);
  // The first match is already in entry when pw_find_first returns, so it is taken before the loop
  // asks for the next.
  std::vector<std::string> names{entry.name};
  while (pw_find_next(search, &entry)) names.push_back(entry.name);
  EXPECT_EQ(pw_last_error(), PW_ERROR_NO_MORE_FILES);
  pw_find_close(search);
  EXPECT_EQ(names, (std::vector<std::string>{"a.sql", "b.SQL"}));
  pattern = dir.root + "/*.unl";
  // With no match there is no search to close.
  EXPECT_EQ(pw_find_first(pattern.c_str(), &entry), nullptr);
  EXPECT_EQ(pw_last_error(), PW_ERROR_FILE_NOT_FOUND);
}

}  // namespace
