/*
 * Compiles collation rules from text and feeds the result to the runtime's own reader, so that the
 * compiler and the reader are tested against each other. Each source is the shipped en_US file
 * with its [collate] lines swapped, paired with a one-byte charmap, and only the COLLATE section
 * of the compiled object is kept. The fixture loads that section into a fresh locale and compares
 * strings through its collation function. A separate test covers the Thai order and the error
 * texts of refused rules.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "locale/zm_internal.h"
#include "platform/pw_testing.h"
#include "tools/zmlc.h"

namespace {

const char* const kCharmap = "codeset 8859-1\n00..FF U+0000..U+00FF\n";

const char* const kRules =
    "order rules\n"
    "levels forward backward forward\n"
    "default 2 2 2\n"
    "weight U+0061 16 2 2\n"
    "weight U+0041 16 2 3\n"
    "weight U+00E1 16 3 2\n"
    "weight U+0062 17 2 2\n"
    "weight U+0063 18 2 2\n"
    "weight \"ch\" 19 2 2   # after c, before d\n"
    "weight U+0064 20 2 2\n"
    "weight U+0065 21 2 2\n"
    "weight U+002D ignore ignore ignore\n"
    "weight U+0078 30! 2 2\n"
    "weight U+0079 30! 2 2\n"
    "expand U+00E6 \"ae\"\n";

// The shipped en_US source with its [collate] lines replaced.
std::string en_us_with(const std::string& collate_lines) {
  std::ifstream in(std::string(ZMLC_DATA) + "/src/en_US.819.zls");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t from = text.find("[collate]\n");
  size_t to = text.find("\n[", from + 1);
  // The text after the section resumes at the next "[", since to is the newline before it.
  return text.substr(0, from) + "[collate]\n" + collate_lines + text.substr(to + 1);
}

// The COLLATE section of a compiled source, after its title line.
bool compile_collate(const std::string& collate_lines, std::string& section, zmlc_error& error) {
  TempDir t;
  t.write("test.zcm", kCharmap);
  zmlc_source source;
  zmlc_charmap charmap;
  if (!zmlc_read_source(t.write("test.zls", en_us_with(collate_lines)), source, error)) {
    return false;
  }
  if (!zmlc_read_charmap(t.path("test.zcm"), charmap, error)) return false;
  std::string lco;
  if (!zmlc_compile_lco(source, charmap, lco, error)) return false;
  // The title with its newline is 15 characters long, and the section runs up to the next "### "
  // title.
  size_t at = lco.find("### LC_COLLATE\n");
  size_t end = lco.find("### ", at + 1);
  section = lco.substr(at + 15, end - at - 15);
  return true;
}

class ZmlcCollate : public ::testing::Test {
 protected:
  // The section is compiled before the locale exists, and CTYPE and COLLATE are both read before
  // zm_locale_derive is called, which comes last.
  void SetUp() override {
    zmlc_error error;
    ASSERT_TRUE(compile_collate(kRules, section, error)) << error.where << ": " << error.text;
    ASSERT_EQ(_zm_create_null_locale_4(&loc), 0);
    // One-byte CTYPE: every byte a character, no classes and no case.
    const std::string table = "1 1 1\n0000\n1 0\n0000110004 00000000\n";
    // The table is given twice, once for the class masks with no named classes and once for the
    // case indexes with no pairs.
    std::string both = table + "0\n" + table + "0\n";
    FILE* f = fmemopen(both.data(), both.size(), "r");
    ASSERT_EQ(zm_lco_read_ctype(f, loc), 0);
    fclose(f);
    f = fmemopen(section.data(), section.size(), "r");
    ASSERT_EQ(zm_lco_read_collate(f, loc), 0) << loc->error << "\n" << section;
    fclose(f);
    ASSERT_EQ(zm_locale_derive(loc), 0);
  }
  void TearDown() override { zm_locale_free(loc); }
  int coll(const char* a, const char* b) {
    return loc->coll_fn(loc, reinterpret_cast<const unsigned char*>(a),
                        reinterpret_cast<const unsigned char*>(b));
  }
  std::string section;
  zm_locale* loc = nullptr;
};

TEST_F(ZmlcCollate, RulesCompileToTheirOrder) {
  EXPECT_EQ(loc->coll_levels, 3);
  EXPECT_EQ(loc->coll_level_flags[1], 2);
  EXPECT_EQ(loc->coll_contraction_count, 1);
  EXPECT_EQ(loc->coll_expansion_count, 1);
  // The largest weights are written as 30!, so this also checks that the tie mark is left out of
  // the maximum.
  EXPECT_EQ(loc->coll_max_weight, 30);
  EXPECT_EQ(zm_locale_coll_choice(loc), ZM_COLL_GENERAL);
  // "ch" follows "cz" because the contraction weighs 19 against 18 for c. "x" and "y" tie at 30
  // and fall back to their values. The pair with \xe1 is decided on the backward second level:
  // read from the end, "\xe1" "a" gives 2 3 and "a\xe1" gives 3 2. "zz" sorts before "a" because
  // an unlisted z has the default weight 2.
  struct row {
    const char* a;
    const char* b;
    int order;
  } rows[] = {
      {"a", "b", -1},
      {"ch", "cz", 1},
      {"ch", "d", -1},
      {"a-b", "ab", 0},
      {"\xe6", "ae", 0},
      {"x", "y", -1},
      {"a", "A", -1},
      {"a", "\xe1", -1},
      {"\xe1"
       "a",
       "a\xe1", -1},
      {"", "a", -1},
      {"zz", "a", -1},
  };
  for (const row& r : rows) {
    int c = coll(r.a, r.b);
    EXPECT_EQ(c < 0 ? -1 : (c > 0 ? 1 : 0), r.order) << r.a << " " << r.b;
  }
}

TEST(ZmlcCollateSource, ThaiOrderAndRefusals) {
  std::string section;
  zmlc_error error;
  const std::string head;
  ASSERT_TRUE(compile_collate(head + "order thai_smo\n", section, error)) << error.text;
  EXPECT_EQ(section, "thai_smo\n");
  // Some of these lines fail while the source is parsed and others, such as a wrong number of
  // weights, only when the rules are compiled. compile_collate goes through both stages, and a
  // part of the message is enough to match.
  struct bad {
    const char* lines;
    const char* reason;
  } cases[] = {
      {"order rules\nlevels forward\nweight U+0061 2 3\n", "one weight per level"},
      {"order rules\nlevels sideways\n", "\"forward\" or \"backward\""},
      {"order rules\nlevels forward\nweight U+0061 1\n", "bad weight"},
      {"order rules\nlevels forward\nweight U+0061 16384\n", "bad weight"},
      {"order rules\nlevels forward\nexpand \"ab\" \"c\"\n", "single character"},
      {"order rules\nweight U+0061 3\n", "needs \"levels\""},
      {"order rules\nlevels forward\nweight U+0100 3\n", "not in the charmap"},
      {"order magic\n", "a collation order is"},
  };
  for (const bad& b : cases) {
    EXPECT_FALSE(compile_collate(head + b.lines, section, error)) << b.lines;
    EXPECT_NE(error.text.find(b.reason), std::string::npos) << error.text;
  }
}

}  // namespace
