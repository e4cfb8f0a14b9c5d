// The socket driver: TCP over IPv4 and the ISO transport through the BSD-style
// calls. Sockets are non-blocking; every wait goes through soc_wait or the
// layer's poll, so time limits hold and urgent data is seen while waiting.
// The one exception is a client end waiting without limit for bytes: no peer
// sends urgent data to a client, so it reads on a blocking socket, after a
// short look without sleeping (asf_spin).
#include <cstring>

#include "netassoc/asf_driver.h"
#include "oslib/oslib.h"

namespace {

// Lower bound for the connect wait in soc_open: a caller's limit of 5000 ms, or -1, still waits
// 20000, while 30000 waits 30000.
constexpr int kConnectWaitMs = 20000;
constexpr int kBacklog = 512;
// These numbers are in BSD numbering, which osl_os_error holds after a failed bsd_ call. A Winsock
// code minus 10000 gives the same value, 10035 becoming 35, except that connect reports a
// would-block as 36.
constexpr int kEintr = 4;
constexpr int kWouldBlock = 35;
constexpr int kInProgress = 36;
constexpr int kTimedOut = 60;

// A signal handler gets nothing but the signal number, so the end it serves is found here. There
// is one pair per protocol and thread; arming another end on the same thread replaces the pair.
thread_local asf_assoc* urgent_tcp_assoc = nullptr;
thread_local asf_drv* urgent_tcp_drv = nullptr;
thread_local asf_assoc* urgent_osi_assoc = nullptr;
thread_local asf_drv* urgent_osi_drv = nullptr;

// Repeats the close only after an interruption. Any other failure ends the loop unreported, since
// callers have nothing left to do with the socket.
void close_socket(pw_socket_t s) {
  while (bsd_close(s) != 0 && osl_os_error() == kEintr) {
  }
}

pw_socket_t handle_socket(const asf_drv* drv) {
  return drv && drv->handle ? drv->handle->sock : PW_INVALID_SOCKET;
}

// The socket number stays invalid until the caller has finished its setup and fills it in. Until
// the handle is attached to a transport record, the caller must free it to OSL_POOL_ASSOC on each
// failure.
asf_handle* new_handle(asf_ctl* ctl) {
  auto* h = static_cast<asf_handle*>(osl_alloc(OSL_POOL_ASSOC, sizeof(asf_handle)));
  if (h == nullptr) {
    asf_set_status(ctl, ASF_E_NOMEM, osl_os_error());
    return nullptr;
  }
  h->sock = PW_INVALID_SOCKET;
  return h;
}

int make_socket(asf_drv* drv, asf_ctl* ctl, pw_socket_t* out) {
  // Cleared first, so that a status set below does not carry the error number of an earlier call.
  // *out is written only on success.
  osl_set_os_error(0);
  pw_socket_t s;
  if (drv->proto_number == ASF_PROTO_TCP)
    s = bsd_socket(PW_AF_INET, PW_SOCK_STREAM, 0);
  else if (drv->proto_number == ASF_PROTO_OSI)
    s = bsd_socket(PW_AF_ISO, PW_SOCK_SEQPACKET, 29);
  else {
    asf_set_status(ctl, ASF_NO_DRIVER, osl_os_error());
    return -1;
  }
  if (s == PW_INVALID_SOCKET) {
    asf_set_status(ctl, ASF_E_SOCKET, osl_os_error());
    return -1;
  }
  *out = s;
  return 0;
}

// Binds to the own address of an opened or listening end; ISO counts the
// selector up while it is in use.
int bind_own(asf_drv* drv, pw_socket_t s, asf_drv_addr* own, asf_ctl* ctl) {
  asf_sys_addr sa{};
  for (;;) {
    // Built anew in each pass, because a retry has changed the selector inside own.
    drv->ops.os_addr_build(own, &sa);
    osl_set_os_error(0);
    if (bsd_bind(s, sa.bytes, sa.len) == 0) return 0;
    // 48 means address in use. With selector 258 taken, own is changed to 259 and bound again; at
    // 65535 there is no next value and the bind fails. The change stays in own, so the caller
    // reads there which selector was really bound. TCP gets no second try.
    if (drv->proto_number == ASF_PROTO_OSI && osl_os_error() == 48) {
      uint16_t sel = bo::get_be16(own->selector);
      if (sel < 65535) {
        bo::put_be16(own->selector, static_cast<uint16_t>(sel + 1));
        continue;
      }
    }
    asf_set_status(ctl, ASF_E_BIND, osl_os_error());
    return -1;
  }
}

void apply_params(asf_drv* drv, const asf_drv_params* p) {
  // Null params, null options and a size of zero or less all give the default size. soc_open runs
  // this before asf_bufs_alloc so that the size is settled when the buffers are made.
  const sqlh_options* o = p ? p->options : nullptr;
  drv->bufsize = o && o->bufsize > 0 ? o->bufsize : ASF_DEFAULT_BUFSIZE;
}

// Waits for a socket: ms < 0 without limit. 0 ready, -1 on time-out or error.
int wait_for(pw_socket_t s, int kinds, int ms) {
  // Callers tell the two failures apart by the OS error: it is still 0 after a time-out and set
  // after a poll error. soc_accept picks its status that way.
  osl_set_os_error(0);
  for (;;) {
    int r = pw_clock()->poll(s, kinds, ms);
    if (r > 0) return 0;
    if (r == 0) return -1;
    if (pw_wsa_last_error() != PW_WSAEINTR) {
      // Turns the Winsock code into BSD numbering, for example 10054 into 54.
      osl_set_os_error(static_cast<int32_t>(pw_wsa_last_error()) - 10000);
      return -1;
    }
  }
}

// Reads a waiting urgent byte into the association's urgent receive slot.
// While the caller still holds the previous urgent byte the new one is read
// and dropped, so that it does not stay pending.
int take_urgent(asf_assoc* a, pw_socket_t s) {
  asf_buf* ub = nullptr;
  unsigned char scratch = 0;
  bool held = asf_buf_take(a, ASF_BUF_RECV | ASF_BUF_URGENT, &ub) != 0 || ub == nullptr ||
              ub->base == nullptr;
  // When the slot is free, the byte is read directly into the memory behind the slot's buffer, so
  // an owner watching that memory sees it without taking the buffer.
  unsigned char* into = held ? &scratch : ub->base;
  int r;
  while ((r = bsd_recv(s, into, 1, PW_MSG_OOB)) < 0 && osl_os_error() == kEintr) {
  }
  // A dropped byte is reported as -1, even though the read itself may have succeeded. A buffer
  // that was taken but has no memory goes back to its slot first.
  if (held) {
    if (ub != nullptr) asf_buf_put(a, ASF_BUF_RECV | ASF_BUF_URGENT, ub);
    return -1;
  }
  ub->pos = ub->base;
  ub->len = 1;
  asf_buf_put(a, ASF_BUF_RECV | ASF_BUF_URGENT, ub);
  return r >= 0 ? 0 : -1;
}

// Waits up to ms for bytes, the peer's close or an error, and takes an
// urgent byte it finds; what poll reports.
int watch_once(asf_assoc* a, pw_socket_t s, int ms) {
  osl_set_os_error(0);
  // Urgent data is asked for only when there is a valid association, as take_urgent needs its
  // slot.
  int kinds = PW_POLL_READ | PW_POLL_ERROR | (asf_assoc_valid(a) ? PW_POLL_URGENT : 0);
  int r = pw_clock()->poll(s, kinds, ms);
  // The result keeps the urgent bit after the byte was taken. Callers must therefore test the read
  // and error bits, or an urgent byte alone would look like stream data.
  if (r > 0 && (r & PW_POLL_URGENT) && asf_assoc_valid(a)) take_urgent(a, s);
  return r;
}

// The looks of this thread's client ends for their replies.
thread_local asf_spin reply_spin;

// Puts the socket in the mode asked unless it is in it; false when it failed.
bool set_blocking(asf_drv* drv, pw_socket_t s, bool blocking) {
  // The flag mirrors the socket's mode, which saves a system call on each send and receive. It has
  // to change together with the socket, and only after the change succeeded; a stale flag would
  // let a timed read sleep without limit.
  if (((drv->flags & ASF_DRV_BLOCKING) != 0) == blocking) return true;
  if (pw_socket_set_blocking(s, blocking ? 1 : 0) != 0) {
    osl_set_os_error(static_cast<int32_t>(pw_wsa_last_error()) - 10000);
    return false;
  }
  drv->flags = blocking ? drv->flags | ASF_DRV_BLOCKING : drv->flags & ~ASF_DRV_BLOCKING;
  return true;
}

void put_back(asf_assoc* a, uint32_t side, asf_buf* buf) {
  // A buffer of kind ASF_CALLER_BUF belongs to the caller and must not enter an association's
  // slot. A null buffer or an invalid association is passed over.
  if (buf && buf->kind != ASF_CALLER_BUF && asf_assoc_valid(a)) asf_buf_put(a, side, buf);
}

int urgent_enable(asf_assoc* a, asf_drv* drv, asf_assoc** slot_a, asf_drv** slot_d,
                  os_sig_handler handler) {
  // A refused call leaves both the slots and the installed handler as they were.
  if (!asf_assoc_valid(a) || drv == nullptr) return -1;
  *slot_a = a;
  *slot_d = drv;
  // Installed last, so that a signal arriving at once already finds the association and its driver
  // record in the slots.
  os_signal(ASF_URGENT_SIGNAL, handler);
  return 0;
}

int urgent_handler(asf_assoc* a, asf_drv* drv) {
  // Covers a thread that never armed an end, whose slot is still null. An end without a socket
  // goes on to take_urgent, where the read on the invalid socket fails.
  if (!asf_assoc_valid(a)) return -1;
  return take_urgent(a, handle_socket(drv));
}

}  // namespace

