// The socket calls of the platform layer over POSIX sockets.
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/platform.h"

namespace {

// Windows-style socket calls are carried out on POSIX sockets. Addresses cross the border as byte
// buffers in the Windows layout, options and flags are translated to native ones, and failures
// store a Windows Sockets code for the thread before returning an error value. Sockets start out
// non-blocking, so a caller normally waits with pw_poll and, after a connect, asks pw_socket_error
// for the outcome. The errno must be turned into a code here before another system call can
// overwrite it.
int fail_errno() {
  pw_wsa_set_last_error(pw_wsa_from_errno(errno));
  return PW_SOCKET_ERROR;
}

int fail_code(uint32_t code) {
  pw_wsa_set_last_error(code);
  return PW_SOCKET_ERROR;
}

// Refuses a null, short or non-IPv4 address. The family is read as a little-endian word at offset
// 0; port and address are copied from offsets 2 and 4 without swapping, as both sides keep them in
// network order.
bool to_native(const unsigned char* addr, int len, sockaddr_in* out) {
  if (addr == nullptr || len < static_cast<int>(PW_SOCKADDR_IN_LEN)) return false;
  if (bo::get_le16(addr) != PW_AF_INET) return false;
  std::memset(out, 0, sizeof *out);
  out->sin_family = AF_INET;
  std::memcpy(&out->sin_port, addr + 2, 2);
  std::memcpy(&out->sin_addr.s_addr, addr + 4, 4);
  return true;
}

// Writes a native address back in the Windows layout; len in: room, out: used.
int from_native(const sockaddr_storage& ss, unsigned char* addr, int* len) {
  // A caller that wants no address passes null for either pointer, which counts as success.
  if (addr == nullptr || len == nullptr) return 0;
  if (*len < static_cast<int>(PW_SOCKADDR_IN_LEN)) return fail_code(PW_WSAEFAULT);
  // Clears all the room given, not just the address length. An address of another family then
  // comes back as zeros, including its family field.
  std::memset(addr, 0, static_cast<std::size_t>(*len));
  if (ss.ss_family == AF_INET) {
    const auto* in = reinterpret_cast<const sockaddr_in*>(&ss);
    pw_sockaddr_in_put(addr, in->sin_addr.s_addr, in->sin_port);
  }
  *len = static_cast<int>(PW_SOCKADDR_IN_LEN);
  return 0;
}

// Translates the supported options only; false makes pw_setsockopt report PW_WSAENOPROTOOPT, and
// the outputs must then not be used.
bool native_option(int level, int name, int* nlevel, int* nname) {
  if (level == PW_SOL_SOCKET) {
    *nlevel = SOL_SOCKET;
    switch (name) {
      case PW_SO_REUSEADDR:
        *nname = SO_REUSEADDR;
        return true;
      case PW_SO_KEEPALIVE:
        *nname = SO_KEEPALIVE;
        return true;
      case PW_SO_LINGER:
        *nname = SO_LINGER;
        return true;
      default:
        return false;
    }
  }
  if (level == PW_IPPROTO_TCP && name == PW_TCP_NODELAY) {
    *nlevel = IPPROTO_TCP;
    *nname = TCP_NODELAY;
    return true;
  }
  return false;
}

}  // namespace

// Both numbers must already be in network order, since their bytes are copied as they lie in
// memory. Port 80 thus ends up as the bytes 00 50 at offsets 2 and 3. The buffer needs room for
// PW_SOCKADDR_IN_LEN bytes.
void pw_sockaddr_in_put(unsigned char* out, uint32_t addr_be, uint16_t port_be) {
  std::memset(out, 0, PW_SOCKADDR_IN_LEN);
  bo::put_le16(out, PW_AF_INET);
  std::memcpy(out + 2, &port_be, 2);
  std::memcpy(out + 4, &addr_be, 4);
}

// Checks neither length nor family, so the caller must supply at least eight bytes. The results
// stay in network order.
void pw_sockaddr_in_get(const unsigned char* in, uint32_t* addr_be, uint16_t* port_be) {
  std::memcpy(port_be, in + 2, 2);
  std::memcpy(addr_be, in + 4, 4);
}

// Accepts version 1.1 only, and fills granted even when it refuses. The error is the return value
// itself; the thread's last error is not set, unlike in the other calls.
int pw_wsa_startup(uint16_t version, uint16_t* granted) {
  if (granted != nullptr) *granted = 0x0101;
  if (version != 0x0101) return static_cast<int>(PW_WSAEINVAL);
  return 0;
}

