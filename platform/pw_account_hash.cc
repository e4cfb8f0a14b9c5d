// Password hashes through the system's crypt(3).
#include <crypt.h>

#include <cstring>
#include <memory>
#include <string>

#include "platform/platform.h"

// Turns passwords into salted crypt(3) strings and checks a password by hashing it again, with the
// stored string as the setting. Both directions share one helper that reports failure as an empty
// string, so an empty result means there is no usable hash.
static_assert(PW_PASSWORD_MAX < CRYPT_MAX_PASSPHRASE_SIZE, "crypt(3) takes every stored password");

namespace {

std::string hash_with(const char* password, const char* setting) {
  auto data = std::make_unique<crypt_data>();
  std::memset(data.get(), 0, sizeof(crypt_data));
  const char* out = crypt_r(password, setting, data.get());
  // crypt_r reports failure as null or as a string starting with '*', and both become the empty
  // string here.
  std::string hash = (out != nullptr && out[0] != '*') ? out : "";
  // The work area holds intermediate state derived from the password.
  explicit_bzero(data.get(), sizeof(crypt_data));
  return hash;
}

bool equal_in_constant_time(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

}  // namespace

std::string pw_hash_password(const char* password) {
  if (password == nullptr) return "";
  // When the library can make no setting or no hash for $y$, $6$ is tried next.
  for (const char* prefix : {"$y$", "$6$"}) {
    char setting[CRYPT_GENSALT_OUTPUT_SIZE];
    if (crypt_gensalt_rn(prefix, 0, nullptr, 0, setting, sizeof setting) == nullptr) continue;
    std::string hash = hash_with(password, setting);
    if (!hash.empty()) return hash;
  }
  return "";
}

bool pw_verify_password(const char* password, const std::string& hash) {
  if (password == nullptr || hash.empty() || hash[0] != '$') return false;
  // The stored string carries its own method and salt, so the same password gives the same string
  // again.
  std::string computed = hash_with(password, hash.c_str());
  return !computed.empty() && equal_in_constant_time(computed, hash);
}
