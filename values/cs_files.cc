// File names converted to the file system's code set, and the converting
// character reader.
#include <unistd.h>

#include <cstring>

#include "locale/zm.h"
#include "values/lib_context.h"
#include "values/values.h"

namespace {

// The name in the server code set in area (size bytes); false when it cannot
// be converted whole.
bool server_name(const char* name, char* area, int32_t size) {
  int truncated = 0;
  int32_t n = cs_convert_buffer(conv_client_to_server, name, nullptr, area, size, &truncated);
  // A terminating zero byte must lie inside area, since the callers pass it on as a C string.
  return n >= 0 && !truncated && std::memchr(area, '\0', static_cast<size_t>(size)) != nullptr;
}

// Reads one character of the file locale into buf: its length, or -1.
int32_t read_character(FILE* stream, unsigned char* buf) {
  zm_locale* loc = file_locale;
  int c = __zm_ext_getc(stream);
  if (c == EOF) {
    if (loc) loc->error = ZM_E_EOF;
    return -1;
  }
  buf[0] = static_cast<unsigned char>(c);
  if (loc == nullptr || loc->single_byte) return 1;
  int32_t max = _zm_mb_loc_max(loc);
  for (int32_t have = 1;; ++have) {
    // Each pass measures the character again with one more byte. ZM_E_CUT means that the bytes so
    // far are only its start. Any other error, or max bytes without a whole character, ends the
    // read.
    int32_t len = __qvn_zm_full_mblen(loc, buf, have);
    if (len > 0) return len;
    if (loc->error != ZM_E_CUT || have >= max) return -1;
    c = __zm_ext_getc(stream);
    if (c == EOF) {
      loc->error = ZM_E_EOF;
      return -1;
    }
    buf[have] = static_cast<unsigned char>(c);
  }
}

}  // namespace

int cs_file_access(const char* name, int mode) {
  // A null name goes straight on, so server_name is not given one.
  if (name == nullptr || conv_client_to_server == nullptr) return nt_access(name, mode);
  char area[128];
  if (!server_name(name, area, sizeof area)) return -1;
  return nt_access(area, mode);
}

int cs_chdir(const char* directory) {
  if (directory == nullptr) return -1;
  if (conv_client_to_server == nullptr) return ::chdir(directory) == 0 ? 0 : -1;
  char area[1025];
  if (!server_name(directory, area, sizeof area)) return -1;
  return ::chdir(area) == 0 ? 0 : -1;
}

int cs_file_getc(FILE* stream) {
  if (conv_server_to_client == nullptr) {
    int c = __zm_ext_getc(stream);
    return c == EOF ? -1 : c;
  }
  lib_thread_context* ctx = lib_context();
  if (ctx == nullptr) return -1;
  if (ctx->cs_read_pos < ctx->cs_read_count) {
    int c = ctx->cs_read[ctx->cs_read_pos++];
    if (ctx->cs_read_pos == ctx->cs_read_count) ctx->cs_read_pos = ctx->cs_read_count = 0;
    return c;
  }
  unsigned char buf[8];
  int32_t len = read_character(stream, buf);
  if (len < 0) return -1;
  int truncated = 0;
  int32_t n =
      cs_convert_buffer(conv_server_to_client, reinterpret_cast<char*>(buf), &len,
                        reinterpret_cast<char*>(ctx->cs_read), sizeof ctx->cs_read, &truncated);
  // A conversion to nothing leaves no byte to return, and a truncated one would hand out part of a
  // character.
  if (n <= 0 || truncated) {
    lib_set_locale_status(CS_E_BADCHAR);
    return -1;
  }
  // One character can become several bytes, but a call returns one. With n = 3 the position is 1
  // and the count 3: the next two calls return bytes 1 and 2 from the context, and the second sets
  // both back to 0. With n = 1 nothing is pending and the next call reads the stream.
  ctx->cs_read_pos = n > 1 ? 1 : 0;
  ctx->cs_read_count = n > 1 ? n : 0;
  return ctx->cs_read[0];
}
