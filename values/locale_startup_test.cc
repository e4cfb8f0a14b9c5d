// Locale start-up: the modes, the specifier retry, the environment
// written, the conversion objects and the status mapping.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "oslib/os_testing.h"
#include "values/locale_fakes_test.h"

namespace {

using lctest::fixture;
using strings = std::vector<std::string>;

std::string env_or_unset(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "<unset>";
}

strings names() {
  strings out;
  for (auto& n : locale_category_names) out.emplace_back(n);
  return out;
}

strings six(const std::string& s) { return strings(6, s); }

class LocaleStartup : public fixture {};

TEST_F(LocaleStartup, NoVariablesLoadTheDefaultAndSetClientLocale) {
  ASSERT_EQ(locale_init(1), 0);
  EXPECT_EQ(files.texts, strings{"en_us\\0333.lco"});
  EXPECT_EQ(names(), six("en_US.819"));
  EXPECT_EQ(env_or_unset("CLIENT_LOCALE"), "en_US.8859-1");
  EXPECT_EQ(env_or_unset("DB_LOCALE"), "<unset>");
  EXPECT_NE(client_locale, nullptr);
  EXPECT_EQ(file_locale, client_locale);
  EXPECT_EQ(conv_client_to_db, nullptr);
  EXPECT_EQ(conv_db_to_client, nullptr);
  EXPECT_EQ(conv_client_to_server, nullptr);
  EXPECT_EQ(conv_server_to_client, nullptr);
  EXPECT_EQ(lib_get_locale_status(), 0);
}

TEST_F(LocaleStartup, MissingFileRetriesInTheOsFormThenFailsAndIsRetriedLater) {
  files.files.clear();
  EXPECT_EQ(locale_init(1), LOCALE_E_CATEGORIES);
  EXPECT_EQ(files.texts, (strings{"en_us\\0333.lco", "os/en_US.819"}));
  EXPECT_EQ(lib_get_locale_status(), LOCALE_E_CATEGORIES);
  EXPECT_EQ(env_or_unset("CLIENT_LOCALE"), "<unset>");

  // Every message lookup answers with the start-up's code and its text.
  char buf[128];
  EXPECT_EQ(msg_lookup(1202, buf, sizeof buf, nullptr), LOCALE_E_CATEGORIES);
  EXPECT_STREQ(buf, "Unable to load locale categories.");

  // A later entry tries again from the start.
  files.files = {"en_us\\0333.lco"};
  EXPECT_EQ(locale_ensure_init(), 0);
  EXPECT_NE(client_locale, nullptr);
}

TEST_F(LocaleStartup, SecondCallLoadsNothing) {
  ASSERT_EQ(locale_init(1), 0);
  ASSERT_EQ(locale_init(1), 0);
  EXPECT_EQ(locale_ensure_init(), 0);
  EXPECT_EQ(files.texts.size(), 1u);
}

TEST_F(LocaleStartup, OverlongClientLocaleFailsWithoutTouchingFiles) {
  setenv("CLIENT_LOCALE", std::string(286, 'a').c_str(), 1);
  EXPECT_EQ(locale_init(1), LOCALE_E_CATEGORIES);
  EXPECT_TRUE(files.texts.empty());
}

TEST_F(LocaleStartup, ClientAndDatabaseLocales) {
  struct scenario {
    const char* client;
    const char* db;
    bool conversions;
    const char* db_after;  // DB_LOCALE in the environment afterwards
    strings names;
  };
  const scenario cases[] = {
      {"en_us.utf8", "en_us.819", true, "en_us.819", six("en_US.57372")},
      {"en_US.8859-1", "en_US.819", false, "en_US.819", six("en_US.819")},
      {"en_US.8859-1", nullptr, false, "en_US.819", six("en_US.819")},
      {"en_US.8859-1", "xx_YY.nosuchset", false, "xx_YY.nosuchset", six("en_US.819")},
      {"en_US.8859-1", "en_US.utf8", true, "en_US.utf8", six("en_US.819")},
  };
  for (const scenario& c : cases) {
    SCOPED_TRACE(std::string(c.client) + " / " + (c.db ? c.db : "(unset)"));
    locale_startup_reset();
    conversions.loads.clear();
    setenv("CLIENT_LOCALE", c.client, 1);
    if (c.db)
      setenv("DB_LOCALE", c.db, 1);
    else
      unsetenv("DB_LOCALE");
    ASSERT_EQ(locale_init(1), 0);
    EXPECT_EQ(names(), c.names);
    EXPECT_EQ(env_or_unset("DB_LOCALE"), c.db_after);
    EXPECT_EQ(conv_client_to_db != nullptr, c.conversions);
    EXPECT_EQ(conv_db_to_client != nullptr, c.conversions);
    EXPECT_EQ(conv_client_to_server, nullptr);
    EXPECT_EQ(conv_server_to_client, nullptr);
    if (c.conversions) {
      ASSERT_EQ(conversions.loads.size(), 4u);
      EXPECT_EQ(conversions.loads[0], std::make_pair(c.names[0], std::string(c.db)));
      EXPECT_EQ(conversions.loads[1], std::make_pair(std::string(c.db), c.names[0]));
    }
  }
}

TEST_F(LocaleStartup, ConversionLoadFailures) {
  struct row {
    int32_t error;
    int32_t expected;
  };
  for (row r : {row{8, LOCALE_E_CONVERSION_FILE}, row{3, LOCALE_E_NOMEM}}) {
    locale_startup_reset();
    conversions.fail_with = r.error;
    setenv("CLIENT_LOCALE", "en_us.utf8", 1);
    setenv("DB_LOCALE", "en_us.819", 1);
    EXPECT_EQ(locale_init(1), r.expected);
    EXPECT_EQ(lib_get_locale_status(), r.expected);
    EXPECT_EQ(conv_client_to_db, nullptr);
  }
}

TEST_F(LocaleStartup, CodeSetsThatDifferFail) {
  files.forced_error = 12;
  EXPECT_EQ(locale_init(1), LOCALE_E_CODESETS);
}

TEST_F(LocaleStartup, DbnlsNamesFromTheLcVariables) {
  setenv("DBNLS", "1", 1);
  setenv("LC_CTYPE", "en_US.819", 1);
  setenv("LC_COLLATE", "en_US.8859-1", 1);
  setenv("LC_NUMERIC", "en_US.819", 1);
  setenv("LC_MONETARY", "en_US.819", 1);
  setenv("LC_TIME", "en_US.819", 1);
  ASSERT_EQ(locale_init(1), 0);
  ASSERT_EQ(files.texts.size(), 1u);
  std::string f = "en_us\\0333.lco";
  EXPECT_EQ(files.texts[0], "ZM_CTYPE = " + f + " ; ZM_COLLATE = " + f + " ; ZM_NUMERIC = " + f +
                                " ; ZM_MONETARY = " + f + " ; ZM_TIME = " + f +
                                " ; ZM_MESSAGES = " + f + " ; ");
  EXPECT_EQ(names(), six("en_US.819"));
  // Without CLIENT_LOCALE nothing is written back.
  EXPECT_EQ(env_or_unset("CLIENT_LOCALE"), "<unset>");
  EXPECT_EQ(locale_dbnls_mode, 1);
}

TEST_F(LocaleStartup, DbnlsCategoryWithoutFileRetriesEveryCategoryInTheOsForm) {
  setenv("DBNLS", "2", 1);
  for (const char* v : {"LC_CTYPE", "LC_NUMERIC", "LC_MONETARY", "LC_TIME"})
    setenv(v, "en_US.819", 1);
  setenv("LC_COLLATE", "de_DE.819", 1);
  EXPECT_EQ(locale_init(1), LOCALE_E_CATEGORIES);
  ASSERT_EQ(files.texts.size(), 2u);
  EXPECT_EQ(files.texts[1],
            "ZM_CTYPE = os/en_US.819 ; ZM_COLLATE = os/de_DE.819 ; ZM_NUMERIC = os/en_US.819 ; "
            "ZM_MONETARY = os/en_US.819 ; ZM_TIME = os/en_US.819 ; ZM_MESSAGES = os/en_US.819 ; ");
}

TEST_F(LocaleStartup, DbnlsCategoryThatNamesNoFileIsNotRetried) {
  setenv("DBNLS", "2", 1);
  setenv("LC_CTYPE", "en_US.819", 1);
  setenv("LC_COLLATE", "de_DE.819", 1);
  EXPECT_EQ(locale_init(1), LOCALE_E_CATEGORIES);
  std::string e = "en_us\\0333.lco";
  EXPECT_EQ(files.texts, strings{"ZM_CTYPE = " + e +
                                 " ; ZM_COLLATE = de_de\\0333.lco ; ZM_NUMERIC = os/0 ; "
                                 "ZM_MONETARY = os/0 ; ZM_TIME = os/0 ; ZM_MESSAGES = " +
                                 e + " ; "});
}

TEST_F(LocaleStartup, DbnlsWithoutCtypeNameFails) {
  setenv("DBNLS", "1", 1);
  setenv("LC_COLLATE", "en_US.819", 1);
  EXPECT_EQ(locale_init(1), LOCALE_E_DBNLS_NAME);
  EXPECT_TRUE(files.texts.empty());
}

TEST_F(LocaleStartup, ClientLocaleUnderDbnlsIsWrittenToTheLcVariables) {
  setenv("DBNLS", "1", 1);
  setenv("CLIENT_LOCALE", "en_us.8859-1", 1);
  ASSERT_EQ(locale_init(1), 0);
  for (const char* v : {"LC_CTYPE", "LC_COLLATE", "LC_NUMERIC", "LC_MONETARY", "LC_TIME"})
    EXPECT_EQ(env_or_unset(v), "en_US.819") << v;
  // DBNLS on: DB_LOCALE is not written.
  EXPECT_EQ(env_or_unset("DB_LOCALE"), "<unset>");
}

TEST_F(LocaleStartup, DateFormatFailureFailsTheStartUp) {
  locale_date.formats_init = [] { return lib_set_locale_status(-1212); };
  EXPECT_EQ(locale_init(1), -1212);
  char buf[128];
  EXPECT_EQ(msg_lookup(1202, buf, sizeof buf, nullptr), -1212);
  EXPECT_STREQ(buf, "Date conversion format must contain a month, day, and year component.");
}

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
  EXPECT_EQ(conv_client_to_server, nullptr);

