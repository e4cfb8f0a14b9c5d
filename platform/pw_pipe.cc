// Named pipes over local stream sockets.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"

namespace {

constexpr int kBacklog = 64;

int fail(uint32_t code) {
  pw_set_last_error(code);
  return -1;
}

int fail_errno(int e) {
  pw_set_last_error_from_errno(e);
  return -1;
}

bool pipe_dir(char* out, std::size_t size) {
  const char* dir = std::getenv("QVPW_PIPEDIR");
  int n;
  if (dir != nullptr && dir[0] != '\0') {
    n = std::snprintf(out, size, "%s", dir);
  } else {
    const char* tmp = std::getenv("TMPDIR");
    n = std::snprintf(out, size, "%s/quorvane", tmp && tmp[0] ? tmp : "/tmp");
  }
  return n > 0 && static_cast<std::size_t>(n) < size;
}

// Makes the directory shared by all users (sticky, like the system's own
// temporary directory) when it does not exist. One that exists must belong to
// this user or root, and others may add to it only under the sticky bit: else
// another user could put a socket of his own in the place of ours.
bool ensure_dir(const char* dir) {
  if (::mkdir(dir, 01777) == 0) return ::chmod(dir, 01777) == 0;
  if (errno != EEXIST) return false;
  struct stat st {};
  if (::lstat(dir, &st) != 0) return false;
  if (!S_ISDIR(st.st_mode)) {
    errno = ENOTDIR;
    return false;
  }
  bool owner_trusted = st.st_uid == ::geteuid() || st.st_uid == 0;
  bool others_cannot_replace = (st.st_mode & (S_IWGRP | S_IWOTH)) == 0 || (st.st_mode & S_ISVTX);
  if (!owner_trusted || !others_cannot_replace) {
    errno = EACCES;
    return false;
  }
  return true;
}

bool make_addr(const char* name, sockaddr_un* sa) {
  std::memset(sa, 0, sizeof *sa);
  sa->sun_family = AF_UNIX;
  return pw_pipe_path(name, sa->sun_path, sizeof sa->sun_path);
}

}  // namespace

bool pw_pipe_path(const char* name, char* out, std::size_t size) {
  if (name == nullptr || name[0] == '\0' || std::strchr(name, '/') || std::strcmp(name, ".") == 0 ||
      std::strcmp(name, "..") == 0)
    return false;
  char dir[256];
  if (!pipe_dir(dir, sizeof dir)) return false;
  int n = std::snprintf(out, size, "%s/%s", dir, name);
  return n > 0 && static_cast<std::size_t>(n) < size;
}

pw_socket_t pw_pipe_create(const char* name) {
  sockaddr_un sa;
  char dir[256];
  if (!make_addr(name, &sa) || !pipe_dir(dir, sizeof dir)) return fail(PW_ERROR_INVALID_PARAMETER);
  if (!ensure_dir(dir)) return fail_errno(errno);
  int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return fail_errno(errno);
  // A socket file left by an ended server is replaced; a live one is kept.
  struct stat st {};
  if (::lstat(sa.sun_path, &st) == 0 && S_ISSOCK(st.st_mode)) {
    int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    bool live = probe >= 0 && ::connect(probe, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
    if (probe >= 0) ::close(probe);
    if (live) {
      ::close(s);
      return fail(PW_ERROR_ALREADY_EXISTS);
    }
    ::unlink(sa.sun_path);
  }
  if (::bind(s, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 ||
      ::chmod(sa.sun_path, 0666) != 0 || ::listen(s, kBacklog) != 0) {
    int e = errno;
    ::close(s);
    return fail_errno(e);
  }
  return s;
}

pw_socket_t pw_pipe_accept(pw_socket_t listener) {
  for (;;) {
    int s = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (s >= 0) return s;
    if (errno != EINTR) return fail_errno(errno);
  }
}

pw_socket_t pw_pipe_open(const char* name) {
  sockaddr_un sa;
  if (!make_addr(name, &sa)) return fail(PW_ERROR_INVALID_PARAMETER);
  int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return fail_errno(errno);
  for (;;) {
    if (::connect(s, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0) return s;
    if (errno == EINTR) continue;
    int e = errno;
    ::close(s);
    // A full backlog is a busy pipe; a socket file that nobody listens on
    // (left by an ended server) is no pipe at all.
    if (e == EAGAIN) return fail(PW_ERROR_PIPE_BUSY);
    if (e == ENOENT || e == ECONNREFUSED) return fail(PW_ERROR_FILE_NOT_FOUND);
    return fail_errno(e);
  }
}

int pw_pipe_write(pw_socket_t p, const void* data, int n) {
  for (;;) {
    ssize_t r = ::send(p, data, static_cast<std::size_t>(n), MSG_NOSIGNAL);
    if (r >= 0) return static_cast<int>(r);
    if (errno == EINTR) continue;
    if (errno == EPIPE || errno == ECONNRESET) return fail(PW_ERROR_BROKEN_PIPE);
    return fail_errno(errno);
  }
}

int pw_pipe_read(pw_socket_t p, void* data, int n) {
  for (;;) {
    ssize_t r = ::recv(p, data, static_cast<std::size_t>(n), 0);
    if (r >= 0) return static_cast<int>(r);
    if (errno == EINTR) continue;
    if (errno == ECONNRESET) return fail(PW_ERROR_BROKEN_PIPE);
    return fail_errno(errno);
  }
}

int pw_pipe_close(pw_socket_t p) { return ::close(p) == 0 ? 0 : fail_errno(errno); }

int pw_pipe_peer_uid(pw_socket_t p, uint32_t* uid) {
  ucred cred{};
  socklen_t len = sizeof cred;
  if (uid == nullptr) return fail(PW_ERROR_INVALID_PARAMETER);
  if (::getsockopt(p, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return fail_errno(errno);
  *uid = cred.uid;
  return 0;
}

int pw_pipe_remove(const char* name) {
  char path[sizeof(sockaddr_un::sun_path)];
  if (!pw_pipe_path(name, path, sizeof path)) return fail(PW_ERROR_INVALID_PARAMETER);
  return ::unlink(path) == 0 ? 0 : fail_errno(errno);
}
