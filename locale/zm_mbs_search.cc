// Multibyte string families: character, set and substring searches. A
// search that finds nothing stores error 0.
#include <vector>

#include "locale/zm_mb.h"

namespace {
bool not_null(zm_locale* loc, const void* a, const void* b) {
  if (a == nullptr || b == nullptr) {
    zm_set_error(loc, ZM_E_NULL);
    return false;
  }
  return true;
}

// Character search over s: up to the terminator (n = -1) or over the n bytes. Finds the first (last
// when want_last) character with the bytes of c[0..clen).
const unsigned char* find_char(zm_locale* loc, const unsigned char* s, int32_t n,
                               const unsigned char* c, int32_t clen, bool want_last) {
  const unsigned char* found = nullptr;
  for (int32_t at = 0; n < 0 ? !zm_at_term(loc, s + at) : at < n;) {
    int32_t len = zm_char_len(loc, s + at, n < 0 ? 4 : n - at, nullptr);
    // A malformed character ends the search with nullptr, even if a match was already found for
    // want_last.
    if (len < 0) return nullptr;
    // Comparing whole characters at character boundaries keeps c from matching the inner bytes of
    // a longer character.
    if (len == clen && memcmp(s + at, c, static_cast<size_t>(len)) == 0) {
      found = s + at;
      if (!want_last) return found;
    }
    at += len;
  }
  if (found == nullptr) zm_set_error(loc, ZM_E_NONE);
  return found;
}

// The wide values of a set: NUL-terminated (m = -1) or the m bytes through the
// locale's explicit conversion. False with the error stored.
bool set_values(zm_locale* loc, const unsigned char* set, int32_t m, std::vector<zm_wchar>& out) {
  if (m >= 0) {
    // Each character takes at least one byte, so m values are enough. The minimum of 1 avoids a
    // request for zero bytes.
    auto* values = static_cast<zm_wchar*>(zm_malloc(sizeof(zm_wchar) * (m > 0 ? m : 1)));
    if (values == nullptr) {
      zm_set_error(loc, ZM_E_NOMEM);
      return false;
    }
    int32_t got = loc->nmbstowcs_fn != nullptr ? loc->nmbstowcs_fn(loc, values, set, m, m) : -1;
    if (got >= 1) out.assign(values, values + got);
    zm_free(values);
    // An explicit set that yields no value fails here, while an empty terminated set succeeds
    // below with no values.
    return got >= 1;
  }
  for (int32_t at = 0; !zm_at_term(loc, set + at);) {
    zm_wchar wc = 0;
    int32_t len = zm_char_len(loc, set + at, 4, nullptr);
    if (len < 0) {
      // Replaces whatever error the lookup stored, so a bad terminated set is reported as
      // ZM_E_ILSEQ.
      zm_set_error(loc, ZM_E_ILSEQ);
      return false;
    }
    wc = zm_wc_of(set + at, len);
    out.push_back(wc);
    at += len;
  }
  return true;
}

bool contains(const std::vector<zm_wchar>& set, zm_wchar wc) {
  for (zm_wchar v : set)
    if (v == wc) return true;
  return false;
}

// Walks s (n bytes, or -1 to the terminator) until a character whose presence
// in the set is stop_when_in; its byte offset and character index, or -1.
int32_t set_walk(zm_locale* loc, const unsigned char* s, int32_t n, const unsigned char* set,
                 int32_t m, bool stop_when_in, int32_t* index_out) {
  std::vector<zm_wchar> values;
  if (!set_values(loc, set, m, values)) return -1;
  int32_t at = 0, index = 0;
  // index counts the characters passed. Reaching the end of s without a stop is no failure: the
  // result is then the end offset, and callers that need a hit must test for it.
  for (; n < 0 ? !zm_at_term(loc, s + at) : at < n; ++index) {
    int32_t len = zm_char_len(loc, s + at, n < 0 ? 4 : n - at, nullptr);
    if (len < 0) return -1;
    // One comparison serves both directions: false stops at the first character outside the set,
    // true at the first one inside it.
    if (contains(values, zm_wc_of(s + at, len)) == stop_when_in) break;
    at += len;
  }
  *index_out = index;
  return at;
}

// Returns characters, not bytes: if the first two characters of s are in the set and take 1 and 2
// bytes, the result for stop_when_in false is 2.
int32_t span(zm_locale* loc, const unsigned char* s, int32_t n, const unsigned char* set, int32_t m,
             bool stop_when_in) {
  if (!not_null(loc, s, set)) return -1;
  int32_t index = 0;
  return set_walk(loc, s, n, set, m, stop_when_in, &index) < 0 ? -1 : index;
}

unsigned char* pbrk(zm_locale* loc, const unsigned char* s, int32_t n, const unsigned char* set,
                    int32_t m) {
  zm_set_error(loc, ZM_E_NONE);
  if (!not_null(loc, s, set)) return nullptr;
  int32_t index = 0;
  int32_t at = set_walk(loc, s, n, set, m, true, &index);
  if (at < 0) return nullptr;
  // set_walk also returns an offset when it ran to the end, so this test separates a hit from
  // nothing found.
  if (n < 0 ? zm_at_term(loc, s + at) : at >= n) {
    zm_set_error(loc, ZM_E_NONE);
    return nullptr;
  }
  return const_cast<unsigned char*>(s + at);
}

// First character position of s (n bytes, or -1 to the terminator) where the
// m bytes of sub occur.
unsigned char* find_bytes(zm_locale* loc, const unsigned char* s, int32_t n,
                          const unsigned char* sub, int32_t m) {
  for (int32_t at = 0; n < 0 ? !zm_at_term(loc, s + at) : at < n;) {
    bool match = true;
    for (int32_t k = 0; k < m && match; ++k) {
      // The bound is checked before s[at + k] is read, so an explicit search does not read past
      // its n bytes.
      if (n >= 0 && at + k >= n) match = false;
      if (match && s[at + k] != sub[k]) match = false;
    }
    // With m == 0 the first position matches at once, but an empty s never enters the loop and
    // counts as not found.
    if (match) return const_cast<unsigned char*>(s + at);
    // Advancing by whole characters lets a match start only where a character starts.
    int32_t len = zm_char_len(loc, s + at, n < 0 ? -1 : n - at, nullptr);
    if (len < 0) return nullptr;
    at += len;
  }
  zm_set_error(loc, ZM_E_NONE);
  return nullptr;
}
}  // namespace

