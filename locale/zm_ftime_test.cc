/*
 * Checks formatting, measuring and name list copies against fixture locales, through the wide and
 * multibyte entries. Table tests pass formats, dates and expected texts to run_cases, where an
 * expected failure is the error number in angle brackets. Other tests call the entries directly to
 * look at buffer sizes, return values and allocations. A randomized test holds the measure of a
 * format against the length really written. Errors stay in the locale between calls, so they are
 * cleared first wherever an old one could be mistaken for a new one.
 */
#include <random>

#include "locale/zm_time_testing.h"

using namespace zmtest;

namespace {
class FtimeTest : public locale_test {};

// The error number is read only when expect is null; rows that expect a text carry 0 there.
struct format_case {
  const char* format;
  zm_tm tm;
  const char* expect;  // null: fails with error
  int32_t error;
};

void run_cases(zm_locale* loc, const std::vector<format_case>& cases) {
  for (const auto& c : cases) {
    loc->error = 0;
    std::string got = mbs_format(loc, c.format, c.tm);
    if (c.expect != nullptr)
      EXPECT_EQ(got, c.expect) << c.format;
    else
      EXPECT_EQ(got, "<" + std::to_string(c.error) + ">") << c.format;
  }
}

// Takes the date by value, so the caller's base date stays as it was. Only the named field
// changes: weekday and day of the year are not recomputed, which lets a case break one field
// alone.
zm_tm with(zm_tm t, int32_t zm_tm::*field, int32_t v) {
  t.*field = v;
  return t;
}
}  // namespace

// The blank of %e belongs to the value, so %-3e gives " 7 " with one more blank on the right,
// while a precision of 2 gives "07". A width on a composite applies to each number in it: %3D
// gives " 02/ 07/ 99". The E and O forms fall back to the plain ones, as this locale has neither
// eras nor alternative digits.
TEST_F(FtimeTest, PlainConversions) {
  time_locale l;
  const zm_tm d = make_tm(1999, 2, 7, 5, 4, 3);  // a Sunday
  // Two weekdays tell %u from %w: Sunday is 7 for one and 0 for the other, while Monday is 1 for
  // both.
  const zm_tm t = make_tm(1999, 2, 8, 9, 5, 3);  // a Monday
  run_cases(l.loc,
            {
                {"%Y-%m-%d %H:%M:%S", d, "1999-02-07 05:04:03", 0},
                {"%e|%3e|%.2e|%-3e|", d, " 7|  7|07| 7 |", 0},
                {"%e", make_tm(1999, 2, 17), "17", 0},
                {"%R %T", t, "09:05 09:05:03", 0},
                {"%u %w %u %w", d, "7 0 7 0", 0},
                {"%u %w", t, "1 1", 0},
                {"%I", with(d, &zm_tm::hour, 0), "12", 0},
                {"%I", with(d, &zm_tm::hour, 13), "01", 0},
                {"%p %p", with(d, &zm_tm::hour, 12), "PM PM", 0},
                {"%p", with(d, &zm_tm::hour, 11), "AM", 0},
                {"[%-10A][%10A][%.3B][%010a]", d, "[Sunday    ][    Sunday][Feb][0000000Sun]", 0},
                {"%D|%3D", d, "02/07/99| 02/ 07/ 99", 0},
                {"%C %g %y %j %a %b %h %B %%", d, "19 19 99 038 Sun Feb Feb February %", 0},
                {"%n%t", d, "\n\t", 0},
                {"%c", d, "Sun Feb  7 05:04:03 1999", 0},
                {"%x|%X|%r", d, "02/07/99|05:04:03|05:04:03 AM", 0},
                {"%iY %iy %5Y %-6Y|", d, "1999 99  1999 1999  |", 0},
                {"%Y", make_tm(5, 1, 1), "0005", 0},
                {"%j", make_tm(2000, 12, 31), "366", 0},
                {"%EY %Ey %Od %Om", d, "1999 99 07 02", 0},
                {"% #'+*d", d, "07", 0},
            });
}

