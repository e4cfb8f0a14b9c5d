/*
 * Checks the time parser through its multibyte and wide entries, with tables of formats, inputs
 * and expected results and with random dates that are formatted and read back. The tables go
 * through run_cases(), which starts each case from the same prefilled record, so it can tell a
 * field the parse set from one it left alone. Round trips go through round_trip(), which compares
 * just the fields the format shows. Two-digit years depend on the current date, so tests that read
 * them fix it first, and the fixture resets it afterwards.
 */
#include <random>

#include "locale/zm_time_testing.h"

using namespace zmtest;

namespace {
class PtimeTest : public locale_test {
 protected:
  void TearDown() override {
    // The current date set by a test is shared state and must not reach the next test.
    _zm_reset_time();
    locale_test::TearDown();
  }
};

// A record the caller fills before parsing; the fields a parse does not set
// keep these values.
zm_tm caller_tm() {
  // The values all differ, so a field that lands in the wrong place shows up. A day of the year of
  // 99 does not fit 15 June, which reveals whether a parse computed it anew.
  zm_tm t{};
  t.fraction = 11;
  t.second = 12;
  t.minute = 13;
  t.hour = 14;
  t.mday = 15;
  t.month = 5;
  t.year = 77;
  t.wday = 3;
  t.yday = 99;
  return t;
}

// One row of a table. With a nonzero error the last three members are ignored; a null field checks
// only how far the parse got.
struct parse_case {
  const char* format;
  const char* input;
  int32_t error;     // 0: succeeds
  int32_t consumed;  // characters read
  int32_t zm_tm::*field;
  int32_t value;
};

std::string describe(const parse_case& c) {
  return std::string("'") + c.format + "' on '" + c.input + "'";
}

void run_cases(zm_locale* loc, const std::vector<parse_case>& cases, int mode = 'R') {
  for (const auto& c : cases) {
    zm_tm t = caller_tm();
    // Cleared so that an error from an earlier row cannot pass for this one's.
    loc->error = 0;
    const unsigned char* in = uc(c.input);
    const unsigned char* end = _zm_mbsptime(loc, in, uc(c.format), &t, mode);
    if (c.error != 0) {
      EXPECT_EQ(end, nullptr) << describe(c);
      EXPECT_EQ(loc->error, c.error) << describe(c);
      // A failed parse must leave every byte of the caller's record as it was, including fields
      // read before the failure.
      zm_tm unchanged = caller_tm();
      EXPECT_EQ(memcmp(&t, &unchanged, sizeof t), 0) << describe(c) << ": the record is kept";
      continue;
    }
    // A fatal check, because the position below needs a valid end. It leaves run_cases(), so the
    // remaining rows of the table are not run.
    ASSERT_NE(end, nullptr) << describe(c) << ": error " << loc->error;
    EXPECT_EQ(end - in, c.consumed) << describe(c);
    if (c.field != nullptr) {
      EXPECT_EQ(t.*c.field, c.value) << describe(c);
    }
  }
}

// For tests that look at several fields. A failed parse is reported but not fatal, and the record
// then comes back with the caller's values.
zm_tm parse(zm_locale* loc, const char* format, const char* input, int mode = 'R') {
  zm_tm t = caller_tm();
  EXPECT_NE(_zm_mbsptime(loc, uc(input), uc(format), &t, mode), nullptr)
      << format << " on " << input << ": error " << loc->error;
  return t;
}
}  // namespace

