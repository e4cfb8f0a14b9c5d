// Trailing blanks of fetched fixed-width text, skipped eight bytes at a time.
#include <bit>
#include <cstdint>
#include <cstring>

#include "sqltool/blank_trim.h"
#include "sqltool/sqltool.h"

int blank_trimmed_length(const char* text, int len) {
  constexpr uint64_t eight_blanks = 0x2020202020202020ull;
  while (len >= 8) {
    uint64_t word;
    std::memcpy(&word, text + len - 8, sizeof word);
    uint64_t other = word ^ eight_blanks;
    if (other != 0) {
      // The blanks after the last other byte, counted from the word's end.
      int blanks = std::endian::native == std::endian::little ? std::countl_zero(other) / 8
                                                               : std::countr_zero(other) / 8;
      return len - blanks;
    }
    len -= 8;
  }
  while (len > 0 && text[len - 1] == ' ') --len;
  return len;
}
