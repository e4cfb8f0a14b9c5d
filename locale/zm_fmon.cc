// The monetary format engine (strfmon-like) and its wide and multibyte
// entries.
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "locale/zm_fmt.h"
#include "locale/zm_internal.h"
#include "locale/zm_mon_layout.h"
#include "locale/zm_num_chars.h"
#include "locale/zm_wbuf.h"

namespace {
// Expands a monetary format into a bounded wide output. Plain characters are copied through, and
// each "%" directive takes one double, which is rendered in a growable buffer first, so its
// display width and length are known before it is padded into the output. Rendering goes from
// rounded digit strings to the number text, then places that text among currency, sign, blanks and
// parentheses in an order given by the locale. Failures store an error on the locale and come back
// as -1.
constexpr int32_t kMaxRightPrecision = 254;

int32_t fail(zm_locale* loc, int32_t error) {
  zm_set_error(loc, error);
  return -1;
}

// The defaults describe a directive with nothing but its conversion letter. Zero in width and
// left_precision means absent, whereas right_precision needs -1 for that, because ".0" is a valid
// request for no fraction.
struct mon_directive {
  zm_wchar fill = ' ';
  bool grouping = true;
  bool currency = true;
  bool left_justify = false;
  bool plus = false;
  bool parentheses = false;
  int32_t width = 0;
  int32_t left_precision = 0;
  int32_t right_precision = -1;
  bool international = false;
};

// Reads a run of digits (none: 0).
int32_t read_digits(zm_locale* loc, const zm_wchar** f) {
  int64_t v = 0;
  while (zm_fmt_is_digit(loc, **f)) {
    // The test before multiplying caps the value at 999999999, which fits in 32 bits. Further
    // digits are still consumed, so parsing resumes after the whole run.
    if (v < 100000000) v = v * 10 + (**f - '0');
    ++*f;
  }
  return static_cast<int32_t>(v);
}

// Flags may come in any order and repeat, the last fill winning. *pos moves only on success, but
// *d may already be partly filled when false is returned.
bool parse_directive(zm_locale* loc, const zm_wchar** pos, mon_directive* d) {
  const zm_wchar* f = *pos;
  for (;;) {
    // The fill may be any character, even a digit or a flag, so it is taken together with its "=".
    // A "=" at the end of the format is not consumed and fails the letter test below.
    if (*f == '=' && f[1] != 0) {
      d->fill = f[1];
      f += 2;
    } else if (*f == '^') {
      d->grouping = false;
      ++f;
    } else if (*f == '!') {
      d->currency = false;
      ++f;
    } else if (*f == '(') {
      d->parentheses = true;
      ++f;
    } else if (*f == '+') {
      d->plus = true;
      ++f;
    } else if (*f == '-') {
      d->left_justify = true;
      ++f;
    } else {
      break;
    }
  }
  d->width = read_digits(loc, &f);
  if (*f == '#') {
    ++f;
    d->left_precision = read_digits(loc, &f);
  }
  if (*f == '.') {
    ++f;
    d->right_precision = read_digits(loc, &f);
  }
  // The terminating zero fails this test too, so a truncated directive never moves the position
  // past the end of the format.
  if (*f != 'i' && *f != 'n') return false;
  d->international = *f == 'i';
  *pos = f + 1;
  return true;
}

// Integer digits of the magnitude, rounded at the right precision as the
// six-digit C text gives it, and the fraction digits.
bool amount_digits(zm_locale* loc, double magnitude, int32_t right, zm_wbuf* integer,
                   zm_wbuf* fraction) {
  // The first call only measures, since a large double can have over 300 integer digits.
  int n = snprintf(nullptr, 0, "%f", magnitude);
  auto* text = static_cast<char*>(zm_malloc(static_cast<size_t>(n) + 1));
  if (text == nullptr) return false;
  snprintf(text, static_cast<size_t>(n) + 1, "%f", magnitude);
  const char* point = strchr(text, '.');
  int32_t int_len = point != nullptr ? static_cast<int32_t>(point - text) : n;
  if (int_len == 0 || (int_len == 1 && text[0] == '0'))
    integer->push('0');
  else
    for (int32_t i = 0; i < int_len; ++i) integer->push(static_cast<unsigned char>(text[i]));
  const char* frac = point != nullptr ? point + 1 : "";
  int32_t frac_len = static_cast<int32_t>(strlen(frac));
  // One digit more than requested is kept to decide the rounding, and zeros stand in beyond the
  // six digits of the text. With right 2, 1.005 reads "1.005000" and yields "005", which rounds up
  // to 1.01.
  for (int32_t i = 0; i <= right; ++i) fraction->push(i < frac_len ? frac[i] : '0');
  zm_free(text);
  if (integer->failed || fraction->failed) {
    zm_set_error(loc, ZM_E_NOMEM);
    return false;
  }
  // Round at the digit after the last kept one.
  bool carry = fraction->data[right] >= '5';
  fraction->length = right;
  // The rounding digit becomes the terminator, because the caller appends the fraction as a
  // zero-terminated string.
  fraction->data[right] = 0;
  for (int32_t i = right - 1; carry && i >= 0; --i) {
    if (fraction->data[i] == '9') {
      fraction->data[i] = '0';
    } else {
      ++fraction->data[i];
      carry = false;
    }
  }
  // A carry that survives the fraction moves on into the integer digits. 999.996 at two places
  // turns "99" into "00" and then "999" into "000", with the carry still set.
  for (int32_t i = integer->length - 1; carry && i >= 0; --i) {
    if (integer->data[i] == '9') {
      integer->data[i] = '0';
    } else {
      ++integer->data[i];
      carry = false;
    }
  }
  // All digits were 9, so the number grows by one digit: "000" becomes "0000", shifts right and
  // gets its leading 1, giving "1000".
  if (carry) {
    integer->push('0');
    memmove(integer->data + 1, integer->data, sizeof(zm_wchar) * (integer->length - 1));
    integer->data[0] = '1';
  }
  if (integer->failed) {
    zm_set_error(loc, ZM_E_NOMEM);
    return false;
  }
  return true;
}

// Width of n digits with their separators.
int32_t grouped_width(zm_locale* loc, int32_t n, bool grouping) {
  // The result is in display columns, not characters: 7 digits with two one-column separators give
  // 9.
  int32_t w = n;
  if (grouping)
    w += zm_group_plan(loc->mon_grouping, n, false) * zm_nc_wcswidth(loc, loc->w_mon_thousands_sep);
  return w;
}

// Display widths before and after the number in a layout.
void layout_widths(zm_locale* loc, const int32_t* items, const zm_wchar* sign,
                   const zm_wchar* currency, bool number_starts_blank, int32_t* prefix,
                   int32_t* suffix) {
  *prefix = *suffix = 0;
  // Items before the number count towards the prefix, those after it towards the suffix. The
  // number itself is not measured.
  bool after = false;
  for (int32_t i = 0; items[i] != 0; ++i) {
    int32_t w = 0;
    switch (items[i]) {
      case ZM_MON_NUMBER:
        after = true;
        continue;
      case ZM_MON_OPEN:
      case ZM_MON_CLOSE:
        w = 1;
        break;
      case ZM_MON_CURRENCY:
        w = zm_nc_wcswidth(loc, currency);
        break;
      case ZM_MON_SIGN:
        w = zm_nc_wcswidth(loc, sign);
        break;
      case ZM_MON_BLANK:
        // A blank next to a number that already starts with a blank is dropped. assemble applies
        // the same rule, and the two must agree or the alignment padding will be off.
        w = (items[i + 1] == ZM_MON_NUMBER && number_starts_blank) ? 0 : 1;
        break;
    }
    (after ? *suffix : *prefix) += w;
  }
}

void assemble(const int32_t* items, const zm_wchar* sign, const zm_wchar* currency,
              const zm_wbuf& number, zm_wbuf* out) {
  for (int32_t i = 0; items[i] != 0; ++i) {
    switch (items[i]) {
      case ZM_MON_OPEN:
        out->push('(');
        break;
      case ZM_MON_CLOSE:
        out->push(')');
        break;
      case ZM_MON_CURRENCY:
        out->append(currency);
        break;
      case ZM_MON_SIGN:
        out->append(sign);
        break;
      case ZM_MON_BLANK:
        if (!(items[i + 1] == ZM_MON_NUMBER && number.length > 0 && number.data[0] == ' '))
          out->push(' ');
        break;
      case ZM_MON_NUMBER:
        out->append(number.data);
        break;
    }
  }
}

// Formats one amount into value.
int32_t format_amount(zm_locale* loc, const mon_directive& d, double amount, int32_t size,
                      zm_wbuf* value) {
  // Infinities and NaN have no digits to lay out, so they are refused before any text is made.
  if (!std::isfinite(amount)) return fail(loc, ZM_E_BADARG);
  int32_t right = d.right_precision;
  if (right < 0)
    right = zm_mon_frac_digits(d.international ? loc->int_frac_digits : loc->frac_digits);
  if (right > kMaxRightPrecision) return fail(loc, ZM_E_FULL);
  // The sign is taken before rounding, so -0.001 at two places still uses the negative layout
  // around 0.00. Negative zero counts as positive.
  bool negative = amount < 0;
  zm_wbuf integer, fraction;
  if (!amount_digits(loc, std::fabs(amount), right, &integer, &fraction)) return -1;

  // Number text: fill, grouped integer digits, decimal point, fraction.
  zm_wbuf number;
  int32_t present = grouped_width(loc, integer.length, d.grouping);
  if (d.left_precision > 0) {
    // A left precision above size cannot fit, so it becomes size + 1 and fails below without
    // planning groups for a huge digit count.
    int64_t wanted = d.left_precision > size ? static_cast<int64_t>(size) + 1
                                             : grouped_width(loc, d.left_precision, d.grouping);
    if (wanted > size) return fail(loc, ZM_E_FULL);
    // Fill also covers the places where separators would stand. For "#5" with groups of three and
    // a comma, 5 digits need 6 columns, so 123 gets three fills and 1,234 gets one.
    number.repeat(d.fill, static_cast<int32_t>(wanted) - present);
  }
  int32_t separators = d.grouping && zm_nc_wcslen(loc->w_mon_thousands_sep) > 0
                           ? zm_group_plan(loc->mon_grouping, integer.length, false)
                           : 0;
  if (separators > 0) {
    // Storage is counted in characters, unlike the column widths above. The insertion writes
    // straight into the buffer, so length and terminator are updated by hand.
    int32_t total = integer.length + separators * zm_nc_wcslen(loc->w_mon_thousands_sep);
    if (number.reserve(total)) {
      number.length += zm_group_insert(loc->mon_grouping, false, integer.data, integer.length,
                                       loc->w_mon_thousands_sep, number.data + number.length);
      number.data[number.length] = 0;
    }
  } else {
    number.append(integer.data);
  }
  // With no fraction digits the decimal point is left out as well.
  if (right > 0) number.append(loc->w_mon_decimal_point);
  number.append(fraction.data);
  if (number.failed) return fail(loc, ZM_E_NOMEM);

  const zm_wchar kEmpty[] = {0};
  const zm_wchar* currency =
      !d.currency ? kEmpty : (d.international ? loc->w_int_curr_symbol : loc->w_currency_symbol);
  if (currency == nullptr) currency = kEmpty;
  int32_t p_posn = loc->p_sign_posn, n_posn = loc->n_sign_posn;
  // Position 0 selects parentheses. "(" forces it for negative amounts, while "+" replaces a
  // locale's 0 with 1 so that a sign is shown, except where "(" was given.
  if (d.parentheses) n_posn = 0;
  if (d.plus) {
    if (p_posn == 0) p_posn = 1;
    if (n_posn == 0 && !d.parentheses) n_posn = 1;
  }
  // Each list ends with a 0 item, which leaves room for at most six real ones.
  int32_t positive_items[7], negative_items[7];
  zm_mon_layout_or_default(loc->p_cs_precedes, p_posn, loc->p_sep_by_space, positive_items);
  zm_mon_layout_or_default(loc->n_cs_precedes, n_posn, loc->n_sep_by_space, negative_items);
  const zm_wchar* pos_sign = loc->w_positive_sign != nullptr ? loc->w_positive_sign : kEmpty;
  const zm_wchar* neg_sign = loc->w_negative_sign != nullptr ? loc->w_negative_sign : kEmpty;

  int32_t keep_prefix = 0, keep_suffix = 0;
  bool starts_blank = number.length > 0 && number.data[0] == ' ';
  // With a left precision, positive and negative amounts must line up, so both layouts are
  // measured whatever the sign. If "$" takes one column and "-$" two, the positive amount gets one
  // leading space.
  if (d.left_precision > 0) {
    int32_t pp, ps, np, ns;
    layout_widths(loc, positive_items, pos_sign, currency, starts_blank, &pp, &ps);
    layout_widths(loc, negative_items, neg_sign, currency, starts_blank, &np, &ns);
    keep_prefix = pp > np ? pp : np;
    keep_suffix = ps > ns ? ps : ns;
  }
  const int32_t* items = negative ? negative_items : positive_items;
  // A positive sign is shown only on request, though its width was reserved above. The chosen
  // layout therefore never exceeds the kept widths.
  const zm_wchar* sign = negative ? neg_sign : d.plus ? pos_sign : kEmpty;
  if (d.left_precision > 0) {
    int32_t prefix, suffix;
    layout_widths(loc, items, sign, currency, starts_blank, &prefix, &suffix);
    value->repeat(' ', keep_prefix - prefix);
    assemble(items, sign, currency, number, value);
    value->repeat(' ', keep_suffix - suffix);
  } else {
    assemble(items, sign, currency, number, value);
  }
  if (value->failed) return fail(loc, ZM_E_NOMEM);
  return 0;
}
}  // namespace

