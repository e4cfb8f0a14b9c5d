// Multibyte to wide strings: the single-byte ("is") and the multibyte ("im")
// pair of the record's conversion slots.
#include "locale/zm_internal.h"

extern "C" {

int32_t __qvn_zm_is_mbfstowcfs(zm_locale* loc, zm_wchar* wdst, const unsigned char* s, int32_t n,
                               int32_t max) {
  if (wdst == nullptr || s == nullptr) {
    zm_set_error(loc, ZM_E_NULL);
    return -1;
  }
  if (n < -1) {
    zm_set_error(loc, ZM_E_BADARG);
    return -1;
  }
  if (n >= 0) {
    // With a counted n, zero bytes are copied like others and no terminator is added. The smaller
    // of n and max decides, and a negative max gives 0.
    int32_t count = n < max ? n : max;
    for (int32_t i = 0; i < count; ++i) wdst[i] = s[i];
    return count < 0 ? 0 : count;
  }
  for (int32_t i = 0; i < max; ++i) {
    wdst[i] = s[i];
    // The zero is already stored when the loop ends here, and the count leaves it out. If max is
    // reached first, wdst has no terminator.
    if (s[i] == 0) return i;
  }
  return max < 0 ? 0 : max;
}

int32_t __zm_is_mbstowcs(zm_locale* loc, zm_wchar* wdst, const unsigned char* s, int32_t max) {
  return __qvn_zm_is_mbfstowcfs(loc, wdst, s, -1, max);
}

// n counts bytes of s, max counts wide characters of wdst. The class table decides where each
// character ends.
int32_t __qvn_zm_im_mbfstowcfs(zm_locale* loc, zm_wchar* wdst, const unsigned char* s, int32_t n,
                               int32_t max) {
  if (wdst == nullptr || s == nullptr || loc->ctype_table == nullptr) {
    zm_set_error(loc, ZM_E_NULL);
    return -1;
  }
  if (n < -1) {
    zm_set_error(loc, ZM_E_BADARG);
    return -1;
  }
  int32_t stored = 0, at = 0;
  while (stored < max && (n < 0 || at < n)) {
    int32_t length = 0;
    const void* e =
        n < 0 ? zm_table_lookup_mb(s + at, loc->ctype_table, &length, nullptr)
              : zm_table_lookup_mbn_len(s + at, loc->ctype_table, n - at, &length, nullptr);
    if (e == nullptr) {
      zm_set_error(loc, ZM_E_ILSEQ);
      return -1;
    }
    zm_wchar wc = 0;
    // The wide value is the character's bytes packed with the first one highest: 0xC3 0xA9 gives
    // 0xC3, then 0xC3A9.
    for (int32_t i = 0; i < length; ++i) wc = (wc << 8) | s[at + i];
    wdst[stored] = wc;
    at += length;
    if (n < 0 && wc == 0) return stored;
    ++stored;
  }
  return stored;
}

int32_t __zm_im_mbstowcs(zm_locale* loc, zm_wchar* wdst, const unsigned char* s, int32_t max) {
  return __qvn_zm_im_mbfstowcfs(loc, wdst, s, -1, max);
}

}  // extern "C"
