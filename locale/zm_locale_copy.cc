// Copying categories between records: the destination shares the source's
// category data and owns only what is derived from it.
#include <cstring>

#include "locale/zm_internal.h"

namespace {
// Stricter than touched: a source needs both names, while one name is enough to make a destination
// count as in use. A category with a single name is thus fit for neither side.
bool loaded(const zm_locale* loc, int32_t category) {
  int32_t i = category - ZM_LC_CTYPE;
  return loc->locale_name[i][0] != '\0' && loc->codeset_name[i][0] != '\0';
}

bool touched(const zm_locale* loc, int32_t category) {
  int32_t i = category - ZM_LC_CTYPE;
  return loc->locale_name[i][0] != '\0' || loc->codeset_name[i][0] != '\0';
}

// The copy's own era records, so that era formatting works on it and
// releasing it frees what it owns.
bool copy_eras(const zm_locale* src, zm_era** out) {
  *out = nullptr;
  // No eras is a success with a null result, not a failure.
  if (src->eras == nullptr || src->era_count <= 0) return true;
  auto* eras =
      static_cast<zm_era*>(zm_calloc(sizeof(zm_era) * static_cast<size_t>(src->era_count)));
  if (eras == nullptr) return false;
  for (int32_t i = 0; i < src->era_count; ++i) {
    const zm_era& from = src->eras[i];
    zm_era& to = eras[i];
    // Brings over the plain numbers but also the source's string pointers. All four are replaced
    // by duplicates before the check below, so that a failure frees the copy's strings and not the
    // source's.
    to = from;
    to.era_name = zm_mbs4_dup(from.era_name);
    to.era_name2 = zm_mbs4_dup(from.era_name2);
    to.era_format = zm_mbs4_dup(from.era_format);
    to.w_era_format = zm_wcs_dup(from.w_era_format);
    // A null duplicate counts as a failure only where the source has a string; a null source
    // string stays null.
    if ((from.era_name && !to.era_name) || (from.era_name2 && !to.era_name2) ||
        (from.era_format && !to.era_format) || (from.w_era_format && !to.w_era_format)) {
      // Includes the record that failed: if i is 2, records 0 to 2 are released, and the rest hold
      // nothing yet.
      zm_eras_free(eras, i + 1);
      return false;
    }
  }
  *out = eras;
  return true;
}

// The copied span includes the source's eras pointer, so the copy's own array must be stored after
// the memcpy. Otherwise both records would free the same eras.
void share_time(zm_locale* dst, const zm_locale* src, zm_era* eras) {
  auto* from = reinterpret_cast<const char*>(&src->calendar);
  auto* end =
      reinterpret_cast<const char*>(&src->w_alt_digits_joined) + sizeof src->w_alt_digits_joined;
  memcpy(&dst->calendar, from, static_cast<size_t>(end - from));
  dst->eras = eras;
}

// Frees the destination's category and takes the source's data by reference.
bool share_category(zm_locale* dst, const zm_locale* src, int32_t category) {
  zm_era* eras = nullptr;
  // Duplicating the eras comes before anything is freed, so a lack of memory leaves the
  // destination's TIME category as it was.
  if (category == ZM_LC_TIME && !copy_eras(src, &eras)) {
    dst->error = ZM_E_NOMEM;
    return false;
  }
  // Releases the empty tables the destination got when it was created. Its category has passed the
  // touched check, so no loaded data is lost.
  _zm_free_category(dst, category);
  switch (category) {
    case ZM_LC_CTYPE:
      dst->ctype_table = src->ctype_table;
      dst->case_table = src->case_table;
      dst->class_count = src->class_count;
      dst->class_names = src->class_names;
      dst->case_pairs = src->case_pairs;
      break;
    case ZM_LC_COLLATE: {
      dst->coll_table = src->coll_table;
      // Copies the run of members from coll_levels to coll_kind in one go, relying on their
      // declaration order. The table and the two lists lie outside that run and are assigned one
      // by one.
      auto* from = reinterpret_cast<const char*>(&src->coll_levels);
      auto* end = reinterpret_cast<const char*>(&src->coll_kind) + sizeof src->coll_kind;
      memcpy(&dst->coll_levels, from, static_cast<size_t>(end - from));
      dst->coll_ignorables = src->coll_ignorables;
      dst->coll_equivalents = src->coll_equivalents;
      break;
    }
    case ZM_LC_NUMERIC:
      dst->decimal_point = src->decimal_point;
      dst->w_decimal_point = src->w_decimal_point;
      dst->thousands_sep = src->thousands_sep;
      dst->w_thousands_sep = src->w_thousands_sep;
      memcpy(dst->grouping, src->grouping, sizeof dst->grouping);
      dst->num_positive_sign = src->num_positive_sign;
      dst->w_num_positive_sign = src->w_num_positive_sign;
      dst->num_negative_sign = src->num_negative_sign;
      dst->w_num_negative_sign = src->w_num_negative_sign;
      // The lconv strings are the destination's own, so they are rebuilt from the shared fields
      // and not copied as pointers.
      zm_lconv_clear_numeric(dst);
      zm_lconv_set_numeric(dst);
      break;
    case ZM_LC_MONETARY:
      dst->int_curr_symbol = src->int_curr_symbol;
      dst->w_int_curr_symbol = src->w_int_curr_symbol;
      dst->currency_symbol = src->currency_symbol;
      dst->w_currency_symbol = src->w_currency_symbol;
      dst->mon_decimal_point = src->mon_decimal_point;
      dst->w_mon_decimal_point = src->w_mon_decimal_point;
      dst->mon_thousands_sep = src->mon_thousands_sep;
      dst->w_mon_thousands_sep = src->w_mon_thousands_sep;
      memcpy(dst->mon_grouping, src->mon_grouping, sizeof dst->mon_grouping);
      dst->positive_sign = src->positive_sign;
      dst->w_positive_sign = src->w_positive_sign;
      dst->negative_sign = src->negative_sign;
      dst->w_negative_sign = src->w_negative_sign;
      dst->int_frac_digits = src->int_frac_digits;
      dst->frac_digits = src->frac_digits;
      dst->p_cs_precedes = src->p_cs_precedes;
      dst->p_sep_by_space = src->p_sep_by_space;
      dst->n_cs_precedes = src->n_cs_precedes;
      dst->n_sep_by_space = src->n_sep_by_space;
      dst->p_sign_posn = src->p_sign_posn;
      dst->n_sign_posn = src->n_sign_posn;
      zm_lconv_clear_monetary(dst);
      zm_lconv_set_monetary(dst);
      break;
    case ZM_LC_TIME:
      share_time(dst, src, eras);
      break;
    case ZM_LC_MESSAGES:
      memcpy(dst->msg_str, src->msg_str, sizeof dst->msg_str);
      memcpy(dst->w_msg_str, src->w_msg_str, sizeof dst->w_msg_str);
      break;
  }
  // With the names in place the category counts as loaded, and a second copy into it is refused.
  int32_t i = category - ZM_LC_CTYPE;
  memcpy(dst->codeset_name[i], src->codeset_name[i], sizeof dst->codeset_name[i]);
  memcpy(dst->w_codeset_name[i], src->w_codeset_name[i], sizeof dst->w_codeset_name[i]);
  memcpy(dst->locale_name[i], src->locale_name[i], sizeof dst->locale_name[i]);
  memcpy(dst->w_locale_name[i], src->w_locale_name[i], sizeof dst->w_locale_name[i]);
  return true;
}
}  // namespace

