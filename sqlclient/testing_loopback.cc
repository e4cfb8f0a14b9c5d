// The in-process loopback association: the request types the client uses,
// over the layer's control block, request block and buffer descriptors.
#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>

#include "sqlclient/sqli_testing.h"

namespace {

// Marks a live block. assoc_of requires it together with ownership by the installed loopback.
enum : uint32_t { LOOPBACK_MAGIC = 0x4C4F4F50 };
// Association states of the loopback.
enum : int32_t { STATE_ESTABLISHED = 1, STATE_RELEASED = 6, STATE_CLOSED = 7 };

// One association and the storage behind the pointers that do_open hands out: buffers, response,
// server entry, server info. Several members point at sibling members, so the object must stay at
// one address; loopback_state keeps it behind a unique_ptr for that reason.
struct loopback_assoc {
  uint32_t magic = LOOPBACK_MAGIC;
  int32_t state = STATE_ESTABLISHED;
  // Belongs to the caller of the open request and may be null. end_assoc writes through it later,
  // so it must outlive the association.
  unsigned char* state_byte = nullptr;
  byte_vector send_area;
  byte_vector recv_area;
  asf_buf send{};
  asf_buf recv{};
  std::string server_name, db_name, address;
  asf_server_entry entry{};
  // A field rather than a temporary because do_info returns the address of this pointer, not the
  // pointer itself.
  asf_server_entry* chosen = &entry;
  std::string message;
  asf_connect_message response_message{};
  asf_connect_response response{};
  asf_connect_data response_data{};
  std::string server_info;
};

// A failure waiting for a request of its type; after is the number of such requests to let through
// first.
struct injected_failure {
  uint32_t type;
  int32_t after;
  int32_t status;
  int32_t os_error;
  std::string message;
};

struct loopback_state {
  loopback_config config;
  std::vector<std::unique_ptr<loopback_assoc>> assocs;
  std::deque<unsigned char> pending;  // bytes the server has sent, not yet received
  std::deque<byte_vector> on_send;    // released one per successful send
  // One entry is used up per send that reaches the buffer checks and passes them: the number of
  // bytes to take before reporting ASF_WOULDBLOCK.
  std::deque<int32_t> partial_sends;
  int32_t recv_would_block = 0;
  std::deque<injected_failure> failures;
  std::vector<loopback_record> records;
  byte_vector sent;
  int32_t recv_count = 0;
  // Not owning. It stays valid until uninstall because ended associations are kept in assocs too.
  loopback_assoc* last_open = nullptr;
  unsigned char last_state_byte = 0;
  std::vector<int> modes;
};

// Null while no loopback is installed. The control functions below dereference it unchecked, so
// loopback_install has to come first.
loopback_state* lb;

// Truncates the message to fit and terminates it; the default empty text also wipes the message of
// an earlier request.
void set_status(asf_ctl* ctl, int32_t status, int32_t os_error = 0, const std::string& msg = "") {
  ctl->status = status;
  ctl->os_error = os_error;
  std::strncpy(ctl->message, msg.c_str(), sizeof ctl->message - 1);
  ctl->message[sizeof ctl->message - 1] = 0;
}

int fail(asf_ctl* ctl, int32_t status, int32_t os_error = 0, const std::string& msg = "") {
  set_status(ctl, status, os_error, msg);
  return -1;
}

// Looks the handle up among the owned associations before reading through it, so a null or foreign
// handle gives nullptr without being dereferenced.
loopback_assoc* assoc_of(asf_ctl* ctl) {
  auto* a = reinterpret_cast<loopback_assoc*>(ctl->assoc);
  for (const auto& owned : lb->assocs)
    if (owned.get() == a && a->magic == LOOPBACK_MAGIC) return a;
  return nullptr;
}

// Makes the send buffer empty again with the header room kept free in front. With size 100 and
// header offset 10, pos is base + 10 and len is 90.
void reset_send(loopback_assoc* a) {
  a->send.pos = a->send.base + a->send.header_offset;
  a->send.len = a->send.size - a->send.header_offset;
}

// Cuts the text to size - 1 bytes so that the cleared last byte ends it; size must be at least 1.
void copy_name(char* dest, size_t size, const std::string& text) {
  std::memset(dest, 0, size);
  std::memcpy(dest, text.data(), std::min(size - 1, text.size()));
}

int do_init(asf_ctl* ctl, asf_req* req, loopback_record& rec) {
  const asf_init_params& p = req->p.init;
  rec.flags = p.flags;
  rec.app_word = p.app_word;
  std::copy(p.numbers, p.numbers + 3, rec.numbers);
  rec.proto_count = p.proto_count;
  ctl->assoc = nullptr;
  return 0;
}

// The list belongs to the caller, who frees it with asf_server_list_free.
int do_server_list(asf_ctl* ctl, asf_req* req, loopback_record& rec) {
  asf_server_list_params& p = req->p.server_list;
  rec.flags = p.flags;
  rec.name_kind = p.name.kind;
  if (p.name.text) rec.name_text = p.name.text;
  // Nonzero flags succeed without producing a list, and p.list stays as the caller set it.
  if (p.flags != 0) return 0;
  auto* list = static_cast<asf_server_list*>(osl_alloc(OSL_POOL_ASSOC, sizeof(asf_server_list)));
  if (!list) return fail(ctl, ASF_E_NOMEM);
  for (const auto& [server, db] : lb->config.candidates) {
    // Candidates beyond the capacity of the fixed entry array are dropped silently.
    if (list->count == ASF_MAX_SERVERS) break;
    asf_server_entry& e = list->entries[list->count++];
    e.server = asf_strdup(OSL_POOL_ASSOC, server.c_str());
    e.database = asf_strdup(OSL_POOL_ASSOC, db.c_str());
    e.address = asf_name_spec{1, asf_strdup(OSL_POOL_ASSOC, lb->config.address.c_str())};
  }
  p.list = list;
  return 0;
}

// Copies the texts into the record, since the request's pointers need not outlive the call. Null
// pointers leave the record's defaults in place, and of the password only its presence is kept.
void record_open(const asf_open_params& p, loopback_record& rec) {
  rec.flags = p.flags;
  rec.name_kind = p.name.kind;
  if (p.name.text) rec.name_text = p.name.text;
  rec.retries = p.retry;
  if (const asf_connect_info* ci = p.connect_info) {
    rec.service = ci->service;
    if (ci->version) rec.version = ci->version;
    if (ci->protocol) rec.protocol = ci->protocol;
    if (ci->identity.user) rec.user = ci->identity.user;
    rec.password_given = ci->identity.password != nullptr;
  }
  // The options are read as asf_login_args, so a caller that gives a positive count must pass that
  // type.
  if (p.option_count > 0 && p.options) {
    const asf_login_args& la = *static_cast<const asf_login_args*>(p.options);
    rec.login_kind = la.kind;
    rec.login_flags = static_cast<int32_t>(la.flags);
    if (la.server) rec.login_server = la.server;
    if (la.database) rec.login_database = la.database;
  }
}

// Builds the association from the current configuration and fills the response before looking at
// open_status. A configured failure therefore still leaves a registered association and a readable
// response in the request, unlike an injected failure, which never gets here.
int do_open(asf_ctl* ctl, asf_req* req, loopback_record& rec) {
  asf_open_params& p = req->p.open;
  record_open(p, rec);
  if (p.state) p.state[0] = 1;
  const loopback_config& c = lb->config;
  auto a = std::make_unique<loopback_assoc>();
  a->state_byte = p.state;
  // The size is at least 1 and the header room at most size - 1, so one data byte always fits. A
  // buffer_size of 0 gives size 1 and header room 0.
  int32_t size = std::max<int32_t>(c.buffer_size, 1);
  a->send_area.assign(static_cast<size_t>(size), 0);
  a->recv_area.assign(static_cast<size_t>(size), 0);
  a->send = asf_buf{nullptr, 0, -1, a->send_area.data(), size, std::min(c.header_room, size - 1)};
  a->recv = asf_buf{nullptr, 0, -1, a->recv_area.data(), size, 0};
  reset_send(a.get());
  a->server_name = c.server_name;
  a->address = c.address;
  copy_name(a->entry.server_type, sizeof a->entry.server_type, c.type_prefix);
  a->entry.server = a->server_name.data();
  a->entry.database = a->db_name.data();
  a->entry.address = asf_name_spec{1, a->address.data()};
  a->message = c.response_message;
  // Points into a->message, which must already hold its final text: a later assignment could move
  // the characters.
  a->response_message = asf_connect_message{
      c.response_message_code, static_cast<int32_t>(a->message.size()), a->message.data()};
  a->response.kind = 2;
  a->response.error = c.response_error;
  a->response.isam = c.response_isam;
  a->response.warning = c.response_warning;
  a->response.message_count = c.response_message.empty() ? 0 : 1;
  a->response.messages = c.response_message.empty() ? nullptr : &a->response_message;
  a->response_data = asf_connect_data{2, &a->response};
  a->server_info = c.server_info;
  p.response = &a->response_data;
  p.server_kind = a->server_info.data();
  p.assoc = reinterpret_cast<asf_assoc*>(a.get());
  ctl->assoc = p.assoc;
  lb->last_open = a.get();
  lb->last_state_byte = p.state ? p.state[0] : 0;
  // Moving the unique_ptr leaves the object where it is, so the pointers given out above stay
  // valid.
  lb->assocs.push_back(std::move(a));
  if (c.open_status != 0) return fail(ctl, c.open_status);
  return 0;
}

// A complete send records the bytes, resets the buffer and releases one queued reply. A partial
// send records only what it took and leaves the rest in the buffer for the caller to send again.
int do_send(asf_ctl* ctl, asf_req* req, loopback_assoc* a, loopback_record& rec) {
  asf_send_params& p = req->p.send;
  rec.flags = p.flags;
  rec.marker = p.marker;
  asf_buf* buf = p.buf;
  // Only the association's own send buffer is accepted. The refusal also resets that buffer to its
  // whole area, without header room.
  if (buf != &a->send) {
    a->send.pos = a->send.base;
    a->send.len = a->send.size;
    return fail(ctl, ASF_E_BADARG);
  }
  if (buf->len < 0 || buf->pos + buf->len > buf->base + buf->size) return fail(ctl, ASF_E_BADARG);
  int32_t take = buf->len;
  bool partial = false;
  if (!lb->partial_sends.empty()) {
    // With 10 bytes in the buffer and an entry of 4, this send takes 4, moves pos by 4 and leaves
    // len at 6. An entry above len is cut to len but still ends in ASF_WOULDBLOCK.
    take = std::clamp(lb->partial_sends.front(), 0, buf->len);
    lb->partial_sends.pop_front();
    partial = true;
  }
  rec.sent.assign(buf->pos, buf->pos + take);
  lb->sent.insert(lb->sent.end(), buf->pos, buf->pos + take);
  if (partial) {
    buf->pos += take;
    buf->len -= take;
    return fail(ctl, ASF_WOULDBLOCK);
  }
  reset_send(a);
  // Reached by complete sends only, so a reply queued for a send cannot arrive while part of the
  // request is still unsent.
  if (!lb->on_send.empty()) {
    const byte_vector& reply = lb->on_send.front();
    lb->pending.insert(lb->pending.end(), reply.begin(), reply.end());
    lb->on_send.pop_front();
  }
  return 0;
}

// Delivers the next piece of the pending bytes in the association's single receive buffer,
// overwriting the previous piece. With a buffer of 4 and 10 bytes pending, three receives give 4,
// 4 and 2.
int do_recv(asf_ctl* ctl, asf_req* req, loopback_assoc* a, loopback_record& rec) {
  asf_send_params& p = req->p.send;
  rec.flags = p.flags;
  p.marker = 0;
  // Cleared first so that the failing returns below leave no stale buffer in the request.
  p.buf = nullptr;
  if (lb->recv_would_block > 0) {
    --lb->recv_would_block;
    return fail(ctl, ASF_WOULDBLOCK);
  }
  // Nothing is awaited: a receive without a prepared reply fails at once instead of hanging the
  // test.
  if (lb->pending.empty()) return fail(ctl, ASF_E_IO, 104);
  int32_t n = std::min<int32_t>(a->recv.size, static_cast<int32_t>(lb->pending.size()));
  std::copy_n(lb->pending.begin(), n, a->recv.base);
  lb->pending.erase(lb->pending.begin(), lb->pending.begin() + n);
  a->recv.pos = a->recv.base;
  a->recv.len = n;
  a->recv.kind = -1;
  p.buf = &a->recv;
  p.marker = -1;
  ++lb->recv_count;
  return 0;
}

void end_assoc(loopback_assoc* a, int32_t state) {
  a->state = state;
  if (a->state_byte) a->state_byte[0] = 1;
}

int do_info(asf_ctl* ctl, asf_req* req, loopback_record& rec) {
  asf_info_params& p = req->p.info;
  rec.item = p.item;
  // Other items succeed with p.value untouched and without a check of the association.
  if (p.item != SQLI_ASF_INFO_CHOSEN_ENTRY) return 0;
  loopback_assoc* a = assoc_of(ctl);
  if (!a) return fail(ctl, ASF_E_BADASSOC);
  p.value = &a->chosen;
  return 0;
}

// Requests on an established association.
int on_assoc(asf_ctl* ctl, asf_req* req, loopback_record& rec) {
  loopback_assoc* a = assoc_of(ctl);
  if (!a) return fail(ctl, ASF_E_BADASSOC);
  bool established = a->state == STATE_ESTABLISHED;
  switch (req->type) {
    case ASF_REQ_SEND:
      return established ? do_send(ctl, req, a, rec) : fail(ctl, ASF_E_STATE);
    case ASF_REQ_RECV:
      return established ? do_recv(ctl, req, a, rec) : fail(ctl, ASF_E_STATE);
    case ASF_REQ_SEND_BUFFER:
      rec.flags = req->p.send.flags;
      if (!established) return fail(ctl, ASF_E_STATE);
      // Hands out the same buffer each time; pos and len are as the last open or send left them.
      a->send.kind = -1;
      req->p.send.buf = &a->send;
      return 0;
    case ASF_REQ_INTERRUPT:
      rec.flags = req->p.flags.flags;
      return established ? 0 : fail(ctl, ASF_E_STATE);
    case ASF_REQ_RELEASE:
      rec.flags = req->p.release.flags;
      if (!established) return fail(ctl, ASF_E_STATE);
      end_assoc(a, STATE_RELEASED);
      return 0;
    case ASF_REQ_ABORT:
      rec.flags = req->p.flags.flags;
      // Unlike the other requests here, abort is still accepted after a release; only a second
      // abort is refused.
      if (a->state == STATE_CLOSED) return fail(ctl, ASF_E_STATE);
      end_assoc(a, STATE_CLOSED);
      return 0;
    default:
      return fail(ctl, ASF_E_BADTYPE);
  }
}

// Lets an injected failure take the place of the request, otherwise routes by type. A failure with
// after = 2 lets two requests of its type pass and fails the third.
int dispatch(asf_ctl* ctl, asf_req* req, loopback_record& rec) {
  for (auto it = lb->failures.begin(); it != lb->failures.end(); ++it) {
    if (it->type != req->type) continue;
    if (it->after > 0) {
      --it->after;
      // Only the first failure of this type counts down; later ones of the same type wait until it
      // has fired.
      break;
    }
    // Copied because the erase destroys the element that the status and message come from.
    injected_failure f = *it;
    lb->failures.erase(it);
    if (req->type == ASF_REQ_RECV || req->type == ASF_REQ_SEND_BUFFER) req->p.send.buf = nullptr;
    return fail(ctl, f.status, f.os_error, f.message);
  }
  switch (req->type) {
    case ASF_REQ_INIT:
      return do_init(ctl, req, rec);
    case ASF_REQ_SERVER_LIST:
      return do_server_list(ctl, req, rec);
    case ASF_REQ_OPEN:
      return do_open(ctl, req, rec);
    case ASF_REQ_INFO:
      return do_info(ctl, req, rec);
    case ASF_REQ_SEND:
    case ASF_REQ_RECV:
    case ASF_REQ_SEND_BUFFER:
    case ASF_REQ_INTERRUPT:
    case ASF_REQ_RELEASE:
    case ASF_REQ_ABORT:
      return on_assoc(ctl, req, rec);
    default:
      return fail(ctl, ASF_E_BADTYPE);
  }
}

}  // namespace

