/*
 * Exercises choosing, loading, sharing and releasing locales, mostly through the exported calls
 * and on real locale files. The fixture copies the en_US file of a built installation tree under
 * chosen names into a temporary directory, and ZM_PATH points the file search there, so equal data
 * can pose as several locales. Tests fill a null record or load a shared one, then compare the
 * returned text, the stored names and the error number. Hooks that record file opens and
 * allocations show when a file is read again and whether memory is left over. The export test
 * instead opens the shared library and looks up symbols.
 */
#include <dlfcn.h>

#include "locale/zm_lco_testing.h"
#include "locale/zm_testing.h"

using zmtest::env_guard;
using zmtest::temp_tree;

namespace {
std::string built_tree() { return getenv("QUORVANEDIR") ? getenv("QUORVANEDIR") : ""; }

// A file that cannot be opened yields an empty string, which is what SetUp tests for.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string built_en_us() { return slurp(built_tree() + "/zms/lc11/en_us/0333.lco"); }

// Turns a null field into printable text, so a missing string shows up as a failed comparison
// instead of a crash.
std::string text_of(const unsigned char* s) {
  return s ? reinterpret_cast<const char*>(s) : "(null)";
}

// Gives each test its own directory and an environment in which the variables guarded below do not
// influence the names chosen for an empty specifier.
class SetlocaleTest : public zmtest::locale_test {
 protected:
  void SetUp() override {
    zmtest::locale_test::SetUp();
    ASSERT_FALSE(built_en_us().empty()) << "the built installation tree has no en_US locale";
  }
  void TearDown() override {
    // A test that stops at a failed assertion can leave records in the shared list. They are freed
    // here whatever their count, so the next test starts with an empty list.
    zm_test_reset_shared_locales();
    zmtest::locale_test::TearDown();
  }
  // A search directory with copies of the built en_US file under these names.
  void put(const std::vector<std::string>& names) {
    for (const auto& n : names) tree.write(n, built_en_us());
  }
  temp_tree tree;
  env_guard no_all{"ZM_ALL", nullptr};
  env_guard no_lang{"ZM_LANG", nullptr};
  env_guard no_numeric{"ZM_NUMERIC", nullptr};
  env_guard no_collate{"ZM_COLLATE", nullptr};
};

// For records the test owns alone. A record from _zm_lc_load goes back through _zm_lc_unload
// instead, because the shared list may still point to it.
struct locale_holder {
  zm_locale* loc = nullptr;
  ~locale_holder() { zm_locale_free(loc); }
};

// Copies the result before giving it back, and shows a failed call as "(null)".
std::string setlocale_text(zm_locale* loc, int32_t category, const char* spec) {
  char* r = _zm_setlocale_4(loc, category, spec);
  std::string out = r ? r : "(null)";
  _zm_destroystring(r);
  return out;
}
}  // namespace

TEST_F(SetlocaleTest, ThreeSpellingsShareOneRecord) {
  zm_locale *a = nullptr, *b = nullptr, *c = nullptr;
  // All three spellings resolve to one file name, so the second and third call find the first
  // record. 819 is 0x333, the digits seen in that name.
  ASSERT_EQ(_zm_lc_load(&a, "en_US.819", nullptr, nullptr), 0) << a->error;
  ASSERT_EQ(_zm_lc_load(&b, "en_US.8859-1", nullptr, nullptr), 0) << b->error;
  ASSERT_EQ(_zm_lc_load(&c, "EN_us.latin-1", nullptr, nullptr), 0) << c->error;
  EXPECT_EQ(a, b);
  EXPECT_EQ(a, c);
  EXPECT_STREQ(a->locale_name[0], "en_us\\0333.lco");
  // Three loads make the count 3. Two unloads bring it to 1, so the record must still be readable
  // through c, and the third unload frees it.
  _zm_lc_unload(a);
  _zm_lc_unload(b);
  EXPECT_EQ(text_of(c->decimal_point), ".");  // still held once
  _zm_lc_unload(c);
}

