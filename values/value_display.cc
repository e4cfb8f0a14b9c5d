// Display text of typed values: in a field of a given width or as a whole
// text.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "locale/zm.h"
#include "values/values.h"

namespace {

// Fraction digits for floats and for decimals of floating scale. It is one setting for the whole
// process, read at each call, so a change shows in the next text. Money of floating scale takes
// money_frac_digits instead.
int32_t float_places = 16;

// Widest layout for a number. Width 0 and widths above 80 use it too; the rest of a wider field is
// filled with padding afterwards.
constexpr int WORK_WIDTH = 80;
// Date and time texts may be longer than a number's work text.
constexpr int WORK_SIZE = 1025;

bool is_char_type(int t) {
  return t == SQLT_CHAR || t == SQLT_NCHAR || t == SQLT_VARCHAR || t == SQLT_NVARCHAR;
}

// Writes a terminator at the new end, so the buffer needs len + 1 bytes even when no blank is cut.
int cut_blanks(char* text, int len) {
  while (len > 0 && text[len - 1] == ' ') --len;
  text[len] = '\0';
  return len;
}

// A decimal in a w-byte field of the work text, trailing blanks cut; its
// length to *length when asked.
int decimal_field(const decimal_value* d, char* text, int w, int places, bool float_form,
                  std::ptrdiff_t* length = nullptr) {
  // Whatever the reason the writer fails, the caller sees VALUE_E_NOFIT, which ends up as stars in
  // the field.
  int rc = float_form ? decimal_to_float_text(d, text, w, places)
                      : decimal_to_fixed_text(d, text, w, places);
  if (rc != 0) return VALUE_E_NOFIT;
  int n = cut_blanks(text, w);
  if (length) *length = n;
  return 0;
}

int float_text(double v, char* text, int w) {
  double magnitude = std::fabs(v);
  // Zero and magnitudes in this range go through a decimal. Larger and smaller ones take the
  // exponent form below, and so do infinity and NaN, as comparisons with NaN are false.
  if (v == 0 || (magnitude >= 1e-129 && magnitude <= 1e125)) {
    decimal_value d;
    if (decimal_from_double(v, &d) != 0) return VALUE_E_NOFIT;
    return decimal_field(&d, text, w, float_places, true);
  }
  // The exponent form has six places at most: the default 16 gives 6, a setting of 3 gives 3.
  int p = float_places >= 0 && float_places <= 6 ? float_places : 6;
  // A positive number with a three-digit exponent takes p + 7 characters and a negative one p + 8.
  // In a narrow field places are given up so that one column stays free: 1e200 in 10 gets p = 2
  // and the nine characters "1.00e+200". With p at 0 the text may still be too wide, which
  // value_to_display_text finds out.
  if (p + 9 > w) {
    p = v > 0 ? w - 7 : w - 8;
    p = p > 1 ? p - 1 : 0;
  }
  auto r = std::to_chars(text, text + WORK_WIDTH, v, std::chars_format::scientific, p);
  if (r.ec != std::errc()) return VALUE_E_NOFIT;
  *r.ptr = '\0';
  // Infinity and NaN come out as words without an exponent and are refused here.
  if (std::strchr(text, 'e') == nullptr) return NUMTEXT_E_EXPRANGE;
  localize_decimal_point(text, WORK_WIDTH + 1);
  return 0;
}

// The amount in the locale's monetary form without grouping or symbol, with
// places fraction digits; the C conventions without a client locale.
bool locale_money(double amount, int places, int digits, int w, char* out, std::size_t size) {
  char format[16];
  // The digits before the point come first and the fraction gets what is left. With w = 6 and
  // 1234.567 two places remain, giving 1234.57; with 123456 none remain.
  if (digits == w) {
    std::snprintf(format, sizeof format, "%%^!.0n");
  } else if (places > w - digits) {
    std::snprintf(format, sizeof format, "%%^!.%dn", w - digits);
  } else {
    std::snprintf(format, sizeof format, "%%^!n");
  }
  if (zm_locale* loc = client_locale) {
    return zm_mbsfmon(loc, reinterpret_cast<unsigned char*>(out), static_cast<int32_t>(size),
                      reinterpret_cast<const unsigned char*>(format), amount) >= 0;
  }
  // Follows the same choice as the format above, so a missing locale still cuts the fraction to
  // the room.
  int fraction = digits == w ? 0 : (places > w - digits ? w - digits : places);
  auto r = std::to_chars(out, out + size - 1, amount, std::chars_format::fixed, fraction);
  if (r.ec != std::errc()) return false;
  *r.ptr = '\0';
  return true;
}

int money_text(const value_record* v, char* text, int w) {
  char number[WORK_WIDTH + 1];
  // The symbol's width is taken off first, as money_text_decorate adds it around the finished
  // number.
  w -= money_prefix_len() + money_suffix_len();
  if (w > WORK_WIDTH) w = WORK_WIDTH;
  if (w <= 0) return VALUE_E_NOFIT;
  int scale = v->length & 0xff;
  int places = scale == DECIMAL_FLOATING_SCALE ? money_frac_digits() : scale;
  // In state 1 the decimal is written directly. Otherwise the amount goes through a double,
  // because the locale's formatter takes one.
  if (money_settings().state == 1) {
    int rc = decimal_field(&v->v.dec, number, w, places, false);
    if (rc != 0) return rc;
  } else {
    double amount = 0;
    if (decimal_to_double(&v->v.dec, &amount) != 0) return VALUE_E_NOFIT;
    int digits = 0;
    // Counts the digits before the point: 1234.5 gives 4 and 0.5 gives 0.
    for (double m = std::fabs(amount); m >= 1; m *= 0.1) ++digits;
    // Room for the separator is set aside even when the fraction is dropped.
    w -= money_settings().mon_decimal_sep_len;
    if (w - digits < 0 || !locale_money(amount, places, digits, w, number, sizeof number)) {
      return VALUE_E_NOFIT;
    }
  }
  // WORK_SIZE is the size of the caller's buffer, so text must not point to anything smaller.
  return money_text_decorate(number, text, WORK_SIZE) != 0 ? VALUE_E_NOFIT : 0;
}

// A field gets exactly width stars and no terminator. For width 0 the stars fill size - 1 bytes
// before a NUL, so size must be at least 1.
void star_fill(char* out, int width, std::size_t size) {
  if (width > 0) {
    std::memset(out, '*', static_cast<std::size_t>(width));
  } else {
    std::memset(out, '*', size - 1);
    out[size - 1] = '\0';
  }
}

int char_text(const value_record* v, char* out, int width, std::size_t size) {
  int count = v->v.chars.count > 0 && v->v.chars.bytes ? v->v.chars.count : 0;
  if (width == 0) {
    // A text as long as the buffer is refused too, as the terminator needs a byte of its own.
    if (static_cast<std::size_t>(count) >= size) {
      star_fill(out, 0, size);
      return VALUE_E_NOFIT;
    }
    std::memcpy(out, v->v.chars.bytes, static_cast<std::size_t>(count));
    out[count] = '\0';
    return 0;
  }
  int n = count < width ? count : width;
  if (n > 0) std::memcpy(out, v->v.chars.bytes, static_cast<std::size_t>(n));
  std::memset(out + n, ' ', static_cast<std::size_t>(width - n));
  // After a cut, client_char_offset tells how many bytes of a split character lie before it. For
  // "abc" and a two-byte character cut at 4 that is 1, and the last byte becomes a blank.
  if (count > width && client_is_multibyte()) {
    int inside = client_char_offset(reinterpret_cast<const char*>(v->v.chars.bytes), count, width);
    std::memset(out + width - inside, ' ', static_cast<std::size_t>(inside));
  }
  return 0;
}

}  // namespace

