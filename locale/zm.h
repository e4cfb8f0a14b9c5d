// The locale library: locale records, byte tables, data-file search, the
// code-set registry, locale specifiers, information queries, locale objects
// (setting, sharing and releasing locales), time records and calendars.
//
// Every call that can fail stores a small positive error number in the 32-bit
// word that the errno hook gives for the object passed to it (by default the
// object's first word) and returns -1, null or 0xE000.
//
// The library is single-threaded: its process-wide state (hooks, registry
// cache, log flags) is unguarded; hosts set it up once at start-up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

extern "C" {

typedef uint32_t zm_wchar;

// --- Error numbers -----------------------------------------------------------
// Stored in the error word of the object a call was given (locales,
// conversion objects, tables, error slots).

enum zm_error_number {
  ZM_E_NONE = 0,
  ZM_E_ILSEQ = 1,           // not a character of the code set, or not convertible
  ZM_E_NULL = 2,            // a required pointer is null
  ZM_E_NOMEM = 3,           // out of memory
  ZM_E_NEGATIVE = 4,        // negative count or index
  ZM_E_AT_START = 5,        // a position at or before the start position
  ZM_E_OVERFLOW = 6,        // a number outside its type's range
  ZM_E_CUT = 7,             // a character cut by a length or limit; text not of its form
  ZM_E_NOFILE = 8,          // a file not found, or not of its kind
  ZM_E_BADARG = 9,          // an argument outside its range
  ZM_E_BADFILE = 11,        // a data file's contents cannot be read
  ZM_E_CODESETS = 12,       // the code sets of the categories differ
  ZM_E_IO = 13,             // the stream reports an error, or a write failed
  ZM_E_FULL = 14,           // the output does not fit
  ZM_E_NOFORMAT = 15,       // a null format
  ZM_E_EOF = 16,            // the end of the input
  ZM_E_READ = 17,           // a read failed
  ZM_E_UNLOADED = 18,       // the source's category is not loaded
  ZM_E_ALREADY_SET = 19,    // the target's category is set already
  ZM_E_MON_DIRECTIVE = 20,  // a monetary conversion other than i or n
  ZM_E_TABLE = 21,          // a byte table beyond the limits of its kind
  ZM_E_DIRECTIVE = 22,      // an unknown conversion or modifier of a format
  // Time fields outside their ranges.
  ZM_E_FRACTION = 23,
  ZM_E_SECOND = 24,
  ZM_E_MINUTE = 25,
  ZM_E_HOUR = 26,
  ZM_E_MDAY = 27,
  ZM_E_WEEKDAY = 28,
  ZM_E_YDAY = 29,
  ZM_E_MONTH = 30,
  ZM_E_YEAR = 31,
  // Time fields that cannot be read (or, for a year, written).
  ZM_E_NO_FRACTION = 33,
  ZM_E_NO_SECOND = 34,
  ZM_E_NO_MINUTE = 35,
  ZM_E_NO_HOUR = 36,
  ZM_E_NO_MDAY = 37,
  ZM_E_NO_WEEKDAY = 38,
  ZM_E_NO_MONTH = 40,
  ZM_E_NO_YEAR = 41,
  ZM_E_ERA = 42,           // no era name, era format or era that fits
  ZM_E_PREFIX = 45,        // a directive prefix of a bad form
  ZM_E_LITERAL = 46,       // the input does not match the format's text
  ZM_E_NO_POINT = 47,      // %iF without its point
  ZM_E_MONTH_NAME = 48,    // no month name
  ZM_E_ERA_TEXT = 49,      // an era description of a bad form
  ZM_E_VERSION = 51,       // a data file of another compiler version
  ZM_E_CATEGORY = 55,      // a category failed to load without an error of its own
  ZM_E_LENGTHS = 56,       // one length -1 and the other not
  ZM_E_NO_CHARS = 57,      // a character table without characters
  ZM_E_FILE_CODESET = 58,  // a file of another code set than the locale's
};

// --- Replaceable OS hooks ----------------------------------------------------

enum {
  ZM_EXT_GETENV = 0,
  ZM_EXT_ERRNO = 1,
  ZM_EXT_FCLOSE = 2,
  ZM_EXT_FEOF = 3,
  ZM_EXT_FERROR = 4,
  ZM_EXT_FGETC = 5,
  ZM_EXT_FGETS = 6,
  ZM_EXT_FOPEN = 7,
  ZM_EXT_FREE = 8,
  ZM_EXT_FSEEK = 9,
  ZM_EXT_FTELL = 10,
  ZM_EXT_FWRITE = 11,
  ZM_EXT_GETC = 12,
  ZM_EXT_MALLOC = 13,
  ZM_EXT_UNGETC = 14,
  ZM_EXT_PUTENV = 15,
  ZM_EXT_CURRDATE = 16,
  ZM_EXT_CURRTIME = 17,
  ZM_EXT_SLOTS = 18,
};

typedef struct zm_ext_date {
  int16_t month;  // 1 to 12
  int16_t day;
  int16_t year;  // four digits
} zm_ext_date;

// The shape of zm_tm: fraction, the nine broken-down fields in the standard
// library's order, and two further fields.
typedef struct zm_ext_time {
  int32_t fraction;
  int32_t sec, min, hour, mday, mon, year, wday, yday, isdst;
  int32_t extra1, extra2;
} zm_ext_time;

typedef void (*zm_extfunc)(void);

typedef struct zm_extfunc_table {
  zm_extfunc slot[ZM_EXT_SLOTS];
  int32_t installed;
} zm_extfunc_table;

int32_t _zm_setextfunc(void* error_slot, int32_t slot, zm_extfunc fn);

// Dispatchers.
char* __zm_ext_getenv(const char* name);
int32_t* __zm_ext_errno(void* object);
int __zm_ext_fclose(FILE* f);
int __zm_ext_feof(FILE* f);
int __zm_ext_ferror(FILE* f);
int __zm_ext_fgetc(FILE* f);
char* __zm_ext_fgets(char* buf, int size, FILE* f);
FILE* __zm_ext_fopen(const char* path, const char* mode);
void __zm_ext_free(void* p);
int __zm_ext_fseek(FILE* f, long offset, int whence);
long __zm_ext_ftell(FILE* f);
size_t __zm_ext_fwrite(const void* p, size_t size, size_t n, FILE* f);
int __zm_ext_getc(FILE* f);
void* __zm_ext_malloc(size_t size);
int __zm_ext_ungetc(int c, FILE* f);
int __zm_ext_putenv(char* text);
int __zm_ext_currdate(zm_ext_date* d);
int __zm_ext_currtime(zm_ext_time* t);

// Defaults.
char* _zm_ext_getenv(const char* name);
int32_t* _zm_ext_errno(void* object);
int _zm_ext_fclose(FILE* f);
int _zm_ext_feof(FILE* f);
int _zm_ext_ferror(FILE* f);
int _zm_ext_fgetc(FILE* f);
char* _zm_ext_fgets(char* buf, int size, FILE* f);
FILE* _zm_ext_fopen(const char* path, const char* mode);
void _zm_ext_free(void* p);
int _zm_ext_fseek(FILE* f, long offset, int whence);
long _zm_ext_ftell(FILE* f);
size_t _zm_ext_fwrite(const void* p, size_t size, size_t n, FILE* f);
int _zm_ext_getc(FILE* f);
void* _zm_ext_malloc(size_t size);
int _zm_ext_ungetc(int c, FILE* f);
int _zm_ext_putenv(char* text);
int _zm_ext_currdate(zm_ext_date* d);
int _zm_ext_currtime(zm_ext_time* t);

// Frees a string the library returned.
void _zm_destroystring(void* s);

// --- Multi-level byte tables -------------------------------------------------

enum {
  ZM_KIND_DESCEND = 1,  // the byte continues the character in a child node
  ZM_KIND_END = 4,      // the byte ends a valid character
};

enum {
  ZM_TABLE_CREATED = 1,
  ZM_TABLE_SHARED = 2,  // nodes point into shared kind arrays and element blocks
};

typedef struct zm_table_node {
  int32_t descend_count;
  int32_t shared_kind_index;   // -1 when the node owns its kind array
  int32_t shared_block_index;  // -1 when the node owns its element block
  uint8_t* kinds;              // 256 kind bytes; null: every byte invalid
  uint8_t* child_index;        // 256 indexes into children
  uint8_t* elements;           // element block; null: every entry is the default
  struct zm_table_node** children;
} zm_table_node;

typedef struct zm_table {
  int32_t element_size;
  int32_t max_len;
  int32_t min_len;
  int32_t flags;
  int32_t block_count;
  int32_t kind_array_count;
  int32_t child_array_count;
  int32_t error;
  zm_table_node* root;
  uint8_t* default_element;
  int32_t shift;
  uint8_t** shared_kinds;
  uint8_t** shared_blocks;
  int32_t* shared_descend_counts;
} zm_table;

// --- Time names ----------------------------------------------------------------

typedef struct zm_era {
  int32_t direction;  // 1 for "+", -1 for "-"
  int32_t offset;
  int32_t start_day, start_month, start_year;
  int32_t end_day, end_month, end_year;
  int32_t end_kind;  // 0 a date, 1 open towards the future, -1 towards the past
  unsigned char* era_name;
  unsigned char* era_name2;
  unsigned char* era_format;
  zm_wchar* w_era_format;
} zm_era;

typedef struct zm_trie_node {
  zm_wchar ch;
  int32_t index;
  int32_t terminal;
  struct zm_trie_node* child;
  struct zm_trie_node* sibling;
} zm_trie_node;

// --- Locale record -------------------------------------------------------------

enum {
  ZM_LC_ALL = 1,
  ZM_LC_CTYPE = 2,
  ZM_LC_COLLATE = 3,
  ZM_LC_NUMERIC = 4,
  ZM_LC_MONETARY = 5,
  ZM_LC_TIME = 6,
  ZM_LC_MESSAGES = 7,
};

enum { ZM_CS_FAILURE = 0xE000 };

struct zm_locale;

typedef int (*zm_coll_fn)(struct zm_locale* loc, const unsigned char* s1, const unsigned char* s2);
typedef int (*zm_ncoll_fn)(struct zm_locale* loc, const unsigned char* s1, int32_t len1,
                           const unsigned char* s2, int32_t len2);
typedef int32_t (*zm_xfrm_fn)(struct zm_locale* loc, unsigned char* dst, const unsigned char* src,
                              int32_t max);
typedef int32_t (*zm_mbstowcs_fn)(struct zm_locale* loc, zm_wchar* wdst, const unsigned char* s,
                                  int32_t max);
typedef int32_t (*zm_nmbstowcs_fn)(struct zm_locale* loc, zm_wchar* wdst, const unsigned char* s,
                                   int32_t n, int32_t max);

typedef struct zm_class_name {
  int32_t bit;  // mask is 2048 << (bit % 32)
  char* name;
} zm_class_name;

typedef struct zm_case_pair {
  zm_wchar upper;
  zm_wchar lower;
} zm_case_pair;

typedef struct zm_coll_expansion {
  int32_t count;
  zm_wchar* chars;
} zm_coll_expansion;

typedef struct zm_coll_contraction {
  int32_t count;
  zm_wchar* chars;
  int32_t weight_index;
} zm_coll_contraction;

typedef struct zm_coll_equivalent {
  unsigned char* member;
  unsigned char* representative;
} zm_coll_equivalent;

typedef struct zm_lconv {
  unsigned char* decimal_point;
  zm_wchar* w_decimal_point;
  unsigned char* thousands_sep;
  zm_wchar* w_thousands_sep;
  char* grouping;
  unsigned char* int_curr_symbol;
  zm_wchar* w_int_curr_symbol;
  unsigned char* currency_symbol;
  zm_wchar* w_currency_symbol;
  unsigned char* mon_decimal_point;
  zm_wchar* w_mon_decimal_point;
  unsigned char* mon_thousands_sep;
  zm_wchar* w_mon_thousands_sep;
  char* mon_grouping;
  unsigned char* positive_sign;
  zm_wchar* w_positive_sign;
  unsigned char* negative_sign;
  zm_wchar* w_negative_sign;
  unsigned char* num_positive_sign;
  zm_wchar* w_num_positive_sign;
  unsigned char* num_negative_sign;
  zm_wchar* w_num_negative_sign;
  signed char int_frac_digits;
  signed char frac_digits;
  signed char p_cs_precedes;
  signed char p_sep_by_space;
  signed char n_cs_precedes;
  signed char n_sep_by_space;
  signed char p_sign_posn;
  signed char n_sign_posn;
} zm_lconv;

enum {
  ZM_CODESET_NAME_SIZE = 21,
  ZM_LOCALE_NAME_SIZE = 32,
  ZM_CATEGORY_COUNT = 6,  // categories 2 to 7
  ZM_COLL_LEVELS = 8,
  ZM_GROUPING_SIZE = 16,
};

typedef struct zm_locale {
  int32_t error;

  zm_coll_fn coll_fn;
  zm_ncoll_fn ncoll_fn;
  zm_xfrm_fn xfrm_fn;
  zm_mbstowcs_fn mbstowcs_fn;
  zm_nmbstowcs_fn nmbstowcs_fn;

  double case_expansion;
  double coll_expansion;

  unsigned char* sb_upper;
  unsigned char* sb_lower;
  uint16_t* sb_class;
  int32_t single_byte;
  int32_t code_point_coll;

  unsigned char** coll_ignorables;
  zm_coll_equivalent* coll_equivalents;

  // CTYPE
  zm_table* ctype_table;
  int32_t class_count;
  zm_class_name* class_names;
  zm_table* case_table;
  zm_case_pair* case_pairs;

  // COLLATE
  zm_table* coll_table;
  int32_t coll_levels;
  int32_t coll_max_index;
  int32_t coll_expansion_count;
  int32_t coll_contraction_count;
  int32_t coll_max_weight;
  int32_t coll_level_flags[ZM_COLL_LEVELS];
  uint16_t* coll_weights[ZM_COLL_LEVELS];
  zm_coll_expansion* coll_expansions;
  zm_coll_contraction* coll_contractions;
  int32_t coll_code_point;
  zm_coll_expansion** coll_sb_expansions[ZM_COLL_LEVELS];
  int32_t* coll_contraction_starts;
  int32_t coll_kind;

  // NUMERIC and MONETARY
  unsigned char* decimal_point;
  zm_wchar* w_decimal_point;
  unsigned char* thousands_sep;
  zm_wchar* w_thousands_sep;
  int32_t grouping[ZM_GROUPING_SIZE];
  unsigned char* int_curr_symbol;
  zm_wchar* w_int_curr_symbol;
  unsigned char* currency_symbol;
  zm_wchar* w_currency_symbol;
  unsigned char* mon_decimal_point;
  zm_wchar* w_mon_decimal_point;
  unsigned char* mon_thousands_sep;
  zm_wchar* w_mon_thousands_sep;
  int32_t mon_grouping[ZM_GROUPING_SIZE];
  unsigned char* positive_sign;
  zm_wchar* w_positive_sign;
  unsigned char* negative_sign;
  zm_wchar* w_negative_sign;
  unsigned char* num_positive_sign;
  zm_wchar* w_num_positive_sign;
  unsigned char* num_negative_sign;
  zm_wchar* w_num_negative_sign;
  int32_t int_frac_digits;
  int32_t frac_digits;
  int32_t p_cs_precedes;
  int32_t p_sep_by_space;
  int32_t n_cs_precedes;
  int32_t n_sep_by_space;
  int32_t p_sign_posn;
  int32_t n_sign_posn;

  // MESSAGES: yesexpr, noexpr, yesstr, nostr
  unsigned char* msg_str[4];
  zm_wchar* w_msg_str[4];

  // TIME
  int32_t calendar;  // 1 gregorian, 2 hebrew, 3 islamic, 4 arabic, 0 none
  unsigned char* abday[7];
  zm_wchar* w_abday[7];
  unsigned char* day[7];
  zm_wchar* w_day[7];
  unsigned char** abmon;
  zm_wchar** w_abmon;
  int32_t abmon_count;
  unsigned char** mon;
  zm_wchar** w_mon;
  int32_t mon_count;
  unsigned char* am_str;
  unsigned char* pm_str;
  zm_wchar* w_am_str;
  zm_wchar* w_pm_str;
  unsigned char** alt_digits;
  zm_wchar** w_alt_digits;
  int32_t alt_digit_count;
  zm_trie_node* abday_trie;
  zm_trie_node* day_trie;
  zm_trie_node* abmon_trie;
  zm_trie_node* mon_trie;
  zm_trie_node* era_name2_trie;
  zm_trie_node* era_name_trie;
  zm_trie_node* alt_digit_trie;
  zm_trie_node* ampm_trie;
  unsigned char* d_fmt;
  unsigned char* d_t_fmt;
  unsigned char* t_fmt;
  unsigned char* t_fmt_ampm;
  unsigned char* era_d_fmt;
  unsigned char* era_d_t_fmt;
  unsigned char* era_t_fmt;
  zm_wchar* w_d_fmt;
  zm_wchar* w_d_t_fmt;
  zm_wchar* w_t_fmt;
  zm_wchar* w_t_fmt_ampm;
  zm_wchar* w_era_d_fmt;
  zm_wchar* w_era_d_t_fmt;
  zm_wchar* w_era_t_fmt;
  unsigned char** era_strings;
  zm_era* eras;
  int32_t era_count;
  unsigned char* era_joined;
  zm_wchar* w_era_joined;
  unsigned char* alt_digits_joined;
  zm_wchar* w_alt_digits_joined;

  zm_lconv lconv;

  char codeset_name[ZM_CATEGORY_COUNT][ZM_CODESET_NAME_SIZE];
  zm_wchar w_codeset_name[ZM_CATEGORY_COUNT][ZM_CODESET_NAME_SIZE];
  char locale_name[ZM_CATEGORY_COUNT][ZM_LOCALE_NAME_SIZE];
  zm_wchar w_locale_name[ZM_CATEGORY_COUNT][ZM_LOCALE_NAME_SIZE];
} zm_locale;

int32_t _zm_create_null_locale_4(zm_locale** out);
void _zm_make_null_category(zm_locale* loc, int32_t category);
void _zm_free_category(zm_locale* loc, int32_t category);
int32_t _zm_copy_cat(zm_locale* dst, zm_locale* src, int32_t category);

// Multibyte to wide strings (the record's conversion slots).
int32_t __qvn_zm_is_mbfstowcfs(zm_locale* loc, zm_wchar* wdst, const unsigned char* s, int32_t n,
                               int32_t max);
int32_t __zm_is_mbstowcs(zm_locale* loc, zm_wchar* wdst, const unsigned char* s, int32_t max);
int32_t __qvn_zm_im_mbfstowcfs(zm_locale* loc, zm_wchar* wdst, const unsigned char* s, int32_t n,
                               int32_t max);
int32_t __zm_im_mbstowcs(zm_locale* loc, zm_wchar* wdst, const unsigned char* s, int32_t max);

// Collation routines the record's slots select (built with the collation code).
int __zm_is_mbscoll_exp(zm_locale* loc, const unsigned char* s1, const unsigned char* s2);
int __qvn_zm_is_mbfscoll_exp(zm_locale* loc, const unsigned char* s1, int32_t len1,
                             const unsigned char* s2, int32_t len2);
int __zm_is_mbscoll_elem(zm_locale* loc, const unsigned char* s1, const unsigned char* s2);
int __qvn_zm_is_mbfscoll_elem(zm_locale* loc, const unsigned char* s1, int32_t len1,
                              const unsigned char* s2, int32_t len2);
int __zm_is_mbscoll_back(zm_locale* loc, const unsigned char* s1, const unsigned char* s2);
int __qvn_zm_is_mbfscoll_back(zm_locale* loc, const unsigned char* s1, int32_t len1,
                              const unsigned char* s2, int32_t len2);
int __zm_im_mbscoll(zm_locale* loc, const unsigned char* s1, const unsigned char* s2);
int __qvn_zm_im_mbfscoll(zm_locale* loc, const unsigned char* s1, int32_t len1,
                         const unsigned char* s2, int32_t len2);
int __zm_thaismocoll(zm_locale* loc, const unsigned char* s1, const unsigned char* s2);
int __qvn_zm_thaismoncoll(zm_locale* loc, const unsigned char* s1, int32_t len1,
                          const unsigned char* s2, int32_t len2);
int32_t __zm_thaismoxfrm(zm_locale* loc, unsigned char* dst, const unsigned char* src, int32_t max);
int32_t _zm_full_mbsxfrm(zm_locale* loc, unsigned char* dst, const unsigned char* s, int32_t max);

// Multibyte form of a wide value of the record's code set (at most 4 bytes).
int32_t __zm_sl_wctomb(zm_locale* loc, unsigned char* out, zm_wchar wc);

// --- Setting, sharing and releasing locales ------------------------------------

int32_t _zm_createlocale_4(zm_locale** out);
int32_t _zm_createlocale2_4(zm_locale** out, const char* directory);
// The result string is freed with _zm_destroystring.
char* _zm_setlocale_4(zm_locale* loc, int32_t category, const char* spec);
int32_t _zm_lc_load(zm_locale** out, const char* spec, const char* registry, const char* directory);
void _zm_lc_unload(zm_locale* loc);
void _zm_free_nonshared_loc(zm_locale* loc);

// --- Time category: records, calendars, day numbers -----------------------------

typedef struct zm_tm {
  int32_t fraction;  // millionths of a second
  int32_t second, minute, hour, mday;
  int32_t month;  // from 0
  int32_t year;   // minus 1900
  int32_t wday, yday, isdst;
  int32_t extra1, extra2;
} zm_tm;

// zm_tm with the month-name index after the month.
typedef struct zm_caltm {
  int32_t fraction;
  int32_t second, minute, hour, mday, month, month_name, year, wday, yday, isdst;
  int32_t extra1, extra2;
} zm_caltm;

enum { ZM_NULL_DAYNUM = INT32_MIN };

int32_t _zm_cal_gregorian_to_local(zm_locale* loc, const zm_caltm* in, zm_caltm* out);
int32_t _zm_cal_local_to_gregorian(zm_locale* loc, const zm_caltm* in, zm_caltm* out);
int32_t _zm_alt_getcentury(zm_locale* loc, int32_t month, int32_t day, int32_t year, int mode);
int32_t _zm_getcentury(zm_locale* loc, int32_t month, int32_t day, int32_t year, int mode);
int32_t _zm_set_current_time(int32_t day, int32_t month, int32_t year);
int32_t _zm_reset_time(void);

// --- Information queries and versions ------------------------------------------

unsigned char* _zm_nl_langinfo(zm_locale* loc, int32_t item);
zm_wchar* _zm_wc_nl_langinfo(zm_locale* loc, int32_t item);
zm_lconv* _zm_localeconv(zm_locale* loc);
int32_t _zm_mb_loc_max(zm_locale* loc);
int32_t _zm_mb_loc_min(zm_locale* loc);
const char* _zm_version(void);
const char* _zm_lc_version(void);
const char* _zm_cm_version(void);
const char* _zm_cv_version(void);

// --- Code-set registry -----------------------------------------------------------

int32_t _zm_cs_name2cs_num(void* error_slot, const char* name, const char* registry);
int32_t _zm_cache_registry(void* error_slot, const char* registry);
int32_t _zm_free_registry_cache(void);

// --- Locale specifiers and file names ----------------------------------------------

int32_t _zm_lc_spec2lc_fname(void* error_slot, const char* spec, char* out, const char* registry,
                             const char* directory);
int32_t _zm_lc_spec2cs_num(void* error_slot, const char* spec, const char* registry);
int32_t _zm_lc_spec2msg_dname(void* error_slot, const char* spec, char* out, const char* registry,
                              const char* directory);
void _zm_cs_nums2cv_fname(void* error_slot, int32_t a, int32_t b, char* out, const char* directory);
int32_t __zm_lc_short_spec2lc_short_norm(void* error_slot, const char* spec, char* out,
                                         const char* registry);
int32_t _zm_lc_spec2lc_norm(void* error_slot, const char* spec, char* out, const char* registry);
int32_t _zm_lc_short2lc_long(void* error_slot, const char* spec, char* out, const char* registry);
int32_t _zm_is_lc_spec(void* error_slot, const char* spec);
int32_t _zm_lc_spec2lc_short(void* error_slot, const char* spec, char* out, const char* registry);
int32_t _zm_lc_spec2category(void* error_slot, const char* spec, int32_t category, char* out,
                             const char* registry);
int32_t _zm_lc_fname2lc_spec(void* error_slot, const char* text, char* out, const char* directory);
int32_t _zm_lc_pieces2lc_spec(void* error_slot, const char* ll_tt, const char* codeset,
                              const char* modifier, char* out);
int32_t _zm_lc_fname2lc_pieces(void* error_slot, const char* fname, char* ll_tt_out,
                               char* codeset_out, char* modifier_out);

// --- Multibyte and wide characters ---------------------------------------------

int32_t _zm_mbsterm(zm_locale* loc, unsigned char* dst);
int32_t _zm_ismbsterm(zm_locale* loc, const unsigned char* s);
int32_t _zm_full_mblen(zm_locale* loc, const unsigned char* s, int32_t n);
int32_t __qvn_zm_full_mblen(zm_locale* loc, const unsigned char* s, int32_t n);
const unsigned char* _zm_full_mbsnext(zm_locale* loc, const unsigned char* s);
const unsigned char* __qvn_zm_full_mbsnext(zm_locale* loc, const unsigned char* s, int32_t n);
const unsigned char* _zm_full_mbsprev(zm_locale* loc, const unsigned char* start,
                                      const unsigned char* pos);
int32_t __qvn_zm_full_mbtowc(zm_locale* loc, zm_wchar* wc_out, const unsigned char* s, int32_t n);
int32_t _zm_full_mbtowc(zm_locale* loc, zm_wchar* wc_out, const unsigned char* s, int32_t n);
int32_t _zm_full_wctomb(zm_locale* loc, unsigned char* dst, zm_wchar wc);
int32_t _zm_wclen(zm_locale* loc, zm_wchar wc);

int32_t _zm_mbsbytes(zm_locale* loc, const unsigned char* s);
int32_t __zm_im_mbslen(zm_locale* loc, const unsigned char* s);
int32_t __qvn_zm_im_mbfslen(zm_locale* loc, const unsigned char* s, int32_t n);
int32_t _zm_wcslen(const zm_wchar* ws);
int32_t _zm_wcsbytes(const zm_wchar* ws);

int32_t __qvn_zm_is_wcstombs(zm_locale* loc, unsigned char* dst, const zm_wchar* ws, int32_t n,
                             int32_t max);
int32_t __zm_is_wcstombs(zm_locale* loc, unsigned char* dst, const zm_wchar* ws, int32_t max);
int32_t __qvn_zm_full_wcstombs(zm_locale* loc, unsigned char* dst, const zm_wchar* ws, int32_t n,
                               int32_t max);
int32_t _zm_full_wcstombs(zm_locale* loc, unsigned char* dst, const zm_wchar* ws, int32_t max);

int32_t _zm_wcwidth(zm_locale* loc, zm_wchar wc);
int32_t _zm_mbwidth(zm_locale* loc, const unsigned char* s);
int32_t _zm_wcswidth(zm_locale* loc, const zm_wchar* ws, int32_t n);
int32_t _zm_mbswidth(zm_locale* loc, const unsigned char* s, int32_t n);
int32_t _zm_wcspwidth(zm_locale* loc, const zm_wchar* first, const zm_wchar* last);
int32_t _zm_mbspwidth(zm_locale* loc, const unsigned char* s, const unsigned char* end);

// Index past the last character yields null with error 7.
unsigned char* _zm_full_getmbsi(zm_locale* loc, unsigned char* s, int32_t i);
unsigned char* _zm_full_putmbsi(zm_locale* loc, unsigned char* s, int32_t i,
                                const unsigned char* c);

int32_t _zm_mbsntslen(zm_locale* loc, const unsigned char* s);
int32_t __qvn_zm_mbsntslen(zm_locale* loc, const unsigned char* s, int32_t n);
int32_t _zm_mbsntsbytes(zm_locale* loc, const unsigned char* s);
int32_t __qvn_zm_mbsntsbytes(zm_locale* loc, const unsigned char* s, int32_t n);
int32_t _zm_wcsntslen(zm_locale* loc, const zm_wchar* ws);
int32_t __qvn_zm_wcsntslen(zm_locale* loc, const zm_wchar* ws, int32_t n);
unsigned char* _zm_mbsntstrunc(zm_locale* loc, unsigned char* s);
void _zm_wcsntstrunc(zm_locale* loc, zm_wchar* ws);

// --- Character classes and case --------------------------------------------------

// Class masks of the standard classes (the single-byte table's bits, and what
// _zm_ctype gives for their names); a locale's own classes have masks from
// 2048 up.
enum {
  ZM_CLASS_UPPER = 1,
  ZM_CLASS_LOWER = 2,
  ZM_CLASS_ALPHA = 4,
  ZM_CLASS_DIGIT = 8,
  ZM_CLASS_SPACE = 16,
  ZM_CLASS_CNTRL = 32,
  ZM_CLASS_PUNCT = 64,
  ZM_CLASS_GRAPH = 128,
  ZM_CLASS_PRINT = 256,
  ZM_CLASS_XDIGIT = 512,
  ZM_CLASS_BLANK = 1024,
  ZM_CLASS_ALNUM = ZM_CLASS_ALPHA | ZM_CLASS_DIGIT,
};

int32_t _zm_ctype(zm_locale* loc, const char* name);
int32_t __zm_im_iswctype(zm_locale* loc, zm_wchar wc, int32_t mask);
int32_t __zm_im_ismctype(zm_locale* loc, const unsigned char* s, int32_t mask);
int32_t __qvn_zm_im_ismctype(zm_locale* loc, const unsigned char* s, int32_t n, int32_t mask);
zm_wchar __zm_im_towupper(zm_locale* loc, zm_wchar wc);
zm_wchar __zm_im_towlower(zm_locale* loc, zm_wchar wc);
// Results: low byte the bytes written, high byte the bytes consumed.
int32_t __zm_im_tomupper(zm_locale* loc, unsigned char* dst, const unsigned char* src);
int32_t __zm_im_tomlower(zm_locale* loc, unsigned char* dst, const unsigned char* src);
int32_t __qvn_zm_im_tomupper(zm_locale* loc, unsigned char* dst, const unsigned char* src,
                             int32_t n);
int32_t __qvn_zm_im_tomlower(zm_locale* loc, unsigned char* dst, const unsigned char* src,
                             int32_t n);
int32_t _zm_tombsupper(zm_locale* loc, unsigned char* dst, const unsigned char* src);
int32_t _zm_tombslower(zm_locale* loc, unsigned char* dst, const unsigned char* src);
int32_t _zm_towcsupper(zm_locale* loc, zm_wchar* wdst, const zm_wchar* ws);
int32_t _zm_towcslower(zm_locale* loc, zm_wchar* wdst, const zm_wchar* ws);
int32_t _zm_case_conv_outbuflen(zm_locale* loc, int32_t n);

// --- String function families ----------------------------------------------------
// Wide explicit forms take an error slot first (null: no error stored) and
// lengths in characters; multibyte explicit forms take lengths in bytes. -1
// means "up to the terminator". A search that finds nothing stores error 0.

int32_t __qvn_zm_wcscat(void* slot, zm_wchar* dst, int32_t dlen, const zm_wchar* src, int32_t slen);
int32_t __qvn_zm_wcscpy(void* slot, zm_wchar* dst, const zm_wchar* src, int32_t n);
int32_t __qvn_zm_wcsncpy(void* slot, zm_wchar* dst, const zm_wchar* src, int32_t slen, int32_t n);
int32_t __qvn_zm_wcsncat(void* slot, zm_wchar* dst, int32_t dlen, const zm_wchar* src, int32_t slen,
                         int32_t n);
zm_wchar* __qvn_zm_wcschr(void* slot, const zm_wchar* s, int32_t n, zm_wchar c);
zm_wchar* __qvn_zm_wcsrchr(void* slot, const zm_wchar* s, int32_t n, zm_wchar c);
int32_t __qvn_zm_wcsspn(void* slot, const zm_wchar* s, int32_t n, const zm_wchar* set, int32_t m);
int32_t __qvn_zm_wcscspn(void* slot, const zm_wchar* s, int32_t n, const zm_wchar* set, int32_t m);
zm_wchar* __qvn_zm_wcswcs(void* slot, const zm_wchar* s, int32_t n, const zm_wchar* sub, int32_t m);
zm_wchar* __qvn_zm_wcspbrk(void* slot, const zm_wchar* s, int32_t n, const zm_wchar* set,
                           int32_t m);
zm_wchar* _zm_wcscat(zm_wchar* dst, const zm_wchar* src);
zm_wchar* _zm_wcscpy(zm_wchar* dst, const zm_wchar* src);
zm_wchar* _zm_wcsncpy(zm_wchar* dst, const zm_wchar* src, int32_t n);
zm_wchar* _zm_wcsncat(zm_wchar* dst, const zm_wchar* src, int32_t n);
zm_wchar* _zm_wcschr(void* slot, const zm_wchar* s, zm_wchar c);
zm_wchar* _zm_wcsrchr(void* slot, const zm_wchar* s, zm_wchar c);
int32_t _zm_wcsspn(void* slot, const zm_wchar* s, const zm_wchar* set);
int32_t _zm_wcscspn(void* slot, const zm_wchar* s, const zm_wchar* set);
zm_wchar* _zm_wcswcs(void* slot, const zm_wchar* s, const zm_wchar* sub);
zm_wchar* _zm_wcspbrk(void* slot, const zm_wchar* s, const zm_wchar* set);
// -1, 0 or 1; values compared unsigned.
int32_t _zm_wcscmp(const zm_wchar* a, const zm_wchar* b);
int32_t _zm_wcsncmp(const zm_wchar* a, const zm_wchar* b, int32_t n);
int32_t __qvn_zm_wcfscmp(const zm_wchar* a, int32_t alen, const zm_wchar* b, int32_t blen);

unsigned char* _zm_full_mbscat(zm_locale* loc, unsigned char* dst, const unsigned char* src);
unsigned char* _zm_full_mbscpy(zm_locale* loc, unsigned char* dst, const unsigned char* src);
unsigned char* _zm_mbsncpy(zm_locale* loc, unsigned char* dst, const unsigned char* src, int32_t n);
unsigned char* _zm_mbsncat(zm_locale* loc, unsigned char* dst, const unsigned char* src, int32_t n);
unsigned char* _zm_full_mbschr(zm_locale* loc, const unsigned char* s, const unsigned char* c);
unsigned char* _zm_full_mbsrchr(zm_locale* loc, const unsigned char* s, const unsigned char* c);
int32_t _zm_full_mbsspn(zm_locale* loc, const unsigned char* s, const unsigned char* set);
int32_t _zm_full_mbscspn(zm_locale* loc, const unsigned char* s, const unsigned char* set);
unsigned char* _zm_full_mbspbrk(zm_locale* loc, const unsigned char* s, const unsigned char* set);
unsigned char* _zm_full_mbsmbs(zm_locale* loc, const unsigned char* s, const unsigned char* sub);
int32_t __qvn_zm_mbscat(zm_locale* loc, unsigned char* dst, int32_t dlen, const unsigned char* src,
                        int32_t slen);
int32_t __qvn_zm_mbscpy(zm_locale* loc, unsigned char* dst, const unsigned char* src, int32_t n);
int32_t __qvn_zm_mbsncpy(zm_locale* loc, unsigned char* dst, const unsigned char* src, int32_t n,
                         int32_t count);
int32_t __qvn_zm_mbsncat(zm_locale* loc, unsigned char* dst, int32_t dlen, const unsigned char* src,
                         int32_t slen, int32_t count);
unsigned char* __qvn_zm_mbschr(zm_locale* loc, const unsigned char* s, int32_t n,
                               const unsigned char* c, int32_t clen);
unsigned char* __qvn_zm_mbsrchr(zm_locale* loc, const unsigned char* s, int32_t n,
                                const unsigned char* c, int32_t clen);
int32_t __qvn_zm_mbsspn(zm_locale* loc, const unsigned char* s, int32_t n, const unsigned char* set,
                        int32_t m);
int32_t __qvn_zm_mbscspn(zm_locale* loc, const unsigned char* s, int32_t n,
                         const unsigned char* set, int32_t m);
unsigned char* __qvn_zm_mbspbrk(zm_locale* loc, const unsigned char* s, int32_t n,
                                const unsigned char* set, int32_t m);
unsigned char* __qvn_zm_mbsmbs(zm_locale* loc, const unsigned char* s, int32_t n,
                               const unsigned char* sub, int32_t m);
int32_t _zm_full_mbscmp(zm_locale* loc, const unsigned char* a, const unsigned char* b);
int32_t _zm_full_mbsncmp(zm_locale* loc, const unsigned char* a, const unsigned char* b, int32_t n);
int32_t __qvn_zm_mbscmp(zm_locale* loc, const unsigned char* a, int32_t alen,
                        const unsigned char* b, int32_t blen);

// --- Character streams -------------------------------------------------------------
// Byte reader: the next byte (0 to 255) or -1. Byte writer: -1 on failure.
typedef int (*zm_byte_reader)(void* arg);
typedef int (*zm_byte_writer)(int byte, void* arg);

const unsigned char* _zm_fputmb(zm_locale* loc, const unsigned char* mb, FILE* stream);
// The character, or (zm_wchar)-1.
zm_wchar _zm_fputwc(zm_locale* loc, zm_wchar wc, FILE* stream);
int32_t _zm_fputmbs(zm_locale* loc, const unsigned char* s, FILE* stream);
int32_t _zm_fputwcs(zm_locale* loc, const zm_wchar* ws, FILE* stream);
int32_t _zm_putmb(zm_locale* loc, const unsigned char* mb, int32_t n, zm_byte_writer writer,
                  void* arg, int32_t* count);
int32_t __qvn_zm_putmb(zm_locale* loc, const unsigned char* mb, int32_t n, zm_byte_writer writer,
                       void* arg, int32_t* count);
int32_t _zm_getmb(zm_locale* loc, unsigned char* buf, zm_byte_reader reader, void* arg,
                  int32_t* length);
int32_t _zm_full_fgetmb(zm_locale* loc, unsigned char* buf, FILE* stream);
// The character, or (zm_wchar)-1.
zm_wchar _zm_full_fgetwc(zm_locale* loc, FILE* stream);
// A last line without a newline is returned terminated; null with error 16
// only when nothing was read.
unsigned char* _zm_fgetmbs(zm_locale* loc, unsigned char* buf, int32_t size, FILE* stream);
zm_wchar* _zm_fgetwcs(zm_locale* loc, zm_wchar* buf, int32_t size, FILE* stream);
int32_t _zm_full_charoffset(zm_locale* loc, const unsigned char* start, const unsigned char* pos,
                            int32_t* length);

// --- Code-set conversion objects -----------------------------------------------------

struct zm_cv;
// A converter: counts of -1 are never passed; inleft null means "up to an end
// character", out null means "count only".
typedef int32_t (*zm_cv_converter)(struct zm_cv* cv, const unsigned char** in, int32_t* inleft,
                                   unsigned char** out, int32_t* outleft, int32_t* lossy);

enum {
  ZM_CV_COUNT_MASK = 0x07,
  ZM_CV_END = 0x08,
  ZM_CV_VALID = 0x10,  // a convertible character (any flag of 8 or more is one)
  ZM_CV_LOSSY = 0x20,
  ZM_CV_SHIFT1 = 0x40,
  ZM_CV_TOGGLE = 0x80,
};

typedef struct zm_cv {
  int32_t error;
  unsigned char* direct_map;  // 256 target bytes, or null
  int32_t source_stateful;
  int32_t target_stateful;
  int32_t shift_len[4];
  int32_t target_min_len;
  int32_t target_max_len;
  int32_t unused_x;
  int32_t unused_y;
  int32_t source_min_len;
  int32_t source_max_len;
  int32_t no_direct_map;
  float expansion;
  unsigned char shift_bytes[4][4];
  zm_table* forward_table;
  zm_table* shifted_table;
  void* reserved;
  zm_cv_converter converter;
  int32_t reserved2;
} zm_cv;

typedef struct zm_cv_state {
  int32_t reset;
  int32_t flush;
  int32_t table;  // 0 forward, 1 shifted
  int32_t shift;  // 0 or 1
} zm_cv_state;

int32_t _zm_iconv_open1(zm_cv** cv_out, const char* file_name);
// The conversion from code set source to target (target first).
int32_t _zm_iconv_open(zm_cv** cv_out, const char* target, const char* source);
int32_t _zm_cv_open(zm_cv** cv_out, const char* target_locale, const char* source_locale);
int32_t _zm_cv_load(zm_cv** cv_out, const char* target_spec, const char* source_spec,
                    const char* registry, const char* directory);
int32_t _zm_cv_unload(zm_cv* cv);
int32_t _zm_cv_mconv(zm_cv* cv, zm_cv_state* state, const unsigned char** in, int32_t* inleft,
                     unsigned char** out, int32_t* outleft, int32_t* lossy);
int32_t _zm_miconv(zm_cv* cv, const unsigned char** in, int32_t* inleft, unsigned char** out,
                   int32_t* outleft, int32_t* lossy);
int32_t _zm_mconvlen(zm_cv* cv, zm_cv_state* state, const unsigned char** in, int32_t* inleft,
                     int32_t* outleft, int32_t* lossy);
double _zm_iconv_expansion(zm_cv* cv);
int32_t _zm_cv_outbuflen(zm_cv* cv, int32_t n);

// --- Numeric and monetary formatting and parsing ---------------------------------
// Formats take the "%" directives of the numeric (d i u o x X b q c s e E f g G)
// and monetary (i n) languages under the locale's separators, grouping and
// signs. "%ld" takes a long cut to 32 bits. Wide calls count characters (the
// output needs size + 1), multibyte calls bytes with the terminator.

int32_t zm_wcsfnum(zm_locale* loc, zm_wchar* out, int32_t size, const zm_wchar* format, ...);
int32_t zm_mbsfnum(zm_locale* loc, unsigned char* out, int32_t size, const unsigned char* format,
                   ...);
int32_t __zm_get_mbstring(zm_locale* loc, unsigned char* out, const zm_wchar* text, int32_t size);

int32_t zm_wcspnum(zm_locale* loc, const zm_wchar* input, const zm_wchar* format, ...);
int32_t zm_mbspnum(zm_locale* loc, const unsigned char* input, const unsigned char* format, ...);

long _zm_wcstol(zm_locale* loc, const zm_wchar* text, const zm_wchar** end, int32_t base,
                int32_t grouping);
unsigned long _zm_wcstoul(zm_locale* loc, const zm_wchar* text, const zm_wchar** end, int32_t base,
                          int32_t grouping);
long _zm_mbstol(zm_locale* loc, const unsigned char* text, const unsigned char** end, int32_t base,
                int32_t grouping);
unsigned long _zm_mbstoul(zm_locale* loc, const unsigned char* text, const unsigned char** end,
                          int32_t base, int32_t grouping);
double _zm_wcstod(zm_locale* loc, const zm_wchar* text, const zm_wchar** end, int32_t grouping);
// kind 0: numeric separators and signs, 1: monetary.
double _zm_wcstod_num_mon(zm_locale* loc, const zm_wchar* text, const zm_wchar** end,
                          int32_t grouping, int32_t kind);
double _zm_mbstod(zm_locale* loc, const unsigned char* text, const unsigned char** end,
                  int32_t grouping);
// Number to text, grouped or not: the characters written with the
// terminator, or -1 with error 9 (base outside 2..36) or 14 (does not fit);
// the output is then empty. size counts the terminator.
int32_t _zm_ltowcs(zm_locale* loc, zm_wchar* out, int32_t size, long value, int32_t base,
                   int32_t grouping);
int32_t _zm_ultowcs(zm_locale* loc, zm_wchar* out, int32_t size, unsigned long value, int32_t base,
                    int32_t grouping);
int32_t _zm_ltombs(zm_locale* loc, unsigned char* out, int32_t size, long value, int32_t base,
                   int32_t grouping);
int32_t _zm_ultombs(zm_locale* loc, unsigned char* out, int32_t size, unsigned long value,
                    int32_t base, int32_t grouping);

int32_t zm_wcsfmon(zm_locale* loc, zm_wchar* out, int32_t size, const zm_wchar* format, ...);
int32_t zm_mbsfmon(zm_locale* loc, unsigned char* out, int32_t size, const unsigned char* format,
                   ...);
const zm_wchar* zm_wcspmon(zm_locale* loc, const zm_wchar* input, const zm_wchar* format, ...);
const unsigned char* zm_mbspmon(zm_locale* loc, const unsigned char* input,
                                const unsigned char* format, ...);
int32_t __zm_compare_wc_to_mb(zm_locale* loc, const zm_wchar* text, const unsigned char* s);

// --- Collation ------------------------------------------------------------------
// Comparisons give -1, 0 or 1 (0 with an error stored on failure); lengths
// -1 mean "up to the terminator". Transforms give the full key length in
// bytes, or -1.

int __qvn_zm_full_wcscoll(zm_locale* loc, const zm_wchar* ws1, int32_t len1, const zm_wchar* ws2,
                          int32_t len2);
int _zm_full_wcscoll(zm_locale* loc, const zm_wchar* ws1, const zm_wchar* ws2);
int32_t _zm_wcsxfrm(zm_locale* loc, unsigned char* dst, const zm_wchar* ws, int32_t max);

// --- Time formatting and parsing ------------------------------------------------
// Formats take strftime-like "%" directives with the locale's names, formats,
// eras, alternative digits and calendar. Formatting returns the characters
// (bytes) before the terminator, or 0; the measure returns the most a format
// can produce (mode 1 only). Parsing returns the position after the last
// character read, or null; the zm_tm is changed only on success. The century
// mode is 'C' closest, 'F' future, 'P' past or 'R' current century.

int32_t _zm_wcsftime(zm_locale* loc, zm_wchar* out, int32_t size, const zm_wchar* format,
                     const zm_tm* tm);
int32_t _zm_mbsftime(zm_locale* loc, unsigned char* out, int32_t size, const unsigned char* format,
                     const zm_tm* tm);
int32_t _zm_mbsfmtexpand(zm_locale* loc, int32_t mode, const unsigned char* format);
int32_t zm_wcsfmtexpand(zm_locale* loc, int32_t mode, const zm_wchar* format);
// Kinds: 1 days, 2 abbreviated days, 3 months, 4 abbreviated months, 5 era
// names, 6 second era names, 7 alternative digits, 8 am and pm. The caller
// frees each string and the array with the free hook.
int32_t _zm_mbstimeinfo(zm_locale* loc, int32_t kind, unsigned char*** out, int32_t* count);
const zm_wchar* _zm_wcsptime(zm_locale* loc, const zm_wchar* input, const zm_wchar* format,
                             zm_tm* tm, int mode);
const unsigned char* _zm_mbsptime(zm_locale* loc, const unsigned char* input,
                                  const unsigned char* format, zm_tm* tm, int mode);

}  // extern "C"