  locale_startup_reset();
  conversions.loads.clear();
  setenv("SERVER_LOCALE", "en_us.utf8", 1);
  ASSERT_EQ(locale_init(2), 0);
  EXPECT_NE(conv_client_to_server, nullptr);
  EXPECT_NE(conv_server_to_client, nullptr);
  ASSERT_EQ(conversions.loads.size(), 2u);
  EXPECT_EQ(conversions.loads[0],
            std::make_pair(std::string("en_US.819"), std::string("en_us.utf8")));
}

TEST_F(LocaleStartup, DatabaseModeSpecifiers) {
  struct scenario {
    const char* db_locale;
    const char* dbcodeset;
    const char* expected_text;  // the text set
  };
  const scenario cases[] = {
      {nullptr, nullptr, "en_us\\0333.lco"},  {"en_us.utf8", nullptr, "en_us\\e01c.lco"},
      {nullptr, "ascii", "en_us\\0333.lco"},  {nullptr, "sjis", "ja_jp\\e006.lco"},
      {nullptr, "nosuch", "en_us\\0333.lco"},
  };
  files.files.insert("ja_jp\\e006.lco");
  for (const scenario& c : cases) {
    SCOPED_TRACE(c.expected_text);
    locale_startup_reset();
    files.texts.clear();
    if (c.db_locale)
      setenv("DB_LOCALE", c.db_locale, 1);
    else
      unsetenv("DB_LOCALE");
    if (c.dbcodeset)
      setenv("DBCODESET", c.dbcodeset, 1);
    else
      unsetenv("DBCODESET");
    ASSERT_EQ(locale_init(4), 0);
    ASSERT_FALSE(files.texts.empty());
    EXPECT_EQ(files.texts[0], c.expected_text);
    EXPECT_EQ(file_locale, client_locale);
    EXPECT_EQ(locale_dbnls_mode, 2);
  }
}

