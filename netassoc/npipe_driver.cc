// The named-pipe driver over the platform's local stream sockets. The pipe's
// name is its service; the peer's user comes from the kernel.
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "messages/message_numbers.h"
#include "netassoc/asf_layer.h"
#include "netassoc/asf_testing.h"
#include "oslib/oslib.h"

namespace {

// Carries associations over local stream sockets, reached through the operations table at the end.
// Listening creates the named socket, accepting turns a waiting client into a second driver with
// its own handle, name copy and buffers, and opening connects from the client side, retrying while
// the pipe is busy. Sending and receiving then work on the socket in the driver's handle, so one
// of those calls must have succeeded first. Closing ends the socket and frees the name and
// buffers. Operations that pipes lack answer with a failure.
constexpr int32_t kPipeBufsize = 4096;
// Seconds slept before each retry of a busy pipe; with the 60 retries below, an open gives up
// after about 180 seconds.
constexpr int kDefaultWait = 3;
constexpr int kDefaultRetry = 60;
constexpr std::size_t kHostMax = 15;
// Kept in words[1] of the handle, as a mark of the operation last begun on it.
enum : int32_t { S_LISTENING = 2, S_ACCEPTING = 3, S_WROTE = 4, S_READ = 5 };

// Atomic because asf_test_pipe_open_set can swap the opener while npipe_open, which loads it anew
// for each attempt, is running.
std::atomic<asf_pipe_open_fn> pipe_open{pw_pipe_open};

int unsupported(asf_ctl* ctl) {
  asf_set_status(ctl, ASF_E_NOTSUPP, osl_os_error());
  return -1;
}

// The BSD number of a Windows error of a pipe call.
int32_t mapped(uint32_t w32) {
  switch (w32) {
    case PW_ERROR_FILE_NOT_FOUND:
    case PW_ERROR_PATH_NOT_FOUND:
      return 2;
    case PW_ERROR_ACCESS_DENIED:
      return 13;
    case PW_ERROR_BROKEN_PIPE:
      return 32;
    case PW_ERROR_PIPE_BUSY:
      return 16;
    case PW_ERROR_NOT_ENOUGH_MEMORY:
    case PW_ERROR_OUTOFMEMORY:
      return 12;
    default: {
      // The OS layer's number, which has a text, where it knows one.
      int32_t e = nt_errno_from_w32(w32);
      // A number without a translation passes through unchanged, so a real error never turns into
      // 0.
      return e != 0 ? e : static_cast<int32_t>(w32);
    }
  }
}

// Clearing the pointer lets a later close or address parse free the name again without harm.
void drop_service(asf_drv* drv) {
  osl_free(OSL_POOL_ASSOC, drv->addr1.service);
  drv->addr1.service = nullptr;
}

// Unset and empty both give the default, but text that is no number gives 0 through atoi.
int env_number(const char* name, int dflt) {
  const char* v = qvn_getenv(name);
  if (v == nullptr || v[0] == 0) return dflt;
  return std::atoi(v);
}

asf_handle* new_handle(asf_drv* drv, asf_ctl* ctl) {
  auto* h = static_cast<asf_handle*>(osl_alloc(OSL_POOL_ASSOC, sizeof(asf_handle)));
  if (h == nullptr) {
    asf_set_status(ctl, ASF_E_NOMEM, osl_os_error());
    return nullptr;
  }
  // The memory comes zeroed, and 0 would be a valid descriptor; -1 tells the cleanup paths that
  // there is no socket to close.
  h->sock = -1;
  drv->handle = h;
  return h;
}

// The pipe's name; only this machine's pipes exist here.
int pipe_name(const asf_drv_addr* area, const char** name, asf_ctl* ctl) {
  // The name handed out is borrowed from area->service and dies with drop_service, so callers must
  // finish with it first.
  if (!asf_is_this_host(area->host) && std::strcmp(area->host, ".") != 0) {
    asf_set_status(ctl, ASF_E_IO, 2);
    return -1;
  }
  *name = area->service;
  return 0;
}

// The listener's driver is ld; a is the new association, whose driver must already be attached. On
// failure after the accept, the new socket, handle and name are all given up and the listener
// stays usable.
int np_accept(asf_drv* ld, asf_assoc* a, asf_peer_addr** peer, asf_ctl* ctl) {
  if (ld == nullptr || ld->handle == nullptr || !asf_assoc_valid(a) || a->drv == nullptr) return -1;
  ld->handle->words[1] = S_ACCEPTING;
  pw_socket_t ls = ld->handle->sock;
  int ms = ctl->timeout;
  for (;;) {
    // A timeout of 0 means no limit, which poll takes as -1.
    int r = pw_clock()->poll(ls, PW_POLL_READ, ms != 0 ? ms : -1);
    if (r > 0) break;
    if (r == 0) {
      ctl->status = ASF_WOULDBLOCK;
      return -1;
    }
    // An interrupted wait is simply repeated. Winsock numbers are the BSD ones plus 10000, so
    // 10054 is reported as 54.
    if (pw_wsa_last_error() != PW_WSAEINTR) {
      asf_set_status(ctl, ASF_E_IO, static_cast<int32_t>(pw_wsa_last_error()) - 10000);
      return -1;
    }
  }
  pw_socket_t s = pw_pipe_accept(ls);
  if (s < 0) {
    asf_set_status(ctl, ASF_E_IO, mapped(pw_last_error()));
    return -1;
  }
  asf_drv* nd = a->drv;
  nd->handle = nullptr;
  // Each driver frees its name on close, so the connection needs its own copy; sharing the pointer
  // would free the listener's name.
  nd->addr1.service = asf_strdup(OSL_POOL_ASSOC, ld->addr1.service);
  // The buffers must go to the new association, not the listener's, so a copy of the control block
  // names a; its status is copied back on failure.
  asf_ctl own = *ctl;
  own.assoc = a;
  if (nd->addr1.service == nullptr || new_handle(nd, ctl) == nullptr) {
    drop_service(nd);
    pw_pipe_close(s);
    return -1;
  }
  // np_close removes the pipe's name when the listening flag is set, so a connection that kept it
  // would take the listener's name away.
  nd->flags = (nd->flags & ~ASF_DRV_LISTENING) | ASF_DRV_SERVER;
  nd->bufsize = kPipeBufsize;
  if (asf_bufs_alloc(nd, a, &own) != 0) {
    osl_free(OSL_POOL_ASSOC, nd->handle);
    nd->handle = nullptr;
    drop_service(nd);
    pw_pipe_close(s);
    asf_set_status(ctl, own.status, own.os_error);
    return -1;
  }
  nd->handle->sock = s;
  // The peer's address is optional, and running out of memory for it leaves *peer none without
  // failing the accept. For the service "sales" the text is "localhost|sales|ipcnmp".
  if (peer != nullptr) {
    auto* p = static_cast<asf_peer_addr*>(osl_alloc(OSL_POOL_ASSOC, sizeof(asf_peer_addr)));
    char text[300];
    std::snprintf(text, sizeof text, "localhost|%s|ipcnmp",
                  nd->addr1.service ? nd->addr1.service : "");
    if (p != nullptr) {
      p->item.kind = 8;
      p->item.text = asf_strdup(OSL_POOL_ASSOC, text);
      uint32_t uid = 0;
      // Stays -1, with verified still 0, when the kernel cannot name the peer's user.
      p->peer_uid = -1;
      if (pw_pipe_peer_uid(s, &uid) == 0) {
        p->peer_uid = static_cast<int32_t>(uid);
        p->verified = 1;
      }
    }
    *peer = p;
  }
  return 0;
}

int np_send(asf_drv* drv, asf_buf* buf, asf_ctl* ctl) {
  asf_assoc* a = ctl->assoc;
  drv->handle->words[1] = S_WROTE;
  // A write may take only part: of 100 bytes, 60 written leave pos 60 further and len 40 for the
  // next round.
  while (buf->len > 0) {
    int n = pw_pipe_write(drv->handle->sock, buf->pos, buf->len);
    if (n < 0) {
      int32_t e = mapped(pw_last_error());
      osl_set_os_error(e);
      // The buffer returns to the association after failure as after success, unless the caller
      // owns it or the slot is already filled.
      if (buf->kind != ASF_CALLER_BUF && a->bufs[ASF_SLOT_SEND] == nullptr)
        asf_buf_put(a, ASF_BUF_SEND, buf);
      asf_set_status(ctl, MSG_CONNECTION_BROKEN, e);
      return -1;
    }
    buf->pos += n;
    buf->len -= n;
  }
  if (buf->kind != ASF_CALLER_BUF && a->bufs[ASF_SLOT_SEND] == nullptr)
    asf_buf_put(a, ASF_BUF_SEND, buf);
  return 0;
}

int np_recv(asf_drv* drv, asf_buf** bufp, asf_ctl* ctl) {
  asf_assoc* a = ctl->assoc;
  asf_buf* buf = *bufp;
  // With no buffer passed in, the association's own is taken. Each later failure puts it back,
  // while success hands it to the caller through *bufp.
  bool own = buf == nullptr;
  if (own && asf_buf_take(a, ASF_BUF_RECV, &buf) != 0) {
    asf_set_status(ctl, MSG_NO_SEND_BUFFER, osl_os_error());
    return -1;
  }
  drv->handle->words[1] = S_READ;
  pw_socket_t s = drv->handle->sock;
  auto fail = [&](int32_t status, int32_t os) {
    asf_set_status(ctl, status, os);
    if (own) asf_buf_put(a, ASF_BUF_RECV, buf);
    return -1;
  };
  // Only a positive timeout waits here; otherwise the read follows at once. Running out of time
  // leaves the connection open for another try.
  if (ctl->timeout > 0) {
    int r = pw_clock()->poll(s, PW_POLL_READ | PW_POLL_ERROR, ctl->timeout);
    if (r == 0) {
      ctl->status = ASF_WOULDBLOCK;
      if (own) asf_buf_put(a, ASF_BUF_RECV, buf);
      return -1;
    }
  }
  // At most the buffer's size; the count goes into the remaining length.
  int n = pw_pipe_read(s, buf->base, buf->size);
  buf->pos = buf->base;
  if (n < 0) return fail(ASF_E_IO, mapped(pw_last_error()));
  // Reading 0 bytes means the peer closed its end, which is reported as an I/O error.
  if (n == 0) return fail(ASF_E_IO, osl_os_error());
  buf->len = n;
  *bufp = buf;
  return 0;
}

int np_close(asf_drv* drv, uint32_t, asf_ctl* ctl) {
  if (drv == nullptr || drv->handle == nullptr) return 0;
  if (drv->handle->sock >= 0) pw_pipe_close(drv->handle->sock);
  // The name must be removed before drop_service frees its text.
  if ((drv->flags & ASF_DRV_LISTENING) && drv->addr1.service) pw_pipe_remove(drv->addr1.service);
  drv->handle->sock = -1;
  drop_service(drv);
  drv->flags |= ASF_DRV_CLOSED;
  asf_bufs_free(drv, ctl);
  if (ctl) ctl->status = 0;
  return 0;
}

int np_zero() { return 0; }
int np_urgent(asf_drv*, asf_buf*, asf_ctl* ctl) { return unsupported(ctl); }
int np_urgent_recv(asf_drv*, asf_buf**, asf_ctl* ctl) { return unsupported(ctl); }
// With no control block to fill, the status goes into the first word of the pair.
int np_export(asf_drv*, asf_mbuf*, int32_t* pair) {
  if (pair) pair[0] = ASF_E_NOTSUPP;
  return -1;
}
int np_handle(asf_drv*, asf_handle_query*, asf_ctl* ctl) { return unsupported(ctl); }
int np_control(asf_drv*, int32_t, asf_ctl* ctl) { return unsupported(ctl); }
int np_build(const asf_drv_addr*, asf_sys_addr*) { return -1; }
int np_store(const asf_sys_addr*, asf_drv_addr*) { return -1; }
int np_options(asf_drv*, pw_socket_t, uint32_t) { return 0; }
int np_urgent_enable(asf_assoc*, asf_drv*) { return -1; }

}  // namespace

