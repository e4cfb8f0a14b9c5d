/*
 * Runs real child processes to check command-line splitting, starting with and without a shell,
 * waiting, exit codes and the errors of bad handles. Most tests start a child and pass its handle
 * to run_to_end, which waits, reads the exit code and closes the handle. Files that the children
 * leave in a temporary directory show how their arguments were understood.
 */
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/pw_testing.h"

namespace fs = std::filesystem;

namespace {

std::set<std::string> names_in(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

// The handle is closed here, so the caller must not use it again, except to test that it is
// refused.
uint32_t run_to_end(intptr_t h) {
  EXPECT_EQ(pw_wait_object(h, PW_INFINITE), PW_WAIT_OBJECT_0);
  uint32_t code = 0;
  EXPECT_TRUE(pw_process_exit_code(h, &code));
  EXPECT_TRUE(pw_close_handle(h));
  return code;
}

}  // namespace

TEST(PwProcess, SplitsCommandLinesByTheirQuotingRules) {
  struct Case {
    const char* line;
    std::vector<std::string> args;
  } cases[] = {
      {"", {}},
      {"   ", {}},
      {"prog", {"prog"}},
      {"  prog  a   b ", {"prog", "a", "b"}},
      {"\"/opt/my tools/ed\" file", {"/opt/my tools/ed", "file"}},
      {"prog \"a b\" c", {"prog", "a b", "c"}},
      {"prog a\"b c\"d", {"prog", "ab cd"}},
      {"prog \"\"", {"prog", ""}},
      {"prog a\\b \\\\", {"prog", "a\\b", "\\\\"}},
      {"prog a\\\"b", {"prog", "a\"b"}},
      {"prog a\\\\\"b c\"", {"prog", "a\\b c"}},
      {"prog a\\\\\\\"b", {"prog", "a\\\"b"}},
      {"prog \"say \"\"hi\"\"\"", {"prog", "say \"hi\""}},
      {"prog\ta;b $(x) |", {"prog", "a;b", "$(x)", "|"}},
      {"c:\\bin\\ed.exe x", {"c:\\bin\\ed.exe", "x"}},
  };
  for (const Case& c : cases) EXPECT_EQ(pw_split_command_line(c.line), c.args) << c.line;
}

TEST(PwProcess, CreateProcessRunsNoShell) {
  TempDir dir;
  const std::string& d = dir.root;
  // Splitting at the blanks gives touch five paths, with the shell characters kept as part of the
  // names. A shell would have run the inner touch and made "evil" instead of "evil)".
  std::string line =
      "touch " + d + "/a;b " + d + "/$(touch " + d + "/evil) " + d + "/| " + d + "/`x`";
  intptr_t h = pw_create_process(line.c_str());
  ASSERT_NE(h, 0);
  EXPECT_GE(h, PW_HANDLE_BASE);
  EXPECT_EQ(run_to_end(h), 0u);
  std::set<std::string> want{"a;b", "$(touch", "evil)", "|", "`x`"};
  EXPECT_EQ(names_in(dir.root), want);
}

TEST(PwProcess, CreateProcessOfMissingProgramFailsWithFileNotFound) {
  // Clearing the last error first proves that the value checked below was set by this call.
  pw_set_last_error(0);
  EXPECT_EQ(pw_create_process("/nonexistent/program arg"), 0);
  EXPECT_EQ(pw_last_error(), PW_ERROR_FILE_NOT_FOUND);
  pw_set_last_error(0);
  EXPECT_EQ(pw_create_process("   "), 0);
  EXPECT_EQ(pw_last_error(), PW_ERROR_INVALID_PARAMETER);
}

TEST(PwProcess, ShellLineRunsThroughSh) {
  TempDir dir;
  std::string line = "echo one > " + dir.path("m") + "; exit 3";
  EXPECT_EQ(run_to_end(pw_spawn_shell(line.c_str())), 3u);
  EXPECT_TRUE(fs::exists(dir.path("m")));
}

TEST(PwProcess, WaitTimesOutThenReportsTheSignal) {
  intptr_t h = pw_create_process("sleep 30");
  ASSERT_NE(h, 0);
  // The child sleeps far longer than 20 ms, so the wait must time out, and the handle stays usable
  // afterwards.
  EXPECT_EQ(pw_wait_object(h, 20), PW_WAIT_TIMEOUT);
  uint32_t code = 0;
  EXPECT_TRUE(pw_process_exit_code(h, &code));
  EXPECT_EQ(code, PW_STILL_ACTIVE);
  // No shell stands between, so the process id is that of sleep itself and the signal ends it
  // directly.
  ASSERT_EQ(kill(pw_process_id(h), SIGKILL), 0);
  EXPECT_EQ(run_to_end(h), 128u + SIGKILL);
}

TEST(PwProcess, BadHandlesFailWithInvalidHandle) {
  intptr_t h = pw_spawn_shell("exit 0");
  ASSERT_NE(h, 0);
  EXPECT_EQ(run_to_end(h), 0u);
  pw_set_last_error(0);
  // run_to_end has closed h, and handle numbers are not given out again, so the lookup must fail.
  EXPECT_EQ(pw_wait_object(h, 0), PW_WAIT_FAILED);
  EXPECT_EQ(pw_last_error(), PW_ERROR_INVALID_HANDLE);
  EXPECT_FALSE(pw_close_handle(h));
  EXPECT_FALSE(pw_close_handle(3));
  int dummy = 0;
  // A live handle of another kind is refused just like an unknown one. The null destroy function
  // keeps the close from touching the local variable.
  intptr_t other = pw_handle_add(PW_HANDLE_FIND, &dummy, nullptr);
  EXPECT_EQ(pw_wait_object(other, 0), PW_WAIT_FAILED);
  EXPECT_EQ(pw_handle_kind_of(other), PW_HANDLE_FIND);
  EXPECT_TRUE(pw_close_handle(other));
  EXPECT_EQ(pw_handle_kind_of(other), 0);
}
