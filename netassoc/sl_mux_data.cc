// Sessions on a shared transport: making the transport shared, joining it
// and leaving it, and the data of each session picked out of the common
// stream by the 6-byte header's session byte.
#include <algorithm>
#include <cstring>

#include "netassoc/asf_layer.h"

namespace {

// Lets several sessions use one transport by having the holder of the receive turn read the common
// stream. The parsed header stays in the record until its message is consumed, so the turn can
// move to the session it names without reading bytes twice. A client joins by taking a slot and
// sending a type-10 request. On the server the current reader queues that request, and the
// listener's accept attaches a new association, which reads the body. Leaving gives back the slot,
// the reference and the turn, and the last session to leave closes the transport.
constexpr int32_t kAnswerLen = 22;

asf_peer_addr* peer_copy(const asf_peer_addr* p) {
  if (p == nullptr) return nullptr;
  auto* c = static_cast<asf_peer_addr*>(osl_alloc(OSL_POOL_ASSOC, sizeof(asf_peer_addr)));
  if (c == nullptr) return nullptr;
  *c = *p;
  // The text is duplicated so that the copy can be freed independently of the original.
  c->item.text = p->item.text ? asf_strdup(OSL_POOL_ASSOC, p->item.text) : nullptr;
  return c;
}

// A joined session's own buffers: send with header room, a private receive
// buffer, the one-byte urgent send buffer and the state byte for urgent data.
int own_buffers(asf_assoc* a, int32_t size, bool with_send) {
  // Without with_send just the receive buffer is made. That is the case of the first session,
  // which keeps its send buffers but has given its receive buffer to the record.
  asf_buf* send = with_send ? asf_buf_new(size, ASF_HEADER_ROOM) : nullptr;
  asf_buf* recv = asf_buf_new(size, 0);
  asf_buf* usend = with_send ? asf_buf_new(1, 0) : nullptr;
  auto* urecv =
      with_send ? static_cast<asf_buf*>(osl_alloc(OSL_POOL_ASSOC, sizeof(asf_buf))) : nullptr;
  // Nothing is put into the association until all the allocations have succeeded, so a failure
  // leaves it as it was.
  if (recv == nullptr || (with_send && (send == nullptr || usend == nullptr || urecv == nullptr))) {
    asf_buf_delete(send, true);
    asf_buf_delete(recv, true);
    asf_buf_delete(usend, true);
    asf_buf_delete(urecv, false);
    return -1;
  }
  recv->len = 0;
  if (with_send) {
    // The urgent receive buffer is a view of the association's second state byte, with no storage
    // of its own. Without state bytes its length is 0.
    urecv->base = a->state_bytes ? a->state_bytes + 1 : nullptr;
    urecv->pos = urecv->base;
    urecv->size = 1;
    urecv->len = urecv->base ? 1 : 0;
    a->header_room = ASF_HEADER_ROOM;
    asf_buf_put(a, ASF_BUF_SEND, send);
    asf_buf_put(a, ASF_BUF_SEND | ASF_BUF_URGENT, usend);
    asf_buf_put(a, ASF_BUF_RECV | ASF_BUF_URGENT, urecv);
  }
  asf_buf_put(a, ASF_BUF_RECV, recv);
  return 0;
}

// Detaches the association without closing the transport, which the record still owns for the
// other sessions.
void leave_transport(asf_ctl* ctl) {
  asf_assoc* a = ctl->assoc;
  asf_bufs_free(nullptr, ctl);
  a->transport = nullptr;
  a->transport_size = 0;
  a->transport_borrowed = 0;
  a->drv = nullptr;
  a->drvops = nullptr;
}

int make_cond(sl_session* s) {
  // Keeps a condition that already exists, so a repeated call does no harm.
  if (s->recv_cond != nullptr) return 0;
  return osl_cond_init(&s->recv_cond, "sl_mux_recv");
}

// Bytes in the transport's receive buffer, receiving when it is empty.
int fill(asf_ctl* ctl, sl_mux_record* rec, int32_t ms) {
  if (rec->rbuf->len > 0) return 0;
  asf_buf* b = rec->rbuf;
  // The receive call takes its time-out from the control block, so the caller's value is swapped
  // out and restored whatever the result.
  int32_t saved = ctl->timeout;
  ctl->timeout = ms;
  int r = asf_transport_recv(ctl, &b);
  ctl->timeout = saved;
  return r;
}

// A failed read: a would-block gives the turn up and leaves the session; any
// other failure ends every waiting session too.
int read_failed(asf_ctl* ctl, sl_session* s) {
  // Saved first because sl_mux_recv_done can overwrite the status that the caller needs to see.
  int32_t st = ctl->status, os = ctl->os_error;
  // Waiters are aborted before the turn is given up. sl_mux_recv_done then finds no slot marked as
  // waiting and wakes no session to read from a failed transport.
  if (st != ASF_WOULDBLOCK) sl_mux_abort_waiters(ctl);
  sl_mux_recv_done(ctl);
  asf_set_status(ctl, st, os);
  if (st != ASF_WOULDBLOCK) s->state = SL_ST_BROKEN;
  return -1;
}

// Takes n bytes of the stream (into dst unless it is none).
int take(asf_ctl* ctl, sl_mux_record* rec, unsigned char* dst, int32_t n, int32_t ms) {
  while (n > 0) {
    // The bytes may be spread over several receives: for n = 16 with 10 bytes buffered, 10 are
    // taken, the buffer is refilled and the other 6 follow.
    if (fill(ctl, rec, ms) != 0) return -1;
    int32_t k = std::min(n, rec->rbuf->len);
    if (dst) {
      std::memcpy(dst, rec->rbuf->pos, static_cast<std::size_t>(k));
      dst += k;
    }
    rec->rbuf->pos += k;
    rec->rbuf->len -= k;
    n -= k;
  }
  return 0;
}

asf_assoc* slot_assoc(sl_mux_record* rec, int32_t index) {
  osl_mutex_lock(rec->ctl_lock);
  asf_assoc* a = rec->slots[index];
  osl_mutex_unlock(rec->ctl_lock);
  return a;
}

// The answer to a further session that no listener takes.
int answer_refusal(asf_ctl* ctl, int32_t index) {
  unsigned char m[kAnswerLen] = {0};
  // The length 22 covers the 6-byte header and 16 zero bytes. For index 5 the session byte is
  // 0x85.
  bo::put_be16(m, kAnswerLen);
  m[2] = 12;
  m[3] = static_cast<unsigned char>(0x80 | index);
  int32_t saved = ctl->timeout;
  ctl->timeout = -1;
  int r = sl_push(ctl, m, kAnswerLen, nullptr, 0);
  ctl->timeout = saved;
  return r;
}

// Reads on the shared transport until a message for this session is at the
// head of the stream: data, or (response) the answer to its join request.
// Messages of other sessions pass the turn to them; frames for an unknown
// or closed session are dropped.
int take_header(asf_ctl* ctl, sl_session* s, bool response) {
  // On success the turn is still held and the header is still in the record, so the caller has to
  // consume the body. On failure this session no longer holds the turn.
  sl_mux_record* rec = s->mux;
  sl_hdr* h = &rec->recv.hdr;
  for (;;) {
    if (sl_mux_recv_wait(ctl) != 0) {
      if (ctl->status != ASF_WOULDBLOCK) s->state = SL_ST_BROKEN;
      return -1;
    }
    // The parse state belongs to the record. A header begun before a time-out is continued here,
    // and one parsed by the session that passed the turn skips this loop.
    while (h->taken < SL_HDR_LEN) {
      if (fill(ctl, rec, ctl->timeout) != 0) return read_failed(ctl, s);
      asf_cursor c{rec->rbuf->pos, rec->rbuf->len};
      sl_hdr_parse(&c, h);
      rec->rbuf->pos = c.pos;
      rec->rbuf->len = c.len;
    }
    int32_t index = h->session & 0x7f;
    // A session byte past the table is a bad header: the transport ends.
    if (h->length < 7 || h->length > SL_MAX_MESSAGE || index >= SL_MUX_SLOTS) {
      ctl->status = SL_MUX_E;
      return read_failed(ctl, s);
    }
    bool client = (s->flags & SL_F_CLIENT) != 0;
    if (h->type == 10 && !client) {
      asf_assoc* taken = slot_assoc(rec, index);
      // Queuing has given the turn to the listener, so the loop goes back to waiting for it. Index
      // 0 and occupied slots are not queued and get the refusal below.
      if (index != 0 && taken == nullptr && sl_mux_queue_put(ctl) == 0) continue;
      // Clears what sl_mux_queue_put reported: the request is answered with a refusal and reading
      // goes on.
      ctl->status = 0;
      int32_t body = h->length - SL_HDR_LEN;
      *h = sl_hdr{};
      if (take(ctl, rec, nullptr, body, ctl->timeout) != 0 || answer_refusal(ctl, index) != 0)
        return read_failed(ctl, s);
      continue;
    }
    bool data = h->type == 6;
    bool answer = client && (h->type == 11 || h->type == 12);
    if (!data && !answer) {
      ctl->status = ASF_E_PROTOCOL;
      return read_failed(ctl, s);
    }
    if (index == s->index) {
      // The message fits when exactly one of the two is true: data with response false, or an
      // answer with response true. Data arriving before the join is answered, or an answer during
      // normal reading, ends the session.
      if (data != response) return 0;
      ctl->status = SL_MUX_E;
      return read_failed(ctl, s);
    }
    asf_assoc* to = slot_assoc(rec, index);
    if (to != nullptr) {
      // The header stays in the record, so the new holder goes straight to the index test. If it
      // is not waiting yet, it finds itself the holder at its next sl_mux_recv_wait.
      if (sl_mux_recv_pass(ctl, to) != 0 || sl_mux_wake_waiter(ctl, to) != 0)
        return read_failed(ctl, s);
      continue;
    }
    int32_t body = h->length - SL_HDR_LEN;
    *h = sl_hdr{};
    ++rec->dropped;
    rec->drop_status = SL_MUX_E;
    if (take(ctl, rec, nullptr, body, ctl->timeout) != 0) return read_failed(ctl, s);
  }
}

// Reads the body of the message at the head into a new buffer (NUL ended)
// and gives the turn up.
int take_body(asf_ctl* ctl, sl_session* s, unsigned char** out, int32_t* out_len, int32_t ms) {
  sl_mux_record* rec = s->mux;
  // The length counts the header, so a length of 22 gives a body of 16 bytes.
  int32_t n = rec->recv.hdr.length - SL_HDR_LEN;
  auto* body = static_cast<unsigned char*>(osl_alloc(OSL_POOL_ASSOC, static_cast<std::size_t>(n + 1)));
  if (body == nullptr) return sl_fail(ctl, s, ASF_E_NOMEM, SL_ST_BROKEN);
  if (take(ctl, rec, body, n, ms) != 0) {
    osl_free(OSL_POOL_ASSOC, body);
    return read_failed(ctl, s);
  }
  // Cleared before the turn is given up; the next reader would otherwise take the old header for a
  // message at the head of the stream.
  rec->recv.hdr = sl_hdr{};
  sl_mux_recv_done(ctl);
  *out = body;
  *out_len = n;
  return 0;
}

}  // namespace