TEST_F(SetlocaleTest, SharedRecordIsFreedByTheLastUnload) {
  zmtest::fopen_recorder::install();
  zm_locale *a = nullptr, *b = nullptr;
  ASSERT_EQ(_zm_lc_load(&a, "en_US.819", nullptr, nullptr), 0);
  // Taken after the first load, so the number already includes whatever that load had to open. The
  // second load must add nothing to it.
  size_t opens = zmtest::fopen_recorder::paths.size();
  ASSERT_EQ(_zm_lc_load(&b, "en_US.819", nullptr, nullptr), 0);
  EXPECT_EQ(zmtest::fopen_recorder::paths.size(), opens);  // found in the list
  _zm_lc_unload(a);
  _zm_lc_unload(b);
  ASSERT_EQ(_zm_lc_load(&a, "en_US.819", nullptr, nullptr), 0);
  EXPECT_GT(zmtest::fopen_recorder::paths.size(), opens);  // loaded afresh
  _zm_lc_unload(a);
}

TEST_F(SetlocaleTest, EnUsDataSheet) {
  locale_holder h;
  // The holder receives a record even when the call fails, which is why the message can print its
  // error.
  ASSERT_EQ(_zm_createlocale_4(&h.loc), 0) << h.loc->error;
  zm_locale* loc = h.loc;
  EXPECT_EQ(loc->error, 0);
  EXPECT_STREQ(loc->locale_name[4], "default.lco");
  EXPECT_STREQ(loc->codeset_name[0], "8859-1");
  EXPECT_EQ(loc->single_byte, 1);
  EXPECT_EQ(loc->code_point_coll, 1);
  EXPECT_EQ(text_of(loc->decimal_point), ".");
  EXPECT_EQ(text_of(loc->thousands_sep), ",");
  EXPECT_EQ(loc->grouping[0], 1);
  EXPECT_EQ(loc->grouping[1], 3);
  EXPECT_EQ(text_of(loc->num_positive_sign), "+");
  EXPECT_EQ(text_of(loc->num_negative_sign), "-");
  EXPECT_EQ(text_of(loc->currency_symbol), "$");
  EXPECT_EQ(text_of(loc->int_curr_symbol), "USD ");
  EXPECT_EQ(loc->frac_digits, 2);
  EXPECT_EQ(loc->p_cs_precedes, 1);
  EXPECT_EQ(text_of(loc->d_fmt), "%m/%d/%iY");
  EXPECT_EQ(text_of(loc->am_str), "AM");
  EXPECT_EQ(text_of(loc->pm_str), "PM");
  EXPECT_EQ(text_of(loc->day[0]), "Sunday");
  EXPECT_EQ(loc->mon_count, 12);
  EXPECT_EQ(text_of(loc->msg_str[0]), "^[yY]");
  EXPECT_EQ(loc->sb_class[0xE9], 2 | 4 | 128 | 256);  // lower, alpha, graph, print
  EXPECT_EQ(loc->sb_class[0xD7], 64 | 128 | 256);     // punct
  // In 8859-1 the small e with acute is 0xE9 and its capital is 0xC9.
  EXPECT_EQ(loc->sb_upper[0xE9], 0xC9);
  EXPECT_EQ(loc->sb_lower['Q'], 'q');
  // The capital of y with diaeresis is U+0178, outside the 256 characters of 8859-1, so the byte
  // maps to itself.
  EXPECT_EQ(loc->sb_upper[0xFF], 0xFF);  // its partner is not in the code set
  EXPECT_EQ(loc->case_expansion, 1.0);
  // With code point collation the first weight here is the byte value plus 2, so 'a', which is 97,
  // weighs 99.
  EXPECT_EQ(loc->coll_weights[0]['a'], 'a' + 2);
  EXPECT_EQ(zm_locale_coll_choice(loc), ZM_COLL_SB_BACK);
  EXPECT_EQ(loc->lconv.frac_digits, 2);
}

