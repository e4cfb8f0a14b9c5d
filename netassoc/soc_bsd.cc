// BSD-style socket calls: the platform call plus the mapping of its Windows
// Sockets error to the BSD number kept in the per-thread OS error word.
#include <algorithm>
#include <atomic>
#include <initializer_list>

#include "netassoc/asf_driver.h"
#include "netassoc/asf_testing.h"

namespace {

// Wraps the platform socket calls so that a failure leaves a BSD error number in the OS error word
// while the platform's result goes back to the caller. Wrappers hand a failed result to failed(),
// which fetches the platform error and has bsd_errno_map translate it with the table for that
// call. A table lists the codes recognised for the call and the few whose number departs from the
// general rule. Send and receive go through a replaceable pair of function pointers, shared by all
// threads; the other wrappers call the platform directly.
struct mapping {
  std::initializer_list<uint32_t> codes;
  std::initializer_list<std::pair<uint32_t, int>> exceptions;
};

// The tables are static because a reference to one is returned, and the element arrays behind
// their initializer lists must live as long. An exception takes effect only if its code is also in
// the codes list of the same table, since that list is searched first.
const mapping& mapping_of(int call) {
  static const mapping kAccept = {
      {PW_WSAEINTR, PW_WSAEFAULT, PW_WSAEINVAL, PW_WSAEMFILE, PW_WSAEWOULDBLOCK, PW_WSAEINPROGRESS,
       PW_WSAENOTSOCK, PW_WSAEOPNOTSUPP, PW_WSAENETDOWN, PW_WSAENOBUFS, PW_WSANOTINITIALISED},
      {{PW_WSAENOTSOCK, 9}}};
  static const mapping kBind = {
      {PW_WSAEFAULT, PW_WSAEINVAL, PW_WSAEINPROGRESS, PW_WSAENOTSOCK, PW_WSAEAFNOSUPPORT,
       PW_WSAEADDRINUSE, PW_WSAENETDOWN, PW_WSAENOBUFS, PW_WSANOTINITIALISED},
      {{PW_WSAEINVAL, 9}, {PW_WSAEAFNOSUPPORT, 49}, {PW_WSAENETDOWN, 13}}};
  static const mapping kClose = {{PW_WSAEINTR, PW_WSAEWOULDBLOCK, PW_WSAEINPROGRESS, PW_WSAENOTSOCK,
                                  PW_WSAENETDOWN, PW_WSANOTINITIALISED},
                                 {{PW_WSAENOTSOCK, 9}}};
  // The same code can map differently per call: PW_WSAEWOULDBLOCK becomes 36 here, but 35 for
  // send, whose table has no exception for it.
  static const mapping kConnect = {
      {PW_WSAEINTR, PW_WSAEFAULT, PW_WSAEINVAL, PW_WSAEMFILE, PW_WSAEWOULDBLOCK, PW_WSAEINPROGRESS,
       PW_WSAENOTSOCK, PW_WSAEDESTADDRREQ, PW_WSAEAFNOSUPPORT, PW_WSAEADDRINUSE,
       PW_WSAEADDRNOTAVAIL, PW_WSAENETDOWN, PW_WSAENETUNREACH, PW_WSAENOBUFS, PW_WSAEISCONN,
       PW_WSAETIMEDOUT, PW_WSAECONNREFUSED, PW_WSANOTINITIALISED},
      {{PW_WSAEMFILE, 9}, {PW_WSAEWOULDBLOCK, 36}}};
  static const mapping kIoctl = {
      {PW_WSAEINVAL, PW_WSAEINPROGRESS, PW_WSAENOTSOCK, PW_WSAENETDOWN, PW_WSANOTINITIALISED},
      {{PW_WSAENOTSOCK, 9}}};
  static const mapping kListen = {
      {PW_WSAEINVAL, PW_WSAEMFILE, PW_WSAEINPROGRESS, PW_WSAENOTSOCK, PW_WSAEOPNOTSUPP,
       PW_WSAEADDRINUSE, PW_WSAENETDOWN, PW_WSAENOBUFS, PW_WSAEISCONN, PW_WSANOTINITIALISED},
      {}};
  static const mapping kRecv = {
      {PW_WSAEINTR, PW_WSAEINVAL, PW_WSAEWOULDBLOCK, PW_WSAEINPROGRESS, PW_WSAENOTSOCK,
       PW_WSAEMSGSIZE, PW_WSAEOPNOTSUPP, PW_WSAENETDOWN, PW_WSAECONNABORTED, PW_WSAECONNRESET,
       PW_WSAENOTCONN, PW_WSAESHUTDOWN, PW_WSANOTINITIALISED},
      {{PW_WSAEINVAL, 14}, {PW_WSAEOPNOTSUPP, 9}}};
  static const mapping kSend = {
      {PW_WSAEINTR, PW_WSAEACCES, PW_WSAEFAULT, PW_WSAEINVAL, PW_WSAEWOULDBLOCK, PW_WSAEINPROGRESS,
       PW_WSAENOTSOCK, PW_WSAEMSGSIZE, PW_WSAEOPNOTSUPP, PW_WSAENETDOWN, PW_WSAENETRESET,
       PW_WSAECONNABORTED, PW_WSAECONNRESET, PW_WSAENOBUFS, PW_WSAENOTCONN, PW_WSAESHUTDOWN,
       PW_WSANOTINITIALISED},
      {{PW_WSAENETRESET, 9}}};
  static const mapping kSetsockopt = {
      {PW_WSAEFAULT, PW_WSAEINVAL, PW_WSAEINPROGRESS, PW_WSAENOTSOCK, PW_WSAENOPROTOOPT,
       PW_WSAENETDOWN, PW_WSAENETRESET, PW_WSAENOTCONN, PW_WSANOTINITIALISED},
      {{PW_WSAEINVAL, 14}, {PW_WSAENOTCONN, 9}}};
  static const mapping kShutdown = {{PW_WSAEINVAL, PW_WSAEINPROGRESS, PW_WSAENOTSOCK,
                                     PW_WSAENETDOWN, PW_WSAENOTCONN, PW_WSANOTINITIALISED},
                                    {}};
  static const mapping kSocket = {{PW_WSAEMFILE, PW_WSAEINPROGRESS, PW_WSAEPROTOTYPE,
                                   PW_WSAEPROTONOSUPPORT, PW_WSAESOCKTNOSUPPORT, PW_WSAEAFNOSUPPORT,
                                   PW_WSAENETDOWN, PW_WSAENOBUFS, PW_WSANOTINITIALISED},
                                  {}};
  // An unknown call number gets an empty table, so every code looked up in it yields -1.
  static const mapping kNone = {{}, {}};
  switch (call) {
    case BSD_CALL_ACCEPT:
      return kAccept;
    case BSD_CALL_BIND:
      return kBind;
    case BSD_CALL_CLOSE:
      return kClose;
    case BSD_CALL_CONNECT:
      return kConnect;
    case BSD_CALL_IOCTL:
      return kIoctl;
    case BSD_CALL_LISTEN:
      return kListen;
    case BSD_CALL_RECV:
      return kRecv;
    case BSD_CALL_SEND:
      return kSend;
    case BSD_CALL_SETSOCKOPT:
      return kSetsockopt;
    case BSD_CALL_SHUTDOWN:
      return kShutdown;
    case BSD_CALL_SOCKET:
      return kSocket;
    default:
      return kNone;
  }
}

const bsd_data_calls platform_calls = {pw_send, pw_recv};
// Atomic so that a table can be swapped while other threads send or receive. It starts at the
// platform pair and is never null, which lets the callers use it unchecked.
std::atomic<const bsd_data_calls*> data_calls{&platform_calls};

// Must run directly after the failing call, before another socket call can replace the last error.
// A code not listed for the call leaves the OS error word at its earlier value; the result is
// passed through in either case.
int failed(int call, int result) {
  int e = bsd_errno_map(call, pw_wsa_last_error());
  if (e >= 0) osl_set_os_error(e);
  return result;
}

}  // namespace

