// The converters of conversion objects: general, two-byte source, two-byte
// target, single-byte, and the stateful conversion.
#include <bit>
#include <cstring>

#include "locale/zm_cv_internal.h"

namespace {
// How lookup finds an element: GENERAL walks the table by bytes, PAIR_SOURCE takes two bytes with
// the low one first, and FIRST_LEVEL indexes the root node with one byte.
enum lookup_kind { GENERAL, PAIR_SOURCE, FIRST_LEVEL };

// The element of the character at s with its length, or null with the error
// stored and the log line written.
const unsigned char* lookup(zm_cv* cv, const zm_table* t, lookup_kind kind, const unsigned char* s,
                            const int32_t* inleft, int32_t* len) {
  const void* e = nullptr;
  switch (kind) {
    case GENERAL:
      e = inleft != nullptr ? zm_table_lookup_mbn_len(s, t, *inleft, len, cv)
                            : zm_table_lookup_mb(s, t, len, cv);
      break;
    case PAIR_SOURCE:
      *len = 2;
      // Without an input count, 2 is passed so that the pair is never taken for a cut one.
      e = zm_table_lookup_pair_lowfirst(s, t, inleft != nullptr ? *inleft : 2, cv);
      break;
    case FIRST_LEVEL:
      *len = 1;
      if (inleft != nullptr && *inleft < 1) {
        cv->error = ZM_E_CUT;
      } else {
        const zm_table_node* root = t->root;
        // Elements lie 1 << shift bytes apart: with a shift of 1, byte 0x41 is found at offset
        // 0x82. A root without elements gives the default element for every byte.
        e = root->elements != nullptr ? root->elements + (static_cast<size_t>(s[0]) << t->shift)
                                      : t->default_element;
      }
      break;
  }
  if (e == nullptr) zm_log_msg("Error in Translation.");
  return static_cast<const unsigned char*>(e);
}

bool convertible(zm_cv* cv, const unsigned char* e, int32_t* lossy) {
  // A flag below ZM_CV_END carries a byte count at most, so an all-zero default element means no
  // conversion. A flag such as 0x09, an end character with one target byte, passes.
  if (e[0] < ZM_CV_END) {
    zm_log_msg("Error in Translation (ZM_EILSEQ)");
    cv->error = ZM_E_ILSEQ;
    return false;
  }
  if (e[0] & ZM_CV_LOSSY) *lossy = 1;
  return true;
}

// Called before anything is written or advanced, so a character that does not fit leaves the
// pointers and counts at its start. The caller can go on from there with more room.
bool room_for(zm_cv* cv, int32_t need, const int32_t* outleft) {
  if (need <= *outleft) return true;
  zm_log_msg("Error in Translation (ZM_E2BIG)");
  cv->error = ZM_E_FULL;
  return false;
}

// Writes the n target bytes of an element (in reverse for a two-byte target).
void put(unsigned char** out, const unsigned char* e, int32_t n, bool reversed) {
  // A null output is the counting mode used by _zm_mconvlen: nothing is written, but outleft still
  // goes down.
  if (out == nullptr || *out == nullptr) return;
  // Target bytes start at e[1], after the flag. Reversed, the pair 30 42 is stored as 42 30, which
  // a little-endian host reads as the unit 0x3042.
  for (int32_t i = 0; i < n; ++i) (*out)[i] = reversed ? e[n - i] : e[i + 1];
  *out += n;
}

void put_sequence(unsigned char** out, const zm_cv* cv, int32_t which) {
  if (out == nullptr || *out == nullptr) return;
  memcpy(*out, cv->shift_bytes[which], static_cast<size_t>(cv->shift_len[which]));
  *out += cv->shift_len[which];
}

void advance(const unsigned char** in, int32_t* inleft, int32_t len, int32_t* outleft, int32_t n) {
  *in += len;
  if (inleft != nullptr) *inleft -= len;
  *outleft -= n;
}

// The shared loop of the four stateless converters. A fixed_out of 0 takes the output length from
// each element's flag, and 2 also reverses the bytes. On failure the characters before the bad one
// stay converted, and the pointers and counts stand at the bad one.
int32_t run(zm_cv* cv, lookup_kind kind, int32_t fixed_out, const unsigned char** in,
            int32_t* inleft, unsigned char** out, int32_t* outleft, int32_t* lossy) {
  *lossy = 0;
  while (inleft == nullptr || *inleft > 0) {
    int32_t len = 0;
    const unsigned char* e = lookup(cv, cv->forward_table, kind, *in, inleft, &len);
    if (e == nullptr || !convertible(cv, e, lossy)) return -1;
    int32_t n = fixed_out > 0 ? fixed_out : (e[0] & ZM_CV_COUNT_MASK);
    if (!room_for(cv, n, outleft)) return -1;
    put(out, e, n, fixed_out == 2);
    advance(in, inleft, len, outleft, n);
    // An end character stops the loop only when there is no input count, and it has been written
    // by then. With a count, zero characters inside the data are converted like others.
    if (inleft == nullptr && (e[0] & ZM_CV_END)) break;
  }
  return 0;
}

int32_t general(zm_cv* cv, const unsigned char** in, int32_t* inleft, unsigned char** out,
                int32_t* outleft, int32_t* lossy) {
  return run(cv, GENERAL, 0, in, inleft, out, outleft, lossy);
}

int32_t two_byte_source(zm_cv* cv, const unsigned char** in, int32_t* inleft, unsigned char** out,
                        int32_t* outleft, int32_t* lossy) {
  return run(cv, PAIR_SOURCE, 0, in, inleft, out, outleft, lossy);
}

int32_t two_byte_target(zm_cv* cv, const unsigned char** in, int32_t* inleft, unsigned char** out,
                        int32_t* outleft, int32_t* lossy) {
  return run(cv, GENERAL, 2, in, inleft, out, outleft, lossy);
}

int32_t single_byte(zm_cv* cv, const unsigned char** in, int32_t* inleft, unsigned char** out,
                    int32_t* outleft, int32_t* lossy) {
  return run(cv, FIRST_LEVEL, 1, in, inleft, out, outleft, lossy);
}

// Fills the direct map when every byte converts to one byte; otherwise no map.
void build_direct_map(zm_cv* cv) {
  auto* map = static_cast<unsigned char*>(zm_malloc(256));
  if (map == nullptr) return;
  for (int b = 0; b < 256; ++b) {
    unsigned char src = static_cast<unsigned char>(b), dst = 0;
    const unsigned char* in = &src;
    unsigned char* out = &dst;
    int32_t inleft = 1, outleft = 1, lossy = 0;
    // One byte that fails drops the whole map. The error it left is cleared, because an object
    // with unconvertible bytes is still a good one.
    if (single_byte(cv, &in, &inleft, &out, &outleft, &lossy) != 0) {
      zm_free(map);
      cv->error = ZM_E_NONE;
      return;
    }
    map[b] = dst;
  }
  cv->direct_map = map;
}
}  // namespace

