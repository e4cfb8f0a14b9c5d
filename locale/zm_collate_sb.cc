// Collation of single-byte strings read in place, one routine per feature of
// the rules: expansions, contractions, or backward levels.
#include <cstring>

#include "locale/zm_coll_internal.h"

namespace {

// Picks the one feature a cursor honours; the other two are ignored. SB_EXPANSION and
// SB_CONTRACTION read each level forward whatever its flag says.
enum sb_kind { SB_EXPANSION, SB_CONTRACTION, SB_BACKWARD };

// Longer expansions are cut to this many characters; the buffer has one more byte for a closing
// zero.
constexpr int SB_EXPANSION_MAX = 7;

// A reading position in one string at one level. end is inclusive: the last byte going forward,
// byte 0 going backward. While expansion_len is above 0, weights come from the expansion buffer
// and pos stays on the byte being expanded.
struct sb_cursor {
  zm_locale* loc;
  const unsigned char* s;
  int32_t pos, end, step, level;
  sb_kind kind;
  unsigned char expansion[SB_EXPANSION_MAX + 1];
  int32_t expansion_len, expansion_at;
  bool ended;
};

sb_cursor sb_cursor_for(zm_locale* loc, const unsigned char* s, int32_t len, int32_t level,
                        sb_kind kind) {
  // Flag 1 means forward, and other values mean backward. Three bytes are read from 0 to 2 or from
  // 2 to 0.
  bool forward = kind != SB_BACKWARD || loc->coll_level_flags[level] == 1;
  sb_cursor c{};
  c.loc = loc;
  c.s = s;
  c.level = level;
  c.kind = kind;
  c.step = forward ? 1 : -1;
  c.pos = forward ? 0 : len - 1;
  c.end = forward ? len - 1 : 0;
  // An empty string starts out ended, so the -1 in pos or end is not used to read a byte.
  c.ended = len <= 0;
  return c;
}

void sb_advance(sb_cursor& c, int32_t covered) {
  c.pos += covered * c.step;
  if (c.step > 0 ? c.pos > c.end : c.pos < c.end) c.ended = true;
}

// The contraction starting at the cursor's byte, or null.
const zm_coll_contraction* sb_contraction_at(const sb_cursor& c) {
  // This count holds for a forward cursor, which an SB_CONTRACTION cursor always is.
  int32_t left = c.end - c.pos + 1;
  for (int32_t i = 0; i < c.loc->coll_contraction_count; ++i) {
    const zm_coll_contraction& e = c.loc->coll_contractions[i];
    // Keeps the match below from reading past the end of the string.
    if (e.count <= 0 || e.count > left) continue;
    bool same = true;
    for (int32_t k = 0; k < e.count && same; ++k) same = e.chars[k] == c.s[c.pos + k];
    // The first match in table order wins, not the longest.
    if (same) return &e;
  }
  return nullptr;
}

// Returns the next weight that is not ignored at this level, or 0 at the end and on later calls.
// code receives the byte or expansion character looked up, which sb_compare uses to settle ties.
uint16_t sb_next(sb_cursor& c, unsigned char* code) {
  const uint16_t* weights = c.loc->coll_weights[c.level];
  for (;;) {
    *code = 0;
    if (c.ended) return 0;
    int32_t index;
    if (c.expansion_len > 0) {
      *code = c.expansion[c.expansion_at++];
      if (c.expansion_at == c.expansion_len) {
        c.expansion_len = 0;
        sb_advance(c, 1);
      }
      // Looked up directly, so a character inside an expansion is not expanded again.
      index = zm_coll_index(c.loc, *code);
    } else {
      unsigned char b = c.s[c.pos];
      *code = b;
      int32_t covered = 1;
      index = -1;
      if (c.kind == SB_EXPANSION) {
        // Read without a null check on the level's table, so that table must exist for each level
        // compared.
        const zm_coll_expansion* e = c.loc->coll_sb_expansions[c.level][b];
        if (e != nullptr && e->count > 0) {
          int32_t n = e->count < SB_EXPANSION_MAX ? e->count : SB_EXPANSION_MAX;
          for (int32_t k = 0; k < n; ++k) c.expansion[k] = static_cast<unsigned char>(e->chars[k]);
          c.expansion[n] = 0;
          c.expansion_len = n;
          c.expansion_at = 0;
          continue;
        }
      } else if (c.kind == SB_CONTRACTION && c.loc->coll_contraction_starts != nullptr &&
                 c.loc->coll_contraction_starts[b]) {
        if (const zm_coll_contraction* e = sb_contraction_at(c)) {
          index = e->weight_index;
          covered = e->count;
        }
      }
      if (index < 0) index = zm_coll_index(c.loc, b);
      sb_advance(c, covered);
    }
    // A character without an index ends the string at this point.
    if (index < 0) {
      c.ended = true;
      *code = 0;
      return 0;
    }
    uint16_t w = weights[index];
    if (w != ZM_W_IGNORE) return w;
  }
}

// Compares the whole strings at one level before going on to the next and returns -1, 0 or 1.
// Rejected arguments also give 0, so a caller tells them from equality by loc->error.
int sb_compare(zm_locale* loc, const unsigned char* s1, int32_t len1, const unsigned char* s2,
               int32_t len2, sb_kind kind) {
  if (!zm_coll_args_ok(loc, s1, len1, s2, len2)) return 0;
  // -1 marks both strings as null-terminated, which is why both lengths are measured.
  if (len1 == -1) {
    len1 = static_cast<int32_t>(strlen(reinterpret_cast<const char*>(s1)));
    len2 = static_cast<int32_t>(strlen(reinterpret_cast<const char*>(s2)));
  }
  int32_t levels = loc->coll_levels < ZM_COLL_LEVELS ? loc->coll_levels : ZM_COLL_LEVELS;
  for (int32_t l = 0; l < levels; ++l) {
    sb_cursor a = sb_cursor_for(loc, s1, len1, l, kind);
    sb_cursor b = sb_cursor_for(loc, s2, len2, l, kind);
    for (;;) {
      unsigned char c1, c2;
      uint16_t w1 = sb_next(a, &c1);
      uint16_t w2 = sb_next(b, &c2);
      if (w1 == 0 && w2 == 0) break;
      uint16_t v1 = w1 & ZM_W_VALUE, v2 = w2 & ZM_W_VALUE;
      // An ended string yields 0, so a proper prefix sorts before the longer string if the next
      // weight's value is above 0.
      if (v1 != v2) return v1 < v2 ? -1 : 1;
      // Equal values with the tie mark fall back to the byte: x and y, both 0x8030, order as x
      // before y.
      if ((w1 & ZM_W_TIE) && c1 != c2) return c1 < c2 ? -1 : 1;
    }
  }
  return 0;
}

}  // namespace