int soc_init(asf_ctl*, void*, int32_t, const char*) {
  uint16_t granted = 0;
  // Asks for Winsock 1.1 and accepts no other version. If startup succeeds with a different one,
  // the cleanup call balances it.
  if (pw_wsa_startup(0x0101, &granted) != 0 || granted != 0x0101) {
    pw_wsa_cleanup();
    return -1;
  }
  return 0;
}

int soc_term() { return pw_wsa_cleanup() == 0 ? 0 : -1; }

uint32_t soc_option_mask(const sqlh_options* options) {
  // Keepalive is on unless options are given with bit 0 clear. The results 15 and 13 differ in the
  // bit of value 2, the one common_options tests before it sets keepalive.
  bool keepalive = options == nullptr || (options->keepalive & 1);
  return keepalive ? 15 : 13;
}

int soc_open(asf_drv* drv, asf_drv_params* p, asf_ctl* ctl) {
  // Opens a client end in a fixed order: choose the driver, parse the address, create, bind,
  // connect, set options, then attach handle and buffers. The functions in drv->ops can be used
  // only after asf_drv_select. The handle is attached late, so a failed connect leaves drv->handle
  // as it was.
  if (drv == nullptr || p == nullptr || p->address.kind != 1) return -1;
  drv->flags |= ASF_DRV_CLIENT;
  if (asf_drv_select(drv) != 0) {
    asf_set_status(ctl, ASF_NO_DRIVER, osl_os_error());
    return -1;
  }
  if (drv->ops.addr_parse(p->address.text, &drv->addr1, ctl, drv) != 0) return -1;
  apply_params(drv, p);
  pw_socket_t s = PW_INVALID_SOCKET;
  if (make_socket(drv, ctl, &s) != 0) return -1;
  // Usable only once s holds a created socket. The error number comes in by value, so closing the
  // socket cannot change what is reported.
  auto fail = [&](int32_t status, int32_t os_error) {
    asf_set_status(ctl, status, os_error);
    close_socket(s);
    return -1;
  };
  asf_drv_addr own{};
  // The ISO end binds under the computer name, cut to 15 characters and a terminator. A TCP end
  // leaves own zeroed, which asks for no particular address or port.
  if (drv->proto_number == ASF_PROTO_OSI) {
    const char* cn = asf_computer_name();
    if (cn == nullptr) return fail(ASF_E_IO, static_cast<int32_t>(pw_last_error()));
    std::snprintf(own.host, 16, "%s", cn);
  }
  if (bind_own(drv, s, &own, ctl) != 0) {
    close_socket(s);
    return -1;
  }
  // Copied after the bind, because bind_own may have moved the selector.
  drv->addr2 = own;
  asf_sys_addr peer{};
  drv->ops.os_addr_build(&drv->addr1, &peer);
  // With a non-blocking socket the connect returns at once with 36, and the wait below can apply
  // its own time limit. A blocking connect would last as long as the system chooses.
  soc_mark_nonblocking(drv, s, ctl);
  osl_set_os_error(0);
  if (bsd_connect(s, peer.bytes, peer.len) != 0) {
    if (osl_os_error() != kInProgress) return fail(ASF_E_CONNECT, osl_os_error());
    int ms = ctl->timeout > kConnectWaitMs ? ctl->timeout : kConnectWaitMs;
    // A wait that ends without an OS error ran out of time and is reported as 60.
    if (soc_wait(s, 0, ms, SOC_WAIT_WRITE) != 0)
      return fail(ASF_E_CONNECT, osl_os_error() ? osl_os_error() : kTimedOut);
    // A socket also becomes writable when its connect fails, so the pending error must be read. A
    // refused connect gives 10061, which maps to 61; a code the map does not list falls back to
    // the code minus 10000.
    if (pw_socket_error(s) != 0) {
      int e = bsd_errno_map(BSD_CALL_CONNECT, pw_wsa_last_error());
      return fail(ASF_E_CONNECT, e >= 0 ? e : static_cast<int32_t>(pw_wsa_last_error()) - 10000);
    }
    // Second check on the outcome: asking for the peer's name fails on a socket that is not
    // connected.
    unsigned char name[PW_SOCKADDR_IN_LEN];
    int len = sizeof name;
    if (pw_getpeername(s, name, &len) != 0)
      return fail(ASF_E_CONNECT, static_cast<int32_t>(pw_wsa_last_error()) - 10000);
  }
  soc_unmark_nonblocking(drv, s, ctl);
  drv->ops.set_options(drv, s, soc_option_mask(p->options));
  asf_handle* h = new_handle(ctl);
  if (h == nullptr) {
    close_socket(s);
    return -1;
  }
  drv->handle = h;
  // From here a failure has to undo three things: the handle's memory, the pointer to it and the
  // socket. With the pointer cleared, a later soc_close finds nothing to do.
  if (asf_bufs_alloc(drv, ctl->assoc, ctl) != 0) {
    osl_free(OSL_POOL_ASSOC, h);
    drv->handle = nullptr;
    close_socket(s);
    return -1;
  }
  h->sock = s;
  return 0;
}