int sl_mux_share(asf_ctl* ctl, sl_session* s, const asf_peer_addr* peer) {
  asf_assoc* a = ctl->assoc;
  auto* rec = static_cast<sl_mux_record*>(osl_alloc(OSL_POOL_ASSOC, sizeof(sl_mux_record)));
  if (rec == nullptr) return sl_fail(ctl, s, ASF_E_NOMEM, SL_ST_BROKEN);
  asf_buf* rbuf = nullptr;
  // The receive buffer moves to the record together with bytes already received past the first
  // message, so the first shared read finds them.
  if (sl_mux_init(rec) != 0 || make_cond(s) != 0 || asf_buf_take(a, ASF_BUF_RECV, &rbuf) != 0) {
    sl_mux_destroy(rec);
    return sl_fail(ctl, s, ASF_E_NOGLOBAL, SL_ST_BROKEN);
  }
  rec->rbuf = rbuf;
  if (own_buffers(a, rbuf->size, false) != 0) {
    sl_mux_destroy(rec);
    return sl_fail(ctl, s, ASF_E_NOMEM, SL_ST_BROKEN);
  }
  rec->level = static_cast<uint32_t>(s->level);
  rec->peer_level = static_cast<uint32_t>(s->peer_level);
  rec->slots[0] = a;
  rec->transport = a->transport;
  // The association's pointer is marked as borrowed because sl_mux_destroy frees the transport
  // through the record.
  a->transport_borrowed = 1;
  rec->peer = peer_copy(peer);
  s->mux = rec;
  s->index = 0;
  return 0;
}

