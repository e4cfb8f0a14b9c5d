/*
 * Checks the life of a locale record: creation, derivation, post-load steps, copying, queries and
 * release. Most tests start from make_sb_locale, which builds a filled single-byte record by hand,
 * then change one thing and look at the result or the error code. Two tests make the k-th
 * allocation fail for growing k and require that no block stays live. The errors are compared as
 * plain numbers, so renumbering the codes breaks these tests. Ownership decides the clean-up: a
 * copy goes through zm_locale_free_sharing, its source through zm_locale_free.
 */
#include <climits>

#include "locale/zm_charsets_testing.h"
#include "locale/zm_testing.h"

using zmtest::alloc_counter;
using zmtest::locale_test;
using zmtest::text_stream;

namespace {
const std::string kName = "en_us\\0333.lco";

// Puts four zero bytes after the text before duplicating it. The result is handed to a record,
// which frees it with its category.
unsigned char* mbs(const char* s) {
  return zm_mbs4_dup(
      reinterpret_cast<const unsigned char*>((std::string(s) + std::string(4, '\0')).c_str()));
}

// Same padding for text given as raw bytes, used where the string is not plain ASCII.
unsigned char* mbs_bytes(const std::string& s) {
  std::string padded = s + std::string(4, '\0');
  return zm_mbs4_dup(reinterpret_cast<const unsigned char*>(padded.data()));
}

// A null pointer becomes visible text, so a comparison fails with a readable message and not a
// crash.
std::string str(const unsigned char* s) { return s ? reinterpret_cast<const char*>(s) : "(null)"; }

// Null and empty both come back as an empty string; a test that has to tell them apart compares
// the pointer itself.
std::u32string wstr(const zm_wchar* w) {
  std::u32string s;
  if (w != nullptr)
    for (; *w; ++w) s += static_cast<char32_t>(*w);
  return s;
}

// Both names are set because a category counts as loaded only with both. The wide names are left
// alone; make_sb_locale fills them at the end.
void set_names(zm_locale* loc, int32_t category, const char* codeset) {
  int32_t i = category - ZM_LC_CTYPE;
  snprintf(loc->codeset_name[i], ZM_CODESET_NAME_SIZE, "%s", codeset);
  snprintf(loc->locale_name[i], ZM_LOCALE_NAME_SIZE, "%s", kName.c_str());
}

// A single-byte record: every byte a character, letters with a class and case
// pairs, NUMERIC, MONETARY, MESSAGES and TIME filled; all categories loaded.
zm_locale* make_sb_locale() {
  zm_locale* loc = nullptr;
  EXPECT_EQ(_zm_create_null_locale_4(&loc), 0);
  std::map<std::string, uint16_t> classes, cases;
  // All 256 bytes get an entry of length one, which is what makes zm_locale_derive treat the
  // record as single-byte. Lower-case letters have class 2, upper-case letters 1, the rest 0.
  for (int c = 0; c < 256; ++c) classes[std::string(1, char(c))] = c >= 'a' && c <= 'z' ? 2 : 0;
  for (int c = 'A'; c <= 'Z'; ++c) classes[std::string(1, char(c))] = 1;
  for (int i = 0; i < 26; ++i) {
    // Both letters of a pair share one index, counted from 1 because 0 means no pair: 'C' and 'c'
    // both get 3.
    cases[std::string(1, char('A' + i))] = static_cast<uint16_t>(i + 1);
    cases[std::string(1, char('a' + i))] = static_cast<uint16_t>(i + 1);
  }
  // The empty tables from creation are still owned by the record and would leak if they were just
  // overwritten.
  zm_table_free(loc->ctype_table);
  zm_table_free(loc->case_table);
  loc->ctype_table = zmfix::table_from(classes);
  loc->case_table = zmfix::table_from(cases);
  // 26 pairs plus the unused entry 0.
  loc->case_pairs = static_cast<zm_case_pair*>(zm_calloc(27 * sizeof(zm_case_pair)));
  for (int i = 0; i < 26; ++i) loc->case_pairs[i + 1] = {zm_wchar('A' + i), zm_wchar('a' + i)};
  loc->decimal_point = mbs(".");
  loc->thousands_sep = mbs(",");
  // The first element is the number of group sizes that follow: one size, 3.
  loc->grouping[0] = 1;
  loc->grouping[1] = 3;
  loc->num_positive_sign = mbs("+");
  loc->num_negative_sign = mbs("-");
  loc->int_curr_symbol = mbs("USD ");
  loc->currency_symbol = mbs("$");
  loc->mon_decimal_point = mbs(".");
  loc->mon_thousands_sep = mbs(",");
  loc->positive_sign = mbs("");
  loc->negative_sign = mbs("-");
  loc->frac_digits = 2;
  loc->p_cs_precedes = 1;
  for (int i = 0; i < 4; ++i) loc->msg_str[i] = mbs(std::string(1, char("yNYn"[i])).c_str());
  loc->calendar = 1;
  // Counts and arrays are set together, since the freeing code trusts the count for the array
  // length.
  loc->mon_count = 12;
  loc->mon = static_cast<unsigned char**>(zm_calloc(12 * sizeof(unsigned char*)));
  for (int i = 0; i < 12; ++i) loc->mon[i] = mbs(("month" + std::to_string(i + 1)).c_str());
  loc->abmon_count = 3;
  loc->abmon = static_cast<unsigned char**>(zm_calloc(3 * sizeof(unsigned char*)));
  for (int i = 0; i < 3; ++i) loc->abmon[i] = mbs(("m" + std::to_string(i + 1)).c_str());
  for (int i = 0; i < 7; ++i) loc->day[i] = mbs(("day" + std::to_string(i + 1)).c_str());
  loc->d_fmt = mbs("%m/%d/%iY");
  loc->am_str = mbs("AM");
  // One era in two forms, the raw string and the parsed record, both governed by era_count.
  loc->era_count = 1;
  loc->era_strings = static_cast<unsigned char**>(zm_calloc(sizeof(unsigned char*)));
  loc->era_strings[0] = mbs("+:0:1989/01/08:+*:Name:N:%EC%Ey");
  loc->eras = static_cast<zm_era*>(zm_calloc(sizeof(zm_era)));
  loc->eras[0] =
      zm_era{1, 0, 8, 1, 1989, 0, 0, 0, 1, mbs("Name"), mbs("N"), mbs("%EC%Ey"), nullptr};
  // Set separately from the initialiser above, which leaves this member null.
  loc->eras[0].w_era_format = zm_wcs_dup(reinterpret_cast<const zm_wchar*>(U"%EC%Ey"));
  // The names must be there before zm_locale_derive, whose code set check skips categories without
  // one.
  for (int32_t c = ZM_LC_CTYPE; c <= ZM_LC_MESSAGES; ++c) set_names(loc, c, "8859-1");
  // Derivation comes first because it installs the conversion functions; the post-load steps then
  // add the wide strings.
  EXPECT_EQ(zm_locale_derive(loc), 0);
  EXPECT_EQ(zm_numeric_post_load(loc), 1);
  EXPECT_EQ(zm_monetary_post_load(loc), 1);
  EXPECT_EQ(zm_messages_post_load(loc), 1);
  // Only the full month names get wide versions here; the other TIME strings stay narrow, which
  // also exercises freeing with null wide arrays.
  for (int i = 0; i < 12; ++i) {
    if (i == 0) loc->w_mon = static_cast<zm_wchar**>(zm_calloc(12 * sizeof(zm_wchar*)));
    loc->w_mon[i] = zm_wide_copy(loc, loc->mon[i]);
  }
  zm_locale_names_widen(loc);
  return loc;
}

class RecordTest : public locale_test {
 protected:
  // The registry is cached anew for each test, after the base fixture has been set up. A failure
  // there ends the test before its body runs.
  void SetUp() override {
    locale_test::SetUp();
    ASSERT_EQ(_zm_cache_registry(nullptr, ZM_SHIPPED_REGISTRY), 0);
  }
};
}  // namespace

