// Rows put through an insert cursor are stored in SQLite as the values
// qvs_form_to_sql makes of their forms, byte for byte, NULLs with them; a
// form it refuses is refused with its failure, and the rows after it are
// bound as their own.
#include <sqlite3.h>

#include <string>
#include <vector>

#include "server/engine_internal.h"
#include "server/engine_testing.h"

namespace {

struct stored_value {
  int kind = SQLITE_NULL;
  int64_t integer = 0;
  double real = 0;
  std::string bytes;
  bool operator==(const stored_value&) const = default;
};

std::ostream& operator<<(std::ostream& os, const stored_value& v) {
  os << "kind " << v.kind << " integer " << v.integer << " real " << v.real << " bytes ";
  for (unsigned char c : v.bytes) os << "0123456789ABCDEF"[c >> 4] << "0123456789ABCDEF"[c & 15];
  return os;
}

stored_value of_sql_value(const qvs_sql_value& v) {
  return stored_value{v.kind, v.integer, v.real, v.bytes};
}

struct form_case {
  const char* column;
  std::vector<std::string> forms;  // hex, each the whole form
};

class RowBind : public EngineTest {
 protected:
  // The values of column x of table t in SQLite, as stored, by rowid.
  std::vector<stored_value> stored(const std::string& table) {
    std::vector<stored_value> out;
    sqlite3_stmt* st = nullptr;
    const std::string sql = "select x from " + table + " order by rowid";
    EXPECT_EQ(sqlite3_prepare_v2(engine_->db, sql.c_str(), -1, &st, nullptr), SQLITE_OK)
        << sqlite3_errmsg(engine_->db);
    while (st != nullptr && sqlite3_step(st) == SQLITE_ROW) {
      stored_value v;
      v.kind = sqlite3_column_type(st, 0);
      if (v.kind == SQLITE_INTEGER) v.integer = sqlite3_column_int64(st, 0);
      if (v.kind == SQLITE_FLOAT) v.real = sqlite3_column_double(st, 0);
      if (v.kind == SQLITE_TEXT || v.kind == SQLITE_BLOB) {
        const auto* b = static_cast<const char*>(sqlite3_column_blob(st, 0));
        v.bytes.assign(b != nullptr ? b : "", static_cast<std::size_t>(sqlite3_column_bytes(st, 0)));
      }
      out.push_back(v);
    }
    sqlite3_finalize(st);
    return out;
  }
};

}  // namespace

TEST_F(RowBind, FormsAreStoredAsTheGeneralPathMakesThem) {
  qvs_engine_ctx(engine_)->env["DB_LOCALE"] = "en_US.utf8";
  std::vector<form_case> cases = {
      {"integer", {"00000007", "FFFFFFF9", "80000000", "7FFFFFFF", "80000001", "00000000"}},
      {"smallint", {"0007", "8000", "FFFF", "7FFF"}},
      {"date", {"0000B0FA", "80000000", "FFFFFFFF"}},
      // CHAR keeps its trailing blanks; a first byte 0 is NULL; a character
      // the client cut stays as its bytes came.
      {"char(5)", {"6162202020", "0020202020", "0061626320", "2061622020", "6162636465"}},
      {"char(4)", {"C3A9C3A9", "616263C3", "E282AC20"}},
      {"nchar(3)", {"78797A", "002020"}},
      {"varchar(10)",
       {"0361626300000000000000", "0100000000000000000000", "0000000000000000000000",
        "0F61626364656667686970717273747576", "0120000000000000000000"}},
      {"nvarchar(4,1)", {"0268690000", "0100000000", "04C3A9C3A9"}},
      // Decimals: normalized forms as they stand, and those SQLite keeps
      // otherwise (leading zero digits, zero, digits past 99).
      {"decimal(12,2)",
       {"C101000000000000", "C10C22384E5A0C22", "C10C2200000000", "C1000500000000",
        "3E630000000000", "3E0105000000000", "3E6305000000000", "3E0000000000000",
        "80000000000000", "00000000000000", "C0320000000000", "C1016400000000"}},
      {"decimal(32)", {"D00C22384E5A0C22384E5A0C22384E5A0C00", "2F0C22384E5A0C22384E5A0C22384E5A0C00"}},
      {"decimal(32,0)", {"D00C22384E5A0C22384E5A0C22384E5A0C", "D0000C22384E5A0C22384E5A0C22384E5A"}},
      {"money(16,2)", {"C10C32000000000000", "000000000000000000", "3E0C32000000000000"}},
      {"datetime year to second", {"C71418010F0A1E2D", "0000000000000000"}},
      {"interval day(3) to hour", {"C4050700", "00000000"}},
      {"float", {"000000000000F83F", "FFFFFFFFFFFFFFFF"}},
      {"smallfloat", {"0000C03F", "FFFFFFFF"}},
  };
  // Every 3-byte decimal form of some heads and digits, among them the
  // negative forms whose complemented digits hold leading zeros.
  form_case small{"decimal(4,2)", {}};
  const char* heads[] = {"00", "01", "3E", "3F", "40", "7F", "80", "C0", "C1", "FF"};
  const char* digits[] = {"00", "01", "32", "62", "63", "64"};
  for (const char* h : heads)
    for (const char* a : digits)
      for (const char* b : digits) small.forms.push_back(std::string(h) + a + b);
  cases.push_back(small);

  int n = 0;
  for (const form_case& c : cases) {
    SCOPED_TRACE(c.column);
    const std::string table = "t" + std::to_string(++n);
    ASSERT_EQ(run("create table " + table + " (x " + std::string(c.column) + ")"), 0);
    qvs_prepared* p = nullptr;
    qvs_statement_info info;
    ASSERT_TRUE(qvs_engine_prepare(engine_, "insert into " + table + " values (?)", &p, &info,
                                   &last_));
    ASSERT_EQ(info.columns.size(), 1u);
    const std::size_t size = static_cast<std::size_t>(qvs_form_size(info.columns[0]));
    std::vector<stored_value> expected;
    for (const std::string& h : c.forms) {
      SCOPED_TRACE(h);
      const std::string form = unhex(h).substr(0, size);
      ASSERT_EQ(form.size(), size);
      const auto* bytes = reinterpret_cast<const unsigned char*>(form.data());
      qvs_sql_value general;
      qvs_failure want;
      const bool made = qvs_form_to_sql(info.columns[0], bytes, size, &general, &want);
      qvs_failure got;
      const bool bound = qvs_engine_bind_row(p, bytes, size, &got);
      ASSERT_EQ(bound, made);
      if (!made) {
        EXPECT_EQ(got.id, want.id);
        continue;
      }
      qvs_exec_result r;
      ASSERT_TRUE(qvs_engine_execute(p, &r, &last_)) << qvs_error(last_.id).code;
      expected.push_back(of_sql_value(general));
    }
    qvs_engine_free(p);
    EXPECT_EQ(stored(table), expected);
  }
}
