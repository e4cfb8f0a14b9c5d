/*
 * Starts real shell commands and checks their output files, handles and results. Tests that send
 * signals, lower limits or end the process run their body in a forked child through in_child, so
 * the test program itself keeps its state. The child tells its result by exit status, and the
 * parent compares that number and reads the files left behind.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "oslib/oslib.h"
#include "platform/pw_testing.h"

using pwtest::read_file;

namespace {

// Runs body in a forked child and returns its exit status (or -signal).
template <typename F>
int in_child(F body) {
  // Empties the buffers before they are doubled by the fork, or the child's own flush below would
  // write the same text again.
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    int rc = body();
    // _exit does not flush stdio, so the child's streams are written out by hand.
    std::fflush(nullptr);
    _exit(rc);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A signal gives a negative number, which cannot be mistaken for an exit status from 0 to 255.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

}  // namespace

TEST(NtProcess, SpawnDropsExecAndKeepsSlashes) {
  TempDir dir;
  std::string out = dir.path("out");
  // The shell gets: printf '%s|%s' c:/a/b.txt -o/x > file. The slashes must pass unchanged, and
  // the redirection shows that a shell reads the line.
  std::string args = "'%s|%s' c:/a/b.txt -o/x > " + out;
  intptr_t h = os_spawn("exec printf", args.c_str(), -1);
  ASSERT_NE(h, 0);
  EXPECT_EQ(nt_wait_object(h, 0xFFFFFFFFu), 0u);
  EXPECT_EQ(nt_close_handle(h), 1);
  // The second close of the same handle must fail cleanly with 0.
  EXPECT_EQ(nt_close_handle(h), 0);
  EXPECT_EQ(read_file(out), "c:/a/b.txt|-o/x");
}

TEST(NtProcess, SystemRunsTheLineAndIgnoresTheExitStatus) {
  TempDir dir;
  std::string cmd = "echo hi > " + dir.path("m") + "; exit 7";
  EXPECT_EQ(os_system(cmd.c_str()), 0);
  EXPECT_EQ(read_file(dir.path("m")), "hi\n");
}

TEST(NtProcess, SystemSurvivesAnInterruptAndRestoresTheHandler) {
  int status = in_child([] {
    // A process group of its own keeps the child apart from the group of the test program.
    setpgid(0, 0);
    // With the default action an interrupt would kill the child, so survival is due to os_system.
    // It also gives a known handler to compare with afterwards.
    signal(SIGINT, SIG_DFL);
    if (os_system("kill -INT $PPID; kill -QUIT $PPID; exit 0") != 0) return 1;
    struct sigaction now {};
    sigaction(SIGINT, nullptr, &now);
    return now.sa_handler == SIG_DFL ? 42 : 2;
  });
  EXPECT_EQ(status, 42);
}

TEST(NtProcess, CommandThatCannotStartIsReportedOnStandardError) {
  TempDir dir;
  std::string err = dir.path("err");
  int status = in_child([&] {
    if (freopen(err.c_str(), "w", stderr) == nullptr) return 3;
    // Linux does not apply the process limit to root, so the rights are dropped first. The error
    // file is opened before that, while the child may still create it.
    if (geteuid() == 0 && setuid(65534) != 0) return 4;
    rlimit none{0, 0};
    // With a limit of zero no new process can be made, so every start below fails.
    setrlimit(RLIMIT_NPROC, &none);
    if (os_spawn("true", nullptr, 0) != 0) return 1;
    if (os_system("true") != 1) return 2;
    return 0;
  });
  EXPECT_EQ(status, 0);
  std::string text = read_file(err);
  EXPECT_NE(text.find("Create Process Failed: w32ec="), std::string::npos) << text;
  EXPECT_NE(text.find(" at r:\\oslib\\nt_api:1150\n"), std::string::npos) << text;
}

TEST(NtProcess, ExitEndsWithTheStatusAndFlushesStreams) {
  TempDir dir;
  std::string out = dir.path("o");
  int status = in_child([&] {
    FILE* f = std::fopen(out.c_str(), "w");
    std::fputs("buffered", f);
    // The file is neither closed nor flushed here, and in_child's flush is not reached because
    // os_exit does not return. The text can get to the file through os_exit alone.
    os_exit(-1);
    return 0;
  });
  EXPECT_EQ(status, 255);
  EXPECT_EQ(read_file(out), "buffered");
}