// Pins what the rest of the code expects of a null record: tables present but empty, names empty,
// money numbers unset, and nothing derived yet.
TEST_F(RecordTest, NewRecordInvariants) {
  zm_locale* loc = nullptr;
  ASSERT_EQ(_zm_create_null_locale_4(&loc), 0);
  EXPECT_EQ(loc->error, 0);
  EXPECT_EQ(loc->case_expansion, 1.0);
  EXPECT_EQ(loc->coll_expansion, 4.0);
  for (int i = 0; i < ZM_CATEGORY_COUNT; ++i) {
    EXPECT_STREQ(loc->codeset_name[i], "");
    EXPECT_STREQ(loc->locale_name[i], "");
  }
  for (int32_t v : {loc->int_frac_digits, loc->frac_digits, loc->p_cs_precedes, loc->p_sep_by_space,
                    loc->n_cs_precedes, loc->n_sep_by_space, loc->p_sign_posn, loc->n_sign_posn})
    EXPECT_EQ(v, INT_MAX);
  // A byte comparison against a zeroed structure, so a forgotten member of lconv shows up too.
  const zm_lconv empty{};
  EXPECT_EQ(memcmp(&loc->lconv, &empty, sizeof empty), 0);
  ASSERT_NE(loc->ctype_table, nullptr);
  ASSERT_NE(loc->case_table, nullptr);
  ASSERT_NE(loc->coll_table, nullptr);
  // An empty table has no characters at all, hence length 0 and not 1.
  EXPECT_EQ(_zm_mb_loc_max(loc), 0);
  EXPECT_EQ(loc->sb_upper, nullptr);
  EXPECT_EQ(loc->class_names, nullptr);
  zm_locale_free(loc);
}

