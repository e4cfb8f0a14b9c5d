// Helpers for the OS layer's tests: temporary trees, a saved process
// environment, fresh threads, captured standard error.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace ostest {

// A name pattern for mkstemp or mkdtemp in the temporary folder (TMPDIR).
inline std::string temp_pattern(const char* name) {
  return (std::filesystem::temp_directory_path() / name).string();
}

// A private directory tree removed at the end.
struct temp_tree {
  std::string root;
  temp_tree() {
    std::string templ = temp_pattern("oslib-test-XXXXXX");
    char* made = mkdtemp(templ.data());
    root = made != nullptr ? made : "";
  }
  ~temp_tree() {
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
  std::string path(const std::string& rel) const { return root + "/" + rel; }
  // Writes text exactly as given, making the parent directories.
  std::string write(const std::string& rel, const std::string& text) const {
    std::string p = path(rel);
    std::filesystem::create_directories(std::filesystem::path(p).parent_path());
    std::ofstream(p, std::ios::binary) << text;
    return p;
  }
};

// Restores the whole process environment when it goes.
struct saved_environment {
  std::vector<std::string> entries;
  saved_environment() {
    for (char** e = environ; *e != nullptr; ++e) entries.emplace_back(*e);
  }
  ~saved_environment() {
    clearenv();
    for (const std::string& e : entries) {
      std::size_t eq = e.find('=');
      setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
    }
  }
};

// Runs fn on a new thread and waits for it.
template <typename Fn>
void on_fresh_thread(Fn fn) {
  std::thread t(std::move(fn));
  t.join();
}

// Collects what is written to a descriptor (1 or 2) while it lives.
struct captured_fd {
  int fd;
  int saved;
  std::string file;
  explicit captured_fd(int which) : fd(which) {
    std::string templ = temp_pattern("oslib-capture-XXXXXX");
    int tmp = mkstemp(templ.data());
    file = templ;
    std::fflush(nullptr);
    saved = dup(fd);
    dup2(tmp, fd);
    close(tmp);
  }
  std::string finish() {
    std::fflush(nullptr);
    if (saved >= 0) {
      dup2(saved, fd);
      close(saved);
      saved = -1;
    }
    std::ifstream in(file, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return text;
  }
  ~captured_fd() {
    finish();
    unlink(file.c_str());
  }
};

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace ostest
