// Every column type through a placeholder and back in its stored form, with
// and without NULL; exact decimals to 32 digits.
#include <cstring>

#include "server/engine_testing.h"
#include "values/values.h"

namespace {


struct type_case {
  const char* column;   // the DDL type
  int16_t value_type;   // message 5 type word
  int16_t value_length; // its length word
  const char* data;     // message 5 data, hex (or the text of a character value)
  const char* stored;   // the row form read back, hex
  const char* null;     // the NULL form read back, hex
};

// Data shorter than the column is filled up in the stored form: decimals with zero bytes (C101
// becomes C1010000), CHAR with blanks, and VARCHAR with zeros after its length byte and text.
// Integers and dates are big-endian, while FLOAT and SMALLFLOAT are little-endian, so 1.5 ends in
// F83F or C03F. A NULL has its own pattern per type, and for VARCHAR it is a length of 1 followed
// by a zero byte.
const type_case kCases[] = {
    {"smallint", 1, 0x0500, "0007", "0007", "8000"},
    {"integer", 2, 0x0A00, "FFFFFFF9", "FFFFFFF9", "80000000"},
    {"float", 3, 0, "000000000000F83F", "000000000000F83F", "FFFFFFFFFFFFFFFF"},
    {"smallfloat", 4, 0, "0000C03F", "0000C03F", "FFFFFFFF"},
    {"decimal(5,2)", 5, 0x0502, "C101", "C1010000", "00000000"},
    {"decimal(32)", 5, 0x20FF, "D00C22384E5A0C22384E5A0C22384E5A0C",
     "D00C22384E5A0C22384E5A0C22384E5A0C00", "000000000000000000000000000000000000"},
    {"decimal(32,0)", 5, 0x2000, "D00C22384E5A0C22384E5A0C22384E5A0C",
     "D00C22384E5A0C22384E5A0C22384E5A0C", "0000000000000000000000000000000000"},
    {"decimal(8,3)", 5, 0x0803, "3E63", "3E6300000000", "000000000000"},  // -1
    {"money(16,2)", 8, 0x1002, "C10C32", "C10C32000000000000", "000000000000000000"},
    {"date", 7, 0x0A00, "0000B0FA", "0000B0FA", "80000000"},
    {"datetime year to second", 10, 0x0E0A, "C71418010F0A1E2D", "C71418010F0A1E2D",
     "0000000000000000"},
    {"interval day(3) to hour", 14, 0x0546, "C4050700", "C4050700", "00000000"},
    {"char(5)", 0, 0, "ab", "6162202020", "0020202020"},
    {"varchar(10)", 0, 0, "abc", "0361626300000000000000", "0100000000000000000000"},
    {"nchar(3)", 0, 0, "xyz", "78797A", "002020"},
    {"nvarchar(4,1)", 0, 0, "hi", "0268690000", "0100000000"},
};

// Each type gets a table with one value and one NULL, told apart by k, and both are compared with
// the forms listed above.
TEST_F(EngineTest, EveryTypeRoundTripsThroughBindAndNext) {
  for (const type_case& c : kCases) {
    SCOPED_TRACE(c.column);
    // Dropping a table that does not exist must give its error and leave the engine usable for the
    // statements that follow.
    ASSERT_EQ(run("drop table if_any"), -206);
    ASSERT_EQ(run(std::string("create table v (k integer, x ") + c.column + ")"), 0)
        << last_.argument;
    // Character data is listed as plain text, the rest as hex.
    std::string data = c.value_type == 0 ? std::string(c.data) : unhex(c.data);
    qvs_value v{c.value_type, 0, c.value_length, data};
    ASSERT_EQ(run("insert into v values (1, ?)", {v}), 0) << last_.argument;
    ASSERT_EQ(run("insert into v values (2, ?)", {null_value(c.value_type)}), 0);
    std::vector<std::string> rows;
    qvs_statement_info info;
    ASSERT_EQ(query("select x from v order by k", &rows, {}, &info), 0);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(hex(rows[0]), c.stored);
    EXPECT_EQ(hex(rows[1]), c.null);
    // The same value found again by a placeholder typed by the column.
    ASSERT_EQ(query("select k from v where x = ?", &rows, {v}), 0);
    // Only the first row may match, since the NULL row compares equal to nothing. For char(5) the
    // unpadded "ab" has to match the padded value.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(be32(rows[0], 0), 1);
    // The next case makes a table of the same name.
    ASSERT_EQ(run("drop table v"), 0);
  }
}

// The counter starts at the number in the type. A zero or a left-out column takes the next value,
// and a larger given value moves the counter on.
TEST_F(EngineTest, SerialValuesAreMadeAndFollowGivenOnes) {
  ASSERT_EQ(run("create table s (n serial(10), t char(2))"), 0);
  qvs_exec_result r;
  ASSERT_EQ(run("insert into s values (0, 'a')", {}, &r), 0);
  EXPECT_EQ(r.serial, 10);
  ASSERT_EQ(run("insert into s (t) values ('b')", {}, &r), 0);
  EXPECT_EQ(r.serial, 11);
  // A given value is kept as it is, and the counter jumps from 11 to 50, so the next one made is
  // 51.
  ASSERT_EQ(run("insert into s values (50, 'c')", {}, &r), 0);
  EXPECT_EQ(r.serial, 50);
  // A zero that arrives through a placeholder asks for a new value just as a literal zero does.
  ASSERT_EQ(run("insert into s values (?, 'd')", {int_value(0)}, &r), 0);
  EXPECT_EQ(r.serial, 51);
  EXPECT_EQ(r.rows, 1);
}

TEST_F(EngineTest, RangesAndPrecisionGiveTheSystemsErrors) {
  ASSERT_EQ(run("create table r (s smallint, d decimal(4,2), c char(3), v varchar(3))"), 0);
  // A SMALLINT ends at 32767; the literal here and the placeholder below must be refused with the
  // same code.
  EXPECT_EQ(run("insert into r (s) values (40000)"), -1214);
  EXPECT_EQ(run("insert into r (s) values (?)", {int_value(32768)}), -1214);
  // decimal(4,2) leaves two digits before the point, so 123.4 does not fit. Too many digits after
  // the point are no error, as 12.345 shows.
  EXPECT_EQ(run("insert into r (d) values (123.4)"), -1226);
  EXPECT_EQ(run("insert into r (d) values ('x1')"), -1213);
  EXPECT_EQ(run("insert into r (d) values (12.345)"), 0);  // rounded to the scale
  // Character values that are too long are cut without an error.
  EXPECT_EQ(run("insert into r (c, v) values ('abcdef', 'abcdef')"), 0);
  std::vector<std::string> rows;
  ASSERT_EQ(query("select d, c, v from r", &rows), 0);
  // The four refused inserts left nothing behind.
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(hex(rows[0].substr(0, 3)), "C10C23");  // 12.35
  // The text starts at 3, after the three bytes of the NULL decimal: "abc" for the CHAR, then a
  // length byte and "abc" for the VARCHAR. The literal is split because a, b and c are hex digits
  // and would be read as part of \x03.
  EXPECT_EQ(rows[1].substr(3), std::string("abc\x03" "abc", 7));
}

TEST_F(EngineTest, SumOfDecimalsIsExact) {
  ASSERT_EQ(run("create table m (a decimal(16,2))"), 0);
  decimal_value d;
  const char* big = "99999999999999.99";
  ASSERT_EQ(text_to_decimal(big, static_cast<int>(std::strlen(big)), &d), 0);
  // Nine bytes is the stored size of decimal(16,2), and the same form is expected back from
  // max(a).
  unsigned char form[9];
  decimal_store(&d, form, 9);
  qvs_value v{5, 0, 0x1002, std::string(reinterpret_cast<char*>(form), 9)};
  for (int i = 0; i < 3; ++i) ASSERT_EQ(run("insert into m values (?)", {v}), 0);
  ASSERT_EQ(run("insert into m values (0.01)"), 0);
  std::vector<std::string> rows;
  qvs_statement_info info;
  ASSERT_EQ(query("select sum(a), count(*), max(a) from m", &rows, {}, &info), 0);
  ASSERT_EQ(info.columns.size(), 3u);
  EXPECT_EQ(info.columns[0].type, 5);
  // The sum is widened to 32 digits and keeps the column's scale of 2.
  EXPECT_EQ(info.columns[0].length, 0x2002);
  ASSERT_EQ(rows.size(), 1u);
  decimal_value sum;
  // The sum takes 17 bytes of the row, so the count is at 17 and the maximum at 17 + 4 = 21.
  ASSERT_EQ(decimal_load(reinterpret_cast<const unsigned char*>(rows[0].data()), 17, &sum), 0);
  char text[40] = {};
  ASSERT_EQ(decimal_to_fixed_text(&sum, text, 20, 2), 0);
  // Fifteen digits, the point and two more digits make 18 characters.
  EXPECT_EQ(std::string(text, 18), "299999999999999.98");
  EXPECT_EQ(be32(rows[0], 17), 4);
  EXPECT_EQ(hex(rows[0].substr(21)), hex(std::string(reinterpret_cast<char*>(form), 9)));
}

// The row carries a 56-byte descriptor for each TEXT or BYTE value, and the contents go
// separately, through qvs_engine_bind_blob on the way in and qvs_engine_row_blobs on the way out.
TEST_F(EngineTest, ByteAndTextValuesTravelBesideTheirDescriptors) {
  ASSERT_EQ(run("create table b (k integer, t text in blobs1, y byte in table)"), 0);
  std::vector<std::string> spaces;
  // The leading blank and the blanks around the dot must not disturb the parser. Table 100 is the
  // one just made, and column 2 is t.
  ASSERT_EQ(query(" select spacename from quorvane . sysblobs where tabid = ? and colno = ?",
                  &spaces, {int_value(100), int_value(2)}),
            0);
  ASSERT_EQ(spaces.size(), 1u);
  EXPECT_EQ(spaces[0].substr(0, 6), "blobs1");
  qvs_prepared* p = nullptr;
  qvs_statement_info info;
  ASSERT_TRUE(qvs_engine_prepare(engine_, "insert into b values (?, ?, ?)", &p, &info, &last_));
  std::string desc(56, '\0');
  std::vector<qvs_value> values = {int_value(1), qvs_value{12, 0, 0, desc},
                                   qvs_value{11, 0, 0, desc}};
  ASSERT_TRUE(qvs_engine_bind_values(p, values, &last_));
  // The explicit length keeps the zero byte at the front of the value. Both strings are bound by
  // address and stay alive until the execution.
  std::string text = "a text of some length", bytes("\0\1\2", 3);
  ASSERT_TRUE(qvs_engine_bind_blob(p, 1, &text, &last_));
  ASSERT_TRUE(qvs_engine_bind_blob(p, 2, &bytes, &last_));
  // Placeholders count from 0 here, and the first one is the INTEGER, which takes no blob.
  EXPECT_FALSE(qvs_engine_bind_blob(p, 0, &bytes, &last_));
  qvs_exec_result r;
  ASSERT_TRUE(qvs_engine_execute(p, &r, &last_));
  // The same prepared statement runs again with new values, and the blobs of the first run must
  // not show up in the NULL row.
  ASSERT_TRUE(qvs_engine_bind_values(p, {int_value(2), null_value(12), null_value(11)}, &last_));
  ASSERT_TRUE(qvs_engine_execute(p, &r, &last_));
  qvs_engine_free(p);
  ASSERT_TRUE(qvs_engine_prepare(engine_, "select t, y from b order by k", &p, &info, &last_));
  ASSERT_TRUE(qvs_engine_start(p, false, &last_));
  std::string row;
  ASSERT_EQ(qvs_engine_next(p, &row, &last_), 1);
  ASSERT_EQ(row.size(), 112u);
  // The length follows two shorts and two longs, 4 + 8 = 12 bytes in; the second descriptor's is
  // 56 further on.
  EXPECT_EQ(be32(row, 12), static_cast<int32_t>(text.size()));
  EXPECT_EQ(be32(row, 56 + 12), 3);
  ASSERT_EQ(qvs_engine_row_blobs(p).size(), 2u);
  EXPECT_EQ(qvs_engine_row_blobs(p)[0], text);
  EXPECT_EQ(qvs_engine_row_blobs(p)[1], bytes);
  row.clear();
  ASSERT_EQ(qvs_engine_next(p, &row, &last_), 1);
  // The seven longs end at 4 + 28 = 32, so the fourth short is at 34 and its low byte at 35.
  EXPECT_EQ(row[35] & 1, 1);  // the NULL flag: the fourth short, after two shorts and seven longs
  qvs_engine_free(p);
}

}  // namespace

