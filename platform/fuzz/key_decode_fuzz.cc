// Terminal bytes to key events, with the terminal's own key strings. Byte 1:
// the number of key strings (low three bits); then each string ended by a
// NUL (the n-th gives the n-th key of the table below); then the bytes the
// terminal sends, where 0xfe 0x00 is a pause longer than the wait for the
// rest of a sequence and 0xfe X is the byte X. Every event takes at least
// one byte, and once the bytes are gone the decoder holds none back.
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/pw_console.h"

namespace {

const uint16_t kKeys[] = {PW_VK_UP,   PW_VK_DOWN, PW_VK_LEFT, PW_VK_RIGHT,
                          PW_VK_BACK, PW_VK_NONE, PW_VK_NONE};

struct terminal_bytes {
  const uint8_t* data;
  size_t size;
  size_t at;
  size_t given;
};

int next_byte(void* context, int timeout_ms) {
  auto* t = static_cast<terminal_bytes*>(context);
  while (t->at < t->size) {
    uint8_t b = t->data[t->at++];
    if (b == 0xfe && t->at < t->size) {
      b = t->data[t->at++];
      if (b == 0x00) {
        if (timeout_ms >= 0) return PW_KEY_TIMEOUT;
        continue;
      }
    }
    ++t->given;
    return b;
  }
  return PW_KEY_GONE;
}

bool known_key(uint16_t vk) {
  switch (vk) {
    case PW_VK_NONE: case PW_VK_UP: case PW_VK_DOWN: case PW_VK_LEFT: case PW_VK_RIGHT:
    case PW_VK_BACK: case PW_VK_ESCAPE: case PW_VK_RETURN:
      return true;
    default:
      return false;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 4096) return 0;
  pw_key_decoder d;
  size_t at = 1;
  for (int k = 0; k < (data[0] & 7) && at < size; ++k) {
    const void* nul = std::memchr(data + at, 0, size - at);
    size_t end = nul ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - data) : size;
    std::string s(reinterpret_cast<const char*>(data + at), end - at);
    pw_key_decoder_add(&d, s.c_str(), kKeys[k]);
    at = end + 1;
  }
  if (at > size) at = size;
  terminal_bytes t{data + at, size - at, 0, 0};
  size_t events = 0;
  pw_key_event e{};
  while (pw_key_decode(&d, next_byte, &t, &e) == 1) {
    if (++events > t.given || e.key_down != 1 || !known_key(e.virtual_key)) std::abort();
  }
  if (!d.pushback.empty() || t.at != t.size) std::abort();
  return 0;
}