TEST_F(SetlocaleTest, EnvironmentChoosesEachCategory) {
  // The three files have the same contents, so the results can differ only by the names chosen.
  put({"a.lco", "b.lco", "default.lco"});
  env_guard path("ZM_PATH", tree.root().c_str());
  locale_holder h;
  ASSERT_EQ(_zm_create_null_locale_4(&h.loc), 0);
  {
    // ZM_NUMERIC must win over ZM_LANG for its own category, while the other five fall through to
    // ZM_LANG.
    env_guard numeric("ZM_NUMERIC", "a.lco");
    env_guard lang("ZM_LANG", "b.lco");
    EXPECT_EQ(setlocale_text(h.loc, ZM_LC_ALL, ""),
              "ZM_CTYPE = b.lco ; ZM_COLLATE = b.lco ; ZM_NUMERIC = a.lco ; "
              "ZM_MONETARY = b.lco ; ZM_TIME = b.lco ; ZM_MESSAGES = b.lco ; ");
    // Now ZM_ALL wins over both. Only ZM_LC_TIME is loaded again, so the other names stay, as the
    // listing at the end confirms.
    env_guard all("ZM_ALL", "a.lco");
    EXPECT_EQ(setlocale_text(h.loc, ZM_LC_TIME, ""), "a.lco");
  }
  // The guards of the block are gone, so no variable is left to choose and the built-in default
  // name is used.
  EXPECT_EQ(setlocale_text(h.loc, ZM_LC_MONETARY, ""), "default.lco");
  EXPECT_EQ(setlocale_text(h.loc, ZM_LC_MESSAGES, "native"), "native");
  EXPECT_EQ(setlocale_text(h.loc, ZM_LC_COLLATE, "ZM_CTYPE = b.lco ; ZM_COLLATE =   a.lco ; "),
            "a.lco");
  // A null specifier loads nothing and names what is loaded.
  EXPECT_EQ(setlocale_text(h.loc, ZM_LC_ALL, nullptr),
            "ZM_CTYPE = b.lco ; ZM_COLLATE = a.lco ; ZM_NUMERIC = a.lco ; "
            "ZM_MONETARY = default.lco ; ZM_TIME = a.lco ; ZM_MESSAGES = native ; ");
  // Index 5 is ZM_MESSAGES, last loaded as "native": the wide copy of the name must follow the
  // narrow one.
  EXPECT_EQ(h.loc->w_locale_name[5][0], static_cast<zm_wchar>('n'));
  EXPECT_EQ(h.loc->error, 0);
}

TEST_F(SetlocaleTest, RefusedNamesAndCategories) {
  put({"a.lco"});
  env_guard path("ZM_PATH", tree.root().c_str());
  locale_holder h;
  ASSERT_EQ(_zm_create_null_locale_4(&h.loc), 0);
  struct refused {
    int32_t category;
    std::string spec;
    int32_t error;
  };
  // Error 8 is a file that is not found and 9 a bad argument: 32 characters are too long for a
  // name, 312 exceed the specifier limit of 311, and 8 is past the last category. Error 7 marks
  // names that are absolute or contain a parent step.
  const refused cases[] = {
      {ZM_LC_ALL, "missing.lco", 8},         {ZM_LC_ALL, std::string(32, 'x'), 9},
      {ZM_LC_ALL, std::string(312, 'x'), 9}, {8, "a.lco", 9},
      {ZM_LC_NUMERIC, "../a.lco", 7},        {ZM_LC_NUMERIC, "/etc/passwd", 7},
      {ZM_LC_NUMERIC, "c:\\x.lco", 7},       {ZM_LC_NUMERIC, "sub\\..\\..\\a.lco", 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.spec);
    EXPECT_EQ(setlocale_text(h.loc, c.category, c.spec.c_str()), "(null)");
    EXPECT_EQ(h.loc->error, c.error);
  }
  // A failure leaves no stale cause behind for the next call.
  EXPECT_EQ(setlocale_text(h.loc, ZM_LC_ALL, "a.lco").substr(0, 17), "ZM_CTYPE = a.lco ");
  // The call clears the error on entry, so the 7 of the last refused case must be gone.
  EXPECT_EQ(h.loc->error, 0);
}

TEST_F(SetlocaleTest, ACategoryThatFailsToReadIs55OrItsCause) {
  std::string broken = built_en_us();
  // Both strings have 12 characters, so only this one value changes and the rest of the file keeps
  // its place.
  broken.replace(broken.find("as_specified"), 12, "as_planned!!");
  tree.write("broken.lco", broken);
  tree.write("v10.lco", "FILE_TYPE=locale_object\nCOMPILER_VERSION=10\n");
  env_guard path("ZM_PATH", tree.root().c_str());
  locale_holder h;
  ASSERT_EQ(_zm_create_null_locale_4(&h.loc), 0);
  EXPECT_EQ(setlocale_text(h.loc, ZM_LC_ALL, "broken.lco"), "(null)");
  // The reader reported no cause of its own, so the general category error stands.
  EXPECT_EQ(h.loc->error, 55);
  EXPECT_STREQ(h.loc->locale_name[0], "broken.lco");  // CTYPE loaded before
  EXPECT_EQ(setlocale_text(h.loc, ZM_LC_ALL, "v10.lco"), "(null)");
  // Here the reader does report a cause, the unsupported version, and the general error must not
  // replace it.
  EXPECT_EQ(h.loc->error, 51);
}