// Raises k until creation succeeds. k = 1 fails the record itself; later values hit the empty
// tables, where the half-built record has to be freed again before the static one is returned.
TEST_F(RecordTest, CreateOutOfMemoryGivesTheStaticRecordAndLeaksNothing) {
  for (long k = 1;; ++k) {
    alloc_counter::install();
    alloc_counter::fail_at = k;
    zm_locale* loc = nullptr;
    int32_t result = _zm_create_null_locale_4(&loc);
    if (result == 0) {
      zm_locale_free(loc);
      EXPECT_TRUE(alloc_counter::live.empty());
      // The record and its three tables need at least four allocations, so success with k at 3 or
      // less would mean that a failure went unnoticed.
      EXPECT_GT(k, 3);
      break;
    }
    EXPECT_EQ(result, -1) << k;
    ASSERT_TRUE(zm_is_static_error_locale(loc)) << k;
    EXPECT_EQ(loc->error, 3);
    EXPECT_TRUE(alloc_counter::live.empty()) << k;
    zm_locale_free(loc);  // ignored for the static records
  }
}

// First the single-byte case, then the same record is given a two-byte table and derived again,
// which must take the old tables away.
TEST_F(RecordTest, SingleByteTablesAndSlots) {
  zm_locale* loc = make_sb_locale();
  EXPECT_EQ(loc->single_byte, 1);
  ASSERT_NE(loc->sb_upper, nullptr);
  EXPECT_EQ(loc->sb_upper['a'], 'A');
  // A letter already in the wanted case maps to itself through its pair, while '1' below has no
  // pair and falls back to the byte.
  EXPECT_EQ(loc->sb_upper['A'], 'A');
  EXPECT_EQ(loc->sb_lower['Q'], 'q');
  EXPECT_EQ(loc->sb_lower['1'], '1');
  EXPECT_EQ(loc->sb_class['a'], 2);
  EXPECT_EQ(loc->sb_class['A'], 1);
  EXPECT_EQ(loc->sb_class['1'], 0);
  EXPECT_EQ(loc->mbstowcs_fn, &__zm_is_mbstowcs);
  EXPECT_EQ(loc->nmbstowcs_fn, &__qvn_zm_is_mbfstowcfs);
  EXPECT_EQ(loc->error, 0);

  // A two-byte code set: no single-byte tables, the multibyte conversions.
  zm_table_free(loc->ctype_table);
  // One character of two bytes is enough to raise the maximum length to 2 and end the single-byte
  // treatment.
  loc->ctype_table = zmfix::table_from({{std::string(1, '\0'), 0}, {"a", 1}, {"\x81\x41", 2}});
  ASSERT_EQ(zm_locale_derive(loc), 0);
  EXPECT_EQ(loc->single_byte, 0);
  EXPECT_EQ(loc->sb_upper, nullptr);
  EXPECT_EQ(loc->sb_lower, nullptr);
  EXPECT_EQ(loc->sb_class, nullptr);
  EXPECT_EQ(loc->mbstowcs_fn, &__zm_im_mbstowcs);
  EXPECT_EQ(_zm_mb_loc_max(loc), 2);
  EXPECT_EQ(_zm_mb_loc_min(loc), 1);
  zm_wchar w[4];
  // Three bytes give two wide characters, and the terminator is not counted. The two-byte
  // character becomes 0x8141, first byte high.
  EXPECT_EQ(loc->mbstowcs_fn(loc, w, reinterpret_cast<const unsigned char*>("a\x81\x41\0\0\0"), 4),
            2);
  EXPECT_EQ(w[1], 0x8141u);
  zm_locale_free(loc);
}

