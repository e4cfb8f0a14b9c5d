/*
 * Checks the code-set registry in its three states: answers from a cached file, from the built-in
 * table after caching failed, and straight from the file. Tables of cases go through
 * expect_lookups, which compares both the returned number and the stored error. Cache and fallback
 * are process-wide, so a test that switches states does it through _zm_cache_registry or
 * _zm_free_registry_cache before the next lookups. The last tests run against the shipped registry
 * and hold it to the built-in table and to locale names as Linux spells them.
 */
#include <regex>
#include <set>

#include "locale/zm_testing.h"

using zmtest::alloc_counter;
using zmtest::locale_test;
using zmtest::temp_tree;

namespace {
struct lookup {
  const char* name;
  int32_t number, error;  // error 0: none stored
};

void expect_lookups(const std::vector<lookup>& cases, const char* registry) {
  for (const lookup& c : cases) {
    // Reset for each case, so an error left by one lookup cannot satisfy the next.
    int32_t error = 0;
    EXPECT_EQ(_zm_cs_name2cs_num(&error, c.name, registry), c.number) << c.name;
    EXPECT_EQ(error, c.error) << c.name;
  }
}
}  // namespace

using RegistryTest = locale_test;

TEST_F(RegistryTest, CachedFile) {
  temp_tree tree;
  std::string path =
      tree.write("registry", "# codes\nutf8 57372\n  Latin-9   57390 trailing words\n");
  int32_t error = 0;
  ASSERT_EQ(_zm_cache_registry(&error, path.c_str()), 0);
  EXPECT_EQ(error, 0);
  std::filesystem::remove(path);  // the cache no longer reads the file
  // The lookup of 0819 falls through to the digit rule, while 70000 exceeds 65535 and fails.
  // latin-1 fails although the built-in table has it, because that table is not consulted beside a
  // cache.
  expect_lookups({{"UTF8", 57372, 0},
                  {"latin-9", 57390, 0},
                  {"0819", 819, 0},
                  {"65535", 65535, 0},
                  {"70000", 0xE000, 7},
                  {"latin-1", 0xE000, 7},
                  {"", 0xE000, 7}},
                 path.c_str());
}

TEST_F(RegistryTest, FallbackWhenTheFileCannotBeCached) {
  temp_tree tree;
  const std::string missing = tree.root() + "/none";
  int32_t error = 0;
  EXPECT_NE(_zm_cache_registry(&error, missing.c_str()), 0);
  EXPECT_EQ(error, 15);
  expect_lookups({{"latin-1", 819, 0},
                  {"ccsid28709", 29709, 0},
                  {"tchhstexsbcs", 28709, 0},
                  {"csid933", 933, 0},
                  {"shift-jis", 57350, 0},
                  {"GREEK", 737, 0},
                  {"819", 819, 0},
                  {"nosuchset", 0xE000, 7}},
                 missing.c_str());
  // Freeing the cache forgets the fallback too: the file is read again.
  _zm_free_registry_cache();
  // A file that does not open ends the lookup with error 15 before the digit rule, so even 819
  // fails.
  expect_lookups({{"latin-1", 0xE000, 15}, {"819", 0xE000, 15}}, missing.c_str());
}

TEST_F(RegistryTest, DirectLookupsReadTheFileEachTime) {
  temp_tree tree;
  std::string path = tree.write("registry", "# comment\nsjis 57350 extra words\n#\nutf8 57372\n");
  expect_lookups({{"SJIS", 57350, 0}, {"utf8", 57372, 0}, {"123", 123, 0}, {"x", 0xE000, 7}},
                 path.c_str());
  // Same path, new contents: the answer changes from 57350 to 1, so nothing was kept from the
  // earlier lookups.
  tree.write("registry", "sjis 1\n");
  expect_lookups({{"sjis", 1, 0}}, path.c_str());
}