TEST_F(SetlocaleTest, CodeSetsThatDifferWarnAndAreNotShared) {
  std::string ascii = built_en_us();
  // The line breaks on both sides make the match a whole line, so the name is not replaced inside
  // a longer text. The 8 replaced characters are those two breaks and the six of "8859-1".
  ascii.replace(ascii.find("\n8859-1\n"), 8, "\nascii\n");
  tree.write("ascii.lco", ascii);
  // ZM_PATH is also where the registry is looked for.
  tree.write("registry", slurp(built_tree() + "/zms/cm3/registry"));
  put({"a.lco"});
  env_guard path("ZM_PATH", tree.root().c_str());
  locale_holder h;
  ASSERT_EQ(_zm_create_null_locale_4(&h.loc), 0);
  ASSERT_NE(setlocale_text(h.loc, ZM_LC_ALL, "a.lco"), "(null)");
  // CTYPE alone changes code set: the others differ from it now.
  EXPECT_EQ(setlocale_text(h.loc, ZM_LC_CTYPE, "ascii.lco"), "ascii.lco");
  // A warning only: the call returned the new name and the category stays loaded.
  EXPECT_EQ(h.loc->error, 12);
  // Categories of one shared locale in different code sets: refused.
  zm_locale* shared = nullptr;
  EXPECT_EQ(_zm_lc_load(&shared,
                        "ZM_CTYPE = ascii.lco ; ZM_COLLATE = a.lco ; ZM_NUMERIC = a.lco ; "
                        "ZM_MONETARY = a.lco ; ZM_TIME = a.lco ; ZM_MESSAGES = a.lco ; ",
                        nullptr, nullptr),
            -1);
  // The load would pass if it looked at the returned text alone. It goes by the error, so the
  // mismatch keeps this record out of the shared list.
  EXPECT_NE(shared->error, 0);
  _zm_lc_unload(shared);  // not listed: freed at once
}

TEST_F(SetlocaleTest, StaticErrorRecordsStayAsTheyAre) {
  // The directory is empty, so no default.lco can be found and creation falls back to the static
  // record for error 8.
  env_guard path("ZM_PATH", tree.root().c_str());
  zm_locale* loc = nullptr;
  EXPECT_EQ(_zm_createlocale_4(&loc), -1);
  ASSERT_NE(loc, nullptr);
  EXPECT_EQ(loc->error, 8);
  // Both release calls must return without touching the static record; the checks that follow
  // still read it.
  _zm_lc_unload(loc);
  _zm_free_nonshared_loc(loc);
  EXPECT_EQ(_zm_setlocale_4(loc, ZM_LC_ALL, "x.lco"), nullptr);
  EXPECT_EQ(loc->error, 8);
  zm_locale* again = nullptr;
  EXPECT_EQ(_zm_createlocale2_4(&again, (tree.root() + "/").c_str()), -1);
  // Failures with the same error hand out the same static record, so the pointers are equal.
  EXPECT_EQ(again, loc);
  EXPECT_EQ(loc->error, 8);
}

TEST_F(SetlocaleTest, CreateFromADirectory) {
  put({"dir/default.lco"});
  // ZM_PATH leads to a directory that does not exist, so success proves that the file came from
  // the directory argument. That argument ends in a slash because the file name is appended
  // directly.
  env_guard path("ZM_PATH", (tree.root() + "/nowhere").c_str());
  locale_holder h;
  ASSERT_EQ(_zm_createlocale2_4(&h.loc, (tree.root() + "/dir/").c_str()), 0);
  EXPECT_STREQ(h.loc->locale_name[5], "default.lco");
}

TEST_F(SetlocaleTest, CopiedCategoriesAreReleasedWithoutTheirData) {
  locale_holder src;
  ASSERT_EQ(_zm_createlocale_4(&src.loc), 0);
  zm_locale* dst = nullptr;
  ASSERT_EQ(_zm_create_null_locale_4(&dst), 0);
  // The null record's own categories are released first, as the copy then puts pointers to the
  // source's data in their place.
  for (int32_t c = ZM_LC_CTYPE; c <= ZM_LC_MESSAGES; ++c) _zm_free_category(dst, c);
  ASSERT_EQ(_zm_copy_cat(dst, src.loc, ZM_LC_ALL), 0);
  EXPECT_EQ(dst->decimal_point, src.loc->decimal_point);
  // Both records point to the same strings, and src frees them at the end of the test. Freeing
  // them with dst as well would release them twice.
  _zm_free_nonshared_loc(dst);
  EXPECT_EQ(text_of(src.loc->decimal_point), ".");
}

