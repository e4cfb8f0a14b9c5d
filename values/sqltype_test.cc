/*
 * Checks the functions that answer questions about a type code (name, storage size, alignment,
 * display width, null form) and the decoding of fetched row bytes into a value_record. Most tests
 * are tables of cases run through one loop, with the code or a label printed on failure. Decoded
 * records pass through decoded(), which turns the active value into text so that one table serves
 * all types. The display width and locale tests change process-wide state (ZM_DATETIME, the money
 * settings, the forced locale status) and must put it back for the tests that follow.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/byteorder.h"
#include "values/bignum_testing.h"
#include "values/values.h"
#include "values/values_testing.h"

namespace {

// Codes 9, 17 and 31 stand for codes without a type: an empty name rather than null, size 0 and
// alignment 1, so they move no offset.
TEST(SqlTypeTable, RowsOfEveryCode) {
  struct Row {
    int code;
    const char* name;
    int size;  // with length word 20
    int align;
  } rows[] = {
      {0, "char", 21, 1},   {1, "smallint", 2, 2},   {2, "integer", 4, 4},
      {3, "float", 8, 8},   {4, "smallfloat", 4, 4}, {5, "decimal", 22, 2},
      {6, "serial", 4, 4},  {7, "date", 4, 4},       {8, "money", 22, 2},
      {9, "", 0, 1},        {10, "datetime", 24, 2}, {11, "byte", 64, 4},
      {12, "text", 64, 4},  {13, "varchar", 21, 1},  {14, "interval", 24, 2},
      {15, "nchar", 21, 1}, {16, "nvarchar", 21, 1}, {17, "", 0, 1},
      {31, "", 0, 1},
  };
  for (const Row& r : rows) {
    EXPECT_STREQ(sqltype_name(r.code), r.name) << r.code;
    EXPECT_EQ(sqltype_storage_size(r.code, 20), r.size) << r.code;
    // Rounds offset 13 up to the alignment: 13 stays for 1, (13 + 1) / 2 * 2 = 14 for 2, and 16
    // for both 4 and 8.
    EXPECT_EQ(sqltype_align(13, r.code), (13 + r.align - 1) / r.align * r.align) << r.code;
  }
  // Bits above the type code do not affect the name: 0x0101 is looked up as 1. The size lookup
  // below does not drop them.
  EXPECT_STREQ(sqltype_name(0x0101), "smallint");
  EXPECT_STREQ(sqltype_name(0x0102), "integer");
  // Only the low byte of a varchar length word is the maximum: 30 characters and one more byte
  // make 31, and the 5 in the high byte adds nothing.
  EXPECT_EQ(sqltype_storage_size(SQLT_VARCHAR, (5 << 8) | 30), 31);
  EXPECT_EQ(sqltype_storage_size(0x0102, 0), 0);  // the code is used as given
}

// Host codes follow the same size and alignment rules but differ in the extra byte: with length
// 20, code 108 takes exactly 20 bytes where 100 takes 21. Codes 106 and 117 have no storage.
TEST(SqlTypeTable, HostTypes) {
  struct Row {
    int code;
    int size;  // with length word 20
    int align;
  } rows[] = {
      {100, 21, 1}, {101, 2, 2},  {102, 4, 4},  {103, 4, 4},  {104, 4, 4},  {105, 8, 8},
      {106, 0, 1},  {107, 22, 2}, {108, 20, 1}, {109, 21, 1}, {110, 4, 4},  {111, 22, 2},
      {112, 24, 2}, {113, 64, 4}, {114, 21, 1}, {115, 24, 2}, {116, 21, 4}, {117, 0, 1},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(sqltype_storage_size(r.code, 20), r.size) << r.code;
    EXPECT_EQ(sqltype_align(13, r.code), (13 + r.align - 1) / r.align * r.align) << r.code;
    // 16 is a multiple of every alignment in the table, so an offset already aligned must come
    // back unchanged.
    EXPECT_EQ(sqltype_align(16, r.code), 16) << r.code;
  }
}

TEST(SqlTypeTable, DisplayWidths) {
  struct Case {
    int type;
    int length;
    // For decimals the high byte of the length is the digit count and the low byte the scale. 8
    // digits take 8 + 2 = 10 places; a scale equal to the digit count takes one more, so (5,5)
    // gives 5 + 2 + 1 = 8; a low byte of 255 gives 16 + 5 = 21.
    int width;
  } cases[] = {
      {SQLT_SMALLINT, 0, 6},
      {SQLT_INTEGER, 0, 11},
      {SQLT_SERIAL | 0x100, 0, 11},
      {SQLT_FLOAT, 0, 14},
      {SQLT_SMALLFLOAT, 0, 14},
      {SQLT_DECIMAL, (8 << 8) | 2, 10},
      {SQLT_DECIMAL, (5 << 8) | 5, 8},
      {SQLT_DECIMAL, (16 << 8) | 255, 21},
      {SQLT_MONEY, (8 << 8) | 2, 11},  // "$" in front
      {SQLT_DATE, 0, 10},
      {SQLT_DATETIME, (14 << 8) | (0 << 4) | 10, 19},
      {SQLT_DATETIME, (17 << 8) | (0 << 4) | 13, 23},
      {SQLT_DATETIME, (5 << 8) | (6 << 4) | 8, 6},
      {SQLT_DATETIME, (4 << 8) | (12 << 4) | 13, 5},
      {SQLT_INTERVAL, (5 << 8) | (4 << 4) | 6, 7},
      {SQLT_VARCHAR, (3 << 8) | 40, 40},
      {SQLT_NVARCHAR, (3 << 8) | 40, 40},
      {SQLT_CHAR, 300, 300},
      {SQLT_TEXT, 56, 56},
      {SQLT_NULL, 5, 0},
      {20, 5, 0},
  };
  // The datetime widths in the table hold only without a format in the environment, so a value
  // inherited from the shell has to go first.
  unsetenv("ZM_DATETIME");
  for (const Case& c : cases) {
    EXPECT_EQ(sqltype_display_width(c.type, c.length), c.width) << c.type << " " << c.length;
  }
  setenv("ZM_DATETIME", "", 1);  // no format
  EXPECT_EQ(sqltype_display_width(SQLT_DATETIME, (14 << 8) | 10), 19);
  // With a format set, every datetime here is 80 wide whatever its qualifier, while intervals keep
  // their own width. The change shows at once, so the variable must not be cached from an earlier
  // call.
  setenv("ZM_DATETIME", "%Y", 1);
  EXPECT_EQ(sqltype_display_width(SQLT_DATETIME, (14 << 8) | 10), 80);
  EXPECT_EQ(sqltype_display_width(SQLT_DATETIME, (17 << 8) | 13), 80);
  EXPECT_EQ(sqltype_display_width(SQLT_INTERVAL, (5 << 8) | (4 << 4) | 6), 7);
  unsetenv("ZM_DATETIME");
}

TEST(SqlTypeTable, DisplayWidthsFollowTheSettings) {
  // A reference to the live settings: the writes below take effect directly and last until the
  // reset at the end.
  money_format& ms = values_test_money_settings();
  std::strcpy(ms.front_symbol, "");
  std::strcpy(ms.back_symbol, " EUR");
  ms.decimal_sep_width = 2;
  ms.mon_decimal_sep_width = 2;
  // 8 digits, one place and a separator now 2 wide give 11. Money adds the 4 characters of " EUR"
  // for 15, and (4,4) needs one extra place: 4 + 1 + 2 + 1 + 4 = 12.
  EXPECT_EQ(sqltype_display_width(SQLT_DECIMAL, (8 << 8) | 2), 11);
  EXPECT_EQ(sqltype_display_width(SQLT_MONEY, (8 << 8) | 2), 15);
  EXPECT_EQ(sqltype_display_width(SQLT_MONEY, (4 << 8) | 4), 12);
  values_test_reset_money_settings();
}

// When the locale cannot start, widths that depend on it become 0 and conversions return the
// start-up status itself, while the date width stays 10. The calls run in a new thread, which
// carries no library state from earlier tests.
TEST(SqlTypeTable, FailedLocaleStartUp) {
  values_test_force_locale_status(-1234);
  std::thread([] {
    EXPECT_EQ(sqltype_display_width(SQLT_INTEGER, 0), 0);
    EXPECT_EQ(sqltype_display_width(SQLT_DECIMAL, (8 << 8) | 2), 0);
    EXPECT_EQ(date_display_width(), 10);
    double v = 0;
    EXPECT_EQ(text_to_double("1.5", &v), -1234);
    decimal_value d;
    EXPECT_EQ(text_to_decimal("1.5", 3, &d), -1234);
    // The failed parse above cannot be relied on to fill d. Giving it a value here means the two
    // calls below fail because of the locale and not because of their input.
    decimal_from_long(5, &d);
    char field[8];
    EXPECT_EQ(decimal_to_fixed_text(&d, field, sizeof field, 2), -1234);
    EXPECT_EQ(decimal_to_double(&d, &v), -1234);
  }).join();
  // Cleared only after the join, so the first thread has finished under the forced status and
  // later threads start normally.
  values_test_force_locale_status(0);
  std::thread([] { EXPECT_EQ(date_display_width(), 10); }).join();
}

// Integer nulls are the smallest value in host byte order, here low byte first, and float nulls
// are all one bits. Codes without storage succeed and write nothing.
TEST(SqlTypeTable, NullForms) {
  struct Case {
    int code;
    std::vector<unsigned char> form;  // the bytes written from the start
  } cases[] = {
      {SQLT_CHAR, {0}},
      {HOST_FIXCHAR, {0}},
      {SQLT_SMALLINT, {0x00, 0x80}},
      {SQLT_INTEGER, {0x00, 0x00, 0x00, 0x80}},
      {HOST_INT, {0x00, 0x00, 0x00, 0x80}},
      {SQLT_DATE, {0x00, 0x00, 0x00, 0x80}},
      {SQLT_FLOAT, std::vector<unsigned char>(8, 0xff)},
      {SQLT_SMALLFLOAT, std::vector<unsigned char>(4, 0xff)},
      {SQLT_DECIMAL, {0, 0, 0xff, 0xff, 0, 0}},
      {HOST_MONEY, {0, 0, 0xff, 0xff, 0, 0}},
      {SQLT_DATETIME, {0xaa, 0xaa, 0, 0, 0xff, 0xff, 0, 0}},
      {HOST_INTERVAL, {0xaa, 0xaa, 0, 0, 0xff, 0xff, 0, 0}},
      {SQLT_NULL, {}},
      {106, {}},
      {200, {}},
  };
  for (const Case& c : cases) {
    unsigned char buf[64];
    // The fill makes untouched bytes visible. The datetime and interval forms start with 0xaa 0xaa
    // because their first two bytes are left as they were.
    std::memset(buf, 0xaa, sizeof buf);
    EXPECT_EQ(value_set_null(c.code, buf, sizeof buf), 0);
    std::vector<unsigned char> want = c.form;
    // Pads the expected form with the fill byte, so the comparison also fails if anything is
    // written behind the null form.
    want.resize(sizeof buf, 0xaa);
    EXPECT_EQ(std::vector<unsigned char>(buf, buf + sizeof buf), want) << c.code;
  }
  // A destination too small is left alone.
  unsigned char small[2] = {7, 7};
  value_set_null(SQLT_INTEGER, small, sizeof small);
  EXPECT_EQ(small[0], 7);
}

TEST(ValueRecord, InitNull) {
  value_record r;
  // A nonzero fill, so that a field the call forgets to set cannot pass as zero by luck.
  std::memset(&r, 0x5a, sizeof r);
  // The 0x700 above the type code must be dropped from the stored type.
  value_record_init_null(&r, SQLT_TEXT | 0x700);
  EXPECT_EQ(r.type, SQLT_TEXT);
  EXPECT_EQ(r.null_indicator, -1);
  EXPECT_EQ(r.length, 0);
  EXPECT_EQ(r.v.blob.tail16[1] & BLOB_FLAG_NULL, BLOB_FLAG_NULL);
  EXPECT_EQ(r.v.blob.mid32[2], 0);
}

// One fetch case: the column's type and length words, the row bytes as they arrive, and what the
// record must hold afterwards. The row may be longer or shorter than the value needs.
struct Fetch {
  const char* what;
  int type;
  int length;
  std::vector<unsigned char> row;
  bool null;
  // The length word expected in the record, which need not be the one passed in. Character types
  // give 0, and integers and floats give digits and scale packed as for a decimal: 0x0500 for a
  // smallint is 5 digits with scale 0.
  int16_t length_out;
  std::string value;  // integer, characters or decimal digits as text
};

// Reads the union member that r.type selects. Characters are taken by count, so embedded NUL bytes
// survive; blobs become "size/flags"; dates, integers and unknown codes fall through to the
// integer member.
std::string decoded(const value_record& r) {
  switch (r.type) {
    case SQLT_CHAR:
    case SQLT_NCHAR:
    case SQLT_VARCHAR:
    case SQLT_NVARCHAR:
      return r.v.chars.bytes
                 ? std::string(reinterpret_cast<const char*>(r.v.chars.bytes), r.v.chars.count)
                 : "";
    case SQLT_FLOAT:
      return std::to_string(r.v.dbl);
    case SQLT_SMALLFLOAT:
      return std::to_string(r.v.flt);
    case SQLT_DECIMAL:
    case SQLT_MONEY:
    case SQLT_DATETIME:
    case SQLT_INTERVAL: {
      if (decimal_is_null(&r.v.dec)) return "null";
      return testref::text(testref::from_decimal(r.v.dec));
    }
    case SQLT_BYTE:
    case SQLT_TEXT:
      return std::to_string(r.v.blob.mid32[2]) + "/" + std::to_string(r.v.blob.tail16[1]);
    default:
      return std::to_string(r.v.integer);
  }
}

// Host byte order, unlike the integer cases, whose bytes come high byte first (0xff 0xfe is -2).
std::vector<unsigned char> bytes_of_double(double d) {
  std::vector<unsigned char> b(8);
  std::memcpy(b.data(), &d, 8);
  return b;
}

std::vector<unsigned char> blob_wire(int32_t size, int16_t flags) {
  std::vector<unsigned char> b(56, 0);
  // Big-endian fields at the places decoded() reads back: the size at byte 12 is the third 32-bit
  // word after the first 4 bytes, and the flags at byte 34 are the second 16-bit word from byte
  // 32.
  bo::put_be32(&b[4 + 8], static_cast<uint32_t>(size));
  bo::put_be16(&b[4 + 28 + 2], static_cast<uint16_t>(flags));
  b[0] = 0x12;
  return b;
}

// A value that does not fit in the rest of the row becomes null instead of being cut. A varchar
// starts with a count, capped by a nonzero maximum: 200 with maximum 2 reads "ab", but with
// maximum 0 it runs past the row and gives null. Count 0 is an empty string, while a single NUL
// byte is null.
TEST(ValueRecord, FetchDecoding) {
  // Decimals are a lead byte and base-100 digits. 0xC2 puts two digit pairs before the point, so
  // 1, 23, 45 reads 123.45, and the trailing 9 lies outside the column. Negative values are
  // complemented: 0x3E is the inverse of 0xC1 and 0x63 is 100 - 1, giving -1. A zero lead byte or
  // a digit above 99 gives null.
  const Fetch cases[] = {
      {"char", SQLT_CHAR, 3, {'a', 'b', 'c', 'd'}, false, 0, "abc"},
      {"char null", SQLT_CHAR, 3, {0, 'b', 'c'}, true, 0, std::string("\0bc", 3)},
      {"char past the row", SQLT_CHAR, 5, {'a', 'b'}, true, 0, ""},
      {"nchar", SQLT_NCHAR | 0x100, 2, {'x', 'y'}, false, 0, "xy"},
      {"smallint -2", SQLT_SMALLINT, 0, {0xff, 0xfe}, false, 0x0500, "-2"},
      {"smallint null", SQLT_SMALLINT, 0, {0x80, 0x00}, true, 0x0500, "-32768"},
      {"smallint cut", SQLT_SMALLINT, 0, {0x01}, true, 0, "0"},
      {"integer", SQLT_INTEGER, 0, {0x00, 0x01, 0x00, 0x02}, false, 0x0A00, "65538"},
      {"serial null", SQLT_SERIAL, 0, {0x80, 0, 0, 0}, true, 0x0A00, "-2147483648"},
      {"date", SQLT_DATE, 0, {0xff, 0xff, 0xff, 0xff}, false, 0x0A00, "-1"},
      {"float", SQLT_FLOAT, 0, bytes_of_double(2.5), false, 0x10FF, "2.500000"},
      {"float null", SQLT_FLOAT, 0, std::vector<unsigned char>(8, 0xff), true, 0x10FF, "0.000000"},
      {"float cut", SQLT_FLOAT, 0, {1, 2, 3}, true, 0x10FF, "0.000000"},
      {"smallfloat null", SQLT_SMALLFLOAT, 0, {0xff, 0xff, 0xff, 0xff}, true, 0x08FF, "0.000000"},
      {"decimal(5,2) 123.45",
       SQLT_DECIMAL,
       (5 << 8) | 2,
       {0xC2, 1, 23, 45, 9},
       false,
       (5 << 8) | 2,
       "123.45"},
      {"decimal -1", SQLT_DECIMAL, (4 << 8) | 0, {0x3E, 0x63, 0x00}, false, 4 << 8, "-1"},
      {"decimal null", SQLT_DECIMAL, (4 << 8) | 0, {0, 0, 0x17}, true, 4 << 8, "null"},
      {"decimal past the row",
       SQLT_DECIMAL,
       (8 << 8) | 2,
       {0xC2, 1, 23},
       true,
       (8 << 8) | 2,
       "null"},
      {"decimal bad digit", SQLT_DECIMAL, (4 << 8) | 0, {0xC1, 0xEE, 0}, true, 4 << 8, "null"},
      {"money", SQLT_MONEY, (6 << 8) | 2, {0xC1, 7, 50, 0, 0}, false, (6 << 8) | 2, "7.5"},
      {"datetime year to day",
       SQLT_DATETIME,
       (8 << 8) | (0 << 4) | 4,
       {0xC7, 20, 24, 1, 15, 0, 0},
       false,
       (8 << 8) | 4,
       "20240115000000"},
      {"interval",
       SQLT_INTERVAL,
       (5 << 8) | (4 << 4) | 6,
       {0xC3, 5, 7, 0, 0},
       false,
       (5 << 8) | 0x46,
       "50700"},
      {"varchar", SQLT_VARCHAR, 30, {3, 'a', 'b', 'c', 'z'}, false, 0, "abc"},
      {"varchar count above maximum", SQLT_VARCHAR, 2, {200, 'a', 'b', 'c'}, false, 0, "ab"},
      {"varchar one nul", SQLT_VARCHAR, 30, {1, 0}, true, 0, std::string(1, '\0')},
      {"varchar empty", SQLT_NVARCHAR, 30, {0}, false, 0, ""},
      {"varchar count past the row", SQLT_VARCHAR, 0, {200, 'a', 'b'}, true, 0, ""},
      {"varchar nothing left", SQLT_VARCHAR, 30, {}, true, 0, ""},
      {"text", SQLT_TEXT, 56, blob_wire(1234, 0), false, 0, "1234/0"},
      {"byte null", SQLT_BYTE, 56, blob_wire(0, BLOB_FLAG_NULL | 0x10), true, 0, "0/17"},
      {"byte cut", SQLT_BYTE, 56, std::vector<unsigned char>(40, 0), true, 0, "0/0"},
      {"code 9", SQLT_NULL, 7, {1, 2}, false, 7, "0"},
      {"code 20", 20, 7, {1, 2}, false, 7, "0"},
  };
  for (const Fetch& c : cases) {
    // The row sits in its own allocation so that a read past it is caught.
    std::unique_ptr<unsigned char[]> row(new unsigned char[c.row.size() + 1]);
    if (!c.row.empty()) std::memcpy(row.get(), c.row.data(), c.row.size());
    value_record r;
    // Fields the decoder leaves unset would show the fill. Codes 9 and 20 must therefore still
    // write a zero integer.
    std::memset(&r, 0x5a, sizeof r);
    EXPECT_EQ(value_from_fetch_buffer(row.get(), c.row.size(), c.type, c.length, &r), 0);
    EXPECT_EQ(r.type, c.type & SQLT_TYPE_MASK) << c.what;
    EXPECT_EQ(r.null_indicator, c.null ? -1 : 0) << c.what;
    EXPECT_EQ(r.length, static_cast<uint16_t>(c.length_out)) << c.what;
    EXPECT_EQ(decoded(r), c.value) << c.what;
  }
}

TEST(ValueRecord, HostileRowsNeverReadPastTheirBytes) {
  // Every type and many length words over rows of every short size: under the
  // address sanitizer a read past the row fails the test.
  for (int type = 0; type <= 20; ++type) {
    for (int length :
         {0, 1, 2, 56, 255, 0x7fff, 0x8000, 0xffff, (32 << 8) | 31, (255 << 8) | 255}) {
      for (std::size_t n = 0; n <= 24; ++n) {
        std::unique_ptr<unsigned char[]> row(new unsigned char[n ? n : 1]);
        // Read as a varchar count, 0xc7 is 199, more than any row here holds, so only the length
        // cap or the null result keeps the decoder inside the row.
        std::memset(row.get(), 0xc7, n);
        value_record r;
        EXPECT_EQ(value_from_fetch_buffer(row.get(), n, type, length, &r), 0);
        // Null records are left out, since the count matters only where characters were delivered.
        if (r.null_indicator == 0 && (type == SQLT_CHAR || type == SQLT_VARCHAR)) {
          EXPECT_LE(static_cast<std::size_t>(r.v.chars.count), n);
        }
      }
    }
  }
}

}  // namespace
