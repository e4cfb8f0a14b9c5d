// Passing descriptors over a Unix-domain socket.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>

#include "platform/platform.h"

namespace {

TEST(FdPass, ADescriptorArrivesAndStaysUsable) {
  int sp[2];
  ASSERT_EQ(pw_fd_socketpair(sp), 0);
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  ASSERT_EQ(pw_fd_send(sp[0], &p[1], 1, "W", 1), 1);
  // The sender's copy is closed before the received one is used, so the write below can only
  // succeed through a descriptor of the receiver's own.
  close(p[1]);
  int got[PW_FD_PASS_MAX];
  int n = -1;
  char tag = 0;
  ASSERT_EQ(pw_fd_recv(sp[1], got, 1, &n, &tag, 1), 1);
  ASSERT_EQ(n, 1);
  EXPECT_EQ(tag, 'W');
  ASSERT_EQ(write(got[0], "ok", 2), 2);
  close(got[0]);
  // The zeros end the string after the two bytes read.
  char buf[4] = {0};
  EXPECT_EQ(read(p[0], buf, sizeof buf), 2);
  EXPECT_STREQ(buf, "ok");
  close(p[0]);
  close(sp[0]);
  close(sp[1]);
}

TEST(FdPass, DataAloneAndTooManyDescriptors) {
  int sp[2];
  ASSERT_EQ(pw_fd_socketpair(sp), 0);
  int got[PW_FD_PASS_MAX];
  int n = -1;
  char buf[8] = {0};
  ASSERT_EQ(pw_fd_send(sp[0], nullptr, 0, "abc", 3), 3);
  ASSERT_EQ(pw_fd_recv(sp[1], got, 2, &n, buf, sizeof buf), 3);
  EXPECT_EQ(n, 0);
  // Two real descriptors are needed, since the kernel refuses to send invalid ones.
  int two[2] = {dup(0), dup(0)};
  ASSERT_EQ(pw_fd_send(sp[0], two, 2, "x", 1), 1);
  close(two[0]);
  close(two[1]);
  // One more descriptor than max fails the whole receive, and n goes back to 0.
  EXPECT_EQ(pw_fd_recv(sp[1], got, 1, &n, buf, sizeof buf), -1);
  EXPECT_EQ(pw_last_error(), PW_ERROR_INVALID_PARAMETER);
  EXPECT_EQ(n, 0);
  // The count is refused before fds is read, so neither the closed descriptors nor the short array
  // matter.
  EXPECT_EQ(pw_fd_send(sp[0], two, PW_FD_PASS_MAX + 1, "x", 1), -1);
  EXPECT_EQ(pw_fd_send(sp[0], nullptr, 0, "x", 0), -1);
  close(sp[0]);
  // The peer is gone: a broken pipe is an error, not a signal.
  EXPECT_EQ(pw_fd_send(sp[1], nullptr, 0, "x", 1), -1);
  close(sp[1]);
}

}  // namespace