// The fraction is a count of millionths, read as six digits: 5000 is 005000, so %F3 gives "005".
// The digit after F cuts from the right, but a precision above six adds zeros there, as in
// "12345600". A width pads the text after the cut, so %06F2 turns "12" into "000012". Values
// outside 0 to 999999 fail with 23.
TEST_F(FtimeTest, FractionDigits) {
  time_locale l;
  zm_tm t = make_tm(1999, 2, 7, 5, 4, 3, 123456);
  run_cases(l.loc, {
                       {"%F3", t, "123", 0},
                       {"%F3", with(t, &zm_tm::fraction, 5000), "005", 0},
                       {"%F", with(t, &zm_tm::fraction, 0), "000000", 0},
                       {"%iF", t, ".12", 0},
                       {"%iF5", t, ".12345", 0},
                       {"%F0|", t, "|", 0},
                       {"%.8F", t, "12345600", 0},
                       {"%-6F3|%6F3|%06F2", t, "123   |   123|000012", 0},
                       {"%F9", t, nullptr, 22},
                       {"%iF6", t, nullptr, 22},
                       {"%F", with(t, &zm_tm::fraction, 1000000), nullptr, 23},
                       {"%F", with(t, &zm_tm::fraction, -1), nullptr, 23},
                   });
}

// Months count from 0 and years from 1900, so month 12 and year 8100, which is 10000, are out of
// range. Second 61 is still accepted. %y takes a year that %C refuses: -1905 is year -5 and gives
// "05". Where several fields are bad, the expected number shows which check comes first: the
// seconds for %T and the month for %D.
TEST_F(FtimeTest, RangeChecksAndFailures) {
  time_locale l;
  zm_tm d = make_tm(1999, 2, 7, 5, 4, 3);
  run_cases(l.loc, {
                       {"%d", with(d, &zm_tm::mday, 0), nullptr, 27},
                       {"%d", with(d, &zm_tm::mday, 100), nullptr, 27},
                       {"%m", with(d, &zm_tm::month, 12), nullptr, 30},
                       {"%B", with(d, &zm_tm::month, -1), nullptr, 30},
                       {"%H", with(d, &zm_tm::hour, 24), nullptr, 26},
                       {"%p", with(d, &zm_tm::hour, -1), nullptr, 26},
                       {"%M", with(d, &zm_tm::minute, 60), nullptr, 25},
                       {"%S", with(d, &zm_tm::second, 62), nullptr, 24},
                       {"%S", with(d, &zm_tm::second, 61), "61", 0},
                       {"%a", with(d, &zm_tm::wday, 7), nullptr, 28},
                       {"%u", with(d, &zm_tm::wday, -1), nullptr, 28},
                       {"%j", with(d, &zm_tm::yday, 366), nullptr, 29},
                       {"%Y", with(d, &zm_tm::year, 8100), nullptr, 31},
                       {"%C", with(d, &zm_tm::year, -1901), nullptr, 31},
                       {"%y", with(d, &zm_tm::year, -1905), "05", 0},
                       {"%T", make_tm(1999, 1, 1, 24, 60, 62), nullptr, 24},
                       {"%D", with(with(d, &zm_tm::mday, 0), &zm_tm::month, 12), nullptr, 30},
                       {"%Q", d, nullptr, 22},
                       {"abc%", d, nullptr, 22},
                       {"%iQ", d, nullptr, 22},
                       {"%.%d", d, nullptr, 45},
                       {"%2$d", d, nullptr, 9},
                       {"%.*d", d, nullptr, 22},
                   });
}

