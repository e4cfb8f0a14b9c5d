// Helpers of the tool's unit tests: a fresh tool state, temporary files and
// directories, captured standard error and a redirected standard input.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "sqltool/sqltool.h"
#include "sqltool/testing.h"

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void write_file(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// A private directory removed at the end of the test.
struct temp_dir {
  std::string path;
  temp_dir() {
    char pattern[] = "/tmp/sqltool_test_XXXXXX";
    path = mkdtemp(pattern);
  }
  ~temp_dir() { std::filesystem::remove_all(path); }
  std::string file(const std::string& name) const { return path + "/" + name; }
};

// Everything written to a standard stream's file descriptor while it lives.
struct fd_capture {
  FILE* stream;
  int fd;
  std::string path;
  int saved = -1;
  fd_capture(FILE* s, int f) : stream(s), fd(f) {
    char pattern[] = "/tmp/sqltool_capture_XXXXXX";
    int tmp = mkstemp(pattern);
    path = pattern;
    std::fflush(stream);
    saved = dup(fd);
    dup2(tmp, fd);
    close(tmp);
  }
  std::string text() {
    std::fflush(stream);
    return read_file(path);
  }
  ~fd_capture() {
    std::fflush(stream);
    dup2(saved, fd);
    close(saved);
    std::remove(path.c_str());
  }
};
struct stderr_capture : fd_capture {
  stderr_capture() : fd_capture(stderr, 2) {}
};
struct stdout_capture : fd_capture {
  stdout_capture() : fd_capture(stdout, 1) {}
};

// Standard input reads the text while it lives.
struct stdin_from {
  std::string path;
  explicit stdin_from(const std::string& text) {
    char pattern[] = "/tmp/sqltool_in_XXXXXX";
    int fd = mkstemp(pattern);
    close(fd);
    path = pattern;
    write_file(path, text);
    EXPECT_NE(std::freopen(path.c_str(), "r", stdin), nullptr);
  }
  ~stdin_from() {
    std::freopen("/dev/null", "r", stdin);
    std::remove(path.c_str());
  }
};

// The tool state of a batch run whose output goes to a temporary file, with
// the handlers replaced by the recording double.
struct tool_fixture : ::testing::Test {
  FILE* out = nullptr;
  void SetUp() override {
    session_reset();
    session.menu_mode = 0;
    session.command_path = "";
    ASSERT_EQ(init_tool_state(), 0);
    handler_double_install();
    out = std::tmpfile();
    output_stream = out;
    output_broken = 0;
  }
  void TearDown() override {
    output_stream = nullptr;
    std::fclose(out);
    tool_handlers_reset();
    drop_procedure_text();
  }
  std::string output() {
    std::fflush(out);
    std::rewind(out);
    std::string s;
    int c;
    while ((c = std::fgetc(out)) != EOF) s += static_cast<char>(c);
    return s;
  }
  // The texts the statement handlers received.
  std::vector<std::string> texts() {
    std::vector<std::string> v;
    for (const handler_call& c : handler_calls())
      if (c.handler != "close_current" && c.handler != "open_database" &&
          c.handler != "close_database")
        v.push_back(c.text);
    return v;
  }
};
