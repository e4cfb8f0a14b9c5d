// UNLOAD's field writer on any values, against a writer that looks at one
// character at a time. Byte 1: the client locale (bits 6-7: the single-byte
// default, the double-byte test locale or UTF-8) and how many bytes the
// output block has room for before the first field (bits 0-5, times 97, from
// a full block). Then fields, each a delimiter byte, a byte of kind (bit 0:
// VARCHAR, else CHAR; bit 1: hexadecimal escapes), a length byte and the
// value's bytes, each in a heap block of its own length.
#include <stdio.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "locale/zm.h"
#include "sqltool/blank_trim.h"
#include "sqltool/fuzz/fuzz_tool.h"
#include "sqltool/load_format.h"
#include "values/client_chars.h"

namespace {

const char kHex[] = "0123456789abcdef";

// The field as the writer must make it, one character at a time.
void expected_field(std::string* out, const char* text, std::size_t n, int delimiter, bool varchar,
                    bool hex) {
  if (varchar && n == 0) {
    *out += "\\ ";
    return;
  }
  if (!varchar && n > 1) {
    int kept = blank_trimmed_length(text, static_cast<int>(n));
    n = kept > 0 ? static_cast<std::size_t>(kept) : 1;
  }
  const bool multibyte = client_is_multibyte() != 0;
  for (std::size_t i = 0; i < n;) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    std::size_t len = 1;
    uint32_t wc = c;
    if (multibyte && c >= 0x80) {
      int k = 0;
      wc = client_char_at(text + i, n - i, &k);
      if (client_char_len(text + i, n - i) <= 0) return;
      len = static_cast<std::size_t>(k);
    }
    if (len == 1 && (c == delimiter || c == '\\')) {
      *out += '\\';
      *out += static_cast<char>(c);
    } else if (hex && (c == '\n' || !client_char_is(wc, ZM_CLASS_PRINT))) {
      for (std::size_t b = 0; b < len; ++b) {
        unsigned char x = static_cast<unsigned char>(text[i + b]);
        *out += '\\';
        *out += kHex[x >> 4];
        *out += kHex[x & 0xf];
      }
    } else if (len == 1 && (c == '\n' || c == '\0')) {
      *out += '\\';
      *out += static_cast<char>(c);
    } else {
      out->append(text + i, len);
    }
    i += len;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 16384) return 0;
  static fuzz_tool setup;
  zm_locale* loc = setup.locales[(data[0] >> 6) % 3];
  if (loc == nullptr) return 0;
  client_locale = loc;
  char* written = nullptr;
  size_t written_size = 0;
  FILE* file = open_memstream(&written, &written_size);
  if (file == nullptr) std::abort();
  std::string expected;
  {
    unload_output out;
    out.file = file;
    // Filler, so that the fields meet the end of the block.
    const size_t filler = UNLOAD_BLOCK - (data[0] & 0x3f) * 97u;
    std::unique_ptr<char[]> fill(new char[filler]);
    std::memset(fill.get(), 'f', filler);
    unload_put_run(&out, fill.get(), filler);
    for (size_t at = 1; at + 3 <= size;) {
      const int delimiter = data[at];
      const bool varchar = data[at + 1] & 1;
      const bool hex = data[at + 1] & 2;
      size_t n = data[at + 2];
      at += 3;
      if (n > size - at) n = size - at;
      std::unique_ptr<char[]> value(new char[n ? n : 1]);
      if (n > 0) std::memcpy(value.get(), data + at, n);
      at += n;
      (varchar ? unload_varchar_field : unload_char_field)(&out, value.get(), n, delimiter, hex);
      expected_field(&expected, value.get(), n, delimiter, varchar, hex);
      unload_put(&out, static_cast<char>(delimiter));
      expected += static_cast<char>(delimiter);
    }
    unload_flush(&out);
    if (out.failed) std::abort();
    std::fflush(file);
    if (written_size != filler + expected.size() ||
        std::memcmp(written + filler, expected.data(), expected.size()) != 0) {
      std::fprintf(stderr, "unload_fields_fuzz: the writer made other bytes than expected\n");
      std::abort();
    }
  }
  std::fclose(file);
  std::free(written);
  client_locale = setup.locales[0];
  return 0;
}