int npipe_addr_parse(const char* text, asf_drv_addr* area, asf_ctl* ctl, asf_drv*) {
  if (text == nullptr || text[0] == 0 || std::strlen(text) > 399) {
    if (ctl) ctl->status = ASF_E_ADDRESS;
    return -1;
  }
  // For ".|sales|ipcnmp" the host is "." and the service "sales". The first bar is required, the
  // second is not, and what follows it is ignored.
  const char* bar = std::strchr(text, '|');
  std::size_t hlen = bar ? static_cast<std::size_t>(bar - text) : std::strlen(text);
  if (hlen > kHostMax || bar == nullptr) {
    if (ctl) ctl->status = ASF_E_ADDRESS;
    return -1;
  }
  std::memcpy(area->host, text, hlen);
  area->host[hlen] = '\0';
  const char* svc = bar + 1;
  const char* end = std::strchr(svc, '|');
  std::size_t slen = end ? static_cast<std::size_t>(end - svc) : std::strlen(svc);
  // Frees the name of an earlier parse, so area->service must be none or memory of this pool.
  osl_free(OSL_POOL_ASSOC, area->service);
  area->service = static_cast<char*>(osl_alloc(OSL_POOL_ASSOC, slen + 1));
  if (area->service == nullptr) {
    if (ctl) ctl->status = ASF_E_NOMEM;
    return -1;
  }
  std::memcpy(area->service, svc, slen);
  area->service[slen] = '\0';
  return 0;
}