int pw_wsa_cleanup() { return 0; }

pw_socket_t pw_socket(int family, int type, int protocol) {
  if (family != PW_AF_INET) return fail_code(PW_WSAEAFNOSUPPORT);
  if (type != PW_SOCK_STREAM) return fail_code(PW_WSAESOCKTNOSUPPORT);
  if (protocol != 0 && protocol != PW_IPPROTO_TCP) return fail_code(PW_WSAEPROTONOSUPPORT);
  // Setting both flags at creation leaves no moment in which a process started by another thread
  // could inherit the descriptor.
  int s = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (s < 0) return fail_errno();
  return s;
}

int pw_bind(pw_socket_t s, const unsigned char* addr, int len) {
  sockaddr_in in;
  if (!to_native(addr, len, &in)) return fail_code(PW_WSAEFAULT);
  if (::bind(s, reinterpret_cast<const sockaddr*>(&in), sizeof in) != 0) return fail_errno();
  return 0;
}

int pw_connect(pw_socket_t s, const unsigned char* addr, int len) {
  sockaddr_in in;
  if (!to_native(addr, len, &in)) return fail_code(PW_WSAEFAULT);
  if (::connect(s, reinterpret_cast<const sockaddr*>(&in), sizeof in) == 0) return 0;
  // A non-blocking connect still under way is reported as PW_WSAEWOULDBLOCK, the Windows
  // convention. This needs its own line because pw_wsa_from_errno turns EINPROGRESS into a
  // different code.
  if (errno == EINPROGRESS) return fail_code(PW_WSAEWOULDBLOCK);
  return fail_errno();
}

int pw_listen(pw_socket_t s, int backlog) {
  if (::listen(s, backlog) != 0) return fail_errno();
  return 0;
}

