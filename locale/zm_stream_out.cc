// Character stream output: whole characters through the fwrite hook or a
// caller's byte writer.
#include "locale/zm_mb.h"

namespace {
// Adapts the fwrite hook to the byte writer interface: 0 for a byte written, -1 for a failure.
int write_one_byte(int byte, void* stream) {
  unsigned char b = static_cast<unsigned char>(byte);
  return __zm_ext_fwrite(&b, 1, 1, static_cast<FILE*>(stream)) == 1 ? 0 : -1;
}

int32_t put_bytes(zm_locale* loc, const unsigned char* mb, int32_t len, zm_byte_writer writer,
                  void* arg, int32_t* count) {
  for (int32_t i = 0; i < len; ++i) {
    if (writer(mb[i], arg) == -1) {
      zm_set_error(loc, ZM_E_IO);
      // i bytes went out before the failing one, so the caller learns how much of a partly written
      // character is in the output.
      if (count != nullptr) *count = i;
      return -1;
    }
  }
  if (count != nullptr) *count = len;
  return 0;
}

int32_t put_char(zm_locale* loc, const unsigned char* mb, int32_t n, zm_byte_writer writer,
                 void* arg, int32_t* count, bool explicit_nul) {
  // Cleared first, so the returns that write nothing report 0 bytes.
  if (count != nullptr) *count = 0;
  int32_t len;
  if (loc->single_byte) {
    if (mb == nullptr) return 0;
    if (n < 1) {
      zm_set_error(loc, ZM_E_CUT);
      return -1;
    }
    // A NUL has length 0 and writes nothing, unless the caller asked for it to be written.
    len = mb[0] != 0 || explicit_nul ? 1 : 0;
  } else {
    len = explicit_nul ? __qvn_zm_full_mblen(loc, mb, n) : _zm_full_mblen(loc, mb, n);
    if (len < 0) return -1;
  }
  return put_bytes(loc, mb, len, writer, arg, count);
}
}  // namespace

extern "C" {

int32_t _zm_putmb(zm_locale* loc, const unsigned char* mb, int32_t n, zm_byte_writer writer,
                  void* arg, int32_t* count) {
  // A negative n means the length is not known, and the longest character of the locale is the
  // limit.
  if (n < 0) n = _zm_mb_loc_max(loc);
  return put_char(loc, mb, n, writer, arg, count, false);
}

int32_t __qvn_zm_putmb(zm_locale* loc, const unsigned char* mb, int32_t n, zm_byte_writer writer,
                       void* arg, int32_t* count) {
  return put_char(loc, mb, n, writer, arg, count, true);
}

const unsigned char* _zm_fputmb(zm_locale* loc, const unsigned char* mb, FILE* stream) {
  int32_t count = 0;
  return _zm_putmb(loc, mb, 4, &write_one_byte, stream, &count) < 0 ? nullptr : mb;
}

zm_wchar _zm_fputwc(zm_locale* loc, zm_wchar wc, FILE* stream) {
  // Zeroed, because _zm_fputmb examines up to 4 bytes even when the character is shorter.
  unsigned char mb[8] = {};
  if (loc->single_byte) {
    mb[0] = static_cast<unsigned char>(wc);
  } else if (_zm_full_wctomb(loc, mb, wc) < 0) {
    return static_cast<zm_wchar>(-1);
  }
  return _zm_fputmb(loc, mb, stream) != nullptr ? wc : static_cast<zm_wchar>(-1);
}

int32_t _zm_fputmbs(zm_locale* loc, const unsigned char* s, FILE* stream) {
  if (s == nullptr) {
    zm_set_error(loc, ZM_E_NULL);
    return -1;
  }
  // Measures and checks the whole string first, so an illegal character anywhere in it fails
  // before a byte is written.
  int32_t body = zm_mbs_body(loc, s);
  if (body < 0) return -1;
  if (body == 0) return 0;
  if (__zm_ext_fwrite(s, 1, static_cast<size_t>(body), stream) != static_cast<size_t>(body)) {
    zm_set_error(loc, ZM_E_IO);
    return -1;
  }
  return 0;
}

int32_t _zm_fputwcs(zm_locale* loc, const zm_wchar* ws, FILE* stream) {
  if (ws == nullptr) {
    zm_set_error(loc, ZM_E_NULL);
    return -1;
  }
  // Converts and writes one character at a time, so those ahead of a failing one are already in
  // the stream.
  for (; *ws != 0; ++ws)
    if (_zm_fputwc(loc, *ws, stream) == static_cast<zm_wchar>(-1)) return -1;
  return 0;
}

}  // extern "C"
