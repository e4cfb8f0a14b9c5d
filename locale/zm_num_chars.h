// Character primitives of the number and money engines over the locale's
// character calls: single-byte locales use their byte tables, others the wide
// and multibyte character functions.
#pragma once

#include <cstdint>

#include "locale/zm.h"

// True when wc is in one of the classes of mask. In a single-byte locale a
// value above 255 stores error 1 and is in no class.
bool zm_nc_is_class(zm_locale* loc, zm_wchar wc, uint16_t mask);
// A character other than 0 in the locale's space (or blank) class.
bool zm_nc_is_space(zm_locale* loc, zm_wchar wc);
bool zm_nc_is_blank(zm_locale* loc, zm_wchar wc);
// Display width of wc: 0 for 0 and for a character without one.
int32_t zm_nc_wcwidth(zm_locale* loc, zm_wchar wc);
// Display width of a wide string (sum of the characters' widths).
int32_t zm_nc_wcswidth(zm_locale* loc, const zm_wchar* ws);
// Bytes of the multibyte form of wc: 1 in a single-byte locale, else the
// bytes it takes, or -1 with error 1 when it is no character.
int32_t zm_nc_wclen(zm_locale* loc, zm_wchar wc);
// Writes the multibyte form of wc (at most 4 bytes); -1 with error 1.
int32_t zm_nc_wctomb(zm_locale* loc, unsigned char* dst, zm_wchar wc);
// Reads one character of at most n bytes into *wc: its byte length, 0 for
// the NUL character, -1 with error 1 (not a character) or 7 (cut by n).
int32_t zm_nc_mbtowc(zm_locale* loc, zm_wchar* wc, const unsigned char* s, int32_t n);
// Writes the locale's terminator (_zm_mb_loc_min zero bytes, at least 1).
int32_t zm_nc_mbsterm(zm_locale* loc, unsigned char* dst);
int32_t zm_nc_term_len(zm_locale* loc);
// Characters of a multibyte string before its terminator, or -1.
int32_t zm_nc_mbs_chars(zm_locale* loc, const unsigned char* s);
// Pointer past n characters of s, or null with error 1.
const unsigned char* zm_nc_mbs_skip(zm_locale* loc, const unsigned char* s, int32_t n);
// A newly allocated wide copy of a multibyte string (through the locale's
// mbstowcs_fn); null with error 3 (memory) or the converter's error. *count
// (may be null) gets its character count.
zm_wchar* zm_nc_mbs_widen(zm_locale* loc, const unsigned char* s, int32_t* count);
// Length of a wide string.
int32_t zm_nc_wcslen(const zm_wchar* ws);
// Characters of prefix when the wide text begins with exactly them (0 for
// an empty or null prefix), else -1.
int32_t zm_nc_wcs_begins(zm_locale* loc, const zm_wchar* text, const zm_wchar* prefix);
