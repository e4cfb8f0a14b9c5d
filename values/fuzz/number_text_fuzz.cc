// DECIMAL, number and money text: the readers, then the text forms of what
// they accepted. The first byte chooses a width and places for the writers.
// A fixed field is checked against the rounding way's, and the bytes after
// the first, read as a stored decimal, against the load of the general way.
#include <cstdlib>
#include <cstring>

#include "values/decimal.h"
#include "values/fuzz/fuzz_support.h"
#include "values/number_text_internal.h"

namespace {

// The fixed field and its length as the rounding way writes them.
void check_fixed_field(const decimal_value* d, int width, int places) {
  char field[80], rounded[80];
  std::memset(field, '#', sizeof field);
  std::memset(rounded, '#', sizeof rounded);
  int length = -1;
  const int status = decimal_to_fixed_text_length(d, field, width, places, &length);
  const int rounded_status = decimal_fixed_text_rounding(d, rounded, width, places);
  int trimmed = width;
  while (trimmed > 0 && rounded[trimmed - 1] == ' ') --trimmed;
  if (status != rounded_status || std::memcmp(field, rounded, sizeof field) != 0 ||
      length != trimmed)
    std::abort();
}

// The stored form read as the general way reads it: every digit pair through
// the normalizing.
int general_load(const unsigned char* bytes, int n, decimal_value* result) {
  if (n <= 0 || (bytes[0] == 0 && (n == 1 || bytes[1] == 0))) {
    decimal_set_null(result);
    return 0;
  }
  const int ndig = (n < DECIMAL_MAX_STORED ? n : DECIMAL_MAX_STORED) - 1;
  for (int i = 0; i < ndig; ++i) {
    if (bytes[1 + i] > 99) {
      decimal_set_null(result);
      return NUMTEXT_E_BADCHAR;
    }
  }
  if ((bytes[0] & 0x80) == 0) return decimal_load(bytes, n, result);
  return decimal_normalize(result, 1, (bytes[0] & 0x7f) - 64, bytes + 1, ndig);
}

void check_load(const unsigned char* bytes, int n) {
  decimal_value got{}, expected{};
  const int status = decimal_load(bytes, n, &got);
  const int expected_status = general_load(bytes, n, &expected);
  if (status != expected_status || decimal_is_null(&got) != decimal_is_null(&expected))
    std::abort();
  if (decimal_is_null(&got)) return;
  if (got.sign != expected.sign || got.count != expected.count ||
      (got.count > 0 && got.exponent != expected.exponent) ||
      std::memcmp(got.digits, expected.digits, static_cast<std::size_t>(got.count)) != 0)
    std::abort();
}

}  // namespace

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
  check_fixed_field(&d, width, places);
  check_load(data + 1, static_cast<int>(size - 1 < 20 ? size - 1 : 20));
  decimal_to_float_text(&d, field, width, places);
  int point = 0, negative = 0;
  decimal_digits(&d, width % 33, &point, &negative,
                 places < 0 ? DIGITS_SIGNIFICANT : DIGITS_PLACES);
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
