// One multibyte character: the terminator, lengths, stepping and the
// conversions between a character and its wide value.
#include "locale/zm_mb.h"

// Returns the byte length of the character at s, or -1. A negative n sets no limit and n == 0
// fails as cut before s is read, even in a single-byte locale. Callers that take n from outside
// must reject negative values themselves, or they get the unlimited lookup.
int32_t zm_char_len(zm_locale* loc, const unsigned char* s, int32_t n, uint16_t* mask_out) {
  if (n == 0) {
    zm_set_error(loc, ZM_E_CUT);
    return -1;
  }
  if (loc->single_byte) {
    // A locale without a class table yields mask 0 here and the length is still 1; zm_wc_mask
    // fails in the same situation.
    if (mask_out != nullptr) *mask_out = loc->sb_class != nullptr ? loc->sb_class[s[0]] : 0;
    return 1;
  }
  if (loc->ctype_table == nullptr) {
    zm_set_error(loc, ZM_E_ILSEQ);
    return -1;
  }
  int32_t length = 0;
  const void* e = n < 0 ? zm_table_lookup_mb(s, loc->ctype_table, &length, loc)
                        : zm_table_lookup_mbn_len(s, loc->ctype_table, n, &length, loc);
  if (e == nullptr) return -1;
  // The mask is the first two bytes of the table entry; memcpy reads it without assuming that the
  // entry is aligned.
  if (mask_out != nullptr) memcpy(mask_out, e, sizeof *mask_out);
  return length;
}

// Counts the bytes before the terminator. The multibyte branch steps by whole characters, because
// a zero byte may be part of one: 00 41 in a two-byte code set does not end the string.
int32_t zm_mbs_body(zm_locale* loc, const unsigned char* s) {
  if (loc->single_byte) return static_cast<int32_t>(strlen(reinterpret_cast<const char*>(s)));
  int32_t at = 0;
  while (!zm_at_term(loc, s + at)) {
    int32_t len = zm_char_len(loc, s + at, -1, nullptr);
    if (len < 0) return -1;
    at += len;
  }
  return at;
}

// Passing n - at as the limit makes a character that runs past the n bytes fail. With n of zero or
// less the loop does not run and the result is 0.
int32_t zm_mbs_validate(zm_locale* loc, const unsigned char* s, int32_t n) {
  if (loc->single_byte) return 0;
  for (int32_t at = 0; at < n;) {
    int32_t len = zm_char_len(loc, s + at, n - at, nullptr);
    if (len < 0) return -1;
    at += len;
  }
  return 0;
}

bool zm_wc_mask(zm_locale* loc, zm_wchar wc, uint16_t* mask) {
  if (loc->single_byte) {
    // The range check must come before the indexing, since the class table is indexed by one byte
    // value.
    if (wc > 0xFF || loc->sb_class == nullptr) {
      zm_set_error(loc, ZM_E_ILSEQ);
      return false;
    }
    *mask = loc->sb_class[wc];
    return true;
  }
  if (loc->ctype_table == nullptr) {
    zm_set_error(loc, ZM_E_ILSEQ);
    return false;
  }
  const void* e = zm_table_lookup_wc(loc, wc, loc->ctype_table);
  if (e == nullptr) return false;
  memcpy(mask, e, sizeof *mask);
  return true;
}

namespace {
// True for len 0 as well, so the caller tests len > 0 first.
bool is_nul(const unsigned char* s, int32_t len) {
  for (int32_t i = 0; i < len; ++i)
    if (s[i] != 0) return false;
  return true;
}
}  // namespace

