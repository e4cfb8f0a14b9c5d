/*
 * Checks the keyword table, identifier checking and quoting, database designations and name lists,
 * mostly by running rows of inputs and expected results through one call. ident_check gets the
 * delimident setting as an argument, while ident_quote is steered through the DELIMIDENT
 * environment variable, so the quoting tests hold an EnvGuard. Character classes and collation
 * hang on the global client_locale. Tests that change it put it back before they end, since later
 * tests share it.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/pw_testing.h"
#include "values/double_byte_client_testing.h"
#include "values/msg_testing.h"
#include "values/values.h"
#include "values/values_testing.h"

namespace {

TEST(Keywords, TableHoldsItsWordsSortedOnce) {
  int32_t n = keyword_count();
  ASSERT_EQ(n, 289);
  int reserved = 0;
  for (int i = 0; i < n; ++i) {
    reserved += keyword_table[i].reserved;
    if (i > 0) {
      // Strictly less, so a repeated word fails here as well as one out of order.
      EXPECT_LT(std::strcmp(keyword_table[i - 1].word, keyword_table[i].word), 0)
          << keyword_table[i].word;
    }
    EXPECT_LE(std::strlen(keyword_table[i].word), KEYWORD_MAX_LEN);
  }
  // The sum of the flags equals the number of reserved words as long as each flag is 0 or 1.
  EXPECT_EQ(reserved, 100);
  // The null word after the last row is what ends the loop of the next test.
  EXPECT_EQ(keyword_table[n].word, nullptr);
}

TEST(Keywords, EveryRowIsFoundByItsWord) {
  for (int i = 0; keyword_table[i].word; ++i) {
    std::string upper = keyword_table[i].word;
    // toupper is undefined for negative values other than EOF, hence the cast to unsigned char
    // first.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // A value that no row holds, so a lookup that leaves the flag unwritten shows up.
    int32_t flag = -7;
    EXPECT_EQ(keyword_lookup(upper.c_str(), &flag), i);
    EXPECT_EQ(flag, keyword_table[i].reserved);
  }
}

TEST(Keywords, Lookups) {
  struct row {
    const char* word;
    int reserved;  // -1: not found
  } rows[] = {
      {"SELECT", 1},
      {"dbpassword", 0},
      {"selected", -1},
      {"Order", 1},
      {"work", 1},
      {"year", 0},
      {"add", 0},
      {"", -1},
      {"a", -1},
      {"zzz", -1},
      {"memory_resident", 0},
      {"select ", -1},
  };
  for (const row& r : rows) {
    // Starts at neither 0 nor 1, so the rows not found prove that the lookup itself stores 0.
    int32_t flag = 9;
    int idx = keyword_lookup(r.word, &flag);
    if (r.reserved < 0) {
      EXPECT_EQ(idx, -1) << r.word;
      EXPECT_EQ(flag, 0) << r.word;
    } else {
      ASSERT_GE(idx, 0) << r.word;
      EXPECT_EQ(flag, r.reserved) << r.word;
    }
  }
  // A word over KEYWORD_MAX_LEN is turned down before the flag is written: it stays 9, where a
  // short unknown word gives 0.
  int32_t flag = 9;
  EXPECT_EQ(keyword_lookup("character_length_xy", &flag), -1);  // 19 bytes
  EXPECT_EQ(flag, 9);
}

TEST(Identifiers, Check) {
  struct row {
    const char* name;
    const char* delimident;
    int expected;
    // Null for the names that are refused; what the output then holds is not checked.
    const char* output;
  } rows[] = {
      {"cust_1", nullptr, 0, "cust_1"},
      {"cust_1   ", nullptr, 0, "cust_1"},
      {"_x", nullptr, 0, "_x"},
      {"1cust", nullptr, -1, nullptr},
      {"1cust", "", 0, "1cust"},
      {"a b", nullptr, -1, nullptr},
      {"a b", "y", 0, "a b"},
      {"a-b", nullptr, -1, nullptr},
      {"a-b", "y", 0, "a-b"},
      {"a_b", "y", 0, "a_b"},
      {"a\tb", "y", -1, nullptr},
      {"abcdefghijklmnopqr", nullptr, 0, "abcdefghijklmnopqr"},
      {"abcdefghijklmnopqrs", nullptr, -1, nullptr},
      {"abcdefghijklmnopq  ", nullptr, -1, nullptr},  // blanks count
      {"", nullptr, -1, nullptr},
      {"na\xe9me", nullptr, -1, nullptr},
  };
  // Without a client locale the C classes apply.
  zm_locale* started = client_locale;
  client_locale = nullptr;
  // The limit is 18 bytes, counted before trailing blanks are dropped: 17 letters and two blanks
  // make 19 and fail, although the trimmed name would fit. A delimident value admits a blank, a
  // hyphen or a leading digit, but not a tab.
  for (const row& r : rows) {
    char out[32] = "untouched";
    EXPECT_EQ(ident_check(r.name, r.delimident, out, sizeof out), r.expected) << r.name;
    if (r.output) {
      EXPECT_STREQ(out, r.output) << r.name;
    }
  }
  client_locale = started;
  char small[4];
  // Six characters and the terminator need 7 bytes, so a valid name still fails when the output
  // holds only 4.
  EXPECT_EQ(ident_check("abcdef", nullptr, small, sizeof small), -1);
  EXPECT_EQ(ident_check(nullptr, nullptr, small, sizeof small), -1);
}

// Each inner double quote becomes two and the outer pair adds two more: say"hi" has 7 characters,
// 2 of them quotes, and comes out as 11. Trailing blanks go only when the name is quoted; the
// plain cust_1 keeps its two.
TEST(Identifiers, QuoteWithDelimident) {
  EnvGuard env("DELIMIDENT", "y");
  struct row {
    const char* name;
    const char* quoted;
  } rows[] = {
      {"Customer", "\"Customer\""},
      {"order", "\"order\""},
      {"dbpassword", "\"dbpassword\""},
      {"cust_1", "cust_1"},
      {"cust_1  ", "cust_1  "},
      {"1abc", "\"1abc\""},
      {"a b  ", "\"a b\""},
      {"say\"hi\"", "\"say\"\"hi\"\"\""},
      {"\"", "\"\"\"\""},
      {"x\"; drop table t; --", "\"x\"\"; drop table t; --\""},
      {"", ""},
  };
  for (const row& r : rows) {
    char out[64];
    EXPECT_EQ(ident_quote(r.name, out, sizeof out), 0) << r.name;
    EXPECT_STREQ(out, r.quoted) << r.name;
  }
}

// Customer, order and the name with blanks are all quoted in the test above; here they come back
// as given, trailing blanks included.
TEST(Identifiers, QuoteWithoutDelimidentKeepsNames) {
  EnvGuard env("DELIMIDENT", nullptr);
  for (const char* name : {"Customer", "order", "cust_1", "a b  "}) {
    char out[64];
    EXPECT_EQ(ident_quote(name, out, sizeof out), 0);
    EXPECT_STREQ(out, name);
  }
}

TEST(Identifiers, QuoteNeverWritesPastTheOutput) {
  EnvGuard env("DELIMIDENT", "y");
  char out[8];
  // Filled with a non-zero byte, so the empty string expected below must have been written by the
  // call.
  std::memset(out, 'z', sizeof out);
  EXPECT_EQ(ident_quote("a\"b\"c\"", out, 8), VALUE_E_NOFIT);  // needs 11
  EXPECT_STREQ(out, "");
  EXPECT_EQ(ident_quote("a\"b\"", out, 8), VALUE_E_NOFIT);  // needs 8 + NUL
  // Three characters, one doubled quote and the outer pair make 6, and 7 with the terminator,
  // which fits in 8.
  EXPECT_EQ(ident_quote("a\"b", out, 8), 0);
  EXPECT_STREQ(out, "\"a\"\"b\"");
  // Needs no quotes, yet its 8 characters leave no room for the terminator.
  EXPECT_EQ(ident_quote("abcdefgh", out, 8), VALUE_E_NOFIT);
  // A long name keeps every character.
  std::string longname(300, 'A');
  // Room for 300 letters, two quotes and the terminator, 303 bytes in all; quoting does not apply
  // the 18-byte limit of ident_check.
  std::vector<char> big(400);
  EXPECT_EQ(ident_quote(longname.c_str(), big.data(), big.size()), 0);
  EXPECT_EQ(std::string(big.data()), "\"" + longname + "\"");
}

TEST(Identifiers, QuoteInDoubleByteLocale) {
  EnvGuard env("DELIMIDENT", "y");
  double_byte_client dbcs;
  ASSERT_NO_FATAL_FAILURE(dbcs.install(VALUES_TEST_LOCALE_DIR));
  char out[32];
  // A scan byte by byte would take the second half of the character for a double quote and double
  // it.
  EXPECT_EQ(ident_quote("a\x81\"b", out, sizeof out), 0);
  EXPECT_STREQ(out, "\"a\x81\"b\"");                      // 0x81 0x22 is one character, no quote
  EXPECT_EQ(ident_quote("ab\x81", out, sizeof out), -1);  // cut character
  EXPECT_STREQ(out, "ab\x81");
}

TEST(DatabaseNames, Split) {
  struct row {
    const char* designation;
    int rc;
    const char* server;
    const char* database;
    int path;
    int dslash;
  } rows[] = {
      {"stores@srv1", 0, "srv1", "stores", 0, 0},
      {"@srv1", 0, "srv1", "", 0, 0},
      {"x@", -1, "", "", 0, 0},
      {"//srv1/stores", 0, "srv1", "/stores", 0, 1},
      {"//srv1/dir/stores", 0, "srv1", "/dir/stores", 1, 1},
      {"//srv1", 0, "srv1", "", 0, 1},
      {"///stores", -1, "", "", 0, 0},
      {"c:/data/stores", 0, "", "c:/data/stores", 1, 0},
      {"dir/db@srv", 0, "srv", "dir/db", 1, 0},
      {"stores", 0, "", "stores", 0, 0},
      {"", -1, "", "", 0, 0},
      {"abcdefghijklmnop@s", -1, "", "", 0, 0},  // database of 16 bytes, size 16
      {"abcdefghijklmno@s", 0, "s", "abcdefghijklmno", 0, 0},
      {"d@abcdefgh", -1, "", "", 0, 0},  // server of 8 bytes, size 8
      {"//abcdefgh/d", -1, "", "", 0, 0},
  };
  for (const row& r : rows) {
    // Left uninitialized on purpose of the check: the refused rows expect empty strings, so the
    // split must terminate both buffers on failure too.
    char server[8];
    char database[16];
    // Neither flag is ever 7 in the rows, so both must be written even when the designation is
    // refused.
    int path = 7;
    int dslash = 7;
    EXPECT_EQ(dbname_split(r.designation, server, sizeof server, database, sizeof database, &path,
                           &dslash),
              r.rc)
        << r.designation;
    EXPECT_STREQ(server, r.server) << r.designation;
    EXPECT_STREQ(database, r.database) << r.designation;
    EXPECT_EQ(path, r.path) << r.designation;
    EXPECT_EQ(dslash, r.dslash) << r.designation;
  }
  char s[8], d[8];
  int p, q;
  EXPECT_EQ(dbname_split(nullptr, s, 8, d, 8, &p, &q), -1);
}

TEST(DatabaseNames, AtInsideADoubleByteCharacterIsNoSeparator) {
  double_byte_client dbcs;
  ASSERT_NO_FATAL_FAILURE(dbcs.install(VALUES_TEST_LOCALE_DIR));
  char server[16], database[16];
  int path, dslash;
  // 0x81 and the @ after it form one character, so no server is split off and the whole text is
  // the database.
  EXPECT_EQ(dbname_split("db\x81@x", server, 16, database, 16, &path, &dslash), 0);
  EXPECT_STREQ(database, "db\x81@x");
  EXPECT_STREQ(server, "");
}

TEST(NameLists, UniqueDropsAdjacentDuplicatesAndALeadingBlank) {
  struct row {
    std::vector<const char*> in;
    std::vector<const char*> out;
  } rows[] = {
      {{"a", "a", "b", "b", "b", "c"}, {"a", "b", "c"}},
      {{" ", "a"}, {"a"}},
      {{" ", " ", "a"}, {"a"}},
      {{"a", "b", "a"}, {"a", "b", "a"}},
      {{}, {}},
  };
  for (const row& r : rows) {
    std::vector<char*> list;
    for (const char* s : r.in) list.push_back(const_cast<char*>(s));
    int n = strlist_unique(list.data(), static_cast<int>(list.size()));
    // Fatal, because the loop below indexes both lists up to n.
    ASSERT_EQ(n, static_cast<int>(r.out.size()));
    for (int i = 0; i < n; ++i) EXPECT_STREQ(list[i], r.out[i]);
  }
}

TEST(NameLists, SortedUniqueAlongADirectoryList) {
  msgtest::temp_dir a, b;
  for (const char* f : {"zeta.sql", "alpha.sql", "Beta.sql", "notes.txt"}) {
    std::ofstream(a.path + "/" + f).put('x');
  }
  for (const char* f : {"alpha.sql", "mid.SQL"}) std::ofstream(b.path + "/" + f).put('x');
  std::string dirs = a.path + ";" + b.path;
  int count = 0;
  char** names = nullptr;
  char* block = nullptr;
  // alpha is in both directories but is listed once, mid.SQL matches the suffix in spite of its
  // case, and Beta comes first because capitals precede small letters in byte order.
  ASSERT_EQ(namelist_sorted_unique(&count, ".sql", &names, &block, dirs.c_str()), 0);
  std::vector<std::string> got(names, names + count);
  EXPECT_EQ(got, (std::vector<std::string>{"Beta", "alpha", "mid", "zeta"}));
  // The caller owns both the pointer array and the block and frees them separately; the names were
  // copied into got before that.
  std::free(names);
  std::free(block);
}

TEST(NameLists, CollateCompareSortsPointers) {
  std::vector<const char*> v = {"b", "a\xe9", "a", "ab"};
  std::qsort(v.data(), v.size(), sizeof(char*), collate_compare);
  EXPECT_STREQ(v[0], "a");
  EXPECT_STREQ(v[1], "ab");
  EXPECT_STREQ(v[2], "a\xe9");  // bytes compare unsigned
  EXPECT_STREQ(v[3], "b");
}

}  // namespace

namespace {

// Swaps its arguments, so a descending result can only come from this collation and not from a
// plain byte comparison.
int reversed(zm_locale*, const unsigned char* a, const unsigned char* b) {
  return std::strcmp(reinterpret_cast<const char*>(b), reinterpret_cast<const char*>(a));
}

TEST(NameLists, CollateCompareUsesTheClientLocalesCollation) {
  zm_locale loc{};  // only its collation slot is read
  loc.code_point_coll = 0;
  loc.coll_fn = &reversed;
  std::vector<const char*> v = {"a", "c", "b"};
  {
    // The inner block ends the scope while loc, a local object, still exists.
    values_test_client_locale scope(&loc);
    std::qsort(v.data(), v.size(), sizeof(char*), collate_compare);
  }
  EXPECT_STREQ(v[0], "c");
  EXPECT_STREQ(v[1], "b");
  EXPECT_STREQ(v[2], "a");
}

}  // namespace

namespace {

// The shipped en_US (ISO 8859-1) locale as the client locale: its letters
// beyond ASCII count as letters.
TEST(Identifiers, ClassesComeFromTheClientLocale) {
  char out[32];
  zm_locale* started = client_locale;
  client_locale = nullptr;
  EXPECT_EQ(ident_check("na\xefve", nullptr, out, sizeof out), -1);
  // Put back before the ASSERT below, which returns from the test when it fails and would leave
  // client_locale null for later tests.
  client_locale = started;
  zm_locale* loc = nullptr;
  ASSERT_EQ(_zm_lc_load(&loc, "en_US.819", nullptr, nullptr), 0);
  // Held by pointer so that the scope can be ended by hand before the locale is unloaded.
  auto scope = std::make_unique<values_test_client_locale>(loc);
  EXPECT_EQ(ident_check("na\xefve", nullptr, out, sizeof out), 0);
  // The literal is in two pieces because b is a hex digit and would otherwise be read as part of
  // the escape.
  EXPECT_EQ(ident_check("a\xd7"
                        "b",
                        nullptr, out, sizeof out),
            -1);  // the multiplication sign
  EXPECT_EQ(ident_check("a\xd7"
                        "b",
                        "y", out, sizeof out),
            0);
  int32_t flag = 0;
  EXPECT_GE(keyword_lookup("SeLeCt", &flag), 0);
  EXPECT_EQ(flag, 1);
  {
    EnvGuard env("DELIMIDENT", "y");
    char quoted[32];
    // 0xC9 is a capital letter in ISO 8859-1, so the name is not plain lower case and gets quotes.
    EXPECT_EQ(ident_quote("\xc9t\xe9", quoted, sizeof quoted), 0);
    EXPECT_STREQ(quoted, "\"\xc9t\xe9\"");
    EXPECT_EQ(ident_quote("\xe9t\xe9", quoted, sizeof quoted), 0);
    EXPECT_STREQ(quoted, "\xe9t\xe9");  // lower-case letters need no quotes
  }
  // The order matters: the scope must let go of the locale before it is unloaded.
  scope.reset();
  _zm_lc_unload(loc);
}

}  // namespace
