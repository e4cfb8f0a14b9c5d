// File handles with this layer's open flags and error word.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "oslib/oslib.h"
#include "platform/platform.h"

namespace {

// Opens, reads, writes, seeks and checks files through POSIX calls while keeping its own flags and
// error word. Failures return -1 and leave a code in os_errno; host errors are first turned into a
// Windows code, then into that word. Many failures are also reported under a Windows call name,
// but expected ones such as a missing file or a bad handle are not. The three open functions
// differ only in the flags and permissions they pass to one shared routine.
const char kFilio[] = "r:\\oslib\\nt_filio";

// Sets os_errno (and the last Windows error) from the host errno; returns the
// Windows code.
uint32_t fail_from_errno(int e) {
  // The host errno must be passed in before another call can change it.
  uint32_t code = pw_set_last_error_from_errno(e);
  os_errno = nt_errno_from_w32(code);
  return code;
}

int open_with_mode(const char* path, int32_t flags, mode_t mode) {
  os_ignore_sigpipe();
  if (path == nullptr) {
    os_errno = OS_EINVAL;
    return -1;
  }
  // Stars ask for unbuffered (and, with two, overlapped) handles; the file
  // system cache is kept here, the names are opened without the stars.
  bool existing_only = false;
  // "**name" opens an existing file only, so the create, exclusive and truncate flags are ignored.
  // "*name" loses its star and keeps them.
  if (path[0] == '*' && path[1] == '*') {
    path += 2;
    existing_only = true;
  } else if (path[0] == '*') {
    path += 1;
  }
  int oflags = O_CLOEXEC;
  if (flags & QVN_O_NOFOLLOW) oflags |= O_NOFOLLOW;
  // Append implies write-only and wins over read-write when both are given.
  if (flags & (QVN_O_WRONLY | QVN_O_APPEND)) {
    oflags |= O_WRONLY;
  } else if (flags & QVN_O_RDWR) {
    oflags |= O_RDWR;
  } else {
    oflags |= O_RDONLY;
  }
  if (!existing_only) {
    // Exclusive creation wins over truncation, and QVN_O_EXCL without QVN_O_CREAT has no effect.
    if ((flags & QVN_O_CREAT) && (flags & QVN_O_EXCL)) {
      oflags |= O_CREAT | O_EXCL;
    } else if ((flags & QVN_O_CREAT) && (flags & QVN_O_TRUNC)) {
      oflags |= O_CREAT | O_TRUNC;
    } else if (flags & QVN_O_CREAT) {
      oflags |= O_CREAT;
    } else if (flags & QVN_O_TRUNC) {
      oflags |= O_TRUNC;
    }
  }
  int fd;
  do {
    fd = open(path, oflags, mode);
  } while (fd < 0 && errno == EINTR);
  struct stat st;
  bool regular = false;
  bool directory = false;
  if (fd >= 0 && fstat(fd, &st) == 0) {
    regular = S_ISREG(st.st_mode);
    directory = S_ISDIR(st.st_mode);
  }
  if (directory) {
    // A directory is no file handle: refused as access denied.
    close(fd);
    fd = -1;
    // Set after close, which may change errno, so that the shared failure path below sees this
    // error.
    errno = EISDIR;
  }
  if (fd < 0) {
    uint32_t code = fail_from_errno(errno);
    if (os_errno != OS_ENOENT) pw_report("CreateFile()", code, kFilio, 314);
    return -1;
  }
  if (flags & QVN_O_APPEND) {
    // The handle is placed at the end once, at opening. O_APPEND is not used, so later writes do
    // not move to a new end by themselves. A handle that cannot seek, such as a pipe, fails here.
    off_t end = lseek(fd, 0, SEEK_END);
    if (end < 0) {
      uint32_t code = fail_from_errno(errno);
      pw_report("SetFilePointer()", code, kFilio, 331);
      close(fd);
      return -1;
    }
    // A failure here is reported, but the open still succeeds.
    if (regular && ftruncate(fd, end) != 0) {
      pw_report("SetEndOfFile()", pw_set_last_error_from_errno(errno), kFilio, 338);
    }
  }
  return fd;
}

}  // namespace