// Returns the BSD number, or -1 when the code is not listed for this call. The order of the tests
// matters: membership first, then the fixed value, then the exceptions, then the general rule.
int bsd_errno_map(int call, uint32_t code) {
  const mapping& m = mapping_of(call);
  if (std::find(m.codes.begin(), m.codes.end(), code) == m.codes.end()) return -1;
  // Handled ahead of the subtraction, which would turn the standard value 10093 into 93.
  if (code == PW_WSANOTINITIALISED) return 50;
  for (const auto& ex : m.exceptions)
    if (ex.first == code) return ex.second;
  // Windows Sockets codes are the BSD numbers shifted by 10000, so 10004 (interrupted) becomes 4.
  return static_cast<int>(code) - 10000;
}

// Failure is recognised by the invalid-socket value here and in bsd_accept, not by a nonzero
// result as in bind or connect, because a good result is itself a nonzero handle.
pw_socket_t bsd_socket(int family, int type, int protocol) {
  pw_socket_t s = pw_socket(family, type, protocol);
  return s == PW_INVALID_SOCKET ? failed(BSD_CALL_SOCKET, s) : s;
}

int bsd_bind(pw_socket_t s, const unsigned char* addr, int len) {
  int r = pw_bind(s, addr, len);
  return r != 0 ? failed(BSD_CALL_BIND, r) : r;
}

