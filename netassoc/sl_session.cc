// The session layer on a transport of its own: the 6-byte header, the
// connection request and response in fragments, data, interrupt and release.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

#include "messages/message_numbers.h"
#include "netassoc/asf_layer.h"
#include "netassoc/csm.h"

namespace {

// Runs a session from opening or listening to release, tracking its progress in the session's
// state, which most calls check first. A client sends its request and reads the response; a server
// reads the request and answers with sl_send; after that both exchange data. The 6-byte header is
// used when the negotiated level is 60 or more, and peers without it are recognised from their
// first bytes. A session with a mux record sends under the record's send turn and leaves its
// receiving to the shared-transport code. A session of its own parses headers from its receive
// buffer.
constexpr int32_t kNoLimit = -1;
constexpr int32_t kLastReadMs = 1000;
constexpr char kTextCommand[] = "ruduvod";
// The word an older server puts in front of an accepting response.
constexpr int32_t kOlderPrefix = 15;

std::atomic<int32_t> accept_read_ms{180000};

void put_send_back(asf_assoc* a, asf_buf* buf) {
  // The buffer goes back just when the slot is empty, so one that was put there in the meantime is
  // not replaced.
  if (a->bufs[ASF_SLOT_SEND] == nullptr && buf != nullptr) asf_buf_put(a, ASF_BUF_SEND, buf);
}

// Lowers the send buffer's header room: data messages travel without header.
void drop_header_room(asf_assoc* a) {
  a->header_room = 0;
  asf_buf* b = a->bufs[ASF_SLOT_SEND];
  if (b != nullptr) {
    // With the offset at zero, the position returns to the base and the whole size becomes usable
    // for data.
    b->header_offset = 0;
    b->pos = b->base;
    b->len = b->size;
  }
}

// Makes sure the receive slot's buffer holds bytes, receiving when empty.
int fill(asf_ctl* ctl, asf_buf** out, int32_t ms) {
  asf_assoc* a = ctl->assoc;
  asf_buf* buf = a->bufs[ASF_SLOT_RECV];
  if (buf == nullptr) {
    ctl->status = MSG_NO_SEND_BUFFER;
    return -1;
  }
  // Bytes still buffered are returned at once, without touching the transport. The caller's
  // time-out is replaced for the receive alone.
  if (buf->len <= 0) {
    int32_t saved = ctl->timeout;
    ctl->timeout = ms;
    int r = asf_transport_recv(ctl, &buf);
    ctl->timeout = saved;
    if (r != 0) return -1;
  }
  *out = buf;
  return 0;
}

// What is left of a wait that ends at end (ms of the layer's clock; -1 none).
int32_t left_of(int64_t end) {
  if (end < 0) return kNoLimit;
  int64_t left = end - pw_clock()->now_ms();
  // A passed end gives 0, not a negative number, because a negative time-out means no limit.
  return left > 0 ? static_cast<int32_t>(std::min<int64_t>(left, INT32_MAX)) : 0;
}

// Turns a duration into a fixed end, so that repeated waits share one limit: 5000 ms asked for at
// clock 20000 ends at 25000, and at 23000 left_of gives 2000.
int64_t end_of(int32_t ms) { return ms < 0 ? -1 : pw_clock()->now_ms() + ms; }

// Copies n bytes of the incoming stream into dst, by the end time.
int pull(asf_ctl* ctl, unsigned char* dst, int32_t n, int64_t end) {
  while (n > 0) {
    asf_buf* buf = nullptr;
    if (fill(ctl, &buf, left_of(end)) != 0) return -1;
    // Takes no more than is still needed; bytes of a following message stay in the buffer for the
    // next reader.
    int32_t k = std::min(n, buf->len);
    std::memcpy(dst, buf->pos, static_cast<std::size_t>(k));
    buf->pos += k;
    buf->len -= k;
    dst += k;
    n -= k;
  }
  return 0;
}

// Reads a complete header, resuming across received buffers.
int pull_header(asf_ctl* ctl, sl_hdr* h, int64_t end) {
  // The loop goes by taken rather than by the parser's result, since an incomplete parse has still
  // consumed and kept its bytes.
  while (h->taken < SL_HDR_LEN) {
    asf_buf* buf = nullptr;
    if (fill(ctl, &buf, left_of(end)) != 0) return -1;
    asf_cursor c{buf->pos, buf->len};
    sl_hdr_parse(&c, h);
    buf->pos = c.pos;
    buf->len = c.len;
  }
  return 0;
}

}  // namespace

int sl_fail(asf_ctl* ctl, sl_session* s, int32_t status, int32_t state) {
  ctl->status = status;
  // A negative state leaves the session's state alone, for errors that should not end it.
  if (s && state >= 0) s->state = state;
  return -1;
}

