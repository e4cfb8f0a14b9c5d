#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/platform.h"

namespace {

bool is_dev_null(int fd) {
  struct stat a, b;
  return fstat(fd, &a) == 0 && stat("/dev/null", &b) == 0 && a.st_rdev == b.st_rdev &&
         S_ISCHR(a.st_mode);
}

// In a child: closes the descriptors of mask (bit n for descriptor n), fills
// them, and exits 0 when each closed one is /dev/null with the right access
// and the others are still open.
int child_status(int mask) {
  pid_t pid = fork();
  if (pid == 0) {
    for (int fd = 0; fd <= 2; ++fd)
      if (mask & (1 << fd)) close(fd);
    if (!pw_open_standard_descriptors()) _exit(10);
    for (int fd = 0; fd <= 2; ++fd) {
      int flags = fcntl(fd, F_GETFL);
      if (flags == -1) _exit(11 + fd);
      if (!(mask & (1 << fd))) continue;
      if (!is_dev_null(fd)) _exit(20 + fd);
      if ((flags & O_ACCMODE) != (fd == 0 ? O_RDONLY : O_WRONLY)) _exit(30 + fd);
    }
    // The next file opened takes a descriptor above 2.
    int next = open("/dev/null", O_RDONLY);
    _exit(next > 2 ? 0 : 40);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TEST(PwStandardFds, ClosedStandardDescriptorsBecomeDevNull) {
  for (int mask : {0, 1, 2, 4, 3, 5, 6, 7}) EXPECT_EQ(child_status(mask), 0) << "mask " << mask;
}
