// Code-set conversion of buffers: into a fixed buffer, in place, into a new
// allocation, into a growing buffer, and the converted length.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "locale/zm.h"
#include "values/values.h"

namespace {

int32_t fail(int32_t code) {
  lib_set_locale_status(code);
  return -1;
}

bool bad_source(const char* src, const int32_t* length) {
  return src == nullptr || (length != nullptr && *length <= 0);
}

// Bytes of the source a plain copy takes: the count, or the text and its
// terminator.
int32_t source_bytes(const char* src, const int32_t* length) {
  return length ? *length : static_cast<int32_t>(std::strlen(src)) + 1;
}

// Copies the source unconverted, cut to the room: a cut NUL-terminated text
// still ends with a NUL. Sets *truncated when cut.
void plain_copy(const char* src, const int32_t* length, char* dst, int32_t room, int* truncated) {
  int32_t n = source_bytes(src, length);
  if (n <= room) {
    std::memmove(dst, src, static_cast<size_t>(n));
    return;
  }
  if (truncated) *truncated = 1;
  if (length) {
    std::memmove(dst, src, static_cast<size_t>(room));
  } else {
    std::memmove(dst, src, static_cast<size_t>(room - 1));
    dst[room - 1] = '\0';
  }
}

// Runs the conversion: the bytes written, or -1 with the status set; a full
// output sets *full.
int32_t run(zm_cv* cv, const char* src, const int32_t* length, char* dst, int32_t room,
            bool* full) {
  const unsigned char* in = reinterpret_cast<const unsigned char*>(src);
  int32_t inleft = length ? *length : 0;
  unsigned char* out = reinterpret_cast<unsigned char*>(dst);
  int32_t outleft = room;
  int32_t lossy = 0;
  *full = false;
  if (_zm_miconv(cv, &in, length ? &inleft : nullptr, &out, &outleft, &lossy) != 0) {
    int32_t error = cv->error;
    if (error == ZM_E_FULL) {
      *full = true;
    } else {
      return fail(error == ZM_E_ILSEQ || error == ZM_E_CUT ? CS_E_BADCHAR
                  : error == ZM_E_NOMEM                    ? LOCALE_E_NOMEM
                                                           : CS_E_CONVERSION);
    }
  }
  return room - outleft;
}

}  // namespace

int32_t cs_output_size(zm_cv* cv, const char* src, const int32_t* length) {
  double e = cv ? _zm_iconv_expansion(cv) : 1.0;
  int32_t bytes = length ? *length : static_cast<int32_t>(std::strlen(src));
  double n = std::ceil(e * bytes);
  if (n > INT32_MAX - 8) n = INT32_MAX - 8;
  return static_cast<int32_t>(n) + (length ? 0 : 1);
}

int32_t cs_convert_buffer(zm_cv* cv, const char* src, const int32_t* length, char* dst,
                          int32_t dst_size, int* truncated) {
  if (truncated) *truncated = 0;
  if (bad_source(src, length) || dst == nullptr || dst_size <= 0) return fail(CS_E_ARGUMENT);
  if (cv == nullptr) {
    plain_copy(src, length, dst, dst_size, truncated);
    return 0;
  }
  bool full = false;
  int32_t written = run(cv, src, length, dst, dst_size, &full);
  if (full && truncated) *truncated = 1;
  return written;
}

int32_t cs_convert_limited(zm_cv* cv, char* buffer, const int32_t* length, int32_t capacity,
                           int* truncated) {
  if (truncated) *truncated = 0;
  if (bad_source(buffer, length) || capacity <= 0) return fail(CS_E_ARGUMENT);
  if (cv == nullptr) return 0;
  int32_t room = cs_output_size(cv, buffer, length) + 4;
  if (room > capacity) room = capacity;
  char* work = static_cast<char*>(std::malloc(static_cast<size_t>(room)));
  if (work == nullptr) return fail(LOCALE_E_NOMEM);
  int32_t written = cs_convert_buffer(cv, buffer, length, work, room, truncated);
  if (written > 0) std::memcpy(buffer, work, static_cast<size_t>(written));
  std::free(work);
  return written;
}

int32_t cs_convert_dup(zm_cv* cv, const char* src, const int32_t* length, char** result) {
  if (result) *result = nullptr;
  if (bad_source(src, length) || result == nullptr) return fail(CS_E_ARGUMENT);
  int32_t room = cs_output_size(cv, src, length) + 4;
  char* out = static_cast<char*>(std::malloc(static_cast<size_t>(room)));
  if (out == nullptr) return fail(LOCALE_E_NOMEM);
  if (cv == nullptr) {
    std::memcpy(out, src, static_cast<size_t>(source_bytes(src, length)));
    *result = out;
    return 0;
  }
  bool full = false;
  int32_t written = run(cv, src, length, out, room, &full);
  if (written < 0 || full) {
    std::free(out);
    return fail(CS_E_BADCHAR);
  }
  *result = out;
  return written;
}

int32_t cs_converted_length(zm_cv* cv, const char* src, const int32_t* length) {
  if (bad_source(src, length)) return fail(CS_E_ARGUMENT);
  if (cv == nullptr) return source_bytes(src, length);
  char* out = nullptr;
  int32_t written = cs_convert_dup(cv, src, length, &out);
  std::free(out);
  return written < 0 ? fail(CS_E_BADCHAR) : written;
}

int32_t cs_convert_grow(zm_cv* cv, const char* src, const int32_t* length,
                        cs_growing_buffer* grow) {
  if (grow == nullptr || bad_source(src, length)) return fail(CS_E_ARGUMENT);
  int32_t n = cs_output_size(cv, src, length);
  if (grow->capacity < n || grow->buffer == nullptr) {
    char* bigger = static_cast<char*>(std::realloc(grow->buffer, static_cast<size_t>(n) + 4));
    if (bigger == nullptr) return fail(LOCALE_E_NOMEM);
    grow->buffer = bigger;
    grow->capacity = n;
  }
  if (cv == nullptr) {
    std::memcpy(grow->buffer, src, static_cast<size_t>(source_bytes(src, length)));
    return 0;
  }
  int truncated = 0;
  return cs_convert_buffer(cv, src, length, grow->buffer, n, &truncated);
}