int soc_listen(asf_drv* drv, asf_drv_params* p, int32_t mode, asf_ctl* ctl) {
  if (drv == nullptr) return -1;
  // Only mode 0 creates a listener. Mode 2 is refused, and other values return 0 with nothing
  // opened.
  if (mode == 2) {
    osl_free(OSL_POOL_ASSOC, osl_alloc(OSL_POOL_ASSOC, sizeof(asf_handle)));
    return -1;
  }
  if (mode != 0) return 0;
  if (p == nullptr) return -1;
  drv->flags |= ASF_DRV_LISTENING;
  asf_handle* h = new_handle(ctl);
  if (h == nullptr) return -1;
  if (asf_drv_select(drv) != 0) {
    osl_free(OSL_POOL_ASSOC, h);
    asf_set_status(ctl, ASF_NO_DRIVER, osl_os_error());
    return -1;
  }
  if (drv->ops.addr_parse(p->address.text, &drv->addr1, ctl, drv) != 0) {
    osl_free(OSL_POOL_ASSOC, h);
    return -1;
  }
  apply_params(drv, p);
  pw_socket_t s = PW_INVALID_SOCKET;
  if (make_socket(drv, ctl, &s) != 0) {
    osl_free(OSL_POOL_ASSOC, h);
    return -1;
  }
  uint32_t mask = soc_option_mask(p->options);
  // Must come before the bind, since address reuse affects only a bind made after it.
  drv->ops.set_options(drv, s, mask);
  // Binds addr1 itself and not a copy, so a selector moved on by bind_own is visible in the
  // record.
  if (bind_own(drv, s, &drv->addr1, ctl) != 0) {
    osl_free(OSL_POOL_ASSOC, h);
    close_socket(s);
    return -1;
  }
  int r;
  while ((r = bsd_listen(s, kBacklog)) != 0 && osl_os_error() == kEintr) {
  }
  if (r != 0) {
    asf_set_status(ctl, ASF_E_BIND, osl_os_error());
    osl_free(OSL_POOL_ASSOC, h);
    close_socket(s);
    return -1;
  }
  h->sock = s;
  // Kept for soc_accept, which gives each accepted socket the options of its listener.
  h->option_mask = mask;
  drv->handle = h;
  return 0;
}

