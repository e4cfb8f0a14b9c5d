// Writing whole buffers to descriptors.
#include <unistd.h>

#include <cerrno>

#include "platform/platform.h"

namespace {

// One write of at most n bytes: at offset when it is not negative.
ssize_t write_some(int fd, const char* p, std::size_t n, int64_t offset) {
  return offset < 0 ? ::write(fd, p, n) : ::pwrite(fd, p, n, offset);
}

bool write_loop(int fd, const void* data, std::size_t n, int64_t offset) {
  const auto* p = static_cast<const char*>(data);
  while (n > 0) {
    ssize_t k = write_some(fd, p, n, offset);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) {
      if (k == 0) errno = EIO;
      return false;
    }
    p += k;
    n -= static_cast<std::size_t>(k);
    if (offset >= 0) offset += k;
  }
  return true;
}

}  // namespace

bool pw_write_all(int fd, const void* data, std::size_t n) { return write_loop(fd, data, n, -1); }

bool pw_write_all_at(int fd, const void* data, std::size_t n, int64_t offset) {
  if (offset < 0) {
    errno = EINVAL;
    return false;
  }
  return write_loop(fd, data, n, offset);
}
