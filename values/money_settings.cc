// The thread's money and number settings from DBMONEY or the client locale.
#include <cstring>

#include "locale/zm.h"
#include "values/settings_source.h"
#include "values/values.h"
#include "values/values_testing.h"

namespace {
// Each thread fills its own record on first use. A state of 0 means not read yet, 1 means DBMONEY
// was used and 2 means the locale alone.
thread_local money_format record{};

// Counts bytes, not characters, and bounds the front and back symbols separately.
constexpr int kDbmoneySymbol = 28;
constexpr int kLocaleSymbol = 64;

const char* or_empty(const unsigned char* s) {
  return s != nullptr ? reinterpret_cast<const char*>(s) : "";
}

bool is_digit(const char* s) {
  int len = 0;
  return client_char_is(client_char_at(s, CLIENT_TO_NUL, &len), ZM_CLASS_DIGIT);
}

// The first character of s into out (room for 5); its byte length, 0 for an
// empty or invalid character.
int first_char(const char* s, char* out) {
  // Terminated before the check, so a result of 0 still leaves an empty string behind.
  out[0] = '\0';
  int n = client_char_len(s, CLIENT_TO_NUL);
  if (n <= 0 || n > 4) return 0;
  memcpy(out, s, static_cast<size_t>(n));
  out[n] = '\0';
  return n;
}

// s cut to at most limit bytes at a character boundary.
void copy_symbol(const char* s, char* out, int limit) {
  int at = 0;
  while (s[at] != '\0') {
    int n = client_char_len(s + at, CLIENT_TO_NUL);
    // An invalid character ends the copy just as the limit does; what precedes it is kept.
    if (n <= 0 || at + n > limit) break;
    at += n;
  }
  memcpy(out, s, static_cast<size_t>(at));
  out[at] = '\0';
}

// Writes n + 1 bytes, so sep must have room for the terminator as well.
void set_separator(char* sep, int32_t* len, const char* from, int n) {
  memcpy(sep, from, static_cast<size_t>(n));
  sep[n] = '\0';
  *len = n;
}

// Reads DBMONEY into m (the locale settings already there).
void read_dbmoney(const char* v, money_format* m) {
  // at is the place in v, taken the bytes used up by the front part, and stored the bytes kept in
  // front_symbol. The last two drift apart when invalid bytes are skipped, which count as taken
  // but are not stored.
  int at = 0, taken = 0, stored = 0;
  bool front_done = false;
  while (!front_done) {
    if (taken >= kDbmoneySymbol) break;
    // Returning here leaves the symbols unterminated by this function, so it relies on the caller
    // having zeroed the record. The separators stay as the locale set them: "FF" gives the front
    // symbol "FF" and nothing else.
    if (v[at] == '\0') return;  // the end of DBMONEY ends everything
    int n = client_char_len(v + at, CLIENT_TO_NUL);
    if (n < 0) {
      ++at;
      ++taken;
      continue;
    }
    // The first '.' or ',' ends the front symbol and becomes both the numeric and the monetary
    // decimal separator.
    if (v[at] == '.' || v[at] == ',') {
      set_separator(m->mon_decimal_sep, &m->mon_decimal_sep_len, v + at, 1);
      set_separator(m->decimal_sep, &m->decimal_sep_len, v + at, 1);
      at += 1;
      front_done = true;
      break;
    }
    if (is_digit(v + at)) {
      // A digit in the front symbol is replaced by one '*', so "US1$" is stored as "US*$".
      if (stored < kDbmoneySymbol) m->front_symbol[stored++] = '*';
    } else if (taken + n <= kDbmoneySymbol) {
      memcpy(m->front_symbol + stored, v + at, static_cast<size_t>(n));
      stored += n;
    } else {
      // A character that would cross the limit is skipped and pushes taken past 28. The test below
      // then fails, no separator is read, and the rest goes to the back symbol.
      at += n;
      taken += n;
      break;  // dropped, and the front symbol ends
    }
    at += n;
    taken += n;
  }
  m->front_symbol[stored] = '\0';
  // With exactly 28 bytes taken and no '.' or ',' met, the next character is the decimal separator
  // whatever it is: after 28 letters, a "c" becomes the separator.
  if (!front_done && taken == kDbmoneySymbol && v[at] != '\0') {
    int n = client_char_len(v + at, CLIENT_TO_NUL);
    if (n > 0 && n <= 4) {
      set_separator(m->mon_decimal_sep, &m->mon_decimal_sep_len, v + at, n);
      set_separator(m->decimal_sep, &m->decimal_sep_len, v + at, n);
      at += n;
    }
  }
  int back = 0;
  while (v[at] != '\0') {
    int n = client_char_len(v + at, CLIENT_TO_NUL);
    if (n <= 0) break;
    // Digits are left out of the back symbol, not replaced: in "1.2x3" the part after the point
    // gives "x".
    if (is_digit(v + at)) {
      at += n;
      continue;
    }
    if (back + n > kDbmoneySymbol) break;
    memcpy(m->back_symbol + back, v + at, static_cast<size_t>(n));
    back += n;
    at += n;
  }
  m->back_symbol[back] = '\0';
}

// Takes the length from the text itself and makes an empty separator ".", so a decimal separator
// has at least one byte and one column once this has run.
void finish_lengths(char* sep, int32_t* len, int32_t* width) {
  *len = static_cast<int32_t>(strlen(sep));
  if (*len < 1) {
    strcpy(sep, ".");
    *len = 1;
    *width = 1;
  } else {
    int w = client_char_width(sep, CLIENT_TO_NUL);
    *width = w < 1 ? 1 : w;
  }
}
}  // namespace

