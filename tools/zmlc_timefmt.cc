// Time formats against the formatting engine's directives: the prefix of
// flags (blank, "#", "'", "+", "-", then "0"), width and precision, the "E", "O" and "i" modifiers
// and their conversion characters.
#include <cstring>

#include "tools/zmlc.h"

namespace {
// The "%" entry is what lets "%%" pass; the other three sets lack it, so "%E%" is refused.
const char plain_conversions[] = "%aAbhBcCgdDeFHIjmMnprRStTuwxXyY";
const char era_conversions[] = "CgyYcxX";
const char alt_conversions[] = "CDdeHIjmMRSTuwy";
const char i_conversions[] = "FYy";

// strchr also finds the terminating NUL, so without the first test the end of the format would
// count as a member and the flag loop would run past it.
bool in(const char* set, char c) { return c != '\0' && strchr(set, c) != nullptr; }

bool fail(std::string& reason, int* error, int number, const std::string& text) {
  reason = text;
  *error = number;
  return false;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
}  // namespace

bool zmlc_check_time_format(const std::string& format, std::string& reason, int* error) {
  const char* p = format.c_str();
  while (*p != '\0') {
    if (*p++ != '%') continue;
    const char* start = p - 1;
    while (in("-+ #'", *p)) ++p;
    if (*p == '0') ++p;  // "0" ends the flags
    if (*p == '*')
      ++p;
    else
      while (is_digit(*p)) ++p;
    // A letter directly after the "." is accepted as an empty precision: "%.F" passes, while "%.%"
    // fails with 45.
    if (*p == '.') {
      ++p;
      if (*p == '*')
        ++p;
      else if (!is_digit(*p) && !is_letter(*p))
        return fail(reason, error, 45, "\".\" without a digit or letter in " + std::string(start));
      while (is_digit(*p)) ++p;
    }
    char modifier = 0;
    if (*p == 'E' || *p == 'O' || *p == 'i') modifier = *p++;
    char c = *p;
    const char* set = modifier == 'E'   ? era_conversions
                      : modifier == 'O' ? alt_conversions
                      : modifier == 'i' ? i_conversions
                                        : plain_conversions;
    // p still stands on c here, so the quoted text stops before it and c is appended separately,
    // unless the format ended, as in "%5".
    if (!in(set, c))
      return fail(reason, error, 22,
                  "unknown conversion \"" + std::string(start, static_cast<size_t>(p - start)) +
                      (c != '\0' ? std::string(1, c) : std::string()) + "\"");
    ++p;
    // Only the one character after F is examined, and it is not consumed: "%F5" passes and "%F6"
    // is refused.
    if (c == 'F' && (modifier == 0 || modifier == 'i') && *p >= '6' && *p <= '9')
      return fail(reason, error, 22, "fraction digits above 5 after %F");
  }
  return true;
}
