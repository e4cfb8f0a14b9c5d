// Case mapping through the locale's case table and case pairs.
#include <cmath>

#include "locale/zm_mb.h"

namespace {
// The partner of a case-table element; 0 when there is none.
zm_wchar partner_of(const zm_locale* loc, const void* element, bool upper) {
  uint16_t index;
  // Copied out bytewise because element is an untyped pointer with no promise of alignment. Index
  // 0 is reserved for characters without a partner.
  memcpy(&index, element, sizeof index);
  if (index == 0 || loc->case_pairs == nullptr) return 0;
  return upper ? loc->case_pairs[index].upper : loc->case_pairs[index].lower;
}

// Gives back wc itself whenever there is nothing to convert to: no table, no table entry or no
// partner.
zm_wchar to_case(zm_locale* loc, zm_wchar wc, bool upper) {
  if (loc->case_table == nullptr) {
    zm_set_error(loc, ZM_E_ILSEQ);
    return wc;
  }
  const void* e = zm_table_lookup_wc(loc, wc, loc->case_table);
  if (e == nullptr) return wc;
  zm_wchar p = partner_of(loc, e, upper);
  return p != 0 ? p : wc;
}

// Converts the character at src (n bytes, or n < 0 unbounded) into dst.
// Returns the bytes written; *consumed gets the bytes of src; -1 when src
// holds no character (the bytes examined in *consumed), -2 when the partner
// cannot be written.
int32_t one_char(zm_locale* loc, unsigned char* dst, const unsigned char* src, int32_t n,
                 bool upper, int32_t* consumed) {
  *consumed = 0;
  if (loc->case_table == nullptr) {
    zm_set_error(loc, ZM_E_ILSEQ);
    return -1;
  }
  // Zero bytes means the input ended; only a negative n selects the unbounded lookup.
  if (n == 0) {
    zm_set_error(loc, ZM_E_CUT);
    return -1;
  }
  int32_t len = 0;
  const void* e = n < 0 ? zm_table_lookup_mb(src, loc->case_table, &len, loc)
                        : zm_table_lookup_mbn_len(src, loc->case_table, n, &len, loc);
  *consumed = len;
  if (e == nullptr) return -1;
  zm_wchar p = partner_of(loc, e, upper);
  // A character without a partner is still a success and is copied as it stands. memmove allows
  // dst and src to overlap.
  if (p == 0) {
    memmove(dst, src, static_cast<size_t>(len));
    return len;
  }
  int32_t put = _zm_full_wctomb(loc, dst, p);
  return put < 0 ? -2 : put;
}

// Packs both lengths into the result: bytes consumed above bit 8, bytes written below. A two-byte
// character whose partner takes three bytes gives 0x203. Zero means that nothing was converted.
int32_t tom_unbounded(zm_locale* loc, unsigned char* dst, const unsigned char* src, bool upper) {
  if (dst == nullptr || src == nullptr) {
    zm_set_error(loc, ZM_E_NULL);
    return 0;
  }
  int32_t consumed = 0;
  int32_t put = one_char(loc, dst, src, -1, upper, &consumed);
  if (put == -2) return 0;
  // Bytes that form no character are passed through as they are, so a caller can still step over
  // them. With no case table consumed is 0, and so is the result.
  if (put == -1) {
    memmove(dst, src, static_cast<size_t>(consumed));
    put = consumed;
  }
  return (consumed << 8) | put;
}

// Uses the same packed result as tom_unbounded, but an invalid or cut character gives 0 and is not
// copied.
int32_t tom_bounded(zm_locale* loc, unsigned char* dst, const unsigned char* src, int32_t n,
                    bool upper) {
  if (dst == nullptr || src == nullptr) {
    zm_set_error(loc, ZM_E_NULL);
    return 0;
  }
  if (n <= 0) {
    zm_set_error(loc, ZM_E_CUT);
    return 0;
  }
  int32_t consumed = 0;
  int32_t put = one_char(loc, dst, src, n, upper, &consumed);
  return put < 0 ? 0 : (consumed << 8) | put;
}

int32_t tombs(zm_locale* loc, unsigned char* dst, const unsigned char* src, bool upper) {
  if (dst == nullptr || src == nullptr) {
    zm_set_error(loc, ZM_E_NULL);
    return -1;
  }
  int32_t out = 0;
  // Single-byte locales map byte for byte, so one index serves both strings. A null map means a
  // plain copy.
  if (loc->single_byte) {
    const unsigned char* map = upper ? loc->sb_upper : loc->sb_lower;
    for (; src[out] != 0; ++out) dst[out] = map != nullptr ? map[src[out]] : src[out];
    dst[out] = 0;
    return out;
  }
  // Source and destination advance separately because a partner may have another length. A bad
  // character ends the call with -1 before the terminator is written.
  while (!zm_at_term(loc, src)) {
    int32_t consumed = 0;
    int32_t put = one_char(loc, dst + out, src, -1, upper, &consumed);
    if (put < 0) return -1;
    out += put;
    src += consumed;
  }
  zm_put_term(loc, dst + out);
  return out;
}

// Returns 0 on success, not a length as tombs does. A character that the case table lacks is an
// error here, whereas to_case returns it unchanged.
int32_t towcs(zm_locale* loc, zm_wchar* wdst, const zm_wchar* ws, bool upper) {
  if (wdst == nullptr || ws == nullptr) {
    zm_set_error(loc, ZM_E_NULL);
    return -1;
  }
  int32_t i = 0;
  for (; ws[i] != 0; ++i) {
    if (loc->single_byte) {
      const unsigned char* map = upper ? loc->sb_upper : loc->sb_lower;
      // Checked before the value is used as an index into the byte map.
      if (ws[i] > 0xFF) {
        zm_set_error(loc, ZM_E_ILSEQ);
        return -1;
      }
      wdst[i] = map != nullptr ? map[ws[i]] : ws[i];
      continue;
    }
    const void* e =
        loc->case_table != nullptr ? zm_table_lookup_wc(loc, ws[i], loc->case_table) : nullptr;
    if (e == nullptr) {
      zm_set_error(loc, ZM_E_ILSEQ);
      return -1;
    }
    zm_wchar p = partner_of(loc, e, upper);
    wdst[i] = p != 0 ? p : ws[i];
  }
  wdst[i] = 0;
  return 0;
}
}  // namespace

