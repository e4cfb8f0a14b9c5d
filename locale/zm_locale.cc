// The locale record: creation, the null state of each category, freeing.
#include <climits>
#include <cstdint>
#include <cstring>
#include <set>

#include "locale/zm_internal.h"

namespace {
// Handed out when a record cannot be allocated, so reporting a lack of memory needs no memory
// itself. It is one shared object, and the freeing functions recognise it by its address and leave
// it alone.
zm_locale static_out_of_memory = [] {
  zm_locale loc{};
  loc.error = ZM_E_NOMEM;
  return loc;
}();
zm_locale static_not_found = [] {
  zm_locale loc{};
  loc.error = ZM_E_NOFILE;
  return loc;
}();

// Both pointers are nulled after the frees, so a category that is freed twice does not release the
// same string again.
void free_mbs_wcs(unsigned char** s, zm_wchar** w) {
  zm_free(*s);
  zm_free(*w);
  *s = nullptr;
  *w = nullptr;
}

// Frees the strings before the arrays that hold them. Either array may be null on its own, for
// example three narrow month names without wide ones, and wides itself is null for a list with no
// wide twin, such as era_strings. The count must still be the one the arrays were built with.
void free_string_array(unsigned char*** strings, zm_wchar*** wides, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    if (*strings != nullptr) zm_free((*strings)[i]);
    if (wides != nullptr && *wides != nullptr) zm_free((*wides)[i]);
  }
  zm_free(*strings);
  *strings = nullptr;
  if (wides != nullptr) {
    zm_free(*wides);
    *wides = nullptr;
  }
}

// Slots count from ZM_LC_CTYPE, which has slot 0. An empty first character in these names is what
// _zm_copy_cat later reads as "not loaded".
void empty_names(zm_locale* loc, int32_t category) {
  int32_t i = category - ZM_LC_CTYPE;
  memset(loc->codeset_name[i], 0, sizeof loc->codeset_name[i]);
  memset(loc->w_codeset_name[i], 0, sizeof loc->w_codeset_name[i]);
  memset(loc->locale_name[i], 0, sizeof loc->locale_name[i]);
  memset(loc->w_locale_name[i], 0, sizeof loc->w_locale_name[i]);
}

// Fills the table slots of a null category, with a 16-bit zero as default element. The result is
// null when the table cannot be made; _zm_make_null_category turns that into ZM_E_NOMEM.
zm_table* empty_table() {
  uint16_t def = 0;
  return zm_table_create(2, 0, &def);
}

// Nulling matters because zm_locale_free comes here twice: once through _zm_free_category for
// CTYPE and once directly.
void free_sb_tables(zm_locale* loc) {
  zm_free(loc->sb_upper);
  zm_free(loc->sb_lower);
  zm_free(loc->sb_class);
  loc->sb_upper = loc->sb_lower = nullptr;
  loc->sb_class = nullptr;
}

