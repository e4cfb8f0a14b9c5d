// Windows Sockets error codes of the socket layer, from host errno values.
#include <cerrno>

#include "platform/platform.h"

namespace {
// Host errno values become Windows Sockets codes, and each thread keeps its own last code. The
// socket calls convert a failure and store the result, which the caller then fetches. Successful
// calls do not reset it, so it means something only right after a failure.
thread_local uint32_t wsa_last_error = 0;
}

uint32_t pw_wsa_last_error() { return wsa_last_error; }
void pw_wsa_set_last_error(uint32_t code) { wsa_last_error = code; }

// A pure translation that stores nothing. Several errno values can share a code, so the mapping
// cannot be reversed.
uint32_t pw_wsa_from_errno(int e) {
  switch (e) {
    case 0:
      return 0;
    case EINTR:
      return PW_WSAEINTR;
    case EBADF:
      return PW_WSAEBADF;
    case EACCES:
    case EPERM:
      return PW_WSAEACCES;
    case EFAULT:
      return PW_WSAEFAULT;
    case EINVAL:
      return PW_WSAEINVAL;
    // The process limit and the system-wide limit on open files become one code.
    case EMFILE:
    case ENFILE:
      return PW_WSAEMFILE;
    // EWOULDBLOCK has the same value on Linux, where a case of its own would be a duplicate label.
    case EAGAIN:
      return PW_WSAEWOULDBLOCK;
    case EINPROGRESS:
      return PW_WSAEINPROGRESS;
    case EALREADY:
      return PW_WSAEALREADY;
    case ENOTSOCK:
      return PW_WSAENOTSOCK;
    case EDESTADDRREQ:
      return PW_WSAEDESTADDRREQ;
    case EMSGSIZE:
      return PW_WSAEMSGSIZE;
    case EPROTOTYPE:
      return PW_WSAEPROTOTYPE;
    case ENOPROTOOPT:
      return PW_WSAENOPROTOOPT;
    case EPROTONOSUPPORT:
      return PW_WSAEPROTONOSUPPORT;
    case ESOCKTNOSUPPORT:
      return PW_WSAESOCKTNOSUPPORT;
    case EOPNOTSUPP:
      return PW_WSAEOPNOTSUPP;
    case EAFNOSUPPORT:
      return PW_WSAEAFNOSUPPORT;
    case EADDRINUSE:
      return PW_WSAEADDRINUSE;
    case EADDRNOTAVAIL:
      return PW_WSAEADDRNOTAVAIL;
    case ENETDOWN:
      return PW_WSAENETDOWN;
    case ENETUNREACH:
      return PW_WSAENETUNREACH;
    case ENETRESET:
      return PW_WSAENETRESET;
    case ECONNABORTED:
      return PW_WSAECONNABORTED;
    case ECONNRESET:
    // A send after the connection is gone looks to the caller like a reset.
    case EPIPE:
      return PW_WSAECONNRESET;
    case ENOBUFS:
    case ENOMEM:
      return PW_WSAENOBUFS;
    case EISCONN:
      return PW_WSAEISCONN;
    case ENOTCONN:
      return PW_WSAENOTCONN;
    case ESHUTDOWN:
      return PW_WSAESHUTDOWN;
    case ETIMEDOUT:
      return PW_WSAETIMEDOUT;
    case ECONNREFUSED:
      return PW_WSAECONNREFUSED;
    case EHOSTUNREACH:
      return PW_WSAEHOSTUNREACH;
    // Unlisted errors must still give a nonzero code, as 0 stands for success; they cannot be told
    // from a real EINVAL.
    default:
      return PW_WSAEINVAL;
  }
}
