/*
 * Checks how sqli_row_to_values turns the bytes of one fetched row into a caller's host variables.
 * Each test lays its columns out with one_row, describes the targets as sqli_value entries and
 * compares the stored value, the indicator, the return code and the warning flags in sqli_ca.
 * Several conversions run in one test on the same connection state, with sqli_begin_request
 * between them so that the status of one is not taken for that of the next. The last test has no
 * table of expected texts: it converts the same bytes through value_from_fetch_buffer and
 * sqli_store_host too, and requires both results to agree.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "sqlclient/client_internal.h"
#include "sqlclient/host_values_testing.h"
#include "values/values.h"

namespace {

// A cursor record over one row of columns laid out packed.
struct one_row {
  // The columns, the row bytes and the cursor live together because ready() hands out pointers
  // from the first two into the third. The object must therefore outlive every use of that cursor.
  std::vector<sqli_column> columns;
  byte_vector row;
  sqli_statement cursor{};
  // The offset is the row size before the new bytes go in, so columns follow each other without
  // padding: after a 2-byte SMALLINT at 0, the next column starts at 2. The form goes in as given
  // and is not checked against the length, which lets a test build a row shorter than its column
  // declares.
  void add(int type, int length, const byte_vector& form) {
    sqli_column c{};
    c.row_offset = static_cast<int16_t>(row.size());
    c.type = static_cast<int16_t>(type);
    c.length = static_cast<int16_t>(length);
    columns.push_back(c);
    row.insert(row.end(), form.begin(), form.end());
  }
  // Call it after the last add(): a later push_back or insert may move the vectors' storage and
  // leave the cursor with stale pointers. The cursor is placed on its only row, which starts at
  // the head of the buffer.
  sqli_statement* ready() {
    cursor.columns = columns.data();
    cursor.column_count = static_cast<int16_t>(columns.size());
    cursor.row_size = static_cast<int16_t>(row.size());
    cursor.row_buffer = row.data();
    cursor.position = row.data();
    return &cursor;
  }
};

byte_vector bytes(const std::string& s) { return byte_vector(s.begin(), s.end()); }

using FetchDecodeTest = BareConnectionTest;

// For SQLI_H_STRING and SQLI_H_VARCHAR the host length counts the terminator, so CHAR(10) into 5
// gives "abcd" and a zero byte. SQLI_H_FIXCHAR has no terminator and takes "abcde". When text is
// cut the indicator holds the full length, here 10; it is 0 when all fits and -1 for NULL.
TEST_F(FetchDecodeTest, CharacterColumnsTruncateAndIndicate) {
  struct row {
    const char* name;
    int column_type;
    int column_length;
    byte_vector form;
    int host_type;
    int host_length;
    std::string host;  // the bytes written, terminator included
    int16_t indicator;
  };
  const byte_vector ten = bytes("abcdefghij");
  const byte_vector padded = bytes("abc       ");
  // A VARCHAR field is a length byte and then the text, filled up to the column's size: 1 + 10
  // bytes for a column of 10.
  const byte_vector hello = {5, 'h', 'e', 'l', 'l', 'o', 0, 0, 0, 0, 0};
  // NULL has its own form in each character type: a zero first byte in CHAR, and in VARCHAR length
  // 1 with a zero byte, which {1, 'x'} must not be mistaken for. A host length of 0 means no limit
  // is known, so the whole text is written. In the 0x0203 case the length byte says 9, but only
  // the 3 characters of the low byte may be taken. A number that does not fit is shown as
  // asterisks, not as its leading digits.
  const row cases[] = {
      {"CHAR(10) into 5", SQLT_CHAR, 10, ten, SQLI_H_STRING, 5, std::string("abcd") + '\0', 10},
      {"CHAR(10) into 20", SQLT_CHAR, 10, ten, SQLI_H_STRING, 20,
       "abcdefghij" + std::string(9, ' ') + '\0', 0},
      {"CHAR(10) into 11", SQLT_CHAR, 10, ten, SQLI_H_STRING, 11,
       "abcdefghij" + std::string(1, '\0'), 0},
      {"CHAR(10) into 1", SQLT_CHAR, 10, ten, SQLI_H_STRING, 1, std::string(1, '\0'), 10},
      {"CHAR(10) into an unsized one", SQLT_CHAR, 10, ten, SQLI_H_STRING, 0,
       "abcdefghij" + std::string(1, '\0'), 0},
      {"CHAR(10) fixed 5", SQLT_CHAR, 10, ten, SQLI_H_FIXCHAR, 5, "abcde", 10},
      {"CHAR(10) fixed 12", SQLT_CHAR, 10, ten, SQLI_H_FIXCHAR, 12, "abcdefghij  ", 0},
      {"CHAR(10) trimmed", SQLT_CHAR, 10, padded, SQLI_H_TRIMCHAR, 20, std::string("abc") + '\0',
       0},
      {"CHAR(10) NULL",
       SQLT_CHAR,
       10,
       {0, ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '},
       SQLI_H_STRING,
       20,
       std::string(1, '\0'),
       -1},
      {"NCHAR into SQL type code", SQLT_NCHAR, 3, bytes("xyz"), SQLT_CHAR, 4,
       std::string("xyz") + '\0', 0},
      {"VARCHAR", SQLT_VARCHAR, 10, hello, SQLI_H_VARCHAR, 11, std::string("hello") + '\0', 0},
      {"VARCHAR cut", SQLT_VARCHAR, 10, hello, SQLI_H_VARCHAR, 4, std::string("hel") + '\0', 5},
      {"VARCHAR into an unsized one", SQLT_VARCHAR, 10, hello, SQLI_H_VARCHAR, 0,
       std::string("hello") + '\0', 0},
      {"VARCHAR NULL",
       SQLT_VARCHAR,
       4,
       {1, 0, 0, 0, 0},
       SQLI_H_VARCHAR,
       5,
       std::string(1, '\0'),
       -1},
      {"VARCHAR of one character",
       SQLT_VARCHAR,
       4,
       {1, 'x', 0, 0, 0},
       SQLI_H_VARCHAR,
       5,
       std::string("x") + '\0',
       0},
      {"VARCHAR longer than its column",
       SQLT_VARCHAR,
       0x0203,
       {9, 'a', 'b', 'c'},
       SQLI_H_VARCHAR,
       10,
       std::string("abc") + '\0',
       0},
      {"VARCHAR into a CHAR host type", SQLT_VARCHAR, 10, hello, SQLI_H_STRING, 8,
       std::string("hello  ") + '\0', 0},
      {"CHAR into a VARCHAR host type", SQLT_CHAR, 10, padded, SQLI_H_VARCHAR, 20,
       "abc       " + std::string(1, '\0'), 0},
      {"INTEGER into a CHAR host type",
       SQLT_INTEGER,
       4,
       {0, 0, 0, 123},
       SQLI_H_STRING,
       4,
       std::string("123") + '\0',
       0},
      {"INTEGER too wide for its room",
       SQLT_INTEGER,
       4,
       {0, 0, 0, 123},
       SQLI_H_STRING,
       3,
       std::string("**") + '\0',
       1},
  };
  for (const row& c : cases) {
    one_row r;
    r.add(c.column_type, c.column_length, c.form);
    sqli_statement* cursor = r.ready();
    char host[32];
    // The filler makes stray writes visible: a byte that still holds '#' was not touched.
    std::memset(host, '#', sizeof host);
    // No case expects -9, so an indicator that was never stored fails the comparison.
    int16_t ind = -9;
    sqli_value v{};
    v.type = static_cast<int16_t>(c.host_type);
    v.length = static_cast<int16_t>(c.host_length);
    v.data = host;
    v.indicator = &ind;
    // A cut value leaves 'W' in warn[1] while the next case may expect a blank, so each case
    // starts as a request of its own.
    sqli_begin_request(state);
    EXPECT_EQ(sqli_row_to_values(cursor, 1, &v, 0, state), 0) << c.name;
    EXPECT_EQ(std::string(host, c.host.size()), c.host) << c.name;
    // Looks at the first byte behind the variable. For host length 5 that is host[5]; for an
    // unsized variable the length is 0, so the end of the expected text is used instead.
    EXPECT_EQ(host[std::max<size_t>(c.host.size(), static_cast<size_t>(c.host_length))], '#')
        << c.name << ": nothing past the variable";
    EXPECT_EQ(ind, c.indicator) << c.name;
    // Only a cut sets the warning. NULL has a negative indicator and must leave the flag blank.
    EXPECT_EQ(sqli_ca.warn[1], c.indicator > 0 ? 'W' : ' ') << c.name;
  }
}

// Integers arrive with the high byte first, so {0, 0, 1, 0} is 256 and {0xFF, 0xFE} is -2. The
// floating types arrive with the low byte first: the last two bytes 0xF8, 0x3F begin the double
// 1.5. A decimal has a sign and exponent byte and then base-100 digits, so 0x01, 0x17, 0x2E are 1,
// 23 and 46, which makes 123.46.
TEST_F(FetchDecodeTest, FixedColumnsIntoTheirHostTypes) {
  one_row r;
  r.add(SQLT_SMALLINT, 2, {0x80, 0});
  r.add(SQLT_SMALLINT, 2, {0xFF, 0xFE});
  r.add(SQLT_INTEGER, 4, {0, 0, 1, 0});
  r.add(SQLT_DATE, 4, {0x80, 0, 0, 0});
  r.add(SQLT_FLOAT, 8, {0, 0, 0, 0, 0, 0, 0xF8, 0x3F});
  r.add(SQLT_FLOAT, 8, byte_vector(8, 0xFF));
  r.add(SQLT_SMALLFLOAT, 4, {0, 0, 0x80, 0x3E});
  r.add(SQLT_DECIMAL, 0x0502, {0xC2, 0x01, 0x17, 0x2E});
  r.add(SQLT_MONEY, 0x0502, {0, 0, 0, 0});
  r.add(SQLT_SERIAL, 4, {0, 0, 0, 7});
  sqli_statement* cursor = r.ready();
  int16_t s1 = 0, s2 = 0;
  int32_t l = 0, day = 0, serial = 0;
  double d1 = 0, d2 = 0;
  float f = 0;
  decimal_value dec{}, money{};
  int16_t ind[10];
  sqli_value v[10]{};
  void* data[10] = {&s1, &s2, &l, &day, &d1, &d2, &f, &dec, &money, &serial};
  // Host type codes and a plain SQL type code are mixed on purpose, since a caller may give
  // either. The order must match the columns added above and the data pointers.
  int16_t types[10] = {SQLI_H_SHORT,  SQLT_SMALLINT, SQLI_H_INT,     SQLI_H_DATE,  SQLI_H_DOUBLE,
                       SQLI_H_DOUBLE, SQLI_H_FLOAT,  SQLI_H_DECIMAL, SQLI_H_MONEY, SQLI_H_LONG};
  for (int i = 0; i < 10; ++i) {
    v[i].type = types[i];
    v[i].data = data[i];
    v[i].indicator = &ind[i];
    // Starts at 9, which is neither the 0 of a value nor the -1 of NULL.
    ind[i] = 9;
  }
  ASSERT_EQ(sqli_row_to_values(cursor, 10, v, 0, state), 0);
  EXPECT_EQ(ind[0], -1);
  // A NULL is stored in the variable as well as in the indicator, as the type's own null value:
  // the smallest integer for SMALLINT and DATE, a null double for FLOAT and sign -1 for MONEY.
  EXPECT_EQ(s1, INT16_MIN);
  EXPECT_EQ(ind[1], 0);
  EXPECT_EQ(s2, -2);
  EXPECT_EQ(l, 256);
  EXPECT_EQ(ind[3], -1);
  EXPECT_EQ(day, INT32_MIN);
  EXPECT_EQ(d1, 1.5);
  EXPECT_EQ(ind[5], -1);
  EXPECT_TRUE(double_is_null(d2));
  EXPECT_EQ(f, 0.25f);
  EXPECT_EQ(dec.count, 3);
  EXPECT_EQ(dec.digits[2], 46);
  EXPECT_EQ(ind[7], 0);
  EXPECT_EQ(ind[8], -1);
  EXPECT_EQ(money.sign, -1);
  EXPECT_EQ(serial, 7);
  EXPECT_EQ(sqli_ca.warn[0], ' ');
}

// Here the column and host types differ in kind, so the value must be converted and not just
// copied. The DATETIME bytes after the first are 20, 24, 1, 15, 10, 30 and 45, which is 2024-01-15
// 10:30:45.
TEST_F(FetchDecodeTest, ConversionsTheGeneralWay) {
  one_row r;
  r.add(SQLT_CHAR, 4, bytes("12  "));
  r.add(SQLT_DECIMAL, 0x0502, {0xC2, 0x01, 0x17, 0x2E});
  r.add(SQLT_DATETIME, DTQ_YEAR_TO_SECOND, {0xC7, 0x14, 0x18, 0x01, 0x0F, 0x0A, 0x1E, 0x2D});
  r.add(SQLT_SMALLINT, 2, {0x80, 0});
  r.add(SQLT_FLOAT, 8, {0, 0, 0, 0, 0, 0, 0xF8, 0x3F});
  sqli_statement* cursor = r.ready();
  int32_t from_text = 0;
  char float_text[20];
  char decimal_text[10];
  datetime_value to_day{};
  int32_t null_long = 0;
  int16_t ind[5];
  sqli_value v[5]{};
  v[0] = {SQLI_H_LONG, 0, &from_text, &ind[0], nullptr, nullptr, 0, 0, nullptr};
  v[1] = {SQLI_H_STRING, 10, decimal_text, &ind[1], nullptr, nullptr, 0, 0, nullptr};
  v[2] = {SQLI_H_DATETIME, DTQ_YEAR_TO_DAY, &to_day, &ind[2], nullptr, nullptr, 0, 0, nullptr};
  v[3] = {SQLI_H_LONG, 0, &null_long, &ind[3], nullptr, nullptr, 0, 0, nullptr};
  v[4] = {SQLI_H_STRING, 20, float_text, &ind[4], nullptr, nullptr, 0, 0, nullptr};
  ASSERT_EQ(sqli_row_to_values(cursor, 5, v, 0, state), 0);
  EXPECT_EQ(std::string(float_text).substr(0, 3), "1.5");
  EXPECT_EQ(from_text, 12);
  // The room of 10 holds nine characters and the terminator, so the six of 123.46 are followed by
  // three blanks.
  EXPECT_STREQ(decimal_text, "123.46   ");
  EXPECT_EQ(to_day.qualifier, DTQ_YEAR_TO_DAY);
  // Year to day keeps the pairs 20, 24, 1 and 15 and drops the time of day, which leaves four
  // digits with the day last.
  EXPECT_EQ(to_day.dec.count, 4);
  EXPECT_EQ(to_day.dec.digits[3], 15);
  EXPECT_EQ(ind[3], -1);
  // The null SMALLINT 0x8000 has to become the null value of the wider type. Widened as a plain
  // number it would arrive as -32768.
  EXPECT_EQ(null_long, INT32_MIN);

  // Text that is no number makes the call return the conversion's own error code.
  one_row bad;
  bad.add(SQLT_CHAR, 3, bytes("abc"));
  int32_t number = 0;
  sqli_value nv{SQLI_H_LONG, 0, &number, nullptr, nullptr, nullptr, 0, 0, nullptr};
  sqli_begin_request(state);
  EXPECT_EQ(sqli_row_to_values(bad.ready(), 1, &nv, 0, state), NUMTEXT_E_BADCHAR);
}

// Four columns meet three variables. Both kinds of database set warn[0] and warn[3]; only with
// db_flags[1] set does the call also return -485. The three values are stored even then, as got[2]
// shows.
TEST_F(FetchDecodeTest, CountsThatDifferFromTheColumns) {
  for (int ansi : {0, 1}) {
    conn->db_flags[1] = static_cast<int16_t>(ansi);
    one_row r;
    for (int i = 0; i < 4; ++i) r.add(SQLT_INTEGER, 4, {0, 0, 0, static_cast<unsigned char>(i)});
    int32_t got[3] = {-1, -1, -1};
    sqli_value v[3]{};
    for (int i = 0; i < 3; ++i) {
      v[i].type = SQLI_H_LONG;
      v[i].data = &got[i];
    }
    sqli_begin_request(state);
    EXPECT_EQ(sqli_row_to_values(r.ready(), 3, v, 0, state), ansi ? -485 : 0);
    EXPECT_EQ(got[2], 2);
    EXPECT_EQ(sqli_ca.warn[0], 'W');
    EXPECT_EQ(sqli_ca.warn[3], 'W');
  }
}

// A variable without a data pointer gives -402. The fourth argument decides what a NULL without an
// indicator means: with 0 it passes, with 1 it gives -467.
TEST_F(FetchDecodeTest, MissingDataAndIndicators) {
  one_row r;
  r.add(SQLT_INTEGER, 4, {0x80, 0, 0, 0});
  sqli_statement* cursor = r.ready();
  int32_t got = 0;
  sqli_value v{SQLI_H_LONG, 0, nullptr, nullptr, nullptr, nullptr, 0, 0, nullptr};
  EXPECT_EQ(sqli_row_to_values(cursor, 1, &v, 0, state), -402);
  v.data = &got;
  sqli_begin_request(state);
  EXPECT_EQ(sqli_row_to_values(cursor, 1, &v, 0, state), 0) << "no null check";
  sqli_begin_request(state);
  EXPECT_EQ(sqli_row_to_values(cursor, 1, &v, 1, state), -467);
  int32_t wide_indicator = 0;
  // The indicator may also be described by type, length and address in place of the int16_t
  // pointer. It then receives -1 in its own width and satisfies the null check.
  v.indicator_type = SQLI_H_LONG;
  v.indicator_length = 4;
  v.indicator_data = &wide_indicator;
  sqli_begin_request(state);
  EXPECT_EQ(sqli_row_to_values(cursor, 1, &v, 1, state), 0);
  EXPECT_EQ(wide_indicator, -1);
}

// A BYTE column cannot be converted to a number, so the call returns -608.
TEST_F(FetchDecodeTest, LargeObjectsNeedALargeObjectHostType) {
  one_row r;
  r.add(SQLT_BYTE, 56, byte_vector(56, 0));
  sqli_statement* cursor = r.ready();
  int32_t got = 0;
  sqli_value v{SQLI_H_LONG, 0, &got, nullptr, nullptr, nullptr, 0, 0, nullptr};
  EXPECT_EQ(sqli_row_to_values(cursor, 1, &v, 0, state), -608);
}

}  // namespace

namespace {
// Numbers and VARCHARs into a fixed character host variable: the bytes,
// indicator and status the value library's general way gives.
TEST_F(FetchDecodeTest, FixedCharacterTextAsTheGeneralWay) {
  struct row {
    const char* name;
    int column_type;
    int column_length;
    byte_vector form;
    int host_length;
  };
  const byte_vector hello = {5, 'h', 'e', 'l', 'l', 'o', 0, 0, 0, 0, 0};
  const byte_vector number = {0xC2, 0x01, 0x17, 0x2E};  // 123.46
  // Fixed character variables need no room for a terminator, so 123 fits in 3 and 123.46 in 6,
  // while one byte less is the case that does not fit. In "VARCHAR longer than the row" the length
  // byte says 9 but only two characters follow in the row.
  const row cases[] = {
      {"INTEGER", SQLT_INTEGER, 4, {0, 0, 0, 123}, 11},
      {"INTEGER that fills its room", SQLT_INTEGER, 4, {0, 0, 0, 123}, 3},
      {"INTEGER too long", SQLT_INTEGER, 4, {0, 0, 0, 123}, 2},
      {"negative INTEGER", SQLT_INTEGER, 4, {0x80, 0, 0, 1}, 11},
      {"INTEGER NULL", SQLT_INTEGER, 4, {0x80, 0, 0, 0}, 11},
      {"SERIAL", SQLT_SERIAL, 4, {0, 1, 0, 0}, 11},
      {"DATE", SQLT_DATE, 4, {0, 0, 0x2B, 0x67}, 10},
      {"DATE in a longer room", SQLT_DATE, 4, {0, 0, 0x2B, 0x67}, 14},
      {"DATE too long", SQLT_DATE, 4, {0, 0, 0x2B, 0x67}, 8},
      {"DATE NULL", SQLT_DATE, 4, {0x80, 0, 0, 0}, 10},
      {"negative DATE", SQLT_DATE, 4, {0xFF, 0xFF, 0xFF, 0x9C}, 10},
      {"DECIMAL", SQLT_DECIMAL, 0x0502, number, 16},
      {"DECIMAL that fills its room", SQLT_DECIMAL, 0x0502, number, 6},
      {"DECIMAL too long", SQLT_DECIMAL, 0x0502, number, 5},
      {"DECIMAL of floating scale", SQLT_DECIMAL, 0x05FF, number, 20},
      {"negative DECIMAL", SQLT_DECIMAL, 0x0502, {0x3D, 0x62, 0x4C, 0x0D}, 16},
      {"DECIMAL NULL", SQLT_DECIMAL, 0x0502, {0, 0, 0, 0}, 16},
      {"DECIMAL in a wide room", SQLT_DECIMAL, 0x0502, number, 31},
      {"MONEY", SQLT_MONEY, 0x0502, number, 16},
      {"VARCHAR", SQLT_VARCHAR, 10, hello, 12},
      {"VARCHAR that fills its room", SQLT_VARCHAR, 10, hello, 5},
      {"VARCHAR cut", SQLT_VARCHAR, 10, hello, 3},
      {"empty VARCHAR", SQLT_VARCHAR, 4, {0, 0, 0, 0, 0}, 4},
      {"VARCHAR NULL", SQLT_VARCHAR, 4, {1, 0, 0, 0, 0}, 4},
      {"VARCHAR of one character", SQLT_VARCHAR, 4, {1, 'x', 0, 0, 0}, 4},
      {"VARCHAR longer than its column", SQLT_VARCHAR, 0x0203, {9, 'a', 'b', 'c'}, 6},
      {"VARCHAR longer than the row", SQLT_VARCHAR, 10, {9, 'a', 'b'}, 12},
      {"NVARCHAR", SQLT_NVARCHAR, 10, hello, 8},
  };
  // Rooms about the pieces a field is copied in, for the largest, the
  // smallest, zero and the dates and numbers above.
  std::vector<row> all(std::begin(cases), std::end(cases));
  const struct {
    const char* name;
    int type;
    int length;
    byte_vector form;
  } kinds[] = {
      {"largest INTEGER", SQLT_INTEGER, 4, {0x7F, 0xFF, 0xFF, 0xFF}},
      {"smallest INTEGER", SQLT_INTEGER, 4, {0x80, 0, 0, 1}},
      {"zero INTEGER", SQLT_INTEGER, 4, {0, 0, 0, 0}},
      {"DATE", SQLT_DATE, 4, {0, 0, 0x2B, 0x67}},
      {"last DATE", SQLT_DATE, 4, {0, 0x2D, 0x24, 0x7F}},
      {"DECIMAL", SQLT_DECIMAL, 0x0502, number},
      {"negative DECIMAL", SQLT_DECIMAL, 0x0502, {0x3D, 0x62, 0x4C, 0x0D}},
      {"DECIMAL zero", SQLT_DECIMAL, 0x0502, {0x80, 0, 0, 0}},
  };
  // Each kind is tried in every room, which adds 8 times 15 rows. The sizes lie on and next to 8,
  // 16 and 32, where a copy made in pieces changes its path.
  for (const auto& k : kinds)
    for (int room : {1, 7, 8, 9, 10, 11, 12, 15, 16, 17, 24, 31, 32, 33, 40})
      all.push_back({k.name, k.type, k.length, k.form, room});
  for (const row& c : all) {
    one_row r;
    r.add(c.column_type, c.column_length, c.form);
    sqli_statement* cursor = r.ready();
    SCOPED_TRACE(std::string(c.name) + " in " + std::to_string(c.host_length));
    // The largest room is 40, so at least 8 filler bytes remain behind the variable in both
    // buffers.
    char host[48], general[48];
    std::memset(host, '#', sizeof host);
    std::memset(general, '#', sizeof general);
    int16_t ind = -9, general_ind = -9;
    sqli_value v{};
    v.type = SQLI_H_FIXCHAR;
    v.length = static_cast<int16_t>(c.host_length);
    v.data = host;
    v.indicator = &ind;
    // The copy keeps type and length the same for both ways; only the target buffer differs.
    sqli_value g = v;
    g.data = general;
    value_record record;
    value_from_fetch_buffer(r.row.data(), r.row.size(), c.column_type, c.column_length, &record);
    // The status is set to -1 before each way, so that a status left over from earlier cannot pass
    // for the one this conversion should store.
    lib_set_status(-1);
    int general_status = sqli_store_host(&record, &g, &general_ind);
    EXPECT_EQ(lib_get_status(), general_status) << c.name;
    sqli_begin_request(state);
    lib_set_status(-1);
    // The call returns 0 even when the value does not fit; that outcome is seen in the library
    // status, the text and the indicator.
    EXPECT_EQ(sqli_row_to_values(cursor, 1, &v, 0, state), 0) << c.name;
    EXPECT_EQ(lib_get_status(), general_status) << c.name;
    // Compares all 48 bytes, so a difference in padding or a write behind the variable by one way
    // alone is found too.
    EXPECT_EQ(std::string(host, sizeof host), std::string(general, sizeof general)) << c.name;
    EXPECT_EQ(ind, general_ind) << c.name;
  }
}
}  // namespace
