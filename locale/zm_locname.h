// Internal helpers of the locale-specifier routines.
#pragma once

#include <cstdint>
#include <string>

#include "locale/zm_internal.h"

// ASCII character classes (the specifier code never depends on a locale).
inline bool zm_is_alpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool zm_is_digit(int c) { return c >= '0' && c <= '9'; }
inline bool zm_is_alnum(int c) { return zm_is_alpha(c) || zm_is_digit(c); }
inline bool zm_is_xdigit(int c) {
  return zm_is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
// Printable and not blank.
inline bool zm_is_graph(int c) { return c > ' ' && c < 0x7f; }
inline char zm_to_lower(int c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); }
inline char zm_to_upper(int c) { return static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c); }

struct zm_keyword {
  const char* text;
  int32_t length;
  int32_t category;
};
// In kind-index order (kind index i + 1).
extern const zm_keyword zm_keywords[6];
// The keywords in category order, CTYPE to MESSAGES.
extern const int32_t zm_kinds_by_category[6];

// True when the text starts with the separator " ; ".
inline bool zm_locname_sep(const char* p) { return p[0] == ' ' && p[1] == ';' && p[2] == ' '; }
inline bool zm_locname_eq(const char* p) { return p[0] == ' ' && p[1] == '=' && p[2] == ' '; }

enum zm_short_result { ZM_SHORT_OK, ZM_SHORT_SYNTAX, ZM_SHORT_CODESET };

// Reads one short specifier at *in and appends its locale object file name.
zm_short_result zm_lc_spec2lc_fname_one(void* error_slot, const char** in, std::string& out,
                                        int32_t* number, const char* registry);

// zm_lc_spec2lc_fname_one as a status: 0, or -1 with error 7 for a syntax
// error (a failed code-set lookup keeps the registry's error).
int32_t zm_locname_read_short(void* error_slot, const char** in, std::string& out, int32_t* number,
                              const char* registry);

// The head of a long entry at *in, whose keyword is length characters long:
// the keyword and " = " are appended to out; -1 with error 7 without " = ".
int32_t zm_locname_read_entry_head(void* error_slot, const char** in, int32_t length,
                                   std::string& out);

// The directory prefix: the directory and the 0xFF mark, or nothing.
std::string zm_dir_prefix(const char* directory);
std::string zm_hex4(int32_t number);

// Copies a result into the caller's buffer, refusing (error 9) one longer
// than the limit the interface promises.
int32_t zm_locname_output(void* error_slot, const std::string& s, char* out, size_t limit);

// Fails with error 7 and returns -1.
int32_t zm_locname_fail(void* error_slot);

// The six values of a long text, found by keyword anywhere in it.
struct zm_locname_values {
  const char* value[6];  // in kind-index order
};
// -1 with the error stored (7) or not (-2 means -1 without an error number).
int32_t zm_locname_find_values(void* error_slot, const char* text, zm_locname_values* v);
// Checks positions 1 to 5 (ll_TT) of the six values side by side.
int32_t zm_locname_check_ll_tt(void* error_slot, const zm_locname_values& v);
// True when a value ends at p: the end of the text or a separator.
inline bool zm_locname_value_end(const char* p) { return *p == '\0' || zm_locname_sep(p); }