// Clears the fields of a category without freeing anything.
void clear_category(zm_locale* loc, int32_t category) {
  // Pointers are overwritten, not released, so anything a category still owns is lost here. Call
  // it on a fresh record or right after freeing the category. The single-byte tables and lconv are
  // not covered and are cleared separately.
  switch (category) {
    case ZM_LC_CTYPE:
      loc->ctype_table = loc->case_table = nullptr;
      loc->class_count = 0;
      loc->class_names = nullptr;
      loc->case_pairs = nullptr;
      break;
    case ZM_LC_COLLATE:
      loc->coll_table = nullptr;
      loc->coll_levels = loc->coll_max_index = loc->coll_expansion_count = 0;
      loc->coll_contraction_count = loc->coll_max_weight = 0;
      memset(loc->coll_level_flags, 0, sizeof loc->coll_level_flags);
      memset(loc->coll_weights, 0, sizeof loc->coll_weights);
      loc->coll_expansions = nullptr;
      loc->coll_contractions = nullptr;
      loc->coll_code_point = 0;
      memset(loc->coll_sb_expansions, 0, sizeof loc->coll_sb_expansions);
      loc->coll_contraction_starts = nullptr;
      loc->coll_kind = 0;
      loc->coll_ignorables = nullptr;
      loc->coll_equivalents = nullptr;
      break;
    case ZM_LC_NUMERIC:
      loc->decimal_point = loc->thousands_sep = nullptr;
      loc->w_decimal_point = loc->w_thousands_sep = nullptr;
      memset(loc->grouping, 0, sizeof loc->grouping);
      loc->num_positive_sign = loc->num_negative_sign = nullptr;
      loc->w_num_positive_sign = loc->w_num_negative_sign = nullptr;
      break;
    case ZM_LC_MONETARY:
      loc->int_curr_symbol = loc->currency_symbol = nullptr;
      loc->w_int_curr_symbol = loc->w_currency_symbol = nullptr;
      loc->mon_decimal_point = loc->mon_thousands_sep = nullptr;
      loc->w_mon_decimal_point = loc->w_mon_thousands_sep = nullptr;
      memset(loc->mon_grouping, 0, sizeof loc->mon_grouping);
      loc->positive_sign = loc->negative_sign = nullptr;
      loc->w_positive_sign = loc->w_negative_sign = nullptr;
      // INT_MAX marks a number the locale leaves unset; 0 would not do, because it is a valid
      // setting.
      loc->int_frac_digits = loc->frac_digits = INT_MAX;
      loc->p_cs_precedes = loc->p_sep_by_space = INT_MAX;
      loc->n_cs_precedes = loc->n_sep_by_space = INT_MAX;
      loc->p_sign_posn = loc->n_sign_posn = INT_MAX;
      break;
    case ZM_LC_TIME: {
      // Every TIME field from calendar to w_alt_digits_joined.
      auto* from = reinterpret_cast<char*>(&loc->calendar);
      // The span runs to one past the last member, so it depends on the declaration order in
      // zm_locale. A new TIME field has to be declared between these two members, or it is neither
      // cleared here nor copied by share_time.
      auto* to =
          reinterpret_cast<char*>(&loc->w_alt_digits_joined) + sizeof loc->w_alt_digits_joined;
      memset(from, 0, static_cast<size_t>(to - from));
      break;
    }
    case ZM_LC_MESSAGES:
      memset(loc->msg_str, 0, sizeof loc->msg_str);
      memset(loc->w_msg_str, 0, sizeof loc->w_msg_str);
      break;
  }
}

void free_collate(zm_locale* loc) {
  zm_table_free(loc->coll_table);
  // The count is capped at the array size, so a record that claims more levels than coll_weights
  // can hold does not make the loop run past its end.
  int32_t levels = loc->coll_levels < ZM_COLL_LEVELS ? loc->coll_levels : ZM_COLL_LEVELS;
  for (int32_t i = 0; i < levels; ++i) zm_free(loc->coll_weights[i]);
  if (loc->coll_contractions != nullptr) {
    for (int32_t i = 0; i < loc->coll_contraction_count; ++i)
      zm_free(loc->coll_contractions[i].chars);
    zm_free(loc->coll_contractions);
  }
  if (loc->coll_expansions != nullptr) {
    for (int32_t i = 0; i < loc->coll_expansion_count; ++i) zm_free(loc->coll_expansions[i].chars);
    zm_free(loc->coll_expansions);
  }
  for (auto* table : loc->coll_sb_expansions) zm_free(table);
  zm_free(loc->coll_contraction_starts);
  // This list carries no count; a null pointer ends it.
  if (loc->coll_ignorables != nullptr) {
    for (unsigned char** s = loc->coll_ignorables; *s != nullptr; ++s) zm_free(*s);
    zm_free(loc->coll_ignorables);
  }
  if (loc->coll_equivalents != nullptr) {
    // Several entries may point to the same representative, so those pointers are collected in a
    // set and released once each after the walk. Two members with one representative give two
    // frees of members and one of the representative. The list ends at the first entry whose
    // member is null.
    std::set<unsigned char*> representatives;
    for (zm_coll_equivalent* e = loc->coll_equivalents; e->member != nullptr; ++e) {
      zm_free(e->member);
      if (e->representative != nullptr) representatives.insert(e->representative);
    }
    for (unsigned char* r : representatives) zm_free(r);
    zm_free(loc->coll_equivalents);
  }
}