// Streams head and body through the send buffer, one buffer-full at a time;
// on a shared transport under the send turn.
int sl_push(asf_ctl* ctl, const unsigned char* head, int32_t head_len, const unsigned char* body,
            int32_t body_len) {
  sl_session* s = sl_get(ctl->assoc);
  // A session without a record has the transport to itself and needs no turn.
  if (s == nullptr || s->mux == nullptr) return sl_push_one(ctl, head, head_len, body, body_len);
  // The turn covers the whole message, so its buffers cannot be mixed with those of another
  // session.
  if (sl_mux_send_lock(ctl) != 0) return -1;
  int r = sl_push_one(ctl, head, head_len, body, body_len);
  // A failed unlock would overwrite the status, so the error of the send is put back afterwards.
  int32_t st = ctl->status;
  if (sl_mux_send_unlock(ctl) != 0 && r == 0) return -1;
  if (r != 0) ctl->status = st;
  return r;
}

int sl_push_one(asf_ctl* ctl, const unsigned char* head, int32_t head_len,
                const unsigned char* body, int32_t body_len) {
  asf_assoc* a = ctl->assoc;
  int32_t total = head_len + body_len;
  int32_t done = 0;
  int32_t saved = ctl->timeout;
  // The message is sent without a time limit; the caller's time-out is restored on each way out.
  ctl->timeout = kNoLimit;
  while (done < total) {
    asf_buf* buf = nullptr;
    if (asf_buf_take(a, ASF_BUF_SEND, &buf) != 0) {
      ctl->timeout = saved;
      ctl->status = MSG_NO_SEND_BUFFER;
      return -1;
    }
    int32_t n = std::min(buf->size, total - done);
    // head and body are treated as one run of bytes. With a 2048-byte buffer, a 6-byte head and a
    // 3000-byte body, the first send carries 2048 bytes and the second the remaining 958.
    for (int32_t i = 0; i < n; ++i, ++done)
      buf->base[i] = done < head_len ? head[done] : body[done - head_len];
    // Sending starts at the buffer's base, because the header, if there is one, is already part of
    // head.
    buf->pos = buf->base;
    buf->len = n;
    int r = asf_transport_send(ctl, buf);
    put_send_back(a, buf);
    if (r != 0) {
      ctl->timeout = saved;
      return -1;
    }
  }
  ctl->timeout = saved;
  return 0;
}

namespace {

// Layout: two bytes of length including the header, one of type, one of session, two of buffer
// size, the two-byte values high byte first. hdr_decode must stay its mirror image.
void hdr_bytes(unsigned char* out, int32_t length, int32_t type, int32_t session, int32_t bufsize) {
  bo::put_be16(out, static_cast<uint16_t>(length));
  out[2] = static_cast<unsigned char>(type);
  out[3] = static_cast<unsigned char>(session);
  bo::put_be16(out + 4, static_cast<uint16_t>(bufsize));
}

void hdr_decode(sl_hdr* h) {
  h->length = bo::get_be16(h->raw);
  h->type = h->raw[2];
  h->session = h->raw[3];
  h->bufsize = bo::get_be16(h->raw + 4);
}

// The header's bytes of a headerless text request: the command word's first
// six letters (the request reader checks the whole word).
bool begins_with_command(const unsigned char* raw) {
  // Guards the comparison below, which reads SL_HDR_LEN bytes of the command.
  static_assert(sizeof kTextCommand - 1 >= SL_HDR_LEN);
  return std::memcmp(raw, kTextCommand, SL_HDR_LEN) == 0;
}

// Frees nothing. A record or condition must be released before this call, as sl_open does through
// sl_mux_unjoin.
void clear_session(sl_session* s) {
  std::memset(s, 0, sizeof *s);
  s->desc.kind = -1;
}

// Reads the peer's first message: header and body, or an older peer's bytes.
int read_response(asf_ctl* ctl, sl_session* s, sl_hdr* h, unsigned char** out, int32_t* out_len) {
  asf_buf* buf = nullptr;
  while (h->taken < SL_HDR_LEN) {
    // An SL_MUX_E status is passed on as it is; other failures to receive are reported as a
    // connection that timed out.
    if (fill(ctl, &buf, kNoLimit) != 0)
      return sl_fail(ctl, s, ctl->status == SL_MUX_E ? ctl->status : MSG_CONNECT_TIMED_OUT, SL_ST_BROKEN);
    asf_cursor c{buf->pos, buf->len};
    sl_hdr_parse(&c, h);
    buf->pos = c.pos;
    buf->len = c.len;
    // An older server answers a class-4 request with its prefix word alone.
    if (s->klass == 4 && h->taken >= 2 && h->taken < SL_HDR_LEN &&
        bo::get_be16(h->raw) == kOlderPrefix)
      break;
  }
  unsigned char back[SL_HDR_LEN];
  // The number of bytes at the end of the raw header that really belong to the body of an older
  // response.
  int32_t give_back = 0;
  if (sl_hdr_is_older(h)) {
    bool drop_rest = false;
    sl_hdr_fixup(h, s->klass, &give_back, &drop_rest);
    // The fix-up could not make sense of the bytes: type 0 is neither an acceptance nor a refusal.
    if (h->type == 0) return sl_fail(ctl, s, SL_MUX_E, SL_ST_BROKEN);
    // For two bytes given back out of six taken, this copies raw bytes 4 and 5.
    std::memcpy(back, h->raw + h->taken - give_back, static_cast<std::size_t>(give_back));
    if (drop_rest) {
      buf->pos += buf->len;
      buf->len = 0;
    }
    // The response is what the peer's buffer held.
    h->length = give_back + buf->len + SL_HDR_LEN;
  }
  if (h->length < SL_HDR_LEN || h->length > SL_MAX_MESSAGE)
    return sl_fail(ctl, s, SL_MUX_E, SL_ST_BROKEN);
  if (h->type != 2 && h->type != 3 && h->type != SL_OLDER_ACCEPT && h->type != SL_OLDER_REFUSE)
    return sl_fail(ctl, s, SL_MUX_E, SL_ST_BROKEN);
  // Without the top bit in its session byte the peer does not multiplex, so data will carry no
  // headers. The older forms arrive here with session 0 and lose both flags too.
  if (!(h->session & 0x80)) s->flags &= ~(SL_F_HEADER | SL_F_SHARED);
  s->peer_level = h->session & 0x7f;
  // The lower of the two levels applies: with 63 here and 61 from the peer, the session runs at
  // 61.
  if (s->peer_level < s->level) s->level = s->peer_level;
  int32_t n = h->length - SL_HDR_LEN;
  auto* body =
      static_cast<unsigned char*>(osl_alloc(OSL_POOL_ASSOC, static_cast<std::size_t>(n + 1)));
  if (body == nullptr) return sl_fail(ctl, s, ASF_E_NOMEM, SL_ST_BROKEN);
  // The bytes given back come first and the rest is read after them. In the older class-2 form, 4
  // given back and 10 still buffered make a length of 20 and a body of 14.
  std::memcpy(body, back, static_cast<std::size_t>(give_back));
  if (pull(ctl, body + give_back, n - give_back, -1) != 0) {
    osl_free(OSL_POOL_ASSOC, body);
    return sl_fail(ctl, s, MSG_CONNECT_TIMED_OUT, SL_ST_BROKEN);
  }
  *out = body;
  *out_len = n;
  return 0;
}

}  // namespace