int soc_accept(asf_drv* listening, asf_assoc* a, asf_peer_addr** peer, asf_ctl* ctl) {
  if (listening == nullptr || !asf_assoc_valid(a) || a->drv == nullptr) return -1;
  asf_drv* nd = a->drv;
  // The caller may have filled this record by copying the listener's, handle pointer included.
  // Without the reset, a failed accept followed by a close of the new end would close the
  // listening socket.
  nd->handle = nullptr;
  pw_socket_t ls = handle_socket(listening);
  asf_sys_addr sa{};
  pw_socket_t s;
  for (;;) {
    // Set in each pass, because accept overwrites it with the length of the address it stored.
    int len = sizeof sa.bytes;
    osl_set_os_error(0);
    s = bsd_accept(ls, sa.bytes, &len);
    if (s != PW_INVALID_SOCKET) {
      sa.len = len;
      break;
    }
    int e = osl_os_error();
    if (e == kEintr) continue;
    if (e == kWouldBlock) {
      // A ready listener does not guarantee a connection, as the peer can be gone again by the
      // time of the accept. The loop then finds would-block once more and waits again. Running out
      // of time gives ASF_WOULDBLOCK, a poll error ASF_E_ACCEPT.
      if (wait_for(ls, PW_POLL_READ, ctl->timeout) == 0) continue;
      asf_set_status(ctl, osl_os_error() ? ASF_E_ACCEPT : ASF_WOULDBLOCK, osl_os_error());
      return -1;
    }
    asf_set_status(ctl, ASF_E_ACCEPT, e);
    return -1;
  }
  listening->ops.os_addr_store(&sa, &nd->addr2);
  if (listening->ops.addr_format(&nd->addr2, peer, nd, ctl) != 0) {
    close_socket(s);
    return -1;
  }
  // Replaces a role copied from the listener. Without ASF_DRV_CLIENT the new end polls before
  // reading, so it notices urgent data, and soc_send_urgent sends nothing for it.
  nd->flags = (nd->flags & ~(ASF_DRV_LISTENING | ASF_DRV_CLIENT)) | ASF_DRV_SERVER;
  uint32_t mask = listening->handle ? listening->handle->option_mask : 13;
  nd->ops.set_options(nd, s, mask);
  asf_handle* h = new_handle(ctl);
  // The buffers must go to the accepted association, while ctl may name another one. Errors noted
  // in the copy do not reach the caller, hence the status set on ctl below.
  asf_ctl own = *ctl;
  own.assoc = a;
  if (h == nullptr || asf_bufs_alloc(nd, a, &own) != 0) {
    osl_free(OSL_POOL_ASSOC, h);
    close_socket(s);
    asf_set_status(ctl, ASF_E_NOMEM, osl_os_error());
    return -1;
  }
  h->sock = s;
  h->option_mask = mask;
  nd->handle = h;
  return 0;
}