// The answer holds just for the moment the lock is held. sl_mux_join searches for a slot itself
// and can still find none.
bool sl_mux_shareable(asf_assoc* a) {
  sl_session* s = sl_get(a);
  if (s == nullptr || s->mux == nullptr || !(s->flags & SL_F_SHARED) || s->state != SL_ST_DATA)
    return false;
  osl_mutex_lock(s->mux->ctl_lock);
  bool room = s->mux->refs < SL_MUX_SLOTS;
  osl_mutex_unlock(s->mux->ctl_lock);
  return room;
}

// Returns 1, with the status untouched, when the other session has no record or no free slot;
// sl_open then goes on to a transport of its own. A failure after the slot is taken is undone by
// sl_mux_unjoin and returns -1.
int sl_mux_join(asf_ctl* ctl, sl_session* s, asf_assoc* share) {
  asf_assoc* a = ctl->assoc;
  sl_session* ss = sl_get(share);
  if (ss == nullptr || ss->mux == nullptr) return 1;
  sl_mux_record* rec = ss->mux;
  osl_mutex_lock(rec->ctl_lock);
  int32_t index = -1;
  for (int32_t i = 1; i < SL_MUX_SLOTS && index < 0; ++i)
    if (rec->slots[i] == nullptr) index = i;
  if (index > 0) {
    // The slot is claimed under the same lock as the search, so two joining sessions cannot pick
    // the same index.
    rec->slots[index] = a;
    ++rec->refs;
  }
  osl_mutex_unlock(rec->ctl_lock);
  if (index < 0) return 1;
  s->mux = rec;
  s->index = index;
  s->flags = SL_F_HEADER | SL_F_SHARED | SL_F_CLIENT;
  s->level = static_cast<int32_t>(rec->level);
  s->form = SL_FORM_BINARY;
  if (asf_share_transport(share, a) != 0 || make_cond(s) != 0 ||
      own_buffers(a, rec->rbuf->size, true) != 0) {
    sl_mux_unjoin(ctl, s);
    return sl_fail(ctl, s, ASF_E_NOMEM, SL_ST_BROKEN);
  }
  return 0;
}