TEST_F(PtimeTest, FieldsAndErrors) {
  time_locale l;
  // Gives %y a fixed date to work from; under the default mode, "05" then means 1905.
  _zm_set_current_time(15, 6, 1999);
  using T = zm_tm;
  // Some rows show how directives share the input. "%H%M" on "0930" fails because %H takes all
  // four digits and 930 is no hour, while the widths in "%2H%2M" split them into 9 and 30. "%2C%y"
  // on "2005" gives century 20 and year 5, so 105. "%B %m" and "%m %B" show that the later month
  // wins, and "%p" alone keeps the caller's hour of 14.
  run_cases(l.loc, {
                       {"%d %B %Y", "7 march 1999", 0, 12, &T::month, 2},
                       {"%d %B %Y", "7   MARCH 1999", 0, 14, &T::year, 99},
                       {"%d%B", "7 March", 48, 0, nullptr, 0},
                       {"%d-%m", "7 - 3", 0, 5, &T::month, 2},
                       {"%d-%m", "7 - 3", 0, 5, &T::year, 77},
                       {"%d %b", "7 Mar", 0, 5, &T::month, 2},
                       {"%A", "wednesdayX", 0, 9, &T::wday, 3},
                       {"%a", "Wed", 0, 3, &T::wday, 3},
                       {"%B %m", "March 05", 0, 8, &T::month, 4},
                       {"%m %B", "05 March", 0, 8, &T::month, 2},
                       {"%I %p", "12 am", 0, 5, &T::hour, 0},
                       {"%I %p", "12 pm", 0, 5, &T::hour, 12},
                       {"%I %p", "3 PM", 0, 4, &T::hour, 15},
                       {"%I", "12", 0, 2, &T::hour, 12},
                       {"%p", "pm", 0, 2, &T::hour, 14},
                       {"%H%M", "0930", 26, 0, nullptr, 0},
                       {"%2H%2M", "0930", 0, 4, &T::minute, 30},
                       {"%R", "9:05", 0, 4, &T::minute, 5},
                       {"%T", "09:05:07", 0, 8, &T::second, 7},
                       {"%D", "12/31/05", 0, 8, &T::year, 5},
                       {"%j", "001", 0, 3, &T::yday, 0},
                       {"%u", "7", 0, 1, &T::wday, 0},
                       {"%w", "6", 0, 1, &T::wday, 6},
                       {"%2C%y", "2005", 0, 4, &T::year, 105},
                       {"%C", "20", 0, 2, &T::year, 100},
                       {"%Y", "0099", 0, 4, &T::year, 99 - 1900},
                       {"%iY", "99", 0, 2, &T::year, 99},
                       {"%iY", "0099", 0, 4, &T::year, 99 - 1900},
                       {"%iy", "2024", 0, 4, &T::year, 124},
                       {"%F", "5", 0, 1, &T::fraction, 500000},
                       {"%F", "1234567", 0, 7, &T::fraction, 123456},
                       {"%F3", "1234", 0, 3, &T::fraction, 123000},
                       {"%S%iF", "07.25", 0, 5, &T::fraction, 250000},
                       {"%n", " \t\n x", 0, 4, &T::second, 12},
                       {"%n%t", " \t\n x", 46, 0, nullptr, 0},
                       {"%%%d", "%3", 0, 2, &T::mday, 3},
                       {"", "anything", 0, 0, &T::mday, 15},
                       {"%c", "Sun Feb  7 05:04:03 1999", 0, 24, &T::mday, 7},
                       {"%x", "02/07/99", 0, 8, &T::year, 99},
                       {"%r", "05:04:03 PM", 0, 11, &T::hour, 17},
                       {"%X", "05:04:03", 0, 8, &T::hour, 5},
                       {"%4EY%Od", "199907", 0, 6, &T::mday, 7},
                       // Errors.
                       {"%F3", "12", 33, 0, nullptr, 0},
                       {"%F", "x", 33, 0, nullptr, 0},
                       {"%F7", "1", 22, 0, nullptr, 0},
                       {"%iF", "5", 47, 0, nullptr, 0},
                       {"%iF7", ".5", 22, 0, nullptr, 0},
                       {"%S", "x", 34, 0, nullptr, 0},
                       {"%S", "62", 24, 0, nullptr, 0},
                       {"%M", "-1", 35, 0, nullptr, 0},
                       {"%M", "60", 25, 0, nullptr, 0},
                       {"%H", "24", 26, 0, nullptr, 0},
                       {"%I", "0", 26, 0, nullptr, 0},
                       {"%I", "", 36, 0, nullptr, 0},
                       {"%d", "32", 27, 0, nullptr, 0},
                       {"%e", "x", 37, 0, nullptr, 0},
                       {"%a", "Funday", 38, 0, nullptr, 0},
                       {"%u", "8", 28, 0, nullptr, 0},
                       {"%w", "7", 9, 0, nullptr, 0},
                       {"%w", "x", 38, 0, nullptr, 0},
                       {"%j", "367", 29, 0, nullptr, 0},
                       {"%j", "x", 29, 0, nullptr, 0},
                       {"%m", "13", 30, 0, nullptr, 0},
                       {"%m", "x", 40, 0, nullptr, 0},
                       {"%b", "Foo", 48, 0, nullptr, 0},
                       {"%C", "100", 31, 0, nullptr, 0},
                       {"%y", "100", 9, 0, nullptr, 0},
                       {"%Y", "10000", 9, 0, nullptr, 0},
                       {"%Y", "x", 41, 0, nullptr, 0},
                       {"%iY", "x", 41, 0, nullptr, 0},
                       {"%p", "xm", 46, 0, nullptr, 0},
                       {"%d/%m", "7-3", 46, 0, nullptr, 0},
                       {"%n", "x", 46, 0, nullptr, 0},
                       {"%%", "x", 22, 0, nullptr, 0},
                       {"%Q", "1", 22, 0, nullptr, 0},
                       {"%iq", "1", 22, 0, nullptr, 0},
                       {"%Ez", "1", 22, 0, nullptr, 0},
                       {"%", "1", 22, 0, nullptr, 0},
                       {"%.%d", "1", 45, 0, nullptr, 0},
                       {"%.*d", "1", 22, 0, nullptr, 0},
                       {"%1$d", "1", 9, 0, nullptr, 0},
                   });
}