pw_socket_t pw_accept(pw_socket_t s, unsigned char* addr, int* len) {
  sockaddr_storage ss{};
  socklen_t sl = sizeof ss;
  // On Linux an accepted socket does not inherit the listener's non-blocking mode, so the flags
  // are given again.
  int n = ::accept4(s, reinterpret_cast<sockaddr*>(&ss), &sl, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (n < 0) return fail_errno();
  // When the address does not fit, the new connection is closed, since the caller would never
  // learn its descriptor.
  if (from_native(ss, addr, len) != 0) {
    ::close(n);
    return PW_INVALID_SOCKET;
  }
  return n;
}

int pw_send(pw_socket_t s, const void* data, int n, int flags) {
  // MSG_NOSIGNAL turns a write to a closed connection into EPIPE instead of a SIGPIPE that would
  // end the process by default. The caller then sees PW_WSAECONNRESET.
  int nflags = MSG_NOSIGNAL | ((flags & PW_MSG_OOB) ? MSG_OOB : 0) |
               ((flags & PW_MSG_DONTWAIT) ? MSG_DONTWAIT : 0);
  ssize_t r = ::send(s, data, static_cast<std::size_t>(n), nflags);
  if (r < 0) return fail_errno();
  // Can be less than n, in which case the caller has to send the rest itself.
  return static_cast<int>(r);
}

int pw_recv(pw_socket_t s, void* data, int n, int flags) {
  int nflags =
      ((flags & PW_MSG_OOB) ? MSG_OOB : 0) | ((flags & PW_MSG_DONTWAIT) ? MSG_DONTWAIT : 0);
  ssize_t r = ::recv(s, data, static_cast<std::size_t>(n), nflags);
  if (r < 0) return fail_errno();
  // Zero for a non-empty buffer means the peer has finished sending; no data yet on a non-blocking
  // socket is an error with PW_WSAEWOULDBLOCK.
  return static_cast<int>(r);
}

int pw_socket_set_blocking(pw_socket_t s, int blocking) {
  int flags = ::fcntl(s, F_GETFL);
  if (flags < 0) return fail_errno();
  // Changes only the O_NONBLOCK bit and keeps the other status flags; the second system call is
  // skipped when the mode is already right.
  int wanted = blocking ? flags & ~O_NONBLOCK : flags | O_NONBLOCK;
  if (wanted != flags && ::fcntl(s, F_SETFL, wanted) != 0) return fail_errno();
  return 0;
}

int pw_shutdown(pw_socket_t s, int how) {
  // 0 stops receiving, 1 stops sending, and any other number stops both.
  int nhow = how == 0 ? SHUT_RD : how == 1 ? SHUT_WR : SHUT_RDWR;
  if (::shutdown(s, nhow) != 0) return fail_errno();
  return 0;
}

int pw_closesocket(pw_socket_t s) {
  if (::close(s) != 0) return fail_errno();
  return 0;
}

int pw_setsockopt(pw_socket_t s, int level, int name, const void* value, int len) {
  int nlevel = 0;
  int nname = 0;
  if (!native_option(level, name, &nlevel, &nname)) return fail_code(PW_WSAENOPROTOOPT);
  if (value == nullptr) return fail_code(PW_WSAEFAULT);
  int r;
  if (nname == SO_LINGER) {
    // Windows linger: two 16-bit words {on, seconds}.
    if (len < 4) return fail_code(PW_WSAEFAULT);
    const auto* w = static_cast<const unsigned char*>(value);
    // The native struct has wider fields, so the words are read one by one: bytes 01 00 05 00 give
    // on = 1 and 5 seconds.
    linger lg{};
    lg.l_onoff = bo::get_le16(w);
    lg.l_linger = bo::get_le16(w + 2);
    r = ::setsockopt(s, nlevel, nname, &lg, sizeof lg);
  } else {
    if (len < static_cast<int>(sizeof(int))) return fail_code(PW_WSAEFAULT);
    int v;
    // Copied because the caller's buffer need not be aligned for an int; bytes beyond the first
    // int are ignored.
    std::memcpy(&v, value, sizeof v);
    r = ::setsockopt(s, nlevel, nname, &v, sizeof v);
  }
  if (r != 0) return fail_errno();
  return 0;
}

int pw_getpeername(pw_socket_t s, unsigned char* addr, int* len) {
  sockaddr_storage ss{};
  socklen_t sl = sizeof ss;
  if (::getpeername(s, reinterpret_cast<sockaddr*>(&ss), &sl) != 0) return fail_errno();
  return from_native(ss, addr, len);
}

int pw_getsockname(pw_socket_t s, unsigned char* addr, int* len) {
  sockaddr_storage ss{};
  socklen_t sl = sizeof ss;
  if (::getsockname(s, reinterpret_cast<sockaddr*>(&ss), &sl) != 0) return fail_errno();
  return from_native(ss, addr, len);
}

int pw_socket_error(pw_socket_t s) {
  int err = 0;
  socklen_t sl = sizeof err;
  // Reading SO_ERROR also clears it, so a failed connect is reported once and a second call can
  // return 0.
  if (::getsockopt(s, SOL_SOCKET, SO_ERROR, &err, &sl) != 0) return fail_errno();
  if (err != 0) return fail_code(pw_wsa_from_errno(err));
  return 0;
}

int pw_poll(pw_socket_t s, int kinds, int ms) {
  pollfd p{};
  p.fd = s;
  if (kinds & PW_POLL_READ) p.events |= POLLIN;
  if (kinds & PW_POLL_WRITE) p.events |= POLLOUT;
  if (kinds & PW_POLL_URGENT) p.events |= POLLPRI;
  // Any negative time waits without limit; 0 only looks at the present state.
  int n = ::poll(&p, 1, ms < 0 ? -1 : ms);
  if (n < 0) return fail_errno();
  if (n == 0) return 0;
  int ready = 0;
  // A hang-up counts as readable because a receive then returns at once with remaining data, end
  // of stream or an error.
  if (p.revents & (POLLIN | POLLHUP)) ready |= PW_POLL_READ;
  if (p.revents & POLLOUT) ready |= PW_POLL_WRITE;
  if (p.revents & POLLPRI) ready |= PW_POLL_URGENT;
  // The system reports these conditions even when not asked for, so the result can hold bits
  // outside kinds. For example, POLLERR and POLLHUP with only PW_POLL_WRITE asked give read, error
  // and write together.
  if (p.revents & (POLLERR | POLLNVAL)) ready |= PW_POLL_ERROR;
  // An error or hang-up counts as ready for every kind asked for an error.
  if ((p.revents & (POLLERR | POLLHUP | POLLNVAL)) && !(kinds & PW_POLL_ERROR) &&
      (kinds & PW_POLL_WRITE))
    ready |= PW_POLL_WRITE;
  return ready;
}
