// Multi-level collation of wide and multibyte strings: the general
// comparison and the transform into byte keys.
#include <cstring>

#include "locale/zm_coll_internal.h"

// A null locale fails with no error recorded, since the error would have to be stored in it.
// Because both lengths are -1 or neither is, callers test only len1 and then measure both strings.
bool zm_coll_args_ok(zm_locale* loc, const void* s1, int32_t len1, const void* s2, int32_t len2) {
  if (loc == nullptr) return false;
  if (s1 == nullptr || s2 == nullptr) {
    zm_set_error(loc, ZM_E_NULL);
    return false;
  }
  if ((len1 == -1) != (len2 == -1)) {
    zm_set_error(loc, ZM_E_LENGTHS);
    return false;
  }
  return true;
}

// The table element starts with a 16-bit index, copied out with memcpy so its address need not be
// aligned. An index above coll_max_index counts as no entry, which keeps the result usable as a
// subscript into the weight arrays.
int32_t zm_coll_index(const zm_locale* loc, zm_wchar wc) {
  if (loc->coll_table == nullptr) return -1;
  const void* e = zm_table_lookup_wc(nullptr, wc, loc->coll_table);
  if (e == nullptr) return -1;
  uint16_t index;
  memcpy(&index, e, sizeof index);
  return index <= loc->coll_max_index ? index : -1;
}