// The same two-digit year under each mode, seen from June 1999: R and P place 05 in 1905, C and F
// in 2005.
TEST_F(PtimeTest, CenturyModes) {
  time_locale l;
  _zm_set_current_time(15, 6, 1999);
  EXPECT_EQ(parse(l.loc, "%m/%d/%y", "12/31/05", 'R').year, 5);
  EXPECT_EQ(parse(l.loc, "%m/%d/%y", "12/31/05", 'C').year, 105);
  EXPECT_EQ(parse(l.loc, "%m/%d/%y", "12/31/05", 'F').year, 105);
  EXPECT_EQ(parse(l.loc, "%m/%d/%y", "12/31/05", 'P').year, 5);
  // Two digits for %iY go through the century rule as %y does.
  EXPECT_EQ(parse(l.loc, "%iY", "99", 'C').year, 99);
}

TEST_F(PtimeTest, DateCompletionAndChecks) {
  time_locale l;
  using T = zm_tm;
  // 7 February 1999 is a Sunday and day 31 + 7 - 1 = 37 counted from 0, so "Mon" is refused. 29
  // February exists in 2000 but not in 1900, which is no leap year. "31/02" without a year passes,
  // since the date is checked only when complete, and the weekday stays at the caller's 3. A day
  // of the year of 100 is kept as 99 although the date gives 37.
  run_cases(l.loc, {
                       {"%a %d/%m/%Y", "Mon 07/02/1999", 38, 0, nullptr, 0},
                       {"%a %d/%m/%Y", "Sun 07/02/1999", 0, 14, &T::wday, 0},
                       {"%d/%m/%Y", "07/02/1999", 0, 10, &T::wday, 0},
                       {"%d/%m/%Y", "07/02/1999", 0, 10, &T::yday, 37},
                       {"%d/%m/%Y", "01/01/1999", 0, 10, &T::yday, 0},
                       {"%d/%m/%Y", "31/12/2000", 0, 10, &T::yday, 365},
                       {"%d/%m/%Y", "31/02/1999", 37, 0, nullptr, 0},
                       {"%d/%m/%Y", "29/02/2000", 0, 10, &T::mday, 29},
                       {"%d/%m/%Y", "29/02/1900", 37, 0, nullptr, 0},
                       {"%d/%m/%Y", "01/01/0000", 31, 0, nullptr, 0},
                       {"%d/%m", "31/02", 0, 5, &T::year, 77},
                       {"%d/%m", "31/02", 0, 5, &T::wday, 3},
                       {"%d/%m/%Y %j", "07/02/1999 100", 0, 14, &T::yday, 99},
                       {"%H:%M", "23:59", 0, 5, &T::mday, 15},
                   });
}

TEST_F(PtimeTest, EmptyFormatAndNulls) {
  time_locale l;
  zm_tm t = caller_tm();
  const unsigned char* in = uc("12:00");
  // An empty format succeeds, reads nothing and returns the start of the input.
  EXPECT_EQ(_zm_mbsptime(l.loc, in, uc(""), &t, 'R'), in);
  zm_tm unchanged = caller_tm();
  EXPECT_EQ(memcmp(&t, &unchanged, sizeof t), 0);
  l.loc->error = 0;
  // The multibyte entry tests for a null format itself, while the wide one leaves it to the
  // engine. Both must report the same number.
  EXPECT_EQ(_zm_mbsptime(l.loc, in, nullptr, &t, 'R'), nullptr);
  EXPECT_EQ(l.loc->error, 15);
  l.loc->error = 0;
  EXPECT_EQ(_zm_wcsptime(l.loc, wc(U"1"), nullptr, &t, 'R'), nullptr);
  EXPECT_EQ(l.loc->error, 15);
}

