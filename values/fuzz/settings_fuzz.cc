// The DBDATE, DBTIME, DBCENTURY, DBTODAY and DBMONEY settings. The first
// byte chooses the variable; the rest, up to a NUL, is its value. Each input
// runs on a fresh thread, which reads the per-thread settings anew, and uses
// the setting on a few values; dates are checked against the locale engine's
// text for the date format.
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "values/dates.h"
#include "values/fuzz/fuzz_support.h"
#include "values/time_locale.h"
#include "values/values_testing.h"

namespace {

// Dates written by the format's digit form are the locale engine's text for
// the format, in a room of any size they fit.
void check_date_texts() {
  const char* format = nullptr;
  int32_t pos[3], kind = 0;
  if (date_format_get(&format, pos, &kind) != 0 || format == nullptr) return;
  for (int32_t day : {0, 1, 45000, 2958464, -693594}) {
    mdy_date m;
    if (day_number_to_mdy(day, &m) != 0) continue;
    zm_tm tm{};
    tm.mday = m.day;
    tm.month = m.month - 1;
    tm.year = m.year - 1900;
    tm.wday = weekday_of(day);
    char expected[256];
    int error = 0;
    if (time_format(expected, sizeof expected, format, &tm, &error) == 0 && error != 0) continue;
    const std::size_t n = std::strlen(expected);
    for (std::size_t room : {n + 1, std::size_t{32}, std::size_t{64}}) {
      if (room < n + 1) continue;
      std::vector<char> out(room);
      if (date_to_text(day, out.data(), static_cast<int>(room)) != 0 ||
          std::strcmp(out.data(), expected) != 0)
        std::abort();
    }
  }
}

const char* const kNames[] = {"DBDATE", "DBTIME", "DBCENTURY", "DBTODAY", "DBMONEY"};

void use_settings(int which) {
  char out[256];
  int32_t day = 0;
  switch (which) {
    case 0: {
      values_test_release_date_formats();
      date_formats_init();
      check_date_texts();
      if (text_to_date("12/31/1999", &day) == 0) date_to_text(day, out, sizeof out);
      date_to_text(45000, out, sizeof out);
      text_to_date("1.2.3", &day);
      break;
    }
    case 1: {
      char* format = nullptr;
      if (datetime_format_choose(nullptr, &format) == 0 && format != nullptr) {
        datetime_value v{DTQ_YEAR_TO_FRACTION5, {}};
        if (datetime_parse("2024-02-29 13:45:10.12345", &v.dec, DTQ_YEAR_TO_FRACTION5) == 0)
          datetime_format(&v, out, sizeof out - 1, format);
      }
      std::free(format);
      break;
    }
    case 2:
      dbcentury_read();
      text_to_date("1/2/34", &day);
      year_expand_century(2, 29, 0);
      break;
    case 3: {
      dbtoday_read();
      dbtoday_date();
      datetime_value now{DTQ_YEAR_TO_SECOND, {}};
      datetime_current(&now);
      today_day_number(&day);
      break;
    }
    default: {
      money_settings_init();
      money_text_decorate("-1234.56", out, sizeof out);
      char plain[128];
      money_text_strip(out, static_cast<int>(std::strlen(out)), plain, sizeof plain);
      break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 512) return 0;
  fuzz_locale_ready();
  int which = data[0] % 5;
  fuzz_text value = fuzz_first_text(data + 1, size - 1);
  setenv(kNames[which], value.c_str(), 1);
  std::thread t([which] { use_settings(which); });
  t.join();
  unsetenv(kNames[which]);
  if (which == 0) values_test_release_date_formats();
  return 0;
}
