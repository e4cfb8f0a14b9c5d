// Internal interface of the format engines: the directive parser shared by
// the numeric, monetary and time languages, the integer, float, character and
// string writers, grouping and signs. Writers put characters at *out, advance
// it and *count, and fail with error 14 when *count would pass size.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "locale/zm.h"

enum : int32_t {
  ZM_FMT_GROUP = 0x001,
  ZM_FMT_LEFT = 0x002,
  ZM_FMT_PLUS = 0x004,
  ZM_FMT_SPACE = 0x008,
  ZM_FMT_ZERO = 0x010,
  ZM_FMT_UPPER = 0x080,
  ZM_FMT_ALT = 0x100,
  ZM_FMT_STAR_ARG = 0x200,
  ZM_FMT_STAR = 0x400,
};

// Parses the directive after "%". args may be null (then "*" as precision
// takes nothing and the precision stays); argument_number may be null (a
// "n$" prefix is then refused with error 9).
int32_t zm_fmt_directive_parse(zm_locale* loc, const zm_wchar** pos, int32_t* pad_value,
                               zm_wchar* pad_char, int32_t* width, int32_t* precision,
                               int32_t* flags, int32_t* argument_number, va_list* args);

// True when wc is a digit of the locale (error 1 stored for a value above
// 255 in a single-byte locale).
bool zm_fmt_is_digit(zm_locale* loc, zm_wchar wc);

// Size of group k (0 = nearest the decimal point) of a grouping list (count,
// then sizes); 0 when no further separator stands. With zero_repeats a last
// size of 0 repeats the size before it, else any size of 0 or less ends.
int32_t zm_group_size(const int32_t* grouping, int32_t k, bool zero_repeats);
// Separators that stand between n digits.
int32_t zm_group_plan(const int32_t* grouping, int32_t n, bool zero_repeats);
// Writes digits[0..n) with sep between the groups at out; returns the
// characters written (n + separators * length of sep).
int32_t zm_group_insert(const int32_t* grouping, bool zero_repeats, const zm_wchar* digits,
                        int32_t n, const zm_wchar* sep, zm_wchar* out);

int32_t zm_fmt_integer(zm_locale* loc, uint32_t magnitude, bool negative, int32_t base,
                       int32_t* count, int32_t size, zm_wchar** out, int32_t width,
                       int32_t precision, int32_t flags);
int32_t zm_fmt_sign(zm_locale* loc, bool negative, int32_t flags, int32_t* count, int32_t size,
                    zm_wchar** out);
int32_t zm_fmt_float(zm_locale* loc, double value, zm_wchar letter, int32_t* count, int32_t size,
                     zm_wchar** out, int32_t width, int32_t precision, int32_t flags);
// Display width of a C-library number text, "." counted as decimal_point.
int32_t zm_fmt_float_width(zm_locale* loc, const char* text);
int32_t zm_fmt_char(zm_locale* loc, zm_wchar wc, int32_t* count, int32_t size, zm_wchar** out,
                    int32_t width, int32_t flags);
int32_t zm_fmt_string(zm_locale* loc, const zm_wchar* s, int32_t* count, int32_t size,
                      zm_wchar** out, int32_t width, int32_t precision, int32_t flags);

int32_t zm_fnum_engine(zm_locale* loc, zm_wchar* out, int32_t size, const zm_wchar* format,
                       va_list args);
// The multibyte entry of a format engine: a wide work output of size + 1
// characters and a wide copy of the format (from the malloc hook), the
// engine, then the multibyte result within size bytes.
typedef int32_t (*zm_format_engine)(zm_locale* loc, zm_wchar* out, int32_t size,
                                    const zm_wchar* format, va_list args);
int32_t zm_mbs_format(zm_locale* loc, zm_format_engine engine, unsigned char* out, int32_t size,
                      const unsigned char* format, va_list args);
// The wide entry: checks the arguments and runs the engine.
int32_t zm_wcs_format(zm_locale* loc, zm_format_engine engine, zm_wchar* out, int32_t size,
                      const zm_wchar* format, va_list args);
// A literal of a parse format at *f against the input at *in: 1 when matched
// (both advanced; white space matches any run), 0 at a directive, -1 with
// error 22 on a mismatch.
int32_t zm_scan_literal(zm_locale* loc, const zm_wchar** f, const zm_wchar** in);
// The length letter at *f: 'h' (h, H), 'l' (l, L) or 0.
int zm_fmt_length(const zm_wchar** f);
int32_t zm_fmon_engine(zm_locale* loc, zm_wchar* out, int32_t size, const zm_wchar* format,
                       va_list args);
// The input position after the last field, or null.
const zm_wchar* zm_pmon_engine(zm_locale* loc, const zm_wchar* input, const zm_wchar* format,
                               va_list args);
int32_t zm_pnum_engine(zm_locale* loc, const zm_wchar** input, const zm_wchar* format,
                       va_list args);
int32_t zm_scan_integer(zm_locale* loc, uint32_t* magnitude, bool* negative, int32_t base,
                        const zm_wchar** input, int32_t width, int32_t field_length);
int32_t zm_scan_float(zm_locale* loc, double* value, const zm_wchar** input, int32_t width,
                      int32_t flags);