// Needs the lengths and stateful fields from zm_cv_read. _zm_cv_mconv uses the choice when neither
// side is stateful and goes to zm_cv_stateful otherwise. On a big-endian host two-byte units
// already lie in table order, so they go to general.
void zm_cv_choose_converter(zm_cv* cv) {
  const bool low_first = std::endian::native == std::endian::little;
  if (cv->source_stateful == 0 && cv->source_min_len == 2 && cv->source_max_len == 2 && low_first) {
    cv->converter = &two_byte_source;
  } else if (cv->target_stateful == 0 && cv->target_min_len == 2 && cv->target_max_len == 2 &&
             low_first) {
    cv->converter = &two_byte_target;
  } else if (cv->source_stateful == 0 && cv->target_stateful == 0 && cv->source_max_len == 1 &&
             cv->target_max_len == 1) {
    cv->converter = &single_byte;
    if (cv->no_direct_map == 0) build_direct_map(cv);
  } else {
    cv->converter = &general;
  }
}

int32_t zm_cv_stateful(zm_cv* cv, zm_cv_state* st, const unsigned char** in, int32_t* inleft,
                       unsigned char** out, int32_t* outleft, int32_t* lossy) {
  // A caller converting in pieces clears reset after the first call, so that the table and shift
  // state carry over.
  if (st->reset) st->table = st->shift = 0;
  *lossy = 0;
  while (inleft == nullptr || *inleft > 0) {
    const zm_table* t = st->table == 1 && cv->shifted_table ? cv->shifted_table : cv->forward_table;
    int32_t len = 0;
    const unsigned char* e = lookup(cv, t, GENERAL, *in, inleft, &len);
    if (e == nullptr || !convertible(cv, e, lossy)) return -1;
    int32_t n = e[0] & ZM_CV_COUNT_MASK;
    int32_t shift = (e[0] & ZM_CV_SHIFT1) ? 1 : 0;
    // The prefix changes the shift state; the return to state 0 at the end of
    // the input comes before an end character and after any other character.
    int32_t prefix = -1, suffix = -1;
    // Sequence 0 enters shift state 1 and sequence 1 returns to state 0. Characters that stay in
    // the same state need none.
    if (shift != st->shift) prefix = shift == 1 ? 0 : 1;
    bool end_char = inleft == nullptr && (e[0] & ZM_CV_END);
    bool last = inleft != nullptr ? *inleft - len == 0 : end_char;
    bool back_to_0 = st->flush && shift == 1 && last;
    if (back_to_0 && !end_char) suffix = 1;
    // Prefix, character and return are checked as one amount, so no shift sequence is written
    // without its character. With one-byte sequences, a last K in state 1 reached from state 0
    // needs 1 + 1 + 1 = 3 bytes.
    int32_t need =
        n + (prefix >= 0 ? cv->shift_len[prefix] : 0) + (back_to_0 ? cv->shift_len[1] : 0);
    if (!room_for(cv, need, outleft)) return -1;
    if (prefix >= 0) put_sequence(out, cv, prefix);
    // This covers an end character that itself belongs to state 1. One of state 0 gets the return
    // as its prefix instead.
    if (back_to_0 && end_char) put_sequence(out, cv, 1);
    put(out, e, n, false);
    if (suffix >= 0) put_sequence(out, cv, 1);
    st->shift = back_to_0 ? 0 : shift;
    // The toggle takes effect from the next character on; this one was looked up in the old table.
    if (e[0] & ZM_CV_TOGGLE) st->table ^= 1;
    *in += len;
    if (inleft != nullptr) *inleft -= len;
    *outleft -= need;
    if (end_char) break;
  }
  return 0;
}