// Rows give the record's fields and the expected choice. The row with 3 expansions and 1
// contraction has two features at once and falls to the general functions; the last two show kind
// 2 winning for single-byte and multibyte records alike.
TEST_F(RecordTest, CollationSlotChoice) {
  struct Case {
    int32_t single_byte, expansions, contractions, levels, kind;
    int32_t flags[3];
    zm_coll_choice choice;
  } cases[] = {
      {1, 1, 0, 2, 0, {1, 1}, ZM_COLL_SB_EXP},  {1, 0, 2, 2, 0, {1, 1}, ZM_COLL_SB_ELEM},
      {1, 0, 0, 2, 0, {1, 2}, ZM_COLL_SB_BACK}, {1, 0, 0, 0, 0, {}, ZM_COLL_SB_BACK},
      {1, 0, 0, 1, 0, {2, 2}, ZM_COLL_SB_BACK},  // only the first coll_levels count
      {1, 0, 0, 1, 0, {1, 2}, ZM_COLL_SB_BACK}, {1, 3, 1, 1, 0, {1}, ZM_COLL_GENERAL},
      {1, 1, 0, 2, 0, {1, 2}, ZM_COLL_GENERAL}, {1, 0, 1, 2, 0, {2, 1}, ZM_COLL_GENERAL},
      {0, 0, 0, 0, 0, {}, ZM_COLL_GENERAL},     {0, 1, 0, 1, 0, {1}, ZM_COLL_GENERAL},
      {0, 1, 1, 3, 2, {2, 2, 2}, ZM_COLL_THAI}, {1, 0, 0, 0, 2, {}, ZM_COLL_THAI},
  };
  for (const Case& c : cases) {
    // A zeroed record on the stack is enough, because the choice reads plain numbers and follows
    // no pointers. Nothing is allocated, so nothing is freed.
    zm_locale loc{};
    loc.single_byte = c.single_byte;
    loc.coll_expansion_count = c.expansions;
    loc.coll_contraction_count = c.contractions;
    loc.coll_levels = c.levels;
    loc.coll_kind = c.kind;
    for (int i = 0; i < 3; ++i) loc.coll_level_flags[i] = c.flags[i];
    EXPECT_EQ(zm_locale_coll_choice(&loc), c.choice)
        << c.single_byte << c.expansions << c.contractions << c.levels << c.kind;
  }
}

