// The server facade: init, listen, an accept loop that hands each association
// to a worker thread, respond, data, abort and terminate.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "netassoc/asf_driver.h"
#include "netassoc/asf_layer.h"
#include "netassoc/csm.h"

struct asf_server_worker_slot {
  std::thread thread;
  std::atomic<bool> done{false};
  asf_accept_params accept{};  // of the association
  bool request_pending = false;  // its request is the worker's to read
  bool refuse = false;           // taken at the descriptor limit: refused
};

struct asf_server {
  asf_server_config config;
  asf_assoc* listener;
  uint8_t listener_state[2];
  std::atomic<bool> stopping{false};
  std::thread accept_thread;
  std::mutex mu;
  std::vector<std::unique_ptr<asf_server_worker_slot>> workers;
  std::atomic<int32_t> pending{0};  // connection requests being read
  int32_t request_wait_ms = 0;
  // Held so that a connection can still be taken, and refused, when the
  // process has no other descriptor left.
  int reserve = -1;
};

namespace {

// The layer is started with the first server of the process and ended with
// the last, so that several listeners can run side by side.
std::mutex servers_mu;
int servers_running = 0;

constexpr int32_t kAcceptPollMs = 200;
// Each connection request is read on its worker's thread, the whole of it
// within this time; so many may be read at once, and a connection beyond
// them is closed at once.
constexpr int32_t kRequestWaitMs = 15000;
constexpr int32_t kMaxPendingRequests = 64;
// The BSD number of the accept's "too many open files".
constexpr int32_t kNoDescriptor = 24;

int open_reserve() { return ::open("/dev/null", O_RDONLY | O_CLOEXEC); }

// Whether the process can still open a descriptor.
bool descriptor_left() {
  int fd = open_reserve();
  if (fd < 0) return errno != EMFILE && errno != ENFILE;
  ::close(fd);
  return true;
}

// At the descriptor limit: the reserve makes room for one connection, which
// is refused; without it the loop waits before it tries again.
void out_of_descriptors(asf_server* srv) {
  if (srv->reserve >= 0) {
    ::close(srv->reserve);
    srv->reserve = -1;
    return;
  }
  srv->reserve = open_reserve();
  if (srv->reserve < 0) std::this_thread::sleep_for(std::chrono::milliseconds(kAcceptPollMs));
}

void sync_ctl(asf_ctl* c, asf_assoc* a) {
  *c = asf_ctl{};
  c->mode = ASF_SYNC;
  c->timeout = -1;
  c->assoc = a;
}

// A listener whose entry names a communication support module leaves the
// peer's verification to the module: the interim response and the module's
// exchange run on the worker's thread.
void authenticate(asf_server* srv, asf_server_conn* conn) {
  const asf_server_entry* e = srv->listener->body->server;
  if (conn->status != 0 || e == nullptr || e->options.csm == nullptr) return;
  asf_ctl ctl;
  sync_ctl(&ctl, conn->assoc);
  asf_req req{};
  asf_req_init(ASF_REQ_AUTH, &req);
  asf_request(&ctl, &req);
  conn->status = ctl.status;
  conn->os_error = ctl.os_error;
  std::memcpy(conn->message, ctl.message, ASF_MESSAGE_LEN);
  // Without an established chain nothing can be sent to the peer.
  if (conn->status != 0 && conn->assoc->csm == nullptr) asf_server_abort(conn);
}

// Reads the connection request; false when the association has ended.
bool read_request(asf_server* srv, asf_server_conn* conn, asf_server_worker_slot* slot) {
  if (!slot->request_pending) return true;
  asf_ctl ctl;
  sync_ctl(&ctl, conn->assoc);
  int r = asf_accept_request(&ctl, &slot->accept, srv->request_wait_ms);
  srv->pending.fetch_sub(1);
  if (r != 0 && ctl.status != ASF_REJECTED) {
    asf_server_abort(conn);
    return false;
  }
  conn->status = ctl.status;
  conn->os_error = ctl.os_error;
  std::memcpy(conn->message, ctl.message, ASF_MESSAGE_LEN);
  conn->connect_info = slot->accept.connect_info;
  conn->connect_data = slot->accept.connect_data;
  conn->env = slot->accept.env;
  return true;
}

void run_worker(asf_server* srv, asf_server_conn* conn, asf_server_worker_slot* slot) {
  if (!read_request(srv, conn, slot)) {
    delete conn;
    slot->done.store(true);
    return;
  }
  if (slot->refuse) {
    asf_server_refuse(conn, ASF_E_ACCEPT, -kNoDescriptor, 0, nullptr);
    if (conn->assoc != nullptr) asf_server_abort(conn);
    delete conn;
    slot->done.store(true);
    return;
  }
  authenticate(srv, conn);
  if (conn->assoc != nullptr) srv->config.worker(conn, srv->config.arg);
  if (conn->assoc != nullptr) asf_server_abort(conn);
  delete conn;
  slot->done.store(true);
}

// Joins the workers that have ended, so that a long-running server does not
// keep one ended thread per connection it served.
void reap_workers(asf_server* srv) {
  std::lock_guard<std::mutex> g(srv->mu);
  auto& w = srv->workers;
  for (auto it = w.begin(); it != w.end();) {
    if ((*it)->done.load()) {
      (*it)->thread.join();
      it = w.erase(it);
    } else {
      ++it;
    }
  }
}

void accept_loop(asf_server* srv) {
  while (!srv->stopping.load()) {
    reap_workers(srv);
    auto* conn = new asf_server_conn{};
    auto slot = std::make_unique<asf_server_worker_slot>();
    asf_ctl ctl;
    sync_ctl(&ctl, srv->listener);
    ctl.timeout = kAcceptPollMs;
    asf_req req{};
    asf_req_init(ASF_REQ_ACCEPT, &req);
    req.p.accept.flags = ASF_F_REQUEST_LATER;
    req.p.accept.state = conn->state;
    req.p.accept.bufsize = srv->config.bufsize;
    req.p.accept.identity = &conn->identity;
    asf_request(&ctl, &req);
    asf_assoc* na = req.p.accept.assoc;
    if ((ctl.status != 0 && ctl.status != ASF_REJECTED) || na == nullptr) {
      if (ctl.status < 0 && ctl.os_error == kNoDescriptor) out_of_descriptors(srv);
      delete conn;
      continue;
    }
    slot->refuse = !descriptor_left();
    if (srv->reserve < 0 && !slot->refuse) srv->reserve = open_reserve();
    conn->assoc = na;
    conn->status = ctl.status;
    conn->os_error = ctl.os_error;
    std::memcpy(conn->message, ctl.message, ASF_MESSAGE_LEN);
    conn->connect_info = req.p.accept.connect_info;
    conn->connect_data = req.p.accept.connect_data;
    conn->env = req.p.accept.env;
    sync_ctl(&conn->ctl, na);
    slot->accept = req.p.accept;
    if (asf_server_request_pending(na)) {
      if (srv->pending.load() >= kMaxPendingRequests) {
        asf_server_request_drop(na);
        asf_server_abort(conn);
        delete conn;
        continue;
      }
      srv->pending.fetch_add(1);
      slot->request_pending = true;
    }
    std::lock_guard<std::mutex> g(srv->mu);
    slot->thread = std::thread(run_worker, srv, conn, slot.get());
    srv->workers.push_back(std::move(slot));
  }
}

int request_init(asf_ctl* ctl) {
  char empty[1] = {0};
  char* protocols[1] = {empty};
  asf_req req{};
  asf_req_init(ASF_REQ_INIT, &req);
  req.p.init.flags = ASF_F_FIRST_INIT;
  req.p.init.numbers[0] = 10;
  req.p.init.numbers[1] = 0;
  req.p.init.numbers[2] = 100;
  req.p.init.proto_count = 1;
  req.p.init.protocols = protocols;
  return asf_request(ctl, &req);
}

// Ends the layer when the last server of the process stops.
void terminate_layer() {
  {
    std::lock_guard<std::mutex> g(servers_mu);
    if (--servers_running > 0) return;
  }
  asf_ctl ctl;
  sync_ctl(&ctl, nullptr);
  asf_req req{};
  asf_req_init(ASF_REQ_TERM, &req);
  asf_request(&ctl, &req);
}

}  // namespace

