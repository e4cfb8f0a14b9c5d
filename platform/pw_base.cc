// Base of the platform layer: last error, errno mapping, reports, host facts.
#include <sys/syscall.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "platform/platform.h"

namespace {
// Holds the facts the platform layer shares: a last error kept per thread, the translation from
// errno to Windows codes, the report line, and the names of host, boot and installation directory.
// The three names can be forced through environment variables, which are read afresh at each call;
// an empty variable counts as unset.
thread_local uint32_t last_error = 0;
}

uint32_t pw_last_error() { return last_error; }
void pw_set_last_error(uint32_t code) { last_error = code; }

// Several errno values share one code, so the mapping cannot be turned back: EACCES, EPERM, EROFS
// and EISDIR all become access denied.
uint32_t pw_w32_from_errno(int e) {
  switch (e) {
    case 0:
      return PW_ERROR_SUCCESS;
    case ENOENT:
      return PW_ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
      return PW_ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
      return PW_ERROR_ACCESS_DENIED;
    case EBADF:
      return PW_ERROR_INVALID_HANDLE;
    case ENOMEM:
      return PW_ERROR_NOT_ENOUGH_MEMORY;
    case ETXTBSY:
      return PW_ERROR_SHARING_VIOLATION;
    case EINVAL:
      return PW_ERROR_INVALID_PARAMETER;
    case ENAMETOOLONG:
      return PW_ERROR_BUFFER_OVERFLOW;
    case EEXIST:
      return PW_ERROR_ALREADY_EXISTS;
    case EBUSY:
      return PW_ERROR_BUSY;
    case ENXIO:
    case ENODEV:
      return PW_ERROR_BAD_UNIT;
    case EAGAIN:
    case EINPROGRESS:
      return PW_ERROR_IO_PENDING;
    case EIO:
      return PW_ERROR_IO_DEVICE;
    case E2BIG:
      return PW_ERROR_NOT_ENOUGH_QUOTA_ARGS;
    case EFAULT:
      return PW_ERROR_INVALID_USER_BUFFER;
    case EPIPE:
      return PW_ERROR_BROKEN_PIPE;
    case ENOSPC:
      return PW_ERROR_DISK_FULL;
    // An errno without a case of its own still gives a failure code, never success.
    default:
      return PW_ERROR_GEN_FAILURE;
  }
}

// Takes the errno as an argument, so a caller can save it before cleanup calls overwrite it. An e
// of 0 sets the last error to success.
uint32_t pw_set_last_error_from_errno(int e) {
  uint32_t code = pw_w32_from_errno(e);
  last_error = code;
  return code;
}

void pw_report(const char* op, uint32_t code, const char* src, int line) {
  std::fprintf(stderr, "%s: w32ec=%d at %s:%d\n", op, static_cast<int>(code), src, line);
}

std::string pw_computer_name() {
  const char* forced = std::getenv("QVPW_COMPUTERNAME");
  std::string name;
  if (forced != nullptr && *forced != '\0') {
    name = forced;
  } else {
    char buf[256] = {};
    // gethostname may leave a truncated name without a terminator; the zeroed buffer and the byte
    // held back guarantee one.
    if (gethostname(buf, sizeof buf - 1) != 0) buf[0] = '\0';
    name = buf;
    std::size_t dot = name.find('.');
    // Keeps the host part only: "host.example.org" becomes "host". A forced name is not cut at a
    // dot.
    if (dot != std::string::npos) name.resize(dot);
  }
  // toupper is undefined for negative values, so each char passes through unsigned char.
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (name.size() > PW_MAX_COMPUTERNAME_LENGTH) name.resize(PW_MAX_COMPUTERNAME_LENGTH);
  return name;
}

int32_t pw_thread_id() { return static_cast<int32_t>(syscall(SYS_gettid)); }

std::string pw_boot_id() {
  const char* forced = std::getenv("QVPW_BOOT_ID");
  if (forced != nullptr && *forced != '\0') return forced;
  std::ifstream in("/proc/sys/kernel/random/boot_id");
  std::string id;
  std::getline(in, id);
  // A file that cannot be opened leaves id empty, and the fixed text keeps the result from being
  // empty.
  if (id.empty()) id = "unknown-boot";
  return id;
}

std::string pw_quorvanedir() {
  const char* dir = std::getenv("QUORVANEDIR");
  if (dir != nullptr && *dir != '\0') return dir;
  return DALVQ_DEFAULT_QUORVANEDIR;
}
