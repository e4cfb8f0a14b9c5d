/*
 * Checks how typed values are read as C numbers, dates and decimals, and how value_convert writes
 * them as column bytes. The reader tests run tables of value records through the value_to_
 * functions and compare each result with the status that lib_get_status gives directly after the
 * call. The column tests go through convert, which hands value_convert a guarded buffer and
 * returns status and bytes. Some of them compare these bytes with a written form. Others pass them
 * to value_from_fetch_buffer and expect the source value back, so a change to a column form has to
 * be made on both sides.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/byteorder.h"
#include "values/date_testing.h"
#include "values/double_byte_client_testing.h"
#include "values/lib_context.h"
#include "values/value_builders_testing.h"
#include "values/values.h"
#include "values/values_testing.h"

namespace {

using namespace value_test;

// The null of a long and of a date. The readers return it for a null with status 0 and also for
// many failures, so the status has to be looked at to tell the two apart.
constexpr int32_t LNULL = INT32_MIN;
// A marker for the tables and never compared as a status: rows that carry it ask for some negative
// status.
constexpr int BAD = 1;  // any failure of the date text reader

class Conversion : public ValueTest {};

// Zeroing the record leaves null_indicator at 0, so the value counts as present and has to fail by
// its type. A null TEXT, made with null_of, reads as a plain null with status 0 instead.
value_record blob(int type) {
  value_record r{};
  r.type = static_cast<int16_t>(type);
  return r;
}

// The 12 is the number of digits from year to minute: 4 for the year and 2 each for month, day,
// hour and minute. The intervals below use 6 in the same way, for day, hour and minute.
const int16_t DTQ_Y2MI = dt_qualifier(12, DT_YEAR, DT_MINUTE);

// Each source type read by each reader: the result and the status.
TEST_F(Conversion, ShortLongAndDateOfEverySource) {
  const int32_t today = date_test::day_of(2024, 6, 15);
  // Fractions are cut toward zero and not rounded: -12.75 reads as -12 and 123.99 as 123.
  struct row {
    const char* what;
    value_record v;
    // Held in 32 bits because a number outside the short range comes back whole with -1214: 40000
    // stays 40000. The value -32768 gets that status too, as it is the null of a short. What does
    // not even fit a long gives -32768 with -1215.
    int32_t shrt, shrt_status;
    int32_t lng, lng_status;
    int32_t date, date_status;
  } rows[] = {
      {"char 12.9", chars("12.9"), 12, 0, 12, 0, 12, BAD},
      {"char abc", chars("abc"), -32768, -1213, LNULL, -1213, LNULL, BAD},
      {"char 40000", chars("40000"), 40000, -1214, 40000, 0, LNULL, BAD},
      {"varchar -5", chars("-5", SQLT_VARCHAR), -5, 0, -5, 0, LNULL, BAD},
      {"char date", chars("06/15/2024"), -32768, -1213, LNULL, -1213, today, 0},
      {"smallint", integer(SQLT_SMALLINT, -32767), -32767, 0, -32767, 0, -32767, 0},
      {"smallint -32768", integer(SQLT_SMALLINT, -32768), -32768, -1214, -32768, 0, -32768, 0},
      {"integer 40000", integer(SQLT_INTEGER, 40000), 40000, -1214, 40000, 0, 40000, 0},
      {"integer -32767", integer(SQLT_INTEGER, -32767), -32767, 0, -32767, 0, -32767, 0},
      {"integer min", integer(SQLT_INTEGER, LNULL), -32768, -1215, LNULL, -1215, LNULL, -1215},
      {"integer far", integer(SQLT_INTEGER, 3000000), 3000000, -1214, 3000000, 0, 3000000,
       DATE_E_DAYNUM},
      {"serial", integer(SQLT_SERIAL, 7), 7, 0, 7, 0, 7, 0},
      {"date", integer(SQLT_DATE, today), today, -1214, today, 0, today, 0},
      {"float", dbl(-12.75), -12, 0, -12, 0, -12, 0},
      {"float big", dbl(1e12), -32768, -1215, LNULL, -1215, LNULL, -1215},
      {"float nan", dbl(std::nan("")), -32768, -1200, LNULL, -1200, LNULL, -1200},
      {"smallfloat", flt(99.5f), 99, 0, 99, 0, 99, 0},
      {"decimal", dec("123.99"), 123, 0, 123, 0, 123, 0},
      {"decimal big", dec("1e20"), -32768, -1215, LNULL, -1215, LNULL, -1215},
      {"money", dec("-4.5", 0x0702, SQLT_MONEY), -4, 0, -4, 0, -4, 0},
      {"datetime", datetime("2024-06-15 10:30", DTQ_Y2MI), -32768, -1260, LNULL, -1260, today, 0},
      {"interval", interval("5 12:00", dt_qualifier(6, DT_DAY, DT_MINUTE)), -32768, -1260, LNULL,
       -1260, LNULL, -1260},
      {"code 9", integer(SQLT_NULL, 0), -32768, -1260, LNULL, -1260, LNULL, -1260},
      {"byte", blob(SQLT_BYTE), -32768, -608, LNULL, -608, LNULL, -608},
      {"text", blob(SQLT_TEXT), -32768, -608, LNULL, -608, LNULL, -608},
      {"null integer", null_of(SQLT_INTEGER), -32768, 0, LNULL, 0, LNULL, 0},
      {"null char", null_of(SQLT_CHAR, 4), -32768, 0, LNULL, 0, LNULL, 0},
      {"null text", null_of(SQLT_TEXT), -32768, 0, LNULL, 0, LNULL, 0},
  };
  // The readers share one status, so each status is checked before the next reader runs.
  for (const row& r : rows) {
    EXPECT_EQ(value_to_short(&r.v), r.shrt) << r.what;
    EXPECT_EQ(lib_get_status(), r.shrt_status) << r.what;
    EXPECT_EQ(value_to_long(&r.v), r.lng) << r.what;
    EXPECT_EQ(lib_get_status(), r.lng_status) << r.what;
    int32_t day = value_to_date(&r.v);
    // The text reader has several failure codes. These rows accept any negative one but insist on
    // the null date.
    if (r.date_status == BAD) {
      EXPECT_LT(lib_get_status(), 0) << r.what;
      EXPECT_EQ(day, LNULL) << r.what;
    } else {
      EXPECT_EQ(lib_get_status(), r.date_status) << r.what;
    }
    // A day number outside the calendar, such as 3000000, is still returned along with
    // DATE_E_DAYNUM, so the number is compared there as well. For the remaining failures just the
    // status counts.
    if (r.date_status == 0 || r.date_status == DATE_E_DAYNUM) {
      EXPECT_EQ(day, r.date) << r.what;
    }
  }
}

// The word is matched by case and by length: "Today", "toda" and "todayx" are refused as dates.
TEST_F(Conversion, TodayIsOnlyTheExactWord) {
  // The rows expect the word to give this very day, so the test relies on the fixture's clock
  // standing at 2024-06-15.
  const int32_t today = date_test::day_of(2024, 6, 15);
  // Nine bytes before the literal's own terminator: the word, a NUL and three letters. With a
  // count of 9 or of 6 the NUL lies inside the value and ends the word there.
  static const char with_nul[] = "today\0xyz";
  struct row {
    value_record v;
    int32_t day;
    int status;
  } rows[] = {
      {chars("today"), today, 0},       {chars_n(with_nul, 9), today, 0},
      {chars_n(with_nul, 6), today, 0}, {chars("todayx"), LNULL, BAD},
      {chars("Today"), LNULL, BAD},     {chars("toda"), LNULL, BAD},
  };
  for (const row& r : rows) {
    EXPECT_EQ(value_to_date(&r.v), r.day);
    if (r.status == BAD) {
      EXPECT_LT(lib_get_status(), 0);
    } else {
      EXPECT_EQ(lib_get_status(), r.status);
    }
  }
  // A short value is never read past its bytes: "toda" followed by 'y' in
  // memory must not be taken for today.
  static const char tail[] = "today";
  value_record cut = chars_n(tail, 4);
  EXPECT_EQ(value_to_date(&cut), LNULL);
}

// Both readers get the same record, and their statuses are listed apart since each sets its own.
TEST_F(Conversion, DoubleAndDecimalOfEverySource) {
  struct row {
    const char* what;
    value_record v;
    double d;
    int d_status;
    const char* decimal;  // with 4 places; null: a null decimal
    int dec_status;
  } rows[] = {
      {"char", chars(" 2.5 "), 2.5, 0, "2.5000", 0},
      {"char bad", chars("2x"), 0, -1213, "", -1213},
      {"smallint", integer(SQLT_SMALLINT, -3), -3, 0, "-3.0000", 0},
      {"integer", integer(SQLT_INTEGER, 123456), 123456, 0, "123456.0000", 0},
      {"date", integer(SQLT_DATE, 45000), 45000, 0, "45000.0000", 0},
      {"float", dbl(0.1), 0.1, 0, "0.1000", 0},
      {"smallfloat", flt(0.1f), static_cast<double>(0.1f), 0, "0.1000", 0},
      {"decimal", dec("-7.125"), -7.125, 0, "-7.1250", 0},
      {"money", dec("3.5", 0x0702, SQLT_MONEY), 3.5, 0, "3.5000", 0},
      {"datetime", datetime("2024-06-15 10:30", DTQ_Y2MI), 0, -1260, "", -1260},
      {"code 9", integer(SQLT_NULL, 0), 0, -1260, "", -1260},
      {"byte", blob(SQLT_BYTE), 0, -608, nullptr, -608},
      {"null decimal", null_of(SQLT_DECIMAL, 0x0502), 0, 0, nullptr, 0},
  };
  for (const row& r : rows) {
    double d = value_to_double(&r.v);
    EXPECT_EQ(lib_get_status(), r.d_status) << r.what;
    // The number returned for a null or a failed read is left open; callers have to go by the
    // status and the null indicator.
    if (r.d_status == 0 && r.v.null_indicator >= 0) {
      EXPECT_EQ(d, r.d) << r.what;
    }
    decimal_value out;
    // Starting from zero, a null found afterwards must have been stored by value_to_decimal.
    decimal_set_zero(&out);
    EXPECT_EQ(value_to_decimal(&r.v, &out), r.dec_status) << r.what;
    EXPECT_EQ(lib_get_status(), r.dec_status) << r.what;
    // Tested ahead of the status because the BYTE row fails with -608 and must still leave a null
    // decimal. Rows with an empty text fail as well, but their decimal is not looked at.
    if (r.decimal == nullptr) {
      EXPECT_TRUE(decimal_is_null(&out)) << r.what;
    } else if (r.dec_status == 0) {
      EXPECT_EQ(dec_text(out, 4), r.decimal) << r.what;
    }
  }
}

TEST_F(Conversion, DoubleOrNull) {
  // Neither 0 nor 1, so the first check proves that the flag was written.
  int flag = 7;
  // Empty and all-blank text count as null here: the result is 0 and the flag is 1. Text with a
  // number between blanks, " 4 " below, clears the flag.
  for (const char* blank : {"", "   "}) {
    value_record v = chars(blank);
    EXPECT_EQ(value_to_double_or_null(&v, &flag), 0);
    EXPECT_EQ(flag, 1);
  }
  value_record n = null_of(SQLT_FLOAT);
  value_to_double_or_null(&n, &flag);
  EXPECT_EQ(flag, 1);
  value_record v = chars(" 4 ");
  EXPECT_EQ(value_to_double_or_null(&v, &flag), 4);
  EXPECT_EQ(flag, 0);
}

// Money text may carry a symbol, leading blanks and grouping, so "$1,234.50" reads as 1234.50. A
// second decimal point is refused with -1213.
TEST_F(Conversion, MoneyText) {
  struct row {
    const char* text;
    const char* amount;
    int status;
  } rows[] = {
      {"$1,234.50", "1234.50", 0},
      {"  $12", "12.00", 0},
      {"1.5", "1.50", 0},
      {"$1.2.3", "", -1213},
  };
  for (const row& r : rows) {
    value_record v = chars(r.text);
    decimal_value d;
    EXPECT_EQ(value_to_money(&v, &d), r.status) << r.text;
    if (r.status == 0) {
      EXPECT_EQ(dec_text(d, 2), r.amount) << r.text;
    }
  }
  // A character value without bytes leaves the result alone.
  value_record none = chars("x");
  // Just the pointer is cleared; the count stays as chars set it, so the reader has to test the
  // pointer itself.
  none.v.chars.bytes = nullptr;
  decimal_value d;
  // The 5 is there to be found again: the call reports 0 and must not store a zero or a null over
  // it.
  decimal_from_long(5, &d);
  EXPECT_EQ(value_to_decimal(&none, &d), 0);
  EXPECT_EQ(dec_text(d, 0), "5");
}

// The column form of a value: its bytes and the status.
struct converted {
  int status;
  std::vector<unsigned char> bytes;
};
// The buffer gets four bytes more than the column, filled with 0xAA. The first of them must
// survive the call. The same pattern shows up in the returned bytes wherever value_convert wrote
// nothing, and rows use that to prove a column was left untouched.
converted convert(const value_record& v, int type, int length, std::size_t size) {
  converted c;
  c.bytes.assign(size + 4, 0xAA);
  c.status = value_convert(&v, c.bytes.data(), type, length, size);
  EXPECT_EQ(c.bytes[size], 0xAA) << "wrote past the column";
  c.bytes.resize(size);
  return c;
}
// Takes ints so that a row can mix characters with values such as 0xff, which a braced list of
// bytes would reject when they are not constants, as with the parts of a day number.
std::vector<unsigned char> b(std::initializer_list<int> v) {
  std::vector<unsigned char> out;
  for (int x : v) out.push_back(static_cast<unsigned char>(x));
  return out;
}
// The terminator is left out, as fixed character columns are padded with blanks and hold no NUL at
// the end.
std::vector<unsigned char> s(const char* text) {
  return std::vector<unsigned char>(text, text + std::strlen(text));
}

// One column form case; empty bytes are not compared.
struct form_row {
  const char* what;
  value_record v;
  // Adding 0x100 to the type marks a column that refuses nulls. The length depends on the type: a
  // character count, a decimal's precision and scale as in 0x0502, or a datetime or interval
  // qualifier.
  int type, length;
  // The bytes the column occupies, which for a VARCHAR of 3 is 4, as a count byte comes first.
  std::size_t size;
  int status;
  std::vector<unsigned char> bytes;
};
template <std::size_t N>
void check_forms(const form_row (&rows)[N]) {
  // The bytes are compared for failing rows too, because some failures write: 123456 into five
  // characters gives -1207 and five stars.
  for (const form_row& r : rows) {
    converted c = convert(r.v, r.type, r.length, r.size);
    EXPECT_EQ(c.status, r.status) << r.what;
    if (!r.bytes.empty()) {
      EXPECT_EQ(c.bytes, r.bytes) << r.what;
    }
  }
}

// Text that is too long is cut with status 0, while a number that does not fit is an error. A null
// or empty text becomes a zero byte followed by blanks. In a column that refuses nulls both give
// -1225, but the null leaves the bytes alone and the empty text still writes its form.
TEST_F(Conversion, ColumnFormsOfCharacterTargets) {
  // A VARCHAR starts with its count: "hello" in a length of 3 is 3, h, e, l. Its null is a count
  // of 1 and a zero byte, which is also what a text of a single NUL gives. Unused bytes are blanks
  // when there is text and zeros for a null.
  const form_row rows[] = {
      {"null char", null_of(SQLT_INTEGER), SQLT_CHAR, 4, 4, 0, b({0, ' ', ' ', ' '})},
      {"empty char", chars(""), SQLT_CHAR, 3, 3, 0, b({0, ' ', ' '})},
      {"null not null", null_of(SQLT_CHAR, 4), SQLT_CHAR | 0x100, 4, 4, -1225,
       b({0xAA, 0xAA, 0xAA, 0xAA})},
      {"empty not null", chars(""), SQLT_CHAR | 0x100, 2, 2, -1225, b({0, ' '})},
      {"char pad", chars("ab"), SQLT_CHAR, 4, 4, 0, s("ab  ")},
      {"char cut", chars("abcdef"), SQLT_NCHAR, 4, 4, 0, s("abcd")},
      {"int into char", integer(SQLT_INTEGER, 42), SQLT_CHAR, 5, 5, 0, s("42   ")},
      {"int too wide", integer(SQLT_INTEGER, 123456), SQLT_CHAR, 5, 5, -1207, s("*****")},
      {"decimal into char", dec("3.1", 0x0502), SQLT_CHAR, 6, 6, 0, s("3.10  ")},
      {"null varchar", null_of(SQLT_CHAR, 3), SQLT_VARCHAR, 3, 4, 0, b({1, 0, 0, 0})},
      {"nul varchar", chars_n("\0", 1), SQLT_VARCHAR, 3, 4, 0, b({1, 0, 0, 0})},
      {"varchar", chars("hello"), SQLT_VARCHAR, 3, 4, 0, b({3, 'h', 'e', 'l'})},
      {"short varchar", chars("hi"), SQLT_VARCHAR, 4, 5, 0, b({2, 'h', 'i', ' ', ' '})},
      {"int varchar", integer(SQLT_SMALLINT, -9), SQLT_NVARCHAR, 4, 5, 0,
       b({2, '-', '9', ' ', ' '})},
      {"too small", chars("ab"), SQLT_CHAR, 4, 3, -1207, b({0xAA, 0xAA, 0xAA})},
  };
  check_forms(rows);
}

TEST_F(Conversion, SplitCharactersAreBlankedInColumns) {
  double_byte_client dbcs;
  // A fatal check inside install ends just that function, so the macro is needed to stop the test
  // as well.
  ASSERT_NO_FATAL_FAILURE(dbcs.install(VALUES_TEST_LOCALE_DIR));
  // The bytes 0x81 0x42 form one character. Three columns would keep its first byte alone, so that
  // byte turns into a blank.
  converted c = convert(chars("ab\x81\x42"), SQLT_CHAR, 3, 3);
  EXPECT_EQ(c.bytes, s("ab "));
  // The count stays 2 although the second byte is now a blank: the cut character is blanked, not
  // dropped from the length.
  c = convert(chars("a\x81\x42z"), SQLT_VARCHAR, 2, 3);
  EXPECT_EQ(c.bytes, b({2, 'a', ' '}));
}

// Integers are stored with the high byte first: -2 is ff fe, and 258.7 is cut to 258, which is 0 0
// 1 2. Their nulls are the lowest values, 80 00 and 80 00 00 00. A null float has all bits set and
// a null decimal is all zero bytes.
TEST_F(Conversion, ColumnFormsOfNumberAndDateTargets) {
  const int32_t day = date_test::day_of(2024, 6, 15);
  float one_half = 0.5f;
  // Copied as they lie in memory, since a smallfloat column keeps the machine's byte order, unlike
  // the integers.
  unsigned char half[4];
  std::memcpy(half, &one_half, 4);
  // Past the largest float, about 3.4e38. At the other end 1e-46 would round to zero as a float,
  // so it is refused with the same -1222, while a true zero is stored.
  double big = 1e39;
  unsigned char ff8[8];
  std::memset(ff8, 0xff, 8);
  // Rows with empty bytes check the status alone. With 0x0402 a decimal has four digits, two of
  // them after the point, so 123.45 has one integer digit too many and gives -1226.
  const form_row rows[] = {
      {"smallint", chars("-2"), SQLT_SMALLINT, 0, 2, 0, b({0xff, 0xfe})},
      {"smallint range", integer(SQLT_INTEGER, 40000), SQLT_SMALLINT, 0, 2, -1214, {}},
      {"smallint null", null_of(SQLT_DECIMAL), SQLT_SMALLINT, 0, 2, 0, b({0x80, 0})},
      {"integer", dec("258.7"), SQLT_INTEGER, 0, 4, 0, b({0, 0, 1, 2})},
      {"integer null", null_of(SQLT_FLOAT), SQLT_SERIAL, 0, 4, 0, b({0x80, 0, 0, 0})},
      {"integer not null", chars("   "), SQLT_INTEGER | 0x100, 0, 4, -1225, {}},
      {"date", chars("06/15/2024"), SQLT_DATE, 0, 4, 0,
       b({0, (day >> 16) & 0xff, (day >> 8) & 0xff, day & 0xff})},
      {"date bad", chars("13/45/2024"), SQLT_DATE, 0, 4, DATE_E_MONTH, {}},
      {"float null", chars(""), SQLT_FLOAT, 0, 8, 0, std::vector<unsigned char>(ff8, ff8 + 8)},
      {"smallfloat", chars("0.5"), SQLT_SMALLFLOAT, 0, 4, 0,
       std::vector<unsigned char>(half, half + 4)},
      {"smallfloat range", dbl(big), SQLT_SMALLFLOAT, 0, 4, -1222, {}},
      {"smallfloat tiny", dbl(1e-46), SQLT_SMALLFLOAT, 0, 4, -1222, {}},
      {"smallfloat zero", dbl(0), SQLT_SMALLFLOAT, 0, 4, 0, b({0, 0, 0, 0})},
      {"smallfloat null", null_of(SQLT_INTEGER), SQLT_SMALLFLOAT, 0, 4, 0,
       b({0xff, 0xff, 0xff, 0xff})},
      {"smallfloat bad text", chars("x"), SQLT_SMALLFLOAT, 0, 4, -1213, {}},
      {"decimal precision", dec("123.45"), SQLT_DECIMAL, 0x0402, 3, -1226, {}},
      {"decimal null", null_of(SQLT_INTEGER), SQLT_DECIMAL, 0x0502, 4, 0, b({0, 0, 0, 0})},
      {"decimal not null", null_of(SQLT_INTEGER), SQLT_DECIMAL | 0x100, 0x0502, 4, -1225, {}},
      {"decimal text", chars("1e400"), SQLT_DECIMAL, 0x0502, 4, -1213, {}},
      {"money text", chars("$2.50"), SQLT_MONEY, 0x0502, 4, 0, {}},
      {"datetime bad", chars("2024-02-30 10:00"), SQLT_DATETIME, DTQ_Y2MI, 8, DT_E_RANGE, {}},
      {"interval of text",
       chars("x"),
       SQLT_INTERVAL,
       dt_qualifier(6, DT_DAY, DT_MINUTE),
       5,
       DT_E_NODIGIT,
       {}},
      {"blob mix", blob(SQLT_TEXT), SQLT_INTEGER, 0, 4, -608, {}},
      {"blob mix 2", integer(SQLT_INTEGER, 1), SQLT_BYTE, 0, 56, -608, {}},
      {"code 9", integer(SQLT_INTEGER, 1), SQLT_NULL, 0, 2, 0, b({0xAA, 0xAA})},
  };
  check_forms(rows);
  converted f = convert(dbl(-1.25), SQLT_FLOAT, 0, 8);
  double back;
  std::memcpy(&back, f.bytes.data(), 8);
  EXPECT_EQ(back, -1.25);
}

// value_convert and the fetch decoding are inverses.
TEST_F(Conversion, ColumnFormsDecodeBack) {
  // A fixed seed, so a failing case comes back on the next run.
  std::mt19937 rng(14);
  for (int i = 0; i < 300; ++i) {
    // Precision runs from 1 to 32 and the scale from 0 to the precision. The word packs them: 5
    // and 2 make 0x0502.
    int p = 1 + static_cast<int>(rng() % 32);
    int sc = static_cast<int>(rng() % (p + 1));
    int word = p << 8 | sc;
    std::string digits;
    for (int k = 0; k < p; ++k) digits += static_cast<char>('0' + rng() % 10);
    std::string text =
        (rng() % 2 ? "-" : "") + digits.substr(0, p - sc) + "." + digits.substr(p - sc);
    // With as many places as digits nothing stands before the point, so a zero is put there:
    // ".123" becomes "0.123" and "-.123" becomes "-0.123".
    if (p == sc) text = (text[0] == '-' ? "-0" : "0") + text.substr(text[0] == '-' ? 1 : 0);
    // The source has 32 digits and a floating scale, so it keeps the text exactly and any rounding
    // could come from the column alone.
    value_record v = dec(text.c_str(), 0x20ff);
    converted c =
        convert(v, SQLT_DECIMAL, word, static_cast<std::size_t>(decimal_stored_size(word)));
    ASSERT_EQ(c.status, 0) << text << " " << p << "," << sc;
    value_record back;
    ASSERT_EQ(value_from_fetch_buffer(c.bytes.data(), c.bytes.size(), SQLT_DECIMAL, word, &back),
              0);
    // Equality is fair because each text has just the digits its column can hold.
    EXPECT_EQ(decimal_compare(&back.v.dec, &v.v.dec), 0) << text;
  }
  // The lowest integer is missing on purpose: it is the null and would not come back as a number.
  for (int32_t x : {0, 1, -1, 32767, -32767, 123456789, -2147483647}) {
    value_record v = integer(SQLT_INTEGER, x);
    for (int type : {SQLT_INTEGER, SQLT_SMALLINT, SQLT_FLOAT, SQLT_CHAR}) {
      // A smallint column holds -32767 to 32767, since -32768 is its null.
      if (type == SQLT_SMALLINT && (x > 32767 || x < -32767)) continue;
      // Twelve characters hold the longest number here, "-2147483647" with 11, plus a blank that
      // value_to_long has to accept.
      int len = type == SQLT_CHAR ? 12 : 0;
      std::size_t size =
          type == SQLT_CHAR ? 12 : static_cast<std::size_t>(sqltype_storage_size(type, 0));
      converted c = convert(v, type, len, size);
      ASSERT_EQ(c.status, 0);
      value_record back;
      ASSERT_EQ(value_from_fetch_buffer(c.bytes.data(), c.bytes.size(), type, len, &back), 0);
      EXPECT_EQ(value_to_long(&back), x) << type;
    }
  }
  // BYTE and TEXT descriptors.
  value_record t = null_of(SQLT_TEXT);
  converted c = convert(t, SQLT_TEXT, 0, 56);
  ASSERT_EQ(c.status, 0);
  value_record back;
  ASSERT_EQ(value_from_fetch_buffer(c.bytes.data(), 56, SQLT_TEXT, 0, &back), 0);
  // The null has to survive inside the 56 bytes of the descriptor, as nothing else tells the
  // reader about it.
  EXPECT_LT(back.null_indicator, 0);
}

// Decimals are rounded to the column; money text is read as money.
TEST_F(Conversion, DecimalColumnsKeepTheRoundedValue) {
  struct row {
    value_record v;
    int type, word;
    const char* stored;
  } rows[] = {
      {dec("123.45"), SQLT_DECIMAL, 0x0501, "123.5"},
      {dec("-0.005"), SQLT_DECIMAL, 0x0502, "-0.01"},
      {chars("$1,234.50"), SQLT_MONEY, 0x0702, "1234.50"},
      {dbl(2.5), SQLT_DECIMAL, 0x0300, "3"},
  };
  for (const row& r : rows) {
    std::size_t n = static_cast<std::size_t>(decimal_stored_size(r.word));
    converted c = convert(r.v, r.type, r.word, n);
    ASSERT_EQ(c.status, 0) << r.stored;
    value_record back;
    ASSERT_EQ(value_from_fetch_buffer(c.bytes.data(), n, r.type, r.word, &back), 0);
    // The low byte of the word is the scale, so the text shows just the places the column keeps.
    EXPECT_EQ(dec_text(back.v.dec, r.word & 0xff), r.stored);
  }
}

TEST_F(Conversion, DatetimeColumnsRoundTrip) {
  // A leap day at the last minute, so a wrong day count or a carry in the packed form would show.
  value_record v = chars("2024-02-29 23:59");
  converted c = convert(v, SQLT_DATETIME, DTQ_Y2MI, 8);
  ASSERT_EQ(c.status, 0);
  value_record back;
  ASSERT_EQ(value_from_fetch_buffer(c.bytes.data(), 8, SQLT_DATETIME, DTQ_Y2MI, &back), 0);
  char text[40];
  // Width 0 asks for the whole text with its terminator instead of a padded field.
  ASSERT_EQ(value_to_display_text(&back, text, 0, 0, sizeof text), 0);
  EXPECT_STREQ(text, "2024-02-29 23:59");
}

TEST_F(Conversion, NoContextIsRefused) {
  // A thread whose context cannot be made.
  int status = 0;
  // The fixture's own thread may already have its context, so the refusal needs a new thread. The
  // status is read after join, when the thread has finished writing it.
  std::thread([&] {
    values_test_fail_context_allocation(true);
    value_record v = integer(SQLT_INTEGER, 1);
    unsigned char col[4];
    status = value_convert(&v, col, SQLT_INTEGER, 0, 4);
    // Switched back inside the thread so that later tests can make their contexts again.
    values_test_fail_context_allocation(false);
  }).join();
  EXPECT_EQ(status, -406);
}

}  // namespace
