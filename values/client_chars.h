// Characters of the client locale: lengths, wide values, classes, case,
// display widths and collation, for every library above the locale library.
//
// Every call reads the client locale the start-up loaded; while none is
// loaded, the C locale's rules hold (one byte is one character, ASCII classes
// and case, byte order). The client locale's error word is left as it was.
//
// Read limit: a character is read from at most the n bytes given and never
// past a NUL byte; CLIENT_TO_NUL as n reads a NUL-terminated text.
// Invalid bytes: a byte that starts no character of the client locale, or a
// character cut by the read limit, makes client_char_len -1; every other call
// takes such a byte as a one-byte character standing for its own byte value.
#pragma once

#include <cstddef>
#include <cstdint>

#include "oslib/oslib.h"

struct zm_locale;

constexpr std::size_t CLIENT_TO_NUL = SIZE_MAX;

// Bytes of the character at s: 0 at the end (n is 0 or s is at a NUL byte),
// -1 for invalid bytes.
int client_char_len(const char* s, std::size_t n);
// Bytes from s to the next character: 0 when n is 0, else at least 1 (an
// invalid byte and a NUL byte are one byte each).
int client_char_step(const char* s, std::size_t n);
// The wide value of the character at s, its bytes in *len (0 at the end).
uint32_t client_char_at(const char* s, std::size_t n, int* len);
// Writes the multibyte form of wc into out (room for 4 bytes): its bytes, or
// -1 when the client locale has no such character.
int client_char_put(uint32_t wc, char* out);
// How far pos lies inside its character among the first len bytes of s (0 on
// a character boundary).
int client_char_offset(const char* s, int len, int pos);
// Display columns of the character at s: 0 for one without a width (a control
// character), 1 for invalid bytes.
int client_char_width(const char* s, std::size_t n);
// 1 when characters may take more than one byte.
int client_is_multibyte();

// True when wc is in one of the classes of mask (ZM_CLASS_* of locale/zm.h).
bool client_char_is(uint32_t wc, int32_t mask);
uint32_t client_char_lower(uint32_t wc);
uint32_t client_char_upper(uint32_t wc);
// Converts the case of the character at src (n bytes available, n >= 1) to
// lower (RT_CASE_LOWER of oslib.h) or upper case (RT_CASE_UPPER) into
// out of outsize bytes: the bytes of src it stands for with *outlen set, 0
// when the converted form does not fit, -1 for invalid bytes.
int client_case_convert(int direction, const char* src, std::size_t n, char* out,
                        std::size_t outsize, std::size_t* outlen);
// The most bytes one byte may become by case conversion.
int client_case_factor();

// The client locale's order of two texts: its collation, or byte order
// (unsigned) when it collates by code point or none is loaded.
int client_collate(const char* a, const char* b);

// The same services over a given locale, for the callers that name one.
// The bytes of the longest leading run of whole characters whose display
// widths add up to at most columns; it ends at the end of the text, at
// invalid bytes and at a character without a width.
int32_t mb_fit_width(const char* text, int32_t columns, zm_locale* loc);
// Copies the character at text into out and stores its bytes: its wide
// value, or the first byte for a one-byte character and invalid bytes.
uint32_t mb_next_char(zm_locale* loc, const char* text, char* out, int32_t* byte_length);
// Characters in the first byte_count bytes, stopping at a NUL; -1 at
// invalid bytes.
int32_t mb_char_count(zm_locale* loc, const char* text, int32_t byte_count);
// 1 when a byte of the text has its high bit set.
int text_has_8bit(const char* text);
