// Record strings: multibyte strings ending in four zero bytes, wide strings
// ending in a zero character.
#include <cstring>

#include "locale/zm_internal.h"

// The result is the offset of the first four zero bytes in a row, tested at each byte position.
// Shorter runs of zeros do not end the text, and s must not be null.
int32_t zm_mbs4_len(const unsigned char* s) {
  int32_t n = 0;
  while (!(s[n] == 0 && s[n + 1] == 0 && s[n + 2] == 0 && s[n + 3] == 0)) ++n;
  return n;
}

// The caller owns the copy. Null means either a null input or a failed allocation.
unsigned char* zm_mbs4_dup(const unsigned char* s) {
  if (s == nullptr) return nullptr;
  int32_t n = zm_mbs4_len(s);
  auto* copy = static_cast<unsigned char*>(zm_malloc(static_cast<size_t>(n) + 4));
  if (copy == nullptr) return nullptr;
  memcpy(copy, s, static_cast<size_t>(n));
  memset(copy + n, 0, 4);
  return copy;
}

// The length comes from the string object, so zero bytes inside it are copied too.
unsigned char* zm_mbs4_from(const std::string& bytes) {
  auto* copy = static_cast<unsigned char*>(zm_malloc(bytes.size() + 4));
  if (copy == nullptr) return nullptr;
  memcpy(copy, bytes.data(), bytes.size());
  memset(copy + bytes.size(), 0, 4);
  return copy;
}

zm_wchar* zm_wcs_dup(const zm_wchar* s) {
  if (s == nullptr) return nullptr;
  size_t n = 0;
  while (s[n] != 0) ++n;
  auto* copy = static_cast<zm_wchar*>(zm_malloc((n + 1) * sizeof(zm_wchar)));
  if (copy != nullptr) memcpy(copy, s, (n + 1) * sizeof(zm_wchar));
  return copy;
}

zm_wchar* zm_wide_copy(zm_locale* loc, const unsigned char* s) {
  if (s == nullptr) return nullptr;
  int32_t n = zm_mbs4_len(s);
  // Room for one wide character per input byte plus the terminator, which is enough because a
  // character takes at least one byte.
  auto* w = static_cast<zm_wchar*>(zm_malloc(4 * (static_cast<size_t>(n) + 1)));
  if (w == nullptr) {
    loc->error = ZM_E_NOMEM;
    return nullptr;
  }
  if (loc->mbstowcs_fn == nullptr || loc->mbstowcs_fn(loc, w, s, n + 1) < 0) {
    zm_free(w);
    return nullptr;
  }
  return w;
}