// The source has to outlive the destination, which keeps pointers into it. Release the destination
// with zm_locale_free_sharing.
extern "C" int32_t _zm_copy_cat(zm_locale* dst, zm_locale* src, int32_t category) {
  if (category < ZM_LC_ALL || category > ZM_LC_MESSAGES) {
    zm_set_error(dst, ZM_E_BADARG);
    return -1;
  }
  int32_t first = category == ZM_LC_ALL ? ZM_LC_CTYPE : category;
  int32_t last = category == ZM_LC_ALL ? ZM_LC_MESSAGES : category;
  // Checks the whole range before the first change, so a refused ZM_LC_ALL leaves no category half
  // replaced. The source is tested first: if both sides are at fault in one category, the error is
  // ZM_E_UNLOADED.
  for (int32_t c = first; c <= last; ++c) {
    if (!loaded(src, c)) {
      zm_set_error(dst, ZM_E_UNLOADED);
      return -1;
    }
    if (touched(dst, c)) {
      zm_set_error(dst, ZM_E_ALREADY_SET);
      return -1;
    }
  }
  // Running out of memory here can leave earlier categories shared while the later ones still own
  // their empty tables. The names tell the two apart.
  for (int32_t c = first; c <= last; ++c)
    if (!share_category(dst, src, c)) return -1;
  // Needed even for a single category, because the tables and slots depend on CTYPE and COLLATE
  // and the code set check compares categories with each other.
  return zm_locale_derive(dst);
}