// The record's CTYPE is 8859-1. "819" and "latin-1" are other names for the same code set and
// pass, while a different set gives error 12.
TEST_F(RecordTest, CodeSetCheck) {
  struct Case {
    int32_t category;
    const char* codeset;
    int32_t error;
  } cases[] = {
      {ZM_LC_NUMERIC, "utf8", 12},   {ZM_LC_COLLATE, "sjis", 12},
      {ZM_LC_TIME, "UTF8", 12},      {ZM_LC_MONETARY, "819", 0},
      {ZM_LC_NUMERIC, "latin-1", 0}, {ZM_LC_MESSAGES, "utf8", 0},  // MESSAGES is not compared
      {ZM_LC_NUMERIC, "", 0},  // a null category has nothing to compare
  };
  for (const Case& c : cases) {
    zm_locale* loc = make_sb_locale();
    snprintf(loc->codeset_name[c.category - ZM_LC_CTYPE], ZM_CODESET_NAME_SIZE, "%s", c.codeset);
    // Derivation does not reset the error, so it is cleared here to make sure that a value found
    // below comes from this call.
    loc->error = 0;
    // The result is 0 even in the rows with a mismatch, which shows up in the error field alone.
    EXPECT_EQ(zm_locale_derive(loc), 0);
    EXPECT_EQ(loc->error, c.error) << c.codeset;
    zm_locale_free(loc);
  }
}

TEST_F(RecordTest, LconvFollowsTheRecord) {
  zm_locale* loc = make_sb_locale();
  const zm_lconv* l = _zm_localeconv(loc);
  // The structure is part of the record, so l stays valid through the second post-load step below
  // and shows the new values.
  EXPECT_EQ(l, &loc->lconv);
  EXPECT_EQ(str(l->decimal_point), ".");
  // Equal text at a different address: lconv holds its own copies, which is what lets a sharing
  // record free them.
  EXPECT_NE(l->decimal_point, loc->decimal_point);
  EXPECT_EQ(wstr(l->w_thousands_sep), U",");
  // The leading count is dropped, so {1, 3} in the record becomes the one-byte string 3.
  EXPECT_STREQ(l->grouping, "\x03");
  EXPECT_EQ(str(l->int_curr_symbol), "USD ");
  EXPECT_EQ(wstr(l->w_currency_symbol), U"$");
  EXPECT_EQ(l->frac_digits, 2);
  EXPECT_EQ(l->p_cs_precedes, 1);
  // INT_MAX in the record turns into 127 here, the unset value that fits a char.
  EXPECT_EQ(l->int_frac_digits, 127);
  EXPECT_EQ(l->n_sign_posn, 127);
  EXPECT_EQ(l->mon_grouping, nullptr);  // count 0

  // A string of 256 bytes or more gets no copy; grouping sizes stay bytes.
  zm_free(loc->thousands_sep);
  loc->thousands_sep = mbs(std::string(256, 'x').c_str());
  // Now two sizes: the 3 left from before and 1000, which does not fit and is cut to 127, or 0x7f.
  loc->grouping[0] = 2;
  loc->grouping[2] = 1000;
  ASSERT_EQ(zm_numeric_post_load(loc), 1);
  EXPECT_EQ(l->thousands_sep, nullptr);
  EXPECT_EQ(l->w_thousands_sep, nullptr);
  EXPECT_STREQ(l->grouping, "\x03\x7f");
  // The over-long separator affects its own lconv entry and does not stop the other strings from
  // being converted.
  EXPECT_EQ(wstr(loc->w_decimal_point), U".");
  zm_locale_free(loc);
}