// Applies to accepts that start afterwards, since sl_accept_begin and sl_accept load the value
// when they need it.
void asf_accept_read_ms_set(int32_t ms) { accept_read_ms = ms; }

// Writes the header into the room in front of the data, without moving the data. 100 bytes at base
// + 6 become 106 bytes at base. Fails when fewer than 6 bytes are free there.
int sl_hdr_build(asf_buf* buf, int32_t length, int32_t type, int32_t session, int32_t bufsize) {
  if (buf == nullptr || buf->pos - buf->base < SL_HDR_LEN) return -1;
  buf->pos -= SL_HDR_LEN;
  buf->len += SL_HDR_LEN;
  hdr_bytes(buf->pos, length, type, session, bufsize);
  return 0;
}

// Collects a header that may arrive in pieces. On -1 the bytes so far are kept in h->raw and
// counted in taken, so the next call goes on from there. The decoded fields are set when all 6
// bytes are in.
int sl_hdr_parse(asf_cursor* buf, sl_hdr* h) {
  if (buf == nullptr || h == nullptr) return -1;
  // The copy in one step applies just to a fresh header; a partly filled one is completed byte by
  // byte below.
  if (h->taken == 0 && buf->len >= SL_HDR_LEN) {
    std::memcpy(h->raw, buf->pos, SL_HDR_LEN);
    buf->pos += SL_HDR_LEN;
    buf->len -= SL_HDR_LEN;
    h->taken = SL_HDR_LEN;
  }
  while (h->taken < SL_HDR_LEN && buf->len > 0) {
    h->raw[h->taken++] = *buf->pos++;
    --buf->len;
  }
  if (h->taken < SL_HDR_LEN) return -1;
  hdr_decode(h);
  return 0;
}

// A normal response here has a length of at least 16. Smaller values include the older prefix word
// 15 read as a length.
bool sl_hdr_is_older(const sl_hdr* h) { return h->taken < SL_HDR_LEN || h->length < 16; }

// Reinterprets a header's bytes as an older server's response and sets the type to accept, refuse
// or 0. The caller has to check h->type as well, because 0 is returned even when the type stays 0.
int sl_hdr_fixup(sl_hdr* h, int32_t klass, int32_t* give_back, bool* drop_rest) {
  *give_back = 0;
  *drop_rest = false;
  // The prefix word is known after two bytes, which is all that a class-4 acceptance may consist
  // of.
  int32_t first = h->taken >= 2 ? bo::get_be16(h->raw) : -1;
  bool short_class4 = h->taken >= 2 && first == kOlderPrefix && klass == 4;
  if (h->taken < SL_HDR_LEN && !short_class4) return -1;
  int32_t type = 0;
  if (klass == 1 || klass == 2 || klass == 4) {
    if (first != kOlderPrefix) {
      type = SL_OLDER_REFUSE;
    } else if (klass == 1) {
      // Class 1 needs the prefix twice. Raw bytes 0, 15, 0, 15, x, y are an acceptance whose body
      // begins with x, y; with another value in byte 3 it is a refusal.
      type = h->raw[3] == kOlderPrefix ? SL_OLDER_ACCEPT : SL_OLDER_REFUSE;
    } else {
      type = SL_OLDER_ACCEPT;
    }
  }
  if (type == SL_OLDER_ACCEPT) {
    // Two prefix words for class 1, one for class 2; class 4 gets only one.
    if (klass == 1) *give_back = 2;
    // For class 2 the bytes 0, 15, a, b, c, d hold one prefix word, and the last four begin the
    // body.
    if (klass == 2) *give_back = 4;
    if (klass == 4) *drop_rest = true;
  } else if (type == SL_OLDER_REFUSE) {
    *give_back = first == kOlderPrefix ? 4 : 6;
  }
  // More bytes to give back than were taken cannot be right, so the response counts as unknown.
  if (*give_back > h->taken) type = 0;
  h->type = type;
  h->session = 0;
  h->bufsize = 0;
  return 0;
}