extern "C" {

unsigned char* _zm_full_mbschr(zm_locale* loc, const unsigned char* s, const unsigned char* c) {
  if (!not_null(loc, s, c)) return nullptr;
  int32_t clen = zm_char_len(loc, c, -1, nullptr);
  if (clen < 0) return nullptr;
  if (zm_at_term(loc, c)) {  // the terminator never matches
    zm_set_error(loc, ZM_E_NONE);
    return nullptr;
  }
  return const_cast<unsigned char*>(find_char(loc, s, -1, c, clen, false));
}

unsigned char* _zm_full_mbsrchr(zm_locale* loc, const unsigned char* s, const unsigned char* c) {
  if (!not_null(loc, s, c)) return nullptr;
  // Stored ahead of the terminator test below, which returns without setting an error of its own.
  zm_set_error(loc, ZM_E_NONE);
  int32_t clen = zm_char_len(loc, c, -1, nullptr);
  if (clen < 0) return nullptr;
  if (zm_at_term(loc, c)) return nullptr;
  return const_cast<unsigned char*>(find_char(loc, s, -1, c, clen, true));
}

unsigned char* __qvn_zm_mbschr(zm_locale* loc, const unsigned char* s, int32_t n,
                               const unsigned char* c, int32_t clen) {
  if (!not_null(loc, s, c)) return nullptr;
  // The two lengths are independent here: either may be -1 whatever the other is. In the set
  // searches they must agree.
  if (n < -1 || clen < -1) {
    zm_set_error(loc, ZM_E_BADARG);
    return nullptr;
  }
  int32_t len = zm_char_len(loc, c, clen, nullptr);
  if (len < 0) return nullptr;
  // Only the first character of c is searched for. A NUL character can match inside an explicit s,
  // which _zm_full_mbschr rules out.
  return const_cast<unsigned char*>(find_char(loc, s, n, c, len, false));
}

unsigned char* __qvn_zm_mbsrchr(zm_locale* loc, const unsigned char* s, int32_t n,
                                const unsigned char* c, int32_t clen) {
  if (!not_null(loc, s, c)) return nullptr;
  if (n < -1 || clen < -1) {
    zm_set_error(loc, ZM_E_BADARG);
    return nullptr;
  }
  int32_t len = zm_char_len(loc, c, clen, nullptr);
  if (len < 0) return nullptr;
  return const_cast<unsigned char*>(find_char(loc, s, n, c, len, true));
}

int32_t _zm_full_mbsspn(zm_locale* loc, const unsigned char* s, const unsigned char* set) {
  return span(loc, s, -1, set, -1, false);
}

int32_t _zm_full_mbscspn(zm_locale* loc, const unsigned char* s, const unsigned char* set) {
  return span(loc, s, -1, set, -1, true);
}

unsigned char* _zm_full_mbspbrk(zm_locale* loc, const unsigned char* s, const unsigned char* set) {
  return pbrk(loc, s, -1, set, -1);
}

int32_t __qvn_zm_mbsspn(zm_locale* loc, const unsigned char* s, int32_t n, const unsigned char* set,
                        int32_t m) {
  // Only the sign of the rule matters, since span and set_walk treat -1 as terminated by
  // themselves.
  if (zm_mb_two_lengths(loc, n, m) < 0) return -1;
  return span(loc, s, n, set, m, false);
}

int32_t __qvn_zm_mbscspn(zm_locale* loc, const unsigned char* s, int32_t n,
                         const unsigned char* set, int32_t m) {
  if (zm_mb_two_lengths(loc, n, m) < 0) return -1;
  return span(loc, s, n, set, m, true);
}

unsigned char* __qvn_zm_mbspbrk(zm_locale* loc, const unsigned char* s, int32_t n,
                                const unsigned char* set, int32_t m) {
  if (zm_mb_two_lengths(loc, n, m) < 0) return nullptr;
  return pbrk(loc, s, n, set, m);
}

unsigned char* _zm_full_mbsmbs(zm_locale* loc, const unsigned char* s, const unsigned char* sub) {
  zm_set_error(loc, ZM_E_NONE);
  if (!not_null(loc, s, sub)) return nullptr;
  // The terminator of sub is left out of m, otherwise the match would require sub to end s.
  int32_t m = zm_mbs_body(loc, sub);
  if (m < 0) return nullptr;
  return find_bytes(loc, s, -1, sub, m);
}

unsigned char* __qvn_zm_mbsmbs(zm_locale* loc, const unsigned char* s, int32_t n,
                               const unsigned char* sub, int32_t m) {
  if (!not_null(loc, s, sub)) return nullptr;
  int32_t rule = zm_mb_two_lengths(loc, n, m);
  if (rule < 0) return nullptr;
  if (rule == 0) return _zm_full_mbsmbs(loc, s, sub);
  // sub is checked in full before the search, whereas s is checked only as far as the walk gets.
  if (zm_mbs_validate(loc, sub, m) < 0) return nullptr;
  // Clears an older error, so that a hit leaves 0 in the locale, as in _zm_full_mbsmbs.
  zm_set_error(loc, ZM_E_NONE);
  return find_bytes(loc, s, n, sub, m);
}

}  // extern "C"