// Start-up with no locale variables: the registry, "en_US.819" set into a
// null record, the database locale the same code set, the date format.
TEST_F(SetlocaleTest, FirstStartUpSequence) {
  int32_t error = 0;
  EXPECT_EQ(_zm_cache_registry(&error, nullptr), 0);
  char fname[300];
  ASSERT_EQ(_zm_lc_spec2lc_fname(&error, "en_US.819", fname, nullptr, nullptr), 0);
  EXPECT_STREQ(fname, "en_us\\0333.lco");
  locale_holder h;
  ASSERT_EQ(_zm_create_null_locale_4(&h.loc), 0);
  // The resolved file name, not "en_US.819", is the specifier, so it appears in the result for all
  // six categories.
  std::string result = setlocale_text(h.loc, ZM_LC_ALL, fname);
  EXPECT_EQ(result,
            "ZM_CTYPE = en_us\\0333.lco ; ZM_COLLATE = en_us\\0333.lco ; "
            "ZM_NUMERIC = en_us\\0333.lco ; ZM_MONETARY = en_us\\0333.lco ; "
            "ZM_TIME = en_us\\0333.lco ; ZM_MESSAGES = en_us\\0333.lco ; ");
  EXPECT_EQ(h.loc->error, 0);
  // The code set number derived from the specifier must equal the one derived from the name stored
  // in the loaded file.
  EXPECT_EQ(_zm_lc_spec2cs_num(&error, "en_US.819", nullptr),
            _zm_cs_name2cs_num(&error, h.loc->codeset_name[0], nullptr));
  // rfind with position 0 can match only at the start, so this tests for a prefix.
  EXPECT_EQ(std::string(h.loc->locale_name[ZM_LC_TIME - ZM_LC_CTYPE]).rfind("en_us", 0), 0u);
  EXPECT_EQ(text_of(h.loc->d_fmt), "%m/%d/%iY");
}

// Every allocation of a shared load failing in turn: a clean failure, nothing
// lost, and the list keeps no half-made entry.
TEST_F(SetlocaleTest, SharedLoadSurvivesEachFailedAllocation) {
  tree.write("small.lco", zmfixture::whole());
  env_guard path("ZM_PATH", tree.root().c_str());
  using zmtest::alloc_counter;
  alloc_counter::install();
  zm_locale* loc = nullptr;
  // A run without failures counts the allocations of one load and unload; the loop then makes
  // number 1 to total fail in turn.
  ASSERT_EQ(_zm_lc_load(&loc, "small.lco", nullptr, nullptr), 0);
  _zm_lc_unload(loc);
  const long total = alloc_counter::allocations;
  for (long k = 1; k <= total; ++k) {
    alloc_counter::install();
    alloc_counter::fail_at = k;
    loc = nullptr;
    int32_t rc = _zm_lc_load(&loc, "small.lco", nullptr, nullptr);
    // Success is accepted too, since a load may get by without the allocation that failed. A
    // failed load must report error 3.
    if (rc != 0) {
      EXPECT_EQ(loc->error, 3) << "allocation " << k;
    }
    // Fits each outcome: a listed record is counted down, an unlisted one is freed, and a static
    // one is left alone. After it no block may remain.
    _zm_lc_unload(loc);
    EXPECT_TRUE(alloc_counter::live.empty()) << "allocation " << k;
  }
  zm_test_reset_hooks();
}

TEST(SetlocaleExports, TheLocaleCallsAreExportedAndTheReadersAreNot) {
  void* h = dlopen(ZM_SHARED_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(h, nullptr) << dlerror();
  // These names must be visible to programs that link to the library; the names in the second loop
  // are internal and must not be found.
  for (const char* name :
       {"_zm_setlocale_4", "_zm_createlocale_4", "_zm_createlocale2_4", "_zm_lc_load",
        "_zm_lc_unload", "_zm_free_nonshared_loc", "_zm_getcentury", "_zm_set_current_time",
        "_zm_reset_time", "_zm_cal_gregorian_to_local", "__zm_sl_wctomb"})
    EXPECT_NE(dlsym(h, name), nullptr) << name;
  for (const char* name : {"zm_lco_read_all", "zm_setlocale_in", "zm_trie_match", "zm_today",
                           "zm_test_reset_shared_locales"})
    EXPECT_EQ(dlsym(h, name), nullptr) << name;
  dlclose(h);
}