// The size check keeps other protocol data in proto2 from being used as a session. Callers must
// expect null.
sl_session* sl_get(asf_assoc* a) {
  if (!asf_assoc_valid(a) || a->proto2 == nullptr || a->proto2_size < sizeof(sl_session))
    return nullptr;
  return static_cast<sl_session*>(a->proto2);
}

// Opens a client session, first on the transport of share if one is given, otherwise on a new one.
// On a refusal *resp still holds the server's answer although the result is -1, so the caller has
// to free it in that case too.
int sl_open(asf_ctl* ctl, int32_t form, int32_t klass, asf_server_entry* target, int32_t level,
            const unsigned char* msg, int32_t len, unsigned char** resp, int32_t* resp_len,
            asf_assoc* share) {
  asf_assoc* a = ctl->assoc;
  sl_session* s = sl_get(a);
  if (s == nullptr) return sl_fail(ctl, nullptr, ASF_E_BADASSOC, -1);
  clear_session(s);
  s->klass = klass;
  // A join that finds no record or slot returns 1 and falls through to an ordinary open.
  if (share != nullptr && sl_mux_join(ctl, s, share) == 0) {
    int32_t type = 0;
    if (sl_mux_open_join(ctl, s, msg, len, resp, resp_len, &type) != 0) return -1;
    if (type == 11) {
      s->state = SL_ST_DATA;
      return 0;
    }
    // The server took no further session: a transport of its own.
    osl_free(OSL_POOL_ASSOC, *resp);
    *resp = nullptr;
    sl_mux_unjoin(ctl, s);
    ctl->status = 0;
    clear_session(s);
  }
  // Stops after a join that failed with an error, which has set the status. It also means that the
  // status must be 0 when the caller comes in.
  if (ctl->status != 0) return -1;
  s->state = SL_ST_OPENING;
  s->form = form;
  s->klass = klass;
  // Levels below 60 become 0, which sends the request without a header.
  s->level = level >= 60 ? level : 0;
  int32_t session_byte = level & 0x7f;
  if (target->options.mux) {
    s->flags = SL_F_HEADER | SL_F_SHARED;
    session_byte |= 0x80;
  }
  if (asf_transport_open(ctl, target) != 0) return -1;
  s->flags |= SL_F_CLIENT;

  s->state = SL_ST_REQUESTING;
  unsigned char head[10];
  int32_t head_len = 0;
  if (s->level >= 60) {
    unsigned char h[SL_HDR_LEN];
    hdr_bytes(h, len + SL_HDR_LEN, 1, session_byte, 0);
    // The text form sends "sq" and then the 6 header bytes as 8 encoded characters, 10 bytes in
    // all.
    if (form == SL_FORM_TEXT) {
      head[0] = 's';
      head[1] = 'q';
      asf_b64_encode(h, reinterpret_cast<char*>(head + 2), SL_HDR_LEN);
      head_len = 10;
    } else {
      std::memcpy(head, h, SL_HDR_LEN);
      head_len = SL_HDR_LEN;
    }
  }
  if (!(s->flags & SL_F_HEADER)) drop_header_room(a);
  if (sl_push(ctl, head, head_len, msg, len) != 0) return sl_fail(ctl, s, ctl->status, SL_ST_BROKEN);

  s->state = SL_ST_AWAITING_RESPONSE;
  sl_hdr h{};
  int32_t n = 0;
  unsigned char* body = nullptr;
  if (read_response(ctl, s, &h, &body, &n) != 0) return -1;
  *resp = body;
  *resp_len = n;
  if (h.type == 3 || h.type == SL_OLDER_REFUSE) {
    s->state = SL_ST_REFUSED;
    asf_transport_close(ctl, ASF_CLOSE_ABORT);
    // Set after the close, so that the refusal is what the caller sees whatever the close reports.
    ctl->status = ASF_REFUSED;
    return -1;
  }
  // Sharing waits for the response, because read_response withdraws SL_F_SHARED when the peer does
  // not multiplex.
  if ((s->flags & SL_F_SHARED) && sl_mux_share(ctl, s, nullptr) != 0) return -1;
  s->state = SL_ST_DATA;
  return 0;
}

