// Records of the value and message library that the client's stream carries.
//
// OWNED BY values/. Written here only so that the client builds against the
// library's field order until values/values.h takes its place.
#pragma once

#include <cstdint>

// Base-100 floating decimal, 22 bytes.
struct decimal_value {
  int16_t exponent;  // base-100 digits before the point; zero has -64
  int16_t sign;      // 1 positive, 0 negative, -1 null
  int16_t count;     // digit pairs, 0 to 16
  unsigned char digits[16];
};
static_assert(sizeof(decimal_value) == 22);