int soc_send(asf_drv* drv, asf_buf* buf, asf_ctl* ctl) {
  // Sends the whole buffer or fails. The limit in ctl selects the behaviour: negative waits as
  // long as needed, 0 does not wait, and a positive value bounds a wait in milliseconds. Normally
  // the buffer returns to its slot whatever the outcome; the exception is a would-block inside the
  // loop.
  if (drv == nullptr || buf == nullptr || ctl == nullptr) return -1;
  asf_assoc* a = ctl->assoc;
  pw_socket_t s = handle_socket(drv);
  int ms = ctl->timeout;
  if (ms == 0 && !(drv->flags & ASF_DRV_NONBLOCK)) soc_mark_nonblocking(drv, s, ctl);
  if (ms < 0 && (drv->flags & ASF_DRV_NONBLOCK)) soc_unmark_nonblocking(drv, s, ctl);
  // An earlier unlimited soc_recv may have left the socket blocking, and a send with a limit would
  // then ignore it.
  if (ms >= 0 && !set_blocking(drv, s, false)) {
    asf_set_status(ctl, ASF_E_IO, osl_os_error());
    put_back(a, ASF_BUF_SEND, buf);
    return -1;
  }
  if (ms > 0 && soc_wait(s, 0, ms, SOC_WAIT_WRITE_ERR) != 0) {
    ctl->status = ASF_WOULDBLOCK;
    put_back(a, ASF_BUF_SEND, buf);
    return -1;
  }
  while (buf->len > 0) {
    osl_set_os_error(0);
    int n = bsd_send(s, buf->pos, buf->len, 0);
    // The system may take fewer bytes than offered. With 100 at a time, 4090 bytes need 41 sends,
    // the last one carrying 90.
    if (n >= 0) {
      buf->pos += n;
      buf->len -= n;
      continue;
    }
    int e = osl_os_error();
    if (e == kEintr) continue;
    // The error bit is watched too, so a broken connection ends the wait and the next send reports
    // what happened.
    if (e == kWouldBlock && ms != 0 && wait_for(s, PW_POLL_WRITE | PW_POLL_ERROR, ms) == 0)
      continue;
    // Here the buffer stays with the caller. Its pos and len already exclude what went out, so
    // calling soc_send again with it continues where this call stopped: after 100 of 4090 bytes,
    // 3990 remain.
    if (e == kWouldBlock) {
      ctl->status = ASF_WOULDBLOCK;
      return -1;
    }
    asf_set_status(ctl, ASF_E_IO, e);
    put_back(a, ASF_BUF_SEND, buf);
    return -1;
  }
  put_back(a, ASF_BUF_SEND, buf);
  return 0;
}