int sl_listen(asf_ctl* ctl, asf_server_entry* entry, int32_t level) {
  sl_session* s = sl_get(ctl->assoc);
  if (s == nullptr) return sl_fail(ctl, nullptr, ASF_E_BADASSOC, -1);
  clear_session(s);
  s->state = SL_ST_LISTENING;
  s->level = level;
  s->flags = SL_F_HEADER;
  const char* bar = std::strrchr(entry->address.text ? entry->address.text : "", '|');
  // An address whose last part is "sqlmux" opens no transport; it just adds a queue entry, which
  // sl_release takes out again.
  if (bar && std::strcmp(bar + 1, "sqlmux") == 0) {
    // Further sessions of shared transports come to this listener.
    int32_t st = sl_mux_listener_add(ctl->assoc);
    if (st != 0) return sl_fail(ctl, s, st, SL_ST_BROKEN);
    s->flags |= SL_F_SHARED;
    return 0;
  }
  if (asf_transport_listen(ctl, 0, entry) != 0) {
    s->state = SL_ST_BROKEN;
    return -1;
  }
  return 0;
}

// Does the part of an accept that needs the listener. A "sqlmux" listener also reads the request
// here and sets *req; otherwise *req stays null and sl_accept_request must follow.
int sl_accept_begin(asf_ctl* ctl, asf_assoc* na, unsigned char** req, int32_t* req_len,
                    asf_peer_addr** peer) {
  sl_session* ls = sl_get(ctl->assoc);
  sl_session* s = sl_get(na);
  if (ls == nullptr || s == nullptr) return sl_fail(ctl, nullptr, ASF_E_BADASSOC, -1);
  *s = *ls;
  s->state = SL_ST_ACCEPTING;
  // The session started as a copy of the listener's. Its parse state, record, condition and peer
  // have to be its own, so they are reset.
  s->rhdr = sl_hdr{};
  s->mux = nullptr;
  s->recv_cond = nullptr;
  s->accept_peer = nullptr;
  *req = nullptr;
  if (ls->flags & SL_F_SHARED)
    return sl_mux_accept_join(ctl, na, s, req, req_len, peer, accept_read_ms.load());
  if (asf_transport_accept(ctl, na, peer) != 0) return -1;
  s->state = SL_ST_ACCEPTED;
  // Kept because sl_accept_request works with the new association alone and still has to negotiate
  // the level.
  s->listener_level = ls->level;
  return 0;
}

// Reads the request in one of its three forms: binary header, encoded header or headerless text.
// It then settles level and flags. Success requires the state SL_ST_ACCEPTED and leaves
// SL_ST_REQUEST_READ, which sl_send expects.
int sl_accept_request(asf_ctl* own, unsigned char** req, int32_t* req_len,
                      const asf_peer_addr* peer, int32_t ms) {
  asf_assoc* na = own->assoc;
  sl_session* s = sl_get(na);
  if (s == nullptr || s->state != SL_ST_ACCEPTED) return sl_fail(own, s, ASF_E_BADASSOC, -1);
  auto failed = [&](int32_t status) {
    own->status = status;
    s->state = SL_ST_BROKEN;
    return -1;
  };
  // The whole request within ms, however its bytes come.
  int64_t end = end_of(ms);
  sl_hdr h{};
  if (pull_header(own, &h, end) != 0)
    return failed(own->status == ASF_WOULDBLOCK ? MSG_CONNECT_TIMED_OUT : own->status);
  unsigned char* body = nullptr;
  int32_t n = 0;
  // A text request shows itself by a length out of range: 's' and 'q' read as a two-byte length
  // give 29553.
  if (h.length > SL_MAX_MESSAGE) {
    if (h.raw[0] == 's' && h.raw[1] == 'q') {
      // "sq" and the header in 8 transfer-codec characters.
      char text[9];
      // Four of the eight encoded characters were already taken in with the raw header, so just
      // four more are read.
      std::memcpy(text, h.raw + 2, 4);
      if (pull(own, reinterpret_cast<unsigned char*>(text + 4), 4, end) != 0)
        return failed(MSG_CONNECT_TIMED_OUT);
      text[8] = '\0';
      sl_hdr d{};
      if (asf_b64_decode(text, d.raw, 8) != SL_HDR_LEN) return failed(ASF_E_PROTOCOL);
      d.taken = SL_HDR_LEN;
      hdr_decode(&d);
      h = d;
    } else if (begins_with_command(h.raw)) {
      // A headerless text request: what this buffer holds.
      asf_buf* buf = na->bufs[ASF_SLOT_RECV];
      // This form has no length, so the request is taken to be what has been received so far. The
      // pull below asks for exactly the bytes already in the buffer.
      int32_t rest = buf ? buf->len : 0;
      body = static_cast<unsigned char*>(
          osl_alloc(OSL_POOL_ASSOC, static_cast<std::size_t>(SL_HDR_LEN + rest + 1)));
      if (body == nullptr) return failed(ASF_E_NOMEM);
      std::memcpy(body, h.raw, SL_HDR_LEN);
      pull(own, body + SL_HDR_LEN, rest, end);
      n = SL_HDR_LEN + rest;
      h.type = 1;
      h.session = 0;
      // A header is made up to pass the checks below. Its session byte of 0 later gives level 0
      // and no flags.
      h.length = n + SL_HDR_LEN;
    } else {
      return failed(ASF_E_PROTOCOL);
    }
  }
  if (h.type != 1 || h.length < 7 || h.length > SL_MAX_MESSAGE) {
    osl_free(OSL_POOL_ASSOC, body);
    return failed(ASF_E_PROTOCOL);
  }
  int32_t peer_level = h.session & 0x7f;
  s->peer_level = peer_level;
  // The lower level wins and anything under 60 becomes 0: peer 66 with listener 63 gives 63, peer
  // 50 gives 0. Level 0 makes sl_send answer in the older form.
  s->level = std::min(peer_level, s->listener_level);
  if (s->level < 60) s->level = 0;
  // A client that multiplexes shares the transport when this side has a
  // "sqlmux" listener for its further sessions.
  s->flags = (h.session & 0x80) && sl_mux_has_listener() ? SL_F_HEADER | SL_F_SHARED : 0;
  // The headerless form has its body already; the other two still have to read theirs within the
  // same end time.
  if (body == nullptr) {
    n = h.length - SL_HDR_LEN;
    body = static_cast<unsigned char*>(osl_alloc(OSL_POOL_ASSOC, static_cast<std::size_t>(n + 1)));
    if (body == nullptr) return failed(ASF_E_NOMEM);
    if (pull(own, body, n, end) != 0) {
      osl_free(OSL_POOL_ASSOC, body);
      return failed(MSG_CONNECT_TIMED_OUT);
    }
  }
  // The extra byte allocated in each form is used here, so text can be read as a string. n does
  // not count it.
  body[n] = '\0';
  if ((s->flags & SL_F_SHARED) && sl_mux_share(own, s, peer) != 0) {
    osl_free(OSL_POOL_ASSOC, body);
    return failed(own->status);
  }
  *req = body;
  *req_len = n;
  s->state = SL_ST_REQUEST_READ;
  return 0;
}

