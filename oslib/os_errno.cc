// The per-thread error word of the file services and its Windows-code table.
#include "oslib/oslib.h"

// Keeps one error word per thread and maps Windows error codes to the values stored in it, several
// codes sharing one value.
thread_local int32_t os_errno = 0;

int32_t nt_errno_from_w32(uint32_t code) {
  switch (code) {
    case 2:
    case 3:
    case 20:
    case 55:
    case 161:
    case 267:
      return OS_ENOENT;
    case 5:
    case 32:
    case 33:
    case 65:
      return OS_EACCES;
    case 6:
      return OS_EBADF;
    case 8:
    case 14:
    case 1453:
    case 1454:
      return OS_ENOMEM;
    case 38:
      return OS_ENXIO;
    case 54:
    case 148:
      return OS_EBUSY;
    case 87:
      return OS_EINVAL;
    case 110:
    case 995:
    case 996:
    case 1117:
      return OS_EIO;
    case 111:
      return OS_ENAMETOOLONG;
    case 183:
      return OS_EEXIST;
    case 997:
      return OS_EINPROGRESS;
    case 1455:
      return OS_E2BIG;
    case 1784:
      return OS_EFAULT;
    // An unlisted code gives 0, so callers must judge failure by the return value and not by
    // os_errno.
    default:
      return 0;
  }
}