// Stands in for the association layer's request entry. Each call that gets past the argument
// checks is recorded once, after it is handled, so the record holds the final status.
int loopback_request(asf_ctl* ctl, asf_req* req) {
  if (!ctl) return -1;
  if (!req) return fail(ctl, ASF_E_BADARG);
  if (!lb) return fail(ctl, ASF_E_BADASSOC);
  set_status(ctl, ASF_RUNNING);
  if (ctl->mode == 0) ctl->mode = 1;
  // An open stopped by an injected failure must not leave the handle of an earlier association.
  if (req->type == ASF_REQ_OPEN) ctl->assoc = nullptr;
  loopback_record rec;
  rec.type = req->type;
  rec.mode = ctl->mode;
  rec.timeout = ctl->timeout;
  int rc = dispatch(ctl, req, rec);
  // The handlers set a status only when they fail, so success has to replace ASF_RUNNING here.
  if (rc == 0) ctl->status = 0;
  rec.status = ctl->status;
  lb->records.push_back(std::move(rec));
  return rc;
}

namespace {
int loopback_mode_hook(int mode) {
  if (lb) lb->modes.push_back(mode);
  return 0;
}
}  // namespace

// Drops an earlier loopback with its associations and records, so each install starts empty. The
// state exists before the hooks are switched to it.
void loopback_install(const loopback_config& config) {
  loopback_uninstall();
  lb = new loopback_state;
  lb->config = config;
  sqli_test_set_assoc(loopback_request, loopback_mode_hook);
}

