/*
 * Checks how a DBDATE text becomes a time format with field positions, which source the format in
 * force comes from, and how month names are found in a text. The parser is called directly with a
 * table of texts, while the tests of the settings change the environment through restart and read
 * what then holds. The two tests that make a restart fail clear the locale status before they end.
 */
#include <cstring>
#include <thread>

#include "values/date_testing.h"

using namespace date_test;

namespace {

TEST(Dbdate, Forms) {
  struct Case {
    const char* text;
    int expected;
    // Null where the parse fails. An era letter governs the years given before it as well: Y4EY4M-
    // would need %EC%04.4Ey twice, 24 characters in all with the month and separators.
    const char* format;
    // 0 without an era. The prefixes E and G give 3 and N gives 1; a suffix after the separator
    // gives 2 for C and 1 for J, and its digit picks %Eg (1) or %EC (2).
    int kind;
    // The fields in the order given: 1 is the day, 2 the month, 3 the year and 0 a field left out.
    int32_t pos[3];
  } cases[] = {
      {"MDY4/", 0, "%m/%d/%iY", 0, {2, 1, 3}},
      {"DMY2-", 0, "%d-%m-%iy", 0, {1, 2, 3}},
      {"Y4MD0", 0, "%iY%m%d", 0, {3, 2, 1}},
      {"EYMD/", 0, "%EC%02.2Ey/%m/%d", 3, {3, 2, 1}},
      {"GY4DM.", 0, "%Eg%04.4Ey.%d.%m", 3, {3, 1, 2}},
      {"NYMD", 0, "%Eg%02.2Ey/%m/%d", 1, {3, 2, 1}},
      {"Y2MD", 0, "%iy/%m/%d", 0, {3, 2, 1}},
      {"mdyy,", 0, "%m,%d,%iy", 0, {2, 1, 3}},
      {"MDY4/C1", 0, "%m/%d/%Eg%04.4Ey", 2, {2, 1, 3}},
      {"DMY4.j2", 0, "%d.%m.%EC%04.4Ey", 1, {1, 2, 3}},
      {"", DATE_E_DBDATE, nullptr, 0, {}},
      {"ymd4/", DATE_E_DBDATE, nullptr, 0, {}},
      // Fewer than three fields: a separator after the first and the second.
      {"MY4", 0, "%m/%iY/", 0, {2, 3, 0}},
      {"DY4-", 0, "%d-%iY-", 0, {1, 3, 0}},
      {"MD", 0, "%m/%d/", 0, {2, 1, 0}},
      {"Y40", 0, "%iY", 0, {3, 0, 0}},
      {"Y4.", 0, "%iY.", 0, {3, 0, 0}},
      {"M/Y4", DATE_E_DBDATE, nullptr, 0, {}},  // the separator comes after the fields
      {"MMY4", 0, "%m/%m/%iY", 0, {2, 2, 3}},
      {"MDX4", DATE_E_DBDATE, nullptr, 0, {}},
      {"MDEy", DATE_E_DBDATE, nullptr, 0, {}},  // era prefix needs an upper-case Y
      {"MDY4/X", DATE_E_DBDATE, nullptr, 0, {}},
      {"MDY4/C3", DATE_E_DBDATE, nullptr, 0, {}},
      {"MDY4/C1x", DATE_E_DBDATE, nullptr, 0, {}},
      // A year given again under an era style makes a format too long to hold.
      {"Y4EY4M-", DATE_E_DBDATE, nullptr, 0, {}},
      {"EYEYM0", DATE_E_DBDATE, nullptr, 0, {}},
      {"EY4EY4EY4/", DATE_E_DBDATE, nullptr, 0, {}},
      {"Y4Y4Y4/", 0, "%iY/%iY/%iY", 0, {3, 3, 3}},
      {"EY4MD-", 0, "%EC%04.4Ey-%m-%d", 3, {3, 2, 1}},
  };
  for (const auto& c : cases) {
    // The starting values cannot pass for results, so a successful parse must have stored all
    // three.
    char format[DBDATE_FORMAT_SIZE] = "unchanged";
    int32_t kind = -1, pos[3] = {-1, -1, -1};
    EXPECT_EQ(dbdate_parse(c.text, format, sizeof format, &kind, pos), c.expected) << c.text;
    if (c.expected) continue;
    EXPECT_STREQ(format, c.format) << c.text;
    EXPECT_EQ(kind, c.kind) << c.text;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(pos[i], c.pos[i]) << c.text;
  }
  char format[DBDATE_FORMAT_SIZE];
  int32_t kind, pos[3];
  // Null results are checked before the capacity, so a capacity of 0 does not turn this into
  // VALUE_E_NOFIT.
  EXPECT_EQ(dbdate_parse("MDY4", nullptr, 0, &kind, pos), DATE_E_BADTEXT);
  EXPECT_EQ(dbdate_parse("MDY4", format, sizeof format, nullptr, pos), DATE_E_BADTEXT);
}

class DateSettings : public DateTest {};

TEST_F(DateSettings, FormatChoice) {
  const char* format = nullptr;
  int32_t pos[3] = {}, kind = -1;
  // Without DBDATE and ZM_DATE, the en_US locale's default with known positions.
  ASSERT_EQ(date_format_get(&format, pos, &kind), 0);
  EXPECT_STREQ(format, "%m/%d/%iY");
  EXPECT_EQ(pos[0], 2);
  EXPECT_EQ(pos[1], 1);
  EXPECT_EQ(pos[2], 3);
  EXPECT_EQ(kind, 0);

  ASSERT_EQ(restart("ZM_DATE", "%d.%m.%Y"), 0);
  ASSERT_EQ(date_format_get(&format, pos, &kind), 0);
  EXPECT_STREQ(format, "%d.%m.%Y");
  // A ZM_DATE format is stored as text only, and date_format_get then reports zeros as positions.
  EXPECT_EQ(pos[0], 0);  // positions not known

  // An empty ZM_DATE is no format: the default stands.
  ASSERT_EQ(restart("ZM_DATE", ""), 0);
  ASSERT_EQ(date_format_get(&format, pos, &kind), 0);
  EXPECT_STREQ(format, "%m/%d/%iY");
  EXPECT_EQ(pos[0], 2);

  // DBDATE wins over ZM_DATE.
  ASSERT_EQ(restart("DBDATE", "DMY4-"), 0);
  ASSERT_EQ(date_format_get(&format, pos, &kind), 0);
  EXPECT_STREQ(format, "%d-%m-%iY");
  EXPECT_EQ(pos[0], 1);

  ASSERT_EQ(restart("DBDATE", "MY4"), 0);
  ASSERT_EQ(date_format_get(&format, pos, &kind), 0);
  EXPECT_STREQ(format, "%m/%iY/");
  EXPECT_EQ(pos[2], 0);

  // A bad DBDATE fails the start-up with -1212, kept as the locale status.
  EXPECT_EQ(restart("DBDATE", "MDX4"), DATE_E_DBDATE);
  EXPECT_EQ(lib_get_locale_status(), DATE_E_DBDATE);
  // The old format was cleared before DBDATE was read, so none is left after the failure.
  EXPECT_EQ(date_format_get(&format, pos, &kind), DATE_E_DBDATE);
  lib_set_locale_status(0);
}

TEST_F(DateSettings, NameTries) {
  EXPECT_EQ(date_calendar_gregorian(), 1);
  struct Case {
    date_name_list list;
    // The match ignores case and may end before the text does: "sept" finds "sep" with length 3.
    // "mar" finds nothing among the full names, because its last node carries no number.
    const char* text;
    int32_t number;
    int length;
  } cases[] = {
      {DATE_NAMES_MONTH, "December 25", 12, 8}, {DATE_NAMES_MONTH, "may", 5, 3},
      {DATE_NAMES_MONTH, "MARCH", 3, 5},        {DATE_NAMES_MONTH, "mar", 0, 0},
      {DATE_NAMES_ABMONTH, "Dec 25", 12, 3},    {DATE_NAMES_ABMONTH, "sept", 9, 3},
      {DATE_NAMES_ABMONTH, "xyz", 0, 0},        {DATE_NAMES_ERA_C, "heisei", 0, 0},
  };
  for (const auto& c : cases) {
    // Set to 0 each time because a failed match does not store a length.
    int length = 0;
    EXPECT_EQ(name_trie_match(date_name_trie(c.list), c.text, &length), c.number) << c.text;
    EXPECT_EQ(length, c.length) << c.text;
  }
  name_trie_node* trie = nullptr;
  EXPECT_EQ(name_trie_insert(&trie, "", 1), -1);
  EXPECT_EQ(name_trie_insert(nullptr, "a", 1), -1);
  EXPECT_EQ(name_trie_insert(&trie, "abc", 1), 0);
  // Adds no node: it puts the number 2 on the b that "abc" already made. The match for "abd" stops
  // at that b and does not reach the 3.
  EXPECT_EQ(name_trie_insert(&trie, "ab", 2), 0);
  EXPECT_EQ(name_trie_insert(&trie, "abd", 3), 0);
  int length = 0;
  EXPECT_EQ(name_trie_match(&trie, "abd", &length), 2);  // the shortest name wins
  EXPECT_EQ(length, 2);
  name_trie_free(&trie);
  EXPECT_EQ(trie, nullptr);
}

}  // namespace

