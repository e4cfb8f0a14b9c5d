// The number fields of UNLOAD: the fixed text of decimals and the point of
// the money settings.
#include <cstring>

#include "sqltool/load_format.h"
#include "values/decimal.h"

namespace {
constexpr int NUMBER_TEXT = 160;

// A field wide enough for the fixed text of the decimal with its places, a
// carry of the rounding included, and at most NUMBER_TEXT: the text of the
// widest field, with fewer blanks after it.
int decimal_field_width(const decimal_value& d, int places, const unload_numbers& numbers) {
  int e = d.count > 0 ? d.exponent : 0;
  int whole = 2 * e + 1 > 1 ? 2 * e + 1 : 1;
  int width = 1 + whole + places + numbers.money->decimal_sep_len;
  return width < NUMBER_TEXT ? width : NUMBER_TEXT;
}
}  // namespace

unload_numbers unload_numbers_now() {
  const money_format& m = money_settings();
  return {&m, std::strcmp(m.decimal_sep, m.mon_decimal_sep) != 0 && m.mon_decimal_sep_len > 0};
}

void unload_number_text(unload_output* out, const char* text, std::size_t n,
                        const unload_numbers& numbers) {
  if (!numbers.swap) return unload_put_run(out, text, n);
  const money_format& m = *numbers.money;
  for (std::size_t i = 0; i < n; ++i) {
    if (static_cast<int>(n - i) >= m.decimal_sep_len &&
        std::memcmp(text + i, m.decimal_sep, static_cast<std::size_t>(m.decimal_sep_len)) == 0) {
      for (int k = 0; k < m.mon_decimal_sep_len; ++k) unload_put(out, m.mon_decimal_sep[k]);
      i += static_cast<std::size_t>(m.decimal_sep_len) - 1;
      continue;
    }
    unload_put(out, text[i]);
  }
}

bool unload_decimal_field(unload_output* out, const decimal_value& d, int places,
                          const unload_numbers& numbers) {
  char text[NUMBER_TEXT];
  const int width = decimal_field_width(d, places, numbers);
  int length = 0;
  if (decimal_to_fixed_text_length(&d, text, width, places, &length) != 0) return false;
  const char* p = text;
  while (p < text + length && *p == ' ') ++p;
  unload_number_text(out, p, static_cast<std::size_t>(text + length - p), numbers);
  return true;
}