int bsd_connect(pw_socket_t s, const unsigned char* addr, int len) {
  int r = pw_connect(s, addr, len);
  return r != 0 ? failed(BSD_CALL_CONNECT, r) : r;
}

int bsd_listen(pw_socket_t s, int backlog) {
  int r = pw_listen(s, backlog);
  return r != 0 ? failed(BSD_CALL_LISTEN, r) : r;
}

pw_socket_t bsd_accept(pw_socket_t s, unsigned char* addr, int* len) {
  pw_socket_t r = pw_accept(s, addr, len);
  return r == PW_INVALID_SOCKET ? failed(BSD_CALL_ACCEPT, r) : r;
}

// Installs another send/receive pair and returns the previous one, which can be passed back later
// to restore it; null selects the platform pair. Only the pointer is stored, so the table must
// outlive its use. The release half of the exchange pairs with the acquire loads in bsd_send and
// bsd_recv, making the table's contents visible to them.
const bsd_data_calls* asf_test_data_calls_set(const bsd_data_calls* calls) {
  return data_calls.exchange(calls ? calls : &platform_calls, std::memory_order_acq_rel);
}

int bsd_send(pw_socket_t s, const void* data, int n, int flags) {
  int r = data_calls.load(std::memory_order_acquire)->send(s, data, n, flags);
  // Only a negative result is an error. A positive one is the number of bytes taken, which may be
  // less than n, so the caller has to look at it.
  return r < 0 ? failed(BSD_CALL_SEND, r) : r;
}

int bsd_recv(pw_socket_t s, void* data, int n, int flags) {
  int r = data_calls.load(std::memory_order_acquire)->recv(s, data, n, flags);
  // Zero is passed on without touching the error word; on a stream socket it means the other side
  // has closed its sending direction.
  return r < 0 ? failed(BSD_CALL_RECV, r) : r;
}

int bsd_shutdown(pw_socket_t s, int how) {
  int r = pw_shutdown(s, how);
  return r != 0 ? failed(BSD_CALL_SHUTDOWN, r) : r;
}

// Translates with its own table, in which PW_WSAENOTSOCK becomes 9 instead of the 38 that the
// subtraction would give.
int bsd_close(pw_socket_t s) {
  int r = pw_closesocket(s);
  return r != 0 ? failed(BSD_CALL_CLOSE, r) : r;
}

int bsd_setsockopt(pw_socket_t s, int level, int name, const void* value, int len) {
  int r = pw_setsockopt(s, level, name, value, len);
  return r != 0 ? failed(BSD_CALL_SETSOCKOPT, r) : r;
}
