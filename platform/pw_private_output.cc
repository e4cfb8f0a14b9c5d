// Output files that a program writes for its user alone: traces, logs, dumps.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/platform.h"

int pw_open_private_output(const char* path, bool append) {
  int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (append ? O_APPEND : 0);
  int fd = ::open(path, flags, 0600);
  if (fd < 0) return -1;
  struct stat st {};
  int e = 0;
  if (::fstat(fd, &st) != 0)
    e = errno;
  else if (S_ISREG(st.st_mode) && st.st_uid != ::geteuid())
    e = EACCES;  // another user's file, left where ours would go
  else if (S_ISREG(st.st_mode) && !append && ::ftruncate(fd, 0) != 0)
    e = errno;
  if (e == 0) return fd;
  ::close(fd);
  errno = e;
  return -1;
}