int npipe_init(asf_ctl*, void*, int32_t, const char*) { return 0; }
int npipe_term() { return 0; }

int npipe_open(asf_drv* drv, asf_drv_params* p, asf_ctl* ctl) {
  drv->flags |= ASF_DRV_CLIENT;
  if (asf_drv_select(drv) != 0) {
    asf_set_status(ctl, ASF_NO_DRIVER, osl_os_error());
    return -1;
  }
  asf_handle* h = new_handle(drv, ctl);
  if (h == nullptr) return -1;
  // The arguments are evaluated before the body runs, so an error number read in the call is the
  // one from before the close. The driver is left without handle and name.
  auto fail = [&](int32_t status, int32_t os) {
    if (h->sock >= 0) pw_pipe_close(h->sock);
    osl_free(OSL_POOL_ASSOC, h);
    drv->handle = nullptr;
    drop_service(drv);
    asf_set_status(ctl, status, os);
    return -1;
  };
  const char* name = nullptr;
  if (p == nullptr || p->address.kind != 1 ||
      npipe_addr_parse(p->address.text, &drv->addr1, ctl, drv) != 0)
    return fail(ASF_E_CONNECT, osl_os_error());
  if (pipe_name(&drv->addr1, &name, ctl) != 0) return fail(ctl->status, ctl->os_error);
  h->sock = pipe_open.load()(name);
  if (h->sock < 0 && pw_last_error() != PW_ERROR_PIPE_BUSY)
    return fail(ASF_E_IO, mapped(pw_last_error()));
  if (h->sock < 0) {
    // Marks the pipe busy until a retry connects; after the loop it tells running out of tries
    // from success.
    h->words[0] = 1;  // busy
    int wait = env_number("QVRN_NPIPE_CONN_TIMEOUT", kDefaultWait);
    int tries = env_number("QVRN_NPIPE_CONN_RETRY", kDefaultRetry);
    // A count of 0 or less still allows one retry.
    for (int i = 0; i < (tries > 0 ? tries : 1); ++i) {
      pw_clock()->sleep_ms(static_cast<int64_t>(wait) * 1000);
      h->sock = pipe_open.load()(name);
      if (h->sock >= 0) {
        h->words[0] = 0;
        break;
      }
      if (pw_last_error() != PW_ERROR_PIPE_BUSY) return fail(ASF_E_IO, mapped(pw_last_error()));
    }
    if (h->words[0]) return fail(ASF_E_CONNECT, osl_os_error());
  }
  drv->bufsize = kPipeBufsize;
  pw_socket_t s = h->sock;
  // Hidden from the handle while the buffers are made: on failure the socket is closed here, and
  // fail, finding -1, does not close it twice.
  h->sock = -1;
  if (asf_bufs_alloc(drv, ctl->assoc, ctl) != 0) {
    pw_pipe_close(s);
    return fail(ctl->status, ctl->os_error);
  }
  h->sock = s;
  return 0;
}

