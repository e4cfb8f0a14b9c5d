// The embedded localeconv record and the post-load steps of NUMERIC,
// MONETARY and MESSAGES.
#include <climits>

#include "locale/zm_internal.h"

namespace {
// A copy for zm_lconv: null for a null string and for one of 256 bytes or more.
unsigned char* lconv_copy(zm_locale* loc, const unsigned char* s) {
  // The length limit applies to the record only; the locale's own string stays as it is.
  if (s == nullptr || zm_mbs4_len(s) >= 256) return nullptr;
  unsigned char* copy = zm_mbs4_dup(s);
  if (copy == nullptr) loc->error = ZM_E_NOMEM;
  return copy;
}

// Turns a list led by its count into bytes ended by a zero: 1, 3 becomes the bytes 3, 0. An empty
// list gives null without setting an error, and so does a count above 255; a failed allocation
// gives null and sets ZM_E_NOMEM.
char* grouping_bytes(zm_locale* loc, const int32_t* grouping) {
  int32_t count = grouping[0];
  if (count < 1 || count > 255) return nullptr;
  // The array holds at most ZM_GROUPING_SIZE - 1 sizes after its count, so a larger count must not
  // drive the loop below past its end.
  if (count > ZM_GROUPING_SIZE - 1) count = ZM_GROUPING_SIZE - 1;
  char* bytes = static_cast<char*>(zm_malloc(static_cast<size_t>(count) + 1));
  if (bytes == nullptr) {
    loc->error = ZM_E_NOMEM;
    return nullptr;
  }
  for (int32_t i = 0; i < count; ++i) {
    int32_t size = grouping[1 + i];
    // Sizes are held to 0 to 127 so that they fit a signed char: -1 becomes 0 and 200 becomes 127.
    bytes[i] = static_cast<char>(size < 0 ? 0 : size > 127 ? 127 : size);
  }
  bytes[count] = '\0';
  return bytes;
}

// Limits the value to the range of signed char instead of letting the cast wrap: 200 gives 127 and
// -200 gives -128. INT_MAX also ends as 127.
signed char lconv_number(int32_t v) {
  if (v == INT_MAX || v > 127) return 127;
  return static_cast<signed char>(v < -128 ? -128 : v);
}

// The wide string is made from the copy just stored, not from the source, so both forms hold the
// same text. Old pointers are overwritten without being freed, so clear_pair must have run on them
// first.
void set_pair(zm_locale* loc, unsigned char** s, zm_wchar** w, const unsigned char* from) {
  *s = lconv_copy(loc, from);
  *w = zm_wide_copy(loc, *s);
}

// Resetting the pointers after the frees keeps a second clear from freeing the same memory again.
void clear_pair(unsigned char** s, zm_wchar** w) {
  zm_free(*s);
  zm_free(*w);
  *s = nullptr;
  *w = nullptr;
}

}  // namespace

// Remakes the wide copy of a record string; false when it could not be made.
bool zm_rewiden(zm_locale* loc, const unsigned char* s, zm_wchar** w) {
  // The old wide string goes first, so after a failure the field is null and does not hold stale
  // text. A null source counts as success, because there was nothing to widen.
  zm_free(*w);
  *w = zm_wide_copy(loc, s);
  return s == nullptr || *w != nullptr;
}

// The common start of the post-load steps: 1 to go on, else the step's result.
int32_t zm_post_load_start(zm_locale* loc) {
  // The post-load steps depend on the CTYPE table, so CTYPE has to be read before the other
  // categories.
  if (loc->ctype_table == nullptr) return -1;
  loc->single_byte = zm_table_max_len(loc->ctype_table) == 1;
  if (zm_locale_build_sb_tables(loc) != 0) return -1;
  // A table without characters returns 0 and sets ZM_E_NO_CHARS, apart from the -1 of the other
  // failures. The post-load steps hand either value straight back to their caller.
  if (zm_table_max_len(loc->ctype_table) <= 0) {
    loc->error = ZM_E_NO_CHARS;
    return 0;
  }
  return 1;
}

// Overwrites the record's pointers, so zm_lconv_clear_numeric must come first, as it does in
// zm_numeric_post_load.
void zm_lconv_set_numeric(zm_locale* loc) {
  zm_lconv& l = loc->lconv;
  set_pair(loc, &l.decimal_point, &l.w_decimal_point, loc->decimal_point);
  set_pair(loc, &l.thousands_sep, &l.w_thousands_sep, loc->thousands_sep);
  set_pair(loc, &l.num_positive_sign, &l.w_num_positive_sign, loc->num_positive_sign);
  set_pair(loc, &l.num_negative_sign, &l.w_num_negative_sign, loc->num_negative_sign);
  l.grouping = grouping_bytes(loc, loc->grouping);
}

void zm_lconv_clear_numeric(zm_locale* loc) {
  zm_lconv& l = loc->lconv;
  clear_pair(&l.decimal_point, &l.w_decimal_point);
  clear_pair(&l.thousands_sep, &l.w_thousands_sep);
  clear_pair(&l.num_positive_sign, &l.w_num_positive_sign);
  clear_pair(&l.num_negative_sign, &l.w_num_negative_sign);
  zm_free(l.grouping);
  l.grouping = nullptr;
}