int nt_open(const char* path, int32_t flags) { return open_with_mode(path, flags, 0666); }

int nt_open_mode(const char* path, int32_t flags, int32_t mode) {
  // Keeps the permission bits only; set-id and sticky bits are dropped.
  return open_with_mode(path, flags, static_cast<mode_t>(mode) & 0777);
}

int nt_creat(const char* path, int32_t mode) {
  return open_with_mode(path, QVN_O_WRONLY | QVN_O_CREAT | QVN_O_TRUNC,
                        static_cast<mode_t>(mode) & 0777);
}

int32_t nt_read(int handle, void* buffer, int32_t count) {
  if (count < 0) {
    os_errno = OS_EINVAL;
    return -1;
  }
  ssize_t n;
  do {
    n = read(handle, buffer, static_cast<size_t>(count));
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    uint32_t code = fail_from_errno(errno);
    if (os_errno != OS_EBADF) pw_report("ReadFile()", code, kFilio, 370);
    return -1;
  }
  // May be less than count, and 0 means end of file.
  return static_cast<int32_t>(n);
}

int32_t nt_write(int handle, const void* buffer, int32_t count) {
  os_ignore_sigpipe();
  if (count < 0) {
    os_errno = OS_EINVAL;
    return -1;
  }
  if (!pw_write_all(handle, buffer, static_cast<size_t>(count))) {
    uint32_t code = fail_from_errno(errno);
    if (os_errno != OS_EBADF) pw_report("WriteFile()", code, kFilio, 408);
    return -1;
  }
  return count;
}

int nt_close(int handle) {
  // An interrupted close counts as done. On Linux the descriptor is already released then, and a
  // retry could close one that another thread has just opened.
  if (close(handle) != 0 && errno != EINTR) {
    uint32_t code = fail_from_errno(errno);
    if (os_errno != OS_EBADF) pw_report("CloseHandle()", code, kFilio, 427);
    return -1;
  }
  return 0;
}

int32_t nt_lseek(int handle, int32_t offset, int whence) {
  int how;
  switch (whence) {
    case 0:
      how = SEEK_SET;
      break;
    case 1:
      how = SEEK_CUR;
      break;
    case 2:
      how = SEEK_END;
      break;
    default:
      os_errno = OS_EINVAL;
      return -1;
  }
  // Taken before the move so that a position too large to return can be undone.
  off_t before = lseek(handle, 0, SEEK_CUR);
  off_t pos = lseek(handle, offset, how);
  if (pos < 0) {
    pw_report("SetFilePointer()", pw_set_last_error_from_errno(errno), kFilio, 463);
    // Every failed seek gives OS_EBADF, even a target before the start of the file.
    os_errno = OS_EBADF;
    return -1;
  }
  // At 3 GiB the position is 3221225472, above the limit of 2147483647, so the old position is
  // restored and the call fails.
  if (pos > INT32_MAX) {
    // Not representable in the 32-bit result: stay where we were.
    if (before >= 0) lseek(handle, before, SEEK_SET);
    os_errno = OS_EINVAL;
    return -1;
  }
  return static_cast<int32_t>(pos);
}

int nt_access(const char* path, int mode) {
  int amode;
  switch (mode) {
    case 0:
      amode = F_OK;
      break;
    case 1:
    // Mode 1 is tested as readability, the same as 4, and 7 is treated like 6. Modes such as 3 and
    // 5 are refused with OS_EACCES before the path is looked at.
    case 4:
      amode = R_OK;
      break;
    case 2:
      amode = W_OK;
      break;
    case 6:
    case 7:
      amode = R_OK | W_OK;
      break;
    default:
      os_errno = OS_EACCES;
      return -1;
  }
  if (path == nullptr) {
    os_errno = OS_EINVAL;
    return -1;
  }
  // AT_EACCESS checks with the effective user and group, the ones that open uses, where plain
  // access() takes the real ones.
  if (faccessat(AT_FDCWD, path, amode, AT_EACCESS) != 0) {
    fail_from_errno(errno);
    return -1;
  }
  return 0;
}