// Runs the steps against three states of the CTYPE table: empty, missing and multibyte. They give
// 0, -1 and -1, so a caller can tell "nothing to convert with" from a real failure.
TEST_F(RecordTest, PostLoadSteps) {
  zm_locale* loc = make_sb_locale();
  EXPECT_EQ(wstr(loc->w_msg_str[0]), U"y");
  EXPECT_EQ(wstr(loc->w_negative_sign), U"-");
  EXPECT_EQ(wstr(loc->w_positive_sign), U"");

  // No CTYPE data: error 57, result 0.
  zm_table* ctype = loc->ctype_table;
  uint16_t def = 0;
  loc->ctype_table = zm_table_create(2, 0, &def);
  loc->error = 0;
  EXPECT_EQ(zm_numeric_post_load(loc), 0);
  EXPECT_EQ(loc->error, 57);
  zm_table_free(loc->ctype_table);

  // No CTYPE table at all fails.
  loc->ctype_table = nullptr;
  EXPECT_EQ(zm_messages_post_load(loc), -1);

  // A string that is no text of a multibyte code set fails the step.
  loc->ctype_table = zmfix::table_from({{std::string(1, '\0'), 0}, {"a", 1}, {"\x81\x41", 2}});
  zm_free(loc->msg_str[0]);
  // The first string is valid and the second is not, as the table has no character made of 0x81
  // and 0x20. The first keeps its new wide form, while the failing one ends up null.
  loc->msg_str[0] = mbs_bytes("a\x81\x41");
  zm_free(loc->msg_str[1]);
  loc->msg_str[1] = mbs_bytes("\x81\x20");
  loc->error = 0;
  EXPECT_EQ(zm_messages_post_load(loc), -1);
  EXPECT_EQ(loc->error, 1);
  EXPECT_EQ(loc->w_msg_str[1], nullptr);
  EXPECT_EQ(wstr(loc->w_msg_str[0]), (std::u32string{U'a', char32_t(0x8141)}));
  // The temporary table is freed before the saved one goes back; otherwise it would leak.
  zm_table_free(loc->ctype_table);
  loc->ctype_table = ctype;
  zm_locale_free(loc);
}

// Every refused copy must leave the destination byte for byte as it was. The rows cover one
// category and all of them, with a gap in the source, a name already in the destination, or both.
TEST_F(RecordTest, CopyByCategoryChecksBeforeChanging) {
  struct Case {
    int32_t category;
    int32_t src_missing;  // a category the source lacks, 0 none
    int32_t dst_has;      // a category the destination already has, 0 none
    int32_t result, error;
  } cases[] = {
      {ZM_LC_ALL, 0, 0, 0, 0},
      {ZM_LC_ALL, 0, ZM_LC_MESSAGES, -1, 19},
      {ZM_LC_ALL, 0, ZM_LC_CTYPE, -1, 19},
      {ZM_LC_ALL, ZM_LC_TIME, 0, -1, 18},
      {ZM_LC_ALL, ZM_LC_MESSAGES, ZM_LC_CTYPE, -1, 19},  // CTYPE is checked first
      {ZM_LC_ALL, ZM_LC_CTYPE, ZM_LC_MESSAGES, -1, 18},
      {ZM_LC_NUMERIC, 0, ZM_LC_TIME, 0, 0},
      {ZM_LC_NUMERIC, ZM_LC_TIME, 0, 0, 0},
      {ZM_LC_NUMERIC, ZM_LC_NUMERIC, 0, -1, 18},
      {ZM_LC_NUMERIC, 0, ZM_LC_NUMERIC, -1, 19},
      {ZM_LC_NUMERIC, ZM_LC_NUMERIC, ZM_LC_NUMERIC, -1, 18},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.category << " " << c.src_missing << " " << c.dst_has);
    zm_locale* src = make_sb_locale();
    // Dropping one of the two names is enough to make the source category count as not loaded; its
    // data stays and is freed with the source.
    if (c.src_missing) src->locale_name[c.src_missing - ZM_LC_CTYPE][0] = '\0';
    zm_locale* dst = nullptr;
    ASSERT_EQ(_zm_create_null_locale_4(&dst), 0);
    // Only the names are set, so the destination counts as in use although it holds just the null
    // category.
    if (c.dst_has) set_names(dst, c.dst_has, "8859-1");
    // A snapshot of the raw record, pointers included.
    std::vector<char> before(reinterpret_cast<char*>(dst), reinterpret_cast<char*>(dst + 1));
    EXPECT_EQ(_zm_copy_cat(dst, src, c.category), c.result);
    EXPECT_EQ(dst->error, c.error);
    if (c.result != 0) {
      // The error code is the one permitted difference, so it is reset before the comparison.
      dst->error = 0;
      EXPECT_EQ(memcmp(before.data(), dst, sizeof *dst), 0) << "destination changed";
      if (c.dst_has) dst->locale_name[c.dst_has - ZM_LC_CTYPE][0] = '\0';
      // Nothing was shared after a refusal, so the destination still owns all it holds and takes
      // the full free.
      zm_locale_free(dst);
    } else if (c.category == ZM_LC_NUMERIC) {
      // The string itself is shared with the source, but the lconv version is the destination's
      // own.
      EXPECT_EQ(dst->decimal_point, src->decimal_point);
      EXPECT_NE(dst->lconv.decimal_point, src->lconv.decimal_point);
      EXPECT_EQ(str(dst->lconv.decimal_point), ".");
      // NUMERIC alone was shared: free the rest of the record as its own.
      for (int32_t cat : {ZM_LC_CTYPE, ZM_LC_COLLATE, ZM_LC_MONETARY, ZM_LC_TIME, ZM_LC_MESSAGES})
        _zm_free_category(dst, cat);
      zm_locale_free_sharing(dst);
    } else {
      zm_locale_free_sharing(dst);
    }
    zm_locale_free(src);
  }
}