int sl_accept(asf_ctl* ctl, asf_assoc* na, unsigned char** req, int32_t* req_len,
              asf_peer_addr** peer) {
  if (sl_accept_begin(ctl, na, req, req_len, peer) != 0) return -1;
  // A "sqlmux" listener has delivered the request already, so there is nothing left to read.
  if (*req != nullptr) return 0;
  // The request is read on the new association's behalf, so a copy of the control block is used
  // and its error is copied back.
  asf_ctl own = *ctl;
  own.assoc = na;
  if (sl_accept_request(&own, req, req_len, peer ? *peer : nullptr, accept_read_ms.load()) == 0)
    return 0;
  asf_set_status(ctl, own.status, own.os_error);
  return -1;
}

int32_t sl_accept_read_ms() { return accept_read_ms.load(); }

// Sends the server's answer, an acceptance when last is 0 and a refusal otherwise. The state must
// be SL_ST_REQUEST_READ, so one request cannot be answered twice.
int sl_send(asf_ctl* ctl, int32_t type, int32_t last, const unsigned char* msg, int32_t len) {
  asf_assoc* a = ctl->assoc;
  sl_session* s = sl_get(a);
  if (s == nullptr) return sl_fail(ctl, nullptr, ASF_E_BADASSOC, -1);
  if (s->state != SL_ST_REQUEST_READ) return sl_fail(ctl, nullptr, ASF_E_STATE, -1);
  unsigned char head[SL_HDR_LEN + 4];
  int32_t head_len = 0;
  if (s->level < 60) {
    if (!last) {
      // Two prefix words for type 1, one for the others; sl_hdr_fixup looks for the same pair with
      // class 1. A refusal at this level goes out without a prefix.
      for (int i = 0; i < (type == 1 ? 2 : 1); ++i) bo::put_be16(head + 2 * i, 15);
      head_len = type == 1 ? 4 : 2;
    }
  } else {
    int32_t sb = s->level | ((s->flags & SL_F_HEADER) ? 0x80 : 0);
    asf_buf* sbuf = a->bufs[ASF_SLOT_SEND];
    int32_t type_byte = last ? 3 : 2;
    // A joined session answers with types 11 and 12 and names its slot in the session byte, so
    // slot 5 gives 0x85. The client finds the waiting session by it.
    if (s->index > 0) {
      type_byte = last ? 12 : 11;
      sb = s->index | 0x80;
    }
    hdr_bytes(head, len + SL_HDR_LEN, type_byte, sb, sbuf ? sbuf->size : 0);
    head_len = SL_HDR_LEN;
  }
  if (!(s->flags & SL_F_HEADER)) drop_header_room(a);
  s->state = SL_ST_RESPONDING;
  if (sl_push(ctl, head, head_len, msg, len) != 0) return sl_fail(ctl, s, ctl->status, SL_ST_BROKEN);
  if (!last) {
    s->state = SL_ST_DATA;
    return 0;
  }
  // A joined session does not wait for the client to read, since the stream belongs to the other
  // sessions as well.
  if (s->index > 0) {
    s->state = SL_ST_REFUSED;
    return 0;
  }
  // Give the client the time to read the refusal before the session ends.
  s->state = SL_ST_REFUSED;
  asf_buf* buf = nullptr;
  // Waits up to a second for bytes or the end of the transport. The outcome does not matter, so
  // status and system error are cleared after it.
  fill(ctl, &buf, kLastReadMs);
  ctl->status = 0;
  ctl->os_error = 0;
  s->state = SL_ST_BROKEN;
  return 0;
}

