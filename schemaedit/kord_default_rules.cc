// Which default kinds suit a column, and which literals suit its type.
#include <cstring>
#include <string>

#include "schemaedit/kord_columns_internal.h"
#include "schemaedit/kord_model.h"
#include "values/dates.h"
#include "values/decimal.h"
#include "values/value_status.h"

namespace {

// Maps menu items to default kinds, tells which kinds a column accepts, and checks a literal
// against the column's type. The order of LETTERS is the order of the menu items, so item 1 is 'L'
// and item 7 is 'S'; changing it changes both mapping functions. The two checks return 0 for a fit
// and an error code otherwise, and they change nothing in the column.
constexpr char LETTERS[] = "LUCNTDS";

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The text without the blanks, tabs and line ends around it.
std::string trimmed(const char* text) {
  const char* begin = text;
  while (*begin == ' ' || *begin == '\t' || *begin == '\n') ++begin;
  const char* end = begin + std::strlen(begin);
  while (end > begin && (end[-1] == ' ' || end[-1] == '\t' || end[-1] == '\n')) --end;
  return std::string(begin, end);
}

// An SQL number: sign, digits with at most one point, and with exponent an
// optional exponent part; at least one digit.
bool is_number(const std::string& s, bool exponent) {
  size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  size_t digits = 0;
  for (; i < s.size() && is_digit(s[i]); ++i) ++digits;
  if (i < s.size() && s[i] == '.')
    for (++i; i < s.size() && is_digit(s[i]); ++i) ++digits;
  // Digits on one side of the point are enough: "5." and ".5" pass, "." and "+" do not.
  if (digits == 0) return false;
  if (exponent && i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    size_t e = i;
    while (i < s.size() && is_digit(s[i])) ++i;
    // An exponent needs a digit of its own, so "1e" and "1e+" fail.
    if (i == e) return false;
  }
  return i == s.size();
}

bool is_integer(const std::string& s) {
  // The point is looked for separately because is_number accepts "5.".
  return is_number(s, false) && s.find('.') == std::string::npos;
}

}  // namespace

char kord_default_letter(int32_t item) {
  return item >= 1 && item <= 7 ? LETTERS[item - 1] : 0;
}

int32_t kord_default_item(char kind) {
  // Without the test for 0, strchr would find the string's end and the result would be item 8.
  // Unknown kinds, the blank among them, give item 1.
  const char* at = kind ? std::strchr(LETTERS, kind) : nullptr;
  return at ? static_cast<int32_t>(at - LETTERS) + 1 : 1;
}

// The type rules come first: a serial column takes no default, and byte and text columns take NULL
// alone. A length of 18 is the least for 'D' and 'S', and 8 for 'U'.
int32_t kord_default_kind_error(const kord_column* c, char kind) {
  int32_t type = c->type;
  if (type == KORD_SERIAL) return -593;
  if ((type == KORD_BYTE || type == KORD_TEXT) && kind != 'N') return -594;
  switch (kind) {
    case 'C': return type == KORD_DATETIME ? 0 : -47086;
    case 'D':
    case 'S':
      if (!kord_is_char_type(type)) return -47088;
      return c->length >= 18 ? 0 : -47089;
    case 'N': return c->nulls == 'n' ? -47087 : 0;
    case 'T': return type == KORD_DATE ? 0 : -47090;
    case 'U':
      if (!kord_is_char_type(type)) return -47091;
      return c->length >= 8 ? 0 : -47092;
    default: return 0;
  }
}

int32_t kord_literal_status(const kord_column* c, const char* text) {
  decimal_value value;
  std::string s = trimmed(text);
  switch (c->type) {
    case KORD_DATETIME: return datetime_parse(s.c_str(), &value, c->length);
    case KORD_INTERVAL: return interval_parse(s.c_str(), &value, c->length);
    case KORD_SMALLINT:
    case KORD_INTEGER: {
      if (!is_integer(s)) return NUMTEXT_E_BADCHAR;
      int32_t n = 0;
      return c->type == KORD_SMALLINT ? text_to_short(s.c_str(), &n) : text_to_long(s.c_str(), &n);
    }
    case KORD_FLOAT: case KORD_SMALLFLOAT: case KORD_DECIMAL: case KORD_MONEY:
      // Checks the form of the number, not whether it fits the column's length and scale.
      return is_number(s, true) ? 0 : NUMTEXT_E_BADCHAR;
    default: return 0;
  }
}