money_format& values_test_money_settings() {
  money_settings_init();
  return record;
}

// Clearing state makes the next call read the settings again, for the calling thread only.
void money_settings_forget() { record = money_format{}; }

void values_test_reset_money_settings() { money_settings_forget(); }

// Fills the separators, currency symbol, fraction digits and symbol position. Front and back
// symbols and state are left to money_settings_init.
void money_locale_settings(money_format* m) {
  zm_locale* loc = client_locale;
  if (loc == nullptr) {
    // No client locale: the C conventions with the dollar sign.
    m->decimal_sep_len = first_char(".", m->decimal_sep);
    m->thousands_sep_len = first_char(",", m->thousands_sep);
    strcpy(m->currency_symbol, "$");
    m->mon_decimal_sep_len = first_char(".", m->mon_decimal_sep);
    m->mon_thousands_sep_len = first_char(",", m->mon_thousands_sep);
    m->frac_digits = 2;
    m->symbol_precedes = 1;
    return;
  }
  const zm_lconv* lc = _zm_localeconv(loc);
  const char* point = or_empty(lc->decimal_point);
  const char* thousands = or_empty(lc->thousands_sep);
  const char* mon_point = or_empty(lc->mon_decimal_point);
  const char* mon_thousands = or_empty(lc->mon_thousands_sep);
  m->decimal_sep_len = first_char(point, m->decimal_sep);
  m->thousands_sep_len = first_char(thousands, m->thousands_sep);
  copy_symbol(or_empty(lc->currency_symbol), m->currency_symbol, kLocaleSymbol);
  // An empty monetary separator falls back to the numeric one, here and for the thousands below.
  m->mon_decimal_sep_len = first_char(mon_point[0] != '\0' ? mon_point : point, m->mon_decimal_sep);
  m->mon_thousands_sep_len =
      first_char(mon_thousands[0] != '\0' ? mon_thousands : thousands, m->mon_thousands_sep);
  // 127 is the not-given mark; such a locale keeps two places.
  int digits = lc->frac_digits;
  // A negative count also gives two, and a count above 32 is cut to 32.
  m->frac_digits = static_cast<int8_t>(digits < 0 || digits == 127 ? 2 : digits > 32 ? 32 : digits);
  // Here 127 counts as the symbol standing in front.
  m->symbol_precedes = static_cast<int8_t>(lc->p_cs_precedes == 127 ? 1 : lc->p_cs_precedes);
}

void money_settings_init() {
  money_format& m = record;
  if (m.state != 0) return;
  // Zeroing must come before read_dbmoney, which can return without terminating the symbols.
  m = money_format{};
  const char* v = value_setting("DBMONEY");
  // The locale goes first, so that DBMONEY overwrites just what it names.
  money_locale_settings(&m);
  if (v != nullptr && v[0] != '\0') {
    read_dbmoney(v, &m);
    // Under DBMONEY the thousands separators are chosen as the opposite of the monetary decimal
    // separator, replacing the locale's: ',' gives '.', and anything else gives ','.
    const char* sep = strcmp(m.mon_decimal_sep, ",") == 0 ? "." : ",";
    set_separator(m.thousands_sep, &m.thousands_sep_len, sep, 1);
    set_separator(m.mon_thousands_sep, &m.mon_thousands_sep_len, sep, 1);
    m.state = 1;
  } else {
    m.front_symbol[0] = m.back_symbol[0] = '\0';
    // The currency symbol goes to one side only; the other stays empty.
    strcpy(m.symbol_precedes != 0 ? m.front_symbol : m.back_symbol, m.currency_symbol);
    m.state = 2;
  }
  finish_lengths(m.decimal_sep, &m.decimal_sep_len, &m.decimal_sep_width);
  finish_lengths(m.mon_decimal_sep, &m.mon_decimal_sep_len, &m.mon_decimal_sep_width);
  // Unlike the decimal separators, an empty thousands separator is kept, with length 0.
  m.thousands_sep_len = static_cast<int32_t>(strlen(m.thousands_sep));
  m.mon_thousands_sep_len = static_cast<int32_t>(strlen(m.mon_thousands_sep));
}

// The reference is to the calling thread's record, so another thread that needs the values must be
// given a copy.
const money_format& money_settings() {
  money_settings_init();
  return record;
}

int money_prefix_len() { return static_cast<int>(strlen(money_settings().front_symbol)); }
int money_suffix_len() { return static_cast<int>(strlen(money_settings().back_symbol)); }
int money_frac_digits() {
  // Capped again here because values_test_money_settings hands out a writable record.
  int d = money_settings().frac_digits;
  return d > 32 ? 32 : d;
}
