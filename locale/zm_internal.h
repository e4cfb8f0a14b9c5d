// Internal interface of the locale library (not exported).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "locale/zm.h"

// --- Hooks and errors -------------------------------------------------------
zm_extfunc zm_extfunc_get(int32_t slot);
void zm_extfunc_put(int32_t slot, zm_extfunc fn);
// Stores an error number through the errno hook; a null slot stores nothing.
void zm_set_error(void* error_slot, int32_t error);
int32_t zm_get_error(void* error_slot);

// The character hooks in effect, resolved once for a run of reads; a null
// member stands for the default, which is read inline.
struct zm_char_hooks {
  int (*getc)(FILE*);
  int (*fgetc)(FILE*);
  int (*ungetc)(int, FILE*);
  int (*feof)(FILE*);
  int (*ferror)(FILE*);
};
zm_char_hooks zm_char_hooks_now();
inline int zm_hook_getc(const zm_char_hooks& h, FILE* f) {
  return h.getc != nullptr ? h.getc(f) : getc_unlocked(f);
}
inline int zm_hook_fgetc(const zm_char_hooks& h, FILE* f) {
  return h.fgetc != nullptr ? h.fgetc(f) : fgetc_unlocked(f);
}
// The default pushes back through the C library.
inline int zm_hook_ungetc(const zm_char_hooks& h, int c, FILE* f) {
  if (h.ungetc != nullptr) return h.ungetc(c, f);
  return ungetc(c, f);
}
inline int zm_hook_feof(const zm_char_hooks& h, FILE* f) {
  return h.feof != nullptr ? h.feof(f) : feof_unlocked(f);
}
inline int zm_hook_ferror(const zm_char_hooks& h, FILE* f) {
  return h.ferror != nullptr ? h.ferror(f) : ferror_unlocked(f);
}

// --- Memory and environment -------------------------------------------------
void* zm_malloc(size_t size);
int zm_free(void* p);
// Allocates through the hook and zero-fills.
void* zm_calloc(size_t size);
char* zm_getenv_nonempty(const char* name);
int32_t zm_digit_count(long value, int base);

// --- Data-file search -------------------------------------------------------
FILE* zm_open_data_file(void* error_slot, const char* name, const char* kind, const char* version);
FILE* zm_open_data_file_crt(void* error_slot, const char* name, const char* kind,
                            const char* version);
FILE* zm_open_marked_path(void* error_slot, const char* path);
// The host form of a logical path: '\' and the 0xFF directory mark become '/'.
std::string zm_host_path(const std::string& logical);
// True for a leading '\' or '/', or a drive letter, ':' and '\' or '/'.
bool zm_is_absolute(const char* name);

// --- Token readers (through the stream hooks) --------------------------------
void zm_skip_white(FILE* f);
long zm_read_int(FILE* f);
// The same readers with the hooks already resolved.
void zm_skip_white_via(const zm_char_hooks& h, FILE* f);
long zm_read_int_via(const zm_char_hooks& h, FILE* f);
uint32_t zm_read_hexdigits_via(const zm_char_hooks& h, FILE* f, int n);
double zm_read_real(FILE* f);
uint32_t zm_read_hexdigits(FILE* f, int n);
uint32_t zm_read_hex32(FILE* f);
void zm_read_hex16(FILE* f, void* dst, int32_t size);
int zm_read_hexbyte(FILE* f);
void zm_read_token(char* buf, size_t size, FILE* f);

// --- Debug log --------------------------------------------------------------
void zm_log_init();
void zm_log_msg(const char* message);
void zm_log_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// --- Byte tables ------------------------------------------------------------
typedef void (*zm_element_reader)(FILE* f, void* dst, int32_t size);

zm_table* zm_table_create(int32_t element_size, int32_t flags, const void* default_element);
int32_t zm_table_read(FILE* f, zm_table* t, int32_t length_limit, zm_element_reader reader);
void zm_table_free(zm_table* t);
zm_table_node* zm_table_node_new();
int32_t zm_table_max_len(const zm_table* t);
int32_t zm_table_min_len(const zm_table* t);
int32_t zm_table_error(const zm_table* t);
const void* zm_table_lookup_mb(const unsigned char* s, const zm_table* t, int32_t* length,
                               void* error_slot);
const void* zm_table_find_mb(const unsigned char* s, const zm_table* t, void* error_slot);
int32_t zm_table_mblen(const unsigned char* s, const zm_table* t, void* error_slot);
const void* zm_table_lookup_mbn_len(const unsigned char* s, const zm_table* t, int32_t n,
                                    int32_t* length, void* error_slot);
const void* zm_table_lookup_mbn(const unsigned char* s, const zm_table* t, int32_t n,
                                void* error_slot);
const void* zm_table_lookup_wc(void* error_slot, zm_wchar wc, const zm_table* t);
const void* zm_table_lookup_pair_lowfirst(const unsigned char* two, const zm_table* t, int32_t n,
                                          void* error_slot);
// Bytes of a wide value as the table's byte-count rule gives them; 0 when the
// count is outside 1 to 4.
int32_t zm_table_wc_bytes(const zm_table* t, zm_wchar wc, unsigned char out[4]);
// Visits every character of a table depth first, byte values ascending at each
// level; a visitor answering false stops the walk, which then answers false.
typedef bool (*zm_table_visitor)(const unsigned char* bytes, int32_t length, const void* element,
                                 void* context);
bool zm_table_walk(const zm_table* t, zm_table_visitor visit, void* context);

