// Values of every SQL type through the client library and the program
// qvserver: put with an insert cursor and with EXECUTE values, fetched back
// through a cursor into host variables of their own types and as text.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "oslib/oslib.h"
#include "server/client_testing.h"
#include "sqlclient/sqlclient.h"
#include "values/values.h"

namespace {

// One host variable with room for any host type's value.
struct host_slot {
  // Lengths travel in 16 bits and mean different things by type: a buffer size for character
  // types, precision and scale for decimals, the qualifier for DATETIME and INTERVAL.
  int16_t type = 0;
  int16_t length = 0;
  int16_t indicator = 0;
  // Aligned to 8 so that a double or a struct can be read in place. slots() copies into it without
  // a bounds check, so no value put may be larger than 80 bytes.
  alignas(8) unsigned char data[80] = {};
  // The result points into this slot, at both data and indicator. The slot must outlive it and
  // must not move, so a vector of slots has to reach its full size before value() is called on its
  // elements.
  sqli_value value() {
    return sqli_value{type, length, data, &indicator, nullptr, nullptr, 0, 0, nullptr};
  }
};

// One table column with the value to put into it and the results expected back. The position in
// the vector ties a case to its place in the CREATE TABLE, in the parameter list and in the select
// list.
struct column_case {
  std::string name;
  std::string sql_type;
  int16_t host_type;
  int16_t host_length;
  std::vector<unsigned char> value;  // the host value put
  // Left empty, the text fetch of a non-NULL value is still made but its characters are not
  // compared. Otherwise only this many leading characters are compared.
  std::string text;                  // its text fetched into a character variable
};

// Takes the object's bytes as they lie in memory, so T must be a type that may be copied with
// memcpy.
template <typename T>
std::vector<unsigned char> raw(const T& v) {
  const auto* p = reinterpret_cast<const unsigned char*>(&v);
  return std::vector<unsigned char>(p, p + sizeof v);
}

// Appends the terminating zero that the string host types end at, so "abc" becomes 4 bytes.
std::vector<unsigned char> text_value(const std::string& t) {
  std::vector<unsigned char> v(t.begin(), t.end());
  v.push_back(0);
  return v;
}

// A text that does not parse marks the test as failed but does not stop it, and the caller still
// gets a value.
decimal_value decimal_of(const char* text) {
  decimal_value d{};
  EXPECT_EQ(text_to_decimal(text, static_cast<int>(std::strlen(text)), &d), 0) << text;
  return d;
}

// The text of a DATETIME or INTERVAL of a qualifier from fixed field values.
std::string qualified_text(bool interval, int q) {
  // Builds the text from the qualifier alone. DATETIME YEAR TO DAY gives "2024-01-15", INTERVAL
  // DAY TO SECOND gives "05 07:08:09", and FRACTION to 13 gives ".123".
  const int start = dt_qual_start(q);
  const int end = dt_qual_end(q);
  // The end codes above DT_SECOND count fraction digits: 13 means three of them.
  const int fraction = end > DT_SECOND ? end - DT_SECOND : 0;
  int width = dt_qual_digits(q) - fraction;  // digits of the fields down to SECOND
  static const int field_values[] = {2024, 1, 15, 10, 30, 45};
  static const int interval_values[] = {12, 3, 5, 7, 8, 9};
  std::string s;
  int units = 0;
  for (int u = start; u <= end && u <= DT_SECOND; u += 2) ++units;
  // Each field after the first takes two digits and the first takes the rest. YEAR TO DAY has 8
  // digits in 3 fields, so the year gets 8 - 2 * 2 = 4. With a start of FRACTION there are no
  // whole fields, and the loop below does not run.
  int first_width = width - 2 * (units - 1);
  if (start == DT_FRACTION) s = ".";
  for (int u = start, i = 0; u <= end && u <= DT_SECOND; u += 2, ++i) {
    // The separator depends on the field that follows it: "-" before a month or day, a blank
    // before the hour, ":" before minutes and seconds. The first field gets none.
    if (u != start) s += u <= DT_DAY ? "-" : u == DT_HOUR ? " " : ":";
    char buf[16];
    const int* values = interval ? interval_values : field_values;
    // Unit codes advance in steps of two, so half the code is the index of the field's value.
    int v = values[u / 2];
    std::snprintf(buf, sizeof buf, "%0*d", i == 0 ? first_width : 2, v);
    s += buf;
  }
  if (fraction > 0) {
    // A start of FRACTION has already written its point above, and a second one would spoil the
    // text.
    if (start != DT_FRACTION) s += ".";
    s += std::string("12345").substr(0, static_cast<size_t>(fraction));
  }
  return s;
}

// Every qualifier pair of DATETIME (default precisions) and of INTERVAL (the
// first field of its default precision).
std::vector<int> qualifiers(bool interval) {
  std::vector<int> out;
  const int starts[] = {DT_YEAR, DT_MONTH, DT_DAY, DT_HOUR, DT_MINUTE, DT_SECOND, DT_FRACTION};
  const int ends[] = {DT_YEAR, DT_MONTH, DT_DAY, DT_HOUR, DT_MINUTE, DT_SECOND, 11, 12, 13, 14, 15};
  for (int start : starts) {
    for (int end : ends) {
      // A start of FRACTION pairs only with the fraction ends 11 to 15. Any other start takes
      // every end from itself onwards, so SECOND TO SECOND is kept and DAY TO MONTH is dropped.
      if (start == DT_FRACTION ? end <= DT_SECOND : end < start) continue;
      // An INTERVAL is either of years and months or of days and smaller units, because a month
      // has no fixed number of days. YEAR TO MONTH stays, MONTH TO DAY goes.
      if (interval && start <= DT_MONTH && end >= DT_DAY) continue;
      int digits = 0;
      // Four digits for a year and two for each other field, then one for each fraction digit.
      // YEAR to 13 comes to 14 + 3 = 17, the total that qualified_text divides up again.
      for (int u = start; u <= end && u <= DT_SECOND; u += 2) digits += u == DT_YEAR ? 4 : 2;
      if (end > DT_SECOND) digits += end - DT_SECOND;
      out.push_back(dt_qualifier(digits, start, end));
    }
  }
  return out;
}

// Makes one column for each qualifier. The text is parsed by the values library into the decimal
// that is put, so the server is not needed to build the cases.
std::vector<column_case> datetime_columns(bool interval) {
  std::vector<column_case> out;
  for (int q : qualifiers(interval)) {
    char name[64];
    int n = qualifier_to_text(interval ? SQLT_INTERVAL : SQLT_DATETIME, q, name, sizeof name);
    // A conversion that fails gives an empty qualifier here instead of a huge length for the
    // string.
    std::string qualifier(name, static_cast<size_t>(n > 0 ? n : 0));
    std::string text = qualified_text(interval, q);
    decimal_value d{};
    int rc = interval ? interval_parse(text.c_str(), &d, q) : datetime_parse(text.c_str(), &d, q);
    EXPECT_EQ(rc, 0) << qualifier << " " << text;
    datetime_value v{static_cast<int16_t>(q), d};
    char shown[64];
    // The expected text is formatted from the parsed value and not taken from the input text, so
    // it has whatever form the library gives this qualifier.
    EXPECT_EQ(interval ? interval_to_text(&d, q, shown, sizeof shown)
                       : datetime_to_text(&d, q, shown, sizeof shown),
              0);
    char column[16];
    // The running index makes the names unique: d0, d1 and on for DATETIME, i0, i1 and on for
    // INTERVAL.
    std::snprintf(column, sizeof column, "%c%d", interval ? 'i' : 'd',
                  static_cast<int>(out.size()));
    // The qualifier goes into the host length as well as into the value, so the empty slot of a
    // later fetch already says which qualifier it wants.
    out.push_back({column, (interval ? "interval " : "datetime ") + qualifier,
                   interval ? SQLI_H_INTERVAL : SQLI_H_DATETIME, static_cast<int16_t>(q), raw(v),
                   shown});
  }
  return out;
}

// The decimal lengths hold the precision in the high byte and the scale in the low one: 0x0C02 is
// 12 and 2 for decimal(12,2), 0x1002 is 16 and 2 for money(16,2).
std::vector<column_case> plain_columns() {
  decimal_value d32 = decimal_of("12345678901234567890123456789012");
  decimal_value d12 = decimal_of("-1234567890.25");
  decimal_value money = decimal_of("12345678901234.56");
  // STRING and VARCHAR lengths count the terminating zero, hence 11 for char(10); FIXCHAR has none
  // and gets exactly 5. The char(10) case puts "abc" and expects it back padded to ten characters.
  // The nvarchar case keeps its one trailing blank.
  return {
      {"c_char", "char(10)", SQLI_H_STRING, 11, text_value("abc"), "abc       "},
      {"c_nchar", "nchar(5)", SQLI_H_FIXCHAR, 5, {'x', 'y', ' ', ' ', 'z'}, "xy  z"},
      {"c_varchar", "varchar(40)", SQLI_H_VARCHAR, 41, text_value("hello world"), "hello world"},
      {"c_nvarchar", "nvarchar(10,2)", SQLI_H_VARCHAR, 11, text_value("ab "), "ab "},
      {"c_smallint", "smallint", SQLI_H_SHORT, 0, raw(static_cast<int16_t>(-32767)), "-32767"},
      {"c_integer", "integer", SQLI_H_LONG, 0, raw(static_cast<int32_t>(2147483647)), "2147483647"},
      {"c_float", "float", SQLI_H_DOUBLE, 0, raw(1.5e300), "1.500000e+300"},
      {"c_smallfloat", "smallfloat", SQLI_H_FLOAT, 0, raw(0.25f), "0.25"},
      {"c_dec32", "decimal(32)", SQLI_H_DECIMAL, 0x20FF, raw(d32), ""},
      {"c_dec", "decimal(12,2)", SQLI_H_DECIMAL, 0x0C02, raw(d12), "-1234567890.25"},
      {"c_money", "money(16,2)", SQLI_H_MONEY, 0x1002, raw(money), ""},
      {"c_date", "date", SQLI_H_DATE, 0, raw(static_cast<int32_t>(45306)), ""},
  };
}

// Fixture for tests on a database of its own. round_trip creates a table from the cases,
// insert_rows stores four rows and fetch_rows reads them twice. The helpers share the statement
// names "ins", "inscur", "sel" and "selcur", so each frees its statements before the names are
// used again.
class ClientValuesEndToEnd : public QvClientFixture {
 protected:
  ClientValuesEndToEnd() : QvClientFixture({"create database vals"}, "vals@qvlocal") {}