int32_t value_float_places() { return float_places; }
void value_set_float_places(int32_t places) { float_places = places; }

int value_to_display_text(const value_record* v, char* out, int width, int left, std::size_t size) {
  const bool no_room =
      width < 0 || (width > 0 && size < static_cast<std::size_t>(width)) || size == 0;
  const int type = v->type & SQLT_TYPE_MASK;
  // Nulls and character values cannot fail by themselves, so lack of room is final for them.
  // Numbers and dates go on, to let a failure of their own be reported first.
  if (no_room && (width < 0 || v->null_indicator < 0 || is_char_type(type))) return VALUE_E_NOFIT;
  if (v->null_indicator < 0) {
    if (width > 0) {
      std::memset(out, ' ', static_cast<std::size_t>(width));
    } else {
      out[0] = '\0';
    }
    return 0;
  }
  if (is_char_type(type)) return char_text(v, out, width, size);
  const int w = width == 0 || width > WORK_WIDTH ? WORK_WIDTH : width;
  char text[WORK_SIZE];
  text[0] = '\0';
  // Integers and decimals set this, which saves the search for the terminator below; -1 means not
  // known.
  std::ptrdiff_t length = -1;  // the text's length where its writer knows it
  int status = 0;
  switch (type) {
    case SQLT_SMALLINT:
    case SQLT_INTEGER:
    case SQLT_SERIAL:
      length = std::to_chars(text, text + WORK_WIDTH, static_cast<long>(v->v.integer)).ptr - text;
      text[length] = '\0';
      break;
    case SQLT_FLOAT:
      status = float_text(v->v.dbl, text, w);
      break;
    case SQLT_SMALLFLOAT: {
      decimal_value d;
      status = decimal_from_float(v->v.flt, &d) != 0
                   ? VALUE_E_NOFIT
                   : decimal_field(&d, text, w, float_places, true);
      break;
    }
    case SQLT_DECIMAL: {
      int scale = v->length & 0xff;
      status = decimal_field(&v->v.dec, text, w,
                             scale == DECIMAL_FLOATING_SCALE ? float_places : scale, false, &length);
      break;
    }
    case SQLT_MONEY:
      status = money_text(v, text, w);
      break;
    case SQLT_DATE:
      status = date_to_text(v->v.integer, text, sizeof text);
      break;
    case SQLT_DATETIME:
      // For datetimes and intervals the length holds the qualifier that says which fields the
      // digits stand for.
      status = datetime_to_text(&v->v.dec, static_cast<int16_t>(v->length), text, sizeof text);
      break;
    case SQLT_INTERVAL:
      status = interval_to_text(&v->v.dec, static_cast<int16_t>(v->length), text, sizeof text);
      break;
    default:
      break;  // BYTE, TEXT and code 9 have no display text
  }
  // Without room the value's own failure still comes first: a value that has
  // no text is not one that merely does not fit.
  if (no_room) return status != 0 ? status : VALUE_E_NOFIT;
  if (status == VALUE_E_NOFIT) {
    star_fill(out, width, width > 0 ? static_cast<std::size_t>(width) : size);
    return status;
  }
  // Other failures leave the output as it was, with no stars.
  if (status != 0) return status;
  const std::size_t n = length >= 0 ? static_cast<std::size_t>(length) : std::strlen(text);
  // A field may be filled to its last byte since it has no terminator, while a whole text needs n
  // + 1 bytes.
  if ((width > 0 && n > static_cast<std::size_t>(width)) || (width == 0 && n >= size)) {
    star_fill(out, width, size);
    return VALUE_E_NOFIT;
  }
  if (width == 0) {
    std::memcpy(out, text, n + 1);
    return 0;
  }
  const std::size_t pad = static_cast<std::size_t>(width) - n;
  if (left) {
    std::memcpy(out, text, n);
    std::memset(out + n, ' ', pad);
  } else {
    std::memset(out, ' ', pad);
    std::memcpy(out + pad, text, n);
  }
  return 0;
}