int32_t zm_fmon_engine(zm_locale* loc, zm_wchar* out, int32_t size, const zm_wchar* format,
                       va_list ap) {
  va_list args;
  // Arguments are read from a copy, which leaves the caller's list where it was. Every exit from
  // the loop reaches the matching va_end.
  va_copy(args, ap);
  int32_t count = 0;
  // Only the end of the format replaces this -1, so each early break reports failure.
  int32_t result = -1;
  const zm_wchar* f = format;
  out[0] = 0;
  for (;;) {
    if (*f == 0) {
      result = count;
      break;
    }
    if (*f != '%' || f[1] == '%') {
      // A literal needs two places, one for itself and one for the terminator. "%%" writes a
      // single "%" but skips two format characters.
      if (count + 2 > size) {
        fail(loc, ZM_E_FULL);
        break;
      }
      out[count++] = *f;
      out[count] = 0;
      f += *f == '%' ? 2 : 1;
      continue;
    }
    ++f;
    mon_directive d;
    if (!parse_directive(loc, &f, &d)) {
      fail(loc, ZM_E_MON_DIRECTIVE);
      break;
    }
    double amount = va_arg(args, double);
    zm_wbuf value;
    if (format_amount(loc, d, amount, size, &value) != 0) break;
    // The minimum width is in display columns, so a symbol two columns wide reduces the padding by
    // two. A value wider than the field is not cut.
    int32_t shown = zm_nc_wcswidth(loc, value.data);
    int32_t pad = d.width > shown ? d.width - shown : 0;
    if (static_cast<int64_t>(count) + value.length + pad > size) {
      fail(loc, ZM_E_FULL);
      break;
    }
    if (!d.left_justify)
      for (int32_t i = 0; i < pad; ++i) out[count++] = ' ';
    for (int32_t i = 0; i < value.length; ++i) out[count++] = value.data[i];
    if (d.left_justify)
      for (int32_t i = 0; i < pad; ++i) out[count++] = ' ';
    out[count] = 0;
  }
  va_end(args);
  return result;
}

extern "C" {

// Each directive reads a double, so an integer amount must be converted by the caller.
int32_t zm_wcsfmon(zm_locale* loc, zm_wchar* out, int32_t size, const zm_wchar* format, ...) {
  va_list args;
  va_start(args, format);
  int32_t r = zm_wcs_format(loc, &zm_fmon_engine, out, size, format, args);
  va_end(args);
  return r;
}

int32_t zm_mbsfmon(zm_locale* loc, unsigned char* out, int32_t size, const unsigned char* format,
                   ...) {
  va_list args;
  va_start(args, format);
  int32_t r = zm_mbs_format(loc, &zm_fmon_engine, out, size, format, args);
  va_end(args);
  return r;
}

}  // extern "C"