TEST_F(FtimeTest, CapacityAndTerminator) {
  time_locale l;
  zm_tm d = make_tm(1999, 2, 7);
  const std::u32string f = U"%Y-%m-%d";
  zm_wchar out[16];
  // The size includes the terminator while the result does not: ten characters fail with size 10
  // and return 10 with size 11.
  EXPECT_EQ(_zm_wcsftime(l.loc, out, 10, wc(f), &d), 0);
  EXPECT_EQ(l.loc->error, 14);
  EXPECT_EQ(_zm_wcsftime(l.loc, out, 11, wc(f), &d), 10);
  EXPECT_EQ(narrow(out), "1999-02-07");
  EXPECT_EQ(_zm_wcsftime(l.loc, out, 5, wc(U"ab"), &d), 2);
  EXPECT_EQ(_zm_wcsftime(l.loc, out, 2, wc(U"ab"), &d), 0);
  EXPECT_EQ(l.loc->error, 14);
  // The error depends on where the room ends. Literal text without space for its terminator gives
  // 14 above, but here the four digits of the year do not fit in 3.
  EXPECT_EQ(_zm_wcsftime(l.loc, out, 3, wc(U"%Y"), &d), 0);
  EXPECT_EQ(l.loc->error, 41) << "a year that does not fit";

  unsigned char mb[16];
  // Filled with a nonzero byte so that a zero in front can only come from the call.
  memset(mb, 'x', sizeof mb);
  EXPECT_EQ(_zm_mbsftime(l.loc, mb, 10, uc("%Y-%m-%d"), &d), 0);
  EXPECT_EQ(l.loc->error, 14);
  EXPECT_EQ(mb[0], 0) << "an empty text, not stale bytes";
  memset(mb, 'x', sizeof mb);
  // An empty format returns 0 just as a failure does, so the text itself has to be checked too.
  EXPECT_EQ(_zm_mbsftime(l.loc, mb, 16, uc(""), &d), 0);
  EXPECT_EQ(mb[0], 0);
  EXPECT_EQ(_zm_mbsftime(l.loc, mb, 11, uc("%Y-%m-%d"), &d), 10);
  EXPECT_STREQ(reinterpret_cast<char*>(mb), "1999-02-07");

  // The two entries differ on a null format: the wide one sets error 15, the multibyte one returns
  // 0 and leaves the error alone. Clearing it before each call makes that visible.
  l.loc->error = 0;
  EXPECT_EQ(_zm_wcsftime(l.loc, out, 16, nullptr, &d), 0);
  EXPECT_EQ(l.loc->error, 15);
  l.loc->error = 0;
  EXPECT_EQ(_zm_mbsftime(l.loc, mb, 16, nullptr, &d), 0);
  EXPECT_EQ(l.loc->error, 0);
}

TEST_F(FtimeTest, LongFormatsUseAllocatedBuffers) {
  alloc_counter::install();
  time_locale l;
  zm_tm d = make_tm(1999, 2, 7);
  std::string format, expect;
  // Sixty times "%Y " is a format of 180 characters and a result of 300, which fits in the 400
  // bytes with its terminator.
  for (int i = 0; i < 60; ++i) format += "%Y ", expect += "1999 ";
  std::vector<unsigned char> out(400);
  EXPECT_EQ(_zm_mbsftime(l.loc, out.data(), 400, uc(format.c_str()), &d),
            static_cast<int32_t>(expect.size()));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out.data())), expect);
  // Makes the next allocation fail, counted from those made so far. The same call that has just
  // succeeded must then return 0.
  alloc_counter::fail_at = alloc_counter::allocations + 1;
  EXPECT_EQ(_zm_mbsftime(l.loc, out.data(), 400, uc(format.c_str()), &d), 0);
  // Put back so that later allocations are not made to fail.
  alloc_counter::fail_at = -1;
}

// The date format contains %x, which stands for the date format again. Formatting has to end with
// an error instead of expanding without end, and measuring has to end as well.
TEST_F(FtimeTest, SelfNamingFormatFails) {
  time_settings s;
  s.d_fmt = "%m %x";
  time_locale l(s);
  zm_tm d = make_tm(1999, 2, 7);
  EXPECT_EQ(mbs_format(l.loc, "%x", d), "<22>");
  EXPECT_GE(_zm_mbsfmtexpand(l.loc, 1, uc("%x")), 0);
}

// Era years turn on the day the era began, not on 1 January: 7 January 1990 is still year 01 and
// the next day is 02. By that count 7 February 1999 is in year 11. A date before the first era
// fails with 9, and %Oy stays numeric because this locale has no alternative digits.
TEST_F(FtimeTest, Eras) {
  time_locale l(era_settings());
  zm_tm d = make_tm(1999, 2, 7, 13, 5);
  run_cases(l.loc, {
                       {"%EC|%Eg|%Ey|%EY", d, "Heisei|H|11|Heisei11", 0},
                       {"%Ex", d, "Heisei11/02/07", 0},
                       {"%Ec", d, "Heisei11/02/07 13:05", 0},
                       {"%EX", d, "13:05", 0},
                       {"%Ey", make_tm(1990, 1, 7), "01", 0},
                       {"%Ey", make_tm(1990, 1, 8), "02", 0},
                       {"%EY", make_tm(1989, 1, 7), "Showa63", 0},
                       {"%EY", make_tm(1920, 5, 1), "T.08", 0},
                       {"%-8EC|%.2EC", d, "Heisei  |He", 0},
                       {"%Oy", d, "99", 0},
                       {"%EC", make_tm(1900, 1, 1), nullptr, 9},
                       {"%EY", make_tm(1900, 1, 1), nullptr, 9},
                       {"%Ez", d, nullptr, 22},
                   });
}