namespace {

// The contraction that covers a character, and where in it the character is.
struct coll_mark {
  const zm_coll_contraction* entry;
  int32_t offset;
};

// Scans left to right without overlap. The first matching entry in table order wins, not the
// longest, so the order of coll_contractions matters. With "ch" as the only contraction, "cch"
// leaves position 0 unmarked and marks 1 and 2. Unmarked positions must already hold a null entry.
void mark_contractions(const zm_locale* loc, const zm_wchar* ws, int32_t len, coll_mark* marks) {
  int32_t pos = 0;
  while (pos < len) {
    const zm_coll_contraction* found = nullptr;
    for (int32_t c = 0; c < loc->coll_contraction_count && found == nullptr; ++c) {
      const zm_coll_contraction& e = loc->coll_contractions[c];
      // Skipping entries longer than the remaining text keeps memcmp inside the string. An entry
      // with no characters would match everywhere and never advance pos.
      if (e.count <= 0 || e.count > len - pos) continue;
      if (memcmp(e.chars, ws + pos, static_cast<size_t>(e.count) * sizeof(zm_wchar)) == 0) {
        found = &e;
      }
    }
    if (found == nullptr) {
      ++pos;
      continue;
    }
    // Every covered position gets a mark, so a backward cursor that lands on the last character of
    // a contraction recognises it too.
    for (int32_t i = 0; i < found->count; ++i) marks[pos + i] = {found, i};
    pos += found->count;
  }
}

// Reading state of one string at one level. The end position is inclusive. While expansion is set,
// characters come from it and pos stands still; covered remembers how many text characters to step
// over once it is used up.
struct coll_cursor {
  zm_locale* loc;
  const zm_wchar* ws;
  const coll_mark* marks;
  const uint16_t* weights;
  int32_t pos, end, step;
  const zm_coll_expansion* expansion;
  int32_t expansion_pos;
  int32_t covered;
  bool ended;
};

coll_cursor cursor_for(zm_locale* loc, const zm_wchar* ws, int32_t len, const coll_mark* marks,
                       int32_t level) {
  // Bit 0 of the level's flags selects reading from the start; without it the level is read from
  // the last character back.
  bool forward = (loc->coll_level_flags[level] & 1) != 0;
  coll_cursor c{};
  c.loc = loc;
  c.ws = ws;
  c.marks = marks;
  c.weights = loc->coll_weights[level];
  c.step = forward ? 1 : -1;
  c.pos = forward ? 0 : len - 1;
  c.end = forward ? len - 1 : 0;
  // An empty string must start out ended, because pos or end is then -1.
  c.ended = len <= 0;
  return c;
}

// The next weight of the cursor and its element's code; weight 0 at the end.
uint16_t next_weight(coll_cursor& c, zm_wchar* code) {
  for (;;) {
    *code = 0;
    if (c.ended) return 0;
    int32_t index;
    if (c.expansion != nullptr) {
      zm_wchar wc = c.expansion->chars[c.expansion_pos];
      c.expansion_pos += c.step;
      // The expansion is dropped as soon as its last character is taken, which lets the step below
      // move on in the text after this weight.
      if (c.expansion_pos < 0 || c.expansion_pos >= c.expansion->count) c.expansion = nullptr;
      index = zm_coll_index(c.loc, wc);
      *code = wc;
    } else if (c.marks != nullptr && c.marks[c.pos].entry != nullptr) {
      index = c.marks[c.pos].entry->weight_index;
      *code = 1;
      c.covered = c.marks[c.pos].entry->count;
    } else {
      *code = c.ws[c.pos];
      index = zm_coll_index(c.loc, *code);
      c.covered = 1;
    }
    // A character without a weight ends the cursor, so the caller carries on as if the string
    // stopped here. Only the error in the locale tells the two cases apart.
    if (index < 0) {
      zm_set_error(c.loc, ZM_E_ILSEQ);
      c.ended = true;
      *code = 0;
      return 0;
    }
    uint16_t w = c.weights[index];
    // The weight is replaced by the ignorable one so that the loop goes round and fetches the
    // expansion's first character, or its last when reading backward. An empty expansion leaves
    // the pointer null and acts as an ignorable element.
    if (w & ZM_W_EXPANDS) {
      const zm_coll_expansion* e = &c.loc->coll_expansions[w & ZM_W_VALUE];
      c.expansion = e->count > 0 ? e : nullptr;
      c.expansion_pos = c.step > 0 ? 0 : e->count - 1;
      w = ZM_W_IGNORE;
    }
    // The text position moves only when no expansion is pending. The cursor can become ended while
    // its last weight is still being returned; the 0 follows on the next call.
    if (c.expansion == nullptr) {
      c.pos += c.covered * c.step;
      if (c.step > 0 ? c.pos > c.end : c.pos < c.end) c.ended = true;
    }
    if (w != ZM_W_IGNORE) return w;
  }
}

// Fetches one weight from each side until they differ. A string that runs out yields 0, so it
// sorts before one that still has a non-zero value.
int compare_level(zm_locale* loc, const zm_wchar* a, int32_t alen, const coll_mark* amarks,
                  const zm_wchar* b, int32_t blen, const coll_mark* bmarks, int32_t level) {
  coll_cursor ca = cursor_for(loc, a, alen, amarks, level);
  coll_cursor cb = cursor_for(loc, b, blen, bmarks, level);
  for (;;) {
    zm_wchar c1, c2;
    uint16_t w1 = next_weight(ca, &c1);
    uint16_t w2 = next_weight(cb, &c2);
    if (w1 == 0 && w2 == 0 && (ca.ended || cb.ended)) {
      // A table weight may itself be 0. The code separates the cases, being non-zero for a real
      // element and 0 at the end.
      if ((c1 != 0) != (c2 != 0)) return c1 != 0 ? 1 : -1;
      return 0;
    }
    uint16_t v1 = w1 & ZM_W_VALUE, v2 = w2 & ZM_W_VALUE;
    if (v1 != v2) return v1 < v2 ? -1 : 1;
    // Equal values with the tie bit are settled by character code at once, before later weights.
    // With weights 0x8005 on both sides and codes 0x61 and 0x62, the values tie at 5 and the
    // result is -1.
    if ((w1 & ZM_W_TIE) && c1 != c2) return c1 < c2 ? -1 : 1;
  }
}

bool make_marks(zm_locale* loc, const zm_wchar* ws, int32_t len, zm_array<coll_mark>* marks) {
  // Without contractions no array is made, and next_weight takes the null marks to mean that every
  // character stands alone.
  if (loc->coll_contraction_count == 0) return true;
  if (!marks->make(len)) return false;
  mark_contractions(loc, ws, len, marks->data);
  return true;
}

// A later level is consulted only when all earlier ones are equal. The marks are computed once, as
// contractions do not depend on the level. A result of 0 may also mean failure, so the error has
// to be checked.
int general_compare(zm_locale* loc, const zm_wchar* a, int32_t alen, const zm_wchar* b,
                    int32_t blen) {
  zm_array<coll_mark> am, bm;
  if (!make_marks(loc, a, alen, &am) || !make_marks(loc, b, blen, &bm)) {
    zm_set_error(loc, ZM_E_NOMEM);
    return 0;
  }
  int32_t levels = loc->coll_levels < ZM_COLL_LEVELS ? loc->coll_levels : ZM_COLL_LEVELS;
  for (int32_t l = 0; l < levels; ++l) {
    int r = compare_level(loc, a, alen, am.data, b, blen, bm.data, l);
    if (r != 0) return r;
  }
  return 0;
}

// Multibyte form of a wide string into a hook allocation: one byte per
// character in a single-byte locale, else at most 4.
int32_t to_multibyte(zm_locale* loc, const zm_wchar* ws, int32_t len,
                     zm_array<unsigned char>* out) {
  if (!out->make(static_cast<int64_t>(len) * 4 + 4)) {
    zm_set_error(loc, ZM_E_NOMEM);
    return -1;
  }
  if (loc->single_byte) {
    for (int32_t i = 0; i < len; ++i) out->data[i] = static_cast<unsigned char>(ws[i]);
    return len;
  }
  return __qvn_zm_full_wcstombs(loc, out->data, ws, len, len * 4);
}

// Running key writer: every byte counts, bytes are stored while below max.
struct key_writer {
  unsigned char* dst;
  int32_t max;
  int64_t count;
  void put(unsigned char b) {
    if (dst != nullptr && count < max) dst[count] = b;
    ++count;
  }
};

// Number of base 254 digits needed for values up to maximum, from 1 to 5. The limits are powers of
// 254: 253 needs one digit, 255 needs two and 65535 needs three.
int digits_for(uint32_t maximum) {
  int n = 1;
  for (uint64_t t : {254ull, 64516ull, 16387064ull, 4162314256ull}) n += maximum >= t ? 1 : 0;
  return n;
}

// Writes the most significant digit first in a fixed width, so byte order equals numeric order.
// Adding 2 keeps 0 and 1 out of the digits, for the terminator and the level separator. With two
// digits, 300 becomes the bytes 3 and 48.
void put_digits(key_writer& k, uint32_t value, int digits) {
  unsigned char buf[5];
  for (int i = digits - 1; i >= 0; --i) {
    buf[i] = static_cast<unsigned char>(value % 254 + 2);
    value /= 254;
  }
  for (int i = 0; i < digits; ++i) k.put(buf[i]);
}

uint32_t code_maximum(zm_locale* loc) {
  switch (_zm_mb_loc_max(loc)) {
    case 1:
      return 255u;
    case 2:
      return 65535u;
    case 3:
      return 16777215u;
    case 4:
      return 4294967295u;
    default:
      return 0;
  }
}

int32_t general_xfrm(zm_locale* loc, unsigned char* dst, const zm_wchar* ws, int32_t max) {
  int32_t len = _zm_wcslen(ws);
  zm_array<coll_mark> marks;
  if (!make_marks(loc, ws, len, &marks)) {
    zm_set_error(loc, ZM_E_NOMEM);
    return -1;
  }
  key_writer k{dst, max, 0};
  const int weight_digits = digits_for(static_cast<uint32_t>(loc->coll_max_weight));
  const uint32_t code_max = code_maximum(loc);
  const int code_digits = digits_for(code_max);
  int32_t levels = loc->coll_levels < ZM_COLL_LEVELS ? loc->coll_levels : ZM_COLL_LEVELS;
  for (int32_t l = 0; l < levels; ++l) {
    // The separator is lower than any digit byte, so a string whose weights end first at a level
    // sorts first, as in compare_level.
    if (l > 0) k.put(1);
    coll_cursor c = cursor_for(loc, ws, len, marks.data, l);
    for (;;) {
      zm_wchar code;
      uint16_t w = next_weight(c, &code);
      if (w == 0) break;
      // Weights are at least 2, so their bias keeps them in range; codes
      // (1 for a contraction) are written as they are.
      uint32_t value = w & ZM_W_VALUE;
      // With one digit, a weight of 5 is reduced to 3 and put_digits adds 2 again, giving byte 5.
      put_digits(k, value >= 2 ? value - 2 : 0, weight_digits);
      if (w & ZM_W_TIE) put_digits(k, code, code_digits);
    }
  }
  // The terminator is written only if there is room and is not counted. The return value is the
  // full key length, even when fewer bytes were stored.
  if (k.count < max && dst != nullptr) dst[k.count] = 0;
  return static_cast<int32_t>(k.count);
}

}  // namespace

