// Plain multibyte comparisons (no collation).
#include "locale/zm_mb.h"

namespace {
// Compares only the common length, as unsigned bytes; 0 means equal so far, and the caller settles
// the rest by length.
int32_t byte_compare(const unsigned char* a, int32_t alen, const unsigned char* b, int32_t blen) {
  int32_t n = alen < blen ? alen : blen;
  for (int32_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return a[i] > b[i] ? 1 : -1;
  return 0;
}
}  // namespace

extern "C" {

int32_t _zm_full_mbscmp(zm_locale* loc, const unsigned char* a, const unsigned char* b) {
  if (a == nullptr || b == nullptr) {
    zm_set_error(loc, ZM_E_NULL);
    return 0;
  }
  for (;;) {
    int32_t la = _zm_full_mblen(loc, a, 4);
    int32_t lb = _zm_full_mblen(loc, b, 4);
    // Character length decides before the bytes do: a two-byte character is greater than a
    // one-byte one. The terminator has length 0 and sorts before any character, a failed lookup
    // with -1 before both.
    if (la != lb) return la > lb ? 1 : -1;
    if (la <= 0) return 0;
    int32_t d = byte_compare(a, la, b, lb);
    if (d != 0) return d;
    a += la;
    b += lb;
  }
}

int32_t _zm_full_mbsncmp(zm_locale* loc, const unsigned char* a, const unsigned char* b,
                         int32_t n) {
  if (a == nullptr || b == nullptr) {
    zm_set_error(loc, ZM_E_NULL);
    return 0;
  }
  // n counts characters, not bytes. A negative n is taken as 0, which makes the strings compare
  // equal.
  int32_t alen = zm_mbs_prefix(loc, a, n < 0 ? 0 : n);
  int32_t blen = zm_mbs_prefix(loc, b, n < 0 ? 0 : n);
  if (alen < 0 || blen < 0) {
    zm_set_error(loc, ZM_E_ILSEQ);
    return 0;
  }
  int32_t d = byte_compare(a, alen, b, blen);
  if (d != 0) return d;
  return alen == blen ? 0 : (alen > blen ? 1 : -1);
}

int32_t __qvn_zm_mbscmp(zm_locale* loc, const unsigned char* a, int32_t alen,
                        const unsigned char* b, int32_t blen) {
  if (a == nullptr || b == nullptr) {
    zm_set_error(loc, ZM_E_NULL);
    return 0;
  }
  int32_t rule = zm_mb_two_lengths(loc, alen, blen);
  if (rule < 0) return 0;
  if (rule == 0) {
    alen = zm_mbs_body(loc, a);
    blen = zm_mbs_body(loc, b);
    if (alen < 0 || blen < 0) return 0;
  }
  int32_t d = byte_compare(a, alen, b, blen);
  // When the common bytes match, the result is the byte difference and not just a sign: lengths 3
  // and 1 give 2.
  return d != 0 ? d : alen - blen;
}

}  // extern "C"