  // Runs a statement without values; the SQL code.
  static int run(const std::string& text) { return qvs_client_run(text); }
  // Gives the column definitions with types and the select list without them, in the same order.
  // The id column is left to the caller.
  static std::string columns_text(const std::vector<column_case>& cases, bool with_types) {
    std::string t;
    for (const column_case& c : cases) {
      if (!t.empty()) t += ", ";
      t += c.name;
      if (with_types) t += " " + c.sql_type;
    }
    return t;
  }
  // Host slots for the cases; null_row makes every value NULL.
  static std::vector<host_slot> slots(const std::vector<column_case>& cases, bool null_row) {
    std::vector<host_slot> out(cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
      out[i].type = cases[i].host_type;
      out[i].length = cases[i].host_length;
      // A NULL row carries the real value as well; only the indicator of -1 makes it NULL.
      std::memcpy(out[i].data, cases[i].value.data(), cases[i].value.size());
      out[i].indicator = null_row ? -1 : 0;
    }
    return out;
  }
  // Rows through an insert cursor, and through EXECUTE with values.
  void insert_rows(const std::string& table, const std::vector<column_case>& cases) {
    std::string marks;
    // Runs once more than there are cases, because the id comes first: three cases give "?, ?, ?,
    // ?".
    for (size_t i = 0; i <= cases.size(); ++i) marks += i ? ", ?" : "?";
    std::string text = "insert into " + table + " values (" + marks + ")";
    for (int use_cursor : {1, 0}) {
      for (int null_row : {0, 1}) {
        std::vector<host_slot> s = slots(cases, null_row != 0);
        // The cursor writes ids 1 and 2, EXECUTE writes 3 and 4, and the even ones are the NULL
        // rows. fetch_rows relies on this numbering.
        int32_t id = (use_cursor ? 0 : 2) + null_row + 1;
        std::vector<sqli_value> v{
            sqli_value{SQLI_H_LONG, 0, &id, nullptr, nullptr, nullptr, 0, 0, nullptr}};
        // These values point into s, which is not resized afterwards and lives until the row is
        // sent.
        for (host_slot& h : s) v.push_back(h.value());
        sqli_descriptor d{static_cast<int16_t>(v.size()), v.data(), {}, 0};
        if (use_cursor) {
          sqli_statement* p = sqli_prepare("ins", text.c_str());
          ASSERT_NE(p, nullptr) << sqli_ca.code << " " << sqli_ca.message;
          sqli_statement* c = sqli_find_statement("inscur", SQLI_KIND_CURSOR);
          ASSERT_EQ(sqli_declare(c, "inscur", p, 0), 0);
          ASSERT_EQ(sqli_open(c, nullptr, nullptr, nullptr, 0, 0), 0) << sqli_ca.message;
          ASSERT_EQ(sqli_put(c, &d, nullptr), 0) << sqli_ca.code << " " << sqli_ca.message;
          // Checked like the put itself, since an insert cursor may hold rows back until it is
          // closed and an error may show only here.
          ASSERT_EQ(sqli_close(c), 0) << sqli_ca.code << " " << sqli_ca.message;
          sqli_free(c);
          sqli_free(p);
        } else {
          sqli_statement* p = sqli_prepare("ins", text.c_str());
          ASSERT_NE(p, nullptr) << sqli_ca.code << " " << sqli_ca.message;
          ASSERT_EQ(sqli_execute(p, &d, nullptr, nullptr, nullptr, nullptr, nullptr, 0), 0)
              << sqli_ca.code << " " << sqli_ca.message;
          // The third entry of errd is the number of rows the statement processed.
          EXPECT_EQ(sqli_ca.errd[2], 1);
          sqli_free(p);
        }
      }
    }
  }
  // Fetches the rows in id order, into the cases' own host types or into
  // character variables, and checks them.
  void fetch_rows(const std::string& table, const std::vector<column_case>& cases, bool as_text) {
    // The loop below takes its row counter for the id, which holds only in this order.
    std::string text = "select " + columns_text(cases, false) + " from " + table + " order by id";
    sqli_statement *p = nullptr, *c = nullptr;
    ASSERT_NO_FATAL_FAILURE(open_select(text, 0, &p, &c));
    ASSERT_EQ(c->column_count, static_cast<int16_t>(cases.size()));
    for (int row = 1; row <= 4; ++row) {
      bool null_row = row % 2 == 0;
      std::vector<host_slot> got(cases.size());
      std::vector<sqli_value> v;
      for (size_t i = 0; i < cases.size(); ++i) {
        got[i].type = as_text ? static_cast<int16_t>(SQLI_H_STRING) : cases[i].host_type;
        // 64 stays below the 80 bytes of a slot's data.
        got[i].length = as_text ? 64 : cases[i].host_length;
        // Neither 0 nor -1, so an indicator that the fetch leaves untouched fails both checks
        // below.
        got[i].indicator = 7;
        v.push_back(got[i].value());
      }
      sqli_descriptor d{static_cast<int16_t>(v.size()), v.data(), {}, 0};
      ASSERT_EQ(sqli_fetch(c, nullptr, &d, nullptr, nullptr), 0)
          << "row " << row << ": " << sqli_ca.code << " " << sqli_ca.message;
      for (size_t i = 0; i < cases.size(); ++i) {
        const column_case& k = cases[i];
        SCOPED_TRACE(k.name + " " + k.sql_type + " row " + std::to_string(row));
        if (null_row) {
          EXPECT_EQ(got[i].indicator, -1);
          // Besides setting the indicator, the fetch must leave the type's own NULL value in the
          // host variable.
          EXPECT_EQ(sqli_host_is_null(got[i].type, got[i].data), 1);
          continue;
        }
        EXPECT_EQ(got[i].indicator, 0);
        if (as_text) {
          if (!k.text.empty()) {
            // Compares a prefix because a character column fetched into a longer STRING is padded
            // with blanks up to the host length.
            EXPECT_EQ(std::string(reinterpret_cast<char*>(got[i].data)).substr(0, k.text.size()),
                      k.text);
          }
          continue;
        }
        check_same(k, got[i]);
      }
    }
    host_slot one;
    one.type = SQLI_H_LONG;
    sqli_value v = one.value();
    // All columns may share one host variable here, since a fetch past the last row has no values
    // to deliver.
    std::vector<sqli_value> all(cases.size(), v);
    sqli_descriptor d{static_cast<int16_t>(all.size()), all.data(), {}, 0};
    EXPECT_EQ(sqli_fetch(c, nullptr, &d, nullptr, nullptr), SQLI_NOTFOUND);
    EXPECT_EQ(sqli_close(c), 0);
    sqli_free(c);
    sqli_free(p);
  }
  // Compares by host type: decimals by value and not by bytes, strings up to their terminator, and
  // the remaining types byte for byte over the length that was put.
  static void check_same(const column_case& k, const host_slot& got) {
    switch (k.host_type) {
      case SQLI_H_DECIMAL:
      case SQLI_H_MONEY: {
        decimal_value a, b;
        // Copied out because the vector's bytes are not an object of this type.
        std::memcpy(&a, k.value.data(), sizeof a);
        std::memcpy(&b, got.data, sizeof b);
        EXPECT_EQ(decimal_compare(&a, &b), 0);
        break;
      }
      case SQLI_H_DATETIME:
      case SQLI_H_INTERVAL: {
        datetime_value a, b;
        std::memcpy(&a, k.value.data(), sizeof a);
        std::memcpy(&b, got.data, sizeof b);
        EXPECT_EQ(b.qualifier, a.qualifier);
        EXPECT_EQ(decimal_compare(&a.dec, &b.dec), 0);
        break;
      }
      case SQLI_H_STRING:
      case SQLI_H_VARCHAR:
        // Compared with the expected text and not with the value put, because a CHAR comes back
        // padded to its column's width.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(got.data)), k.text);
        break;
      default:
        EXPECT_EQ(std::memcmp(got.data, k.value.data(), k.value.size()), 0);
    }
  }
  // The column types that a table cannot be made with, each with its code.
  static std::string refused_types(const std::vector<column_case>& cases) {
    std::string out;
    for (const column_case& c : cases) {
      // Tries each type in a table of its own, so one refused type does not hide the others. The
      // table is dropped after a success so that its name is free for the next type.
      int rc = run("create table probe (x " + c.sql_type + ")");
      if (rc != 0)
        out += c.sql_type + ": " + std::to_string(rc) + "; ";
      else
        run("drop table probe");
    }
    return out;
  }
  // A cursor "selcur" of the text declared and opened, its statement "sel".
  static void open_select(const std::string& text, int32_t flags, sqli_statement** stmt,
                          sqli_statement** cursor) {
    *stmt = sqli_prepare("sel", text.c_str());
    // A fatal assertion returns from this function only, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE. They also free the cursor and then the statement.
    ASSERT_NE(*stmt, nullptr) << text << ": " << sqli_ca.code << " " << sqli_ca.message;
    *cursor = sqli_find_statement("selcur", SQLI_KIND_CURSOR);
    ASSERT_EQ(sqli_declare(*cursor, "selcur", *stmt, flags), 0);
    ASSERT_EQ(sqli_open(*cursor, nullptr, nullptr, nullptr, 0, 0), 0) << sqli_ca.message;
  }
  // A table of an INTEGER a numbered first..last and another column of its
  // default, put through an insert cursor.
  static void numbered(const std::string& table, const std::string& other, int32_t first,
                       int32_t last) {
    ASSERT_EQ(run("create table " + table + " (a integer, " + other + ")"), 0) << sqli_ca.message;
    // Names only column a, so the other column takes its default and just makes the rows wider.
    std::string text = "insert into " + table + " (a) values (?)";
    sqli_statement* p = sqli_prepare("ins", text.c_str());
    ASSERT_NE(p, nullptr) << sqli_ca.code << " " << sqli_ca.message;
    sqli_statement* c = sqli_find_statement("inscur", SQLI_KIND_CURSOR);
    ASSERT_EQ(sqli_declare(c, "inscur", p, 0), 0);
    ASSERT_EQ(sqli_open(c, nullptr, nullptr, nullptr, 0, 0), 0);
    int32_t n = 0;
    sqli_value v{SQLI_H_LONG, 0, &n, nullptr, nullptr, nullptr, 0, 0, nullptr};
    sqli_descriptor d{1, &v, {}, 1};
    // The value points at n itself, so each step of the loop changes what the next put sends.
    for (n = first; n <= last; ++n) ASSERT_EQ(sqli_put(c, &d, nullptr), 0);
    ASSERT_EQ(sqli_close(c), 0);
    sqli_free(c);
    sqli_free(p);
  }
  void round_trip(const std::string& table, const std::vector<column_case>& cases) {
    // refused_types runs only when the assertion fails, to name the columns behind a refused
    // CREATE TABLE.
    ASSERT_EQ(run("create table " + table + " (id integer, " + columns_text(cases, true) + ")"), 0)
        << sqli_ca.message << " " << refused_types(cases);
    insert_rows(table, cases);
    fetch_rows(table, cases, false);
    fetch_rows(table, cases, true);
  }
};

TEST_F(ClientValuesEndToEnd, EveryPlainTypeWithAndWithoutNull) {
  round_trip("plain", plain_columns());
}

TEST_F(ClientValuesEndToEnd, EveryDatetimeQualifierPair) {
  std::vector<column_case> cases = datetime_columns(false);
  // Starts from YEAR to FRACTION have 11, 10, 9, 8, 7, 6 and 5 ends, 56 in all.
  EXPECT_EQ(cases.size(), 56u);
  round_trip("moments", cases);
}

TEST_F(ClientValuesEndToEnd, EveryIntervalQualifierPair) {
  std::vector<column_case> cases = datetime_columns(true);
  // YEAR has two ends and MONTH one, then 9, 8, 7, 6 and 5 for DAY to FRACTION, 38 in all.
  EXPECT_EQ(cases.size(), 38u);
  round_trip("spans", cases);
}

TEST_F(ClientValuesEndToEnd, CharacterTruncationAndIndicators) {
  ASSERT_EQ(run("create table words (c char(10), v varchar(40))"), 0) << sqli_ca.message;
  ASSERT_EQ(run("insert into words values ('abcdefghij', 'hello world')"), 0) << sqli_ca.message;
  struct row {
    int column;  // 0 the CHAR, 1 the VARCHAR
    int16_t host_type;
    int16_t host_length;
    std::string text;
    // The full length of the column's value when it was cut, 0 when it fitted.
    int16_t indicator;
  };
  // A STRING or VARCHAR of length 5 holds four characters and its zero, while a FIXCHAR of 4 holds
  // four and no zero. STRING and FIXCHAR pad with blanks, so "abcdefghij" in a STRING of 15 gains
  // four; VARCHAR and TRIMCHAR do not. A STRING of length 1 has room for the zero alone.
  const row cases[] = {
      {0, SQLI_H_STRING, 5, "abcd", 10},           {0, SQLI_H_STRING, 11, "abcdefghij", 0},
      {0, SQLI_H_STRING, 15, "abcdefghij    ", 0}, {0, SQLI_H_STRING, 1, "", 10},
      {0, SQLI_H_FIXCHAR, 4, "abcd", 10},          {0, SQLI_H_TRIMCHAR, 20, "abcdefghij", 0},
      {0, SQLI_H_VARCHAR, 8, "abcdefg", 10},       {1, SQLI_H_VARCHAR, 6, "hello", 11},
      {1, SQLI_H_VARCHAR, 41, "hello world", 0},   {1, SQLI_H_STRING, 6, "hello", 11},
      {1, SQLI_H_FIXCHAR, 13, "hello world  ", 0}, {1, SQLI_H_TRIMCHAR, 5, "hell", 11},
  };
  for (const row& c : cases) {
    SCOPED_TRACE(std::to_string(c.column) + " " + std::to_string(c.host_type) + " " +
                 std::to_string(c.host_length));
    sqli_statement *p = nullptr, *cur = nullptr;
    ASSERT_NO_FATAL_FAILURE(
        open_select(c.column ? "select v from words" : "select c from words", 0, &p, &cur));
    char host[64];
    // The filler lets the check after the fetch see a write one byte past the host length.
    std::memset(host, '#', sizeof host);
    int16_t ind = -9;
    sqli_value v{c.host_type, c.host_length, host, &ind, nullptr, nullptr, 0, 0, nullptr};
    sqli_descriptor d{1, &v, {}, 1};
    ASSERT_EQ(sqli_fetch(cur, nullptr, &d, nullptr, nullptr), 0) << sqli_ca.code;
    // A FIXCHAR has no terminator to stop at, so the expected length is used.
    size_t n = c.host_type == SQLI_H_FIXCHAR ? c.text.size() : std::strlen(host);
    EXPECT_EQ(std::string(host, n), c.text);
    EXPECT_EQ(ind, c.indicator);
    // The warning flag must agree with the indicator: 'W' exactly when the value was cut.
    EXPECT_EQ(sqli_ca.warn[1], c.indicator > 0 ? 'W' : ' ');
    EXPECT_EQ(host[c.host_length], '#');
    sqli_close(cur);
    sqli_free(cur);
    sqli_free(p);
  }
}

// Texts of every length around the 16-bit limits, put and executed into
// CHAR, VARCHAR and INTEGER columns: cut to the character columns, read
// whole as a number, or refused when the message cannot carry them.
TEST_F(ClientValuesEndToEnd, LongTextsAreCutByTheirColumnsOrRefused) {
  ASSERT_EQ(run("create table longs (id integer, c char(20), v varchar(255), n integer)"), 0)
      << sqli_ca.message;
  // 32767 and 65535 are the largest signed and unsigned 16-bit numbers. Each is tried along with
  // the length just above it.
  const size_t lengths[] = {32767, 32768, 60000, 65535, 65536, 70000, 10485760};
  sqli_statement* p = sqli_prepare("ins", "insert into longs values (?, ?, ?, ?)");
  ASSERT_NE(p, nullptr) << sqli_ca.code << " " << sqli_ca.message;
  int32_t id = 0;
  for (int use_cursor : {1, 0}) {
    for (size_t n : lengths) {
      SCOPED_TRACE(std::to_string(n) + (use_cursor ? " put" : " executed"));
      std::string y(n, 'y');
      // Blanks up to the last character, so the number reads as 7 only if the whole text arrives.
      std::string number = std::string(n - 1, ' ') + "7";
      // The sign tells the two ways apart in the result: 60000 was put, -60000 was executed.
      id = static_cast<int32_t>(n) * (use_cursor ? 1 : -1);
      sqli_value v[4] = {
          {SQLI_H_LONG, 0, &id, nullptr, nullptr, nullptr, 0, 0, nullptr},
          {SQLI_H_STRING, 0, y.data(), nullptr, nullptr, nullptr, 0, 0, nullptr},
          {SQLI_H_STRING, 0, y.data(), nullptr, nullptr, nullptr, 0, 0, nullptr},
          {SQLI_H_STRING, 0, number.data(), nullptr, nullptr, nullptr, 0, 0, nullptr},
      };
      sqli_descriptor d{4, v, {}, 0};
      if (use_cursor) {
        sqli_statement* c = sqli_find_statement("inscur", SQLI_KIND_CURSOR);
        ASSERT_EQ(sqli_declare(c, "inscur", p, 0), 0);
        ASSERT_EQ(sqli_open(c, nullptr, nullptr, nullptr, 0, 0), 0) << sqli_ca.message;
        EXPECT_EQ(sqli_put(c, &d, nullptr), 0) << sqli_ca.code << " " << sqli_ca.message;
        EXPECT_EQ(sqli_close(c), 0) << sqli_ca.code << " " << sqli_ca.message;
        sqli_free(c);
      } else {
        int rc = sqli_execute(p, &d, nullptr, nullptr, nullptr, nullptr, nullptr, 0);
        // EXECUTE refuses the three lengths above 65535, while the put above accepts all seven.
        EXPECT_EQ(rc, n > 65535 ? -460 : 0) << sqli_ca.message;
      }
    }
  }
  sqli_free(p);
  // A text for a TEXT column is refused by both, not stored as NULL.
  ASSERT_EQ(run("create table notes (x text)"), 0) << sqli_ca.message;
  p = sqli_prepare("ins", "insert into notes values (?)");
  ASSERT_NE(p, nullptr) << sqli_ca.code << " " << sqli_ca.message;
  std::string note(40000, 'n');
  sqli_value text_value{SQLI_H_STRING, 0, note.data(), nullptr, nullptr, nullptr, 0, 0, nullptr};
  sqli_descriptor one{1, &text_value, {}, 0};
  EXPECT_EQ(sqli_execute(p, &one, nullptr, nullptr, nullptr, nullptr, nullptr, 0), -1260);
  sqli_statement* c = sqli_find_statement("inscur", SQLI_KIND_CURSOR);
  ASSERT_EQ(sqli_declare(c, "inscur", p, 0), 0);
  ASSERT_EQ(sqli_open(c, nullptr, nullptr, nullptr, 0, 0), 0) << sqli_ca.message;
  EXPECT_EQ(sqli_put(c, &one, nullptr), -608);
  sqli_close(c);
  sqli_free(c);
  sqli_free(p);
  // The delete serves as a count: its errd[2] of 0 shows that neither refused statement left a
  // row.
  EXPECT_EQ(run("delete from notes"), 0);
  EXPECT_EQ(sqli_ca.errd[2], 0) << "no row was stored";
  sqli_statement *s = nullptr, *cur = nullptr;
  ASSERT_NO_FATAL_FAILURE(open_select(
      "select id, length(c), length(v), n from longs where c = 'yyyyyyyyyyyyyyyyyyyy' order by id",
      0, &s, &cur));
  std::vector<std::string> got;
  for (;;) {
    int32_t w[4] = {};
    int16_t ind[4] = {};
    sqli_value out[4];
    for (int i = 0; i < 4; ++i)
      out[i] = sqli_value{SQLI_H_LONG, 0, &w[i], &ind[i], nullptr, nullptr, 0, 0, nullptr};
    sqli_descriptor d{4, out, {}, 4};
    // Any failure ends the loop, so the check for code 100 after it is what tells the end of the
    // rows from an error.
    if (sqli_fetch(cur, nullptr, &d, nullptr, nullptr) != 0) break;
    got.push_back(std::to_string(w[0]) + " " + std::to_string(w[1]) + " " +
                  std::to_string(w[2]) + " " + std::to_string(w[3]));
  }
  EXPECT_EQ(sqli_ca.code, 100);
  std::vector<std::string> expected;
  // Ordered by id, the executed rows come first with the longest text leading, since -65535 is the
  // smallest. The seven put rows follow in ascending length, eleven rows in all. Each shows c cut
  // to 20 and v to 255.
  for (size_t n : {size_t{65535}, size_t{60000}, size_t{32768}, size_t{32767}})
    expected.push_back("-" + std::to_string(n) + " 20 255 7");
  for (size_t n : lengths) expected.push_back(std::to_string(n) + " 20 255 7");
  EXPECT_EQ(got, expected);
  sqli_close(cur);
  sqli_free(cur);
  sqli_free(s);
}

// A scroll cursor over rows larger than a few fit the buffer: positions
// inside the buffer are served without a request, the others asked for.
TEST_F(ClientValuesEndToEnd, ScrollPositionsAcrossBatches) {
  ASSERT_NO_FATAL_FAILURE(numbered("numbered", "b char(200)", 1, 100));
  int32_t n = 0;
  sqli_value in{SQLI_H_LONG, 0, &n, nullptr, nullptr, nullptr, 0, 0, nullptr};
  sqli_statement *p = nullptr, *c = nullptr;
  ASSERT_NO_FATAL_FAILURE(
      open_select("select a, b from numbered order by a", SQLI_DECLARE_SCROLL, &p, &c));
  char text[201];
  sqli_value out[2] = {in, {SQLI_H_STRING, 201, text, nullptr, nullptr, nullptr, 0, 0, nullptr}};
  sqli_descriptor d{2, out, {}, 2};
  // Returns the row number delivered, or the code of a failed fetch. Setting n to -1 first keeps
  // the previous row's number from passing for a new one.
  auto fetch = [&](int32_t direction, int32_t position) {
    sqli_fetch_spec spec{position, direction, 0};
    n = -1;
    int rc = sqli_fetch(c, nullptr, &d, nullptr, &spec);
    return rc == 0 ? n : rc;
  };
  // No row is current before the first fetch, and that has its own code, different from
  // SQLI_NOTFOUND.
  EXPECT_EQ(fetch(SQLI_FETCH_CURRENT, 0), -423);
  const struct {
    int32_t direction;
    int32_t position;
    int served;
  } steps[] = {
      {SQLI_FETCH_NEXT, 0, 1},
      {SQLI_FETCH_NEXT, 0, 2},
      {SQLI_FETCH_RELATIVE, 10, 12},
      {SQLI_FETCH_PREVIOUS, 0, 11},
      {SQLI_FETCH_CURRENT, 0, 11},
      {SQLI_FETCH_FIRST, 0, 1},
      {SQLI_FETCH_PREVIOUS, 0, SQLI_NOTFOUND},
      {SQLI_FETCH_LAST, 0, 100},
      {SQLI_FETCH_PREVIOUS, 0, 99},
      {SQLI_FETCH_ABSOLUTE, 50, 50},
      {SQLI_FETCH_PREVIOUS, 0, 49},
      {SQLI_FETCH_NEXT, 0, 50},
      {SQLI_FETCH_RELATIVE, 30, 80},
      {SQLI_FETCH_RELATIVE, -79, 1},
      {SQLI_FETCH_ABSOLUTE, 101, SQLI_NOTFOUND},
      {SQLI_FETCH_ABSOLUTE, 0, SQLI_NOTFOUND},
      {SQLI_FETCH_RELATIVE, -200, SQLI_NOTFOUND},
  };
  // Each step starts where the last one left the cursor, so their order matters: 2, then 10
  // further is 12, then back one is 11. Later 80 - 79 gives 1.
  for (const auto& step : steps)
    EXPECT_EQ(fetch(step.direction, step.position), step.served)
        << step.direction << " " << step.position;
  EXPECT_EQ(sqli_close(c), 0);
  sqli_free(c);
  sqli_free(p);
}

// A server killed while a cursor still has rows: the buffered rows are
// served, the next fetch request fails and the connection is dropped.
TEST_F(ClientValuesEndToEnd, AServerKilledInTheMiddleOfAFetch) {
  ASSERT_NO_FATAL_FAILURE(numbered("many", "b char(100)", 0, 499));
  int32_t n = 0;
  sqli_value v{SQLI_H_LONG, 0, &n, nullptr, nullptr, nullptr, 0, 0, nullptr};
  sqli_descriptor d{1, &v, {}, 1};
  sqli_statement *p = nullptr, *c = nullptr;
  ASSERT_NO_FATAL_FAILURE(open_select("select a, b from many", 0, &p, &c));
  char text[101];
  sqli_value row[2] = {v, {SQLI_H_STRING, 101, text, nullptr, nullptr, nullptr, 0, 0, nullptr}};
  // The descriptor now covers both columns, and its first value still points at n.
  d = {2, row, {}, 2};
  ASSERT_EQ(sqli_fetch(c, nullptr, &d, nullptr, nullptr), 0);
  // Taken after one fetch and used as the number of rows that can still be served without the
  // server.
  const int buffered = c->rows;
  ASSERT_GT(buffered, 0);
  // One of the 500 rows is already fetched. Fewer than 499 in the buffer means that some are still
  // on the server, so a request must follow.
  ASSERT_LT(buffered, 499);
  // The usual exit status of a process ended by a signal: 128 + 9 = 137.
  EXPECT_EQ(server.kill(), 128 + SIGKILL);
  for (int i = 0; i < buffered; ++i) ASSERT_EQ(sqli_fetch(c, nullptr, &d, nullptr, nullptr), 0);
  // The buffer is empty now, so this is the first fetch that needs the killed server.
  int rc = sqli_fetch(c, nullptr, &d, nullptr, nullptr);
  EXPECT_EQ(rc, -25580) << "the network layer's error for a broken association";
  EXPECT_EQ(sqli_ca.code, rc);
  EXPECT_EQ(state->current, nullptr) << "the connection is dropped";
  EXPECT_EQ(sqli_named_connections, nullptr);
}

}  // namespace
