/*
 * Checks how a locale's TIME section becomes era records, joined strings and name tries. The
 * fixture's load builds a whole object file in memory and reads it through zm_lco_read_all into
 * loc; the tests then look at loc or call the parser and trie functions with it. SetUp loads the
 * default section first, so a test starts with a filled record and may call load again to replace
 * it. Tries that a test builds itself are freed in that test, while loc goes in TearDown.
 */
#include <random>

#include "locale/zm_lco_testing.h"
#include "locale/zm_testing.h"

using namespace zmfixture;
using zmtest::text_stream;

namespace {
class TimeNamesTest : public zmtest::locale_test {
 protected:
  void SetUp() override {
    zmtest::locale_test::SetUp();
    ASSERT_EQ(load(time_section()), 0);
  }
  void TearDown() override {
    zm_locale_free(loc);
    zmtest::locale_test::TearDown();
  }
  // Swaps in a new record, read from a file that has the given TIME section between fixed ones.
  // The old pointer is cleared before the create call, so that a failed create does not leave it
  // for TearDown to free again. A failed read keeps the new record, so its error can still be
  // examined.
  int32_t load(const std::string& time) {
    zm_locale_free(loc);
    loc = nullptr;
    if (_zm_create_null_locale_4(&loc) != 0) return -1;
    FILE* f = text_stream(header() + ctype_letters() + collate_code_point() + numeric_section() +
                          monetary_section() + time + messages_section());
    int32_t rc = zm_lco_read_all(f, loc);
    fclose(f);
    return rc;
  }
  // Widens byte by byte, which suits ASCII text, and adds the closing 0 because the matcher gets
  // no length.
  std::vector<zm_wchar> wide(const std::string& s) {
    std::vector<zm_wchar> w(s.begin(), s.end());
    w.push_back(0);
    return w;
  }
  zm_locale* loc = nullptr;
};

// Null gets a text of its own so that the checks can tell an unset string from an empty one.
std::string text_of(const unsigned char* s) {
  return s ? reinterpret_cast<const char*>(s) : "(null)";
}
}  // namespace