asf_server* asf_server_start(const asf_server_config* config, asf_ctl* ctl) {
  if (config == nullptr || ctl == nullptr || config->worker == nullptr) {
    if (ctl) asf_set_status(ctl, ASF_E_BADARG, 0);
    return nullptr;
  }
  sync_ctl(ctl, nullptr);
  {
    std::lock_guard<std::mutex> g(servers_mu);
    if (request_init(ctl) != 0) return nullptr;
    ++servers_running;
  }
  auto* srv = new asf_server;
  srv->config = *config;
  srv->request_wait_ms = config->request_wait_ms > 0 ? config->request_wait_ms : kRequestWaitMs;
  asf_accept_read_ms_set(srv->request_wait_ms);
  srv->listener_state[0] = srv->listener_state[1] = 0;
  asf_req req{};
  asf_req_init(ASF_REQ_LISTEN, &req);
  req.p.listen.state = srv->listener_state;
  req.p.listen.verify_mode = config->verify_mode;
  req.p.listen.address = config->address;
  // A bare server name is the "@server" form: a server without database.
  std::string named;
  const char* text = config->address.text;
  if (config->address.kind == 3 && text && !std::strchr(text, '@') && std::strncmp(text, "//", 2)) {
    named = std::string("@") + text;
    req.p.listen.address.text = named.data();
  }
  req.p.listen.bufsize = config->bufsize > 0 ? config->bufsize : ASF_DEFAULT_BUFSIZE;
  sync_ctl(ctl, nullptr);
  if (asf_request(ctl, &req) != 0 || req.p.listen.assoc == nullptr) {
    int32_t st = ctl->status, os = ctl->os_error;
    terminate_layer();
    delete srv;
    asf_set_status(ctl, st, os);
    return nullptr;
  }
  srv->listener = req.p.listen.assoc;
  srv->reserve = open_reserve();
  srv->accept_thread = std::thread(accept_loop, srv);
  ctl->status = 0;
  return srv;
}

