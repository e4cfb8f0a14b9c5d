// What all transport drivers share: the protocol table, operation tables,
// the four buffers of a connected end, the status setter and the wait.
#include <cstring>

#include "locale/zm.h"
#include "netassoc/asf_driver.h"
#include "oslib/oslib.h"
#include "values/values.h"

namespace {

// Holds what the drivers have in common. An address text leads through asf_proto_find to a row of
// the protocol table, and asf_drv_select copies the operations that belong to a protocol number
// into the driver record. A connected end then gets four buffers from asf_bufs_alloc, placed in
// the association's slots, and asf_bufs_free takes them out again together with the driver's
// handle. The rest are small helpers for waiting, status, names and file access.
const asf_family kInternet = {2, "internet"};

// asf_proto_find returns an index into this table and stops at the null name, so that row must
// stay last.
const asf_proto kProtocols[] = {
    {"ipcnmp", ASF_PROTO_NPIPE, nullptr, "namedpipe", npipe_init, npipe_term, npipe_open,
     npipe_listen, npipe_import, nullptr, nullptr},
    {"soctcp", ASF_PROTO_TCP, &kInternet, "socket", soc_init, soc_term, soc_open, soc_listen,
     soc_import, tcp_addr_parse, tcp_addr_format},
    {"socosi", ASF_PROTO_OSI, nullptr, "socket", soc_init, soc_term, soc_open, soc_listen,
     soc_import, osi_addr_parse, osi_addr_format},
    {nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
};

}  // namespace

// The header room must not exceed the size: 4096 bytes with a room of 6 put pos at base + 6 and
// leave len at 4090. Returns null with nothing left allocated when either allocation fails.
asf_buf* asf_buf_new(int32_t size, int32_t header) {
  auto* b = static_cast<asf_buf*>(osl_alloc(OSL_POOL_ASSOC, sizeof(asf_buf)));
  if (b == nullptr) return nullptr;
  b->base = static_cast<unsigned char*>(osl_alloc(OSL_POOL_ASSOC, static_cast<std::size_t>(size)));
  if (b->base == nullptr) {
    osl_free(OSL_POOL_ASSOC, b);
    return nullptr;
  }
  b->size = size;
  b->header_offset = header;
  b->pos = b->base + header;
  b->len = size - header;
  return b;
}

// Pass own_data false when base points into memory the buffer did not allocate, as the urgent
// receive buffer's does.
void asf_buf_delete(asf_buf* b, bool own_data) {
  if (b == nullptr) return;
  if (own_data) osl_free(OSL_POOL_ASSOC, b->base);
  osl_free(OSL_POOL_ASSOC, b);
}

int asf_proto_table(const asf_proto** table) {
  if (table) *table = kProtocols;
  return 0;
}

// The protocol is the text after the last "|", matched exactly; a text of
// host and service alone thus names its service as the protocol.
int asf_proto_find(const char* address) {
  if (address == nullptr) return -1;
  const char* bar = std::strrchr(address, '|');
  if (bar == nullptr) return -1;
  for (int i = 0; kProtocols[i].name != nullptr; ++i)
    if (std::strcmp(kProtocols[i].name, bar + 1) == 0) return i;
  return -1;
}

// Goes by proto_number, which must be set first; an unknown number leaves the operations as they
// were.
int asf_drv_select(asf_drv* drv) {
  if (drv == nullptr) return -1;
  switch (drv->proto_number) {
    case ASF_PROTO_TCP:
      drv->ops = asf_tcp_ops;
      return 0;
    case ASF_PROTO_OSI:
      drv->ops = asf_osi_ops;
      return 0;
    case ASF_PROTO_NPIPE:
      drv->ops = asf_npipe_ops;
      return 0;
    default:
      return -1;
  }
}

// All four buffers are allocated before the first is put in a slot, so a failure leaves the
// association's slots untouched.
int asf_bufs_alloc(asf_drv* drv, asf_assoc* a, asf_ctl* ctl) {
  int32_t size = drv->bufsize > 0 ? drv->bufsize : ASF_DEFAULT_BUFSIZE;
  int32_t room = a->header_room;
  asf_buf* send = asf_buf_new(size, room);
  asf_buf* recv = asf_buf_new(size, room);
  asf_buf* usend = asf_buf_new(1, 0);
  auto* urecv = static_cast<asf_buf*>(osl_alloc(OSL_POOL_ASSOC, sizeof(asf_buf)));
  if (!send || !recv || !usend || !urecv) {
    asf_buf_delete(send, true);
    asf_buf_delete(recv, true);
    asf_buf_delete(usend, true);
    asf_buf_delete(urecv, false);
    // Falls back to 12 when the OS layer recorded no error, so the caller does not see a zero
    // error with this failure.
    asf_set_status(ctl, ASF_E_NOMEM, osl_os_error() ? osl_os_error() : 12);
    return -1;
  }
  // The urgent byte lands directly in the second of the association's state bytes, so this buffer
  // owns no data. Without state bytes it has length 0.
  urecv->base = a->state_bytes ? a->state_bytes + 1 : nullptr;
  urecv->pos = urecv->base;
  urecv->size = 1;
  urecv->len = urecv->base ? 1 : 0;
  // The receive buffer starts empty at its base, while the send buffer keeps its data behind the
  // header room.
  recv->pos = recv->base;
  recv->len = 0;
  asf_buf_put(a, ASF_BUF_SEND, send);
  asf_buf_put(a, ASF_BUF_RECV, recv);
  asf_buf_put(a, ASF_BUF_SEND | ASF_BUF_URGENT, usend);
  asf_buf_put(a, ASF_BUF_RECV | ASF_BUF_URGENT, urecv);
  return 0;
}

// Finds the association through ctl; without a valid one the slots are left alone, but the handle
// is still freed.
int asf_bufs_free(asf_drv* drv, asf_ctl* ctl) {
  asf_assoc* a = ctl ? ctl->assoc : nullptr;
  if (asf_assoc_valid(a)) {
    asf_buf* b = nullptr;
    if (asf_buf_take(a, ASF_BUF_SEND, &b) == 0) asf_buf_delete(b, true);
    if (asf_buf_take(a, ASF_BUF_RECV, &b) == 0) asf_buf_delete(b, true);
    if (asf_buf_take(a, ASF_BUF_SEND | ASF_BUF_URGENT, &b) == 0) asf_buf_delete(b, true);
    // The data byte belongs to the association's state bytes, so the buffer record alone is freed.
    if (asf_buf_take(a, ASF_BUF_RECV | ASF_BUF_URGENT, &b) == 0) asf_buf_delete(b, false);
  }
  if (drv && drv->handle) {
    osl_free(OSL_POOL_ASSOC, drv->handle);
    // Cleared so that a second call does not free the handle twice.
    drv->handle = nullptr;
  }
  return 0;
}

void asf_set_status(asf_ctl* ctl, int32_t status, int32_t os_error) {
  if (ctl == nullptr) return;
  ctl->status = status;
  ctl->os_error = os_error;
}

// Returns 0 when the socket is ready and -1 on a timeout or an error; a timeout leaves the OS
// error at 0. With both times zero it returns 0 at once without polling.
int soc_wait(pw_socket_t s, int seconds, int ms, int kind) {
  if (seconds == 0 && ms == 0) return 0;
  // Seconds win over milliseconds, and milliseconds from 1000 up are cut to whole seconds: 2500
  // waits 2000, 700 waits 700.
  int limit = seconds != 0 ? seconds * 1000 : (ms >= 1000 ? (ms / 1000) * 1000 : ms);
  int kinds = 0;
  switch (kind) {
    case SOC_WAIT_READ:
      kinds = PW_POLL_READ;
      break;
    case SOC_WAIT_WRITE:
      kinds = PW_POLL_WRITE;
      break;
    case SOC_WAIT_ANY:
      kinds = PW_POLL_READ | PW_POLL_WRITE | PW_POLL_ERROR;
      break;
    case SOC_WAIT_READ_ERR:
      kinds = PW_POLL_READ | PW_POLL_ERROR;
      break;
    default:
      kinds = PW_POLL_WRITE | PW_POLL_ERROR;
      break;
  }
  osl_set_os_error(0);
  int r = pw_clock()->poll(s, kinds, limit);
  // Brings a Windows Sockets code down to the BSD range: 10054 becomes 54.
  if (r < 0) osl_set_os_error(static_cast<int32_t>(pw_wsa_last_error()) - 10000);
  return r > 0 ? 0 : -1;
}

// Records the mode in the driver's flags; the socket itself is not touched.
int soc_mark_nonblocking(asf_drv* drv, pw_socket_t, asf_ctl*) {
  osl_set_os_error(0);
  drv->flags |= ASF_DRV_NONBLOCK;
  return 0;
}

int soc_unmark_nonblocking(asf_drv* drv, pw_socket_t, asf_ctl*) {
  osl_set_os_error(0);
  drv->flags &= ~ASF_DRV_NONBLOCK;
  return 0;
}

int asf_all_digits(const char* text) {
  // A null text counts as all digits, and so does an empty one, so callers must test for those
  // themselves.
  if (text == nullptr) return 1;
  for (; *text; ++text)
    if (*text < '0' || *text > '9') return 0;
  return 1;
}

int asf_user_name(char* out, std::size_t size) {
  if (out == nullptr || size == 0) return -1;
  out[0] = '\0';
  const char* name = osl_getpwuid(static_cast<uint16_t>(os_getuid()));
  if (name == nullptr) return -1;
  std::strncpy(out, name, size - 1);
  // strncpy writes no terminator when the name fills the space.
  out[size - 1] = '\0';
  return 0;
}

// The first '@' as a character of the client locale: in a multibyte locale
// a trail byte that looks like '@' is not found.
int asf_find_at(const char* text, int* status) {
  // The result is the offset of the '@'. It is 0 both for an '@' in first place and for none, so
  // the status has to be read: 0 means found.
  int st = locale_ensure_init();
  if (st != 0) {
    if (status) *status = st;
    return 0;
  }
  if (text == nullptr) {
    if (status) *status = 2;
    return 0;
  }
  zm_locale* loc = client_locale;
  const char* at = nullptr;
  if (loc != nullptr && !loc->single_byte) {
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    at = reinterpret_cast<const char*>(
        _zm_full_mbschr(loc, s, reinterpret_cast<const unsigned char*>("@")));
    if (at == nullptr) {
      // Prefers the locale's own error, as for a malformed character, and uses -1 when it is zero
      // or cannot be had.
      const int32_t* word = __zm_ext_errno(loc);
      st = word != nullptr && *word != 0 ? *word : -1;
    }
  } else {
    at = std::strchr(text, '@');
    if (at == nullptr) st = -1;
  }
  if (status) *status = st;
  return at != nullptr ? static_cast<int>(at - text) : 0;
}

std::FILE* asf_fopen(const char* name, const char* mode, void*) { return std::fopen(name, mode); }
int asf_fclose(std::FILE* f, void*) { return std::fclose(f); }
std::size_t asf_fread(void* buf, std::size_t size, std::size_t count, std::FILE* f, void*) {
  return std::fread(buf, size, count, f);
}

int asf_mode_hook(int) { return 0; }
int asf_proto_start_hook() { return 0; }
int asf_abort_hook(asf_assoc*) { return 0; }
int asf_release_hook(asf_assoc*) { return -1; }
