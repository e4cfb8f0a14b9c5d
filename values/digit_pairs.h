// The two digits of each byte value 0 to 255, as '0' plus its tens and its
// units: "00" to "99" for the pairs of dates and decimals (a byte above 99 is
// no digit pair, but gets its two places all the same).
#pragma once

struct digit_pair_table {
  char bytes[512];
  constexpr digit_pair_table() : bytes() {
    for (int i = 0; i < 256; ++i) {
      bytes[2 * i] = static_cast<char>('0' + i / 10);
      bytes[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
  }
};
inline constexpr digit_pair_table kDigitPairTable;
inline constexpr const char* kDigitPairs = kDigitPairTable.bytes;