// Sends one buffer as a data message. With headers in use the buffer needs 6 free bytes in front
// of its data, or the call fails without changing the session's state.
int sl_send_data(asf_ctl* ctl, asf_buf* buf) {
  asf_assoc* a = ctl->assoc;
  sl_session* s = sl_get(a);
  if (s == nullptr) return sl_fail(ctl, nullptr, ASF_E_BADASSOC, -1);
  if (s->state != SL_ST_DATA) return sl_fail(ctl, nullptr, ASF_E_STATE, -1);
  if ((s->flags & SL_F_HEADER) && sl_hdr_build(buf, buf->len + SL_HDR_LEN, 6, s->index, 0) != 0)
    return sl_fail(ctl, s, SL_MUX_E, -1);
  // Taken out of its slot while it is being sent. It goes back afterwards unless it is the
  // caller's own buffer or the slot has been filled again.
  if (a->bufs[ASF_SLOT_SEND] == buf) a->bufs[ASF_SLOT_SEND] = nullptr;
  if (s->mux && sl_mux_send_lock(ctl) != 0) {
    put_send_back(a, buf);
    s->state = SL_ST_BROKEN;
    return -1;
  }
  // Through the module when one wraps the association's data.
  int r = csm_wraps_sends(ctl) ? csm_send(ctl, buf) : asf_transport_send(ctl, buf);
  if (s->mux) {
    // The status of the send itself is kept unless the unlock fails, in which case the unlock's
    // status stands.
    int32_t st = ctl->status;
    if (sl_mux_send_unlock(ctl) != 0) r = -1;
    else ctl->status = st;
  }
  if (buf->kind != ASF_CALLER_BUF) put_send_back(a, buf);
  // A would-block leaves the session usable; other failures end it.
  if (r != 0 && ctl->status != ASF_WOULDBLOCK) s->state = SL_ST_BROKEN;
  return r;
}

// Sends the caller's bytes without copying them into the send buffer. Returns 1 when that is not
// possible, for instance when headers, a shared transport or a wrapping module are in use. The
// caller then has to take the ordinary way.
int sl_send_unframed(asf_ctl* ctl, const unsigned char* data, int32_t len) {
  asf_assoc* a = ctl->assoc;
  if (!asf_assoc_valid(a) || a->body == nullptr || a->body->state != ASF_ST_ESTABLISHED) return 1;
  const asf_proto_state* ps = asf_ap_state(a);
  sl_session* s = sl_get(a);
  if (ps == nullptr || ps->state != ASF_AP_ST_DATA || ps->peer_level == -1 || s == nullptr ||
      s->state != SL_ST_DATA || (s->flags & SL_F_HEADER) || s->mux || csm_wraps_sends(ctl))
    return 1;
  auto* bytes = const_cast<unsigned char*>(data);
  // A temporary buffer around the caller's memory; ASF_CALLER_BUF marks that the memory belongs to
  // the caller.
  asf_buf whole{bytes, len, ASF_CALLER_BUF, bytes, len, 0};
  ctl->status = 0;
  int r = asf_transport_send(ctl, &whole);
  if (r != 0 && ctl->status != ASF_WOULDBLOCK) s->state = SL_ST_BROKEN;
  return r == 0 ? 0 : -1;
}

// Returns a view of received data in s->desc, which the next call overwrites. On a transport of
// its own the view points into the receive buffer, so the data must be used before the next
// receive.
int sl_recv(asf_ctl* ctl, asf_buf** out) {
  asf_assoc* a = ctl->assoc;
  sl_session* s = sl_get(a);
  if (s == nullptr) return sl_fail(ctl, nullptr, ASF_E_BADASSOC, -1);
  if (s->state != SL_ST_DATA) return sl_fail(ctl, nullptr, ASF_E_STATE, -1);
  *out = nullptr;
  // A wrapping module comes first, even on a shared transport, because what arrives has to be
  // unwrapped before it is data.
  if (csm_unwraps_recvs(ctl)) {
    if (csm_recv(ctl, out) == 0) return 0;
    if (ctl->status != ASF_WOULDBLOCK) s->state = SL_ST_BROKEN;
    return -1;
  }
  if (s->mux) return sl_mux_recv_data(ctl, s, out);
  for (;;) {
    asf_buf* buf = nullptr;
    if (fill(ctl, &buf, ctl->timeout) != 0) {
      if (ctl->status != ASF_WOULDBLOCK) s->state = SL_ST_BROKEN;
      return -1;
    }
    if (!(s->flags & SL_F_HEADER)) {
      s->desc = {buf->pos, buf->len, -1, buf->base, buf->size, a->header_room};
      // Without headers, everything received is handed out at once, and the buffer is marked as
      // empty for the next receive.
      buf->pos = buf->base;
      buf->len = 0;
      *out = &s->desc;
      return 0;
    }
    // The header is kept in the session between calls. One cut off by the end of a buffer, or by a
    // time-out, is completed later.
    if (s->rhdr.taken < SL_HDR_LEN) {
      asf_cursor c{buf->pos, buf->len};
      sl_hdr_parse(&c, &s->rhdr);
      buf->pos = c.pos;
      buf->len = c.len;
      if (s->rhdr.taken < SL_HDR_LEN) continue;
      if (s->rhdr.length < 7) return sl_fail(ctl, s, SL_MUX_E, SL_ST_BROKEN);
      if (s->rhdr.type != 6) return sl_fail(ctl, s, ASF_E_PROTOCOL, SL_ST_BROKEN);
      if (s->rhdr.session != s->index) return sl_fail(ctl, s, SL_MUX_E, SL_ST_BROKEN);
    }
    // The header may have ended exactly at the end of the buffer, so more is received rather than
    // returning an empty piece.
    if (buf->len == 0) continue;
    // A message can be returned in pieces. With length 106 and 60 bytes at hand, 60 are returned
    // and the length becomes 46; the next 40 bring it to 6, and the header is cleared for a new
    // message.
    int32_t k = std::min(s->rhdr.length - SL_HDR_LEN, buf->len);
    s->desc = {buf->pos, k, -1, buf->base, buf->size, a->header_room};
    buf->pos += k;
    buf->len -= k;
    s->rhdr.length -= k;
    if (s->rhdr.length < 7) s->rhdr = sl_hdr{};
    *out = &s->desc;
    return 0;
  }
}