TEST_F(PtimeTest, LongInputs) {
  time_locale l;
  // Without a width there is no limit on the blanks before a number, and the returned position
  // must count them all.
  std::string input(300, ' ');
  input += "1999";
  std::string format = "%Y";
  zm_tm t = caller_tm();
  const unsigned char* in = uc(input.c_str());
  EXPECT_EQ(_zm_mbsptime(l.loc, in, uc(format.c_str()), &t, 'R'), in + input.size());
  EXPECT_EQ(t.year, 99);
}

TEST_F(PtimeTest, EraNamesYearsAndFormats) {
  time_locale l(era_settings());
  using T = zm_tm;
  // An era year counts from the era's first: Heisei 11 is 1989 + 10 = 1999, stored as 99. "Heisei"
  // with a month and day but no number is year 1, while "Heisei 11" without them leaves the
  // caller's 77. Showa 63 in early January is already 1989, because that era's years turn in
  // December. Showa 70 lies past the end of the era and fails with 42.
  run_cases(l.loc, {
                       {"%Ex", "Heisei11/02/07", 0, 14, &T::year, 99},
                       {"%Ex", "heisei11/02/07", 0, 14, &T::month, 1},
                       {"%Ex", "Showa63/01/07", 0, 13, &T::year, 89},
                       {"%Ex", "T.08/05/01", 0, 10, &T::year, 20},
                       {"%EC%Ey/%m/%d", "Heisei1/01/08", 0, 13, &T::year, 89},
                       {"%EC/%m/%d", "Heisei/03/01", 0, 12, &T::year, 89},
                       {"%Ec", "Heisei11/02/07 13:05", 0, 20, &T::hour, 13},
                       {"%EC %Ey", "Heisei 11", 0, 9, &T::year, 77},
                       {"%Ex", "Meiji11/02/07", 42, 0, nullptr, 0},
                       {"%EC", "Meiji", 42, 0, nullptr, 0},
                       {"%Ey", "x", 41, 0, nullptr, 0},
                       {"%Ex", "Heisei99/02/07", 0, 14, &T::year, 2087 - 1900},
                       {"%Ex", "Showa70/01/01", 42, 0, nullptr, 0},
                   });
}

TEST_F(PtimeTest, AlternativeDigits) {
  time_locale l(alt_digit_settings());
  _zm_set_current_time(15, 6, 1999);
  using T = zm_tm;
  // Digit names combine by place: "eenvier" is 1 * 10 + 4 = 14, and "tweevier" is 24, too large
  // for an hour. A width counts digits, not letters, so "%2Od" on "eentweedrie" stops after two
  // names with 12. "%.3Od" asks for three digits and finds two.
  run_cases(l.loc, {
                       {"%Om", "nuldrie", 0, 7, &T::month, 2},
                       {"%Od", " zeven", 0, 6, &T::mday, 7},
                       {"%Oy", "nulvijf", 0, 7, &T::year, 5},
                       {"%OH:%OM:%OS", "eenvier:vijf:negen", 0, 18, &T::hour, 14},
                       {"%OI %p", "twee pm", 0, 7, &T::hour, 14},
                       {"%Ow", "zes", 0, 3, &T::wday, 6},
                       {"%2Od", "eentweedrie", 0, 7, &T::mday, 12},
                       {"%.3Od", "eentwee", 37, 0, nullptr, 0},
                       {"%Od", "x", 37, 0, nullptr, 0},
                       {"%OH", "tweevier", 26, 0, nullptr, 0},
                       {"%Om", "eendrie", 30, 0, nullptr, 0},
                       {"%Oq", "een", 22, 0, nullptr, 0},
                   });
}

