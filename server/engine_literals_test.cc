// Number literals of SQL read the same whatever the thread's number and money
// settings say.
#include <string>
#include <vector>

#include "server/engine_testing.h"
#include "values/values.h"
#include "values/values_testing.h"

namespace {

struct literal_case {
  const char* column;  // the column's type
  const char* literal;
  const char* check;  // true of the stored value, in integers only
};

// The checks scale each value up to a whole number, so no condition holds a decimal point of its
// own that could be misread along with the literal: -0.125 * 1000 = -125 and .5 * 2 = 1.
const literal_case kLiterals[] = {
    {"money(8,2)", "1234.5", "x * 10 = 12345 and x * 2 * 10 = 24690"},
    {"decimal(6,3)", "-0.125", "x * 1000 = -125"},
    {"float", "2.5", "x * 10 = 25"},
    {"decimal(16,4)", "1.2345", "x * 10000 = 12345"},
    {"smallfloat", ".5", "x * 2 = 1"},
};

class SettingsGuard {
 public:
  // money_ is constructed before this body runs, so the resets come after DBMONEY has been given
  // its new value.
  explicit SettingsGuard(const char* dbmoney) : money_("DBMONEY", dbmoney) {
    values_test_force_locale_status(0);
    values_test_reset_money_settings();
  }
  ~SettingsGuard() {
    values_test_reset_money_settings();
    values_test_reset_locale();
  }

 private:
  EnvGuard money_;
};

TEST_F(EngineTest, NumberLiteralsKeepTheirPointUnderAnyMoneySettings) {
  for (const char* dbmoney : {",EUR", ".", "DM,"}) {
    SettingsGuard settings(dbmoney);
    for (const literal_case& c : kLiterals) {
      SCOPED_TRACE(std::string(dbmoney) + " " + c.column + " " + c.literal);
      ASSERT_EQ(run(std::string("create table t (x ") + c.column + ")"), 0) << last_.argument;
      ASSERT_EQ(run(std::string("insert into t values (") + c.literal + ")"), 0)
          << last_.argument;
      std::vector<std::string> rows;
      ASSERT_EQ(query(std::string("select count(*) from t where ") + c.check, &rows), 0)
          << last_.argument;
      ASSERT_EQ(rows.size(), 1u);
      // The table holds one row, so 1 means the check held and 0 that the literal was stored as
      // another value.
      EXPECT_EQ(be32(rows[0], 0), 1);
      // The next case creates t again with another column type.
      ASSERT_EQ(run("drop table t"), 0);
    }
  }
}

}  // namespace
