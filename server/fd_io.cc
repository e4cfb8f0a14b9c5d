// Writing to file descriptors.
#include "server/fd_io.h"

#include <unistd.h>

#include <cerrno>

// Loops because one write may take only part of the data; a zero-byte result becomes EIO so
// failure carries an errno.
bool qvs_write_all(int fd, const void* data, std::size_t n) {
  const auto* p = static_cast<const char*>(data);
  while (n > 0) {
    ssize_t k = ::write(fd, p, n);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) {
      if (k == 0) errno = EIO;
      return false;
    }
    p += k;
    n -= static_cast<std::size_t>(k);
  }
  return true;
}
