/*
 * Runs the built qvreg program through the shell on a sandbox registry and checks its exit status,
 * its printed text and which passwords then log on. run_passwd feeds the password from a file, so
 * the program takes its path for input that is no terminal. The logons happen in the test process
 * while the store was written by a child process, so the tests flush the registry cache between
 * the two.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/platform.h"
#include "platform/pw_testing.h"

namespace {

// Runs "qvreg passwd USER" with input on standard input (no terminal).
int run_passwd(const RegSandbox& reg, const std::string& user, const std::string& input,
               std::string* output) {
  std::string in = reg.root() + "/pw.in", out = reg.root() + "/pw.out";
  // The unnamed stream closes at the end of the statement, so the file is complete before the
  // shell opens it. Binary mode keeps NUL and CR bytes as given.
  std::ofstream(in, std::ios::binary) << input;
  // setsid leaves the program without a controlling terminal to prompt on. The single quotes carry
  // the backslash of a\b through the shell; a user holding a single quote would end them early.
  std::string cmd = std::string("setsid ") + QVREG_PROGRAM + " passwd '" + user + "' <" + in +
                    " >" + out + " 2>&1";
  int status = std::system(cmd.c_str());
  std::ifstream o(out, std::ios::binary);
  std::ostringstream text;
  text << o.rdbuf();
  *output = text.str();
  // -1 lies outside the exit statuses 0 to 255, so an abnormal end cannot match an expected
  // status.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TEST(QvregPasswd, StoresOnlyAHashThatLogsOn) {
  RegSandbox reg;
  std::string output;
  ASSERT_EQ(run_passwd(reg, "alice", "Tr0ub4dor&3\n", &output), 0) << output;
  EXPECT_EQ(output.find("Tr0ub4dor"), std::string::npos);
  pw_test_reg_flush_cache();
  EXPECT_EQ(reg.dump("HKLM").find("Tr0ub4dor"), std::string::npos);
  intptr_t token = 0;
  EXPECT_EQ(pw_logon_user("alice", nullptr, "Tr0ub4dor&3", &token), 0u);
  pw_close_handle(token);
  // One character short of the stored password must fail, so the whole text counts.
  EXPECT_EQ(pw_logon_user("alice", nullptr, "Tr0ub4dor&", &token), PW_ERROR_LOGON_FAILURE);
}

TEST(QvregPasswd, RefusesAnEmptyPasswordOrABadName) {
  RegSandbox reg;
  std::string output;
  EXPECT_EQ(run_passwd(reg, "alice", "\n", &output), 1);
  EXPECT_NE(output.find("passwd"), std::string::npos) << output;
  EXPECT_EQ(run_passwd(reg, "a\\b", "x\n", &output), 1);
}

// What the store cannot hold is refused with its reason, and nothing changes.
TEST(QvregPasswd, SaysWhyAPasswordCannotBeStored) {
  RegSandbox reg;
  struct Case {
    std::string user, input;
    int status;
    std::string output;
  } cases[] = {
      {"alice", "\n", 1, "qvreg: passwd: the password is empty; nothing was changed\n"},
      {"alice", "", 1, "qvreg: passwd: the password is empty; nothing was changed\n"},
      {"alice", std::string("ab\0cd\n", 6), 1,
       "qvreg: passwd: the password holds a NUL byte; nothing was changed\n"},
      {"alice", std::string(1 << 20, 'p') + "\n", 1,
       "qvreg: passwd: the password is longer than 511 bytes; nothing was changed\n"},
      {"a\\b", "x\n", 1, "qvreg: passwd: not an account name: \"a\\\\b\"\n"},
      {"alice", std::string(511, 'p') + "\r\n", 0, ""},
  };
  // The cases share one sandbox and run in order; only the last one stores a password. A failure
  // prints the input's size because one input is over a megabyte.
  for (const Case& c : cases) {
    std::string output;
    EXPECT_EQ(run_passwd(reg, c.user, c.input, &output), c.status) << c.input.size();
    EXPECT_EQ(output, c.output) << c.input.size();
  }
  pw_test_reg_flush_cache();
  intptr_t token = 0;
  // The last input has 513 bytes: the line read drops the newline and the program drops the CR,
  // which leaves exactly the 511 allowed.
  EXPECT_EQ(pw_logon_user("alice", nullptr, std::string(511, 'p').c_str(), &token), 0u);
  pw_close_handle(token);
  // "ab" is what a C string would keep of the refused "ab\0cd".
  EXPECT_EQ(pw_logon_user("alice", nullptr, "ab", &token), PW_ERROR_LOGON_FAILURE);
}
