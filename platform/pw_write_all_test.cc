/*
 * Checks that whole buffers reach a file, both at the current position and at a given offset, and
 * that failures answer false with errno telling why. The results are read back from a file in a
 * temporary directory, and a pipe without a reader provides the late write error.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>

#include "platform/platform.h"
#include "platform/pw_testing.h"

namespace {

// A file of the directory opened for writing.
struct open_file {
  int fd;
  explicit open_file(const std::string& path)
      : fd(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600)) {}
  ~open_file() {
    if (fd >= 0) close(fd);
  }
};

}  // namespace

TEST(PwWriteAll, WritesEveryByteAtThePositionOrAtAnOffset) {
  TempDir dir;
  std::string path = dir.path("out");
  open_file f(path);
  ASSERT_GE(f.fd, 0);
  std::string big(1 << 18, 'a');  // more than one pipe or socket write takes
  ASSERT_TRUE(pw_write_all(f.fd, big.data(), big.size()));
  ASSERT_TRUE(pw_write_all_at(f.fd, "XY", 2, 1));
  ASSERT_TRUE(pw_write_all(f.fd, "z", 1));  // the position stayed at the end
  std::string want = big + "z";
  // Offset 1 replaces the second and third bytes, so the file begins "aXYa".
  want.replace(1, 2, "XY");
  EXPECT_EQ(pwtest::read_file(path), want);
  EXPECT_TRUE(pw_write_all(f.fd, "", 0));
}

TEST(PwWriteAll, FailuresLeaveErrnoSet) {
  errno = 0;
  EXPECT_FALSE(pw_write_all(-1, "a", 1));
  EXPECT_EQ(errno, EBADF);
  errno = 0;
  // The descriptor is valid here, so the refusal comes from the negative offset.
  EXPECT_FALSE(pw_write_all_at(1, "a", 1, -1));
  EXPECT_EQ(errno, EINVAL);
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  close(p[0]);
  // Without this the SIGPIPE signal would end the test process before EPIPE could be seen.
  void (*old)(int) = std::signal(SIGPIPE, SIG_IGN);
  errno = 0;
  EXPECT_FALSE(pw_write_all(p[1], "a", 1));
  EXPECT_EQ(errno, EPIPE);
  std::signal(SIGPIPE, old);
  close(p[1]);
}