namespace {

// Message 5 values of one type bound to placeholders of another: the value
// library's conversions into the column's type, or their errors.
TEST_F(EngineTest, InputValuesAreConvertedToTheirPlaceholdersTypes) {
  // The cases mix exact conversions, roundings, cuts and refusals. 5000 is too large for
  // decimal(3,0), which ends at 999, while 12.345 is rounded to 12.35 and the integer 42 becomes
  // the text "42" with a blank.
  struct {
    const char* column;
    qvs_value value;
    int code;
    const char* stored;  // hex, when code is 0
  } cases[] = {
      {"integer", char_value("42"), 0, "0000002A"},
      {"integer", char_value("4x"), -1213, ""},
      {"smallint", char_value("40000"), -1214, ""},
      {"integer", qvs_value{5, 0, 0x0500, unhex("C107")}, 0, "00000007"},
      {"decimal(5,2)", char_value("12.345"), 0, "C10C23"},
      {"decimal(3,0)", int_value(5000), -1226, ""},
      {"char(3)", int_value(42), 0, "343220"},
      {"varchar(3)", char_value("abcdef"), 0, "03616263"},
      {"float", int_value(3), 0, "0000000000000840"},
      {"smallfloat", qvs_value{3, 0, 0, unhex("B4C879FEE2AD4348")}, -1222, ""},
      {"datetime year to day", char_value("2024-01-15"), 0, "C71418010F"},
      {"datetime year to day", char_value("2024-13-15"), -1263, ""},
      {"date", char_value("01/15/2024"), 0, "0000B0F9"},
      {"money(6,2)", char_value("$1.50"), 0, "C10132"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.column);
    ASSERT_EQ(run(std::string("create table cv (x ") + c.column + ")"), 0);
    EXPECT_EQ(run("insert into cv values (?)", {c.value}), c.code);
    if (c.code == 0) {
      std::vector<std::string> rows;
      ASSERT_EQ(query("select x from cv", &rows), 0);
      ASSERT_EQ(rows.size(), 1u);
      // Only as many digits as the case lists are compared: C10C23 is checked, but not the zero
      // byte that fills decimal(5,2) up to four.
      EXPECT_EQ(hex(rows[0]).substr(0, std::string(c.stored).size()), c.stored);
    }
    ASSERT_EQ(run("drop table cv"), 0);
  }
}

}  // namespace