TEST_F(PtimeTest, EraFormatsTriedInOrder) {
  time_settings s = era_settings();
  // The first era's format has a hyphen and the second's has not. On "Showa5" the first one reads
  // the name but then misses the hyphen, so its result must be dropped before the second is tried.
  s.eras = {"+:1:1989/01/08:+*:Heisei:H:%EC-%Ey", "+:1:1926/12/25:1989/01/07:Showa:S:%EC%Ey"};
  time_locale l(s);
  zm_tm t = parse(l.loc, "%EY/%m/%d", "Showa5/03/01");
  // The first year of Showa runs from 25 December 1926, so its fifth begins in December 1930 and
  // March falls in 1931.
  EXPECT_EQ(t.year + 1900, 1931) << "Showa 5 from its anniversary in December";
  t = parse(l.loc, "%EY/%m/%d", "Heisei-5/03/01");
  EXPECT_EQ(t.year + 1900, 1993);
}

TEST_F(PtimeTest, HebrewFormatsNeedAMonth) {
  time_settings s;
  s.calendar = "hebrew";
  // Fourteen names, with both forms of the leap month at the end, so a month's index is not always
  // its place in the year.
  s.mon = s.abmon = {"Tishri", "Heshvan", "Kislev", "Tevet", "Shevat", "Adar",  "Nisan",
                     "Iyar",   "Sivan",   "Tammuz", "Av",    "Elul",   "AdarI", "AdarII"};
  time_locale l(s);
  zm_tm t = caller_tm();
  // A day and a year cannot be converted to a Gregorian date without the month, so the parse
  // fails.
  EXPECT_EQ(_zm_mbsptime(l.loc, uc("23/5760"), uc("%d/%Y"), &t, 'R'), nullptr);
  // 23 Tevet 5760 is 1 January 2000. The record comes back in the Gregorian calendar although the
  // input was not.
  zm_tm g = parse(l.loc, "%d %B %Y", "23 Tevet 5760");
  EXPECT_EQ(g.year + 1900, 2000);
  EXPECT_EQ(g.month, 0);
  EXPECT_EQ(g.mday, 1);
}