namespace {

TEST_F(DateSettings, DateDisplayWidthIsTheExpandedFormat) {
  struct Case {
    const char* variable;
    const char* value;
    // The sum of the widest parts: %d %B %Y is 2 + 1 + 9 + 1 + 4 = 17, with September as the
    // longest month. MY4 has a trailing separator, so it is 2 + 1 + 4 + 1 = 8.
    int width;
  } cases[] = {
      {"DBDATE", "MDY4/", 10},     {"DBDATE", "DMY2-", 8},  {"DBDATE", "Y4MD0", 8},
      {"ZM_DATE", "%d %B %Y", 17}, {"ZM_DATE", "%a %d", 6}, {"DBDATE", "MY4", 8},
      {"DBDATE", "MDX4", 0},  // no format
  };
  for (const Case& c : cases) {
    // The result is not checked, since the last case is meant to fail.
    restart(c.variable, c.value);
    // The width is kept per thread, so each format is measured on a new one.
    int width = -1;
    std::thread([&width] { width = date_display_width(); }).join();
    EXPECT_EQ(width, c.width) << c.variable << "=" << c.value;
    // Removed after each case, because a DBDATE left in place would win over the ZM_DATE of a
    // later one.
    unsetenv(c.variable);
  }
  lib_set_locale_status(0);
}

}  // namespace