// Each digit is written as a word, so month 3 is "nul" and "drie", and a precision of 1 drops the
// leading "nul". Inside %OR and %OT minutes and seconds are not padded, unlike %OM alone. The zero
// flag adds whole "nul" words while they fit and fills the rest with blanks: for %012.1Od, "zeven"
// grows from 5 to 11 characters and gets one blank. For %010Od, "nulzeven" has 8, another word
// would make 11, so two blanks are used.
TEST_F(FtimeTest, AlternativeDigits) {
  time_locale l(alt_digit_settings());
  zm_tm d = make_tm(1905, 3, 7, 14, 5, 9);
  run_cases(l.loc, {
                       {"%Om", d, "nuldrie", 0},
                       {"%.1Om", d, "drie", 0},
                       {"%Oy", d, "nulvijf", 0},
                       {"%OC", d, "eennegen", 0},
                       {"%OH:%OM", d, "eenvier:nulvijf", 0},
                       {"%OR|%OT", d, "eenvier:vijf|eenvier:vijf:negen", 0},
                       {"%Oe", d, " zeven", 0},
                       {"%Ou %Ow", d, "nultwee nultwee", 0},
                       {"%10Od|%-10Od|%010Od", d, "  nulzeven|nulzeven  |  nulzeven", 0},
                       {"%012.1Od", d, " nulnulzeven", 0},
                       {"%Oj", d, "nulzeszes", 0},
                       {"%Oq", d, nullptr, 22},
                       {"%Od", with(d, &zm_tm::mday, 0), nullptr, 27},
                   });
}

TEST_F(FtimeTest, HebrewDatesShowTheConvertedDate) {
  time_settings s;
  s.calendar = "hebrew";
  // The two Adar names of a leap year stand after the twelve regular months. Full and short names
  // share one list, whose longest entry is "Heshvan" with 7 characters.
  s.mon = s.abmon = {"Tishri", "Heshvan", "Kislev", "Tevet", "Shevat", "Adar",  "Nisan",
                     "Iyar",   "Sivan",   "Tammuz", "Av",    "Elul",   "AdarI", "AdarII"};
  s.d_fmt = "%d/%m/%Y";
  time_locale l(s);
  // The fixed seed gives the same dates on each run, so a failure can be repeated.
  std::mt19937 rng(7);
  for (int i = 0; i < 200; ++i) {
    // Days stop at 28 so that each month and year drawn makes a real date.
    zm_tm d = make_tm(1900 + static_cast<int>(rng() % 200), 1 + static_cast<int>(rng() % 12),
                      1 + static_cast<int>(rng() % 28));
    std::string direct = mbs_format(l.loc, "%d/%m/%Y %B", d);
    // %x reaches the same directives through the locale's date format, so both ways must show the
    // same converted date. A second conversion on the way would make them differ.
    EXPECT_EQ(mbs_format(l.loc, "%x %B", d), direct);
    EXPECT_EQ(direct.find('<'), std::string::npos) << direct;
    // In dd/mm/yyyy the year starts at index 6. It must not be the year of the input, which would
    // mean that no conversion took place.
    EXPECT_NE(direct.substr(6, 4), std::to_string(d.year + 1900).substr(0, 4));
  }
  EXPECT_EQ(_zm_mbsfmtexpand(l.loc, 1, uc("%d/%m/%Y")), 10) << "measured without a date";
  // The date takes 10, the blank 1 and the longest month name 7.
  EXPECT_EQ(_zm_mbsfmtexpand(l.loc, 1, uc("%x %B")), 10 + 1 + 7);
  // 2000-01-01 was 23 Tevet 5760.
  EXPECT_EQ(mbs_format(l.loc, "%d %B %Y", make_tm(2000, 1, 1)), "23 Tevet 5760");
}

