// Small text helpers the libraries share.
#include <cstring>

#include "platform/platform.h"

int pw_hex_digit(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void pw_copy_name(char* dest, std::size_t size, const char* src) {
  if (size == 0) return;
  std::size_t n = src == nullptr ? 0 : strnlen(src, size - 1);
  if (n > 0) std::memmove(dest, src, n);  // src may be dest itself
  std::memset(dest + n, 0, size - n);
}