// The live configuration: a change takes effect from the next request that reads it, while open
// associations keep their copies.
loopback_config& loopback_configure() { return lb->config; }

// Frees the associations, so handles, buffers and the references returned below dangle afterwards.
// The null arguments restore the real layer's functions. A repeated call does nothing.
void loopback_uninstall() {
  if (!lb) return;
  delete lb;
  lb = nullptr;
  sqli_test_set_assoc(nullptr, nullptr);
}

// Makes the bytes receivable at once, whereas loopback_reply_on_send holds them until a send
// completes.
void loopback_reply(const byte_vector& bytes) {
  lb->pending.insert(lb->pending.end(), bytes.begin(), bytes.end());
}

void loopback_reply_on_send(const byte_vector& bytes) { lb->on_send.push_back(bytes); }

void loopback_inject_partial_send(int32_t bytes_taken) { lb->partial_sends.push_back(bytes_taken); }

// Adds to the count already waiting; these refusals come before any pending bytes are delivered.
void loopback_inject_recv_would_block(int32_t times) { lb->recv_would_block += times; }

void loopback_inject_failure(uint32_t type, int32_t status, int32_t os_error,
                             const std::string& message, int32_t after) {
  lb->failures.push_back(injected_failure{type, after, status, os_error, message});
}

// The references stay valid until uninstall, and what they show grows with further requests.
const std::vector<loopback_record>& loopback_requests() { return lb->records; }
const byte_vector& loopback_sent() { return lb->sent; }
int32_t loopback_recv_count() { return lb->recv_count; }
asf_assoc* loopback_last_assoc() { return reinterpret_cast<asf_assoc*>(lb->last_open); }
unsigned char loopback_state_byte() { return lb->last_state_byte; }
const std::vector<int>& loopback_modes() { return lb->modes; }

// Opens an association for a stream directly, without connect information. The open is recorded
// like any other request.
int loopback_open_stream(sqli_stream* s) {
  // Static because the association keeps the pointer and writes to it on release or abort, after
  // this function has returned. All streams opened here share it.
  static unsigned char state_bytes[2];
  asf_req req{};
  req.type = ASF_REQ_OPEN;
  req.p.open.state = state_bytes;
  s->ctl.mode = 1;
  s->ctl.timeout = -1;
  if (loopback_request(&s->ctl, &req) != 0) return -1;
  s->ctl.assoc = req.p.open.assoc;
  return sqli_stream_reset(s);
}
