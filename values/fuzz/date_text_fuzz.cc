// DATE, DATETIME and INTERVAL text: the readers (plain, by mask, by
// qualifier), the text forms of what they accepted, and formatting with a
// format text. Bytes 0-1: a qualifier; byte 2: an output size; the rest: two
// texts split at the first NUL (text and mask, or format).
#include <cstring>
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3 || size > 1024) return 0;
  fuzz_locale_ready();
  int q = static_cast<int16_t>(data[0] << 8 | data[1]);
  int out_size = data[2];
  std::string parts[2];
  fuzz_split(data + 3, size - 3, parts, 2);
  const char* a = parts[0].c_str();
  const char* b = parts[1].c_str();

  int32_t day = 0;
  std::vector<char> out(static_cast<size_t>(out_size) + 1);
  if (text_to_date(a, &day) == 0) date_to_text(day, out.data(), out_size);
  if (text_to_date_mask(&day, a, b) == 0) date_to_text(day, out.data(), out_size);

  datetime_value dt{static_cast<int16_t>(q), {}};
  if (datetime_from_text(a, &dt) == 0) show(dt.dec, dt.qualifier, false, out_size);
  interval_value iv{static_cast<int16_t>(q), {}};
  if (interval_from_text(a, &iv) == 0) show(iv.dec, iv.qualifier, true, out_size);
  decimal_value d{};
  if (qualifier_check(0, q) == 0 && datetime_parse(a, &d, q) == 0) {
    show(d, q, false, out_size);
    datetime_value v{static_cast<int16_t>(q), d};
    datetime_format(&v, out.data(), out_size, b);
  }
  if (qualifier_check(1, q) == 0 && interval_parse(a, &d, q) == 0) show(d, q, true, out_size);

  // A fixed moment in the format text.
  datetime_value moment{DTQ_YEAR_TO_FRACTION5, {}};
  if (datetime_parse("2024-02-29 13:45:10.12345", &moment.dec, DTQ_YEAR_TO_FRACTION5) == 0)
    datetime_format(&moment, out.data(), out_size, a);
  format_qualifier(a);
  char* converted = nullptr;
  if (dbtime_format_convert(a, &converted) == 0) std::free(converted);
  char qtext[64];
  qualifier_to_text(10, q, qtext, sizeof qtext);
  qualifier_to_text(14, q, qtext, sizeof qtext);
  return 0;
}
