// Trailing blanks of fetched fixed-width text.
#pragma once

// The bytes of text (len bytes) without its trailing blanks.
int blank_trimmed_length(const char* text, int len);
