// Thai collation of single-byte strings: leading vowels sort after the
// character they precede, tone marks only after everything else, by position
// and value. The comparison and the transform share one key, so the two
// always agree; work areas are sized from the input.
#include <cstring>

#include "locale/zm_coll_internal.h"

namespace {

bool leading_vowel(unsigned char c) { return c >= 0xE0 && c <= 0xE4; }
bool tone_mark(unsigned char c) { return c >= 0xE7 && c <= 0xEC; }

// Room for the key of n bytes: each byte gives at most two, plus the
// separator and the zero byte.
int64_t key_room(int32_t n) { return 2 * static_cast<int64_t>(n) + 3; }

// The key of src[0..n): the base string (each leading vowel after the
// character that follows it, trailing blanks dropped, bytes 0 and 1 written
// as 01 02 and 01 03), then, when there are tone marks, the separator 01 01
// and per mark its position in src (low 8 bits, from 1) and the mark - 0x59.
// A zero byte ends it; returns its length without that byte.
int32_t thai_key(const unsigned char* src, int32_t n, unsigned char* out) {
  int32_t base = 0;
  auto put = [&](unsigned char c) {
    if (c < 2) {
      out[base++] = 1;
      out[base++] = static_cast<unsigned char>(c + 2);
    } else {
      out[base++] = c;
    }
  };
  int32_t marks = 0;
  for (int32_t i = 0; i < n; ++i) {
    if (tone_mark(src[i])) ++marks;
  }
  // Marks are gathered at the end of the area and moved after the base.
  unsigned char* mark = out + key_room(n) - 1 - 2 * marks;
  int32_t m = 0;
  int pending = -1;
  for (int32_t i = 0; i < n; ++i) {
    unsigned char c = src[i];
    if (tone_mark(c)) {
      mark[m++] = static_cast<unsigned char>((i + 1) & 0xFF);
      mark[m++] = static_cast<unsigned char>(c - 0x59);
    } else if (leading_vowel(c) && pending < 0) {
      pending = c;
    } else {
      put(c);
      if (pending >= 0) put(static_cast<unsigned char>(pending));
      pending = -1;
    }
  }
  if (pending >= 0) put(static_cast<unsigned char>(pending));
  while (base > 0 && out[base - 1] == 0x20) --base;
  if (m > 0) {
    out[base++] = 1;
    out[base++] = 1;
    memmove(out + base, mark, static_cast<size_t>(m));
    base += m;
  }
  out[base] = 0;
  return base;
}

int thai_compare(zm_locale* loc, const unsigned char* s1, int32_t n1, const unsigned char* s2,
                 int32_t n2) {
  zm_array<unsigned char> k1, k2;
  if (!k1.make(key_room(n1)) || !k2.make(key_room(n2))) {
    zm_set_error(loc, ZM_E_NOMEM);
    return 0;
  }
  int32_t l1 = thai_key(s1, n1, k1.data);
  int32_t l2 = thai_key(s2, n2, k2.data);
  int r = memcmp(k1.data, k2.data, static_cast<size_t>(l1 < l2 ? l1 : l2));
  if (r != 0) return r < 0 ? -1 : 1;
  return l1 == l2 ? 0 : (l1 < l2 ? -1 : 1);
}

}  // namespace

int __qvn_zm_thaismoncoll(zm_locale* loc, const unsigned char* s1, int32_t len1,
                          const unsigned char* s2, int32_t len2) {
  if (len1 == -1 && len2 == -1) return __zm_thaismocoll(loc, s1, s2);
  if ((len1 == -1) != (len2 == -1) || len1 < 0 || len2 < 0) {
    zm_set_error(loc, ZM_E_LENGTHS);
    return 0;
  }
  if (s1 == nullptr || s2 == nullptr) {
    zm_set_error(loc, ZM_E_NULL);
    return 0;
  }
  return thai_compare(loc, s1, len1, s2, len2);
}

int __zm_thaismocoll(zm_locale* loc, const unsigned char* s1, const unsigned char* s2) {
  if (s1 == nullptr || s2 == nullptr) {
    zm_set_error(loc, ZM_E_NULL);
    return 0;
  }
  return thai_compare(loc, s1, static_cast<int32_t>(strlen(reinterpret_cast<const char*>(s1))), s2,
                      static_cast<int32_t>(strlen(reinterpret_cast<const char*>(s2))));
}

int32_t __zm_thaismoxfrm(zm_locale* loc, unsigned char* dst, const unsigned char* src,
                         int32_t max) {
  if (src == nullptr) {
    zm_set_error(loc, ZM_E_NULL);
    return -1;
  }
  int32_t n = static_cast<int32_t>(strlen(reinterpret_cast<const char*>(src)));
  zm_array<unsigned char> key;
  if (!key.make(key_room(n))) {
    zm_set_error(loc, ZM_E_NOMEM);
    return -1;
  }
  int32_t len = thai_key(src, n, key.data);
  if (dst == nullptr || max <= 0) return len;
  int32_t copy = len + 1 < max ? len + 1 : max;
  memcpy(dst, key.data, static_cast<size_t>(copy));
  int32_t pad_to = max < 256 ? max : 256;
  if (pad_to > copy) memset(dst + copy, 0, static_cast<size_t>(pad_to - copy));
  return len;
}
