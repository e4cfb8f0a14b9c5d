// The integer writer and the numeric sign.
#include "locale/zm_fmt.h"
#include "locale/zm_internal.h"
#include "locale/zm_num_chars.h"

namespace {
// Stands in for a missing sign string, so the code that uses a sign needs no null test.
const zm_wchar kBlankSign[] = {0};

// The sign string a value gets, and whether it is written as blanks.
const zm_wchar* sign_string(zm_locale* loc, bool negative, int32_t flags, bool* as_blanks) {
  *as_blanks = false;
  if (negative) return loc->w_num_negative_sign != nullptr ? loc->w_num_negative_sign : kBlankSign;
  // With the space flag alone the positive sign is still returned, to be written as that many
  // blanks. A sign of "(+)" turns "% d" of 5 into three blanks and the digit.
  if (!(flags & (ZM_FMT_PLUS | ZM_FMT_SPACE))) return kBlankSign;
  *as_blanks = !(flags & ZM_FMT_PLUS);
  return loc->w_num_positive_sign != nullptr ? loc->w_num_positive_sign : kBlankSign;
}

// Tests no limit; the callers compare the full length with size before the first put.
void put(zm_wchar** out, zm_wchar c) { *(*out)++ = c; }

void put_sign(zm_wchar** out, const zm_wchar* sign, bool as_blanks) {
  for (; *sign != 0; ++sign) put(out, as_blanks ? ' ' : *sign);
}
}  // namespace

int32_t zm_fmt_sign(zm_locale* loc, bool negative, int32_t flags, int32_t* count, int32_t size,
                    zm_wchar** out) {
  bool blanks;
  const zm_wchar* sign = sign_string(loc, negative, flags, &blanks);
  int32_t n = zm_nc_wcslen(sign);
  if (*count + n > size) {
    zm_set_error(loc, ZM_E_FULL);
    return -1;
  }
  put_sign(out, sign, blanks);
  *count += n;
  return 0;
}

// Takes the magnitude apart from the sign, so that the lowest 32-bit value, whose magnitude
// 2147483648 has no positive int32_t, can be written. The field is first measured in full and then
// written, so a failure leaves out and count untouched.
int32_t zm_fmt_integer(zm_locale* loc, uint32_t magnitude, bool negative, int32_t base,
                       int32_t* count, int32_t size, zm_wchar** out, int32_t width,
                       int32_t precision, int32_t flags) {
  if (base > 36 || base < 2) {
    zm_set_error(loc, ZM_E_BADARG);
    return -1;
  }
  const char* alphabet = (flags & ZM_FMT_UPPER) ? "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                                : "0123456789abcdefghijklmnopqrstuvwxyz";
  // Base 2 needs the most digits, 32 for a 32-bit number.
  zm_wchar digits[33];
  int32_t n = 0;
  zm_wchar reversed[33];
  // The body runs at least once, so 0 yields the digit "0" even with precision 0.
  do {
    reversed[n++] = static_cast<unsigned char>(alphabet[magnitude % static_cast<uint32_t>(base)]);
    magnitude /= static_cast<uint32_t>(base);
  } while (magnitude != 0);
  int32_t digit_width = 0;
  for (int32_t i = 0; i < n; ++i) {
    digits[i] = reversed[n - 1 - i];
    digit_width += zm_nc_wcwidth(loc, digits[i]);
  }
  zm_wchar pad_char = (flags & ZM_FMT_ZERO) ? '0' : ' ';
  // Octal "#" works by raising the precision one past the digits: 8 is "10", the precision becomes
  // 3, and one zero gives "010". Zero becomes "00". A larger precision already supplies a leading
  // zero.
  if (base == 8 && (flags & ZM_FMT_ALT) && precision <= digit_width)
    precision = digit_width + zm_nc_wcwidth(loc, '0');

  const zm_wchar* sep = loc->w_thousands_sep;
  int32_t sep_len = zm_nc_wcslen(sep);
  // Only the number's own digits are grouped; zeros added by the precision stand in front without
  // separators.
  int32_t separators = (flags & ZM_FMT_GROUP) ? zm_group_plan(loc->grouping, n, true) : 0;
  if (sep_len == 0) separators = 0;
  int32_t zeros = precision > n ? precision - n : 0;

  bool sign_blanks;
  const zm_wchar* sign = sign_string(loc, negative, flags, &sign_blanks);
  int32_t sign_len = zm_nc_wcslen(sign);
  int32_t sign_width = sign_blanks ? sign_len : zm_nc_wcswidth(loc, sign);
  // The prefix does not depend on the value, so 0 is written as "0x0".
  int32_t prefix_len = (base == 16 && (flags & ZM_FMT_ALT)) ? 2 : 0;

  // Columns decide the padding, while the total below counts characters and decides whether the
  // field fits. The two differ when a character is not one column wide.
  int32_t shown =
      sign_width + prefix_len + zeros + digit_width + separators * zm_nc_wcswidth(loc, sep);
  int32_t pad_width = zm_nc_wcwidth(loc, pad_char);
  // "%#08x" of 255 shows four columns, "0xff", so four zeros are added.
  int32_t padding = width >= shown ? (width - shown + pad_width / 2) / pad_width : 0;

  int64_t total = static_cast<int64_t>(sign_len) + prefix_len + zeros + n +
                  static_cast<int64_t>(separators) * sep_len + padding;
  if (*count + total > size) {
    zm_set_error(loc, ZM_E_FULL);
    return -1;
  }
  bool left = (flags & ZM_FMT_LEFT) != 0;
  auto put_prefix = [&] {
    if (prefix_len != 0) {
      put(out, '0');
      put(out, (flags & ZM_FMT_UPPER) ? 'X' : 'x');
    }
  };
  auto put_number = [&] {
    for (int32_t i = 0; i < zeros; ++i) put(out, '0');
    if (separators > 0)
      *out += zm_group_insert(loc->grouping, true, digits, n, sep, *out);
    else
      for (int32_t i = 0; i < n; ++i) put(out, digits[i]);
  };
  // Tested before the left flag, so a call with both flags set gets zeros in front of the digits.
  if (pad_char == '0') {
    // "0x" stands before the padding zeros, as the C library writes it.
    put_sign(out, sign, sign_blanks);
    put_prefix();
    for (int32_t i = 0; i < padding; ++i) put(out, '0');
    put_number();
  } else if (!left) {
    for (int32_t i = 0; i < padding; ++i) put(out, ' ');
    put_sign(out, sign, sign_blanks);
    put_prefix();
    put_number();
  } else {
    put_sign(out, sign, sign_blanks);
    put_prefix();
    put_number();
    for (int32_t i = 0; i < padding; ++i) put(out, ' ');
  }
  *count += static_cast<int32_t>(total);
  return 0;
}
