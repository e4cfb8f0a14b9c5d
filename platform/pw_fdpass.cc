// Descriptor passing over Unix-domain stream sockets (SCM_RIGHTS).
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/platform.h"

int pw_fd_socketpair(int fds[2]) {
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
    pw_set_last_error_from_errno(errno);
    return -1;
  }
  return 0;
}

// Returns the number of data bytes sent. At least one is required, because a stream socket does
// not carry descriptors without data. The receiver gets duplicates, so the caller still owns fds
// and closes them itself; with count 0, fds may be null.
int pw_fd_send(int sock, const int* fds, int count, const void* data, int len) {
  if (count < 0 || count > PW_FD_PASS_MAX || len < 1 || data == nullptr) {
    pw_set_last_error(PW_ERROR_INVALID_PARAMETER);
    return -1;
  }
  iovec iov{const_cast<void*>(data), static_cast<std::size_t>(len)};
  alignas(cmsghdr) unsigned char control[CMSG_SPACE(sizeof(int) * PW_FD_PASS_MAX)] = {};
  msghdr msg{};
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  if (count > 0) {
    msg.msg_control = control;
    // CMSG_SPACE counts the padding after the descriptors, CMSG_LEN below does not: for one
    // descriptor on 64-bit Linux, 24 and 20 bytes.
    msg.msg_controllen = CMSG_SPACE(sizeof(int) * static_cast<std::size_t>(count));
    cmsghdr* c = CMSG_FIRSTHDR(&msg);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(sizeof(int) * static_cast<std::size_t>(count));
    std::memcpy(CMSG_DATA(c), fds, sizeof(int) * static_cast<std::size_t>(count));
  }
  ssize_t n;
  // MSG_NOSIGNAL turns a closed peer into an EPIPE error instead of a SIGPIPE that would end the
  // process.
  while ((n = ::sendmsg(sock, &msg, MSG_NOSIGNAL)) < 0 && errno == EINTR) {
  }
  if (n < 0) {
    pw_set_last_error_from_errno(errno);
    return -1;
  }
  return static_cast<int>(n);
}

// On success the caller owns the first *count descriptors in fds. A result of 0 means that the
// peer has closed its end.
int pw_fd_recv(int sock, int* fds, int max, int* count, void* data, int len) {
  *count = 0;
  if (max < 0 || max > PW_FD_PASS_MAX || len < 1 || data == nullptr) {
    pw_set_last_error(PW_ERROR_INVALID_PARAMETER);
    return -1;
  }
  iovec iov{data, static_cast<std::size_t>(len)};
  alignas(cmsghdr) unsigned char control[CMSG_SPACE(sizeof(int) * PW_FD_PASS_MAX)] = {};
  msghdr msg{};
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  msg.msg_control = control;
  // There is room for PW_FD_PASS_MAX descriptors whatever max is, so that surplus ones arrive here
  // and can be closed.
  msg.msg_controllen = sizeof control;
  ssize_t n;
  // The close-on-exec flag is set as the descriptors arrive, leaving no moment in which another
  // thread's fork and exec could inherit them.
  while ((n = ::recvmsg(sock, &msg, MSG_CMSG_CLOEXEC)) < 0 && errno == EINTR) {
  }
  if (n < 0) {
    pw_set_last_error_from_errno(errno);
    return -1;
  }
  bool surplus = (msg.msg_flags & MSG_CTRUNC) != 0;
  for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c != nullptr; c = CMSG_NXTHDR(&msg, c)) {
    if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
    // cmsg_len includes the header: with two descriptors on 64-bit Linux, (24 - 16) / 4 = 2.
    int k = static_cast<int>((c->cmsg_len - CMSG_LEN(0)) / sizeof(int));
    const unsigned char* p = CMSG_DATA(c);
    for (int i = 0; i < k; ++i) {
      int fd;
      std::memcpy(&fd, p + sizeof(int) * static_cast<std::size_t>(i), sizeof fd);
      if (*count < max) {
        fds[(*count)++] = fd;
      } else {
        ::close(fd);
        surplus = true;
      }
    }
  }
  // All or nothing: with max 1 and two sent, the second is closed in the loop and the first here.
  // The data bytes have been consumed by then, so the message cannot be received again.
  if (surplus) {
    for (int i = 0; i < *count; ++i) ::close(fds[i]);
    *count = 0;
    pw_set_last_error(PW_ERROR_INVALID_PARAMETER);
    return -1;
  }
  return static_cast<int>(n);
}
