// The "%" directive parser shared by the format languages.
#include "locale/zm_fmt.h"
#include "locale/zm_internal.h"
#include "locale/zm_num_chars.h"

// Splits a "%" directive into argument number, flags, width and precision, stopping at the first
// character after them, which the caller interprets. Results go through the caller's variables,
// and parts absent from the format generally leave them as they were, so defaults must be set
// beforehand. Digits must be both in the locale's digit class and within '0' to '9', which keeps
// the subtraction of '0' valid.
bool zm_fmt_is_digit(zm_locale* loc, zm_wchar wc) {
  return zm_nc_is_class(loc, wc, ZM_CLASS_DIGIT) && wc >= '0' && wc <= '9';
}

namespace {
// Reads a run of digits; false when there is none. The value stops growing
// at a large bound instead of overflowing.
bool read_number(zm_locale* loc, const zm_wchar** pos, int32_t* value) {
  const zm_wchar* p = *pos;
  // Without a digit, neither the position nor the value is touched.
  if (!zm_fmt_is_digit(loc, *p)) return false;
  int64_t v = 0;
  while (zm_fmt_is_digit(loc, *p)) {
    if (v < 100000000) v = v * 10 + (*p - '0');
    ++p;
  }
  *value = static_cast<int32_t>(v);
  *pos = p;
  return true;
}

bool is_alpha(zm_wchar wc) { return (wc >= 'a' && wc <= 'z') || (wc >= 'A' && wc <= 'Z'); }
}  // namespace

int32_t zm_fmt_directive_parse(zm_locale* loc, const zm_wchar** pos, int32_t* pad_value,
                               zm_wchar* pad_char, int32_t* width, int32_t* precision,
                               int32_t* flags, int32_t* argument_number, va_list* args) {
  const zm_wchar* p = *pos;
  // Argument number.
  const zm_wchar* q = p;
  int32_t n = 0;
  // Digits are read ahead on q and count only if "$" follows. In "05" there is none, so p stays
  // put and the text is read again as a zero flag and a width.
  if (read_number(loc, &q, &n) && *q == '$') {
    if (argument_number == nullptr) {
      zm_set_error(loc, ZM_E_BADARG);
      return -1;
    }
    *argument_number = n;
    p = q + 1;
  }
  // Flags.
  for (;;) {
    zm_wchar c = *p;
    if (c == ' ') {
      *flags |= ZM_FMT_SPACE;
    } else if (c == '#') {
      *flags |= ZM_FMT_ALT;
    } else if (c == '\'') {
      *flags |= ZM_FMT_GROUP;
    } else if (c == '+') {
      *flags |= ZM_FMT_PLUS;
    } else if (c == '-') {
      *flags |= ZM_FMT_LEFT;
    } else if (c == '0') {
      // Left justification cancels zero padding. A "0" also ends the flags, so what follows it is
      // read as the width.
      if (!(*flags & ZM_FMT_LEFT)) *flags |= ZM_FMT_ZERO;
      ++p;
      break;
    } else {
      break;
    }
    ++p;
  }
  // Width.
  if (*p == '*') {
    ++p;
    // Without permission to take an argument, the star is only recorded in the flags and width is
    // unchanged.
    if ((*flags & ZM_FMT_STAR_ARG) && args != nullptr)
      *width = va_arg(*args, int);
    else
      *flags |= ZM_FMT_STAR;
  } else {
    read_number(loc, &p, width);
  }
  // Precision.
  if (*p == '.') {
    ++p;
    if (*p == '*') {
      ++p;
      if (args != nullptr) *precision = va_arg(*args, int);
    } else if (!read_number(loc, &p, precision)) {
      // A point directly before an ASCII letter means precision 0. Before anything else it fails,
      // with *pos left at the offending character.
      if (!is_alpha(*p)) {
        *pos = p;
        zm_set_error(loc, ZM_E_PREFIX);
        return -1;
      }
      *precision = 0;
    }
  }
  // Pads.
  if (*flags & ZM_FMT_LEFT) {
    *pad_value = -1;
    *pad_char = ' ';
  }
  if (*flags & ZM_FMT_ZERO) {
    *pad_value = 0;
    *pad_char = '0';
  }
  *pos = p;
  return 0;
}
