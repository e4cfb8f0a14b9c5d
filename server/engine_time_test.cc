// DATE, DATETIME and INTERVAL in the engine: every qualifier pair through a
// placeholder and a literal, the date functions, and the arithmetic of
// moments and intervals.
#include "server/engine_testing.h"
#include "values/values.h"

namespace {

// Unit codes go up in steps of two from year at 0, so a code divided by two is the index here and
// in make_case's tables.
const char* const kUnits[] = {"year", "month", "day", "hour", "minute", "second", "fraction"};


// The qualifier's text ("day(3) to fraction(2)") and a value's text in it.
struct qualified {
  std::string sql;
  std::string text;
};

// Builds one qualifier and a matching value. An interval from day (4) to hour (6) gives "day(4) to
// hour" and "123 07"; a datetime from year to day gives "year to day" and "2024-02-29". The
// fraction argument counts digits and matters only when the range ends in fraction.
qualified make_case(bool interval, int start, int end_unit, int fraction) {
  static const char* const kDatetime[] = {"2024", "02", "29", "23", "59", "58"};
  static const char* const kSeps[] = {"", "-", "-", " ", ":", ":"};
  // The entry for day is empty because the caller skips intervals that would run from month into
  // day.
  static const char* const kIvSeps[] = {"", "-", "", " ", ":", ":"};
  qualified q;
  q.sql = kUnits[start / 2];
  // The leading field of an interval holds 123, so it is given four digits of precision. Year
  // keeps its default, as its value is just 17.
  if (interval && start < DT_FRACTION && start != 0) q.sql += "(4)";
  for (int u = start; u <= end_unit && u <= DT_SECOND; u += 2) {
    if (u != start) q.text += interval ? kIvSeps[u / 2] : kSeps[u / 2];
    // Only the leading interval field may be large; those after it must stay within their unit,
    // hence 11 months and 07 for the rest.
    if (interval)
      q.text += u == start ? (start == 0 ? "17" : "123") : (u == DT_MONTH ? "11" : "07");
    else
      q.text += kDatetime[u / 2];
  }
  // Three digits give ".987". When the range also starts at fraction, the loop above has added
  // nothing and this is the whole text.
  if (end_unit == DT_FRACTION) {
    q.text += ".";
    q.text += std::string("98765").substr(0, static_cast<std::size_t>(fraction));
  }
  if (start == DT_FRACTION) q.sql += "(" + std::to_string(fraction) + ")";
  // A range of a single unit is written without "to", as in "datetime year".
  if (end_unit != start || start == DT_FRACTION) {
    q.sql += std::string(" to ") + kUnits[end_unit / 2];
    if (end_unit == DT_FRACTION) q.sql += "(" + std::to_string(fraction) + ")";
  }
  // Replaces what was built above, since a range within fraction takes its digits only after the
  // second word: "fraction to fraction(3)".
  if (start == DT_FRACTION) q.sql = std::string("fraction to fraction(") +
                                    std::to_string(fraction) + ")";
  return q;
}

// Each value is stored three ways, and all must give the bytes that the value library makes from
// the same text.
TEST_F(EngineTest, EveryDatetimeAndIntervalQualifierRoundTrips) {
  int cases = 0;
  for (int interval = 0; interval < 2; ++interval)
    for (int start = 0; start <= DT_FRACTION; start += 2)
      for (int end = start; end <= DT_FRACTION; end += 2)
        for (int fraction = 1; fraction <= (end == DT_FRACTION ? 5 : 1); ++fraction) {
          // INTERVAL qualifiers do not cross from MONTH to DAY.
          if (interval && start <= DT_MONTH && end > DT_MONTH) continue;
          qualified q = make_case(interval != 0, start, end, fraction);
          std::string type = std::string(interval ? "interval " : "datetime ") + q.sql;
          SCOPED_TRACE(type + " '" + q.text + "'");
          ASSERT_EQ(run("create table q (k smallint, v " + type + ")"), 0) << last_.offset;
          std::vector<std::string> rows;
          qvs_statement_info info;
          ASSERT_EQ(query("select v from q", &rows, {}, &info), 0);
          // The qualifier is taken from the engine's description of the still empty table, so a
          // wrongly described column would also spoil the expected form.
          int16_t qual = info.columns[0].length;
          decimal_value d;
          int status = interval ? interval_parse(q.text.c_str(), &d, qual)
                                : datetime_parse(q.text.c_str(), &d, qual);
          ASSERT_EQ(status, 0);
          int size = decimal_stored_size(qual);
          std::string form(static_cast<std::size_t>(size), '\0');
          decimal_store(&d, reinterpret_cast<unsigned char*>(form.data()), size);
          qvs_value v{static_cast<int16_t>(interval ? 14 : 10), 0, qual, form};
          ASSERT_EQ(run("insert into q values (1, ?)", {v}), 0);
          // "interval" and "datetime" both have eight letters, so the prefix is the bare type word
          // and the literal reads like "datetime(2024-02) year to month".
          ASSERT_EQ(run("insert into q values (2, " + type.substr(0, interval ? 8 : 8) + "(" +
                        q.text + ") " + q.sql + ")"),
                    0)
              << last_.offset;
          // A plain string has no qualifier of its own and must be read by the column's.
          ASSERT_EQ(run("insert into q values (3, '" + q.text + "')"), 0);
          ASSERT_EQ(query("select v from q order by k", &rows), 0);
          ASSERT_EQ(rows.size(), 3u);
          EXPECT_EQ(hex(rows[0]), hex(form));
          EXPECT_EQ(hex(rows[1]), hex(form));
          EXPECT_EQ(hex(rows[2]), hex(form));
          ASSERT_EQ(run("drop table q"), 0);
          ++cases;
        }
  // Datetimes give 21 + 7 * 5 = 56 cases and intervals 13 + 5 * 5 = 38, 94 in all. The bound
  // catches loops that skip most of them.
  EXPECT_GT(cases, 50);
}

TEST_F(EngineTest, DateFunctionsAndTimeArithmetic) {
  ASSERT_EQ(run("create table ev (d date, t datetime year to second, iv interval day(3) to hour)"),
            0);
  ASSERT_EQ(run("insert into ev values (mdy(2, 29, 2024), datetime(2024-01-15 10:30:45) year to "
                "second, interval(5 07) day(3) to hour)"),
            0)
      << last_.offset;
  std::vector<std::string> rows;
  qvs_statement_info info;
  // The row is packed without gaps: four shorts at 0 to 7, d + 1 at 8, the difference of dates at
  // 12 and t + iv at 16.
  ASSERT_EQ(query("select day(d), month(d), year(d), weekday(d), d + 1, d - mdy(1, 1, 2024), "
                  "t + iv, t - datetime(2024-01-01 00:00:00) year to second, extend(d, year to "
                  "day), 3 units day, iv + 2 units day from ev where t > '2024-01-01 00:00:00'",
                  &rows, {}, &info),
            0)
      << last_.offset << " " << last_.argument;
  ASSERT_EQ(rows.size(), 1u);
  const std::string& r = rows[0];
  auto s16 = [&](std::size_t at) {
    return static_cast<int16_t>(bo::get_be16(reinterpret_cast<const unsigned char*>(r.data()) + at));
  };
  EXPECT_EQ(s16(0), 29);
  EXPECT_EQ(s16(2), 2);
  EXPECT_EQ(s16(4), 2024);
  EXPECT_EQ(s16(6), 4);  // a Thursday
  // The day after 29 February 2024; the value library supplies the expected day number.
  mdy_date m{3, 1, 2024};
  int32_t march1 = 0;
  mdy_to_day_number(&m, &march1);
  EXPECT_EQ(be32(r, 8), march1);
  // From 1 January to 29 February: 31 + 28 days.
  EXPECT_EQ(be32(r, 12), 59);
  EXPECT_EQ(info.columns[6].type, SQLT_DATETIME);
  // Five days and seven hours after 2024-01-15 10:30:45. After the first byte each byte is a pair
  // of decimal digits: 0x14 0x18 is 20 24, and 0x11 is hour 17.
  EXPECT_EQ(hex(r.substr(16, 8)), "C71418011411" "1E2D");  // 2024-01-20 17:30:45
}

}  // namespace
