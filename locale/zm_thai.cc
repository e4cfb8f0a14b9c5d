// Thai collation of single-byte strings: leading vowels sort after the
// consonant they precede, tone and diacritic marks only after everything
// else, by position and value. Work areas are sized from the input.
#include <cstring>

#include "locale/zm_coll_internal.h"

namespace {

bool leading_vowel(unsigned char c) { return c >= 0xE0 && c <= 0xE4; }
bool tone_mark(unsigned char c) { return c >= 0xE7 && c <= 0xEC; }
bool key_mark(unsigned char c) { return c >= 0xE7 && c <= 0xEE; }

// The key: base string, then the mark string (position, mark - 0x59 pairs),
// then a zero byte, into out (3 * n + 1 bytes). Returns its length.
int32_t thai_key(const unsigned char* src, int32_t n, unsigned char* out) {
  int32_t base = 0;
  int32_t marks = 0;
  int32_t marks_cap = 2 * n;
  unsigned char* mark = out + n;  // marks gathered after the room of the base
  unsigned k = 1;
  int pending = -1;
  for (int32_t i = 0; i < n; ++i) {
    unsigned char c = src[i];
    if (leading_vowel(c)) {
      ++k;
      if (pending < 0) {
        pending = c;
      } else {
        out[base++] = c;
        out[base++] = static_cast<unsigned char>(pending);
        ++k;
        pending = -1;
      }
    } else if (key_mark(c)) {
      if (marks + 2 <= marks_cap) {
        mark[marks++] = static_cast<unsigned char>(k & 0xFF);
        mark[marks++] = static_cast<unsigned char>(c - 0x59);
      }
    } else {
      out[base++] = c;
      if (pending >= 0) {
        out[base++] = static_cast<unsigned char>(pending);
        pending = -1;
      }
      ++k;
    }
  }
  if (pending >= 0) out[base++] = static_cast<unsigned char>(pending);
  memmove(out + base, mark, static_cast<size_t>(marks));
  out[base + marks] = 0;
  return base + marks;
}

int sign_of(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

// Order of the keys of two strings (a one-byte leading vowel is ordered as
// its key orders it).
int key_order(const unsigned char* s1, int32_t n1, const unsigned char* s2, int32_t n2) {
  zm_array<unsigned char> k1, k2;
  if (!k1.make(3 * static_cast<int64_t>(n1) + 1) || !k2.make(3 * static_cast<int64_t>(n2) + 1)) {
    return 0;
  }
  int32_t l1 = thai_key(s1, n1, k1.data);
  int32_t l2 = thai_key(s2, n2, k2.data);
  int32_t common = l1 < l2 ? l1 : l2;
  int r = memcmp(k1.data, k2.data, static_cast<size_t>(common));
  if (r != 0) return sign_of(r);
  return l1 == l2 ? 0 : (l1 < l2 ? -1 : 1);
}

struct thai_side {
  const unsigned char* s;
  int32_t count;
  unsigned position;
  unsigned char* tones;
  int32_t tone_bytes;
  int held_here;  // a held vowel standing in for the current byte, or -1
  unsigned char cur() const {
    if (held_here >= 0) return static_cast<unsigned char>(held_here);
    return count > 0 ? *s : 0;
  }
  unsigned char prev() const { return s[-1]; }
  void advance() {
    ++s;
    --count;
    held_here = -1;
  }
  void record() {
    tones[tone_bytes++] = static_cast<unsigned char>(position & 0xFF);
    tones[tone_bytes++] = cur();
  }
};

bool only_spaces(const thai_side& t) {
  if (t.held_here >= 0) return false;
  for (int32_t i = 0; i < t.count; ++i) {
    if (t.s[i] != 0x20) return false;
  }
  return true;
}

enum thai_state {
  PLAIN,
  S2_VOWEL_HELD,
  S1_VOWEL_HELD,
  BOTH_VOWELS_HELD,
  S2_VOWEL_NEXT,
  S1_VOWEL_NEXT,
  LAST
};

enum thai_class { ORD, VOW, TONE };

thai_class class_of(unsigned char c) {
  return leading_vowel(c) ? VOW : (tone_mark(c) ? TONE : ORD);
}

constexpr int GO_ON = 2;

int by_bytes(unsigned char a, unsigned char b) { return a < b ? -1 : 1; }

// A tone of one string is put aside: at_end when the string ends with it.
int tone_step(thai_side& t, int at_end) {
  t.record();
  t.advance();
  if (t.count == 0) return at_end;
  ++t.position;
  return GO_ON;
}

void advance_both(thai_side& a, thai_side& b) {
  a.advance();
  b.advance();
  ++a.position;
  ++b.position;
}

int thai_compare(const unsigned char* s1, int32_t n1, const unsigned char* s2, int32_t n2) {
  if ((n1 == 1 && leading_vowel(s1[0])) || (n2 == 1 && leading_vowel(s2[0]))) {
    unsigned char f1 = n1 > 0 ? s1[0] : 0, f2 = n2 > 0 ? s2[0] : 0;
    if (f1 != f2) return key_order(s1, n1, s2, n2);
  }
  zm_array<unsigned char> t1, t2;
  if (!t1.make(2 * static_cast<int64_t>(n1) + 2) || !t2.make(2 * static_cast<int64_t>(n2) + 2)) {
    return 0;
  }
  thai_side a{s1, n1, 1, t1.data, 0, -1};
  thai_side b{s2, n2, 1, t2.data, 0, -1};
  const bool equal_lengths = n1 == n2;
  thai_state state = PLAIN;
  unsigned char held = 0;
  auto compare = [&]() -> int {
    if (a.cur() != b.cur()) return by_bytes(a.cur(), b.cur());
    advance_both(a, b);
    state = PLAIN;
    return GO_ON;
  };
  int result = GO_ON;
  while (a.count > 0 && result == GO_ON) {
    if (b.count == 0) break;
    const thai_class c1 = class_of(a.cur()), c2 = class_of(b.cur());
    switch (state) {
      case PLAIN:
        if (c1 == ORD && c2 == ORD) {
          result = compare();
        } else if (c1 == ORD && c2 == VOW) {
          held = b.cur();
          b.advance();
          if (b.count == 0) {
            result = a.cur() > held ? 1 : -1;
          } else {
            ++b.position;
            state = S2_VOWEL_HELD;
          }
        } else if (c1 != TONE && c2 == TONE) {
          result = tone_step(b, 1);
        } else if (c1 == VOW && c2 == ORD) {
          held = a.cur();
          a.advance();
          if (a.count == 0) {
            result = held >= b.cur() ? -1 : 1;
          } else {
            ++a.position;
            state = S1_VOWEL_HELD;
          }
        } else if (c1 == VOW && c2 == VOW) {
          a.advance();
          b.advance();
          unsigned char v1 = a.prev(), v2 = b.prev();
          int by_vowels = v1 == v2 ? 0 : (v1 > v2 ? 1 : -1);
          if (a.count == 0) {
            result = b.count == 0 ? by_vowels : (by_vowels == 0 ? -1 : by_vowels);
          } else if (b.count == 0) {
            result = by_vowels == 0 ? 1 : by_vowels;
          } else {
            ++a.position;
            ++b.position;
            state = BOTH_VOWELS_HELD;
          }
        } else if (c1 == TONE && c2 != TONE) {
          result = tone_step(a, -1);
        } else {  // both tones
          a.record();
          b.record();
          advance_both(a, b);
        }
        break;
      case S2_VOWEL_HELD:
        if (a.cur() != b.cur()) {
          result = by_bytes(a.cur(), b.cur());
        } else {
          a.advance();
          if (a.count == 0) {
            result = -1;
          } else {
            b.held_here = held;
            ++a.position;
            state = S2_VOWEL_NEXT;
          }
        }
        break;
      case S1_VOWEL_HELD:
        if (a.cur() != b.cur()) {
          result = by_bytes(a.cur(), b.cur());
        } else {
          b.advance();
          if (b.count == 0) {
            result = 1;
          } else {
            a.held_here = held;
            ++b.position;
            state = S1_VOWEL_NEXT;
          }
        }
        break;
      case BOTH_VOWELS_HELD:
        if (a.cur() != b.cur()) {
          result = by_bytes(a.cur(), b.cur());
        } else if (a.prev() != b.prev()) {
          result = a.prev() < b.prev() ? -1 : 1;
        } else {
          advance_both(a, b);
          state = PLAIN;
        }
        break;
      case S2_VOWEL_NEXT:
        if (c1 == ORD) {
          result = compare();
        } else if (c1 == VOW) {
          held = a.cur();
          a.advance();
          if (a.count == 0) {
            result = held <= b.cur() ? -1 : 1;
          } else {
            ++a.position;
            state = LAST;
          }
        } else {
          result = tone_step(a, -1);
        }
        break;
      case S1_VOWEL_NEXT:
        if (c2 == ORD) {
          result = compare();
        } else if (c2 == VOW) {
          held = b.cur();
          b.advance();
          if (b.count == 0) {
            result = a.cur() >= held ? -1 : 1;
          } else {
            ++a.position;
            state = LAST;
          }
        } else {
          result = tone_step(b, -1);
        }
        break;
      case LAST:
        result = compare();
        break;
    }
  }
  if (result != GO_ON) return result;
  if (a.count == 0 && b.count != 0) {
    if (only_spaces(b)) return equal_lengths ? 1 : 0;
    return -1;
  }
  if (a.count != 0) {
    if (only_spaces(a)) return equal_lengths ? -1 : 0;
    return 1;
  }
  if (a.tone_bytes == 0 && b.tone_bytes == 0) return 0;
  if (a.tone_bytes == 0) return -1;
  if (b.tone_bytes == 0) return 1;
  int32_t common = a.tone_bytes < b.tone_bytes ? a.tone_bytes : b.tone_bytes;
  int r = memcmp(a.tones, b.tones, static_cast<size_t>(common));
  if (r != 0) return sign_of(r);
  return a.tone_bytes == b.tone_bytes ? 0 : (a.tone_bytes < b.tone_bytes ? -1 : 1);
}

}  // namespace

int __qvn_zm_thaismoncoll(zm_locale* loc, const unsigned char* s1, int32_t len1,
                          const unsigned char* s2, int32_t len2) {
  if (len1 == -1 && len2 == -1) return __zm_thaismocoll(loc, s1, s2);
  if ((len1 == -1) != (len2 == -1) || len1 < 0 || len2 < 0) {
    zm_set_error(loc, 56);
    return 0;
  }
  if (s1 == nullptr || s2 == nullptr) {
    zm_set_error(loc, 2);
    return 0;
  }
  return thai_compare(s1, len1, s2, len2);
}

int __zm_thaismocoll(zm_locale* loc, const unsigned char* s1, const unsigned char* s2) {
  if (s1 == nullptr || s2 == nullptr) {
    zm_set_error(loc, 2);
    return 0;
  }
  return thai_compare(s1, static_cast<int32_t>(strlen(reinterpret_cast<const char*>(s1))), s2,
                      static_cast<int32_t>(strlen(reinterpret_cast<const char*>(s2))));
}

int32_t __zm_thaismoxfrm(zm_locale* loc, unsigned char* dst, const unsigned char* src,
                         int32_t max) {
  if (src == nullptr) {
    zm_set_error(loc, 2);
    return -1;
  }
  int32_t n = static_cast<int32_t>(strlen(reinterpret_cast<const char*>(src)));
  zm_array<unsigned char> key;
  if (!key.make(3 * static_cast<int64_t>(n) + 1)) {
    zm_set_error(loc, 3);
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