TEST_F(FtimeTest, MeasureOfFormats) {
  time_locale l;
  // Two digits, a slash, two digits, a slash and four digits make 10.
  EXPECT_EQ(_zm_mbsfmtexpand(l.loc, 1, uc("%m/%d/%iY")), 10);
  EXPECT_EQ(_zm_mbsfmtexpand(l.loc, 2, uc("%m/%d/%iY")), -1);
  EXPECT_EQ(_zm_mbsfmtexpand(l.loc, 1, nullptr), 0);
  // Without a date the longest names count: "Wednesday" and "September" have 9 characters each. In
  // the next check the width of 12 is larger than any day name and decides the measure.
  EXPECT_EQ(zm_wcsfmtexpand(l.loc, 1, wc(U"%A %B")), 9 + 1 + 9);
  EXPECT_EQ(zm_wcsfmtexpand(l.loc, 1, wc(U"%12A")), 12);
  EXPECT_EQ(zm_wcsfmtexpand(l.loc, 0, wc(U"%A")), -1);
  EXPECT_EQ(zm_wcsfmtexpand(l.loc, 1, wc(U"ab%Qcd")), 2) << "the measure so far";
  EXPECT_EQ(l.loc->error, 22);
}

// The measure never falls short of what a format writes, over random dates,
// directive prefixes and every fixture and shipped locale.
TEST_F(FtimeTest, MeasureIsNeverShort) {
  std::vector<zm_locale*> locales = {make_time_locale(), make_time_locale(era_settings()),
                                     make_time_locale(alt_digit_settings()),
                                     make_utf8_time_locale()};
  for (const auto& path : shipped_locale_files()) locales.push_back(read_locale_file(path));
  ASSERT_GE(locales.size(), 5u) << "the shipped en_US locale is in the build tree";
  // The entry "%" makes a literal percent sign together with the one added in the loop.
  // Conversions with a trailing digit cover the fraction lengths.
  const char* convs[] = {"a",  "A",  "b",   "B",  "c",  "C",  "d",  "D",  "e",  "F",  "F3", "H",
                         "I",  "j",  "m",   "M",  "p",  "r",  "R",  "S",  "T",  "u",  "w",  "x",
                         "X",  "y",  "Y",   "EC", "Eg", "Ey", "EY", "Ec", "Ex", "EX", "OC", "OD",
                         "Od", "Oe", "OH",  "OI", "Oj", "Om", "OM", "OR", "OS", "OT", "Ou", "Ow",
                         "Oy", "iF", "iF4", "iY", "iy", "%",  "n",  "t"};
  // Flags, widths and precisions, alone and combined, including widths below and above the natural
  // length of many fields.
  const char* prefixes[] = {"", "-", "0", "12", "-12", "012", ".1", ".3", ".8", "5.2", "-9.9"};
  std::mt19937 rng(11);
  for (zm_locale* loc : locales) {
    int formatted = 0;
    for (int i = 0; i < 3000; ++i) {
      std::string format;
      for (int k = 0; k < 3; ++k) {
        format += "%";
        format += prefixes[rng() % std::size(prefixes)];
        format += convs[rng() % std::size(convs)];
        if (rng() % 2) format += "/";
      }
      // Fields stay within the accepted ranges, with years from 1 to 9999 and seconds up to 61, so
      // that dates themselves rarely cause a failure. Early years can still lie before the first
      // era.
      zm_tm d = make_tm(1 + static_cast<int>(rng() % 9999), 1 + static_cast<int>(rng() % 12),
                        1 + static_cast<int>(rng() % 28), static_cast<int>(rng() % 24),
                        static_cast<int>(rng() % 60), static_cast<int>(rng() % 62),
                        static_cast<int>(rng() % 1000000));
      std::vector<unsigned char> out(1024);
      loc->error = 0;
      int32_t n = _zm_mbsftime(loc, out.data(), 1024, uc(format.c_str()), &d);
      // A failed or empty result has no length to compare with.
      if (n <= 0) continue;
      ++formatted;
      int32_t bytes = _zm_mbsfmtexpand(loc, 1, uc(format.c_str()));
      EXPECT_GE(bytes, n) << format;
      // The formats are plain ASCII, so widening each byte gives the same format for the wide
      // entries. Their measure counts characters and is compared with a character result, not with
      // the bytes above.
      std::u32string wformat(format.begin(), format.end());
      zm_wchar wout[1024];
      int32_t chars = _zm_wcsftime(loc, wout, 1024, wc(wformat), &d);
      EXPECT_GE(zm_wcsfmtexpand(loc, 1, wc(wformat)), chars) << format;
    }
    // Skipped formats could leave the test with nothing to compare, so more than 500 of the 3000
    // rounds must have produced text.
    EXPECT_GT(formatted, 500);
  }
  for (zm_locale* loc : locales) zm_locale_free(loc);
}

