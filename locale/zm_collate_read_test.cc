/*
 * Feeds small collation sections, written as text, to zm_lco_read_collate and checks the fields
 * the reader leaves in the locale, its return code and loc->error. collate_text wraps a
 * collate_fixture around a fixed weight table, so the tests vary just the contractions, the
 * expansions and the code-point flag. SetUp first loads a ctype section into a null locale, and
 * read then fills that same locale. The derived lists are turned into C++ vectors by ignorables
 * and equivalents so that whole lists can be compared at once.
 */
#include "locale/zm_lco_testing.h"
#include "locale/zm_testing.h"

using namespace zmfixture;
using zmtest::text_stream;

namespace {
struct collate_fixture {
  // A contraction line runs one hex digit for the character count together with four for the
  // weight index, so 20001 means two characters at index 1. An expansion line has the count alone.
  // The counts below go into the header separately and have to be kept in step by hand.
  std::string contractions;  // entries after the level flags
  std::string expansions;
  int contraction_count = 0;
  int expansion_count = 0;
  int code_point = 0;
};

// Bytes a b c d e f and 0xE6 carry indexes 1 to 7; every other byte index 0.
// a and b weigh the same, d is ignorable, e and f weigh the same with the tie
// mark, 0xE6 expands to expansion 0 at both levels.
std::string collate_text(const collate_fixture& c) {
  // Rows follow the weight index from 0 to 7, with one column per level: row 4 is d, row 7 is
  // 0xE6. The header below repeats the highest index, 7, and the highest weight, 32785, which is
  // 0x8011.
  std::string weights =
      "0002 0002\n0010 0020\n0010 0020\n0011 0020\n0001 0001\n"
      "8011 0020\n8011 0020\n4000 4000\n";
  return "as_specified\n" +
         sb_table({{'a', 1}, {'b', 2}, {'c', 3}, {'d', 4}, {'e', 5}, {'f', 6}, {0xE6, 7}}) +
         std::to_string(c.code_point) + " 7 2 " + std::to_string(c.contraction_count) + " " +
         std::to_string(c.expansion_count) + " 32785\n00010001\n" + c.contractions + c.expansions +
         weights;
}

class CollateReadTest : public zmtest::locale_test {
 protected:
  void SetUp() override {
    zmtest::locale_test::SetUp();
    ASSERT_EQ(_zm_create_null_locale_4(&loc), 0);
    FILE* f = text_stream(sb_table() + "0\n" + sb_table() + "0\n");
    ASSERT_EQ(zm_lco_read_ctype(f, loc), 0);
    fclose(f);
  }
  void TearDown() override {
    zm_locale_free(loc);
    zmtest::locale_test::TearDown();
  }
  // Hands back the reader's code unchecked, so that tests can expect a failure as well as a
  // success.
  int32_t read(const std::string& text) {
    FILE* f = text_stream(text);
    int32_t rc = zm_lco_read_collate(f, loc);
    fclose(f);
    return rc;
  }
  // A null list comes out empty, so a test that must tell the two apart looks at the pointer
  // itself.
  std::vector<std::string> ignorables() const {
    std::vector<std::string> out;
    for (unsigned char** s = loc->coll_ignorables; s != nullptr && *s != nullptr; ++s)
      out.emplace_back(reinterpret_cast<char*>(*s));
    return out;
  }
  std::vector<std::pair<std::string, std::string>> equivalents() const {
    std::vector<std::pair<std::string, std::string>> out;
    // The array has no count; it ends at an entry whose member is null.
    for (zm_coll_equivalent* e = loc->coll_equivalents; e != nullptr && e->member != nullptr; ++e)
      out.emplace_back(reinterpret_cast<char*>(e->member),
                       reinterpret_cast<char*>(e->representative));
    return out;
  }
  zm_locale* loc = nullptr;
};

using pairs = std::vector<std::pair<std::string, std::string>>;
const std::string ae = "\xe6";
}  // namespace

// a is paired with b, the last of its group, as the representative. c weighs 0011 and e and f
// weigh 8011, a difference of the tie bit alone, yet c appears in no pair.
TEST_F(CollateReadTest, GroupsEqualIndexesAndListsIgnorables) {
  ASSERT_EQ(read(collate_text({"", "2 00000061 00000065\n", 0, 1})), 0) << loc->error;
  EXPECT_EQ(loc->coll_kind, 1);
  EXPECT_EQ(loc->coll_levels, 2);
  EXPECT_EQ(loc->coll_max_weight, 32785);
  EXPECT_EQ(loc->coll_level_flags[0], 1);
  EXPECT_EQ(loc->coll_weights[1][1], 0x20);
  EXPECT_EQ(ignorables(), std::vector<std::string>{"d"});
  // Tie-marked e and f stay apart; the pure expansion groups with its text.
  EXPECT_EQ(equivalents(), (pairs{{"a", "b"}, {"ae", ae}}));
  ASSERT_NE(loc->coll_sb_expansions[0], nullptr);
  EXPECT_EQ(loc->coll_sb_expansions[0][0xE6], &loc->coll_expansions[0]);
  EXPECT_EQ(loc->coll_sb_expansions[1][0xE6], &loc->coll_expansions[0]);
  EXPECT_EQ(loc->coll_sb_expansions[0]['a'], nullptr);
  // The section declares two levels, so the third has no expansion table.
  EXPECT_EQ(loc->coll_sb_expansions[2], nullptr);
  EXPECT_EQ(loc->coll_contraction_starts, nullptr);
  EXPECT_EQ(loc->error, 0);
}