int npipe_listen(asf_drv* drv, asf_drv_params* p, int32_t mode, asf_ctl* ctl) {
  // Modes other than 0 and 2 do nothing and succeed. Mode 0 parses the address given; mode 2 uses
  // the one already in the driver.
  if (mode != 0 && mode != 2) return 0;
  drv->flags |= ASF_DRV_LISTENING;
  if (asf_drv_select(drv) != 0) {
    asf_set_status(ctl, ASF_NO_DRIVER, osl_os_error());
    return -1;
  }
  if (mode == 0 && (p == nullptr || p->address.kind != 1 ||
                    npipe_addr_parse(p->address.text, &drv->addr1, ctl, drv) != 0))
    return -1;
  const char* name = nullptr;
  if (pipe_name(&drv->addr1, &name, ctl) != 0) {
    drop_service(drv);
    return -1;
  }
  drv->bufsize = kPipeBufsize;
  // The socket exists from the listen on, so that clients never find it missing.
  pw_socket_t s = pw_pipe_create(name);
  if (s < 0) {
    drop_service(drv);
    asf_set_status(ctl, -25573, mapped(pw_last_error()));
    return -1;
  }
  asf_handle* h = new_handle(drv, ctl);
  if (h == nullptr) {
    // The name points into the driver's service text, so this has to come before drop_service.
    pw_pipe_remove(name);
    pw_pipe_close(s);
    drop_service(drv);
    return -1;
  }
  h->sock = s;
  h->words[1] = S_LISTENING;
  return 0;
}

int npipe_import(asf_drv*, asf_mbuf*, asf_ctl* ctl) { return unsupported(ctl); }

// Returns the previous opener, so that a test can put it back.
asf_pipe_open_fn asf_test_pipe_open_set(asf_pipe_open_fn open) { return pipe_open.exchange(open); }

// The entries are positional and must follow the member order of asf_drvops.
const asf_drvops asf_npipe_ops = {
    npipe_init, npipe_term, npipe_open,       npipe_listen, np_accept, np_send,
    np_recv,    np_urgent,  np_urgent_recv,   np_close,     np_export, npipe_import,
    np_handle,  np_control, npipe_addr_parse, nullptr,      np_zero,   np_build,
    np_store,   np_options, np_urgent_enable, np_zero,
};