TEST_F(FtimeTest, TimeInfoLists) {
  alloc_counter::install();
  time_locale l(era_settings());
  // Taken after the locale is built, so the final comparison covers only what the list calls
  // allocate.
  const size_t live = alloc_counter::live.size();
  struct list_case {
    int32_t kind, count;
    const char* first;
  };
  // Kind 7 is left out because this locale has no alternative digits; it is checked as a failure
  // below.
  const list_case cases[] = {{1, 7, "Sunday"}, {2, 7, "Sun"}, {3, 12, "January"}, {4, 12, "Jan"},
                             {5, 3, "Heisei"}, {6, 3, "H"},   {8, 2, "AM"}};
  for (const auto& c : cases) {
    unsigned char** list = nullptr;
    int32_t count = -1;
    ASSERT_EQ(_zm_mbstimeinfo(l.loc, c.kind, &list, &count), 0) << c.kind;
    ASSERT_EQ(count, c.count);
    EXPECT_STREQ(reinterpret_cast<char*>(list[0]), c.first);
    // The strings go first, since the array holds the only pointers to them.
    for (int32_t i = 0; i < count; ++i) __zm_ext_free(list[i]);
    __zm_ext_free(list);
  }
  // Starts as a pointer that is not null, so the null check below proves that a call cleared it.
  // Kind 9 returns before touching the outputs; the clearing comes from the call with kind 7.
  unsigned char** list = reinterpret_cast<unsigned char**>(&list);
  int32_t count = -1;
  EXPECT_EQ(_zm_mbstimeinfo(l.loc, 9, &list, &count), -1);
  EXPECT_EQ(_zm_mbstimeinfo(l.loc, 7, &list, &count), -1) << "no alternative digits";
  EXPECT_EQ(list, nullptr);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(alloc_counter::live.size(), live);
}

// Width and precision count characters, not bytes. The accented month has 7 characters in 8 bytes,
// so a width of 9 adds two blanks, and a precision of 3 keeps 4 bytes without splitting the
// accented letter.
TEST_F(FtimeTest, MultibyteNames) {
  zm_locale* loc = make_utf8_time_locale();
  zm_tm d = make_tm(1999, 2, 7, 5, 4, 3);
  EXPECT_EQ(
      mbs_format(loc, "%A %e %B %Y|%b|%-9B|%9B|%.3B", d),
      "dimanche  7 f\xC3\xA9vrier 1999|f\xC3\xA9vr.|f\xC3\xA9vrier  |  f\xC3\xA9vrier|f\xC3\xA9v");
  EXPECT_EQ(mbs_format(loc, "%p", d), "\xC3\xA0m");
  // Seven characters fit in 8, their eight bytes and the terminator do not.
  EXPECT_EQ(mbs_format(loc, "%B", d, 8), "<14>");
  EXPECT_EQ(mbs_format(loc, "%B", d, 9), "f\xC3\xA9vrier");
  EXPECT_EQ(_zm_mbsfmtexpand(loc, 1, uc("%B")), 9) << "septembre";
  // The byte measure has to look at each padded name: "septembre" fills 12 columns with 12 bytes,
  // but the accented name has 8 characters in 9 bytes and gets 4 blanks, which makes 13. In
  // characters both come to 12, as the wide measure shows.
  EXPECT_EQ(_zm_mbsfmtexpand(loc, 1, uc("%12B")), 13) << "d\xC3\xA9"
                                                         "cembre padded to 12 columns";
  EXPECT_EQ(zm_wcsfmtexpand(loc, 1, wc(U"%12B")), 12);
  zm_locale_free(loc);
}
