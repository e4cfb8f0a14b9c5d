// The quick reading of plain number texts, shared by the value conversions.
#pragma once

#include <cstdint>

// A text of blanks, a sign, one to nine digits and trailing blanks or tabs
// (up to length bytes or a NUL), read as text_to_decimal and
// decimal_to_long read it: true with its value in *result. False for any
// other text, which is left to the general reading.
bool plain_text_to_long(const char* text, int length, int32_t* result);
