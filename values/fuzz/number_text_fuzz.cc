// DECIMAL, number and money text: the readers, then the text forms of what
// they accepted. The first byte chooses a width and places for the writers.
#include <cstdlib>
#include <cstring>

#include "values/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 1024) return 0;
  fuzz_locale_ready();
  int width = data[0] & 0x3f;
  int places = (data[0] >> 6) * 5 - 1;
  fuzz_text text = fuzz_first_text(data + 1, size - 1);
  const char* t = text.c_str();

  decimal_value d{};
  text_to_decimal(t, static_cast<int>(text.size), &d);
  double v = 0;
  text_to_double(t, &v);
  int32_t n = 0;
  text_to_short(t, &n);
  text_to_long(t, &n);
  text_is_blank(t);

  char field[80];
  decimal_to_fixed_text(&d, field, width, places);
  decimal_to_float_text(&d, field, width, places);
  int point = 0, negative = 0;
  decimal_digits(&d, width % 33, &point, &negative, places < 0 ? DIGITS_SIGNIFICANT : DIGITS_PLACES);
  char out[400];
  double_to_text(v, out, width, 1);

  char stripped[300];
  if (money_text_strip(t, static_cast<int>(text.size), stripped, sizeof stripped) == 0) {
    decimal_value m{};
    text_to_decimal(stripped, static_cast<int>(std::strlen(stripped)), &m);
  }
  char decorated[600];
  money_text_decorate(t, decorated, sizeof decorated);

  value_record r{};
  r.type = SQLT_CHAR;
  r.length = static_cast<uint16_t>(text.size);
  r.v.chars.bytes = reinterpret_cast<const unsigned char*>(t);
  r.v.chars.count = static_cast<int32_t>(text.size);
  decimal_value via{};
  value_to_money(&r, &via);
  value_to_decimal(&r, &via);
  char shown[200];
  value_to_display_text(&r, shown, width, 0, sizeof shown);
  return 0;
}