// Item 9 returns pointers, not copies: the reference count and the flags are read in place and are
// valid as long as the session and its record. Items 2 and 258 succeed without setting a value.
int sl_info(asf_ctl* ctl, asf_info_params* ip) {
  sl_session* s = sl_get(ctl->assoc);
  if (s == nullptr) return sl_fail(ctl, nullptr, ASF_E_BADASSOC, -1);
  if (ip->item == 2 || ip->item == 258) return 0;
  if (ip->item != 9) return sl_fail(ctl, nullptr, ASF_E_NOTSUPP, -1);
  s->own_refs = 1;
  s->info[0] = s->mux ? &s->mux->refs : &s->own_refs;
  s->info[1] = &s->flags;
  ip->value = s->info;
  return 0;
}

// Sends the urgent byte 'B' from the client side. A joined session returns 0 without sending,
// because the byte could not say which session it is meant for.
int sl_interrupt(asf_ctl* ctl) {
  asf_assoc* a = ctl->assoc;
  sl_session* s = sl_get(a);
  if (s == nullptr || s->state != SL_ST_DATA) return sl_fail(ctl, nullptr, ASF_E_BADASSOC, -1);
  if (s->index != 0) return 0;
  asf_buf* ub = nullptr;
  if (!(s->flags & SL_F_CLIENT) || asf_buf_take(a, ASF_BUF_SEND | ASF_BUF_URGENT, &ub) != 0)
    return sl_fail(ctl, nullptr, ASF_E_NOURGENT, -1);
  ub->pos = ub->base;
  ub->base[0] = 'B';
  ub->len = 1;
  int r = asf_transport_urgent_send(ctl, ub);
  // The one-byte buffer goes back to its slot even after a failed send, so the next interrupt
  // finds it.
  if (a->bufs[ASF_SLOT_USEND] == nullptr) asf_buf_put(a, ASF_BUF_SEND | ASF_BUF_URGENT, ub);
  return r;
}

// Ends a session, in order or with an abort. Without an abort the state must be SL_ST_DATA, and
// the last buffer is sent before anything is closed.
int sl_release(asf_ctl* ctl, uint32_t type, asf_buf* last) {
  sl_session* s = sl_get(ctl->assoc);
  if (s == nullptr) return sl_fail(ctl, nullptr, ASF_E_BADASSOC, -1);
  // A "sqlmux" listener has no transport, so removing its entry is all there is to release.
  if (s->state == SL_ST_LISTENING && (s->flags & SL_F_SHARED)) {
    sl_mux_listener_remove(ctl->assoc);
    s->state = SL_ST_RELEASED;
    return 0;
  }
  // A refused session on its own transport has nothing more to release, and a repeated release
  // succeeds. A joined session that was refused goes on, because it still has a slot and a
  // reference in the record.
  if ((s->state == SL_ST_REFUSED && s->index == 0) || s->state == SL_ST_RELEASED) {
    s->state = SL_ST_RELEASED;
    return 0;
  }
  bool abort = (type & 0xff) == ASF_REQ_ABORT;
  if (!abort) {
    if (s->state != SL_ST_DATA) return sl_fail(ctl, nullptr, ASF_E_BADARG, -1);
    if (last != nullptr) {
      if (sl_send_data(ctl, last) != 0) {
        s->state = SL_ST_BROKEN;
        return -1;
      }
    }
  }
  s->state = SL_ST_RELEASED;
  // The module is ended while the transport is still open, so an orderly close can still use it.
  if (csm_assoc_has_csm(ctl)) {
    if (abort) {
      csm_abort(ctl);
    } else if (csm_close(ctl) != 0) {
      s->state = SL_ST_BROKEN;
      asf_transport_close(ctl, ASF_CLOSE_ABORT);
      return -1;
    }
  }
  asf_release_hook(ctl->assoc);  // its result is not used
  uint32_t how = abort ? static_cast<uint32_t>(ASF_CLOSE_ABORT) : 0u;
  // On a shared transport the session just leaves the record, and the transport is closed when the
  // last one goes.
  if (s->mux) return sl_mux_release(ctl, s, how) == 0 ? 0 : -1;
  asf_transport_close(ctl, how);
  return 0;
}
