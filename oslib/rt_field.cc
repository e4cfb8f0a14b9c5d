// Blank-padded fixed-length character fields.
#include <cstring>

#include "oslib/oslib.h"

// The length is tested before the byte is read, so a field without a terminator is never read past
// n.
std::size_t rt_strnlen(const char* text, std::size_t n) {
  std::size_t len = 0;
  while (len < n && text[len] != '\0') ++len;
  return len;
}

// Only trailing spaces go; a field of nothing but blanks gives 0.
std::size_t rt_trimlen(const char* field, std::size_t n) {
  while (n > 0 && field[n - 1] == ' ') --n;
  return n;
}

// out needs up to n + 1 bytes. It may overlap field, which is why the copy is a memmove.
void rt_ldchar(const char* field, std::size_t n, char* out) {
  std::size_t len = rt_trimlen(field, n);
  std::memmove(out, field, len);
  out[len] = '\0';
}

// A blank or NUL ends either text and what follows is ignored, so "abc d" equals "abc x". Returns
// 0 for equal and -1 otherwise, with no ordering.
int rt_strneq_blank(const char* a, const char* b, std::size_t n) {
  if (a == nullptr && b == nullptr) return 0;
  if (a == nullptr || b == nullptr) return -1;
  for (std::size_t i = 0; i < n; ++i) {
    bool a_end = a[i] == '\0' || a[i] == ' ';
    bool b_end = b[i] == '\0' || b[i] == ' ';
    if (a_end || b_end) return a_end && b_end ? 0 : -1;
    if (a[i] != b[i]) return -1;
  }
  return 0;
}

int rt_all_equal(const void* bytes, std::size_t n, unsigned char value) {
  const unsigned char* p = static_cast<const unsigned char*>(bytes);
  for (std::size_t i = 0; i < n; ++i) {
    if (p[i] != value) return 0;
  }
  return 1;
}
