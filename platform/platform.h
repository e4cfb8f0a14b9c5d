// The platform layer: the project's own stand-in for the Windows services the
// libraries were specified against, built on POSIX. It keeps the Windows
// semantics the callers rely on: error codes, sizes and orders.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/byteorder.h"

// ---------------------------------------------------------------------------
// Windows error codes (their Windows values).
enum : uint32_t {
  PW_ERROR_SUCCESS = 0,
  PW_ERROR_FILE_NOT_FOUND = 2,
  PW_ERROR_PATH_NOT_FOUND = 3,
  PW_ERROR_ACCESS_DENIED = 5,
  PW_ERROR_INVALID_HANDLE = 6,
  PW_ERROR_NOT_ENOUGH_MEMORY = 8,
  PW_ERROR_OUTOFMEMORY = 14,
  PW_ERROR_NO_MORE_FILES = 18,
  PW_ERROR_GEN_FAILURE = 31,
  PW_ERROR_SHARING_VIOLATION = 32,
  PW_ERROR_BAD_UNIT = 38,
  PW_ERROR_BAD_NETPATH = 53,
  PW_ERROR_INVALID_PASSWORD = 86,
  PW_ERROR_INVALID_PARAMETER = 87,
  PW_ERROR_BROKEN_PIPE = 109,
  PW_ERROR_BUFFER_OVERFLOW = 111,
  PW_ERROR_DISK_FULL = 112,
  PW_ERROR_BUSY = 148,
  PW_ERROR_ALREADY_EXISTS = 183,
  PW_ERROR_MORE_DATA = 234,
  PW_ERROR_NO_MORE_ITEMS = 259,
  PW_ERROR_IO_PENDING = 997,
  PW_ERROR_BADKEY = 1010,
  PW_ERROR_KEY_DELETED = 1018,
  PW_ERROR_CHILD_MUST_BE_VOLATILE = 1021,
  PW_ERROR_IO_DEVICE = 1117,
  PW_ERROR_LOGON_FAILURE = 1326,
  PW_ERROR_NO_SUCH_DOMAIN = 1355,
  PW_ERROR_INVALID_THREAD_ID = 1444,
  PW_ERROR_NOT_ENOUGH_QUOTA_ARGS = 1455,
  PW_ERROR_RPC_S_SERVER_UNAVAILABLE = 1722,
  PW_ERROR_INVALID_USER_BUFFER = 1784,
  PW_ERROR_NOT_ENOUGH_QUOTA = 1816,
  PW_E_OUTOFMEMORY = 0x8007000Eu,
  // Windows Sockets codes.
  PW_WSAEINTR = 10004,
  PW_WSAEACCES = 10013,
  PW_WSAEWOULDBLOCK = 10035,
  PW_WSAEADDRINUSE = 10048,
  PW_WSAECONNRESET = 10054,
  PW_WSAETIMEDOUT = 10060,
  PW_WSAECONNREFUSED = 10061,
  PW_WSAHOST_NOT_FOUND = 11001,
  PW_WSATRY_AGAIN = 11002,
  PW_WSANO_RECOVERY = 11003,
  PW_WSANO_DATA = 11004,
};

enum : std::size_t { PW_MAX_COMPUTERNAME_LENGTH = 15 };

// ---------------------------------------------------------------------------
// Base services.

// The thread's last Windows error (the GetLastError role).
uint32_t pw_last_error();
void pw_set_last_error(uint32_t code);
// Maps a host errno to the Windows code the specified callers expect.
uint32_t pw_w32_from_errno(int e);
// Sets the last error from a host errno and returns the code.
uint32_t pw_set_last_error_from_errno(int e);
// Writes "%s: w32ec=%d at %s:%d\n" to standard error.
void pw_report(const char* op, uint32_t code, const char* src, int line);
// QVPW_COMPUTERNAME if set, else the host name up to its first '.', upper-cased,
// at most 15 characters.
std::string pw_computer_name();
// The calling thread's id (gettid).
int32_t pw_thread_id();
// The boot id (QVPW_BOOT_ID overrides it for tests).
std::string pw_boot_id();
// QUORVANEDIR from the process environment, else the compiled-in installation tree.
std::string pw_quorvanedir();

// ---------------------------------------------------------------------------
// Logical paths (names the libraries build with '\' separators and the 0xFF
// directory mark) in the host's form, with '/' in place of both.
std::string pw_host_path(const std::string& logical);
