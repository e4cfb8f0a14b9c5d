// Scrambling of netrc passwords. This is obfuscation only: the text can be
// undone by anyone who knows the user name. What protects the password is the
// per-user hive being readable by its owner alone.
#include <cstdio>
#include <cstring>

#include "oslib/qvrn.h"
#include "platform/platform.h"

namespace {

enum : int { kSlots = 18, kModulus = 100, kTextLength = 2 + 3 * kSlots };

// Printable ASCII maps to 1..95; 0 pads the block after the password.
int encode_char(unsigned char c) { return c >= 0x20 && c <= 0x7e ? c - 0x1f : -1; }

// A keystream of slot offsets in 0..99 drawn from the user name.
void keystream(const char* user, int* key) {
  uint32_t state = 2166136261u;
  for (const char* p = user; *p != '\0'; ++p)
    state = (state ^ static_cast<unsigned char>(*p)) * 16777619u;
  for (int i = 0; i < kSlots; ++i) {
    state = state * 1103515245u + 12345u;
    key[i] = static_cast<int>((state >> 16) % kModulus);
  }
}

char* refuse() {
  pw_set_last_error(PW_ERROR_INVALID_PARAMETER);
  return nullptr;
}

char* scramble(char* out, const char* password, const int* key) {
  if (std::strlen(password) > kSlots) return refuse();
  int slot[kSlots] = {};
  for (int i = 0; password[i] != '\0'; ++i) {
    slot[i] = encode_char(static_cast<unsigned char>(password[i]));
    if (slot[i] < 0) return refuse();
  }
  char* p = out;
  *p++ = 'E';
  *p++ = 'P';
  for (int i = 0; i < kSlots; ++i) p += std::snprintf(p, 4, "%3d", (slot[i] + key[i]) % kModulus);
  *p = '\0';
  return out;
}

char* unscramble(char* out, const char* text, const int* key) {
  if (std::strlen(text) != kTextLength || text[0] != 'E' || text[1] != 'P') return refuse();
  char plain[kSlots + 1] = {};
  bool ended = false;
  for (int i = 0; i < kSlots; ++i) {
    int number = 0;
    for (int j = 0; j < 3; ++j) {
      char c = text[2 + 3 * i + j];
      if (c == ' ' && number == 0 && j < 2) continue;
      if (c < '0' || c > '9') return refuse();
      number = number * 10 + (c - '0');
    }
    int v = (number - key[i] + kModulus) % kModulus;
    if (v > 95 || (ended && v != 0)) return refuse();
    if (v == 0) {
      ended = true;
    } else {
      plain[i] = static_cast<char>(v + 0x1f);
    }
  }
  std::memcpy(out, plain, sizeof plain);
  return out;
}

}  // namespace

extern "C" char* EnP(char* out, const char* password, const char* user, int32_t mode) {
  if (out == nullptr || password == nullptr) return refuse();
  int key[kSlots];
  keystream(user != nullptr ? user : "", key);
  if (mode == 1) return scramble(out, password, key);
  if (mode == 2) return unscramble(out, password, key);
  return refuse();
}
