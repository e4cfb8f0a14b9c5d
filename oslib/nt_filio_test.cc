// File handles, access tests and the error word.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "gtest/gtest.h"
#include "oslib/oslib.h"
#include "platform/pw_testing.h"

namespace {

// Several Windows codes share one error word: 2, 3, 20, 55, 161 and 267 all give 2. The last row
// holds four codes, 0 among them, for which the mapping gives 0, so a failed call with such a code
// does not name its cause in the word.
TEST(NtErrno, FromWindowsCodes) {
  const std::pair<uint32_t, int32_t> cases[] = {
      {2, 2},    {3, 2},    {20, 2},   {55, 2},    {161, 2}, {267, 2},   {5, 13},    {32, 13},
      {33, 13},  {65, 13},  {6, 9},    {8, 12},    {14, 12}, {1453, 12}, {1454, 12}, {38, 6},
      {54, 16},  {148, 16}, {87, 22},  {110, 5},   {995, 5}, {996, 5},   {1117, 5},  {111, 38},
      {183, 17}, {997, 36}, {1455, 7}, {1784, 14}, {0, 0},   {31, 0},    {109, 0},   {1816, 0},
  };
  for (auto [code, want] : cases) EXPECT_EQ(nt_errno_from_w32(code), want) << code;
}

// Goes from the host's errno to a Windows code and on to the error word. The detour loses detail
// by design of the tables: ENOTDIR ends as OS_ENOENT, just as ENOENT does.
TEST(NtErrno, HostErrorsReachTheIntendedWords) {
  const std::pair<int, int32_t> cases[] = {
      {ENOENT, OS_ENOENT}, {ENOTDIR, OS_ENOENT}, {EACCES, OS_EACCES},
      {EBADF, OS_EBADF},   {EEXIST, OS_EEXIST},  {ENAMETOOLONG, OS_ENAMETOOLONG},
      {EINVAL, OS_EINVAL}, {ENOMEM, OS_ENOMEM},  {EIO, OS_EIO},
  };
  for (auto [e, want] : cases) EXPECT_EQ(nt_errno_from_w32(pw_w32_from_errno(e)), want) << e;
}

// Googletest builds a new fixture object for each test, so a file made in one test's tree is not
// seen by the next.
class Filio : public ::testing::Test {
 protected:
  TempDir tree_;
};

// A missing file sets the word but writes no report. Descriptor 2 is captured to prove the
// silence, since other failed opens below do write a line there.
TEST_F(Filio, MissingFileIsQuiet) {
  CapturedFd err(2);
  EXPECT_EQ(nt_open(tree_.path("missing").c_str(), QVN_O_RDONLY), -1);
  EXPECT_EQ(os_errno, OS_ENOENT);
  EXPECT_EQ(err.finish(), "");
}

TEST_F(Filio, CreateWriteSeekRead) {
  std::string p = tree_.path("f");
  int h = nt_open(p.c_str(), QVN_O_WRONLY | QVN_O_CREAT | QVN_O_TRUNC);
  ASSERT_GE(h, 0);
  EXPECT_EQ(nt_write(h, "hello world", 11), 11);
  EXPECT_EQ(nt_close(h), 0);

  h = nt_open(p.c_str(), QVN_O_RDWR);
  ASSERT_GE(h, 0);
  // The file holds 11 bytes. Offset 6 from the start gives 6, -1 from the current place gives 5,
  // and -5 from the end gives 11 - 5 = 6.
  EXPECT_EQ(nt_lseek(h, 6, 0), 6);
  EXPECT_EQ(nt_lseek(h, -1, 1), 5);
  EXPECT_EQ(nt_lseek(h, -5, 2), 6);
  // An unknown origin is refused and must leave the position at 6, because the next read depends
  // on it.
  EXPECT_EQ(nt_lseek(h, 0, 3), -1);
  EXPECT_EQ(os_errno, OS_EINVAL);
  char buf[16] = {};
  // Sixteen bytes are asked for, but five remain after offset 6. The zeroed buffer supplies the
  // terminator that the string comparison needs.
  EXPECT_EQ(nt_read(h, buf, sizeof buf), 5);
  EXPECT_STREQ(buf, "world");
  EXPECT_EQ(nt_read(h, buf, sizeof buf), 0);
  {
    CapturedFd err(2);
    // A target before the start of the file is reported with code 87, yet the word is OS_EBADF,
    // unlike the OS_EINVAL of the unknown origin above.
    EXPECT_EQ(nt_lseek(h, -100, 0), -1);
    EXPECT_EQ(os_errno, OS_EBADF);
    EXPECT_NE(err.finish().find("SetFilePointer(): w32ec=87 at r:\\oslib\\nt_filio:463\n"),
              std::string::npos);
  }
  EXPECT_EQ(nt_close(h), 0);
}

TEST_F(Filio, CreationFlags) {
  std::string p = tree_.path("g");
  // Captured for the whole test, because the failed exclusive open writes a report. The later
  // check searches for that line instead of comparing the full text.
  CapturedFd err(2);
  // Exclusive creation fails on an existing file; truncate alone needs one.
  EXPECT_EQ(nt_open(p.c_str(), QVN_O_WRONLY | QVN_O_TRUNC), -1);
  EXPECT_EQ(os_errno, OS_ENOENT);
  int h = nt_open(p.c_str(), QVN_O_WRONLY | QVN_O_CREAT | QVN_O_EXCL);
  ASSERT_GE(h, 0);
  // These three bytes must outlive two more opens, the refused exclusive one and the create
  // without truncation. The final "abcdef" proves both left them alone.
  nt_write(h, "abc", 3);
  nt_close(h);
  EXPECT_EQ(nt_open(p.c_str(), QVN_O_WRONLY | QVN_O_CREAT | QVN_O_EXCL), -1);
  EXPECT_EQ(os_errno, OS_EEXIST);
  EXPECT_NE(err.finish().find("CreateFile(): w32ec=183 at r:\\oslib\\nt_filio:314\n"),
            std::string::npos);
  // Create alone keeps the content; append writes at the end.
  h = nt_open(p.c_str(), QVN_O_WRONLY | QVN_O_CREAT);
  ASSERT_GE(h, 0);
  nt_close(h);
  // QVN_O_APPEND is passed without a write flag and must still give a handle that can be written.
  h = nt_open(p.c_str(), QVN_O_APPEND);
  ASSERT_GE(h, 0);
  nt_write(h, "def", 3);
  nt_close(h);
  EXPECT_EQ(pwtest::read_file(p), "abcdef");
}

TEST_F(Filio, NoFollowRefusesALinkAndModeSetsTheBits) {
  std::string target = tree_.path("target");
  std::string link = tree_.path("link");
  // Mode 0600 has no group or other bits, so a common umask such as 022 takes nothing from it and
  // the exact comparison below holds.
  int h = nt_open_mode(target.c_str(), QVN_O_WRONLY | QVN_O_CREAT | QVN_O_EXCL, 0600);
  ASSERT_GE(h, 0);
  nt_write(h, "keep", 4);
  nt_close(h);
  struct stat st;
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  CapturedFd err(2);
  // The flags would empty the target if the link were followed. Reading "keep" afterwards
  // therefore shows that the open was refused before any truncation.
  EXPECT_EQ(nt_open(link.c_str(), QVN_O_WRONLY | QVN_O_CREAT | QVN_O_TRUNC | QVN_O_NOFOLLOW), -1);
  err.finish();
  EXPECT_EQ(pwtest::read_file(target), "keep");
}

// One star is dropped from the name and the other flags work as usual, so the file appears under
// the plain path. Two stars override QVN_O_CREAT: the missing file is not made and the call fails
// with OS_ENOENT.
TEST_F(Filio, StarPrefixes) {
  std::string p = tree_.path("s");
  int h = nt_open(("*" + p).c_str(), QVN_O_WRONLY | QVN_O_CREAT | QVN_O_TRUNC);
  ASSERT_GE(h, 0);
  nt_write(h, "x", 1);
  nt_close(h);
  EXPECT_EQ(pwtest::read_file(p), "x");
  // "**" opens existing files only.
  std::string q = tree_.path("t");
  EXPECT_EQ(nt_open(("**" + q).c_str(), QVN_O_WRONLY | QVN_O_CREAT), -1);
  EXPECT_EQ(os_errno, OS_ENOENT);
  h = nt_open(("**" + p).c_str(), QVN_O_RDONLY);
  ASSERT_GE(h, 0);
  nt_close(h);
}

// A directory is refused with OS_EACCES and, unlike a missing file, with a report. The comparison
// is exact, so a second line of output would fail the test.
TEST_F(Filio, DirectoriesAreNoFiles) {
  CapturedFd err(2);
  EXPECT_EQ(nt_open(tree_.root.c_str(), QVN_O_RDONLY), -1);
  EXPECT_EQ(os_errno, OS_EACCES);
  EXPECT_EQ(err.finish(), "CreateFile(): w32ec=5 at r:\\oslib\\nt_filio:314\n");
}

TEST_F(Filio, CreatHonoursTheMode) {
  std::string p = tree_.path("private");
  int h = nt_creat(p.c_str(), 0600);
  ASSERT_GE(h, 0);
  nt_close(h);
  struct stat st;
  ASSERT_EQ(stat(p.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(Filio, AccessModes) {
  std::string p = tree_.write("a", "data");
  // Modes 0, 1, 2, 4, 6 and 7 are accepted on an existing file, while 3, 5, 8 and -1 below fail
  // with OS_EACCES on that same file.
  for (int mode : {0, 1, 2, 4, 6, 7}) EXPECT_EQ(nt_access(p.c_str(), mode), 0) << mode;
  for (int mode : {3, 5, 8, -1}) {
    // Reset on every round, so the check cannot pass on the word left by the round before.
    os_errno = 0;
    EXPECT_EQ(nt_access(p.c_str(), mode), -1) << mode;
    EXPECT_EQ(os_errno, OS_EACCES);
  }
  // Asking for write access must not change the file.
  EXPECT_EQ(pwtest::read_file(p), "data");
  EXPECT_EQ(nt_access(tree_.path("none").c_str(), 0), -1);
  EXPECT_EQ(os_errno, OS_ENOENT);
  EXPECT_EQ(nt_access(tree_.root.c_str(), 0), 0);  // directories too
}

// A negative handle fails in read, write and close with the word alone. The empty capture shows
// that none of the three writes a report.
TEST_F(Filio, BadHandlesAreQuiet) {
  CapturedFd err(2);
  char c;
  EXPECT_EQ(nt_read(-5, &c, 1), -1);
  EXPECT_EQ(os_errno, OS_EBADF);
  EXPECT_EQ(nt_write(-5, &c, 1), -1);
  EXPECT_EQ(nt_close(-5), -1);
  EXPECT_EQ(os_errno, OS_EBADF);
  EXPECT_EQ(err.finish(), "");
}

TEST_F(Filio, StandardHandlesAndBrokenPipe) {
  {
    // This scope ends both captures before the pipe part starts its own, so the two parts cannot
    // mix their output.
    CapturedFd out(1);
    CapturedFd err(2);
    EXPECT_EQ(nt_write(1, "to-out", 6), 6);
    EXPECT_EQ(nt_write(2, "to-err", 6), 6);
    EXPECT_EQ(err.finish(), "to-err");
    EXPECT_EQ(out.finish(), "to-out");
  }
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // With the reading end closed, a write raises SIGPIPE, whose default action ends the process.
  // Reaching the checks below shows that the signal did no harm.
  close(fds[0]);
  CapturedFd out(1);
  CapturedFd err(2);
  // The process survives; the write is an error reported on standard error.
  EXPECT_EQ(nt_write(fds[1], "x", 1), -1);
  nt_close(fds[1]);
  EXPECT_EQ(err.finish(), "WriteFile(): w32ec=109 at r:\\oslib\\nt_filio:408\n");
  EXPECT_EQ(out.finish(), "");
}

// Runs body in a child without root rights; the child's exit code is body's.
template <typename Body>
int as_unprivileged_child(Body body) {
  // Text still buffered at the fork would exist in both processes and could be written twice.
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    // Root passes the permission checks that the test needs to fail. The group goes first, because
    // after setuid the process may no longer change it.
    if (getuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(100);
    _exit(body());
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A child killed by a signal gives 200, so a crash cannot be taken for the 0 of success.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 200;
}

TEST_F(Filio, PermissionFailuresAreReported) {
  std::string p = tree_.write("secret", "s");
  chmod(p.c_str(), 0600);
  // The child must be able to search the directory, or even the existence check with mode 0 would
  // fail.
  chmod(tree_.root.c_str(), 0755);
  std::string errfile = tree_.write("child-stderr", "");
  // Made by the parent and opened to everyone, as the child has another user id when it writes its
  // report. The chmod also undoes what the umask took away.
  chmod(errfile.c_str(), 0666);
  int rc = as_unprivileged_child([&] {
    int fd = open(errfile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (fd < 0) return 10;
    dup2(fd, 2);
    // Each step returns its own number, so the value shown by the failed assertion names the step
    // that broke.
    if (nt_open(p.c_str(), QVN_O_RDONLY) != -1 || os_errno != OS_EACCES) return 1;
    if (nt_access(p.c_str(), 4) != -1 || os_errno != OS_EACCES) return 2;
    if (nt_access(p.c_str(), 0) != 0) return 3;
    return 0;
  });
  if (rc == 10) GTEST_SKIP() << "the child cannot write its report";
  ASSERT_EQ(rc, 0);
  // One line for three calls: the refused nt_open reports, the refused nt_access stays quiet.
  EXPECT_EQ(pwtest::read_file(errfile), "CreateFile(): w32ec=5 at r:\\oslib\\nt_filio:314\n");
}

}  // namespace
