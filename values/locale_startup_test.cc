// Locale start-up: the modes, the specifier retry, the environment
// written, the conversion objects and the status mapping.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "oslib/os_testing.h"
#include "values/locale_files_testing.h"
#include "values/locale_startup_internal.h"

namespace {

using lctest::fixture;
using strings = std::vector<std::string>;

// Reads the process environment itself, so a variable that is set but empty stays distinct from
// one that is not set.
std::string env_or_unset(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "<unset>";
}

// Copies the six name slots, CTYPE first, so that one comparison shows every slot that differs.
strings names() {
  strings out;
  for (auto& n : locale_category_names) out.emplace_back(n);
  return out;
}

strings six(const std::string& s) { return strings(6, s); }

class LocaleStartup : public fixture {};

// The code set appears in two spellings: the name slots hold the number, 819, while CLIENT_LOCALE
// is written back as 8859-1.
TEST_F(LocaleStartup, NoVariablesLoadTheDefaultAndSetClientLocale) {
  ASSERT_EQ(locale_init(1), 0);
  // Each category opens its file separately, so one locale used for all six is logged six times.
  EXPECT_EQ(locale_files(), six("en_us/0333.lco"));
  EXPECT_EQ(names(), six("en_US.819"));
  EXPECT_EQ(env_or_unset("CLIENT_LOCALE"), "en_US.8859-1");
  EXPECT_EQ(env_or_unset("DB_LOCALE"), "<unset>");
  EXPECT_NE(client_locale, nullptr);
  // In this mode files share the client's object; fixed mode loads a second one.
  EXPECT_EQ(file_locale, client_locale);
  EXPECT_EQ(conv_client_to_db, nullptr);
  EXPECT_EQ(conv_db_to_client, nullptr);
  EXPECT_EQ(conv_client_to_server, nullptr);
  EXPECT_EQ(conv_server_to_client, nullptr);
  EXPECT_EQ(lib_get_locale_status(), 0);
}

TEST_F(LocaleStartup, MissingFileRetriesInTheOsFormThenFailsAndIsRetriedLater) {
  remove_locale_files();
  EXPECT_EQ(locale_init(1), LOCALE_E_CATEGORIES);
  // Each form stops at its first category that does not open, so two attempts leave two entries,
  // not twelve.
  EXPECT_EQ(locale_files(), (strings{"en_us/0333.lco", "os/en_US.819"}));
  EXPECT_EQ(lib_get_locale_status(), LOCALE_E_CATEGORIES);
  EXPECT_EQ(env_or_unset("CLIENT_LOCALE"), "<unset>");

  // Every message lookup answers with the start-up's code and its text.
  char buf[128];
  // The return value is the start-up's code and not a result for 1202, and the buffer gets the
  // text of that failure.
  EXPECT_EQ(msg_lookup(1202, buf, sizeof buf, nullptr), LOCALE_E_CATEGORIES);
  EXPECT_STREQ(buf, "Unable to load locale categories.");

  // A later entry tries again from the start.
  add_locale_file("en_us/0333.lco");
  // A failed start-up does not count as done, so this call runs it again in the saved mode and
  // finds the file now in place.
  EXPECT_EQ(locale_ensure_init(), 0);
  EXPECT_NE(client_locale, nullptr);
}

TEST_F(LocaleStartup, SecondCallLoadsNothing) {
  ASSERT_EQ(locale_init(1), 0);
  ASSERT_EQ(locale_init(1), 0);
  EXPECT_EQ(locale_ensure_init(), 0);
  // Still the six opens of the first call; a second load would make twelve.
  EXPECT_EQ(locale_files().size(), 6u);
}

TEST_F(LocaleStartup, OverlongClientLocaleFailsWithoutTouchingFiles) {
  // One character more than LOCALE_SPEC_MAX, which is 285.
  setenv("CLIENT_LOCALE", std::string(286, 'a').c_str(), 1);
  EXPECT_EQ(locale_init(1), LOCALE_E_CATEGORIES);
  EXPECT_TRUE(locale_files().empty());
}

TEST_F(LocaleStartup, ClientAndDatabaseLocales) {
  // Conversion files are named by the two code-set numbers in hex, source first: 57372 is e01c and
  // 819 is 0333, so a UTF-8 client with an 819 database loads e01c0333.cvo and then 0333e01c.cvo.
  struct scenario {
    const char* client;
    const char* db;
    bool conversions;
    const char* db_after;  // DB_LOCALE in the environment afterwards
    strings names;
    strings files;  // conversion files
  };
  // 8859-1 and 819 are one code set and need no conversion. An unset DB_LOCALE is filled in from
  // the client's locale, and one with an unknown code set is left as it stands, without
  // conversions and without failing the start-up.
  const scenario cases[] = {
      {"en_us.utf8",
       "en_us.819",
       true,
       "en_us.819",
       six("en_US.57372"),
       {"e01c0333.cvo", "0333e01c.cvo"}},
      {"en_US.8859-1", "en_US.819", false, "en_US.819", six("en_US.819"), {}},
      {"en_US.8859-1", nullptr, false, "en_US.819", six("en_US.819"), {}},
      {"en_US.8859-1", "xx_YY.nosuchset", false, "xx_YY.nosuchset", six("en_US.819"), {}},
      {"en_US.8859-1",
       "en_US.utf8",
       true,
       "en_US.utf8",
       six("en_US.819"),
       {"0333e01c.cvo", "e01c0333.cvo"}},
  };
  for (const scenario& c : cases) {
    SCOPED_TRACE(std::string(c.client) + " / " + (c.db ? c.db : "(unset)"));
    // Without the reset the start-up of the row before would count as done, and this row would
    // load nothing.
    values_test_reset_locale();
    log.opened.clear();
    setenv("CLIENT_LOCALE", c.client, 1);
    // The null row has to remove the variable, since the row before it left DB_LOCALE set in the
    // process environment.
    if (c.db)
      setenv("DB_LOCALE", c.db, 1);
    else
      unsetenv("DB_LOCALE");
    ASSERT_EQ(locale_init(1), 0);
    EXPECT_EQ(names(), c.names);
    EXPECT_EQ(env_or_unset("DB_LOCALE"), c.db_after);
    // The two directions are loaded together or not at all.
    EXPECT_EQ(conv_client_to_db != nullptr, c.conversions);
    EXPECT_EQ(conv_db_to_client != nullptr, c.conversions);
    EXPECT_EQ(conv_client_to_server, nullptr);
    EXPECT_EQ(conv_server_to_client, nullptr);
    // Client to database first, then back.
    EXPECT_EQ(conversion_files(), c.conversions ? c.files : strings{});
  }
}

TEST_F(LocaleStartup, ConversionLoadFailures) {
  // A conversion file that does not open, and memory that runs out while
  // one is read.
  struct row {
    bool missing;
    int32_t expected;
  };
  for (row r : {row{true, LOCALE_E_CONVERSION_FILE}, row{false, LOCALE_E_NOMEM}}) {
    values_test_reset_locale();
    // An empty suffix stands for the row that refuses no file and runs out of memory instead.
    log.refused_suffix = r.missing ? ".cvo" : "";
    log.fail_memory_after_conversion_file = !r.missing;
    setenv("CLIENT_LOCALE", "en_us.utf8", 1);
    setenv("DB_LOCALE", "en_us.819", 1);
    EXPECT_EQ(locale_init(1), r.expected);
    // Memory works again before the status is read, so the checks and the next row do not run
    // under the simulated failure.
    log.failing_memory = log.fail_memory_after_conversion_file = false;
    EXPECT_EQ(lib_get_locale_status(), r.expected);
    EXPECT_EQ(conv_client_to_db, nullptr);
  }
}

// All categories must agree on one code set; here COLLATE alone names UTF-8 while the other names
// given say 819.
TEST_F(LocaleStartup, CodeSetsThatDifferFail) {
  setenv("DBNLS", "1", 1);
  for (const char* v : {"LC_CTYPE", "LC_NUMERIC", "LC_MONETARY", "LC_TIME"})
    setenv(v, "en_US.819", 1);
  setenv("LC_COLLATE", "en_US.utf8", 1);
  EXPECT_EQ(locale_init(1), LOCALE_E_CODESETS);
}

// COLLATE spells the code set 8859-1 and the rest 819; both resolve to 0333.lco, so this is no
// mismatch and every slot records the numeric form.
TEST_F(LocaleStartup, DbnlsNamesFromTheLcVariables) {
  setenv("DBNLS", "1", 1);
  setenv("LC_CTYPE", "en_US.819", 1);
  setenv("LC_COLLATE", "en_US.8859-1", 1);
  setenv("LC_NUMERIC", "en_US.819", 1);
  setenv("LC_MONETARY", "en_US.819", 1);
  setenv("LC_TIME", "en_US.819", 1);
  ASSERT_EQ(locale_init(1), 0);
  EXPECT_EQ(locale_files(), six("en_us/0333.lco"));
  EXPECT_EQ(names(), six("en_US.819"));
  // Without CLIENT_LOCALE nothing is written back.
  EXPECT_EQ(env_or_unset("CLIENT_LOCALE"), "<unset>");
  EXPECT_EQ(locale_dbnls_mode, 1);
}

// CTYPE opens, COLLATE does not, and that ends the first form. The retry rewrites all the names,
// including the CTYPE that had loaded, and fails on it at once, which makes three opens.
TEST_F(LocaleStartup, DbnlsCategoryWithoutFileRetriesEveryCategoryInTheOsForm) {
  setenv("DBNLS", "2", 1);
  for (const char* v : {"LC_CTYPE", "LC_NUMERIC", "LC_MONETARY", "LC_TIME"})
    setenv(v, "en_US.819", 1);
  setenv("LC_COLLATE", "de_DE.819", 1);
  EXPECT_EQ(locale_init(1), LOCALE_E_CATEGORIES);
  // The first form stops at the missing file, the retry at its first category.
  EXPECT_EQ(locale_files(), (strings{"en_us/0333.lco", "de_de/0333.lco", "os/en_US.819"}));
}

// NUMERIC, MONETARY and TIME have no name here and are recorded as "0", which names no file. The
// first text therefore already holds "os/" parts, locale_spec_build reports that no second form is
// left, and the log ends after two opens.
TEST_F(LocaleStartup, DbnlsCategoryThatNamesNoFileIsNotRetried) {
  setenv("DBNLS", "2", 1);
  setenv("LC_CTYPE", "en_US.819", 1);
  setenv("LC_COLLATE", "de_DE.819", 1);
  EXPECT_EQ(locale_init(1), LOCALE_E_CATEGORIES);
  EXPECT_EQ(locale_files(), (strings{"en_us/0333.lco", "de_de/0333.lco"}));
}

// The missing CTYPE name is found before any file is opened, although COLLATE has a usable one.
TEST_F(LocaleStartup, DbnlsWithoutCtypeNameFails) {
  setenv("DBNLS", "1", 1);
  setenv("LC_COLLATE", "en_US.819", 1);
  EXPECT_EQ(locale_init(1), LOCALE_E_DBNLS_NAME);
  EXPECT_TRUE(locale_files().empty());
}

// The variables receive the canonical name, not the text given: en_us.8859-1 becomes en_US.819.
TEST_F(LocaleStartup, ClientLocaleUnderDbnlsIsWrittenToTheLcVariables) {
  setenv("DBNLS", "1", 1);
  setenv("CLIENT_LOCALE", "en_us.8859-1", 1);
  ASSERT_EQ(locale_init(1), 0);
  for (const char* v : {"LC_CTYPE", "LC_COLLATE", "LC_NUMERIC", "LC_MONETARY", "LC_TIME"})
    EXPECT_EQ(env_or_unset(v), "en_US.819") << v;
  // DBNLS on: DB_LOCALE is not written.
  EXPECT_EQ(env_or_unset("DB_LOCALE"), "<unset>");
}

// The date settings are part of the start-up, so a bad DBDATE fails it with the date code, and
// later message lookups answer with that same code.
TEST_F(LocaleStartup, DateFormatFailureFailsTheStartUp) {
  setenv("DBDATE", "MDY", 1);  // no year digits
  EXPECT_EQ(locale_init(1), -1212);
  char buf[128];
  EXPECT_EQ(msg_lookup(1202, buf, sizeof buf, nullptr), -1212);
  EXPECT_STREQ(buf, "Date conversion format must contain a month, day, and year component.");
}

// The values tried lie between and around the accepted modes 1, 2 and 4.
TEST_F(LocaleStartup, IllegalModeSetsTheStatus) {
  for (int mode : {0, 3, 5, -1}) {
    EXPECT_EQ(locale_init(mode), LOCALE_E_MODE);
    EXPECT_EQ(lib_get_locale_status(), LOCALE_E_MODE);
  }
}

TEST_F(LocaleStartup, FixedModeLoadsTheServerLocaleForFiles) {
  ASSERT_EQ(locale_init(2), 0);
  EXPECT_EQ(names(), six("en_US.819"));
  EXPECT_NE(file_locale, nullptr);
  EXPECT_NE(file_locale, client_locale);
  EXPECT_STREQ(qvn_getenv("SERVER_LOCALE"), "en_US.819");
  // Client and server are both 819 here, so no conversion object is made.
  EXPECT_EQ(conv_client_to_server, nullptr);

  values_test_reset_locale();
  log.opened.clear();
  setenv("SERVER_LOCALE", "en_us.utf8", 1);
  ASSERT_EQ(locale_init(2), 0);
  EXPECT_NE(conv_client_to_server, nullptr);
  EXPECT_NE(conv_server_to_client, nullptr);
  // Client to server first.
  EXPECT_EQ(conversion_files(), (strings{"0333e01c.cvo", "e01c0333.cvo"}));
}

// DB_LOCALE gives the specifier when set; otherwise DBCODESET is mapped through
// dbcodeset_to_locale, so sjis becomes ja_JP.sjis and opens e006.lco. A name the mapping does not
// know falls back to the default locale.
TEST_F(LocaleStartup, DatabaseModeSpecifiers) {
  struct scenario {
    const char* db_locale;
    const char* dbcodeset;
    const char* expected_text;  // the text set
  };
  const scenario cases[] = {
      {nullptr, nullptr, "en_us/0333.lco"},  {"en_us.utf8", nullptr, "en_us/e01c.lco"},
      {nullptr, "ascii", "en_us/0333.lco"},  {nullptr, "sjis", "ja_jp/e006.lco"},
      {nullptr, "nosuch", "en_us/0333.lco"},
  };
  // Puts a file where the sjis row looks for one.
  add_locale_file("ja_jp/e006.lco", std::string(VALUES_TEST_LOCALE_DIR) + "/xx_xx/e006.lco");
  for (const scenario& c : cases) {
    SCOPED_TRACE(c.expected_text);
    values_test_reset_locale();
    log.opened.clear();
    if (c.db_locale)
      setenv("DB_LOCALE", c.db_locale, 1);
    else
      unsetenv("DB_LOCALE");
    if (c.dbcodeset)
      setenv("DBCODESET", c.dbcodeset, 1);
    else
      unsetenv("DBCODESET");
    ASSERT_EQ(locale_init(4), 0);
    EXPECT_EQ(locale_files(), six(c.expected_text));
    EXPECT_EQ(file_locale, client_locale);
    // Database mode ends with 2 when DBNLS is not set; with DBNLS=1 it ends with 1.
    EXPECT_EQ(locale_dbnls_mode, 2);
  }
}

TEST_F(LocaleStartup, DatabaseModeTurnsDbconnect3Into1) {
  setenv("DBCONNECT", "3", 1);
  ASSERT_EQ(locale_init(4), 0);
  EXPECT_EQ(env_or_unset("DBCONNECT"), "1");
}

// CTYPE and COLLATE come from the LC variables in both rows. A CLIENT_LOCALE supplies the other
// four, but only its language: fr_FR.utf8 still opens fr_fr/0333.lco. Without it NUMERIC follows
// LC_NUMERIC.
TEST_F(LocaleStartup, DatabaseModeCategoriesFromTheClientOrTheLcVariables) {
  struct scenario {
    const char* client;
    const char* numeric_file;  // NUMERIC, MONETARY, TIME, MESSAGES file
    const char* other_file;    // MONETARY, TIME, MESSAGES without CLIENT_LOCALE
  };
  const scenario cases[] = {
      {"fr_FR.utf8", "fr_fr/0333.lco", "fr_fr/0333.lco"},
      {nullptr, "de_de/0333.lco", "en_us/0333.lco"},
  };
  // Both files are copies of the English one, so only the path opened tells the locales apart.
  add_locale_file("fr_fr/0333.lco", installed + "/zms/lc11/en_us/0333.lco");
  add_locale_file("de_de/0333.lco", installed + "/zms/lc11/en_us/0333.lco");
  for (const scenario& c : cases) {
    values_test_reset_locale();
    log.opened.clear();
    setenv("DBNLS", "1", 1);
    for (const char* v : {"LC_CTYPE", "LC_COLLATE", "LC_MONETARY", "LC_TIME"})
      setenv(v, "en_US.819", 1);
    setenv("LC_NUMERIC", "de_DE.8859-1", 1);
    if (c.client)
      setenv("CLIENT_LOCALE", c.client, 1);
    else
      unsetenv("CLIENT_LOCALE");
    ASSERT_EQ(locale_init(4), 0);
    std::string e = "en_us/0333.lco", n = c.numeric_file, o = c.other_file;
    EXPECT_EQ(locale_files(), (strings{e, e, n, o, o, o}));
    EXPECT_EQ(locale_dbnls_mode, 1);
  }
}

// The text set for a specifier, its loaded flags and whether a retry is left.
TEST(LocaleSpecBuild, Table) {
  // The specifier text separates directory and file with a backslash, whereas the log of opened
  // files shows a slash.
  const std::string e = "en_us\\0333.lco";
  // Builds the long specifier with its categories in fixed order and a separator after the last
  // one too, as the exact comparison requires.
  auto long_form = [](const strings& v) {
    static const char* const keys[6] = {"ZM_CTYPE",    "ZM_COLLATE", "ZM_NUMERIC",
                                        "ZM_MONETARY", "ZM_TIME",    "ZM_MESSAGES"};
    std::string out;
    for (int i = 0; i < 6; ++i) out += std::string(keys[i]) + " = " + v[i] + " ; ";
    return out;
  };
  const std::string mixed = long_form({"en_US.819", "de_DE.819", "0", "0", "0", "en_US.819"});
  struct row {
    std::string spec;
    bool retry;
    std::string text;
    std::vector<int> loaded;
    bool retry_made;
  };
  // The last column is true as soon as one category has no file form: in the mixed row three "0"
  // names are enough, though the other three name files.
  const row rows[] = {
      {"en_US.819", false, e, {1, 1, 1, 1, 1, 1}, false},
      {"en_US.819", true, "os/en_US.819", {0, 0, 0, 0, 0, 0}, true},
      {"no_such", false, "os/no_such", {0, 0, 0, 0, 0, 0}, true},
      {long_form(six("en_US.819")), false, long_form(six(e)), {1, 1, 1, 1, 1, 1}, false},
      {long_form({"en_US.819", "de_DE.819", "en_US.819", "en_US.819", "en_US.819", "en_US.819"}),
       true,
       long_form({"os/en_US.819", "os/de_DE.819", "os/en_US.819", "os/en_US.819", "os/en_US.819",
                  "os/en_US.819"}),
       {0, 0, 0, 0, 0, 0},
       true},
      {mixed,
       false,
       long_form({e, "de_de\\0333.lco", "os/0", "os/0", "os/0", e}),
       {1, 1, 0, 0, 0, 1},
       true},
  };
  for (const row& r : rows) {
    // 7 is neither flag value, so an entry that was not written would show.
    int loaded[6] = {7, 7, 7, 7, 7, 7};
    bool retry_made = false;
    EXPECT_EQ(locale_spec_build(r.spec.c_str(), r.retry, loaded, &retry_made), r.text) << r.spec;
    EXPECT_EQ(std::vector<int>(loaded, loaded + 6), r.loaded) << r.spec;
    EXPECT_EQ(retry_made, r.retry_made) << r.spec;
  }
}

TEST(LocaleStatusMapping, Table) {
  struct row {
    int32_t status;
    int32_t expected;
  };
  // The last rows pass through unchanged, among them 0 and -23109, a code already in the
  // start-up's own range.
  const row rows[] = {
      {-8, -23110}, {-3, -23110}, {-1, -23110},   {-2, -23102},     {3, -23102},  {8, -23101},
      {9, -23101},  {11, -23101}, {21, -23101},   {12, -23115},     {58, -23115}, {-9, -9},
      {0, 0},       {51, 51},     {-1212, -1212}, {-23109, -23109},
  };
  for (row r : rows) {
    lib_set_locale_status(r.status);
    EXPECT_EQ(locale_status_to_error(), r.expected) << r.status;
    EXPECT_EQ(lib_get_locale_status(), r.expected);
  }
  // There is no fixture here, and the last row's code would otherwise stay in the thread's status
  // for later tests.
  lib_set_locale_status(0);
}

// Error 7 must neither reach the caller as it is nor pass for success; the general categories code
// takes its place.
TEST_F(LocaleStartup, LocaleErrorWithoutItsOwnCodeStillFailsWithText) {
  // A name with a parent step is refused with error 7, which has no code.
  setenv("CLIENT_LOCALE", "../en_us", 1);
  EXPECT_EQ(locale_init(1), LOCALE_E_CATEGORIES);
  EXPECT_TRUE(locale_files().empty());
}

// The match is exact and case-sensitive: "ASCII", an unknown name and null all give null.
TEST(LocaleDbcodeset, Table) {
  const std::pair<const char*, const char*> rows[] = {
      {"ascii", "en_US.8859-1"}, {"ksc1", "ko_KR.ksc"},  {"ks5601", "ko_KR.ksc"},
      {"sjis208", "ja_JP.sjis"}, {"ujis", "ja_JP.ujis"}, {"8859-1", "en_US.8859-1"},
  };
  for (auto [in, out] : rows) EXPECT_STREQ(dbcodeset_to_locale(in), out) << in;
  EXPECT_EQ(dbcodeset_to_locale("ASCII"), nullptr);
  EXPECT_EQ(dbcodeset_to_locale("big"), nullptr);
  EXPECT_EQ(dbcodeset_to_locale(nullptr), nullptr);
}

TEST(LocaleFnameToSpec, Table) {
  struct row {
    const char* name;
    const char* spec;
    int from_pieces;
  };
  // The first four hex digits are the code set, e006 being 57350, and what follows them becomes
  // the part after "@". An "os/" prefix is simply dropped, and the flag stays 0 because nothing
  // was rebuilt.
  const row rows[] = {
      {"en_us\\0333.lco", "en_US.819", 1},
      {"ja_jp\\e006abcd.lco", "ja_JP.57350@abcd", 1},
      {"os/en_US.819", "en_US.819", 0},
      {"native", "native", 0},
  };
  for (const row& r : rows) {
    char out[LOCALE_NAME_MAX + 1];
    int flag = -1;
    locale_fname_to_spec(r.name, out, &flag);
    EXPECT_STREQ(out, r.spec) << r.name;
    EXPECT_EQ(flag, r.from_pieces) << r.name;
  }
}

TEST_F(LocaleStartup, HooksReachTheLibraryEnvironmentAndClock) {
  ASSERT_EQ(locale_init(1), 0);
  // Compares pointers, so the hook has to return the library's own value and not a copy.
  EXPECT_EQ(__zm_ext_getenv("QUORVANEDIR"), qvn_getenv("QUORVANEDIR"));
  int32_t word = 7;
  EXPECT_EQ(__zm_ext_errno(&word), &word);

  char no_equals[] = "LANG";
  EXPECT_EQ(__zm_ext_putenv(no_equals), -1);
  char lang[] = "LANG=fr";
  EXPECT_EQ(__zm_ext_putenv(lang), 0);
  EXPECT_EQ(env_or_unset("LANG"), "fr");
  // The longest name accepted has 79 characters; 80 are refused.
  std::string long_name = std::string(80, 'N') + "=v";
  EXPECT_EQ(__zm_ext_putenv(long_name.data()), -1);
  std::string name79 = std::string(79, 'N') + "=v";
  EXPECT_EQ(__zm_ext_putenv(name79.data()), 0);
  unsetenv(std::string(79, 'N').c_str());

  zm_ext_time t;
  // The fill makes sure that the zeros checked below were written by the hook.
  std::memset(&t, 0x55, sizeof t);
  ASSERT_EQ(__zm_ext_currtime(&t), 0);
  EXPECT_EQ(t.fraction, 0);
  EXPECT_EQ(t.extra1, 0);
  EXPECT_EQ(t.extra2, 0);
  // The year counts from 1900 and the month from 0, so 126 means 2026; the date record below holds
  // the full year and counts months from 1.
  EXPECT_GE(t.year, 126);
  EXPECT_LE(t.mon, 11);
  zm_ext_date d{};
  ASSERT_EQ(__zm_ext_currdate(&d), 0);
  EXPECT_EQ(d.year, t.year + 1900);
  EXPECT_EQ(d.month, t.mon + 1);
}

// The first start-up of the process filled them.
TEST_F(LocaleStartup, StartUpFillsTheOsLayersUpcalls) {
  ASSERT_EQ(locale_init(1), 0);
  // env_value_convert is local to its own source file, so its address cannot be compared here.
  EXPECT_EQ(os_test_upcalls().locale_ensure_init, &locale_ensure_init);
  EXPECT_EQ(os_test_upcalls().file_access, &cs_file_access);
  EXPECT_EQ(os_test_upcalls().file_getc, &cs_file_getc);
  EXPECT_EQ(os_test_upcalls().char_length, &client_char_len);
  EXPECT_EQ(os_test_upcalls().case_factor, &client_case_factor);
  EXPECT_EQ(os_test_upcalls().case_char, &client_case_convert);
  EXPECT_EQ(os_test_upcalls().collate, &client_collate);
}

}  // namespace