// The tries and the era array keep stale pointers when this returns, and the counts keep their
// values. _zm_free_category therefore has to run clear_category straight afterwards.
void free_time(zm_locale* loc) {
  for (int i = 0; i < 7; ++i) {
    free_mbs_wcs(&loc->abday[i], &loc->w_abday[i]);
    free_mbs_wcs(&loc->day[i], &loc->w_day[i]);
  }
  free_string_array(&loc->abmon, &loc->w_abmon, loc->abmon_count);
  free_string_array(&loc->mon, &loc->w_mon, loc->mon_count);
  free_mbs_wcs(&loc->am_str, &loc->w_am_str);
  free_mbs_wcs(&loc->pm_str, &loc->w_pm_str);
  free_string_array(&loc->alt_digits, &loc->w_alt_digits, loc->alt_digit_count);
  for (zm_trie_node* trie :
       {loc->abday_trie, loc->day_trie, loc->abmon_trie, loc->mon_trie, loc->era_name2_trie,
        loc->era_name_trie, loc->alt_digit_trie, loc->ampm_trie})
    zm_trie_free(loc, trie);
  free_mbs_wcs(&loc->d_fmt, &loc->w_d_fmt);
  free_mbs_wcs(&loc->d_t_fmt, &loc->w_d_t_fmt);
  free_mbs_wcs(&loc->t_fmt, &loc->w_t_fmt);
  free_mbs_wcs(&loc->t_fmt_ampm, &loc->w_t_fmt_ampm);
  free_mbs_wcs(&loc->era_d_fmt, &loc->w_era_d_fmt);
  free_mbs_wcs(&loc->era_d_t_fmt, &loc->w_era_d_t_fmt);
  free_mbs_wcs(&loc->era_t_fmt, &loc->w_era_t_fmt);
  // The era strings and the era records are parallel and share era_count, so the count must
  // survive until both are gone.
  free_string_array(&loc->era_strings, nullptr, loc->era_count);
  zm_eras_free(loc->eras, loc->era_count);
  free_mbs_wcs(&loc->era_joined, &loc->w_era_joined);
  free_mbs_wcs(&loc->alt_digits_joined, &loc->w_alt_digits_joined);
}
}  // namespace

// An error other than ZM_E_NOFILE yields the out-of-memory record, so its error field may differ
// from the value passed in.
zm_locale* zm_static_error_locale(int32_t error) {
  return error == ZM_E_NOFILE ? &static_not_found : &static_out_of_memory;
}

// Compares addresses, not error codes: an allocated record whose error is ZM_E_NOMEM is still an
// ordinary record and gets freed.
bool zm_is_static_error_locale(const zm_locale* loc) {
  return loc == &static_out_of_memory || loc == &static_not_found;
}

// Walks siblings in a loop and recurses for children, so the stack depth follows the depth of the
// trie and not the number of entries on a level. The record argument is not used.
void zm_trie_free(zm_locale*, zm_trie_node* trie) {
  while (trie != nullptr) {
    // Read before the node is freed, as the link is gone afterwards.
    zm_trie_node* sibling = trie->sibling;
    zm_trie_free(nullptr, trie->child);
    zm_free(trie);
    trie = sibling;
  }
}

// The count may be smaller than the allocated array: copy_eras passes the number of records it has
// reached when a copy fails halfway.
void zm_eras_free(zm_era* eras, int32_t count) {
  if (eras == nullptr) return;
  for (int32_t i = 0; i < count; ++i) {
    zm_free(eras[i].era_name);
    zm_free(eras[i].era_name2);
    zm_free(eras[i].era_format);
    zm_free(eras[i].w_era_format);
  }
  zm_free(eras);
}

// Widens byte by byte, without any code set conversion, and covers the whole buffers including the
// zeros after the text. The cast to unsigned char keeps a byte such as 0xE9 at 0xE9 where a signed
// char would be extended to a huge value.
void zm_locale_names_widen(zm_locale* loc) {
  for (int c = 0; c < ZM_CATEGORY_COUNT; ++c) {
    for (int i = 0; i < ZM_CODESET_NAME_SIZE; ++i)
      loc->w_codeset_name[c][i] = static_cast<unsigned char>(loc->codeset_name[c][i]);
    for (int i = 0; i < ZM_LOCALE_NAME_SIZE; ++i)
      loc->w_locale_name[c][i] = static_cast<unsigned char>(loc->locale_name[c][i]);
  }
}

// For a record that owns its categories. One that took data through _zm_copy_cat goes to
// zm_locale_free_sharing instead, or the source's data would be freed under it.
void zm_locale_free(zm_locale* loc) {
  if (loc == nullptr || zm_is_static_error_locale(loc)) return;
  zm_log_printf("freeing locale 0x%lx\n",
                static_cast<unsigned long>(reinterpret_cast<uintptr_t>(loc)));
  for (int32_t c = ZM_LC_CTYPE; c <= ZM_LC_MESSAGES; ++c) _zm_free_category(loc, c);
  free_sb_tables(loc);
  zm_free(loc);
}

// Releases what a copy owns: the single-byte tables, the lconv strings and the era records.
// Categories that were not shared still own their data, if only empty tables, and must first go
// through _zm_free_category.
void zm_locale_free_sharing(zm_locale* loc) {
  if (loc == nullptr || zm_is_static_error_locale(loc)) return;
  free_sb_tables(loc);
  zm_lconv_clear_numeric(loc);
  zm_lconv_clear_monetary(loc);
  zm_eras_free(loc->eras, loc->era_count);
  zm_free(loc);
}

