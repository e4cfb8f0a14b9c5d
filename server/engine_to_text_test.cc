// Values of every type whose SQLite form hides it, put into a CHAR column,
// become the text of their own type.
#include <string>
#include <vector>

#include "server/engine_testing.h"
#include "values/values.h"
#include "values/values_testing.h"

namespace {

struct to_text_case {
  const char* type;
  const char* literal;
  const char* text;
};

// The expected texts have no trailing blanks, but a leading one counts, as in the interval. Money
// gains its sign and its full scale: 1234.5 becomes $1234.50.
const to_text_case kTexts[] = {
    {"date", "mdy(2, 3, 2024)", "02/03/2024"},
    {"datetime year to minute", "datetime (2024-02-03 10:30) year to minute", "2024-02-03 10:30"},
    {"interval hour to minute", "interval (12:05) hour to minute", " 12:05"},
    {"decimal(6,3)", "-0.125", "-0.125"},
    {"money(8,2)", "1234.5", "$1234.50"},
    {"integer", "42", "42"},
};

class EngineToText : public EngineTest {
 protected:
  // The locale and environment are set before the database is opened, and TearDown undoes them
  // after it is closed, so that they do not reach later tests.
  void SetUp() override {
    values_test_force_locale_status(0);
    values_thread_environment(nullptr, nullptr, 0);  // as a session without settings
    EngineTest::SetUp();
  }
  void TearDown() override {
    EngineTest::TearDown();
    values_thread_environment_clear();
    values_test_reset_locale();
  }
};

TEST_F(EngineToText, TypedValuesBecomeTheTextOfTheirType) {
  for (const to_text_case& c : kTexts) {
    SCOPED_TRACE(c.type);
    ASSERT_EQ(run(std::string("create table t (x ") + c.type + ", c char(24))"), 0)
        << last_.argument;
    ASSERT_EQ(run(std::string("insert into t (x) values (") + c.literal + ")"), 0)
        << last_.argument;
    // The insert left c NULL, so its text can come only from this assignment between columns.
    ASSERT_EQ(run("update t set c = x"), 0) << last_.argument;
    std::vector<std::string> rows;
    ASSERT_EQ(query("select c from t", &rows), 0) << last_.argument;
    ASSERT_EQ(rows.size(), 1u);
    std::string text = rows[0];
    // Strips the padding of char(24) at the end only, which keeps the interval's leading blank.
    EXPECT_EQ(text.erase(text.find_last_not_of(' ') + 1), c.text);
    ASSERT_EQ(run("drop table t"), 0);
  }
}

}  // namespace