extern "C" {

zm_wchar __zm_im_towupper(zm_locale* loc, zm_wchar wc) { return to_case(loc, wc, true); }
zm_wchar __zm_im_towlower(zm_locale* loc, zm_wchar wc) { return to_case(loc, wc, false); }

int32_t __zm_im_tomupper(zm_locale* loc, unsigned char* dst, const unsigned char* src) {
  return tom_unbounded(loc, dst, src, true);
}
int32_t __zm_im_tomlower(zm_locale* loc, unsigned char* dst, const unsigned char* src) {
  return tom_unbounded(loc, dst, src, false);
}
int32_t __qvn_zm_im_tomupper(zm_locale* loc, unsigned char* dst, const unsigned char* src,
                             int32_t n) {
  return tom_bounded(loc, dst, src, n, true);
}
int32_t __qvn_zm_im_tomlower(zm_locale* loc, unsigned char* dst, const unsigned char* src,
                             int32_t n) {
  return tom_bounded(loc, dst, src, n, false);
}

int32_t _zm_tombsupper(zm_locale* loc, unsigned char* dst, const unsigned char* src) {
  return tombs(loc, dst, src, true);
}
int32_t _zm_tombslower(zm_locale* loc, unsigned char* dst, const unsigned char* src) {
  return tombs(loc, dst, src, false);
}
int32_t _zm_towcsupper(zm_locale* loc, zm_wchar* wdst, const zm_wchar* ws) {
  return towcs(loc, wdst, ws, true);
}
int32_t _zm_towcslower(zm_locale* loc, zm_wchar* wdst, const zm_wchar* ws) {
  return towcs(loc, wdst, ws, false);
}

int32_t _zm_case_conv_outbuflen(zm_locale* loc, int32_t n) {
  // The factor is rounded up before multiplying: with an expansion of 1.5, 10 bytes ask for 20,
  // not 15.
  return static_cast<int32_t>(n * std::ceil(loc->case_expansion));
}

}  // extern "C"