void sl_mux_unjoin(asf_ctl* ctl, sl_session* s) {
  sl_mux_record* rec = s->mux;
  if (rec == nullptr) return;
  osl_mutex_lock(rec->ctl_lock);
  rec->slots[s->index] = nullptr;
  rec->slot_state[s->index] = SL_SLOT_IDLE;
  --rec->refs;
  osl_mutex_unlock(rec->ctl_lock);
  // Needs s->mux, which it uses to find the record, so the pointer is cleared further down. The
  // slot is already empty, so this session cannot be chosen as the one to wake.
  sl_mux_recv_done(ctl);
  leave_transport(ctl);
  s->mux = nullptr;
  s->index = 0;
  s->flags = 0;
  if (s->recv_cond) osl_cond_destroy(s->recv_cond);
  s->recv_cond = nullptr;
}

// Sends the join request and waits without limit for its answer. For slot 5 and a 16-byte message
// the header bytes are 0, 22, 10, 5, 0, 0. A return of 0 means that an answer came; type tells
// whether it is 11 or 12.
int sl_mux_open_join(asf_ctl* ctl, sl_session* s, const unsigned char* msg, int32_t len,
                     unsigned char** resp, int32_t* resp_len, int32_t* type) {
  unsigned char head[SL_HDR_LEN];
  bo::put_be16(head, static_cast<uint16_t>(len + SL_HDR_LEN));
  head[2] = 10;
  head[3] = static_cast<unsigned char>(s->index);
  bo::put_be16(head + 4, 0);
  s->state = SL_ST_REQUESTING;
  if (sl_push(ctl, head, SL_HDR_LEN, msg, len) != 0) return sl_fail(ctl, s, ctl->status, SL_ST_BROKEN);
  s->state = SL_ST_AWAITING_RESPONSE;
  int32_t saved = ctl->timeout;
  ctl->timeout = -1;
  int r = take_header(ctl, s, true);
  ctl->timeout = saved;
  if (r != 0) return sl_fail(ctl, s, ctl->status == SL_MUX_E ? SL_MUX_E : -27001, SL_ST_BROKEN);
  *type = s->mux->recv.hdr.type;
  // take_body clears the shared header, which is why the type is copied out before this call.
  return take_body(ctl, s, resp, resp_len, -1);
}

