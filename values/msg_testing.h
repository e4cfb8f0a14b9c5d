// Helpers of the message tests: fixture trees of message files compiled with
// msgc in a temporary directory, environment changes undone at scope end, and
// a fresh thread for each case (the message state is per thread).
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace msgtest {

// A temporary directory removed at scope end.
struct temp_dir {
  std::string path;
  temp_dir() {
    char tmpl[] = "/tmp/msgtestXXXXXX";
    const char* p = ::mkdtemp(tmpl);
    if (p) path = p;
  }
  ~temp_dir() {
    std::error_code ec;
    if (!path.empty()) std::filesystem::remove_all(path, ec);
  }
};

inline void write_file(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs a command line; returns its exit status (or -1), output in *out.
inline int run(const std::string& command, std::string* out = nullptr) {
  FILE* p = ::popen((command + " 2>&1").c_str(), "r");
  if (!p) return -1;
  std::string s;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) s.append(buf, n);
  int st = ::pclose(p);
  if (out) *out = s;
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

// Compiles source into dir/msg/sub/name; returns msgc's exit status.
inline int compile(const std::string& dir, const std::string& sub, const std::string& name,
                   const std::string& source, std::string* out = nullptr) {
  std::string src = dir + "/src/" + sub + "/" + name + ".msg";
  write_file(src, source);
  std::string target = dir + "/msg/" + (sub.empty() ? "" : sub + "/") + name;
  std::filesystem::create_directories(std::filesystem::path(target).parent_path());
  return run(std::string(MSGC_PATH) + " -o '" + target + "' '" + src + "'", out);
}

// Sets (or with nullopt unsets) an environment variable until scope end.
struct env_var {
  std::string name;
  std::optional<std::string> saved;
  env_var(const char* n, std::optional<std::string> value) : name(n) {
    if (const char* v = std::getenv(n)) saved = v;
    if (value)
      ::setenv(n, value->c_str(), 1);
    else
      ::unsetenv(n);
  }
  ~env_var() {
    if (saved)
      ::setenv(name.c_str(), saved->c_str(), 1);
    else
      ::unsetenv(name.c_str());
  }
};

// Runs fn on a new thread, which starts without message state.
inline void in_fresh_thread(const std::function<void()>& fn) {
  std::thread t(fn);
  t.join();
}

}  // namespace msgtest
