// Multibyte string families: appending and copying. Characters are never
// split: every form walks what it copies with the CTYPE walk.
#include "locale/zm_mb.h"

// Tells how two lengths are to be read: 0 when both are -1 (terminated strings), 1 when both are
// explicit, -1 otherwise. The pair -1 and 5 stores ZM_E_LENGTHS, the pair -2 and 5 ZM_E_BADARG.
int32_t zm_mb_two_lengths(zm_locale* loc, int32_t a, int32_t b) {
  if (a == -1 && b == -1) return 0;
  if (a >= 0 && b >= 0) return 1;
  zm_set_error(loc, a >= -1 && b >= -1 ? ZM_E_LENGTHS : ZM_E_BADARG);
  return -1;
}

// Turns a number of characters into a number of bytes, stopping early at the terminator, which is
// not counted.
int32_t zm_mbs_prefix(zm_locale* loc, const unsigned char* s, int32_t count) {
  if (count < 0) {
    zm_set_error(loc, ZM_E_NEGATIVE);
    return -1;
  }
  int32_t at = 0;
  for (int32_t k = 0; k < count && !zm_at_term(loc, s + at); ++k) {
    int32_t len = zm_char_len(loc, s + at, -1, nullptr);
    if (len < 0) return -1;
    at += len;
  }
  return at;
}

namespace {
bool not_null(zm_locale* loc, const void* a, const void* b) {
  if (a == nullptr || b == nullptr) {
    zm_set_error(loc, ZM_E_NULL);
    return false;
  }
  return true;
}

// Copies src with its terminator to dst + at; the bytes copied with it, or -1.
int32_t copy_whole(zm_locale* loc, unsigned char* dst, int32_t at, const unsigned char* src) {
  // The byte count includes the terminator, so 0 can only mean failure. Measuring comes before the
  // copy, so a malformed source leaves dst as it was.
  int32_t bytes = _zm_mbsbytes(loc, src);
  if (bytes == 0) return -1;
  memmove(dst + at, src, static_cast<size_t>(bytes));
  return bytes;
}

// NUL-terminated bounded copy after the at bytes of dst; the bytes copied.
int32_t copy_count(zm_locale* loc, unsigned char* dst, int32_t at, const unsigned char* src,
                   int32_t count) {
  int32_t a = zm_mbs_prefix(loc, src, count);
  if (a < 0) return -1;
  memmove(dst + at, src, static_cast<size_t>(a));
  // The terminator comes on top of the a bytes, so dst needs room for at + a bytes plus one
  // shortest character.
  zm_put_term(loc, dst + at + a);
  return a;
}

// Bytes of the characters of the n bytes of src up to count characters (all
// for a negative count); the character after the last one taken is measured
// too, and its failure fails the walk.
int32_t explicit_prefix(zm_locale* loc, const unsigned char* src, int32_t n, int32_t count) {
  int32_t at = 0;
  // k is the number of the character being measured, starting at 1. With count 1 and the bytes
  // "a\x80" in UTF-8, a is taken, then 80 is measured and fails the whole walk.
  for (int32_t k = 1; at < n; ++k) {
    int32_t len = zm_char_len(loc, src + at, n - at, nullptr);
    if (len < 0) return -1;
    if (count >= 0 && k > count) break;
    at += len;
  }
  return at;
}
}  // namespace