extern "C" {

// Meant for a new record or a category already freed, since clear_category drops the old pointers.
// A failed table is reported through loc->error alone, and an unknown category is ignored.
void _zm_make_null_category(zm_locale* loc, int32_t category) {
  if (category < ZM_LC_CTYPE || category > ZM_LC_MESSAGES) return;
  clear_category(loc, category);
  empty_names(loc, category);
  switch (category) {
    case ZM_LC_CTYPE:
      free_sb_tables(loc);
      loc->ctype_table = empty_table();
      loc->case_table = empty_table();
      if (loc->ctype_table == nullptr || loc->case_table == nullptr) loc->error = ZM_E_NOMEM;
      break;
    case ZM_LC_COLLATE:
      loc->coll_table = empty_table();
      if (loc->coll_table == nullptr) loc->error = ZM_E_NOMEM;
      break;
    case ZM_LC_NUMERIC:
      zm_lconv_clear_numeric(loc);
      break;
    case ZM_LC_MONETARY:
      zm_lconv_clear_monetary(loc);
      break;
  }
}

// Unlike _zm_make_null_category, this leaves CTYPE and COLLATE with null tables, not empty ones.
void _zm_free_category(zm_locale* loc, int32_t category) {
  switch (category) {
    case ZM_LC_CTYPE:
      zm_table_free(loc->ctype_table);
      zm_table_free(loc->case_table);
      if (loc->class_names != nullptr) {
        for (int32_t i = 0; i < loc->class_count; ++i) zm_free(loc->class_names[i].name);
        zm_free(loc->class_names);
      }
      zm_free(loc->case_pairs);
      free_sb_tables(loc);
      break;
    case ZM_LC_COLLATE:
      free_collate(loc);
      break;
    case ZM_LC_NUMERIC:
      free_mbs_wcs(&loc->decimal_point, &loc->w_decimal_point);
      free_mbs_wcs(&loc->thousands_sep, &loc->w_thousands_sep);
      free_mbs_wcs(&loc->num_positive_sign, &loc->w_num_positive_sign);
      free_mbs_wcs(&loc->num_negative_sign, &loc->w_num_negative_sign);
      zm_lconv_clear_numeric(loc);
      break;
    case ZM_LC_MONETARY:
      free_mbs_wcs(&loc->int_curr_symbol, &loc->w_int_curr_symbol);
      free_mbs_wcs(&loc->currency_symbol, &loc->w_currency_symbol);
      free_mbs_wcs(&loc->mon_decimal_point, &loc->w_mon_decimal_point);
      free_mbs_wcs(&loc->mon_thousands_sep, &loc->w_mon_thousands_sep);
      free_mbs_wcs(&loc->positive_sign, &loc->w_positive_sign);
      free_mbs_wcs(&loc->negative_sign, &loc->w_negative_sign);
      zm_lconv_clear_monetary(loc);
      break;
    case ZM_LC_TIME:
      free_time(loc);
      break;
    case ZM_LC_MESSAGES:
      for (int i = 0; i < 4; ++i) free_mbs_wcs(&loc->msg_str[i], &loc->w_msg_str[i]);
      break;
    default:
      return;
  }
  // Has to come after the frees above, which still need the counts and pointers. Clearing the
  // names lets the category be a copy destination again.
  clear_category(loc, category);
  empty_names(loc, category);
}

// Sets *out on success and failure alike, so the caller can read an error from the record either
// way.
int32_t _zm_create_null_locale_4(zm_locale** out) {
  auto* loc = static_cast<zm_locale*>(zm_calloc(sizeof(zm_locale)));
  if (loc == nullptr) {
    *out = &static_out_of_memory;
    return -1;
  }
  // Neither factor belongs to a category: making or freeing one leaves both untouched, so they are
  // set once here.
  loc->case_expansion = 1.0;
  loc->coll_expansion = 4.0;
  // The loop does not stop at a failure. A table that could not be made stays null, and the error
  // is tested once after all categories have been visited.
  for (int32_t c = ZM_LC_CTYPE; c <= ZM_LC_MESSAGES; ++c) _zm_make_null_category(loc, c);
  if (loc->error != ZM_E_NONE) {
    // An empty byte table could not be made: no half-built record is handed out.
    zm_locale_free(loc);
    *out = &static_out_of_memory;
    return -1;
  }
  *out = loc;
  return 0;
}

}  // extern "C"
