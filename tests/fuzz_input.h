// Texts for fuzz targets, each in a heap block of exactly its length and NUL,
// so that a reader going past the terminator shows under the sanitizers.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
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

// The file at path holds the bytes and nothing else.
inline void fuzz_file_write(const std::string& path, const void* data, std::size_t n) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr || (n > 0 && std::fwrite(data, 1, n, f) != n) || std::fclose(f) != 0) std::abort();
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
  void write(const void* data, std::size_t n) const { fuzz_file_write(path, data, n); }
};

// A private installation tree for a target that reads files of the message
// path: TREE/msg/FOLDER made, the locale files of the installation QUORVANEDIR
// names linked in, QUORVANEDIR set to the tree and DBLANG and CLIENT_LOCALE
// unset. Made once per process (later calls return the same tree) and
// removed at exit. Returns the path of TREE/msg/FOLDER.
inline const std::string& fuzz_message_tree(const char* name, const char* folder) {
  static std::string tree;
  static const std::string msg_folder = [&] {
    std::string pattern = fuzz_temp_pattern(name);
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    tree = pattern;
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(tree, ec);
    });
    std::string path = tree + "/msg/" + folder;
    std::filesystem::create_directories(path);
    if (const char* dir = std::getenv("QUORVANEDIR"))
      std::filesystem::create_directory_symlink(std::string(dir) + "/zms", tree + "/zms");
    setenv("QUORVANEDIR", tree.c_str(), 1);
    unsetenv("DBLANG");
    unsetenv("CLIENT_LOCALE");
    return path;
  }();
  return msg_folder;
}
