// Trailing blanks of fetched fixed-width text, skipped eight bytes at a time.
#include <cstdint>
#include <cstring>

#include "sqltool/blank_trim.h"
#include "sqltool/sqltool.h"

int blank_trimmed_length(const char* text, int len) {
  constexpr uint64_t eight_blanks = 0x2020202020202020ull;
  while (len >= 8) {
    uint64_t word;
    std::memcpy(&word, text + len - 8, sizeof word);
    if (word != eight_blanks) break;
    len -= 8;
  }
  while (len > 0 && text[len - 1] == ' ') --len;
  return len;
}