int soc_recv(asf_drv* drv, asf_buf** bufp, asf_ctl* ctl) {
  if (drv == nullptr || bufp == nullptr || ctl == nullptr) return -1;
  asf_assoc* a = ctl->assoc;
  asf_buf* buf = *bufp;
  // With *bufp null the association's receive buffer is used. On success it passes to the caller,
  // who must put it back before the next such call; on failure it returns to its slot and *bufp
  // stays null. A buffer supplied by the caller is not put into the slot.
  bool own = buf == nullptr;
  if (own) {
    if (asf_buf_take(a, ASF_BUF_RECV, &buf) != 0) {
      asf_set_status(ctl, ASF_E_BADARG, 0);
      return -1;
    }
  }
  // A mere would-block changes only the status and leaves the error number in ctl alone.
  auto fail = [&](int32_t status, int32_t os_error, bool set_os) {
    if (set_os)
      asf_set_status(ctl, status, os_error);
    else
      ctl->status = status;
    if (own) asf_buf_put(a, ASF_BUF_RECV, buf);
    return -1;
  };
  pw_socket_t s = handle_socket(drv);
  int ms = ctl->timeout;
  if (ms == 0 && !(drv->flags & ASF_DRV_NONBLOCK)) soc_mark_nonblocking(drv, s, ctl);
  if (ms < 0 && (drv->flags & ASF_DRV_NONBLOCK)) soc_unmark_nonblocking(drv, s, ctl);
  // A signal's handler runs in a blocked read as in a poll, and the read goes
  // on after it. Should the read find nothing, the wait goes back to polling.
  bool reads_blocking = ms < 0 && (drv->flags & ASF_DRV_CLIENT) && set_blocking(drv, s, true);
  // The previous read may have been unlimited and left the socket blocking, which would defeat the
  // limit. For an unlimited read a failed mode change is no error: reads_blocking is then false
  // and the loop polls.
  if (ms >= 0 && !set_blocking(drv, s, false)) return fail(ASF_E_IO, osl_os_error(), true);
  // A read with limit 0 goes directly to the socket. Server ends and reads with a positive limit
  // poll first, which is also how they pick up urgent data.
  bool watch = ms != 0 && !reads_blocking;
  // A blocking read first looks for the reply without sleeping.
  bool looking = reads_blocking && asf_spin_start(&reply_spin);
  for (;;) {
    if (watch) {
      int r = watch_once(a, s, ms);
      if (r < 0 && pw_wsa_last_error() == PW_WSAEINTR) continue;
      if (r <= 0) return fail(ASF_WOULDBLOCK, 0, false);
      // Only an urgent byte arrived and watch_once has dealt with it; a read now would find no
      // stream data.
      if (!(r & (PW_POLL_READ | PW_POLL_ERROR))) continue;
    }
    osl_set_os_error(0);
    // While looking, the socket is already blocking, so the flag is what keeps this one read from
    // sleeping.
    int n = bsd_recv(s, buf->base, buf->size, looking ? PW_MSG_DONTWAIT : 0);
    if (looking) {
      // An empty look is repeated as long as asf_spin_more allows. After that the loop comes round
      // once more without the flag and sleeps in the read. Bytes, a close or an error all count as
      // a successful look.
      bool nothing = n < 0 && osl_os_error() == kWouldBlock;
      if (nothing && asf_spin_more(&reply_spin)) continue;
      asf_spin_done(&reply_spin, !nothing);
      looking = false;
      if (nothing) continue;
    }
    if (n > 0) {
      buf->pos = buf->base;
      buf->len = n;
      *bufp = buf;
      return 0;
    }
    // Zero bytes mean that the peer closed in an orderly way. Callers get it as ASF_E_IO, like a
    // broken connection.
    if (n == 0) {
      buf->len = 0;
      return fail(ASF_E_IO, osl_os_error(), true);
    }
    int e = osl_os_error();
    if (e == kEintr) continue;
    // Reached when a poll reported readiness but the bytes are not there, or when the socket turns
    // out not to block. Polling from here on avoids a busy loop.
    if (e == kWouldBlock && ms != 0) {
      watch = true;
      continue;
    }
    if (e == kWouldBlock) return fail(ASF_WOULDBLOCK, 0, false);
    return fail(ASF_E_IO, e, true);
  }
}

int soc_ready(asf_assoc* a) {
  // Returns 1 when a read would return at once, 0 when not, and -1 when the end cannot be asked.
  // Comparing the recv entry confirms that the association runs on this driver, so that its handle
  // really holds a socket.
  if (!asf_assoc_valid(a) || a->drvops == nullptr || a->drvops->recv != soc_recv) return -1;
  pw_socket_t s = handle_socket(a->drv);
  if (s == PW_INVALID_SOCKET) return -1;
  int r;
  while ((r = watch_once(a, s, 0)) < 0 && pw_wsa_last_error() == PW_WSAEINTR) {
  }
  if (r < 0) return -1;
  // A close by the peer also makes the socket readable and gives 1; the following soc_recv then
  // reports it. An urgent byte alone gives 0.
  return (r & (PW_POLL_READ | PW_POLL_ERROR)) ? 1 : 0;
}

int soc_send_urgent(asf_drv* drv, asf_buf* buf, asf_ctl* ctl) {
  // An end that is not a client succeeds without sending, and this comes before the buffer check,
  // so such a caller may pass null.
  if (drv == nullptr || !(drv->flags & ASF_DRV_CLIENT)) return 0;
  if (buf == nullptr || ctl == nullptr) return -1;
  pw_socket_t s = handle_socket(drv);
  int r;
  osl_set_os_error(0);
  // Sent without waiting, so an interrupt request cannot hang on a full send queue. The buffer
  // returns to its slot even if the send fails.
  while ((r = bsd_send(s, buf->pos, buf->len, PW_MSG_OOB | PW_MSG_DONTWAIT)) < 0 &&
         osl_os_error() == kEintr) {
  }
  put_back(ctl->assoc, ASF_BUF_SEND | ASF_BUF_URGENT, buf);
  if (r < 0) {
    ctl->os_error = osl_os_error();
    return -1;
  }
  return 0;
}