int __qvn_zm_is_mbfscoll_exp(zm_locale* loc, const unsigned char* s1, int32_t len1,
                             const unsigned char* s2, int32_t len2) {
  return sb_compare(loc, s1, len1, s2, len2, SB_EXPANSION);
}
// Passing -1 for both lengths selects null-terminated strings in sb_compare.
int __zm_is_mbscoll_exp(zm_locale* loc, const unsigned char* s1, const unsigned char* s2) {
  return sb_compare(loc, s1, -1, s2, -1, SB_EXPANSION);
}
int __qvn_zm_is_mbfscoll_elem(zm_locale* loc, const unsigned char* s1, int32_t len1,
                              const unsigned char* s2, int32_t len2) {
  return sb_compare(loc, s1, len1, s2, len2, SB_CONTRACTION);
}
int __zm_is_mbscoll_elem(zm_locale* loc, const unsigned char* s1, const unsigned char* s2) {
  return sb_compare(loc, s1, -1, s2, -1, SB_CONTRACTION);
}
// Reads neither expansions nor contractions; each byte stands for itself, and the level flag sets
// the direction.
int __qvn_zm_is_mbfscoll_back(zm_locale* loc, const unsigned char* s1, int32_t len1,
                              const unsigned char* s2, int32_t len2) {
  return sb_compare(loc, s1, len1, s2, len2, SB_BACKWARD);
}
int __zm_is_mbscoll_back(zm_locale* loc, const unsigned char* s1, const unsigned char* s2) {
  return sb_compare(loc, s1, -1, s2, -1, SB_BACKWARD);
}