extern "C" {

// Returns the bytes written, which is the length of the shortest character; dst needs that much
// room.
int32_t _zm_mbsterm(zm_locale* loc, unsigned char* dst) {
  zm_put_term(loc, dst);
  return zm_mb_min(loc);
}

int32_t _zm_ismbsterm(zm_locale* loc, const unsigned char* s) {
  return zm_at_term(loc, s) ? zm_mb_min(loc) : 0;
}

int32_t __qvn_zm_full_mblen(zm_locale* loc, const unsigned char* s, int32_t n) {
  if (s == nullptr) return 0;
  // Negative limits stop here, because zm_char_len would read them as no limit.
  if (n <= 0) {
    zm_set_error(loc, ZM_E_CUT);
    return -1;
  }
  return zm_char_len(loc, s, n, nullptr);
}

// Differs from __qvn_zm_full_mblen only for the NUL character: two zero bytes in a two-byte locale
// give 0 here and 2 there.
int32_t _zm_full_mblen(zm_locale* loc, const unsigned char* s, int32_t n) {
  int32_t len = __qvn_zm_full_mblen(loc, s, n);
  return len > 0 && is_nul(s, len) ? 0 : len;
}

// Does not stop at the terminator: called on it, the result lies just past it, so callers test for
// the end first.
const unsigned char* _zm_full_mbsnext(zm_locale* loc, const unsigned char* s) {
  if (s == nullptr) {
    zm_set_error(loc, ZM_E_NULL);
    return nullptr;
  }
  int32_t len = zm_char_len(loc, s, -1, nullptr);
  return len < 0 ? nullptr : s + len;
}

const unsigned char* __qvn_zm_full_mbsnext(zm_locale* loc, const unsigned char* s, int32_t n) {
  if (s == nullptr) {
    zm_set_error(loc, ZM_E_NULL);
    return nullptr;
  }
  if (n <= 0) {
    zm_set_error(loc, ZM_E_CUT);
    return nullptr;
  }
  int32_t len = zm_char_len(loc, s, n, nullptr);
  return len < 0 ? nullptr : s + len;
}

// Finds the previous character by walking forward from start, which must be a character boundary,
// since a byte before pos does not tell where its character begins.
const unsigned char* _zm_full_mbsprev(zm_locale* loc, const unsigned char* start,
                                      const unsigned char* pos) {
  if (start == nullptr || pos == nullptr) {
    zm_set_error(loc, ZM_E_NULL);
    return nullptr;
  }
  if (pos <= start) {
    zm_set_error(loc, ZM_E_AT_START);
    return nullptr;
  }
  if (loc->single_byte) return pos - 1;
  const unsigned char* p = start;
  for (;;) {
    // The limit pos - p keeps the walk from passing pos. If pos lies inside a character, the
    // lookup fails and the loop ends with nullptr.
    int32_t len = zm_char_len(loc, p, static_cast<int32_t>(pos - p), nullptr);
    if (len < 0) return nullptr;
    if (p + len == pos) return p;
    p += len;
  }
}

int32_t __qvn_zm_full_mbtowc(zm_locale* loc, zm_wchar* wc_out, const unsigned char* s, int32_t n) {
  if (s == nullptr) return 0;
  int32_t limit = n;
  if (n == -1) {
    // For n == -1 the whole string is walked first, so a malformed character later in it fails the
    // call too. An empty string gives limit 0 and fails as cut.
    limit = zm_mbs_body(loc, s);
    if (limit < 0) return -1;
  }
  if (limit <= 0) {
    zm_set_error(loc, ZM_E_CUT);
    return -1;
  }
  int32_t len = zm_char_len(loc, s, limit, nullptr);
  if (len < 0) return -1;
  zm_wchar wc = zm_wc_of(s, len);
  if (wc_out != nullptr) *wc_out = wc;
  // The NUL character returns 0, yet its wide value has already been stored.
  return wc == 0 ? 0 : len;
}

int32_t _zm_full_mbtowc(zm_locale* loc, zm_wchar* wc_out, const unsigned char* s, int32_t n) {
  if (s == nullptr) return 0;
  // Rejects -1 too, so this entry point never reaches the measuring form of __qvn_zm_full_mbtowc.
  if (n <= 0) {
    zm_set_error(loc, ZM_E_CUT);
    return -1;
  }
  return __qvn_zm_full_mbtowc(loc, wc_out, s, n);
}

int32_t _zm_full_wctomb(zm_locale* loc, unsigned char* dst, zm_wchar wc) {
  if (dst == nullptr) {
    zm_set_error(loc, ZM_E_NULL);
    return -1;
  }
  if (loc->single_byte) {
    if (wc > 0xFF) {
      zm_set_error(loc, ZM_E_ILSEQ);
      return -1;
    }
    dst[0] = static_cast<unsigned char>(wc);
    return 1;
  }
  unsigned char bytes[4];
  // Without a table n is 0, the loop below is skipped and the call ends in ZM_E_ILSEQ.
  int32_t n = loc->ctype_table != nullptr ? zm_table_wc_bytes(loc->ctype_table, wc, bytes) : 0;
  const zm_table_node* node = n > 0 ? loc->ctype_table->root : nullptr;
  for (int32_t i = 0; i < n; ++i) {
    uint8_t kind = node->kinds != nullptr ? node->kinds[bytes[i]] : 0;
    // Every byte but the last must lead to a child node and the last must end a character.
    // child_index is read only after this test, so it is not used for a byte that has no child.
    if (kind != (i == n - 1 ? ZM_KIND_END : ZM_KIND_DESCEND)) break;
    dst[i] = bytes[i];
    if (i == n - 1) return n;
    node = node->children[node->child_index[bytes[i]]];
  }
  zm_set_error(loc, ZM_E_ILSEQ);
  return -1;
}

int32_t _zm_wclen(zm_locale* loc, zm_wchar wc) {
  if (loc->single_byte) return 1;
  unsigned char scratch[4];
  // The conversion into scratch serves as the validity check, so a value that is no character
  // returns -1 with its error stored.
  return _zm_full_wctomb(loc, scratch, wc);
}

}  // extern "C"
