// Result rows in their stored forms as the row writer makes them: every
// column of a row at its place, each kind of SQLite value a column meets,
// and decimal blobs against the value library's load, fit and store.
#include <sqlite3.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "server/engine_internal.h"
#include "values/values.h"

namespace {

// Checks the row writer against forms written out by hand and against the value library. The
// fixture steps a statement in an in-memory database to a row, and the tests pass that row to
// qvs_form_put_row and compare the bytes in hex. One table of cases serves two tests, first joined
// into a single row and then one column at a time. The last test crosses many blobs with decimal
// column types and works out each expected form with load, fit and store.
std::string hex(const std::string& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string s;
  for (unsigned char c : bytes) {
    s += digits[c >> 4];
    s += digits[c & 15];
  }
  return s;
}

class FormsStore : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(sqlite3_open(":memory:", &db_), SQLITE_OK); }
  void TearDown() override {
    // The statement goes before the connection, because sqlite3_close refuses while a statement is
    // still open. Finalizing a null statement does nothing, so a test that never stepped is fine.
    sqlite3_finalize(st_);
    sqlite3_close(db_);
  }
  // Steps sql to its first row.
  void step(const std::string& sql) {
    // Ends the previous row, so values taken from it must not be used after this call.
    sqlite3_finalize(st_);
    st_ = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db_, sql.c_str(), -1, &st_, nullptr), SQLITE_OK) << sql;
    ASSERT_EQ(sqlite3_step(st_), SQLITE_ROW) << sql;
  }
  sqlite3* db_ = nullptr;
  sqlite3_stmt* st_ = nullptr;
};

// One column and the form expected of it. For DECIMAL and MONEY the length packs precision and
// scale: 0x0502 is precision 5, scale 2.
struct column_case {
  int16_t type;
  int16_t length;
  const char* value;  // an SQL expression
  const char* form;   // hex; "" when the value does not fit the column
};

// Each kind of value per type, NULLs and values longer than their column.
const column_case kColumns[] = {
    {SQLT_INTEGER, 4, "7", "00000007"},
    {SQLT_INTEGER, 4, "-2147483647", "80000001"},
    {SQLT_INTEGER, 4, "-2147483648", ""},
    {SQLT_INTEGER, 4, "NULL", "80000000"},
    {SQLT_SERIAL, 4, "2147483647", "7FFFFFFF"},
    {SQLT_DATE, 4, "-1", "FFFFFFFF"},
    {SQLT_SMALLINT, 2, "-32767", "8001"},
    {SQLT_SMALLINT, 2, "32768", ""},
    {SQLT_SMALLINT, 2, "NULL", "8000"},
    {SQLT_CHAR, 4, "'ab'", "61622020"},
    {SQLT_CHAR, 4, "''", "20202020"},
    {SQLT_CHAR, 4, "'abcdef'", "61626364"},
    {SQLT_CHAR, 4, "NULL", "00202020"},
    {SQLT_CHAR, 3, "12", "313220"},
    {SQLT_NCHAR, 2, "'xy'", "7879"},
    {SQLT_VARCHAR, 4, "'ab'", "0261620000"},
    {SQLT_VARCHAR, 4, "''", "0000000000"},
    {SQLT_VARCHAR, 4, "'abcdef'", "0461626364"},
    {SQLT_VARCHAR, 4, "NULL", "0100000000"},
    {SQLT_NVARCHAR, 0x0102, "'xyz'", "027879"},
    {SQLT_DECIMAL, 0x0502, "x'C101'", "C1010000"},
    {SQLT_DECIMAL, 0x0502, "x'3E63'", "3E630000"},
    {SQLT_DECIMAL, 0x0502, "x'C1010203'", "C1010200"},
    {SQLT_DECIMAL, 0x0502, "x'C40102'", ""},
    {SQLT_DECIMAL, 0x0502, "NULL", "00000000"},
    {SQLT_DECIMAL, 0x0502, "3", "C1030000"},
    {SQLT_MONEY, 0x0802, "x'C20C22'", "C20C220000"},
    {SQLT_BYTE, 56, "x'0102'",
     "00000000000000000000000000000002000000000000000000000000"
     "00000000000000000000000000000000000000000000000000000000"},
    {SQLT_TEXT, 56, "NULL",
     "00000000000000000000000000000000000000000000000000000000"
     "00000000000000010000000000000000000000000000000000000000"},
    {SQLT_FLOAT, 8, "1.5", "000000000000F83F"},
    {SQLT_FLOAT, 8, "NULL", "FFFFFFFFFFFFFFFF"},
    {SQLT_SMALLFLOAT, 4, "1.5", "0000C03F"},
};