void soc_poll_urgent(asf_assoc* a) {
  if (!asf_assoc_valid(a) || a->drvops == nullptr || a->drvops->urgent_recv != soc_recv_urgent)
    return;
  pw_socket_t s = handle_socket(a->drv);
  if (s == PW_INVALID_SOCKET) return;
  int r;
  // Asks for nothing but urgent data and does not wait; stream bytes stay unread for soc_recv.
  while ((r = pw_clock()->poll(s, PW_POLL_URGENT, 0)) < 0 &&
         pw_wsa_last_error() == PW_WSAEINTR) {
  }
  if (r > 0 && (r & PW_POLL_URGENT)) take_urgent(a, s);
}

int soc_recv_urgent(asf_drv*, asf_buf** buf, asf_ctl* ctl) {
  if (buf == nullptr || ctl == nullptr ||
      asf_buf_take(ctl->assoc, ASF_BUF_RECV | ASF_BUF_URGENT, buf) != 0) {
    asf_set_status(ctl, ASF_E_NOURGENT, osl_os_error());
    return -1;
  }
  return 0;
}

int soc_close(asf_drv* drv, uint32_t flags, asf_ctl* ctl) {
  if (drv == nullptr || drv->handle == nullptr) return 0;
  pw_socket_t s = drv->handle->sock;
  // The listener flag counts only when it is the sole flag, while the abort bit counts in any
  // combination.
  if ((flags & ASF_CLOSE_ABORT) || flags == ASF_CLOSE_LISTENER) {
    if (s != PW_INVALID_SOCKET) {
      // An abort must not wait for unsent data to drain.
      unsigned char off[4] = {0, 0, 0, 0};
      // Undoes the linger set in common_options, which could hold the close for up to 5 seconds.
      pw_setsockopt(s, PW_SOL_SOCKET, PW_SO_LINGER, off, sizeof off);
      close_socket(s);
    }
  } else {
    drv->flags |= ASF_DRV_CLOSED;
    // An armed end came through soc_import and shares its socket with the exporter. An orderly
    // close must leave that socket alone, so only the handle and buffers of this end go.
    if (!(drv->flags & ASF_DRV_URGENT_ARMED) && s != PW_INVALID_SOCKET) {
      // Ends both directions explicitly, so the peer sees the close even if another descriptor
      // still refers to the connection.
      while (bsd_shutdown(s, PW_SD_BOTH) != 0 && osl_os_error() == kEintr) {
      }
      close_socket(s);
    }
  }
  drv->handle->sock = PW_INVALID_SOCKET;
  asf_bufs_free(drv, ctl);
  return 0;
}

int soc_export(asf_drv* drv, asf_mbuf* mb, int32_t* status_pair) {
  int32_t off = -1;
  unsigned char* p = asf_mbuf_reserve(mb, 16, &off);
  if (p == nullptr || drv == nullptr || drv->handle == nullptr) {
    if (status_pair) {
      status_pair[0] = -1;
      status_pair[1] = osl_os_error();
    }
    return -1;
  }
  // Four little-endian words in 16 bytes: the socket at 0, the two handle words at 4 and 8, the
  // option mask at 12. soc_import reads the same layout, so both must change together. The
  // exporting end keeps its socket open.
  bo::put_le32(p, static_cast<uint32_t>(drv->handle->sock));
  bo::put_le32(p + 4, static_cast<uint32_t>(drv->handle->words[0]));
  bo::put_le32(p + 8, static_cast<uint32_t>(drv->handle->words[1]));
  bo::put_le32(p + 12, drv->handle->option_mask);
  return 0;
}

int soc_import(asf_drv* drv, asf_mbuf* mb, asf_ctl* ctl) {
  int32_t off = -1;
  // The same call that makes room for writing is used to step over the 16 bytes for reading, so
  // the buffer must be positioned at the exported record.
  unsigned char* p = asf_mbuf_reserve(mb, 16, &off);
  if (p == nullptr || drv == nullptr) {
    asf_set_status(ctl, -1, osl_os_error());
    return -1;
  }
  asf_handle* h = new_handle(ctl);
  if (h == nullptr) return -1;
  drv->handle = h;
  if (asf_bufs_alloc(drv, ctl->assoc, ctl) != 0) {
    osl_free(OSL_POOL_ASSOC, h);
    drv->handle = nullptr;
    return -1;
  }
  h->sock = static_cast<pw_socket_t>(bo::get_le32(p));
  h->words[0] = static_cast<int32_t>(bo::get_le32(p + 4));
  h->words[1] = static_cast<int32_t>(bo::get_le32(p + 8));
  h->option_mask = bo::get_le32(p + 12);
  if (asf_drv_select(drv) != 0) {
    asf_set_status(ctl, ASF_NO_DRIVER, osl_os_error());
    return -1;
  }
  // The armed flag does more than record the handler: it makes an orderly soc_close leave the
  // shared socket open.
  if (drv->ops.urgent_enable(ctl->assoc, drv) == 0) drv->flags |= ASF_DRV_URGENT_ARMED;
  return 0;
}

