// The field writer of UNLOAD: values escaped for the delimited data file.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "locale/zm.h"
#include "sqltool/blank_trim.h"
#include "sqltool/load_format.h"
#include "sqltool/sqltool.h"
#include "values/client_chars.h"

namespace {
constexpr char HEX_DIGITS[] = "0123456789abcdef";

void put_hex(unload_output* out, unsigned char b) {
  unload_put(out, HEX_DIGITS[b >> 4]);
  unload_put(out, HEX_DIGITS[b & 0xf]);
}

void put_hex_escape(unload_output* out, unsigned char b) {
  unload_put(out, '\\');
  put_hex(out, b);
}

// The bytes that end a run written as it is: the delimiter, a backslash, a
// newline, a NUL and, in a multibyte code set, every byte from 0x80. Made
// again when the delimiter or the code set changes.
struct run_stops {
  int delimiter = -1;
  bool multibyte = false;
  bool made = false;
  bool stop[256] = {};
};

const run_stops& stops_for(int delimiter, bool multibyte) {
  thread_local run_stops s;
  if (s.made && s.delimiter == delimiter && s.multibyte == multibyte) return s;
  for (int b = 0; b < 256; ++b)
    s.stop[b] = b == delimiter || b == '\\' || b == '\n' || b == '\0' || (multibyte && b >= 0x80);
  s.delimiter = delimiter;
  s.multibyte = multibyte;
  s.made = true;
  return s;
}

// Eight copies of byte b.
constexpr uint64_t eight(unsigned char b) { return 0x0101010101010101ull * b; }
// The high bit of each byte of v below b (at most 0x80), and maybe of bytes
// above one.
constexpr uint64_t bytes_below(uint64_t v, unsigned char b) {
  return (v - eight(b)) & ~v & eight(0x80);
}

// Where the run of bytes from i written as they are ends: eight bytes are
// looked at together, and only a word that may hold a stop byte is looked at
// byte by byte.
std::size_t run_end(const char* text, std::size_t i, std::size_t n, const run_stops& s) {
  const uint64_t delimiter = eight(static_cast<unsigned char>(s.delimiter));
  const uint64_t high = s.multibyte ? eight(0x80) : 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t w;
    std::memcpy(&w, text + i, sizeof w);
    // The NUL and the newline among the bytes below 11.
    if ((bytes_below(w ^ delimiter, 1) | bytes_below(w ^ eight('\\'), 1) |
         bytes_below(w, '\n' + 1) | (w & high)) == 0)
      continue;
    for (std::size_t k = i; k < i + 8; ++k)
      if (s.stop[static_cast<unsigned char>(text[k])]) return k;
  }
  while (i < n && !s.stop[static_cast<unsigned char>(text[i])]) ++i;
  return i;
}

// Writes text: a backslash before the delimiter, a backslash, a newline and a
// NUL byte; under hex escapes, newlines and characters outside the printable
// class as \hh instead. Bytes that are no character of the client code set
// end the text.
void put_escaped(unload_output* out, const char* text, std::size_t n, int delimiter,
                    int hex_escapes) {
  if (out->multibyte < 0) out->multibyte = client_is_multibyte() != 0;
  const bool multibyte = out->multibyte != 0;
  const run_stops& stops = stops_for(delimiter, multibyte);
  std::size_t i = 0;
  while (i < n) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (!hex_escapes) {
      // A run of bytes written as they are goes out in one piece.
      std::size_t end = run_end(text, i, n, stops);
      if (end > i) {
        unload_put_run(out, text + i, end - i);
        i = end;
        continue;
      }
    }
    std::size_t len = 1;
    uint32_t wc = c;
    if (multibyte && c >= 0x80) {
      int k = 0;
      wc = client_char_at(text + i, n - i, &k);
      if (client_char_len(text + i, n - i) <= 0) return;
      len = static_cast<std::size_t>(k);
    }
    if (len == 1 && (c == delimiter || c == '\\')) {
      unload_put(out, '\\');
      unload_put(out, static_cast<char>(c));
    } else if (hex_escapes && (c == '\n' || !client_char_is(wc, ZM_CLASS_PRINT))) {
      for (std::size_t b = 0; b < len; ++b) put_hex_escape(out, static_cast<unsigned char>(text[i + b]));
    } else if (len == 1 && (c == '\n' || c == '\0')) {
      unload_put(out, '\\');
      unload_put(out, static_cast<char>(c));
    } else {
      for (std::size_t b = 0; b < len; ++b) unload_put(out, text[i + b]);
    }
    i += len;
  }
}
}  // namespace

void unload_flush(unload_output* out) {
  if (out->used == 0) return;
  if (!out->failed && std::fwrite(out->block.get(), 1, out->used, out->file) != out->used)
    out->failed = true;
  out->used = 0;
}

void unload_put_long_run(unload_output* out, const char* data, std::size_t n) {
  while (n > 0) {
    if (out->used == UNLOAD_BLOCK) unload_flush(out);
    std::size_t k = std::min(n, UNLOAD_BLOCK - out->used);
    std::memcpy(out->block.get() + out->used, data, k);
    out->used += k;
    data += k;
    n -= k;
  }
}

void unload_char_field(unload_output* out, const char* text, std::size_t n, int delimiter,
                       int hex_escapes) {
  if (n > 1) {
    int kept = blank_trimmed_length(text, static_cast<int>(n));
    n = kept > 0 ? static_cast<std::size_t>(kept) : 1;
  }
  put_escaped(out, text, n, delimiter, hex_escapes);
}

void unload_varchar_field(unload_output* out, const char* text, std::size_t n, int delimiter,
                          int hex_escapes) {
  if (n == 0) {
    unload_put(out, '\\');
    unload_put(out, ' ');
    return;
  }
  put_escaped(out, text, n, delimiter, hex_escapes);
}

void unload_byte_hex(unload_output* out, const char* data, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) put_hex(out, static_cast<unsigned char>(data[i]));
}

int32_t unload_text_field(unload_output* out, const char* text, std::size_t n, int delimiter) {
  for (std::size_t i = 0; i < n; ++i) {
    char c = text[i];
    if (c == delimiter || c == '\\' || c == '\n') unload_put(out, '\\');
    unload_put(out, c);
  }
  return 0;
}