TEST_F(FormsStore, ColumnsOfARowEachAtItsPlace) {
  std::string select = "SELECT ";
  std::vector<qvs_engine_column> columns;
  std::string want = "prefix";
  for (const column_case& c : kColumns) {
    // A column that does not fit fails the whole row, so such cases are left to the next test.
    if (*c.form == '\0') continue;
    select += (columns.empty() ? "" : ", ") + std::string(c.value);
    columns.push_back({"c", c.type, c.length});
    want += c.form;
  }
  step(select);
  qvs_row_form form;
  qvs_row_form_make(columns, &form);
  EXPECT_TRUE(form.blobs);
  // The row starts with six bytes that must survive, since the writer appends. The stale entry in
  // blobs must disappear, since the writer clears that list.
  std::string row = "prefix";
  std::vector<std::string> blobs{"from the row before"};
  qvs_failure f;
  ASSERT_TRUE(qvs_form_put_row(st_, form, &row, &blobs, &f));
  EXPECT_EQ("prefix" + hex(row.substr(6)), want);
  EXPECT_EQ(row.size(), 6 + form.bytes);
  // The NULL TEXT column still has its own entry, an empty string after the two bytes of the BYTE
  // column.
  EXPECT_EQ(blobs, (std::vector<std::string>{std::string("\x01\x02"), std::string()}));
}

TEST_F(FormsStore, EachColumnAloneOrItsFailure) {
  // Reusing one form also checks that qvs_row_form_make drops the slots, size and blob flag of the
  // column before.
  qvs_row_form form;  // made anew for each
  for (const column_case& c : kColumns) {
    step(std::string("SELECT ") + c.value);
    qvs_row_form_make({{"c", c.type, c.length}}, &form);
    EXPECT_EQ(form.blobs, c.type == SQLT_BYTE || c.type == SQLT_TEXT);
    std::string row;
    std::vector<std::string> blobs;
    qvs_failure f;
    bool ok = qvs_form_put_row(st_, form, &row, &blobs, &f);
    // A failure must come exactly where the table has an empty form.
    EXPECT_EQ(ok, *c.form != '\0') << c.value;
    if (ok) {
      EXPECT_EQ(hex(row), c.form) << c.value;
    }
  }
}