int sl_mux_accept_join(asf_ctl* lctl, asf_assoc* na, sl_session* s, unsigned char** req,
                       int32_t* req_len, asf_peer_addr** peer, int32_t ms) {
  sl_mux_queue_item* item = nullptr;
  int q = sl_mux_queue_get(lctl->assoc, &item, lctl->timeout);
  if (q == 1) return sl_fail(lctl, s, ASF_WOULDBLOCK, SL_ST_BROKEN);
  if (q != 0 || item == nullptr) return sl_fail(lctl, s, SL_MUX_E_SETUP, SL_ST_BROKEN);
  // The receive turn belongs to the new association, so the reads run on a copy of the listener's
  // control block. Their status is copied back if the body cannot be read.
  asf_ctl own = *lctl;
  own.assoc = na;
  sl_hdr h = item->hdr;
  int r = sl_mux_attach(item, na);
  sl_session* from = sl_get(item->assoc);
  osl_free(OSL_POOL_ASSOC, item);
  if (r != 0 || from == nullptr) return sl_fail(lctl, s, SL_MUX_E_SETUP, SL_ST_BROKEN);
  sl_mux_record* rec = s->mux;
  int32_t index = h.session & 0x7f;
  bool in_table = index > 0 && index < SL_MUX_SLOTS;
  osl_mutex_lock(rec->ctl_lock);
  bool free_slot = in_table && rec->slots[index] == nullptr;
  // The client has already chosen the index, so exactly that slot must be free here; another one
  // would not match the session byte of later messages.
  if (free_slot) rec->slots[index] = na;
  osl_mutex_unlock(rec->ctl_lock);
  s->index = index;
  s->flags = SL_F_HEADER | SL_F_SHARED;
  s->level = static_cast<int32_t>(rec->level);
  s->peer_level = static_cast<int32_t>(rec->peer_level);
  s->state = SL_ST_ACCEPTED;
  if (!free_slot || make_cond(s) != 0 || own_buffers(na, rec->rbuf->size, true) != 0) {
    s->mux = nullptr;
    sl_mux_recv_done(&own);
    osl_mutex_lock(rec->ctl_lock);
    --rec->refs;
    osl_mutex_unlock(rec->ctl_lock);
    return sl_fail(lctl, s, SL_MUX_E_SETUP, SL_ST_BROKEN);
  }
  if (h.type != 10 || h.length <= SL_HDR_LEN) {
    sl_mux_recv_done(&own);
    return sl_fail(lctl, s, ASF_E_PROTOCOL, SL_ST_BROKEN);
  }
  // Puts the queued request's header at the head again, because take_body gets the body's length
  // from it.
  rec->recv.hdr = h;
  if (take_body(&own, s, req, req_len, ms) != 0) {
    asf_set_status(lctl, own.status, own.os_error);
    return -1;
  }
  if (peer) *peer = peer_copy(rec->peer);
  s->state = SL_ST_REQUEST_READ;
  return 0;
}

int sl_mux_recv_data(asf_ctl* ctl, sl_session* s, asf_buf** out) {
  asf_assoc* a = ctl->assoc;
  sl_mux_record* rec = s->mux;
  asf_buf* own = a->bufs[ASF_SLOT_RECV];
  if (own == nullptr) return sl_fail(ctl, s, -25567, SL_ST_BROKEN);
  if (take_header(ctl, s, false) != 0) return -1;
  sl_hdr* h = &rec->recv.hdr;
  if (fill(ctl, rec, ctl->timeout) != 0) return read_failed(ctl, s);
  // Limited by the message, the bytes at hand and the session's own buffer. With length 106 and 40
  // bytes buffered, k is 40 and the length becomes 66; after 60 more it is 6 and the message is
  // finished.
  int32_t k = std::min({h->length - SL_HDR_LEN, rec->rbuf->len, own->size});
  // Copied, because another session may refill the shared buffer once the turn is given up.
  std::memcpy(own->base, rec->rbuf->pos, static_cast<std::size_t>(k));
  rec->rbuf->pos += k;
  rec->rbuf->len -= k;
  h->length -= k;
  // While part of the message is left, this session keeps both the header and the turn, so its
  // next call continues with the same body.
  if (h->length < 7) {
    *h = sl_hdr{};
    sl_mux_recv_done(ctl);
  }
  s->desc = {own->base, k, -1, own->base, own->size, a->header_room};
  *out = &s->desc;
  return 0;
}

int sl_mux_release(asf_ctl* ctl, sl_session* s, uint32_t close_flags) {
  sl_mux_record* rec = s->mux;
  osl_mutex_lock(rec->ctl_lock);
  // Counted under ctl_lock, so just one of several leaving sessions sees zero and closes the
  // transport.
  int32_t left = --rec->refs;
  bool aborted = rec->slot_state[s->index] == SL_SLOT_ABORTED;
  rec->slots[s->index] = nullptr;
  rec->slot_state[s->index] = SL_SLOT_IDLE;
  osl_mutex_unlock(rec->ctl_lock);
  int r = 0;
  if (left <= 0) {
    if (ctl->assoc->transport) r = asf_transport_close(ctl, close_flags);
    s->mux = nullptr;
    sl_mux_destroy(rec);
  } else {
    // Has to come before s->mux is cleared, because the record is looked up through it.
    if (!aborted) sl_mux_recv_done(ctl);
    leave_transport(ctl);
    s->mux = nullptr;
  }
  if (s->recv_cond) osl_cond_destroy(s->recv_cond);
  s->recv_cond = nullptr;
  return r;
}
