// The monetary parse engine.
#include <cstdarg>
#include <cstring>

#include "locale/zm_fmt.h"
#include "locale/zm_internal.h"
#include "locale/zm_mon_layout.h"
#include "locale/zm_num_chars.h"

namespace {
constexpr double kNoNumber = 2147483647.0;

// Matches one layout at text: the characters consumed, or -1.
int32_t match_layout(zm_locale* loc, const int32_t* items, const zm_wchar* sign,
                     const zm_wchar* currency, int32_t flags, const zm_wchar* text, double* value) {
  if (currency == nullptr) return -1;
  const zm_wchar* p = text;
  bool found = false;
  for (int32_t i = 0; items[i] != 0 && *p != 0; ++i) {
    switch (items[i]) {
      case ZM_MON_OPEN:
      case ZM_MON_CLOSE:
        if (*p != (items[i] == ZM_MON_OPEN ? '(' : ')')) return -1;
        ++p;
        break;
      case ZM_MON_CURRENCY: {
        // The symbol is optional: when it isn't there, the position stays put and the next item is
        // tried. The sign below is stricter, and its absence fails the layout.
        int32_t n = zm_nc_wcs_begins(loc, p, currency);
        if (n > 0) p += n;
        break;
      }
      case ZM_MON_SIGN: {
        int32_t n = zm_nc_wcs_begins(loc, p, sign);
        if (n < 0) return -1;
        p += n;
        break;
      }
      case ZM_MON_BLANK:
        // White space before the field was passed over already.
        if (p == text && !zm_nc_is_space(loc, *p)) break;
        if (!zm_nc_is_space(loc, *p)) return -1;
        ++p;
        break;
      case ZM_MON_NUMBER: {
        const zm_wchar* end = p;
        double v = _zm_wcstod_num_mon(loc, p, &end, (flags & ZM_FMT_GROUP) ? 1 : 0, 1);
        // An unmoved end means no digits were read.
        if (end == p || v == kNoNumber) return -1;
        *value = v;
        found = true;
        p = end;
        break;
      }
    }
  }
  return found ? static_cast<int32_t>(p - text) : -1;
}

// Reads one amount at text; the characters consumed, or -1 with error 9.
int32_t read_amount(zm_locale* loc, const zm_wchar* text, const zm_wchar* currency, int32_t flags,
                    double* out) {
  const zm_wchar kEmpty[] = {0};
  int32_t positive[7], negative[7];
  zm_mon_layout_or_default(loc->p_cs_precedes, loc->p_sign_posn, loc->p_sep_by_space, positive);
  zm_mon_layout_or_default(loc->n_cs_precedes, loc->n_sign_posn, loc->n_sep_by_space, negative);
  const zm_wchar* pos_sign = loc->w_positive_sign != nullptr ? loc->w_positive_sign : kEmpty;
  const zm_wchar* neg_sign = loc->w_negative_sign != nullptr ? loc->w_negative_sign : kEmpty;
  double pv = 0, nv = 0;
  int32_t pn = match_layout(loc, positive, pos_sign, currency, flags, text, &pv);
  // A number that carried its own minus is no match for the positive layout. The same test on the
  // negative layout prevents a double negation.
  if (pn >= 0 && pv < 0) pn = -1;
  int32_t nn = match_layout(loc, negative, neg_sign, currency, flags, text, &nv);
  if (nn >= 0 && nv < 0) nn = -1;
  // The length decides because a layout can match just the front of the text. If the positive sign
  // is empty and the negative one is a trailing "-", "5-" matches one character as positive and
  // two as negative, so the result is -5. A tie goes to the positive layout.
  if (pn >= 0 && pn >= nn) {
    *out = pv;
    return pn;
  }
  if (nn >= 0) {
    *out = -nv;
    return nn;
  }
  // Last try with an empty sign, for a locale whose positive sign is, say, "+": a plain "5" then
  // still reads as positive.
  int32_t en = match_layout(loc, positive, kEmpty, currency, flags, text, &pv);
  if (en >= 0) {
    *out = pv;
    return en;
  }
  zm_set_error(loc, ZM_E_BADARG);
  return -1;
}
}  // namespace