int __qvn_zm_full_wcscoll(zm_locale* loc, const zm_wchar* ws1, int32_t len1, const zm_wchar* ws2,
                          int32_t len2) {
  if (!zm_coll_args_ok(loc, ws1, len1, ws2, len2)) return 0;
  if (len1 == -1) {
    len1 = _zm_wcslen(ws1);
    len2 = _zm_wcslen(ws2);
  }
  // Kind 2 has its own comparison, which works on multibyte text, so both strings are converted
  // first.
  if (loc->coll_kind == 2) {
    zm_array<unsigned char> m1, m2;
    int32_t n1 = to_multibyte(loc, ws1, len1, &m1);
    int32_t n2 = n1 < 0 ? -1 : to_multibyte(loc, ws2, len2, &m2);
    if (n1 < 0 || n2 < 0) return 0;
    return __qvn_zm_thaismoncoll(loc, m1.data, n1, m2.data, n2);
  }
  return general_compare(loc, ws1, len1, ws2, len2);
}

int _zm_full_wcscoll(zm_locale* loc, const zm_wchar* ws1, const zm_wchar* ws2) {
  return __qvn_zm_full_wcscoll(loc, ws1, -1, ws2, -1);
}

int __qvn_zm_im_mbfscoll(zm_locale* loc, const unsigned char* s1, int32_t len1,
                         const unsigned char* s2, int32_t len2) {
  if (!zm_coll_args_ok(loc, s1, len1, s2, len2)) return 0;
  int32_t n1 = __qvn_zm_im_mbfslen(loc, s1, len1);
  int32_t n2 = n1 < 0 ? -1 : __qvn_zm_im_mbfslen(loc, s2, len2);
  if (n1 < 0 || n2 < 0) {
    zm_set_error(loc, ZM_E_ILSEQ);
    return 0;
  }
  // One extra element each leaves room for the terminator.
  zm_array<zm_wchar> w1, w2;
  if (!w1.make(n1 + 1) || !w2.make(n2 + 1)) {
    zm_set_error(loc, ZM_E_NOMEM);
    return 0;
  }
  int32_t c1, c2;
  if (len1 == -1) {
    c1 = loc->mbstowcs_fn(loc, w1.data, s1, n1 + 1);
    c2 = loc->mbstowcs_fn(loc, w2.data, s2, n2 + 1);
  } else {
    c1 = loc->nmbstowcs_fn(loc, w1.data, s1, len1, n1 + 1);
    c2 = loc->nmbstowcs_fn(loc, w2.data, s2, len2, n2 + 1);
  }
  if (c1 < 0 || c2 < 0) {
    zm_set_error(loc, ZM_E_ILSEQ);
    return 0;
  }
  // The wide comparison does not test this flag, so code point order has to be chosen before
  // calling it.
  if (loc->code_point_coll) return __qvn_zm_wcfscmp(w1.data, n1, w2.data, n2);
  return __qvn_zm_full_wcscoll(loc, w1.data, n1, w2.data, n2);
}