TEST_F(LocaleStartup, DatabaseModeTurnsDbconnect3Into1) {
  setenv("DBCONNECT", "3", 1);
  ASSERT_EQ(locale_init(4), 0);
  EXPECT_EQ(env_or_unset("DBCONNECT"), "1");
}

TEST_F(LocaleStartup, DatabaseModeCategoriesFromTheClientOrTheLcVariables) {
  struct scenario {
    const char* client;
    const char* numeric_file;  // NUMERIC, MONETARY, TIME, MESSAGES file
    const char* other_file;    // MONETARY, TIME, MESSAGES without CLIENT_LOCALE
  };
  const scenario cases[] = {
      {"fr_FR.utf8", "fr_fr\\0333.lco", "fr_fr\\0333.lco"},
      {nullptr, "de_de\\0333.lco", "en_us\\0333.lco"},
  };
  files.files.insert({"fr_fr\\0333.lco", "de_de\\0333.lco"});
  for (const scenario& c : cases) {
    locale_startup_reset();
    files.texts.clear();
    setenv("DBNLS", "1", 1);
    for (const char* v : {"LC_CTYPE", "LC_COLLATE", "LC_MONETARY", "LC_TIME"})
      setenv(v, "en_US.819", 1);
    setenv("LC_NUMERIC", "de_DE.8859-1", 1);
    if (c.client)
      setenv("CLIENT_LOCALE", c.client, 1);
    else
      unsetenv("CLIENT_LOCALE");
    ASSERT_EQ(locale_init(4), 0);
    std::string e = "en_us\\0333.lco", n = c.numeric_file, o = c.other_file;
    EXPECT_EQ(files.texts[0], "ZM_CTYPE = " + e + " ; ZM_COLLATE = " + e + " ; ZM_NUMERIC = " + n +
                                  " ; ZM_MONETARY = " + o + " ; ZM_TIME = " + o +
                                  " ; ZM_MESSAGES = " + o + " ; ");
    EXPECT_EQ(locale_dbnls_mode, 1);
  }
}

