/*
 * Tests of the debug log, run in child processes so that the parent's environment, current
 * directory and log flags stay as they are. IN_CHILD moves the child to a temporary directory,
 * resets the log, sets or unsets ZMSLOG and turns the body's truth into the exit code, which the
 * parent expects to be 0. The bodies write messages and then look at the files in that directory.
 */
#include "locale/zm_testing.h"

using zmtest::temp_tree;

namespace {
// A file that cannot be opened reads as an empty string, so checks for its text then fail.
std::string slurp(const std::string& path) {
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Runs the body in a child whose current directory is a fresh tree; the child
// exits with the body's result.
#define IN_CHILD(tree, zmslog, body)                     \
  EXPECT_EXIT(                                           \
      {                                                  \
        if (chdir((tree).root().c_str()) != 0) _exit(3); \
        zm_test_reset_log();                             \
        const char* value_ = (zmslog);                   \
        if (value_)                                      \
          setenv("ZMSLOG", value_, 1);                   \
        else                                             \
          unsetenv("ZMSLOG");                            \
        unsetenv("ZMSDEBUG");                            \
        _exit((body) ? 0 : 1);                           \
      },                                                 \
      ::testing::ExitedWithCode(0), "")
}  // namespace

TEST(LogTest, OnInAnyCaseWritesTheHeaderAndLines) {
  for (const char* on : {"on", "ON", "oN", "On", "onwards"}) {
    temp_tree tree;
    IN_CHILD(tree, on, ([&] {
               zm_log_msg("first");
               zm_log_msg("second");
               std::string text = slurp("zms.log");
               return text.rfind("----\nZMS log started ", 0) == 0 &&
                      text.find("\n----\nfirst\nsecond\n") != std::string::npos;
             }()));
  }
}

TEST(LogTest, OtherValuesLeaveTheLogOff) {
  for (const char* off : {"of", "off", "o", "no", ""}) {
    temp_tree tree;
    IN_CHILD(tree, off, ([&] {
               zm_log_msg("line");
               return access("zms.log", F_OK) != 0;
             }()));
  }
}

TEST(LogTest, FlagsAreDecidedAtTheFirstCall) {
  temp_tree tree;
  IN_CHILD(tree, "off", ([&] {
             zm_log_msg("before");
             setenv("ZMSLOG", "on", 1);
             zm_log_msg("after");
             return access("zms.log", F_OK) != 0;
           }()));
  // Uses the same tree again: the first child is expected to leave no zms.log, so the text found
  // comes from this one.
  IN_CHILD(tree, "on", ([&] {
             zm_log_msg("before");
             setenv("ZMSLOG", "off", 1);
             zm_log_msg("after");
             return slurp("zms.log").find("before\nafter\n") != std::string::npos;
           }()));
}

TEST(LogTest, DebugCopiesLinesToStdout) {
  temp_tree tree;
  IN_CHILD(tree, nullptr, ([&] {
             // IN_CHILD has just unset ZMSDEBUG, and the flags are read at the first message, so
             // it is set here, before zm_log_msg().
             setenv("ZMSDEBUG", "on", 1);
             if (!freopen("out", "w", stdout)) return false;
             zm_log_msg("hello");
             fflush(stdout);
             return slurp("out") == "ZMS: hello\n" && access("zms.log", F_OK) != 0;
           }()));
}
