// Threads given settings of their own read dates, numbers and money with
// them, whatever the process environment says; the others read that.
#include <cstring>
#include <string>
#include <thread>

#include "platform/pw_testing.h"
#include "values/date_testing.h"

namespace {

using date_test::DateTest;
using date_test::day_of;

// One thread's settings and what it should read and write with them.
struct thread_case {
  const char* dbdate;     // null: not given
  const char* dbmoney;    // null: not given
  const char* dbcentury;  // null: not given
  const char* date_text;  // 2024-02-03
  const char* old_text;   // a two-digit year read as 1999
  const char* number;     // 1234.5
};

const thread_case kThreads[] = {
    {"Y4MD-", ",", "P", "2024-02-03", "99-12-25", "1234,5"},
    {"MDY4/", nullptr, "P", "02/03/2024", "12/25/99", "1234.5"},
    {nullptr, "DM.", "P", "02/03/2024", "12/25/99", "1234.5"},
    {"DMY4.", ".", "P", "03.02.2024", "25.12.99", "1234.5"},
};

struct thread_result {
  int32_t day = 0, old_day = 0;
  std::string shown;
  decimal_value number{};
  int status = 0;
};

void read_with(const thread_case& c, thread_result* r) {
  const char* names[3];
  const char* values[3];
  int n = 0;
  for (auto [name, value] : {std::pair{"DBDATE", c.dbdate}, std::pair{"DBMONEY", c.dbmoney},
                             std::pair{"DBCENTURY", c.dbcentury}})
    if (value != nullptr) names[n] = name, values[n++] = value;
  values_thread_environment(names, values, n);
  char shown[32] = {};
  r->status = text_to_date(c.date_text, &r->day);
  if (r->status == 0) r->status = text_to_date(c.old_text, &r->old_day);
  if (r->status == 0) r->status = date_to_text(r->day, shown, sizeof shown);
  if (r->status == 0)
    r->status = text_to_decimal(c.number, static_cast<int>(std::strlen(c.number)), &r->number);
  r->shown = shown;
  values_thread_environment_clear();
}

TEST_F(DateTest, EachThreadReadsWithTheSettingsItWasGiven) {
  // The process's own settings, unlike every thread's.
  ASSERT_EQ(restart("DBDATE", "Y2DM*"), 0);
  EnvGuard money("DBMONEY", "'"), century("DBCENTURY", "F");
  values_test_reset_money_settings();
  thread_result results[std::size(kThreads)];
  std::thread threads[std::size(kThreads)];
  for (std::size_t i = 0; i < std::size(kThreads); ++i)
    threads[i] = std::thread(read_with, std::cref(kThreads[i]), &results[i]);
  for (std::thread& t : threads) t.join();
  decimal_value expected{};
  ASSERT_EQ(sql_number_to_decimal("1234.5", 6, &expected), 0);
  for (std::size_t i = 0; i < std::size(kThreads); ++i) {
    SCOPED_TRACE(kThreads[i].date_text);
    ASSERT_EQ(results[i].status, 0);
    EXPECT_EQ(results[i].day, day_of(2024, 2, 3));
    EXPECT_EQ(results[i].old_day, day_of(1999, 12, 25));
    EXPECT_EQ(results[i].shown, kThreads[i].date_text);
    EXPECT_EQ(decimal_compare(&results[i].number, &expected), 0);
  }
  // This thread gave none: it reads the process's settings (F: the year
  // after the clock's).
  int32_t day = 0;
  EXPECT_EQ(text_to_date("24*03*02", &day), 0);
  EXPECT_EQ(day, day_of(2124, 2, 3));
  values_test_reset_money_settings();
}

}  // namespace