TEST(LocaleStatusMapping, Table) {
  struct row {
    int32_t status;
    int32_t expected;
  };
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
  lib_set_locale_status(0);
}

TEST_F(LocaleStartup, LocaleErrorWithoutItsOwnCodeStillFailsWithText) {
  files.forced_error = 0;
  locale_loader.setlocale = [](zm_locale* loc, int32_t, const char*) -> char* {
    loc->error = 55;
    return nullptr;
  };
  EXPECT_EQ(locale_init(1), LOCALE_E_CATEGORIES);
}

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
  EXPECT_EQ(__zm_ext_getenv("QUORVANEDIR"), qvn_getenv("QUORVANEDIR"));
  int32_t word = 7;
  EXPECT_EQ(__zm_ext_errno(&word), &word);

  char no_equals[] = "LANG";
  EXPECT_EQ(__zm_ext_putenv(no_equals), -1);
  char lang[] = "LANG=fr";
  EXPECT_EQ(__zm_ext_putenv(lang), 0);
  EXPECT_EQ(env_or_unset("LANG"), "fr");
  std::string long_name = std::string(80, 'N') + "=v";
  EXPECT_EQ(__zm_ext_putenv(long_name.data()), -1);
  std::string name79 = std::string(79, 'N') + "=v";
  EXPECT_EQ(__zm_ext_putenv(name79.data()), 0);
  unsetenv(std::string(79, 'N').c_str());

  zm_ext_time t;
  std::memset(&t, 0x55, sizeof t);
  ASSERT_EQ(__zm_ext_currtime(&t), 0);
  EXPECT_EQ(t.fraction, 0);
  EXPECT_EQ(t.extra1, 0);
  EXPECT_EQ(t.extra2, 0);
  EXPECT_GE(t.year, 126);
  EXPECT_LE(t.mon, 11);
  zm_ext_date d{};
  ASSERT_EQ(__zm_ext_currdate(&d), 0);
  EXPECT_EQ(d.year, t.year + 1900);
  EXPECT_EQ(d.month, t.mon + 1);
}

TEST_F(LocaleStartup, StartUpFillsTheOsLayersUpcalls) {
  os_test_reset_upcalls();
  ASSERT_EQ(locale_init(1), 0);
  EXPECT_EQ(os_test_upcalls().locale_ensure_init, &locale_ensure_init);
  EXPECT_EQ(os_test_upcalls().file_access, &cs_file_access);
  EXPECT_EQ(os_test_upcalls().file_getc, &cs_file_getc);
}

}  // namespace
