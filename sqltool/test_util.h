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

// Everything written to file descriptor 2 while it lives.
struct stderr_capture {
  std::string path;
  int saved = -1;
  stderr_capture() {
    char pattern[] = "/tmp/sqltool_err_XXXXXX";
    int fd = mkstemp(pattern);
    path = pattern;
    std::fflush(stderr);
    saved = dup(2);
    dup2(fd, 2);
    close(fd);
  }
  std::string text() {
    std::fflush(stderr);
    return read_file(path);
  }
  ~stderr_capture() {
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    std::remove(path.c_str());
  }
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
  std::vector<std::string> texts() {
    std::vector<std::string> v;
    for (const handler_call& c : handler_calls()) v.push_back(c.text);
    return v;
  }
};