// --- Locale record ----------------------------------------------------------
void zm_locale_free(zm_locale* loc);
// Frees a record filled by _zm_copy_cat: only what it owns (single-byte
// tables, its localeconv strings, its era records) and the record itself.
void zm_locale_free_sharing(zm_locale* loc);
int32_t zm_locale_derive(zm_locale* loc);
int32_t zm_locale_build_sb_tables(zm_locale* loc);
void zm_locale_select_collation(zm_locale* loc);
void zm_locale_check_codesets(zm_locale* loc);
void zm_locale_names_widen(zm_locale* loc);
void zm_lconv_set_numeric(zm_locale* loc);
void zm_lconv_set_monetary(zm_locale* loc);
void zm_lconv_clear_numeric(zm_locale* loc);
void zm_lconv_clear_monetary(zm_locale* loc);
int32_t zm_numeric_post_load(zm_locale* loc);
int32_t zm_monetary_post_load(zm_locale* loc);
int32_t zm_messages_post_load(zm_locale* loc);
// Wide copy of a record string (null for null); conversion errors stay in
// loc->error, out of memory sets 3.
zm_wchar* zm_wide_copy(zm_locale* loc, const unsigned char* s);
// Replaces *w by a fresh wide copy of s; false when it could not be made.
bool zm_rewiden(zm_locale* loc, const unsigned char* s, zm_wchar** w);
// The common start of the post-load steps: 1 to go on, else the step's result
// (-1, or 0 with error 57 without CTYPE data).
int32_t zm_post_load_start(zm_locale* loc);
// A record copy of the bytes, ending in four zero bytes; null without memory.
unsigned char* zm_mbs4_from(const std::string& bytes);
// True at the end of the stream or after a read error.
bool zm_stream_ended(FILE* f);
// True when every element of a table of 16-bit elements (the default element
// included) is at most limit.
bool zm_table_elements_within(const zm_table* t, uint32_t limit);
// Bytes before the first run of four zero bytes.
int32_t zm_mbs4_len(const unsigned char* s);
// A copy ending in four zero bytes; null for null.
unsigned char* zm_mbs4_dup(const unsigned char* s);
zm_wchar* zm_wcs_dup(const zm_wchar* s);
void zm_trie_free(zm_locale* loc, zm_trie_node* trie);
void zm_eras_free(zm_era* eras, int32_t count);
// The static records handed back when a record cannot be built.
zm_locale* zm_static_error_locale(int32_t error);
bool zm_is_static_error_locale(const zm_locale* loc);

// Which comparison routines a record gets.
enum zm_coll_choice {
  ZM_COLL_THAI,
  ZM_COLL_SB_EXP,
  ZM_COLL_SB_ELEM,
  ZM_COLL_SB_BACK,
  ZM_COLL_GENERAL,
};
zm_coll_choice zm_locale_coll_choice(const zm_locale* loc);

// --- Locale object files ----------------------------------------------------------
int32_t zm_lco_read_header(FILE* f, char codeset[ZM_CODESET_NAME_SIZE], int32_t* reason);
int32_t zm_lco_read_all(FILE* f, zm_locale* loc);
int32_t zm_lco_read_category(zm_locale* loc, int32_t category, FILE* f);
int32_t zm_lco_read_ctype(FILE* f, zm_locale* loc);
int32_t zm_lco_read_collate(FILE* f, zm_locale* loc);
int32_t zm_numeric_read(FILE* f, zm_locale* loc, int32_t* reason);
int32_t zm_monetary_read(FILE* f, zm_locale* loc, int32_t* reason);
int32_t zm_messages_read(FILE* f, zm_locale* loc, int32_t* reason);
int32_t zm_time_read(FILE* f, zm_locale* loc, int32_t* reason);
int32_t zm_time_post_load(zm_locale* loc);
// A counted string ending in four zero bytes; null with reason 3 or 8 (8 also
// at the end of the file).
unsigned char* zm_read_hexstring(FILE* f, int32_t* reason);
// Skips white space; false at the end of the stream.
bool zm_token_follows(FILE* f);
// False when the stream has fewer than n bytes left; true when it has them or
// its size cannot be told.
bool zm_stream_can_hold(FILE* f, long n);
// The same into *s; false with the reason.
bool zm_read_string(FILE* f, unsigned char** s, int32_t* reason);
// A grouping list into grouping[0..15]; false with reason 4.
bool zm_read_grouping(FILE* f, int32_t grouping[ZM_GROUPING_SIZE], int32_t* reason);
// A line through the fgets hook; false at the end of the file.
bool zm_read_line(FILE* f, char* buf, int size);

// --- Time names ---------------------------------------------------------------------
int32_t zm_trie_insert(zm_locale* loc, zm_trie_node** trie, const unsigned char* name,
                       int32_t index);
int32_t zm_trie_match(zm_locale* loc, const zm_trie_node* trie, const zm_wchar* s, int32_t* length,
                      int32_t* index);
int32_t zm_era_parse(zm_locale* loc, const unsigned char* text, zm_era* era);

// --- Setting and sharing locales -----------------------------------------------------
char* zm_setlocale_in(zm_locale* loc, int32_t category, const char* spec, const char* directory);

// --- Calendars and day numbers ------------------------------------------------------
void zm_today(zm_ext_date* out);
int32_t zm_is_leap_year(int32_t year);
int32_t zm_date_to_daynum(zm_locale* loc, const zm_ext_date* date, int32_t* out);
int32_t zm_day_of_week(int32_t mday, int32_t mon, int32_t year);
int32_t zm_day_of_year(int32_t mday, int32_t mon, int32_t year);
void zm_tm_widen(const zm_tm* in, zm_caltm* out);
void zm_tm_narrow(const zm_caltm* in, zm_tm* out);

// --- Code-set registry ----------------------------------------------------------
// Row i of the built-in table (null past its end).
const char* zm_builtin_registry_row(int32_t i, int32_t* number);

// --- Locale specifiers -----------------------------------------------------------
int32_t zm_lc_long_keyword(const char* text, int32_t* length);
