// The quick reading of plain number texts, shared by the value conversions.
#pragma once

#include <cstdint>

struct decimal_value;

// A text of blanks, a sign, one to nine digits and trailing blanks or tabs
// (up to length bytes or a NUL), read as text_to_decimal and
// decimal_to_long read it: true with its value in *result. False for any
// other text, which is left to the general reading.
bool plain_text_to_long(const char* text, int length, int32_t* result);

// decimal_to_fixed_text the way that rounds, whatever the digits: the way
// every field of a decimal could take.
int decimal_fixed_text_rounding(const decimal_value* d, char* field, int width, int places);