TEST_F(CollateReadTest, ContractionsComeFirstInTheirGroup) {
  // Index 1 gives ch the weights 0010 0020 of a and b, which puts all three in one group.
  collate_fixture c{"20001 00000063 00000068\n", "2 00000061 00000065\n", 1, 1};
  ASSERT_EQ(read(collate_text(c)), 0) << loc->error;
  EXPECT_EQ(equivalents(), (pairs{{"ch", "b"}, {"a", "b"}, {"ae", ae}}));
  ASSERT_NE(loc->coll_contraction_starts, nullptr);
  EXPECT_EQ(loc->coll_contraction_starts['c'], 1);
  EXPECT_EQ(loc->coll_contraction_starts['h'], 0);
  EXPECT_EQ(loc->coll_contractions[0].weight_index, 1);
  EXPECT_EQ(loc->coll_expansion, 4.0);
}

TEST_F(CollateReadTest, LongEntriesRaiseTheExpansionFactor) {
  // Six characters in the contraction raise the factor to 6.0; the test above has two-character
  // entries and gets 4.0.
  collate_fixture c{"60003 00000061 00000061 00000061 00000061 00000061 00000061\n",
                    "3 00000061 00000065 00000065\n", 1, 1};
  ASSERT_EQ(read(collate_text(c)), 0) << loc->error;
  EXPECT_EQ(loc->coll_expansion, 6.0);
}

TEST_F(CollateReadTest, CodePointOrderDerivesNoLists) {
  collate_fixture c{"", "2 00000061 00000065\n", 0, 1, 1};
  ASSERT_EQ(read(collate_text(c)), 0);
  EXPECT_EQ(loc->coll_code_point, 1);
  EXPECT_EQ(loc->coll_ignorables, nullptr);
  EXPECT_EQ(loc->coll_equivalents, nullptr);
  // Weights are still stored, by level and then by index: entry 4 is d with 0001.
  EXPECT_EQ(loc->coll_weights[0][4], 1);
}

TEST_F(CollateReadTest, ThaiKindCarriesNoData) {
  ASSERT_EQ(read("thai_smo\n"), 0);
  EXPECT_EQ(loc->coll_kind, 2);
  EXPECT_EQ(loc->coll_levels, 0);
  EXPECT_EQ(zm_locale_derive(loc), 0);
  EXPECT_EQ(zm_locale_coll_choice(loc), ZM_COLL_THAI);
}

// The return code is the one sign of failure here, since loc->error stays 0.
TEST_F(CollateReadTest, UnknownKindFailsWithoutAnError) {
  EXPECT_EQ(read("by_magic\n"), -1);
  EXPECT_EQ(loc->coll_kind, 0);
  EXPECT_EQ(loc->error, 0);
}

TEST_F(CollateReadTest, BadNumbersAreRejected) {
  struct bad {
    const char* what;
    collate_fixture c;
  };
  // In the first case the weight 4000 of 0xE6 names expansion 0 while the count is 0. In the
  // second, index 9 is above the header's maximum of 7.
  const bad cases[] = {
      {"expansion number beyond the count", {"", "", 0, 0}},
      {"contraction index beyond the maximum", {"20009 00000063 00000068\n", "1 00000061\n", 1, 1}},
  };
  for (const auto& b : cases) {
    SCOPED_TRACE(b.what);
    EXPECT_EQ(read(collate_text(b.c)), -1);
    EXPECT_EQ(loc->error, 11);
    // Replaces what the failed read left behind with a null category, so the next case does not
    // start from a half-read one.
    _zm_free_category(loc, ZM_LC_COLLATE);
    _zm_make_null_category(loc, ZM_LC_COLLATE);
  }
}

TEST_F(CollateReadTest, ElementCharactersMustBeInTheCodeSet) {
  // 0x163 does not fit in the one byte a character has in this locale.
  collate_fixture c{"20001 00000163 00000068\n", "2 00000061 00000065\n", 1, 1};
  EXPECT_EQ(read(collate_text(c)), -1);
  EXPECT_EQ(loc->error, 1);
}

TEST_F(CollateReadTest, WideToMultibyte) {
  unsigned char out[4];
  EXPECT_EQ(__zm_sl_wctomb(loc, out, 0x41), 1);
  EXPECT_EQ(out[0], 0x41);
  // Dropping the high bits would turn 0x141 into 0x41; the call has to refuse it instead.
  EXPECT_EQ(__zm_sl_wctomb(loc, out, 0x141), -1);
  EXPECT_EQ(loc->error, 1);
}