int asf_server_port(asf_server* srv) {
  if (srv == nullptr || srv->listener == nullptr || srv->listener->drv == nullptr ||
      srv->listener->drv->handle == nullptr)
    return -1;
  unsigned char sa[PW_SOCKADDR_IN_LEN];
  int len = sizeof sa;
  if (pw_getsockname(srv->listener->drv->handle->sock, sa, &len) != 0) return -1;
  uint32_t addr = 0;
  uint16_t port_be = 0;
  pw_sockaddr_in_get(sa, &addr, &port_be);
  unsigned char b[2];
  std::memcpy(b, &port_be, 2);
  return bo::get_be16(b);
}

int asf_server_stop(asf_server* srv) {
  if (srv == nullptr) return -1;
  srv->stopping.store(true);
  srv->accept_thread.join();
  std::vector<std::unique_ptr<asf_server_worker_slot>> workers;
  {
    std::lock_guard<std::mutex> g(srv->mu);
    workers.swap(srv->workers);
  }
  for (auto& w : workers) w->thread.join();
  asf_ctl ctl;
  sync_ctl(&ctl, srv->listener);
  asf_req req{};
  asf_req_init(ASF_REQ_LISTEN, &req);
  req.p.listen.flags = 1;
  asf_request(&ctl, &req);
  sync_ctl(&ctl, srv->listener);
  asf_req_init(ASF_REQ_ABORT, &req);
  req.p.flags.flags = ASF_CLOSE_ABORT;
  int r = asf_request(&ctl, &req);
  terminate_layer();
  if (srv->reserve >= 0) ::close(srv->reserve);
  delete srv;
  return r;
}

