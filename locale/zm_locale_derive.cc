// The derivation step: single-byte tables, conversion and collation slots,
// and the code-set check of the categories.
#include <cstring>

#include "locale/zm_internal.h"

namespace {
// The three functions of a choice belong together and are installed as a set.
struct coll_slots {
  zm_coll_fn coll;
  zm_ncoll_fn ncoll;
  zm_xfrm_fn xfrm;
};

coll_slots slots_for(zm_coll_choice choice) {
  switch (choice) {
    case ZM_COLL_THAI:
      return {&__zm_thaismocoll, &__qvn_zm_thaismoncoll, &__zm_thaismoxfrm};
    case ZM_COLL_SB_EXP:
      return {&__zm_is_mbscoll_exp, &__qvn_zm_is_mbfscoll_exp, &_zm_full_mbsxfrm};
    case ZM_COLL_SB_ELEM:
      return {&__zm_is_mbscoll_elem, &__qvn_zm_is_mbfscoll_elem, &_zm_full_mbsxfrm};
    case ZM_COLL_SB_BACK:
      return {&__zm_is_mbscoll_back, &__qvn_zm_is_mbfscoll_back, &_zm_full_mbsxfrm};
    case ZM_COLL_GENERAL:
      break;
  }
  return {&__zm_im_mbscoll, &__qvn_zm_im_mbfscoll, &_zm_full_mbsxfrm};
}

// The case partner of a byte from the case table, or the byte itself.
unsigned char case_partner(const zm_locale* loc, int c, bool upper) {
  // Falls back to the byte itself whenever there is no usable partner, so the finished tables have
  // an entry for all 256 bytes.
  if (loc->case_table == nullptr || loc->case_pairs == nullptr)
    return static_cast<unsigned char>(c);
  const void* e = zm_table_lookup_wc(nullptr, static_cast<zm_wchar>(c), loc->case_table);
  if (e == nullptr) return static_cast<unsigned char>(c);
  uint16_t index;
  memcpy(&index, e, sizeof index);
  // Index 0 means "no pair", so real pairs start at case_pairs[1]. With 'a' at index 1, asking for
  // upper case gives case_pairs[1].upper, 'A'.
  if (index == 0) return static_cast<unsigned char>(c);
  zm_wchar partner = upper ? loc->case_pairs[index].upper : loc->case_pairs[index].lower;
  // A partner above 0xFF does not fit a single-byte table.
  return partner != 0 && partner <= 0xFF ? static_cast<unsigned char>(partner)
                                         : static_cast<unsigned char>(c);
}

// Reads the root node directly, which is enough when characters are one byte long; a byte that
// does not end a character there gets class 0. The shift scales the index to the element size:
// with shift 1, byte 0x61 is at offset 0xC2.
uint16_t first_level_class(const zm_table* t, int c) {
  const zm_table_node* root = t->root;
  if (root->kinds == nullptr || root->kinds[c] != ZM_KIND_END) return 0;
  const uint8_t* e = root->elements != nullptr
                         ? root->elements + (static_cast<size_t>(c) << t->shift)
                         : t->default_element;
  uint16_t v;
  memcpy(&v, e, sizeof v);
  return v;
}
}  // namespace

// Kind 2 wins over everything, even in a multibyte locale. Otherwise the single-byte functions
// handle at most one of expansions, contractions and flagged levels. One expansion plus a level
// flag of 2 gives n = 2 and so the general choice.
zm_coll_choice zm_locale_coll_choice(const zm_locale* loc) {
  if (loc->coll_kind == 2) return ZM_COLL_THAI;
  if (!loc->single_byte) return ZM_COLL_GENERAL;
  int e = loc->coll_expansion_count > 0;
  int c = loc->coll_contraction_count > 0;
  int b = 0;
  int32_t levels = loc->coll_levels < ZM_COLL_LEVELS ? loc->coll_levels : ZM_COLL_LEVELS;
  for (int32_t i = 0; i < levels; ++i) b |= loc->coll_level_flags[i] == 2;
  int n = e + c + b;
  if (e && n == 1) return ZM_COLL_SB_EXP;
  if (c && n == 1) return ZM_COLL_SB_ELEM;
  if (n == 0 || (b && n == 1)) return ZM_COLL_SB_BACK;
  return ZM_COLL_GENERAL;
}

