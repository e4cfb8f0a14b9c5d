// The locale start-up against the built installation tree.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/pw_testing.h"
#include "values/locale_files_testing.h"

namespace {

// Latin-1 database text arrives in UTF-8 and goes back unchanged.
void expect_latin1_utf8_round_trip() {
  // The counts include the terminator: the 10 Latin-1 bytes hold two accented letters that take
  // two bytes each in UTF-8, so 10 + 2 + 1 = 13, and the way back gives 10 + 1 = 11.
  char out[32];
  EXPECT_EQ(
      cs_convert_buffer(conv_db_to_client, "na\xefve caf\xe9", nullptr, out, sizeof out, nullptr),
      13);
  EXPECT_STREQ(out, "na\xc3\xafve caf\xc3\xa9");
  char back[32];
  EXPECT_EQ(cs_convert_buffer(conv_client_to_db, out, nullptr, back, sizeof back, nullptr), 11);
  EXPECT_STREQ(back, "na\xefve caf\xe9");
}

class LocaleInstalled : public ::testing::Test {
 protected:
  lctest::saved_environment* env = nullptr;
  void SetUp() override {
    // Clears the record of finished modes. Without it locale_init(1) would return 0 at once for a
    // mode already done, and the test would examine an earlier start-up.
    values_test_reset_locale();
    env = new lctest::saved_environment;
  }
  void TearDown() override {
    // The environment object goes first, so that the restart for later tests does not run while
    // this test's object is still in place.
    delete env;
    values_test_start_locale();
  }
};

// With no CLIENT_LOCALE the default branch loads en_US.819 and writes CLIENT_LOCALE itself.
// DB_LOCALE stays unset because client mode writes it only when the caller supplied a client
// locale.
TEST_F(LocaleInstalled, ClientModeWithoutLocaleVariables) {
  ASSERT_EQ(locale_init(1), 0);
  ASSERT_NE(client_locale, nullptr);
  EXPECT_EQ(client_locale->error, 0);
  for (auto& name : locale_category_names) EXPECT_STREQ(name, "en_US.819");
  EXPECT_STREQ(std::getenv("CLIENT_LOCALE"), "en_US.8859-1");
  EXPECT_EQ(std::getenv("DB_LOCALE"), nullptr);
  // The database name falls back to the client's, so both sides share one code set and no
  // conversion object is needed.
  EXPECT_EQ(conv_client_to_db, nullptr);
  EXPECT_EQ(conv_db_to_client, nullptr);

  // The recorded category names go back to the specifier.
  char spec[LOCALE_NAME_MAX + 1];
  int from_pieces = 0;
  locale_fname_to_spec(client_locale->locale_name[0], spec, &from_pieces);
  EXPECT_STREQ(spec, "en_US.819");
  // 1 means the name was parsed as a locale file name; the fallback, which copies the text after
  // the first slash, would report 0.
  EXPECT_EQ(from_pieces, 1);
}

TEST_F(LocaleInstalled, MissingLocaleFileFailsWithItsText) {
  TempDir temp;
  const char* tmpl = temp.root.c_str();
  const char* q = std::getenv("QUORVANEDIR");
  // Copied because setenv may invalidate the pointer that getenv returned.
  std::string installed = q ? q : "";
  setenv("QUORVANEDIR", tmpl, 1);
  EXPECT_EQ(locale_init(1), LOCALE_E_CATEGORIES);
  EXPECT_EQ(client_locale, nullptr);
  char buf[100];
  // Message -1227 is asked for, but the lookup reports the start-up failure's code and text
  // instead.
  EXPECT_EQ(msg_lookup(-1227, buf, sizeof buf, nullptr), LOCALE_E_CATEGORIES);
  EXPECT_STREQ(buf, "Unable to load locale categories.");
  // Every later entry retries; with the files back it succeeds.
  setenv("QUORVANEDIR", installed.c_str(), 1);
  // No mode is done yet, so this runs locale_init again with the saved mode, which is 1 after a
  // reset.
  EXPECT_EQ(locale_ensure_init(), 0);
  EXPECT_NE(client_locale, nullptr);
}

TEST_F(LocaleInstalled, ClientLocaleSetWritesDbLocale) {
  setenv("CLIENT_LOCALE", "en_US.8859-1", 1);
  ASSERT_EQ(locale_init(1), 0);
  for (auto& name : locale_category_names) EXPECT_STREQ(name, "en_US.819");
  // DB_LOCALE receives the canonical spelling, taken after locale_canonical_names has turned
  // en_US.8859-1 into en_US.819.
  EXPECT_STREQ(std::getenv("DB_LOCALE"), "en_US.819");
  EXPECT_EQ(conv_client_to_db, nullptr);
}

TEST_F(LocaleInstalled, MalformedDbdateFailsTheStartUp) {
  setenv("DBDATE", "Y4X", 1);
  // The date settings start last, after the locale and converters are loaded. Their status -1212
  // matches no group in locale_status_to_error and so comes through unchanged.
  EXPECT_EQ(locale_init(1), -1212);
  char buf[100];
  EXPECT_EQ(msg_lookup(1202, buf, sizeof buf, nullptr), -1212);
  EXPECT_STREQ(buf, "Date conversion format must contain a month, day, and year component.");
  unsetenv("DBDATE");
  // The failed attempt left its locale objects behind; locale_init releases them before trying
  // again, as no mode is done.
  EXPECT_EQ(locale_ensure_init(), 0);
}

TEST_F(LocaleInstalled, CurrentDateHookFollowsTheLibraryClock) {
  ASSERT_EQ(locale_init(1), 0);
  // 2024-02-29 12:00 UTC.
  static const pw_clock_ops leap_day =
      pw_test_clock_with({.now_s = []() -> int64_t { return 1709208000; }});
  // Noon UTC falls on the same calendar day at offsets from -12 hours to just under +12, so the
  // expected date hardly depends on the time zone.
  const pw_clock_ops* saved = pw_test_clock_set(&leap_day);
  zm_ext_date d{};
  EXPECT_EQ(__zm_ext_currdate(&d), 0);
  pw_test_clock_set(saved);
  EXPECT_EQ(d.year, 2024);
  EXPECT_EQ(d.month, 2);
  EXPECT_EQ(d.day, 29);
}

TEST_F(LocaleInstalled, InstalledConversionObjectsConvertLatin1ToUtf8) {
  ASSERT_EQ(locale_init(1), 0);
  // The database name comes first and the client name second. The last two names are equal, so
  // only the client and database pair needs converting.
  ASSERT_EQ(locale_load_converters("en_us.819", "en_us.utf8", "en_us.utf8", "en_us.utf8"), 0);
  ASSERT_NE(conv_client_to_db, nullptr);
  ASSERT_NE(conv_db_to_client, nullptr);
  expect_latin1_utf8_round_trip();
}

// A UTF-8 client on a Latin-1 database: the start-up loads both installed
// conversion objects and database text arrives in the client's code set.
TEST_F(LocaleInstalled, Utf8ClientOnALatin1DatabaseConverts) {
  setenv("CLIENT_LOCALE", "en_us.utf8", 1);
  setenv("DB_LOCALE", "en_us.819", 1);
  ASSERT_EQ(locale_init(1), 0);
  ASSERT_NE(client_locale, nullptr);
  ASSERT_NE(conv_client_to_db, nullptr);
  ASSERT_NE(conv_db_to_client, nullptr);
  expect_latin1_utf8_round_trip();
}

// The code-set names of Linux locale names start the shipped locales.
TEST_F(LocaleInstalled, LinuxSpellingsOfTheCodeSetStart) {
  const struct {
    const char* spec;
    const char* category_name;
  } cases[] = {{"en_US.UTF-8", "en_US.57372"},
               {"en_US.utf-8", "en_US.57372"},
               {"en_US.ISO-8859-1", "en_US.819"},
               {"en_US.iso88591", "en_US.819"}};
  for (const auto& c : cases) {
    // Each case needs a full start-up; mode 1 would otherwise count as done after the first.
    values_test_reset_locale();
    setenv("CLIENT_LOCALE", c.spec, 1);
    // The previous pass wrote DB_LOCALE itself. Left in place, en_US.57372 from the UTF-8 cases
    // would become the database locale of the Latin-1 cases.
    unsetenv("DB_LOCALE");
    ASSERT_EQ(locale_init(1), 0) << c.spec;
    for (auto& name : locale_category_names) EXPECT_STREQ(name, c.category_name) << c.spec;
  }
}

// Month names are lower-cased through wide characters: in a UTF-8 client a
// name with a non-ASCII capital is found in any case.
TEST_F(LocaleInstalled, MonthNamesFoldThroughWideCharacters) {
  setenv("CLIENT_LOCALE", "en_US.utf8", 1);
  setenv("DB_LOCALE", "en_US.utf8", 1);
  setenv("DBDATE", "DMY4", 1);
  ASSERT_EQ(locale_init(1), 0);
  ASSERT_NE(client_locale, nullptr);
  ASSERT_GE(client_locale->mon_count, 3);
  static unsigned char marz[] = "M\xc3\x84RZ\0\0\0";  // "MÄRZ", four zero bytes
  // Months count from 0, so index 2 is March. The original pointer is kept so that the locale has
  // its own name back before TearDown releases it.
  unsigned char* march = client_locale->mon[2];
  client_locale->mon[2] = marz;
  // locale_init already ran this with the original month name, so it has to run again for the
  // replacement to count.
  ASSERT_EQ(date_formats_init(), 0);
  mdy_date m{3, 25, 1999};
  int32_t expected = 0;
  ASSERT_EQ(mdy_to_day_number(&m, &expected), 0);
  // The capital and small letter differ in their second UTF-8 byte, 84 against a4, so folding only
  // ASCII letters would not make the three spellings match.
  for (const char* text : {"25 M\xc3\x84RZ 1999", "25 m\xc3\xa4rz 1999", "25 M\xc3\xa4Rz 1999"}) {
    int32_t day = 0;
    EXPECT_EQ(text_to_date(text, &day), 0) << text;
    EXPECT_EQ(day, expected) << text;
  }
  client_locale->mon[2] = march;
  ASSERT_EQ(date_formats_init(), 0);
}

TEST_F(LocaleInstalled, UnknownClientLocaleFails) {
  setenv("CLIENT_LOCALE", "xx_YY.819", 1);
  EXPECT_EQ(locale_init(1), LOCALE_E_CATEGORIES);
}

TEST_F(LocaleInstalled, MultibyteHelpersOverTheClientLocale) {
  ASSERT_EQ(locale_init(1), 0);
  zm_locale* loc = client_locale;
  EXPECT_EQ(mb_fit_width("abcd", 2, loc), 2);
  EXPECT_EQ(mb_fit_width("ab", 5, loc), 2);
  EXPECT_EQ(mb_fit_width("a\tb", 5, loc), 1);  // a control character has no width
  EXPECT_EQ(mb_char_count(loc, "caf\xe9", 3), 3);
  // The length 10 runs past the text; counting stops at the terminator after 4 characters.
  EXPECT_EQ(mb_char_count(loc, "caf\xe9", 10), 4);
  char out[4] = {};
  int32_t len = 0;
  // The byte e9 must come back as 0xe9, not sign-extended from a negative char.
  EXPECT_EQ(mb_next_char(loc, "\xe9x", out, &len), 0xe9u);
  EXPECT_EQ(len, 1);
  EXPECT_EQ(out[0], '\xe9');
}

}  // namespace