extern "C" {

unsigned char* _zm_full_mbscat(zm_locale* loc, unsigned char* dst, const unsigned char* src) {
  if (!not_null(loc, dst, src)) return nullptr;
  // Both strings are walked before anything is written, so a failure leaves dst unchanged.
  int32_t at = zm_mbs_body(loc, dst);
  if (at < 0 || copy_whole(loc, dst, at, src) < 0) return nullptr;
  return dst;
}

unsigned char* _zm_full_mbscpy(zm_locale* loc, unsigned char* dst, const unsigned char* src) {
  if (!not_null(loc, dst, src)) return nullptr;
  return copy_whole(loc, dst, 0, src) < 0 ? nullptr : dst;
}

// n counts characters, and the result is terminated even if src is longer than n. A negative n
// fails in zm_mbs_prefix.
unsigned char* _zm_mbsncpy(zm_locale* loc, unsigned char* dst, const unsigned char* src,
                           int32_t n) {
  if (!not_null(loc, dst, src)) return nullptr;
  return copy_count(loc, dst, 0, src, n) < 0 ? nullptr : dst;
}

unsigned char* _zm_mbsncat(zm_locale* loc, unsigned char* dst, const unsigned char* src,
                           int32_t n) {
  if (!not_null(loc, dst, src)) return nullptr;
  int32_t at = zm_mbs_body(loc, dst);
  if (at < 0 || copy_count(loc, dst, at, src, n) < 0) return nullptr;
  return dst;
}

int32_t __qvn_zm_mbscat(zm_locale* loc, unsigned char* dst, int32_t dlen, const unsigned char* src,
                        int32_t slen) {
  if (!not_null(loc, dst, src)) return -1;
  int32_t rule = zm_mb_two_lengths(loc, dlen, slen);
  if (rule < 0) return -1;
  if (rule == 0) {
    int32_t at = zm_mbs_body(loc, dst);
    if (at < 0) return -1;
    int32_t bytes = copy_whole(loc, dst, at, src);
    // In this form the total includes the terminator, in the explicit form below it does not: "ab"
    // and "c" in a single-byte locale give 4 here and 3 there.
    return bytes < 0 ? -1 : at + bytes;
  }
  memmove(dst + dlen, src, static_cast<size_t>(slen));
  // Checks the joined bytes, so a character begun at the end of dst may be completed by src. The
  // copy is already made by then, and a failure leaves it in dst.
  return zm_mbs_validate(loc, dst, dlen + slen) < 0 ? -1 : dlen + slen;
}

int32_t __qvn_zm_mbscpy(zm_locale* loc, unsigned char* dst, const unsigned char* src, int32_t n) {
  if (!not_null(loc, dst, src)) return -1;
  if (n < -1) {
    zm_set_error(loc, ZM_E_BADARG);
    return -1;
  }
  if (n == -1) return copy_whole(loc, dst, 0, src);
  // The copy is made first and then checked in dst, so on failure the bytes are already there. No
  // terminator is added.
  memmove(dst, src, static_cast<size_t>(n));
  return zm_mbs_validate(loc, dst, n) < 0 ? -1 : n;
}

int32_t __qvn_zm_mbsncpy(zm_locale* loc, unsigned char* dst, const unsigned char* src, int32_t n,
                         int32_t count) {
  if (!not_null(loc, dst, src)) return -1;
  if (n < -1) {
    zm_set_error(loc, ZM_E_BADARG);
    return -1;
  }
  // Terminated form: dst gets a terminator that the result does not count, and a negative count is
  // an error. In the explicit form below a negative count takes all n bytes and no terminator is
  // written.
  if (n == -1) return copy_count(loc, dst, 0, src, count);
  int32_t a = explicit_prefix(loc, src, n, count);
  if (a < 0) return -1;
  memmove(dst, src, static_cast<size_t>(a));
  return a;
}

int32_t __qvn_zm_mbsncat(zm_locale* loc, unsigned char* dst, int32_t dlen, const unsigned char* src,
                         int32_t slen, int32_t count) {
  if (!not_null(loc, dst, src)) return -1;
  int32_t rule = zm_mb_two_lengths(loc, dlen, slen);
  if (rule < 0) return -1;
  if (rule == 0) {
    int32_t at = zm_mbs_body(loc, dst);
    if (at < 0) return -1;
    int32_t a = copy_count(loc, dst, at, src, count);
    // Returns the length without the terminator, unlike __qvn_zm_mbscat in its terminated form.
    return a < 0 ? -1 : at + a;
  }
  int32_t a = explicit_prefix(loc, src, slen, count);
  if (a < 0) return -1;
  memmove(dst + dlen, src, static_cast<size_t>(a));
  // The walk has checked the source part alone; this pass covers the bytes already in dst and the
  // joint between the two.
  return zm_mbs_validate(loc, dst, dlen + a) < 0 ? -1 : dlen + a;
}

}  // extern "C"