namespace {
// Formats random dates by a format and reads them back; the fields the
// format shows come back unchanged.
void round_trip(zm_locale* loc, const std::string& format, int min_year, int max_year,
                const std::string& name) {
  // A locale may lack a format; text_of() turns that into an empty string, which is skipped here.
  if (format.empty()) return;
  // Looks for directives by plain substring search, so the lists must name each spelling, modifier
  // included.
  auto has = [&](std::initializer_list<const char*> list) {
    for (const char* f : list)
      if (format.find(f) != std::string::npos) return true;
    return false;
  };
  bool date =
      has({"%x", "%c", "%D", "%d", "%e", "%Y", "%iY", "%Ex", "%Ec", "%EY", "%Od", "%Oe", "%Ey"});
  // Dates read by era are not checked against a full year, so their weekday and day of the year
  // are not filled in and cannot be compared.
  bool era = has({"%E"});
  bool time = has({"%X", "%c", "%T", "%R", "%r", "%H", "%OH", "%Ec"});
  bool seconds = has({"%X", "%c", "%T", "%S", "%r", "%OS"});
  // A fixed seed gives the same dates on every run, so a failure can be repeated.
  std::mt19937 rng(5);
  for (int i = 0; i < 2000; ++i) {
    int year = min_year + static_cast<int>(rng() % static_cast<unsigned>(max_year - min_year + 1));
    int month = 1 + static_cast<int>(rng() % 12);
    int day = 1 + static_cast<int>(rng() % 31);
    static const int lengths[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The table has 29 for February, and the comparison takes one off in a common year: a 31 drawn
    // for February 1999 becomes 28.
    day = std::min(day, lengths[month - 1] - (month == 2 && !zm_is_leap_year(year)));
    zm_tm in = make_tm(year, month, day, static_cast<int>(rng() % 24), static_cast<int>(rng() % 60),
                       static_cast<int>(rng() % 60));
    std::string text = mbs_format(loc, format, in);
    ASSERT_EQ(text.find('<'), std::string::npos) << name << " " << format << ": " << text;
    // Starts from 1 January 1970, so that the day is valid even if the format does not set it.
    zm_tm out{};
    out.mday = 1;
    out.year = 70;
    const unsigned char* end = _zm_mbsptime(loc, uc(text.c_str()), uc(format.c_str()), &out, 'C');
    ASSERT_NE(end, nullptr) << name << " " << format << " on '" << text << "': " << loc->error;
    // The parse must use up the whole text, not just a part that happens to fit.
    EXPECT_EQ(*end, 0) << text;
    if (date) {
      EXPECT_EQ(out.year, in.year) << text;
      EXPECT_EQ(out.month, in.month) << text;
      EXPECT_EQ(out.mday, in.mday) << text;
      // These two come from the parsed date, or from the text where the format shows them.
      if (!era) {
        EXPECT_EQ(out.wday, in.wday) << text;
        EXPECT_EQ(out.yday, in.yday) << text;
      }
    }
    if (time) {
      EXPECT_EQ(out.hour, in.hour) << text;
      EXPECT_EQ(out.minute, in.minute) << text;
    }
    if (seconds) {
      EXPECT_EQ(out.second, in.second) << text;
    }
  }
}

std::string text_of(const unsigned char* s) {
  return s != nullptr ? reinterpret_cast<const char*>(s) : "";
}
}  // namespace

TEST_F(PtimeTest, ShippedLocaleFormatsRoundTrip) {
  // An empty list would let the loop pass without testing anything, hence the fatal check that
  // follows.
  std::vector<std::string> files = shipped_locale_files();
  ASSERT_FALSE(files.empty()) << "the shipped locales are in the build tree";
  _zm_set_current_time(1, 1, 2000);
  for (const auto& path : files) {
    zm_locale* loc = read_locale_file(path);
    for (const unsigned char* f : {loc->d_fmt, loc->t_fmt, loc->d_t_fmt}) {
      std::string format = text_of(f);
      // A two-digit year can be read back only if the century rule finds the right century, so
      // such formats stay within 49 years of the current date, set to 2000 above. Others cover
      // years 1 to 9999.
      bool two_digit = format.find("%y") != std::string::npos;
      round_trip(loc, format, two_digit ? 1951 : 1, two_digit ? 2049 : 9999, path);
      round_trip(loc, "%x %X", two_digit ? 1951 : 1, two_digit ? 2049 : 9999, path);
    }
    zm_locale_free(loc);
  }
}

TEST_F(PtimeTest, MultibyteNamesAndPositions) {
  zm_locale* loc = make_utf8_time_locale();
  zm_tm t = caller_tm();
  // The accented letter takes two bytes, so the 14 characters up to the end of the year make 15
  // bytes.
  const char* text = "7 F\xC3\xA9vrier 1999 rest";
  const unsigned char* end = _zm_mbsptime(loc, uc(text), uc("%d %B %Y"), &t, 'R');
  ASSERT_NE(end, nullptr) << loc->error;
  EXPECT_EQ(end - uc(text), 15) << "bytes up to the last character read";
  EXPECT_EQ(t.month, 1);
  EXPECT_EQ(t.year, 99);
  // The half day comes before the hour here. The order does not matter, since the two are joined
  // only after the whole format has been read. The name's first letter is two bytes, which gives 5
  // bytes for 4 characters.
  EXPECT_EQ(_zm_mbsptime(loc, uc("\xC3\xA0m 3"), uc("%p %I"), &t, 'R') - uc("\xC3\xA0m 3"), 5);
  EXPECT_EQ(t.hour, 3);
  zm_locale_free(loc);
}

TEST_F(PtimeTest, FixtureFormatsRoundTrip) {
  _zm_set_current_time(1, 1, 2000);
  time_locale plain;
  // The last format also shows the day of the year, so the value read must agree with the one that
  // went in.
  for (const char* f : {"%x", "%X", "%c", "%x %r", "%D %T", "%A %d %B %Y", "%j %Y %d.%m"})
    round_trip(plain.loc, f, 1951, 2049, "fixture");
  time_locale eras(era_settings());
  // The third format puts the era year before the day and month, which works because the year is
  // worked out only after the parse.
  for (const char* f : {"%Ex", "%Ec", "%EC %Ey %d %m"}) round_trip(eras.loc, f, 1913, 2100, "eras");
  zm_locale* utf8 = make_utf8_time_locale();
  for (const char* f : {"%x", "%c", "%a %d %b %Y %p %I"}) round_trip(utf8, f, 1, 9999, "utf8");
  zm_locale_free(utf8);
  time_locale alt(alt_digit_settings());
  // %C reads ordinary digits and %Oy digit names, so the century needs no width here: the first
  // letter of a name ends it.
  for (const char* f : {"%Od/%Om/%C%Oy %OH:%OM:%OS", "%Oe %B %Y"})
    round_trip(alt.loc, f, 1951, 2049, "alternative digits");
}
