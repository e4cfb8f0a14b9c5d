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

#include "platform/pw_testing.h"
#include "sqltool/sqltool.h"
#include "sqltool/tool_testing.h"

using pwtest::read_file;

using temp_dir = TempDir;

// What is written to standard error or output while it lives (read once).
struct stderr_capture : CapturedFd {
  stderr_capture() : CapturedFd(2) {}
  std::string text() { return finish(); }
};
struct stdout_capture : CapturedFd {
  stdout_capture() : CapturedFd(1) {}
  std::string text() { return finish(); }
};

// Standard input reads the text while it lives.
struct stdin_from {
  std::string path;
  explicit stdin_from(const std::string& text) {
    char pattern[] = "/tmp/sqltool_in_XXXXXX";
    int fd = mkstemp(pattern);
    close(fd);
    path = pattern;
    std::ofstream(path, std::ios::binary) << text;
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
    tool_test_reset_session();
    session.menu_mode = 0;
    session.command_path = "";
    ASSERT_EQ(init_tool_state(), 0);
    handler_double_install();
    out = std::tmpfile();
    tool_output.stream = out;
    tool_output.stream_broken = 0;
    tool_output.standard_streams_broken = 0;
    tool_output.lost_output_shown = 0;
  }
  void TearDown() override {
    write_output_blocks();
    tool_output.stream = nullptr;
    std::fclose(out);
    tool_test_set_handlers(nullptr);
    drop_procedure_text();
  }
  std::string output() {
    write_output_blocks();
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
      if (c.handler != "end_session_connection" && c.handler != "open_database" &&
          c.handler != "close_database")
        v.push_back(c.text);
    return v;
  }
};