namespace {

int respond(asf_server_conn* c, int32_t kind, int32_t error, int32_t isam, int32_t warning,
            asf_connect_message* message) {
  asf_connect_response resp{};
  resp.kind = ASF_RESP_STATUS;
  resp.error = error;
  resp.isam = isam;
  resp.warning = warning;
  if (message != nullptr) {
    resp.message_count = 1;
    resp.messages = message;
  }
  asf_connect_data cd{ASF_CD_RESPONSE, &resp};
  asf_req req{};
  asf_req_init(ASF_REQ_RESPOND, &req);
  req.p.respond.kind = kind;
  req.p.respond.data = &cd;
  sync_ctl(&c->ctl, c->assoc);
  int r = asf_request(&c->ctl, &req);
  if (kind == ASF_REFUSED || r != 0) {
    // Completion has freed the association.
    c->assoc = nullptr;
    c->connect_info = nullptr;
    c->connect_data = nullptr;
    c->env = nullptr;
  }
  return r;
}

}  // namespace

int asf_server_respond(asf_server_conn* c, int32_t kind, int32_t error, int32_t isam,
                       int32_t warning) {
  return respond(c, kind, error, isam, warning, nullptr);
}

int asf_server_refuse(asf_server_conn* c, int32_t error, int32_t isam, int32_t message_code,
                      const char* text) {
  std::string t = text ? text : "";
  asf_connect_message m{message_code, static_cast<int32_t>(t.size()), t.data()};
  return respond(c, ASF_REFUSED, error, isam, 0, t.empty() ? nullptr : &m);
}

int asf_server_recv(asf_server_conn* c, asf_buf** buf) { return asf_server_recv_wait(c, buf, -1); }

int asf_server_recv_wait(asf_server_conn* c, asf_buf** buf, int32_t ms) {
  asf_req req{};
  asf_req_init(ASF_REQ_RECV, &req);
  req.p.send.marker = -1;
  c->ctl.timeout = ms;
  int r = asf_request(&c->ctl, &req);
  c->ctl.timeout = -1;
  *buf = r == 0 ? req.p.send.buf : nullptr;
  return r;
}

int asf_server_ready(asf_server_conn* c) {
  asf_assoc* a = c->assoc;
  const sl_session* s = sl_get(a);
  if (s == nullptr || s->mux != nullptr) return -1;
  asf_ctl ctl;
  sync_ctl(&ctl, a);
  if (csm_unwraps_recvs(&ctl)) return -1;
  const asf_buf* held = a->bufs[ASF_SLOT_RECV];
  if (held != nullptr && held->len > 0) return 1;
  return soc_ready(a);
}

int asf_server_interrupted(asf_server_conn* c) {
  soc_poll_urgent(c->assoc);
  if (c->state[1] == 0) return 0;
  c->state[1] = 0;
  return 1;
}

void asf_server_interrupt_forget(asf_server_conn* c) { c->state[1] = 0; }

int asf_server_send(asf_server_conn* c, const void* data, int32_t n) {
  const auto* p = static_cast<const unsigned char*>(data);
  if (n > 0) {
    int r = sl_send_unframed(&c->ctl, p, n);
    if (r != 1) return r;
  }
  while (n > 0) {
    asf_req req{};
    asf_req_init(ASF_REQ_SEND_BUFFER, &req);
    if (asf_request(&c->ctl, &req) != 0 || req.p.send.buf == nullptr) return -1;
    asf_buf* b = req.p.send.buf;
    int32_t k = n < b->len ? n : b->len;
    std::memcpy(b->pos, p, static_cast<std::size_t>(k));
    b->len = k;
    asf_req_init(ASF_REQ_SEND, &req);
    req.p.send.marker = -1;
    req.p.send.buf = b;
    if (asf_request(&c->ctl, &req) != 0) return -1;
    p += k;
    n -= k;
  }
  return 0;
}

int asf_server_abort(asf_server_conn* c) {
  if (c->assoc == nullptr) return 0;
  asf_ctl ctl;
  sync_ctl(&ctl, c->assoc);
  asf_req req{};
  asf_req_init(ASF_REQ_ABORT, &req);
  req.p.flags.flags = ASF_CLOSE_ABORT;
  int r = asf_request(&ctl, &req);
  c->assoc = nullptr;
  c->connect_info = nullptr;
  c->connect_data = nullptr;
  c->env = nullptr;
  return r;
}
