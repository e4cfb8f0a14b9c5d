// Copying of five-character SQLSTATEs.
#pragma once

#include <cstring>

// Copies the five characters of an SQLSTATE and terminates the copy.
inline void sqli_copy_sqlstate(char* dest, const char* sqlstate) {
  std::memcpy(dest, sqlstate, 5);
  dest[5] = 0;
}
