// Stand-ins for the client locale's character services until the locale
// start-up owns a client locale: the C locale's classes, case and byte
// collation. Marked SEAM(...) where they are defined. Tests may switch on a
// double-byte code set (a byte with the high bit set starts a two-byte
// character) to reach the multibyte paths, and must switch it off again.
#pragma once

#include <cstddef>
#include <cstdint>

// SEAM(character length): bytes of the character at s, 1..n; 0 at n == 0,
// -1 for an invalid or cut character.
int client_char_len(const unsigned char* s, std::size_t n);
// SEAM(character offset): how far pos lies inside its character of the first
// len bytes of s (0 on a character boundary).
int client_char_offset(const unsigned char* s, int len, int pos);
// SEAM(multibyte locale): 1 when characters can be longer than one byte.
int client_is_multibyte();
// SEAM(character classes) of one wide character; above 255 none holds.
bool client_is_alpha(uint32_t wc);
bool client_is_digit(uint32_t wc);
bool client_is_punct(uint32_t wc);
bool client_is_space(uint32_t wc);
bool client_is_lower(uint32_t wc);
int client_tolower(int c);
// SEAM(wide characters): at most max wide characters of text; their count,
// or -1 for an invalid character.
int client_mbs_to_wcs(const char* text, uint32_t* out, int max);
// The multibyte text of n wide characters with a NUL into out of size bytes;
// its length, or -1 when it does not fit.
int client_wcs_to_mbs(const uint32_t* wcs, int n, char* out, std::size_t size);
// SEAM(collation): the client locale's order of two texts.
int client_collate(const char* a, const char* b);

// Test control: a double-byte code set in place of the single-byte one.
void client_seam_set_double_byte(bool on);
