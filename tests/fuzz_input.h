// Texts for fuzz targets, each in a heap block of exactly its length and NUL,
// so that a reader going past the terminator shows under the sanitizers.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

struct fuzz_text {
  std::unique_ptr<char[]> bytes;
  std::size_t size = 0;
  fuzz_text(const void* data, std::size_t n) : bytes(new char[n + 1]), size(n) {
    if (n > 0) std::memcpy(bytes.get(), data, n);
    bytes[n] = '\0';
  }
  const char* c_str() const { return bytes.get(); }
  char* data() { return bytes.get(); }
};

// The bytes up to the first NUL.
inline fuzz_text fuzz_first_text(const uint8_t* data, std::size_t size) {
  const void* nul = std::memchr(data, 0, size);
  return fuzz_text(data, nul ? static_cast<std::size_t>(static_cast<const uint8_t*>(nul) - data)
                             : size);
}

// The bytes split at NULs into at most n texts (the last keeps the rest, its
// NULs dropped).
inline std::vector<fuzz_text> fuzz_split(const uint8_t* data, std::size_t size, int n) {
  std::vector<fuzz_text> parts;
  std::size_t start = 0;
  for (int k = 0; k < n; ++k) {
    if (k + 1 == n) {
      std::vector<char> rest;
      for (std::size_t i = start; i < size; ++i)
        if (data[i] != 0) rest.push_back(static_cast<char>(data[i]));
      parts.emplace_back(rest.data(), rest.size());
      break;
    }
    const void* nul = start < size ? std::memchr(data + start, 0, size - start) : nullptr;
    std::size_t end = nul ? static_cast<std::size_t>(static_cast<const uint8_t*>(nul) - data) : size;
    parts.emplace_back(data + start, end - start);
    start = end < size ? end + 1 : size;
  }
  return parts;
}

// A mkstemp or mkdtemp pattern for name in the temporary folder (TMPDIR,
// else /tmp).
inline std::string fuzz_temp_pattern(const char* name) {
  const char* dir = std::getenv("TMPDIR");
  return std::string(dir && *dir ? dir : "/tmp") + "/" + name + ".XXXXXX";
}

// A file of the temporary folder that a target fills with each input: made
// when the target starts, removed when it ends.
struct fuzz_file {
  std::string path;
  explicit fuzz_file(const char* name) : path(fuzz_temp_pattern(name)) {
    int fd = mkstemp(path.data());
    if (fd < 0) std::abort();
    close(fd);
  }
  ~fuzz_file() { unlink(path.c_str()); }
  fuzz_file(const fuzz_file&) = delete;
  fuzz_file& operator=(const fuzz_file&) = delete;
  // The file holds the bytes and nothing else.
  void write(const void* data, std::size_t n) const {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr || (n > 0 && std::fwrite(data, 1, n, f) != n) || std::fclose(f) != 0) std::abort();
  }
};