// Runs the format over the input and returns the place where reading stopped, or null on failure.
// Amounts stored by earlier directives stay stored when a later one fails.
const zm_wchar* zm_pmon_engine(zm_locale* loc, const zm_wchar* input, const zm_wchar* format,
                               va_list ap) {
  va_list args;
  // The engine walks a copy, so the caller's list is left as it was and the caller still ends it.
  va_copy(args, ap);
  const zm_wchar* in = input;
  const zm_wchar* f = format;
  const zm_wchar* result = nullptr;
  for (;;) {
    if (*f == 0) {
      result = in;
      break;
    }
    int32_t literal = zm_scan_literal(loc, &f, &in);
    if (literal < 0) break;
    if (literal > 0) continue;
    // Steps over the '%', since a result of 0 from zm_scan_literal means a directive starts here.
    ++f;
    int32_t flags = 0, width = 0, precision = -1, pad_value = 0;
    zm_wchar pad_char = ' ';
    if (zm_fmt_directive_parse(loc, &f, &pad_value, &pad_char, &width, &precision, &flags, nullptr,
                               nullptr) != 0)
      break;
    if (*f == 0) {
      zm_set_error(loc, ZM_E_DIRECTIVE);
      break;
    }
    // The left and zero flags turn off the skipping of white space, so a blank then has to be
    // matched by the layout itself.
    if (!(flags & (ZM_FMT_LEFT | ZM_FMT_ZERO)))
      while (zm_nc_is_space(loc, *in)) ++in;
    zm_wchar conversion = *f++;
    if (conversion != 'i' && conversion != 'n') {
      zm_set_error(loc, ZM_E_DIRECTIVE);
      break;
    }
    const zm_wchar* currency = conversion == 'i' ? loc->w_int_curr_symbol : loc->w_currency_symbol;
    const zm_wchar kEmpty[] = {0};
    // match_layout refuses a null symbol, so a locale without one gets an empty string instead.
    if (currency == nullptr) currency = kEmpty;
    double amount = 0;
    int32_t consumed;
    // The width counts columns, not characters. The field is copied and terminated so that the
    // reader can't run past it: width 4 on "1234567" reads 1234 and leaves "567" for the next
    // directive.
    if (width > 0) {
      int32_t n = 0, w = 0;
      while (in[n] != 0 && w < width) w += zm_nc_wcwidth(loc, in[n++]);
      auto* copy =
          static_cast<zm_wchar*>(zm_malloc((static_cast<size_t>(n) + 1) * sizeof(zm_wchar)));
      if (copy == nullptr) {
        zm_set_error(loc, ZM_E_NOMEM);
        break;
      }
      memcpy(copy, in, sizeof(zm_wchar) * static_cast<size_t>(n));
      copy[n] = 0;
      consumed = read_amount(loc, copy, currency, flags, &amount);
      // The copy can go at once because consumed is a count of characters, not a pointer into it.
      zm_free(copy);
    } else {
      consumed = read_amount(loc, in, currency, flags, &amount);
    }
    // Nothing is stored for a failed directive, and its argument isn't taken from the list.
    if (consumed < 0) break;
    *va_arg(args, double*) = amount;
    in += consumed;
  }
  va_end(args);
  return result;
}

extern "C" {

// Tells whether text begins with the characters of s: returns how many there are, or -1. An empty
// s gives 0, and text may go on after the match.
int32_t __zm_compare_wc_to_mb(zm_locale* loc, const zm_wchar* text, const unsigned char* s) {
  if (loc == nullptr) return -1;
  if (text == nullptr || s == nullptr) {
    zm_set_error(loc, ZM_E_NULL);
    return -1;
  }
  int32_t n = 0;
  for (;;) {
    zm_wchar wc;
    int32_t len = zm_nc_mbtowc(loc, &wc, s, 4);
    if (len < 0) return -1;
    if (len == 0) return n;
    // This also stops at the end of a shorter text, since its terminator differs from the
    // character read from s.
    if (text[n] != wc) return -1;
    s += len;
    ++n;
  }
}

const zm_wchar* zm_wcspmon(zm_locale* loc, const zm_wchar* input, const zm_wchar* format, ...) {
  if (loc == nullptr) return nullptr;
  if (input == nullptr || format == nullptr) {
    zm_set_error(loc, ZM_E_NULL);
    return nullptr;
  }
  va_list args;
  va_start(args, format);
  const zm_wchar* r = zm_pmon_engine(loc, input, format, args);
  va_end(args);
  return r;
}

const unsigned char* zm_mbspmon(zm_locale* loc, const unsigned char* input,
                                const unsigned char* format, ...) {
  if (loc == nullptr) return nullptr;
  if (input == nullptr || format == nullptr) {
    zm_set_error(loc, ZM_E_NULL);
    return nullptr;
  }
  // The engine works on wide text, so both strings are widened first; both copies belong to this
  // function and are freed on each way out.
  zm_wchar* winput = zm_nc_mbs_widen(loc, input, nullptr);
  if (winput == nullptr) return nullptr;
  zm_wchar* wformat = zm_nc_mbs_widen(loc, format, nullptr);
  if (wformat == nullptr) {
    zm_free(winput);
    return nullptr;
  }
  va_list args;
  va_start(args, format);
  const zm_wchar* end = zm_pmon_engine(loc, winput, wformat, args);
  va_end(args);
  // The engine's end points into winput, which is about to be freed. Its distance in characters is
  // turned into a place in the caller's own bytes before that.
  const unsigned char* r =
      end == nullptr ? nullptr : zm_nc_mbs_skip(loc, input, static_cast<int32_t>(end - winput));
  zm_free(winput);
  zm_free(wformat);
  return r;
}

}  // extern "C"