// Equal pointers prove sharing, unequal ones with equal content prove ownership. A wrong result
// either way would mean a double free or a leak on release.
TEST_F(RecordTest, CopyOfAllSharesDataAndOwnsDerivedData) {
  zm_locale* src = make_sb_locale();
  zm_locale* dst = nullptr;
  ASSERT_EQ(_zm_create_null_locale_4(&dst), 0);
  ASSERT_EQ(_zm_copy_cat(dst, src, ZM_LC_ALL), 0);
  EXPECT_EQ(dst->ctype_table, src->ctype_table);
  EXPECT_EQ(dst->case_pairs, src->case_pairs);
  EXPECT_EQ(dst->mon, src->mon);
  EXPECT_EQ(dst->currency_symbol, src->currency_symbol);
  EXPECT_EQ(dst->msg_str[2], src->msg_str[2]);
  EXPECT_NE(dst->sb_upper, src->sb_upper);
  // Built for the copy by zm_locale_derive from the shared case pairs.
  EXPECT_EQ(dst->sb_upper['z'], 'Z');
  EXPECT_STREQ(dst->locale_name[4], kName.c_str());
  EXPECT_STREQ(dst->codeset_name[0], "8859-1");
  EXPECT_EQ(dst->w_locale_name[0][0], zm_wchar('e'));
  // The era records are the copy's own, equal to the source's.
  ASSERT_EQ(dst->era_count, 1);
  ASSERT_NE(dst->eras, nullptr);
  EXPECT_NE(dst->eras, src->eras);
  EXPECT_EQ(dst->eras[0].start_year, 1989);
  EXPECT_EQ(str(dst->eras[0].era_name), "Name");
  EXPECT_NE(dst->eras[0].era_name, src->eras[0].era_name);
  EXPECT_EQ(wstr(dst->eras[0].w_era_format), U"%EC%Ey");
  // Item 26 is the twelfth month, read through the shared array, so queries work on a copy as on
  // the original.
  EXPECT_EQ(str(_zm_nl_langinfo(dst, 26)), "month12");
  zm_locale_free_sharing(dst);
  zm_locale_free(src);
}

// Lets the k-th allocation of the copy fail, wherever it falls: in the eras, the lconv strings or
// the derived tables. Whatever point is reached, releasing both records must leave no live block.
TEST_F(RecordTest, CopyOutOfMemoryLeaksNothing) {
  for (long k = 1;; ++k) {
    alloc_counter::install();
    zm_locale* src = make_sb_locale();
    zm_locale* dst = nullptr;
    ASSERT_EQ(_zm_create_null_locale_4(&dst), 0);
    // Counts from the allocations made so far, so that building the two records is not disturbed.
    alloc_counter::fail_at = alloc_counter::allocations + k;
    int32_t result = _zm_copy_cat(dst, src, ZM_LC_ALL);
    // Switched off at once, or the next calls could run into the failure as well.
    alloc_counter::fail_at = -1;
    if (result != 0) {
      EXPECT_EQ(dst->error, 3) << k;
    }
    // Looks at one early lconv string, one late one and the class table, as a sign that the copy
    // was not cut short.
    bool lconv_complete = dst->lconv.decimal_point != nullptr &&
                          dst->lconv.w_negative_sign != nullptr && dst->sb_class != nullptr;
    // Categories not yet shared still own their empty tables.
    for (int32_t c = ZM_LC_CTYPE; c <= ZM_LC_MESSAGES; ++c)
      if (dst->locale_name[c - ZM_LC_CTYPE][0] == '\0') _zm_free_category(dst, c);
    zm_locale_free_sharing(dst);
    zm_locale_free(src);
    EXPECT_TRUE(alloc_counter::live.empty()) << k;
    // A result of 0 does not end the loop by itself: the copy has to be complete and k beyond 40.
    // The limit of 200 below stops the loop if that is not reached.
    if (result == 0 && lconv_complete && dst != nullptr) {
      if (k > 40) break;
    }
    if (k > 200) break;
  }
}

