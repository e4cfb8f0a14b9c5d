// The transfer codec of binary packets inside the text request: Base64 with
// '.' and '_' for 62 and 63, no padding, no terminator.
#include "netassoc/asf_login.h"

namespace {

// Turns bytes into six-bit characters and back, for binary packets that travel as text. Both
// directions rest on this one alphabet: a character's position is its value, and the decoder's
// table is built from it, so the two stay in step. No terminator is written, so the returned count
// is the sole measure of the output, and the caller's buffer must have room for it.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._";

struct reverse_table {
  // Covers 7-bit codes alone, so the decoder must turn away 0x80 and above before it indexes.
  unsigned char v[128];
  reverse_table() {
    for (auto& x : v) x = 0;
    for (int i = 0; i < 64; ++i)
      v[static_cast<unsigned char>(kAlphabet[i])] = static_cast<unsigned char>(i);
  }
};

}  // namespace

int asf_b64_encode(const unsigned char* bytes, char* text, int32_t n) {
  if (n <= 0) return 0;
  int32_t out = 0;
  int32_t i = 0;
  for (; i + 3 <= n; i += 3) {
    uint32_t w = (static_cast<uint32_t>(bytes[i]) << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
    text[out++] = kAlphabet[(w >> 18) & 63];
    text[out++] = kAlphabet[(w >> 12) & 63];
    text[out++] = kAlphabet[(w >> 6) & 63];
    text[out++] = kAlphabet[w & 63];
  }
  // One byte left gives two characters, the low four bits zero: 0x4D becomes 19 and 16, "TQ".
  if (n - i == 1) {
    uint32_t w = static_cast<uint32_t>(bytes[i]) << 16;
    text[out++] = kAlphabet[(w >> 18) & 63];
    text[out++] = kAlphabet[(w >> 12) & 63];
  } else if (n - i == 2) {
    uint32_t w = (static_cast<uint32_t>(bytes[i]) << 16) | (bytes[i + 1] << 8);
    text[out++] = kAlphabet[(w >> 18) & 63];
    text[out++] = kAlphabet[(w >> 12) & 63];
    text[out++] = kAlphabet[(w >> 6) & 63];
  }
  return out;
}

// The byte count, or -1 for a character of code 0x80 or more.
int asf_b64_decode(const char* text, unsigned char* bytes, int32_t n) {
  static const reverse_table table;
  int32_t out = 0;
  uint32_t w = 0;
  int32_t k = 0;
  for (int32_t i = 0; i < n; ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) return -1;
    w = (w << 6) | table.v[c];
    if (++k == 4) {
      bytes[out++] = static_cast<unsigned char>(w >> 16);
      bytes[out++] = static_cast<unsigned char>(w >> 8);
      bytes[out++] = static_cast<unsigned char>(w);
      w = 0;
      k = 0;
    }
  }
  // Two characters hold 12 bits, the low four being fill: "TQ" is 1232, and 1232 >> 4 is 0x4D
  // again.
  if (k == 2) {
    bytes[out++] = static_cast<unsigned char>(w >> 4);
  } else if (k == 3) {
    bytes[out++] = static_cast<unsigned char>(w >> 10);
    bytes[out++] = static_cast<unsigned char>(w >> 2);
  }
  return out;
}
