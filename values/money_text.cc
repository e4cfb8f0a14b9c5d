// Money text: decorating a number text with the currency symbols and the
// monetary decimal separator, and stripping it back.
#include <cstring>

#include "values/values.h"

namespace {
// Collects output and remembers the first overflow. Once ok is false nothing more is written, so a
// later, shorter piece cannot land after a gap; finish then empties the buffer and reports
// VALUE_E_NOFIT.
struct bounded_out {
  char* out;
  size_t size;
  size_t at = 0;
  bool ok = true;
  void put(const char* s, size_t n) {
    // The extra 1 keeps room for the terminator that finish writes.
    if (!ok || at + n + 1 > size) {
      ok = false;
      return;
    }
    memcpy(out + at, s, n);
    at += n;
  }
  int finish() {
    if (!ok) {
      if (size > 0) out[0] = '\0';
      return VALUE_E_NOFIT;
    }
    out[at] = '\0';
    return 0;
  }
};

// An empty separator never matches; if it did, the loops below would not advance. Checking left
// first keeps the comparison inside the text.
bool matches(const char* s, size_t left, const char* sep, int32_t len) {
  return len > 0 && static_cast<size_t>(len) <= left &&
         memcmp(s, sep, static_cast<size_t>(len)) == 0;
}
}  // namespace

int money_text_decorate(const char* number, char* out, size_t size) {
  if (out == nullptr || size == 0) return VALUE_E_NOFIT;
  const money_format& m = money_settings();
  bounded_out b{out, size};
  b.put(m.front_symbol, strlen(m.front_symbol));
  // Kept in step with p, so that matches and client_char_step know how many bytes remain.
  size_t left = strlen(number);
  const char* p = number;
  while (*p != '\0') {
    if (matches(p, left, m.decimal_sep, m.decimal_sep_len)) {
      b.put(m.mon_decimal_sep, static_cast<size_t>(m.mon_decimal_sep_len));
      p += m.decimal_sep_len;
      left -= static_cast<size_t>(m.decimal_sep_len);
      continue;
    }
    int n = client_char_step(p, left);
    b.put(p, static_cast<size_t>(n));
    p += n;
    left -= static_cast<size_t>(n);
  }
  b.put(m.back_symbol, strlen(m.back_symbol));
  return b.finish();
}

int money_text_strip(const char* text, int length, char* out, size_t size) {
  if (out == nullptr || size == 0) return VALUE_E_NOFIT;
  const money_format& m = money_settings();
  bounded_out b{out, size};
  int at = 0;
  while (at < length && text[at] == ' ') ++at;
  // Skips the front symbol as far as it agrees, so a missing or partial one is accepted.
  for (int i = 0; m.front_symbol[i] != '\0' && at < length && text[at] == m.front_symbol[i]; ++i)
    ++at;
  // The first byte of the back symbol ends the number; an empty back symbol ends nothing.
  while (at < length && text[at] != '\0' &&
         !(m.back_symbol[0] != '\0' && text[at] == m.back_symbol[0])) {
    size_t left = static_cast<size_t>(length - at);
    // The decimal separator is tried before the thousands one, so it wins if both are the same
    // text. With "." and ",", "1,234.50" gives "1234.50".
    if (matches(text + at, left, m.mon_decimal_sep, m.mon_decimal_sep_len)) {
      b.put(m.decimal_sep, static_cast<size_t>(m.decimal_sep_len));
      at += m.mon_decimal_sep_len;
      continue;
    }
    if (matches(text + at, left, m.mon_thousands_sep, m.mon_thousands_sep_len)) {
      at += m.mon_thousands_sep_len;
      continue;
    }
    int n = client_char_step(text + at, left);
    b.put(text + at, static_cast<size_t>(n));
    at += n;
  }
  return b.finish();
}