// A value longer than its character column, given as a literal and as an
// input value, is cut at a character of the database's code set (of the
// session's DB_LOCALE) whatever the process's own locale.
TEST_F(EngineTest, LongCharacterValuesAreCutAtCharactersOfTheDatabaseCodeSet) {
  // The value is longer than the column in bytes, apart from one case that fits exactly.
  struct cut_case {
    const char* db_locale;  // empty: none set
    const char* type;
    std::string value;
    std::string stored;  // the stored form's bytes
  };
  // Column sizes count bytes. In UTF-8 the last letter of the first value takes two, and only one
  // is left in char(4), so the whole letter goes and a blank fills its place. In nvarchar(5) the 1
  // + 3 bytes of the first two characters fit and the third does not, which gives length 4. With
  // 8859-1, or with no locale set, a byte is a character and the cut falls after C3.
  const cut_case cases[] = {
      {"en_US.utf8", "char(4)", "abc\xC3\xA9", "abc "},
      {"en_US.UTF-8", "nchar(4)", "ab\xE2\x82\xAC", "ab  "},
      {"en_US.57372", "char(3)", "\xC3\xA9\xC3\xA9", "\xC3\xA9 "},
      {"en_US.utf8", "varchar(4)", "abc\xC3\xA9", std::string("\x03" "abc\0", 5)},
      {"en_US.utf8", "nvarchar(5)", "a\xE2\x82\xAC\xE2\x82\xAC", std::string("\x04" "a\xE2\x82\xAC\0", 6)},
      {"en_US.utf8", "char(4)", "abcd", "abcd"},
      {"en_US.8859-1", "char(4)", "abc\xC3\xA9", "abc\xC3"},
      {"", "char(4)", "abc\xC3\xA9", "abc\xC3"},
  };
  int n = 0;
  for (const cut_case& c : cases) {
    SCOPED_TRACE(std::string(c.db_locale) + " " + c.type + " " + hex(c.value));
    // The engine's own context is changed in place between statements, so the new setting must
    // take effect without opening the database again.
    qvs_engine_context* ctx = qvs_engine_ctx(engine_);
    if (*c.db_locale)
      ctx->env["DB_LOCALE"] = c.db_locale;
    else
      ctx->env.erase("DB_LOCALE");
    // Numbered names give each case new tables, cut1 and cut1d for the first, so nothing has to be
    // dropped.
    std::string table = "cut" + std::to_string(++n);
    ASSERT_EQ(run("create table " + table + " (x " + c.type + ")"), 0);
    ASSERT_EQ(run("insert into " + table + " values ('" + c.value + "')"), 0);
    ASSERT_EQ(run("insert into " + table + " values (?)", {char_value(c.value)}), 0);
    std::vector<std::string> rows;
    ASSERT_EQ(query("select x from " + table, &rows), 0);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(hex(rows[0]), hex(c.stored)) << "literal";
    EXPECT_EQ(hex(rows[1]), hex(c.stored)) << "input value";
    table += "d";
    // A default is a third way into the column, used when the insert leaves x out, and it must be
    // cut like the other two.
    ASSERT_EQ(run("create table " + table + " (i int, x " + c.type + " default '" + c.value + "')"),
              0);
    ASSERT_EQ(run("insert into " + table + " (i) values (1)"), 0);
    ASSERT_EQ(query("select x from " + table, &rows), 0);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(hex(rows[0]), hex(c.stored)) << "default";
  }
}
