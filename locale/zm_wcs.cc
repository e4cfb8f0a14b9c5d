// Wide string families: explicit-length forms (error slot first, -1 lengths
// meaning "up to the wide 0"), their wrappers, and plain comparisons.
#include "locale/zm_mb.h"

namespace {
// The length rule of a two-string wide form; false with the error stored.
bool two_lengths_ok(void* slot, int32_t a, int32_t b) {
  // Both lengths must be -1 or neither. This test comes first, so -1 with -7 reports ZM_E_LENGTHS,
  // not ZM_E_BADARG.
  if ((a == -1) != (b == -1)) {
    zm_set_error(slot, ZM_E_LENGTHS);
    return false;
  }
  if (a < -1 || b < -1) {
    zm_set_error(slot, ZM_E_BADARG);
    return false;
  }
  return true;
}

bool one_length_ok(void* slot, int32_t n) {
  if (n < -1) {
    zm_set_error(slot, ZM_E_BADARG);
    return false;
  }
  return true;
}

// Functions with a single string pass it twice.
bool not_null(void* slot, const void* a, const void* b) {
  if (a == nullptr || b == nullptr) {
    zm_set_error(slot, ZM_E_NULL);
    return false;
  }
  return true;
}

// Callers check n beforehand, so anything but -1 is taken as an explicit length.
int32_t measured(const zm_wchar* s, int32_t n) { return n == -1 ? _zm_wcslen(s) : n; }

bool in_set(const zm_wchar* set, int32_t m, zm_wchar c) {
  for (int32_t i = 0; i < m; ++i)
    if (set[i] == c) return true;
  return false;
}

// Leading characters of s that are (want true) or are not in the set.
int32_t span(void* slot, const zm_wchar* s, int32_t n, const zm_wchar* set, int32_t m, bool want) {
  // Arguments are checked before either string is measured; -1 cannot be mistaken for a count,
  // which is at least 0.
  if (!not_null(slot, s, set) || !two_lengths_ok(slot, n, m)) return -1;
  n = measured(s, n);
  m = measured(set, m);
  // For s "aab" and set "a", want true gives 2 and want false gives 0. Reaching n means the whole
  // string qualified.
  int32_t i = 0;
  while (i < n && in_set(set, m, s[i]) == want) ++i;
  return i;
}
}  // namespace