TEST_F(RegistryTest, MalformedFiles) {
  struct Case {
    const char* what;
    std::string text;
    int32_t cache_result, cache_error;
    // Expected without a cache. A direct lookup stops at its match, so in the file that ends after
    // its digits a is still found, even though caching that file fails.
    std::vector<lookup> direct;
  } cases[] = {
      {"blank after the last number", "a 1\nb 2 ", 0, 0, {{"b", 2, 0}, {"zz", 0xE000, 11}}},
      {"file ends after the digits",
       "a 1\nb 2",
       -1,
       11,
       {{"b", 0xE000, 11}, {"a", 1, 0}, {"zz", 0xE000, 11}}},
      {"name without number", "foo bar\n", -1, 11, {{"foo", 0xE000, 11}, {"x", 0xE000, 7}}},
      {"number above 65535", "big 70000\n", -1, 11, {{"big", 0xE000, 11}}},
      {"the failure value", "e 57344\n", -1, 11, {{"e", 0xE000, 11}}},
      {"22-character name",
       "a 1\nabcdefghijklmnopqrstuv 5\nc 3\n",
       0,
       0,
       {{"a", 1, 0}, {"c", 0xE000, 7}, {"42", 42, 0}}},
      {"name at the very end", "a 1\nb", 0, 0, {{"a", 1, 0}, {"b", 0xE000, 7}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    temp_tree tree;
    std::string path = tree.write("registry", c.text);
    // Clears the cache or fallback left by the previous case; otherwise the direct lookups would
    // not open this file.
    _zm_free_registry_cache();
    expect_lookups(c.direct, path.c_str());
    int32_t error = 0;
    EXPECT_EQ(_zm_cache_registry(&error, path.c_str()) == 0 ? 0 : -1, c.cache_result);
    EXPECT_EQ(error, c.cache_error);
    if (c.cache_result != 0) expect_lookups({{"latin-1", 819, 0}}, path.c_str());
  }
}

TEST_F(RegistryTest, TwentyTwoCharacterNameEndsTheCache) {
  temp_tree tree;
  std::string path = tree.write("registry", "a 1\nabcdefghijklmnopqrstuv 5\nc 3\n");
  // Caching succeeds with the one record before the overlong name; c behind it is lost without an
  // error.
  ASSERT_EQ(_zm_cache_registry(nullptr, path.c_str()), 0);
  expect_lookups({{"a", 1, 0}, {"c", 0xE000, 7}, {"latin-1", 0xE000, 7}}, path.c_str());
  // Names are compared on their first 21 characters.
  tree.write("registry", "abcdefghijklmnopqrstu 9\n");
  ASSERT_EQ(_zm_cache_registry(nullptr, path.c_str()), 0);
  // The 26-letter key is cut to its first 21 letters, a to u, which is exactly the name in the
  // file.
  expect_lookups({{"abcdefghijklmnopqrstuvwxyz", 9, 0}}, path.c_str());
}

TEST_F(RegistryTest, EmptyFileLeavesNoCacheAndNoFallback) {
  temp_tree tree;
  std::string path = tree.write("registry", "# nothing here\n");
  ASSERT_EQ(_zm_cache_registry(nullptr, path.c_str()), 0);
  // With no entries cached and no fallback set, the next lookup opens the file and sees the
  // rewritten text.
  tree.write("registry", "later 77\n");
  expect_lookups({{"later", 77, 0}}, path.c_str());
}

TEST_F(RegistryTest, OutOfMemoryWhileCachingFallsBackAndLeaksNothing) {
  temp_tree tree;
  std::string path = tree.write("registry", "a 1\nb 2\nc 3\n");
  // Three records take two blocks each, an entry and its name, so k from 1 to 6 makes each
  // allocation fail once. At k = 5 two finished entries are already linked and must be freed too.
  for (long k = 1; k <= 6; ++k) {
    alloc_counter::install();
    alloc_counter::fail_at = k;
    int32_t error = 0;
    EXPECT_NE(_zm_cache_registry(&error, path.c_str()), 0) << k;
    EXPECT_EQ(error, 3) << k;
    EXPECT_TRUE(alloc_counter::live.empty()) << k;
    expect_lookups({{"latin-1", 819, 0}}, path.c_str());
  }
  alloc_counter::install();
  ASSERT_EQ(_zm_cache_registry(nullptr, path.c_str()), 0);
  EXPECT_EQ(alloc_counter::allocations, 6);
  _zm_free_registry_cache();
  EXPECT_TRUE(alloc_counter::live.empty());
}

TEST_F(RegistryTest, BuiltInTable) {
  std::vector<std::pair<std::string, int32_t>> rows;
  int32_t number = 0;
  for (int32_t i = 0; const char* name = zm_builtin_registry_row(i, &number); ++i)
    rows.emplace_back(name, number);
  EXPECT_EQ(rows.size(), 123u);
  std::map<std::string, int32_t> distinct;
  for (const auto& [name, num] : rows) {
    // emplace keeps the number stored first, so a repeated name with another number shows up in
    // the comparison.
    auto [it, fresh] = distinct.emplace(name, num);
    EXPECT_EQ(it->second, num) << name;  // no name with two numbers
  }
  EXPECT_EQ(distinct.size(), 122u);  // "greek" stands twice
  EXPECT_EQ(distinct["ccsid28709"], 29709);
  EXPECT_EQ(distinct["tchhstexsbcs"], 28709);
  EXPECT_EQ(distinct["csid933"], 933);
  EXPECT_EQ(distinct["utf8"], 57372);
  EXPECT_EQ(distinct.count("ccsid933"), 0u);
}

// The shipped registry: well formed, and it names every built-in code set with
// the built-in number (the built-in table is not used once the file is read).
TEST_F(RegistryTest, ShippedFileValidates) {
  std::ifstream in(ZM_SHIPPED_REGISTRY);
  ASSERT_TRUE(in.good());
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(text.empty());
  // Without the final newline, a direct lookup of an absent name would report a bad file and not
  // an unknown name.
  EXPECT_EQ(text.back(), '\n');
  std::istringstream lines(text);
  std::string line;
  // One character plus up to 20 more gives 21, the longest name read_name accepts. Upper case is
  // ruled out, and so are words after the number, though the parser takes both.
  const std::regex record(R"(^([a-z0-9][a-z0-9._-]{0,20})[ \t]+([0-9]{1,5})[ \t]*$)");
  std::set<std::string> names;
  while (std::getline(lines, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, record)) << line;
    int number = std::stoi(m[2]);
    EXPECT_LE(number, 65535) << line;
    EXPECT_NE(number, 0xE000) << line;
    EXPECT_TRUE(names.insert(m[1]).second) << "twice: " << line;
  }
  std::string base(ZM_SHIPPED_REGISTRY);
  // Cuts the path back to the directory that QUORVANEDIR must name for the search to arrive at
  // zms/cm3/registry.
  base.resize(base.size() - strlen("/zms/cm3/registry"));
  zmtest::env_guard qv("QUORVANEDIR", base.c_str());
  // ZM_PATH has to be unset, because when set it replaces the QUORVANEDIR search.
  zmtest::env_guard path("ZM_PATH", nullptr);
  int32_t error = 0;
  ASSERT_EQ(_zm_cache_registry(&error, nullptr), 0) << "found through QUORVANEDIR";
  int32_t number = 0;
  for (int32_t i = 0; const char* name = zm_builtin_registry_row(i, &number); ++i) {
    EXPECT_EQ(_zm_cs_name2cs_num(&error, name, nullptr), number) << name;
    EXPECT_TRUE(names.count(name)) << name;
  }
  EXPECT_EQ(error, 0);
}

// The code-set names of Linux locale names resolve through the shipped file,
// in a direct lookup and in a locale specifier.
TEST_F(RegistryTest, ShippedFileKnowsLinuxSpellings) {
  expect_lookups({{"UTF-8", 57372, 0},
                  {"utf-8", 57372, 0},
                  {"utf8", 57372, 0},
                  {"ISO-8859-1", 819, 0},
                  {"iso8859-1", 819, 0},
                  {"ISO_8859-1", 819, 0},
                  {"iso88591", 819, 0},
                  {"latin1", 819, 0},
                  {"ISO-8859-2", 912, 0},
                  {"iso88599", 920, 0},
                  {"ANSI_X3.4-1968", 364, 0},
                  {"eucJP", 5050, 0},
                  {"EUC-JP", 5050, 0},
                  {"iso-8859-15", 0xE000, 7}},
                 ZM_SHIPPED_REGISTRY);
  char out[32];
  // The file name carries the code-set number in four hex digits: 57372 is 0xe01c, and 819 below
  // is 0x0333.
  ASSERT_EQ(_zm_lc_spec2lc_fname(nullptr, "en_US.UTF-8", out, ZM_SHIPPED_REGISTRY, nullptr), 0);
  EXPECT_STREQ(out, "en_us\\e01c.lco");
  ASSERT_EQ(_zm_lc_spec2lc_fname(nullptr, "en_US.ISO-8859-1", out, ZM_SHIPPED_REGISTRY, nullptr),
            0);
  EXPECT_STREQ(out, "en_us\\0333.lco");
}