TEST_F(TimeNamesTest, EraStrings) {
  struct era_case {
    const char* text;
    int32_t error;  // 0: parses
    // Initialised as direction, offset, start day, month and year, end day, month and year, then
    // end_kind: 1 for +*, -1 for -* and 0 for a closing date.
    zm_era expect;
    const char *name, *name2, *format;
  };
  const era_case cases[] = {
      {"+:0:1989/01/08:+*:Heisei:H:%EC%Ey",
       0,
       {1, 0, 8, 1, 1989, 0, 0, 0, 1, {}, {}, {}, {}},
       "Heisei",
       "H",
       "%EC%Ey"},
      {"-:1:-0001/12/31:-*:BC:b:%Ey %EC",
       0,
       {-1, 1, 31, 12, -1, 0, 0, 0, -1, {}, {}, {}, {}},
       "BC",
       "b",
       "%Ey %EC"},
      {"+:2:1926/12/25:1989/01/07:S::",
       0,
       {1, 2, 25, 12, 1926, 7, 1, 1989, 0, {}, {}, {}, {}},
       "S",
       "",
       ""},
      {"+:0:1989/01/08:-5/1/1:A:B:C", 49, {}, nullptr, nullptr, nullptr},
      {"*:0:1989/01/08:+*:A:B:C", 49, {}, nullptr, nullptr, nullptr},
      {"+:0:1989-01-08:+*:A:B:C", 49, {}, nullptr, nullptr, nullptr},
      {"+:0:1989/01/08:+:A:B:C", 49, {}, nullptr, nullptr, nullptr},
      {"+:0:1989/01/08:+*:A", 49, {}, nullptr, nullptr, nullptr},
      {"+:0:1989/01/08:+*:A:B", 49, {}, nullptr, nullptr, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    zm_era era;
    // Cleared per case, or the 49 of one failing case would satisfy the check of the next.
    loc->error = 0;
    std::string text = std::string(c.text) + std::string(4, '\0');
    int32_t rc = zm_era_parse(loc, reinterpret_cast<const unsigned char*>(text.c_str()), &era);
    if (c.error != 0) {
      EXPECT_EQ(rc, -1);
      EXPECT_EQ(loc->error, c.error);
      // era is declared without values, so the parser itself has to clear era_name when it fails.
      EXPECT_EQ(era.era_name, nullptr);
      continue;
    }
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(era.direction, c.expect.direction);
    EXPECT_EQ(era.offset, c.expect.offset);
    EXPECT_EQ(era.start_year, c.expect.start_year);
    EXPECT_EQ(era.start_month, c.expect.start_month);
    EXPECT_EQ(era.start_day, c.expect.start_day);
    EXPECT_EQ(era.end_year, c.expect.end_year);
    EXPECT_EQ(era.end_month, c.expect.end_month);
    EXPECT_EQ(era.end_day, c.expect.end_day);
    EXPECT_EQ(era.end_kind, c.expect.end_kind);
    EXPECT_EQ(text_of(era.era_name), c.name);
    EXPECT_EQ(text_of(era.era_name2), c.name2);
    EXPECT_EQ(text_of(era.era_format), c.format);
    zm_free(era.era_name);
    zm_free(era.era_name2);
    zm_free(era.era_format);
  }
}

TEST_F(TimeNamesTest, JoinedStringsFollowTheEras) {
  struct join_case {
    std::vector<std::string> eras, digits;
    const char *era_joined, *digits_joined;
  };
  // The eras decide whether anything is joined: without them both strings are null although two
  // digits were given, while one era and no digits give an empty digit string. A newline stands
  // between entries and none follows the last.
  const join_case cases[] = {
      {{}, {"o", "i"}, nullptr, nullptr},
      {{"+:0:1989/01/08:+*:A:B:C"}, {}, "+:0:1989/01/08:+*:A:B:C", ""},
      {{"+:0:1989/01/08:+*:A:B:C", "-:1:0001/01/01:-*:D:E:F"},
       {"o", "i", "ii"},
       "+:0:1989/01/08:+*:A:B:C\n-:1:0001/01/01:-*:D:E:F",
       "o\ni\nii"},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(load(time_section("gregorian\n", c.eras, c.digits)), 0) << loc->error;
    EXPECT_EQ(text_of(loc->era_joined), c.era_joined ? c.era_joined : "(null)");
    EXPECT_EQ(text_of(loc->alt_digits_joined), c.digits_joined ? c.digits_joined : "(null)");
    EXPECT_EQ(loc->era_count, static_cast<int32_t>(c.eras.size()));
    EXPECT_EQ(loc->alt_digit_count, static_cast<int32_t>(c.digits.size()));
    if (!c.eras.empty()) {
      ASSERT_NE(loc->eras, nullptr);
      ASSERT_NE(loc->eras[0].w_era_format, nullptr);
      EXPECT_EQ(loc->eras[0].w_era_format[0], static_cast<zm_wchar>('C'));
      int32_t length = 0, index = -1;
      // D names the second era, so the lower-case d matches (0) when both eras were loaded and
      // fails (-1) when A is the sole name.
      auto w = wide("d tail");
      EXPECT_EQ(zm_trie_match(loc, loc->era_name_trie, w.data(), &length, &index),
                c.eras.size() > 1 ? 0 : -1);
    }
  }
}

TEST_F(TimeNamesTest, BadEraFailsThePostLoad) {
  // The era string lacks its format field. The 1 comes from the read, since a failed create would
  // give -1.
  EXPECT_EQ(load(time_section("gregorian\n", {"+:0:1989/01/08:+*:A:B"})), 1);
  EXPECT_EQ(loc->error, 49);
}

TEST_F(TimeNamesTest, NamesMatchWithoutRegardToCase) {
  int32_t length = 0, index = -1;
  auto w = wide("WEDNESDAY, later");
  ASSERT_EQ(zm_trie_match(loc, loc->day_trie, w.data(), &length, &index), 0);
  EXPECT_EQ(index, 3);
  EXPECT_EQ(length, 9);
  w = wide("pm");
  ASSERT_EQ(zm_trie_match(loc, loc->ampm_trie, w.data(), &length, &index), 0);
  EXPECT_EQ(index, 1);
  w = wide("sEp 3");
  ASSERT_EQ(zm_trie_match(loc, loc->abmon_trie, w.data(), &length, &index), 0);
  EXPECT_EQ(index, 8);
  EXPECT_EQ(length, 3);
  // A match has to start at the first character, so the march inside this word does not count.
  w = wide("Smarch");
  EXPECT_EQ(zm_trie_match(loc, loc->mon_trie, w.data(), &length, &index), -1);
  EXPECT_EQ(zm_trie_match(loc, nullptr, w.data(), &length, &index), -1);
}

TEST_F(TimeNamesTest, LongestNameWins) {
  zm_trie_node* trie = nullptr;
  const unsigned char* names[] = {reinterpret_cast<const unsigned char*>("Mar\0\0\0\0"),
                                  reinterpret_cast<const unsigned char*>("march\0\0\0\0")};
  ASSERT_EQ(zm_trie_insert(loc, &trie, names[0], 0), 0);
  ASSERT_EQ(zm_trie_insert(loc, &trie, names[1], 1), 0);
  int32_t length = 0, index = -1;
  // Mar fits after 3 letters and march after 5, so the longer name wins. With marc the fourth
  // letter completes no name, and the result falls back to Mar with length 3.
  auto w = wide("MARCH 3");
  ASSERT_EQ(zm_trie_match(loc, trie, w.data(), &length, &index), 0);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(length, 5);
  w = wide("marc");
  ASSERT_EQ(zm_trie_match(loc, trie, w.data(), &length, &index), 0);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(length, 3);
  zm_trie_free(loc, trie);
}

// Random name lists against a plain scan for the longest matching name.
TEST_F(TimeNamesTest, TrieAgreesWithAScan) {
  // The fixed seed makes a failure repeatable. Two letters in both cases give many names that are
  // equal or prefixes of one another.
  std::mt19937 rng(7);
  const std::string letters = "abAB";
  auto random_text = [&](int max) {
    std::string s;
    int n = static_cast<int>(rng() % max) + 1;
    for (int i = 0; i < n; ++i) s += letters[rng() % letters.size()];
    return s;
  };
  auto lower = [](std::string s) {
    for (char& c : s) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return s;
  };
  for (int round = 0; round < 200; ++round) {
    std::vector<std::string> names;
    zm_trie_node* trie = nullptr;
    for (int i = 0; i < 6; ++i) {
      names.push_back(random_text(4));
      std::string z = names.back() + std::string(4, '\0');
      ASSERT_EQ(zm_trie_insert(loc, &trie, reinterpret_cast<const unsigned char*>(z.data()), i), 0);
    }
    for (int probe = 0; probe < 20; ++probe) {
      std::string input = random_text(6);
      int best = -1;
      size_t best_length = 0;
      for (int i = 0; i < static_cast<int>(names.size()); ++i) {
        const std::string& n = names[i];
        // Names that pass with equal length are the same but for case, being prefixes of one
        // input. For abba with the names ab, A, AB the scan takes entry 0, skips the shorter A and
        // ends on entry 2.
        if (lower(input).compare(0, n.size(), lower(n)) == 0 && n.size() <= input.size() &&
            (best < 0 || n.size() >= best_length)) {
          // A later insertion of the same name keeps the later index.
          if (n.size() > best_length || best < 0 || lower(n) == lower(names[best])) best = i;
          best_length = n.size();
        }
      }
      int32_t length = 0, index = -1;
      auto w = wide(input);
      int32_t rc = zm_trie_match(loc, trie, w.data(), &length, &index);
      SCOPED_TRACE(input);
      if (best < 0) {
        EXPECT_EQ(rc, -1);
      } else {
        ASSERT_EQ(rc, 0);
        EXPECT_EQ(length, static_cast<int32_t>(best_length));
        EXPECT_EQ(lower(names[index]), lower(names[best]));
      }
    }
    zm_trie_free(loc, trie);
  }
}

TEST_F(TimeNamesTest, ShortAbbreviatedMonthListGetsItsOwnWideCount) {
  std::string t = time_section();
  // Cut the abbreviated list to 3 names.
  std::string full = "12\n" + counted("Jan");
  // Both month lists have the count 12, but Jan as the complete first name marks the abbreviated
  // one.
  size_t at = t.find(full);
  ASSERT_NE(at, std::string::npos);
  t.replace(at,
            full.size() + counted("Feb").size() + counted("Mar").size() + counted("Apr").size() +
                counted("May").size() + counted("Jun").size() + counted("Jul").size() +
                counted("Aug").size() + counted("Sep").size() + counted("Oct").size() +
                counted("Nov").size() + counted("Dec").size(),
            "3\n" + counted("Jan") + counted("Feb") + counted("Mar"));
  ASSERT_EQ(load(t), 0) << loc->error;
  EXPECT_EQ(loc->abmon_count, 3);
  EXPECT_EQ(loc->mon_count, 12);
  ASSERT_NE(loc->w_abmon, nullptr);
  // The two lists now differ in length, so the wide short names must follow abmon_count; entry 2,
  // Mar, is the last.
  EXPECT_EQ(loc->w_abmon[2][0], static_cast<zm_wchar>('M'));
}

TEST_F(TimeNamesTest, TimeSectionWithoutItsNewlineIsAnUnknownCalendar) {
  // The calendar texts in zm_time_read end in a newline, so the bare word matches none. The return
  // comes before any string of loc is replaced, which leaves those from SetUp for TearDown to
  // free.
  FILE* f = text_stream("gregorian");
  int32_t reason = 0;
  EXPECT_EQ(zm_time_read(f, loc, &reason), -1);
  EXPECT_EQ(reason, 50);
  fclose(f);
}