// Month items start at 15, so 26 is index 11, the twelfth name. Short names start at 35, and as
// the record has three of them, 38 is one too far and gives error 9. Strings that are unset and
// items that are unknown give null without an error.
TEST_F(RecordTest, LanginfoItems) {
  zm_locale* loc = make_sb_locale();
  struct Case {
    int32_t item;
    const char* mb;  // null: no result
    int32_t error;
  } cases[] = {
      {15, "month1", 0}, {26, "month12", 0}, {27, nullptr, 9},     {34, nullptr, 9},
      {35, "m1", 0},     {37, "m3", 0},      {38, nullptr, 9},     {1, "day1", 0},
      {7, "day7", 0},    {8, nullptr, 0},    {55, ".", 0},         {56, ",", 0},
      {57, "Y", 0},      {58, "n", 0},       {71, "y", 0},         {72, "N", 0},
      {59, "$", 0},      {60, "8859-1", 0},  {61, "%m/%d/%iY", 0}, {64, "AM", 0},
      {65, nullptr, 0},  {66, nullptr, 0},   {70, nullptr, 0},     {73, "gregorian\n", 0},
      {74, nullptr, 0},  {-1, nullptr, 0},   {1000, nullptr, 0},
  };
  for (const Case& c : cases) {
    loc->error = 0;
    const unsigned char* v = _zm_nl_langinfo(loc, c.item);
    // Both sides turn null into the same text, so a row without a result compares like the others.
    EXPECT_EQ(v == nullptr ? std::string("(none)") : str(v), c.mb ? c.mb : "(none)") << c.item;
    EXPECT_EQ(loc->error, c.error) << c.item;
  }
  EXPECT_EQ(wstr(_zm_wc_nl_langinfo(loc, 26)), U"month12");
  EXPECT_EQ(wstr(_zm_wc_nl_langinfo(loc, 73)), U"gregorian\n");
  EXPECT_EQ(wstr(_zm_wc_nl_langinfo(loc, 55)), U".");
  EXPECT_EQ(wstr(_zm_wc_nl_langinfo(loc, 60)), U"8859-1");
  loc->error = 0;
  EXPECT_EQ(_zm_wc_nl_langinfo(loc, 34), nullptr);
  EXPECT_EQ(loc->error, 9);
  // The calendar text follows the number in the record; 9 has no name and gives null.
  loc->calendar = 3;
  EXPECT_EQ(str(_zm_nl_langinfo(loc, 73)), "islamic\n");
  loc->calendar = 9;
  EXPECT_EQ(_zm_nl_langinfo(loc, 73), nullptr);
  EXPECT_EQ(_zm_mb_loc_max(loc), 1);
  EXPECT_EQ(_zm_mb_loc_min(loc), 1);
  zm_locale_free(loc);
}

// Needs neither a record nor the registry, hence a plain test outside the fixture.
TEST(VersionTest, Strings) {
  EXPECT_STREQ(_zm_version(), "zmslib-3.07.TC2");
  EXPECT_STREQ(_zm_lc_version(), "11");
  EXPECT_STREQ(_zm_cm_version(), "3");
  EXPECT_STREQ(_zm_cv_version(), "9");
}
