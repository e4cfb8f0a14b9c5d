// Test fixture of the date code: a fixed clock, UTC, no date variables and
// fresh settings; everything is put back afterwards.
#pragma once

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/pw_testing.h"
#include "values/values.h"
#include "values/values_testing.h"

namespace date_test {

// A text whose terminator is the last readable byte: the page after it is
// unreadable, so a read past the terminator faults in every build.
class guarded_text {
 public:
  explicit guarded_text(const std::string& s) : page_(static_cast<size_t>(sysconf(_SC_PAGESIZE))) {
    void* p = mmap(nullptr, 2 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    base_ = p == MAP_FAILED ? nullptr : static_cast<char*>(p);
    if (base_ == nullptr || s.size() >= page_ || mprotect(base_ + page_, page_, PROT_NONE) != 0)
      return;
    text_ = base_ + page_ - (s.size() + 1);
    std::memcpy(text_, s.c_str(), s.size() + 1);
  }
  ~guarded_text() {
    if (base_ != nullptr) munmap(base_, 2 * page_);
  }
  guarded_text(const guarded_text&) = delete;
  guarded_text& operator=(const guarded_text&) = delete;
  const char* c_str() const { return text_; }

 private:
  size_t page_;
  char* base_ = nullptr;
  char* text_ = nullptr;
};

inline int64_t fixed_seconds = 0;
inline int64_t fixed_clock() { return fixed_seconds; }

// Seconds since 1970 of a UTC date and time.
inline int64_t utc_seconds(int year, int month, int day, int hour = 0, int minute = 0,
                           int second = 0) {
  mdy_date m{static_cast<int16_t>(month), static_cast<int16_t>(day), static_cast<int16_t>(year)};
  int32_t dn = 0;
  mdy_to_day_number(&m, &dn);
  const int32_t epoch = 25568;  // 1970-01-01
  return (static_cast<int64_t>(dn) - epoch) * 86400 + hour * 3600 + minute * 60 + second;
}

inline const char* const kVariables[] = {"DBDATE",  "ZM_DATE", "DBCENTURY",
                                         "DBTODAY", "DBTIME",  "ZM_DATETIME"};

inline void set_timezone(const char* tz) {
  if (tz)
    setenv("TZ", tz, 1);
  else
    unsetenv("TZ");
  tzset();
}

class DateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* v : kVariables) unsetenv(v);
    set_timezone("UTC0");
    fixed_seconds = utc_seconds(2024, 6, 15, 10, 0, 0);
    saved_clock_ = pw_test_clock_set(&kFixedClock);
    values_test_reset_date_thread();
    ASSERT_EQ(date_formats_init(), 0);
  }
  void TearDown() override {
    for (const char* v : kVariables) unsetenv(v);
    set_timezone(nullptr);
    pw_test_clock_set(saved_clock_);
    values_test_reset_date_thread();
    values_test_release_date_formats();
  }
  // Sets a variable and starts the settings and the thread state again.
  int restart(const char* name, const char* value) {
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
    values_test_reset_date_thread();
    return date_formats_init();
  }

 private:
  static inline const pw_clock_ops kFixedClock = pw_test_clock_with({.now_s = fixed_clock});
  const pw_clock_ops* saved_clock_ = nullptr;
};

inline int32_t day_of(int year, int month, int day) {
  mdy_date m{static_cast<int16_t>(month), static_cast<int16_t>(day), static_cast<int16_t>(year)};
  int32_t dn = DATE_NULL;
  EXPECT_EQ(mdy_to_day_number(&m, &dn), 0) << year << "-" << month << "-" << day;
  return dn;
}

// The standard DATETIME qualifier of a start and an end unit, and an
// INTERVAL qualifier of a first-unit width.
inline int standard(int start, int end) {
  if (start == DT_FRACTION) return dt_qualifier(end - 10, start, end);
  return dt_qualifier(end - start + 2 + (start == DT_YEAR ? 2 : 0), start, end);
}
inline int interval_q(int width, int start, int end) {
  if (start == DT_FRACTION) return dt_qualifier(end - 10, start, end);
  return dt_qualifier(width + end - start, start, end);
}

inline std::string dt_text(const decimal_value& d, int q) {
  char out[80];
  EXPECT_EQ(datetime_to_text(&d, q, out, sizeof out), 0);
  return out;
}
inline std::string iv_text(const decimal_value& d, int q) {
  char out[80];
  EXPECT_EQ(interval_to_text(&d, q, out, sizeof out), 0);
  return out;
}

}  // namespace date_test