int soc_get_handle(asf_drv* drv, asf_handle_query* q, asf_ctl*) {
  if (q && q->words) {
    // Both words get the same number, or the invalid one when nothing is open.
    q->words[0] = handle_socket(drv);
    q->words[1] = handle_socket(drv);
  }
  return 0;
}

int soc_control(asf_drv*, int32_t, asf_ctl*) { return 0; }

namespace {

int set_option(pw_socket_t s, int level, int name, const void* v, int len) {
  int r;
  while ((r = bsd_setsockopt(s, level, name, v, len)) != 0 && osl_os_error() == kEintr) {
  }
  return r;
}

// Linger on release for at most a few seconds: a dead peer must not hold the
// closing thread for long.
constexpr uint16_t kLingerSeconds = 5;

int common_options(asf_drv* drv, pw_socket_t s, uint32_t mask) {
  int one = 1;
  // Options are set on a best-effort basis. option_results gains a bit for each success, 0x4 for
  // keepalive and 0x8 for linger, and the return value reflects linger alone.
  set_option(s, PW_SOL_SOCKET, PW_SO_REUSEADDR, &one, sizeof one);
  if ((mask & 2) && set_option(s, PW_SOL_SOCKET, PW_SO_KEEPALIVE, &one, sizeof one) == 0)
    drv->option_results |= 0x4;
  unsigned char lg[4];
  // Two 16-bit little-endian fields, on/off and seconds, giving the bytes 1 0 5 0.
  bo::put_le16(lg, 1);
  bo::put_le16(lg + 2, kLingerSeconds);
  int r = set_option(s, PW_SOL_SOCKET, PW_SO_LINGER, lg, sizeof lg);
  if (r == 0) drv->option_results |= 0x8;
  return r;
}

}  // namespace

int tcp_set_options(asf_drv* drv, pw_socket_t s, uint32_t mask) {
  common_options(drv, s, mask);
  // Switches off the gathering of small segments, so a short request leaves at once instead of
  // waiting for an earlier one to be acknowledged. Refused options do not fail the call.
  int one = 1;
  if (set_option(s, PW_IPPROTO_TCP, PW_TCP_NODELAY, &one, sizeof one) == 0)
    drv->option_results |= 0x10;
  return 0;
}

int osi_set_options(asf_drv* drv, pw_socket_t s, uint32_t mask) {
  return common_options(drv, s, mask);
}

int tcp_urgent_enable(asf_assoc* a, asf_drv* drv) {
  return urgent_enable(a, drv, &urgent_tcp_assoc, &urgent_tcp_drv, tcp_urgent_signal);
}
int osi_urgent_enable(asf_assoc* a, asf_drv* drv) {
  return urgent_enable(a, drv, &urgent_osi_assoc, &urgent_osi_drv, osi_urgent_signal);
}
int tcp_urgent_handler() {
  // Registered again before the read, so that a signal arriving meanwhile finds this handler even
  // if delivery has reset the entry to its default.
  os_signal(ASF_URGENT_SIGNAL, tcp_urgent_signal);
  return urgent_handler(urgent_tcp_assoc, urgent_tcp_drv);
}
int osi_urgent_handler() {
  os_signal(ASF_URGENT_SIGNAL, osi_urgent_signal);
  return urgent_handler(urgent_osi_assoc, urgent_osi_drv);
}
void tcp_urgent_signal(int) { tcp_urgent_handler(); }
void osi_urgent_signal(int) { osi_urgent_handler(); }

namespace {
int zero() { return 0; }
}  // namespace

// The entries are matched by position, so their order must follow the members of asf_drvops. Both
// tables share the soc_ functions, which call back through drv->ops for addresses, options and
// arming; only those entries differ.
const asf_drvops asf_tcp_ops = {
    soc_init,          soc_term,   soc_open,        soc_listen,      soc_accept,
    soc_send,          soc_recv,   soc_send_urgent, soc_recv_urgent, soc_close,
    soc_export,        soc_import, soc_get_handle,  soc_control,     tcp_addr_parse,
    tcp_addr_format,   zero,       tcp_addr_build,  tcp_addr_store,  tcp_set_options,
    tcp_urgent_enable, zero,
};

const asf_drvops asf_osi_ops = {
    soc_init,          soc_term,   soc_open,        soc_listen,      soc_accept,
    soc_send,          soc_recv,   soc_send_urgent, soc_recv_urgent, soc_close,
    soc_export,        soc_import, soc_get_handle,  soc_control,     osi_addr_parse,
    osi_addr_format,   zero,       osi_addr_build,  osi_addr_store,  osi_set_options,
    osi_urgent_enable, zero,
};
