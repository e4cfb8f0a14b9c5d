// The DBDATE, DBTIME, DBCENTURY, DBTODAY and DBMONEY settings. The first
// byte chooses the variable; the rest, up to a NUL, is its value. Each input
// runs on a fresh thread, which reads the per-thread settings anew, and uses
// the setting on a few values.
#include <cstdlib>
#include <cstring>
#include <thread>

#include "values/fuzz/fuzz_support.h"
#include "values/values_testing.h"

namespace {

const char* const kNames[] = {"DBDATE", "DBTIME", "DBCENTURY", "DBTODAY", "DBMONEY"};

void use_settings(int which) {
  char out[256];
  int32_t day = 0;
  switch (which) {
    case 0: {
      values_test_release_date_formats();
      date_formats_init();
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
