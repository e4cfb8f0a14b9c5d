// The frames of a shared transport as its sessions read them: the 6-byte
// header of each frame picks the session by its session byte; data frames go
// to their session, join requests (type 10) to the listener of a server's
// transport, answers (11, 12) to a client's joining session, frames of no
// session are dropped. Byte 0: a client's transport (bit 0), the size of the
// received pieces (bits 1-3) and the number of sessions joined besides slot
// 0 (bits 4-5); the rest is what the peer sends. Each reader takes the
// receive turn when the record hands it over; a listener accepts what is
// queued for it.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "netassoc/asf_layer.h"
#include "netassoc/asf_testing.h"

namespace {

constexpr int32_t kBufSize = 256;
const size_t kPieces[] = {1, 2, 3, 5, 8, 13, 64, 0};

struct peer_bytes {
  const uint8_t* data;
  size_t size;
  size_t at;
  size_t piece;
};
peer_bytes peer;

int fake_send(asf_drv*, asf_buf* buf, asf_ctl*) {
  buf->pos += buf->len;
  buf->len = 0;
  return 0;
}

int fake_recv(asf_drv*, asf_buf** bufp, asf_ctl* ctl) {
  asf_buf* buf = *bufp;
  if (buf == nullptr || peer.at >= peer.size) {
    asf_set_status(ctl, ASF_E_IO, 0);
    return -1;
  }
  size_t n = std::min({peer.size - peer.at, static_cast<size_t>(buf->size),
                       peer.piece ? peer.piece : peer.size});
  std::memcpy(buf->base, peer.data + peer.at, n);
  peer.at += n;
  buf->pos = buf->base;
  buf->len = static_cast<int32_t>(n);
  return 0;
}

int fake_close(asf_drv*, uint32_t, asf_ctl*) { return 0; }

asf_drvops fake_ops() {
  asf_drvops ops{};
  ops.send = fake_send;
  ops.recv = fake_recv;
  ops.close = fake_close;
  return ops;
}
asf_drvops kOps = fake_ops();

struct layer {
  layer() {
    asf_ctl ctl{};
    if (asf_test_init_layer(&ctl) != 0) std::abort();
  }
};

struct sharing {
  asf_ctl ctl{};
  uint8_t state[2] = {0, 0};
  asf_drv drv{};
  sl_mux_record* rec = nullptr;
  std::vector<asf_assoc*> readers;  // slot order of arrival
  asf_assoc* listener = nullptr;
  bool client = false;

  asf_assoc* new_assoc(int32_t role) {
    asf_assoc* a = asf_assoc_new(&ctl, role, state);
    if (a == nullptr) std::abort();
    ctl.assoc = a;
    if (asf_proto_block_new(&ctl, 1, "vq", "soctcp") != 0) std::abort();
    return a;
  }
  // A session reading on the shared record in slot index, with its own
  // buffers.
  void add_reader(asf_assoc* a, int32_t index) {
    sl_session* s = sl_get(a);
    s->mux = rec;
    s->index = index;
    s->state = 20;
    s->flags = SL_F_HEADER | SL_F_SHARED | (client ? SL_F_CLIENT : 0u);
    if (s->recv_cond == nullptr && osl_cond_init(&s->recv_cond, "fuzz_recv") != 0) std::abort();
    if (a->bufs[ASF_SLOT_RECV] == nullptr) asf_buf_put(a, ASF_BUF_RECV, asf_buf_new(kBufSize, 0));
    if (a->bufs[ASF_SLOT_SEND] == nullptr)
      asf_buf_put(a, ASF_BUF_SEND, asf_buf_new(kBufSize, ASF_HEADER_ROOM));
    if (a != readers.front()) {
      a->transport = readers.front()->transport;
      a->transport_borrowed = 1;
      a->drv = &drv;
      a->drvops = &kOps;
    }
    if (index != 0) ++rec->refs;
    rec->slots[index] = a;
  }
  sharing(bool as_client, int extra) : client(as_client) {
    ctl.mode = ASF_SYNC;
    ctl.timeout = 0;
    asf_assoc* owner = new_assoc(ASF_ROLE_SERVER);
    rec = static_cast<sl_mux_record*>(osl_alloc(OSL_POOL_ASSOC, sizeof(sl_mux_record)));
    if (sl_mux_init(rec) != 0) std::abort();
    rec->rbuf = asf_buf_new(kBufSize, 0);
    rec->rbuf->len = 0;
    rec->transport = static_cast<asf_transport*>(osl_alloc(OSL_POOL_ASSOC, sizeof(asf_transport)));
    owner->transport = rec->transport;
    owner->transport_borrowed = 1;
    owner->drv = &drv;
    owner->drvops = &kOps;
    readers.push_back(owner);
    add_reader(owner, 0);
    for (int i = 1; i <= extra; ++i) {
      readers.push_back(new_assoc(ASF_ROLE_SERVER));
      add_reader(readers.back(), i);
    }
    if (!client) {
      listener = new_assoc(ASF_ROLE_LISTENER);
      if (sl_mux_listener_add(listener) != 0) std::abort();
    }
  }
  // The listener takes a queued join request into a new session.
  bool accept_one() {
    asf_assoc* na = new_assoc(ASF_ROLE_SERVER);
    asf_ctl lctl = ctl;
    lctl.assoc = listener;
    unsigned char* req = nullptr;
    int32_t len = 0;
    int r = sl_mux_accept_join(&lctl, na, sl_get(na), &req, &len, nullptr, 0);
    osl_free(OSL_POOL_ASSOC, req);
    sl_session* s = sl_get(na);
    if (r == 0 && s->mux == rec) {
      readers.push_back(na);
      s->state = 20;
      return true;
    }
    // A session that failed holds no turn.
    if (rec->recv.holder == na) std::abort();
    release(na, true);
    return false;
  }
  void release(asf_assoc* a, bool reader) {
    sl_session* s = sl_get(a);
    if (reader) {
      for (int i = 0; i < SL_MUX_SLOTS; ++i)
        if (rec->slots[i] == a) rec->slots[i] = nullptr;
    }
    if (s->recv_cond) osl_cond_destroy(s->recv_cond);
    s->recv_cond = nullptr;
    s->mux = nullptr;
    asf_ctl c = ctl;
    c.assoc = a;
    asf_bufs_free(nullptr, &c);
    a->transport = nullptr;
    asf_assoc_free(a);
  }
  ~sharing() {
    if (listener) {
      sl_mux_listener_remove(listener);
      release(listener, false);
    }
    for (asf_assoc* a : readers) release(a, true);
    sl_mux_destroy(rec);
  }
};

asf_assoc* turn_holder(const sharing& sh, size_t round) {
  asf_assoc* h = sh.rec->recv.holder;
  return h != nullptr ? h : sh.readers[round % sh.readers.size()];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 8192) return 0;
  static layer once;
  peer = {data + 1, size - 1, 0, kPieces[(data[0] >> 1) & 7]};
  sharing sh(data[0] & 1, (data[0] >> 4) & 3);
  for (size_t round = 0; round < 4 * size + 8; ++round) {
    asf_assoc* who = turn_holder(sh, round);
    if (who == sh.listener) {
      if (!sh.accept_one() && sh.rec->recv.holder == sh.listener) break;
      continue;
    }
    asf_ctl c = sh.ctl;
    c.assoc = who;
    asf_buf* out = nullptr;
    if (sl_recv(&c, &out) == 0) {
      if (out == nullptr || out->len < 0 || out->len > kBufSize) std::abort();
      continue;
    }
    if (c.status != ASF_WOULDBLOCK) break;
  }
  return 0;
}