void zm_locale_select_collation(zm_locale* loc) {
  coll_slots s = slots_for(zm_locale_coll_choice(loc));
  loc->coll_fn = s.coll;
  loc->ncoll_fn = s.ncoll;
  loc->xfrm_fn = s.xfrm;
}

int32_t zm_locale_build_sb_tables(zm_locale* loc) {
  if (!loc->single_byte) {
    zm_free(loc->sb_upper);
    zm_free(loc->sb_lower);
    zm_free(loc->sb_class);
    loc->sb_upper = loc->sb_lower = nullptr;
    loc->sb_class = nullptr;
    loc->mbstowcs_fn = &__zm_im_mbstowcs;
    loc->nmbstowcs_fn = &__qvn_zm_im_mbfstowcfs;
    return 0;
  }
  auto* upper = static_cast<unsigned char*>(zm_malloc(256));
  auto* lower = static_cast<unsigned char*>(zm_malloc(256));
  auto* cls = static_cast<uint16_t*>(zm_malloc(256 * sizeof(uint16_t)));
  // Some of the three may have been allocated; the old tables are still in place and stay valid.
  if (upper == nullptr || lower == nullptr || cls == nullptr) {
    zm_free(upper);
    zm_free(lower);
    zm_free(cls);
    loc->error = ZM_E_NOMEM;
    return -1;
  }
  for (int c = 0; c < 256; ++c) {
    // An existing case table is carried over, not looked up again; the classes are recomputed. The
    // old tables can be freed only after this loop.
    upper[c] = loc->sb_upper != nullptr ? loc->sb_upper[c] : case_partner(loc, c, true);
    lower[c] = loc->sb_lower != nullptr ? loc->sb_lower[c] : case_partner(loc, c, false);
    cls[c] = first_level_class(loc->ctype_table, c);
  }
  zm_free(loc->sb_upper);
  zm_free(loc->sb_lower);
  zm_free(loc->sb_class);
  loc->sb_upper = upper;
  loc->sb_lower = lower;
  loc->sb_class = cls;
  loc->mbstowcs_fn = &__zm_is_mbstowcs;
  loc->nmbstowcs_fn = &__qvn_zm_is_mbfstowcfs;
  return 0;
}

// Compares code set numbers, not spellings, so two names for one code set agree. A mismatch sets
// loc->error but does not fail zm_locale_derive, so callers must look at both.
void zm_locale_check_codesets(zm_locale* loc) {
  const int32_t ctype = ZM_LC_CTYPE - ZM_LC_CTYPE;
  if (loc->codeset_name[ctype][0] == '\0') return;
  int32_t scratch = 0;
  int32_t base = _zm_cs_name2cs_num(&scratch, loc->codeset_name[ctype], nullptr);
  for (int32_t c : {ZM_LC_COLLATE, ZM_LC_NUMERIC, ZM_LC_MONETARY, ZM_LC_TIME}) {
    const char* name = loc->codeset_name[c - ZM_LC_CTYPE];
    if (name[0] == '\0') continue;  // a null category has no code set to compare
    if (_zm_cs_name2cs_num(&scratch, name, nullptr) != base) loc->error = ZM_E_CODESETS;
  }
}

int32_t zm_locale_derive(zm_locale* loc) {
  // Must come first, as the table building and the collation choice both read single_byte. An
  // empty CTYPE table has a maximum length of 0 and so does not count as single-byte.
  loc->single_byte = loc->ctype_table != nullptr && zm_table_max_len(loc->ctype_table) == 1;
  loc->code_point_coll = loc->coll_code_point != 0;
  if (zm_locale_build_sb_tables(loc) != 0) return -1;
  zm_locale_select_collation(loc);
  zm_locale_check_codesets(loc);
  return 0;
}
