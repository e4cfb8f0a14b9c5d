// The date-order text of a short date format ("/M/D/Y" form).
#include <cctype>
#include <string>

#include "oslib/reg_internal.h"

// The result is six characters: a separator at index 0, letters at 1, 3 and 5, separators at 2 and
// 4. Anything that does not fit this form gives an empty text.
std::string qvrn_date_order(const std::string& short_date, const std::string& separator) {
  std::string text = "      ";
  int letters = 0;
  bool seen_day = false, seen_month = false, seen_year = false;
  char seen_separator = '\0';
  for (char c : short_date) {
    char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    bool* seen = upper == 'D'   ? &seen_day
                 : upper == 'M' ? &seen_month
                 : upper == 'Y' ? &seen_year
                                : nullptr;
    if (seen != nullptr) {
      if (!*seen && letters < 3) {
        *seen = true;
        // Repeats are dropped, so "dd.MM.yyyy" sets D, M and Y at 1, 3 and 5 and yields ".D.M.Y".
        text[1 + 2 * letters++] = upper;
      }
      continue;
    }
    // Two different separators fail: in "dd. MM yyyy" the space follows a dot.
    if (seen_separator != '\0' && c != seen_separator) return "";
    seen_separator = c;
    text[2] = text[4] = c;
  }
  if (letters < 3 || seen_separator == '\0') return "";
  // The given separator replaces only the leading one, so "/" with "dd.MM.yyyy" gives "/D.M.Y".
  text[0] = separator.empty() ? seen_separator : separator[0];
  return text;
}

std::string qvrn_short_date_from_c_format(const char* format) {
  std::string out;
  for (const char* p = format; p != nullptr && *p != '\0'; ++p) {
    // A lone '%' at the end is copied as it is.
    if (*p != '%' || p[1] == '\0') {
      out += *p;
      continue;
    }
    ++p;
    switch (*p) {
      case 'd':
      case 'e':
        out += "dd";
        break;
      case 'm':
        out += "MM";
        break;
      case 'y':
        out += "yy";
        break;
      case 'Y':
        out += "yyyy";
        break;
      case 'D':
        out += "MM/dd/yy";
        break;
      case 'F':
        out += "yyyy-MM-dd";
        break;
      default:
        out += *p;
    }
  }
  return out;
}
