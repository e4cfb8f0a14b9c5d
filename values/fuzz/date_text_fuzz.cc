// DATE, DATETIME and INTERVAL text. Byte 0 chooses what runs: 0 the readers
// (plain, by qualifier) and the text forms of what they accepted, 1 the date
// reader by mask, 2 formatting with a format text; bytes 1-2 are a
// qualifier, byte 3 an output size; the rest is two texts split at the first
// NUL (text and mask, or format).
#include <cstdlib>
#include <vector>

#include "values/fuzz/fuzz_support.h"

namespace {

void show(const decimal_value& d, int q, bool interval, int size) {
  std::vector<char> out(static_cast<size_t>(size) + 1);
  if (interval)
    interval_to_text(&d, q, out.data(), size);
  else
    datetime_to_text(&d, q, out.data(), size);
}

void read_texts(const char* a, int q, int size) {
  int32_t day = 0;
  std::vector<char> out(static_cast<size_t>(size) + 1);
  if (text_to_date(a, &day) == 0) date_to_text(day, out.data(), size);
  datetime_value dt{static_cast<int16_t>(q), {}};
  if (datetime_from_text(a, &dt) == 0) show(dt.dec, dt.qualifier, false, size);
  interval_value iv{static_cast<int16_t>(q), {}};
  if (interval_from_text(a, &iv) == 0) show(iv.dec, iv.qualifier, true, size);
  decimal_value d{};
  if (qualifier_check(0, q) == 0 && datetime_parse(a, &d, q) == 0) show(d, q, false, size);
  if (qualifier_check(1, q) == 0 && interval_parse(a, &d, q) == 0) show(d, q, true, size);
  char qtext[64];
  qualifier_to_text(10, q, qtext, sizeof qtext);
  qualifier_to_text(14, q, qtext, sizeof qtext);
}

void format_moment(const char* format, int size) {
  std::vector<char> out(static_cast<size_t>(size) + 1);
  datetime_value moment{DTQ_YEAR_TO_FRACTION5, {}};
  if (datetime_parse("2024-02-29 13:45:10.12345", &moment.dec, DTQ_YEAR_TO_FRACTION5) == 0)
    datetime_format(&moment, out.data(), size, format);
  format_qualifier(format);
  char* converted = nullptr;
  if (dbtime_format_convert(format, &converted) == 0) std::free(converted);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4 || size > 1024) return 0;
  fuzz_locale_ready();
  int q = static_cast<int16_t>(data[1] << 8 | data[2]);
  int out_size = data[3];
  std::vector<fuzz_text> parts = fuzz_split(data + 4, size - 4, 2);
  switch (data[0] % 3) {
    case 0:
      read_texts(parts[0].c_str(), q, out_size);
      break;
    case 1: {
      int32_t day = 0;
      std::vector<char> out(static_cast<size_t>(out_size) + 1);
      if (text_to_date_mask(&day, parts[0].c_str(), parts[1].c_str()) == 0)
        date_to_text(day, out.data(), out_size);
      break;
    }
    default:
      format_moment(parts[0].c_str(), out_size);
      break;
  }
  return 0;
}
