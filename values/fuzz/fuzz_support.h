// Shared set-up of the value library's fuzz targets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "values/values.h"

// The locale start-up, once per process (the installation QUORVANEDIR names).
inline void fuzz_locale_ready() {
  static const int rc = locale_ensure_init();
  (void)rc;
}

// The input up to its first NUL, as a text.
inline std::string fuzz_text(const uint8_t* data, size_t size) {
  std::string s(reinterpret_cast<const char*>(data), size);
  return s.substr(0, s.find('\0'));
}

// The input split at NUL bytes into at most n texts (the last takes the rest).
inline void fuzz_split(const uint8_t* data, size_t size, std::string* parts, int n) {
  int k = 0;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0 && k + 1 < n)
      ++k;
    else if (data[i] != 0)
      parts[k] += static_cast<char>(data[i]);
  }
}