int __zm_im_mbscoll(zm_locale* loc, const unsigned char* s1, const unsigned char* s2) {
  return __qvn_zm_im_mbfscoll(loc, s1, -1, s2, -1);
}

int32_t _zm_wcsxfrm(zm_locale* loc, unsigned char* dst, const zm_wchar* ws, int32_t max) {
  if (loc == nullptr) return -1;
  if (ws == nullptr) {
    zm_set_error(loc, ZM_E_NULL);
    return -1;
  }
  // A negative size is treated as 0: nothing is stored and the length is still returned.
  if (max < 0) max = 0;
  // In code point order the key is the multibyte text itself. With a total of 5 bytes and max 3,
  // three bytes are stored without a terminator and 5 is returned.
  if (loc->code_point_coll) {
    int32_t len = _zm_wcslen(ws);
    int64_t total = 0;
    for (int32_t i = 0; i < len; ++i) {
      int32_t n = _zm_wclen(loc, ws[i]);
      if (n <= 0) return -1;
      total += n;
    }
    zm_array<unsigned char> form;
    if (to_multibyte(loc, ws, len, &form) < 0) return -1;
    int32_t copy = total < max ? static_cast<int32_t>(total) : max;
    if (dst != nullptr) {
      memcpy(dst, form.data, static_cast<size_t>(copy));
      if (total < max) dst[total] = 0;
    }
    return static_cast<int32_t>(total);
  }
  if (loc->coll_kind == 2) {
    int32_t len = _zm_wcslen(ws);
    zm_array<unsigned char> mb;
    if (to_multibyte(loc, ws, len, &mb) < 0) return -1;
    return __zm_thaismoxfrm(loc, dst, mb.data, max);
  }
  return general_xfrm(loc, dst, ws, max);
}

int32_t _zm_full_mbsxfrm(zm_locale* loc, unsigned char* dst, const unsigned char* s, int32_t max) {
  if (loc == nullptr) return -1;
  if (s == nullptr) {
    zm_set_error(loc, ZM_E_NULL);
    return -1;
  }
  int32_t n = __zm_im_mbslen(loc, s);
  if (n < 0) {
    zm_set_error(loc, ZM_E_ILSEQ);
    return -1;
  }
  zm_array<zm_wchar> ws;
  if (!ws.make(n + 1)) {
    zm_set_error(loc, ZM_E_NOMEM);
    return -1;
  }
  if (loc->mbstowcs_fn(loc, ws.data, s, n + 1) < 0) {
    zm_set_error(loc, ZM_E_ILSEQ);
    return -1;
  }
  // _zm_wcsxfrm finds the length by looking for the terminator, so it is set explicitly.
  ws.data[n] = 0;
  return _zm_wcsxfrm(loc, dst, ws.data, max);
}