extern "C" {

// Defined further down; __qvn_zm_wcswcs calls it before that point.
int32_t _zm_wcsncmp(const zm_wchar* a, const zm_wchar* b, int32_t n);

// dst needs room for both lengths, plus one character for the 0 in the -1 form. Explicit lengths
// write no terminator.
int32_t __qvn_zm_wcscat(void* slot, zm_wchar* dst, int32_t dlen, const zm_wchar* src,
                        int32_t slen) {
  if (!not_null(slot, dst, src) || !two_lengths_ok(slot, dlen, slen)) return -1;
  // Recorded now, because dlen is about to be replaced by the measured length.
  bool terminated = dlen == -1;
  dlen = measured(dst, dlen);
  slen = measured(src, slen);
  // Both lengths are known before the copy and memmove allows overlap, so src may be dst itself:
  // "ab" becomes "abab".
  memmove(dst + dlen, src, sizeof(zm_wchar) * static_cast<size_t>(slen));
  if (terminated) dst[dlen + slen] = 0;
  return dlen + slen;
}

int32_t __qvn_zm_wcscpy(void* slot, zm_wchar* dst, const zm_wchar* src, int32_t n) {
  if (!not_null(slot, dst, src) || !one_length_ok(slot, n)) return -1;
  int32_t len = measured(src, n);
  // The -1 form copies the terminator as well, but the returned length leaves it out.
  memmove(dst, src, sizeof(zm_wchar) * static_cast<size_t>(len + (n == -1 ? 1 : 0)));
  return len;
}

int32_t __qvn_zm_wcsncpy(void* slot, zm_wchar* dst, const zm_wchar* src, int32_t slen, int32_t n) {
  if (!not_null(slot, dst, src) || !one_length_ok(slot, slen)) return -1;
  if (n < 0) n = 0;
  if (slen >= 0) {
    // With an explicit source length, the smaller limit wins and the rest of dst is neither padded
    // nor terminated.
    int32_t k = n < slen ? n : slen;
    memmove(dst, src, sizeof(zm_wchar) * static_cast<size_t>(k));
    return k;
  }
  int32_t k = 0;
  for (; k < n && src[k] != 0; ++k) dst[k] = src[k];
  // Pads up to n, like strncpy: "abc" with n 5 gets two zeros and returns 3, while with n 2 only
  // "ab" is stored, without a terminator.
  for (int32_t i = k; i < n; ++i) dst[i] = 0;
  return k;
}

int32_t __qvn_zm_wcsncat(void* slot, zm_wchar* dst, int32_t dlen, const zm_wchar* src, int32_t slen,
                         int32_t n) {
  if (!not_null(slot, dst, src) || !two_lengths_ok(slot, dlen, slen)) return -1;
  bool terminated = dlen == -1;
  dlen = measured(dst, dlen);
  int32_t k = 0;
  if (n > 0) {
    // The scan looks at no more than n characters, so src needs no terminator when it is at least
    // that long.
    if (terminated) {
      while (k < n && src[k] != 0) ++k;
    } else {
      k = n < slen ? n : slen;
    }
  }
  // Nothing to add: dst is left untouched, its terminator included.
  if (k == 0) return dlen;
  memmove(dst + dlen, src, sizeof(zm_wchar) * static_cast<size_t>(k));
  if (terminated) dst[dlen + k] = 0;
  return dlen + k;
}

zm_wchar* __qvn_zm_wcschr(void* slot, const zm_wchar* s, int32_t n, zm_wchar c) {
  if (!not_null(slot, s, s) || !one_length_ok(slot, n)) return nullptr;
  int32_t len = measured(s, n);
  int32_t end = n == -1 ? len + 1 : len;  // the terminating 0 can be found
  for (int32_t i = 0; i < end; ++i)
    if (s[i] == c) return const_cast<zm_wchar*>(s + i);
  // A search that finds nothing also returns null; ZM_E_NONE in the slot sets it apart from a bad
  // argument.
  zm_set_error(slot, ZM_E_NONE);
  return nullptr;
}

zm_wchar* __qvn_zm_wcsrchr(void* slot, const zm_wchar* s, int32_t n, zm_wchar c) {
  if (!not_null(slot, s, s) || !one_length_ok(slot, n)) return nullptr;
  int32_t len = measured(s, n);
  int32_t end = n == -1 ? len + 1 : len;
  // Going backwards, the first hit is the last occurrence. In the -1 form a search for 0 matches
  // at once on the terminator.
  for (int32_t i = end - 1; i >= 0; --i)
    if (s[i] == c) return const_cast<zm_wchar*>(s + i);
  zm_set_error(slot, ZM_E_NONE);
  return nullptr;
}

int32_t __qvn_zm_wcsspn(void* slot, const zm_wchar* s, int32_t n, const zm_wchar* set, int32_t m) {
  return span(slot, s, n, set, m, true);
}

int32_t __qvn_zm_wcscspn(void* slot, const zm_wchar* s, int32_t n, const zm_wchar* set, int32_t m) {
  return span(slot, s, n, set, m, false);
}

zm_wchar* __qvn_zm_wcspbrk(void* slot, const zm_wchar* s, int32_t n, const zm_wchar* set,
                           int32_t m) {
  int32_t i = span(slot, s, n, set, m, false);
  // span has already stored the error, which must not be overwritten with ZM_E_NONE below.
  if (i < 0) return nullptr;
  // span stops at the first character in the set; stopping at the full length means there was
  // none.
  if (i < measured(s, n)) return const_cast<zm_wchar*>(s + i);
  zm_set_error(slot, ZM_E_NONE);
  return nullptr;
}

zm_wchar* __qvn_zm_wcswcs(void* slot, const zm_wchar* s, int32_t n, const zm_wchar* sub,
                          int32_t m) {
  if (!not_null(slot, s, sub) || !two_lengths_ok(slot, n, m)) return nullptr;
  n = measured(s, n);
  m = measured(sub, m);
  // An empty sub matches at the start, even when s is empty.
  if (m == 0) return const_cast<zm_wchar*>(s);
  // The bound keeps each comparison inside s: n 3 and m 2 try positions 0 and 1, and a sub longer
  // than s tries none.
  for (int32_t i = 0; i + m <= n; ++i)
    if (_zm_wcsncmp(s + i, sub, m) == 0) return const_cast<zm_wchar*>(s + i);
  zm_set_error(slot, ZM_E_NONE);
  return nullptr;
}

// Wrappers.
zm_wchar* _zm_wcscat(zm_wchar* dst, const zm_wchar* src) {
  // The core returns a length, so 0 for an empty result is still success; only a negative value
  // becomes null.
  return __qvn_zm_wcscat(nullptr, dst, -1, src, -1) < 0 ? nullptr : dst;
}
zm_wchar* _zm_wcscpy(zm_wchar* dst, const zm_wchar* src) {
  return __qvn_zm_wcscpy(nullptr, dst, src, -1) < 0 ? nullptr : dst;
}
zm_wchar* _zm_wcsncpy(zm_wchar* dst, const zm_wchar* src, int32_t n) {
  return __qvn_zm_wcsncpy(nullptr, dst, src, -1, n) < 0 ? nullptr : dst;
}
zm_wchar* _zm_wcsncat(zm_wchar* dst, const zm_wchar* src, int32_t n) {
  return __qvn_zm_wcsncat(nullptr, dst, -1, src, -1, n) < 0 ? nullptr : dst;
}
zm_wchar* _zm_wcschr(void* slot, const zm_wchar* s, zm_wchar c) {
  return __qvn_zm_wcschr(slot, s, -1, c);
}
zm_wchar* _zm_wcsrchr(void* slot, const zm_wchar* s, zm_wchar c) {
  return __qvn_zm_wcsrchr(slot, s, -1, c);
}
int32_t _zm_wcsspn(void* slot, const zm_wchar* s, const zm_wchar* set) {
  return __qvn_zm_wcsspn(slot, s, -1, set, -1);
}
int32_t _zm_wcscspn(void* slot, const zm_wchar* s, const zm_wchar* set) {
  return __qvn_zm_wcscspn(slot, s, -1, set, -1);
}
zm_wchar* _zm_wcswcs(void* slot, const zm_wchar* s, const zm_wchar* sub) {
  return __qvn_zm_wcswcs(slot, s, -1, sub, -1);
}
zm_wchar* _zm_wcspbrk(void* slot, const zm_wchar* s, const zm_wchar* set) {
  return __qvn_zm_wcspbrk(slot, s, -1, set, -1);
}

// Plain comparisons: values compared unsigned.
int32_t _zm_wcscmp(const zm_wchar* a, const zm_wchar* b) {
  for (;; ++a, ++b) {
    // Testing for a difference before the end lets the terminator of a shorter string count as the
    // smallest value, so "ab" against "a" gives 1.
    if (*a != *b) return *a > *b ? 1 : -1;
    if (*a == 0) return 0;
  }
}

int32_t _zm_wcsncmp(const zm_wchar* a, const zm_wchar* b, int32_t n) {
  // An n of 0 or less compares nothing and reports equality.
  for (int32_t i = 0; i < n; ++i) {
    if (a[i] != b[i]) return a[i] > b[i] ? 1 : -1;
    if (a[i] == 0) return 0;
  }
  return 0;
}

int32_t __qvn_zm_wcfscmp(const zm_wchar* a, int32_t alen, const zm_wchar* b, int32_t blen) {
  int32_t n = alen < blen ? alen : blen;
  for (int32_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return a[i] > b[i] ? 1 : -1;
  // When the common part matches, the length difference decides: 2 against 4 characters gives -2,
  // so rely on the sign only. Lengths must be real counts, as -1 is not measured here and a 0
  // character does not end the comparison.
  return alen - blen;
}

}  // extern "C"
