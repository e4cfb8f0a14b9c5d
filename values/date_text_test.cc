/*
 * Reads and writes DATE values under many settings and compares the results with error codes, day
 * numbers and texts given in tables, or with the locale's engine itself. The fixture stops the
 * clock at 2024-06-15 and clears the date variables, so a completed century or a default format
 * depends only on what a test sets. A test that needs another format calls restart before it
 * converts, because the settings are built there. The last two tests undo or break the start of
 * the locale and look at the first conversion after it.
 */
#include <random>

#include "values/date_internal.h"
#include "values/date_testing.h"
#include "values/time_locale.h"
#include "values/values_testing.h"

using namespace date_test;

namespace {

class DateText : public DateTest {};

// A row with expected 0 and year 0 stands for a read that succeeds with the null date.
struct ReadCase {
  const char* text;
  int expected;
  int year, month, day;  // when expected is 0
};

void check_reads(const ReadCase* cases, size_t n, const char* setting) {
  for (size_t i = 0; i < n; ++i) {
    const auto& c = cases[i];
    // Starts at a value that is neither expected day nor null, so a failed read passes only if it
    // really stored DATE_NULL.
    int32_t dn = 99;
    EXPECT_EQ(text_to_date(c.text, &dn), c.expected) << setting << " '" << c.text << "'";
    if (c.expected == 0 && c.year) {
      EXPECT_EQ(dn, day_of(c.year, c.month, c.day)) << c.text;
    } else {
      EXPECT_EQ(dn, DATE_NULL) << c.text;
    }
  }
}

TEST_F(DateText, ReadsUnderMdy4) {
  ASSERT_EQ(restart("DBDATE", "MDY4/"), 0);
  // Rows of digits with two separators or none can be settled by digit_parse. Month names, the
  // single separator of 1225/1999 and the error codes come from field_parse.
  const ReadCase cases[] = {
      {"12/25/1999", 0, 1999, 12, 25},
      {"12251999", 0, 1999, 12, 25},
      {"12-25-1999", 0, 1999, 12, 25},
      {"122599", 0, 2099, 12, 25},  // R: the current century (the clock is 2024)
      {"  1/5/2024  ", 0, 2024, 1, 5},
      {"Dec 25 1999", 0, 1999, 12, 25},
      {"december 25, 1999", 0, 1999, 12, 25},
      {"1225/1999", 0, 1999, 12, 25},
      {"Dec5 1999", 0, 1999, 12, 5},
      {"12/25", DATE_E_YEAR, 0, 0, 0},
      {"12/25/1999 3", DATE_E_BADTEXT, 0, 0, 0},
      {"12/251999", DATE_E_BADTEXT, 0, 0, 0},
      {"", 0, 0, 0, 0},
      {"   ", 0, 0, 0, 0},
      {"2/30/2024", DATE_E_DAY, 0, 0, 0},
      {"4/31/2024", DATE_E_DAY, 0, 0, 0},
      {"13/1/2024", DATE_E_MONTH, 0, 0, 0},
      {"1/1/10000", DATE_E_BADTEXT, 0, 0, 0},
      {"Smarch 5 2024", 0, 2024, 3, 5},  // the month scan skips to a name
      {"nothing", DATE_E_MONTH, 0, 0, 0},
      {"00/00/0000", 0, 0, 0, 0},  // month, day and year 0: the null date
      {"00000000", 0, 0, 0, 0},
      {"00 00 0000", 0, 0, 0, 0},
      {"00/00/00", DATE_E_MONTH, 0, 0, 0},  // the century makes a year
  };
  check_reads(cases, std::size(cases), "MDY4/");
}

TEST_F(DateText, ReadsUnderY4md) {
  ASSERT_EQ(restart("DBDATE", "Y4MD-"), 0);
  // The year takes four digits first, so 991225 is read as 9912 and 25 and then split again.
  // 1999-12 goes the same way, which turns 99 into the month.
  const ReadCase cases[] = {
      {"19991225", 0, 1999, 12, 25},
      {"991225", 0, 2099, 12, 25},  // the greedy year split: 99, 12, 25
      {"1999-12-25", 0, 1999, 12, 25},
      {"1999 dec 25", 0, 1999, 12, 25},
      {"1999-12", DATE_E_MONTH, 0, 0, 0},  // split as 19, 99, 12
  };
  check_reads(cases, std::size(cases), "Y4MD-");
}

TEST_F(DateText, ReadsWithoutAFieldOfTheSettings) {
  ASSERT_EQ(restart("DBDATE", "MY4"), 0);
  // The list of fields ends after the year, so the day stays 0 and gives DATE_E_DAY. In the third
  // row the 25 is a digit left over after the year, hence DATE_E_BADTEXT.
  const ReadCase cases[] = {
      {"12/1999", DATE_E_DAY, 0, 0, 0},
      {"dec 1999", DATE_E_DAY, 0, 0, 0},
      {"12/1999/25", DATE_E_BADTEXT, 0, 0, 0},
      {"", 0, 0, 0, 0},
  };
  check_reads(cases, std::size(cases), "MY4");
  char text[32] = "x";
  EXPECT_EQ(date_to_text(day_of(1999, 12, 25), text, sizeof text), 0);
  EXPECT_STREQ(text, "12/1999/");
}

TEST_F(DateText, ReadsByLocaleFormat) {
  ASSERT_EQ(restart("ZM_DATE", "%d.%m.%Y"), 0);
  // The separator has to match the format here: 25-12-1999 fails, while MDY4/ accepts 12-25-1999.
  const ReadCase cases[] = {
      {"25.12.1999", 0, 1999, 12, 25},
      {"31.04.2024", DATE_E_DAY, 0, 0, 0},
      {"25-12-1999", DATE_E_BADTEXT, 0, 0, 0},
  };
  check_reads(cases, std::size(cases), "ZM_DATE");
}

TEST_F(DateText, CenturyRulesOfTwoDigitYears) {
  ASSERT_EQ(restart("DBDATE", "MDY2/"), 0);
  // The clock stands at 2024-06-15.
  struct Case {
    const char* century;
    const char* text;
    int year;
  } cases[] = {
      {nullptr, "01/02/99", 2099}, {"R", "01/02/30", 2030}, {"P", "06/15/24", 1924},
      {"P", "06/14/24", 2024},     {"F", "06/15/24", 2124}, {"F", "06/16/24", 2024},
      {"C", "01/01/70", 2070},     {"C", "01/01/80", 1980}, {"X", "01/01/80", 2080},
  };
  for (const auto& c : cases) {
    if (c.century)
      setenv("DBCENTURY", c.century, 1);
    else
      unsetenv("DBCENTURY");
    // Starts the thread's date state again so that the DBCENTURY just set counts for this row.
    values_test_reset_date_thread();
    int32_t dn = 0;
    ASSERT_EQ(text_to_date(c.text, &dn), 0) << c.text;
    mdy_date m;
    day_number_to_mdy(dn, &m);
    EXPECT_EQ(m.year, c.year) << (c.century ? c.century : "unset") << " " << c.text;
  }
}

TEST_F(DateText, Writes) {
  struct Case {
    const char* dbdate;
    int year, month, day;
    const char* text;
  } cases[] = {
      {"MDY4/", 1999, 12, 25, "12/25/1999"},
      {"DMY2-", 2005, 3, 7, "07-03-05"},
      {"Y4MD0", 1, 1, 1, "00010101"},
      {"Y2DM.", 9999, 12, 31, "99.31.12"},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(restart("DBDATE", c.dbdate), 0);
    char out[32];
    ASSERT_EQ(date_to_text(day_of(c.year, c.month, c.day), out, sizeof out), 0);
    EXPECT_STREQ(out, c.text);
  }
  char out[32] = "x";
  EXPECT_EQ(date_to_text(DATE_NULL, out, sizeof out), 0);
  EXPECT_STREQ(out, "");
  EXPECT_EQ(date_to_text(DATE_LAST_DAY + 1, out, sizeof out), DATE_E_DAYNUM);
  EXPECT_STREQ(out, "");
  // The text needs 11 bytes with its terminator, so neither the digit form nor the engine can fit
  // it.
  char small[5];
  EXPECT_EQ(date_to_text(day_of(1999, 12, 25), small, sizeof small), DT_E_OUTPUT);
  EXPECT_STREQ(small, "");
  // A long locale format is cut by the output's capacity, never written past it.
  unsetenv("DBDATE");
  ASSERT_EQ(restart("ZM_DATE", std::string(2000, 'x').c_str()), 0);
  char big[64];
  EXPECT_EQ(date_to_text(day_of(1999, 12, 25), big, sizeof big), DT_E_OUTPUT);
}

// The digit forms written without the locale's engine give its text, and
// every other format is left to it: each DBDATE form of the tests and
// ZM_DATE formats near the edges of a digit form, over the first and last
// days, leap days and the turns of centuries.
TEST_F(DateText, DigitFormsWriteWhatTheEngineWrites) {
  const struct {
    const char* variable;
    const char* value;
  } settings[] = {
      {"DBDATE", "MDY4/"},  {"DBDATE", "DMY2-"},  {"DBDATE", "Y4MD0"},
      {"DBDATE", "Y2DM."},  {"DBDATE", "MDY4,"},  {"DBDATE", "Y4DM/"},
      {"DBDATE", "MY4"},    {"DBDATE", "Y4MD-"},  {"DBDATE", "MDY2/"},
      {"DBDATE", "DMY4"},   {"DBDATE", "DMY2."},  {"DBDATE", "MDY4"},
      {"DBDATE", "DMY4/"},  {"DBDATE", "DMY4-"},  {"ZM_DATE", "%d.%m.%iy"},
      {"ZM_DATE", "%Y-%m-%d"}, {"ZM_DATE", "%m%d"}, {"ZM_DATE", "%d//%m,,%y"},
      {"ZM_DATE", "%A %d"}, {"ZM_DATE", "%d %b %Y"}, {"ZM_DATE", "%id/%m"},
      {"ZM_DATE", "%e/%m/%Y"}, {"ZM_DATE", "100%%"}, {"ZM_DATE", "%d/"},
      {"ZM_DATE", "%m/%d/%Y/%y/%m/%d/%Y/%y"}, {"ZM_DATE", "%"},
  };
  const int days[][3] = {{1, 1, 1},      {99, 2, 3},    {100, 3, 1},   {999, 12, 31},
                         {1000, 1, 1},   {1600, 2, 29}, {1899, 12, 31}, {1900, 3, 1},
                         {1999, 9, 9},   {2000, 2, 29}, {2024, 10, 1},  {9999, 12, 31}};
  for (const auto& setting : settings) {
    // A DBDATE left by an earlier row would otherwise still be set while a ZM_DATE format is
    // tested.
    if (std::strcmp(setting.variable, "DBDATE") != 0) unsetenv("DBDATE");
    ASSERT_EQ(restart(setting.variable, setting.value), 0) << setting.value;
    const char* format = nullptr;
    ASSERT_EQ(date_format_get(&format, nullptr, nullptr), 0);
    for (const auto& d : days) {
      zm_tm tm{};
      // The same conversion as in date_to_text: months count from 0 and years from 1900, so year 1
      // is -1899. The weekday is needed for %A.
      tm.mday = d[2];
      tm.month = d[1] - 1;
      tm.year = d[0] - 1900;
      int32_t dn = day_of(d[0], d[1], d[2]);
      tm.wday = weekday_of(dn);
      char engine[64] = "", ours[64] = "";
      int error = 0;
      int expected = 0;
      if (time_format(engine, sizeof engine, format, &tm, &error) == 0 && error != 0) {
        engine[0] = '\0';
        expected = date_map_locale_error(error);
      }
      EXPECT_EQ(date_to_text(dn, ours, sizeof ours), expected) << setting.value << " " << d[0];
      EXPECT_STREQ(ours, engine) << setting.value << " " << d[0];
      // An output just too small, or just large enough, as the engine takes it.
      for (size_t room : {std::strlen(engine), std::strlen(engine) + 1}) {
        if (room == 0) continue;
        char cut[64] = "", engine_cut[64] = "";
        error = 0;
        expected = 0;
        if (time_format(engine_cut, room, format, &tm, &error) == 0 && error != 0) {
          engine_cut[0] = '\0';
          expected = date_map_locale_error(error);
        }
        EXPECT_EQ(date_to_text(dn, cut, static_cast<int>(room)), expected)
            << setting.value << " " << d[0] << " in " << room;
        EXPECT_STREQ(cut, engine_cut) << setting.value << " " << d[0] << " in " << room;
      }
    }
    char null_text[8] = "x";
    EXPECT_EQ(date_to_text(DATE_NULL, null_text, sizeof null_text), 0);
    EXPECT_STREQ(null_text, "");
  }
}

TEST_F(DateText, RoundTripsUnderSeveralForms) {
  std::mt19937 rng(13);
  std::uniform_int_distribution<int32_t> any_day(DATE_FIRST_DAY, DATE_LAST_DAY);
  // Each form has a four-digit year, since two digits would lose the century and the day could not
  // come back. The fixed seed lets a failing day turn up again.
  for (const char* dbdate : {"MDY4/", "DMY4-", "Y4MD.", "Y4DM0", "MDY4,", "DMY4/"}) {
    ASSERT_EQ(restart("DBDATE", dbdate), 0);
    for (int i = 0; i < 2000; ++i) {
      int32_t dn = any_day(rng);
      char text[32];
      ASSERT_EQ(date_to_text(dn, text, sizeof text), 0);
      int32_t back = 0;
      ASSERT_EQ(text_to_date(text, &back), 0) << dbdate << " " << text;
      ASSERT_EQ(back, dn) << dbdate << " " << text;
    }
  }
}

TEST_F(DateText, Masks) {
  struct Case {
    const char* mask;
    const char* text;
    int expected;
    int year, month, day;
  } cases[] = {
      {"yyyy/mm/dd", "2030/06/01", 0, 2030, 6, 1},
      {"dd.mm.yyyy", "01.06.2030", 0, 2030, 6, 1},
      {"mmm dd yyyy", "Jun 01 2030", 0, 2030, 6, 1},
      {"ww dd-mm-yy", "01-06-30", 0, 2030, 6, 1},
      {"yyyy/mm", "2030/06", DATE_E_DBDATE, 0, 0, 0},
      {"yyyy/mm/mm", "2030/06/01", DATE_E_DBDATE, 0, 0, 0},
  };
  for (const auto& c : cases) {
    int32_t dn = 0;
    EXPECT_EQ(text_to_date_mask(&dn, c.mask, c.text), c.expected) << c.mask;
    if (c.expected == 0) {
      EXPECT_EQ(dn, day_of(c.year, c.month, c.day)) << c.mask;
    }
  }
}

// Masks that end in one unmatched character are read up to their terminator
// and no further.
TEST_F(DateText, MaskEndingInOneCharacter) {
  struct Case {
    const char* mask;
    int expected;
  } cases[] = {
      {"a", DATE_E_DBDATE}, {"c", DATE_E_DBDATE}, {"j", DATE_E_DBDATE},
      {"yyyy/mm/dd/", 0},   {"yyyy/mm/ddj", 0},   {"yyyy/mm/ddc1", 0},
  };
  for (const auto& c : cases) {
    // c and j are first letters of the two-character endings, so a comparison that went on after
    // the terminator would touch the unreadable page.
    guarded_text mask(c.mask);
    ASSERT_NE(mask.c_str(), nullptr);
    int32_t dn = 0;
    EXPECT_EQ(text_to_date_mask(&dn, mask.c_str(), c.expected ? "1" : "2030/06/01"), c.expected)
        << c.mask;
  }
}

TEST_F(DateText, FirstUseBeforeStartUpStartsTheLocale) {
  // A conversion before any start-up runs it, which builds the date settings.
  values_test_reset_locale();
  values_test_release_date_formats();
  int32_t dn = 0;
  ASSERT_EQ(text_to_date("12/25/1999", &dn), 0);
  EXPECT_EQ(dn, day_of(1999, 12, 25));
  EXPECT_NE(client_locale, nullptr);
  const char* format = nullptr;
  ASSERT_EQ(date_format_get(&format, nullptr, nullptr), 0);
  EXPECT_STREQ(format, "%m/%d/%iY");
}

TEST_F(DateText, LocaleStartupFailure) {
  // With the start forced to fail, a stored status of 0 has to give LOCALE_E_CREATE and a nonzero
  // one has to come back unchanged.
  values_test_force_locale_status(-1234);
  int32_t dn = 0;
  lib_set_locale_status(0);
  EXPECT_EQ(text_to_date("12/25/1999", &dn), LOCALE_E_CREATE);
  lib_set_locale_status(-1230);
  char out[16];
  EXPECT_EQ(date_to_text(1, out, sizeof out), -1230);
  // TearDown restores neither status, so both are put back here for the tests that follow.
  lib_set_locale_status(0);
  values_test_force_locale_status(0);
}

}  // namespace