// Decimal columns and the blobs of their values, canonical or not, against
// the general path: load, fit (DECIMAL and MONEY) and store.
TEST_F(FormsStore, DecimalBlobsAsTheGeneralPathMakesThem) {
  const qvs_engine_column kinds[] = {
      {"d", SQLT_DECIMAL, 0x0C02},   {"d", SQLT_DECIMAL, 0x0500}, {"d", SQLT_DECIMAL, 0x0302},
      {"d", SQLT_DECIMAL, 0x10FF},   {"d", SQLT_DECIMAL, 0x03FF}, {"d", SQLT_MONEY, 0x0802},
      {"d", SQLT_DATETIME, 0x0E0A},  {"d", SQLT_INTERVAL, 0x0424},
  };
  // The first bytes cover both signs and exponents from end to end: C1 and 3E both mean exponent
  // 1, positive and negative, while FF is 63 and 80 is -64. 00 is the byte of NULL.
  const unsigned char heads[] = {0x00, 0x01, 0x3C, 0x3E, 0x3F, 0x40, 0x41,
                                 0x7F, 0x80, 0xBE, 0xBF, 0xC0, 0xC1, 0xC3, 0xFF};
  // Values on both sides of each decision: 0 for stray zeros, 9 and 10 for the width of the first
  // digit, 10, 50 and 90 for a trailing decimal zero, and 100 and 255 above the largest digit.
  const unsigned char digits[] = {0, 1, 9, 10, 11, 50, 90, 98, 99, 100, 255};
  std::vector<std::string> blobs;
  for (unsigned char h : heads) {
    // Each first byte gives 1 blob without digits, 11 with one, 121 with two and 6 long ones: 139,
    // or 2085 for all fifteen, each tried on eight columns.
    blobs.push_back(std::string(1, static_cast<char>(h)));
    for (unsigned char d1 : digits) {
      blobs.push_back({static_cast<char>(h), static_cast<char>(d1)});
      for (unsigned char d2 : digits)
        blobs.push_back({static_cast<char>(h), static_cast<char>(d1), static_cast<char>(d2)});
    }
    // 'c' is the byte 99, the largest base-100 digit, so these runs press on the precision and
    // size limits.
    for (int n : {6, 9, 16, 17, 18, 20}) blobs.push_back(std::string(1, static_cast<char>(h)) +
                                                   std::string(static_cast<std::size_t>(n), 'c'));
  }
  sqlite3_finalize(st_);
  st_ = nullptr;
  // The parameter comes back as the column's value unchanged, so one prepared statement serves all
  // the blobs.
  ASSERT_EQ(sqlite3_prepare_v2(db_, "SELECT ?1", -1, &st_, nullptr), SQLITE_OK);
  int copied = 0;
  for (const qvs_engine_column& c : kinds) {
    qvs_row_form form;
    qvs_row_form_make({c}, &form);
    const int size = form.slots[0].size;
    for (const std::string& b : blobs) {
      // SQLite refuses to bind to a statement that has been stepped and not reset.
      sqlite3_reset(st_);
      // SQLITE_STATIC makes no copy; blobs is no longer changed, so b stays in place while the row
      // is read.
      sqlite3_bind_blob(st_, 1, b.data(), static_cast<int>(b.size()), SQLITE_STATIC);
      ASSERT_EQ(sqlite3_step(st_), SQLITE_ROW);
      std::string row;
      std::vector<std::string> values;
      qvs_failure f;
      bool ok = qvs_form_put_row(st_, form, &row, &values, &f);

      decimal_value d;
      std::string want(static_cast<std::size_t>(size), '\0');
      int rc = decimal_load(reinterpret_cast<const unsigned char*>(b.data()),
                            static_cast<int>(b.size()), &d);
      if (rc == 0 && (c.type == SQLT_DECIMAL || c.type == SQLT_MONEY) &&
          decimal_fit_precision(&d, static_cast<uint16_t>(c.length)) != 0)
        rc = DECIMAL_E_PRECISION;
      if (rc == 0) rc = decimal_store(&d, reinterpret_cast<unsigned char*>(want.data()), size);

      SCOPED_TRACE("type " + std::to_string(c.type) + " length " + std::to_string(c.length) +
                   " blob " + hex(b));
      ASSERT_EQ(ok, rc == 0);
      if (ok) {
        ASSERT_EQ(hex(row), hex(want));
        // Counts forms that begin with the blob's own bytes. A blob longer than the form never
        // compares equal.
        copied += want.compare(0, b.size(), b) == 0;
      } else {
        EXPECT_EQ(f.id, qvs_value_error(rc));
      }
    }
  }
  EXPECT_GT(copied, 1000);  // the cases cover the blobs that pass as they are
}

}  // namespace
