// Test support for the locale library's tests: hooks that count and fail,
// a recording fopen hook, temporary trees and environment guards.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "locale/zm_internal.h"

// Test controls: resets of the library's process-wide state.
void zm_test_reset_hooks();
void zm_test_reset_log();
void zm_test_reset_shared_locales();
void zm_test_reset_today();

namespace zmtest {

// Counting malloc/free hooks; fail_at = k makes the k-th allocation fail.
struct alloc_counter {
  static inline long allocations = 0;
  static inline long frees = 0;
  static inline long fail_at = -1;
  static inline std::map<void*, size_t> live;

  static void* malloc_hook(size_t n) {
    ++allocations;
    if (fail_at >= 0 && allocations == fail_at) return nullptr;
    void* p = malloc(n);
    live[p] = n;
    return p;
  }
  static void free_hook(void* p) {
    ++frees;
    live.erase(p);
    free(p);
  }
  static void install() {
    allocations = frees = 0;
    fail_at = -1;
    live.clear();
    _zm_setextfunc(nullptr, ZM_EXT_MALLOC, reinterpret_cast<zm_extfunc>(&malloc_hook));
    _zm_setextfunc(nullptr, ZM_EXT_FREE, reinterpret_cast<zm_extfunc>(&free_hook));
  }
};

// Records every path given to the fopen hook.
struct fopen_recorder {
  static inline std::vector<std::string> paths;
  static FILE* hook(const char* path, const char* mode) {
    paths.push_back(path);
    return fopen(path, mode);
  }
  static void install() {
    paths.clear();
    _zm_setextfunc(nullptr, ZM_EXT_FOPEN, reinterpret_cast<zm_extfunc>(&hook));
  }
};

// Sets or unsets an environment variable for the guard's life.
class env_guard {
 public:
  env_guard(const char* name, const char* value) : name_(name) {
    if (const char* old = getenv(name)) old_ = old;
    if (value != nullptr)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~env_guard() {
    if (old_)
      setenv(name_.c_str(), old_->c_str(), 1);
    else
      unsetenv(name_.c_str());
  }
  env_guard(const env_guard&) = delete;
  env_guard& operator=(const env_guard&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// A private temporary directory removed at the end.
class temp_tree {
 public:
  temp_tree() {
    char pattern[] = "/tmp/zmtest.XXXXXX";
    root_ = mkdtemp(pattern);
  }
  ~temp_tree() { std::filesystem::remove_all(root_); }
  const std::string& root() const { return root_; }
  std::string write(const std::string& relative, const std::string& content) const {
    std::filesystem::path p = std::filesystem::path(root_) / relative;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
    return p.string();
  }

 private:
  std::string root_;
};

// A read stream over a text.
inline FILE* text_stream(const std::string& text) {
  FILE* f = tmpfile();
  fwrite(text.data(), 1, text.size(), f);
  rewind(f);
  return f;
}

// Every test starts from the library's initial process-wide state.
class locale_test : public ::testing::Test {
 protected:
  void SetUp() override {
    zm_test_reset_hooks();
    _zm_free_registry_cache();
  }
  void TearDown() override {
    _zm_free_registry_cache();
    zm_test_reset_hooks();
  }
};

}  // namespace zmtest