void zm_lconv_set_monetary(zm_locale* loc) {
  zm_lconv& l = loc->lconv;
  set_pair(loc, &l.int_curr_symbol, &l.w_int_curr_symbol, loc->int_curr_symbol);
  set_pair(loc, &l.currency_symbol, &l.w_currency_symbol, loc->currency_symbol);
  set_pair(loc, &l.mon_decimal_point, &l.w_mon_decimal_point, loc->mon_decimal_point);
  set_pair(loc, &l.positive_sign, &l.w_positive_sign, loc->positive_sign);
  set_pair(loc, &l.negative_sign, &l.w_negative_sign, loc->negative_sign);
  set_pair(loc, &l.mon_thousands_sep, &l.w_mon_thousands_sep, loc->mon_thousands_sep);
  // The strings and the grouping are separate allocations owned by the record, while the numbers
  // below are plain values narrowed to signed char.
  l.mon_grouping = grouping_bytes(loc, loc->mon_grouping);
  l.int_frac_digits = lconv_number(loc->int_frac_digits);
  l.frac_digits = lconv_number(loc->frac_digits);
  l.p_cs_precedes = lconv_number(loc->p_cs_precedes);
  l.p_sep_by_space = lconv_number(loc->p_sep_by_space);
  l.n_cs_precedes = lconv_number(loc->n_cs_precedes);
  l.n_sep_by_space = lconv_number(loc->n_sep_by_space);
  l.p_sign_posn = lconv_number(loc->p_sign_posn);
  l.n_sign_posn = lconv_number(loc->n_sign_posn);
}

void zm_lconv_clear_monetary(zm_locale* loc) {
  zm_lconv& l = loc->lconv;
  clear_pair(&l.int_curr_symbol, &l.w_int_curr_symbol);
  clear_pair(&l.currency_symbol, &l.w_currency_symbol);
  clear_pair(&l.mon_decimal_point, &l.w_mon_decimal_point);
  clear_pair(&l.mon_thousands_sep, &l.w_mon_thousands_sep);
  clear_pair(&l.positive_sign, &l.w_positive_sign);
  clear_pair(&l.negative_sign, &l.w_negative_sign);
  zm_free(l.mon_grouping);
  l.mon_grouping = nullptr;
  // The numbers are set back to 0 with the strings, so nothing of an earlier monetary category
  // remains in the record.
  l.int_frac_digits = l.frac_digits = l.p_cs_precedes = l.p_sep_by_space = 0;
  l.n_cs_precedes = l.n_sep_by_space = l.p_sign_posn = l.n_sign_posn = 0;
}

// A wide copy that cannot be made fails the step, so that the load reports it.
int32_t zm_numeric_post_load(zm_locale* loc) {
  int32_t start = zm_post_load_start(loc);
  if (start != 1) return start;
  bool ok = zm_rewiden(loc, loc->decimal_point, &loc->w_decimal_point);
  // &= is used because && would stop at the first failure. Here each wide string is remade even if
  // an earlier one failed, so none is left over from the previous text.
  ok &= zm_rewiden(loc, loc->thousands_sep, &loc->w_thousands_sep);
  ok &= zm_rewiden(loc, loc->num_positive_sign, &loc->w_num_positive_sign);
  ok &= zm_rewiden(loc, loc->num_negative_sign, &loc->w_num_negative_sign);
  // The record is cleared and then filled again, so running the step twice on one locale does not
  // lose the first set of copies. This happens even when ok is already false; only the result
  // tells the caller.
  zm_lconv_clear_numeric(loc);
  zm_lconv_set_numeric(loc);
  return ok ? 1 : -1;
}

// Works as the numeric step does, on its own part of the lconv record, so loading one of the two
// categories leaves the other's fields alone.
int32_t zm_monetary_post_load(zm_locale* loc) {
  int32_t start = zm_post_load_start(loc);
  if (start != 1) return start;
  bool ok = zm_rewiden(loc, loc->int_curr_symbol, &loc->w_int_curr_symbol);
  ok &= zm_rewiden(loc, loc->currency_symbol, &loc->w_currency_symbol);
  ok &= zm_rewiden(loc, loc->mon_decimal_point, &loc->w_mon_decimal_point);
  ok &= zm_rewiden(loc, loc->mon_thousands_sep, &loc->w_mon_thousands_sep);
  ok &= zm_rewiden(loc, loc->positive_sign, &loc->w_positive_sign);
  ok &= zm_rewiden(loc, loc->negative_sign, &loc->w_negative_sign);
  zm_lconv_clear_monetary(loc);
  zm_lconv_set_monetary(loc);
  return ok ? 1 : -1;
}

int32_t zm_messages_post_load(zm_locale* loc) {
  int32_t start = zm_post_load_start(loc);
  if (start != 1) return start;
  bool ok = true;
  // Messages have no fields in the lconv record, so remaking the four wide strings is the whole
  // step.
  for (int i = 0; i < 4; ++i) ok &= zm_rewiden(loc, loc->msg_str[i], &loc->w_msg_str[i]);
  return ok ? 1 : -1;
}
