// The request handlers and post-handlers of the request table.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "messages/message_numbers.h"
#include "netassoc/asf_layer.h"
#include "netassoc/csm.h"
#include "oslib/oslib.h"

// Carries out the requests of the association layer; asf_handler_row maps a request type to its
// handler and, for some types, a post-handler. The handler does the work and the post-handler
// reads the status left in ctl to settle the association's state, its place on a list and the
// caller's state byte. Init builds the global record that holds the lists, and term empties the
// lists and frees the record. Failure paths share abort_records, which leaves a released
// association closed, so listen and open write their failed state after it.
void asf_global_set(asf_global* g);

namespace {

// listen_establish accepts just these values in verify_mode and answers others with ASF_E_BADARG.
constexpr uint32_t kVerifyModes[] = {0, 1, 0x1000000};

int fail(asf_ctl* ctl, int32_t status, int32_t os_error = 0) {
  asf_set_status(ctl, status, os_error);
  return -1;
}

// The bytes belong to the requester and may be absent, in which case nothing is written; only the
// first one is used.
void set_state_byte(asf_assoc_body* body, uint8_t v) {
  if (body && body->state_bytes) body->state_bytes[0] = v;
}

// Aborts an association's records and takes it off its list.
void abort_records(asf_ctl* ctl, asf_assoc_body* body) {
  // The release runs on a copy, so an error it meets is recorded there and not in the caller's
  // control block.
  asf_ctl own = *ctl;
  asf_req r{};
  r.type = ASF_REQ_ABORT;
  r.p.flags.flags = ASF_CLOSE_ABORT;
  asf_release_unlink(&own, body, &r);
}

void free_global(asf_global* g) {
  if (g == nullptr) return;
  // fill_global sets proto_count before the array is allocated, so the pointer is tested as well
  // as the count.
  for (int32_t i = 0; g->protocols && i < g->proto_count; ++i)
    osl_free(OSL_POOL_GLOBAL, g->protocols[i]);
  osl_free(OSL_POOL_GLOBAL, g->protocols);
  asf_client_info_free(&g->identity);
  asf_dbg_close(&g->dbg);
  if (g->lock) osl_mutex_destroy(g->lock);
  osl_free(OSL_POOL_GLOBAL, g);
}

int fill_global(asf_global* g, const asf_init_params* ip) {
  g->init_flags = ip->flags;
  g->numbers[0] = g->numbers[1] = ip->numbers[0];
  g->carried[0] = ip->numbers[1];
  g->carried[1] = ip->numbers[2];
  g->proto_count = ip->proto_count;
  if (ip->proto_count > 0) {
    g->protocols = static_cast<char**>(
        osl_alloc(OSL_POOL_GLOBAL, sizeof(char*) * static_cast<std::size_t>(ip->proto_count)));
    if (g->protocols == nullptr) return -1;
    for (int32_t i = 0; i < ip->proto_count; ++i) {
      // A missing name becomes an empty string, so each slot filled here owns an allocated string
      // that free_global can release.
      const char* n = ip->protocols && ip->protocols[i] ? ip->protocols[i] : "";
      g->protocols[i] = asf_strdup(OSL_POOL_GLOBAL, n);
      if (g->protocols[i] == nullptr) return -1;
    }
  }
  return 0;
}

int h_init(asf_ctl* ctl, asf_assoc_body*, asf_req* req) {
  ctl->assoc = nullptr;
  asf_init_params* ip = &req->p.init;
  // Only an init with the first-init flag and no global record builds anything. Any other init
  // falls through and reports success without touching the state.
  if ((ip->flags & ASF_F_FIRST_INIT) && asf_global_get() == nullptr) {
    auto* g = static_cast<asf_global*>(osl_alloc(OSL_POOL_GLOBAL, sizeof(asf_global)));
    if (g == nullptr) return fail(ctl, ASF_E_NOMEM, 12);
    if (osl_mutex_create(&g->lock, "asf_global", 0) != 0) {
      // Without a lock there is nothing else to undo, so the bare record is freed; later failures
      // go through free_global, which also destroys the lock.
      osl_free(OSL_POOL_GLOBAL, g);
      return fail(ctl, ASF_E_NOMEM, 12);
    }
    if (asf_dbg_init(&g->dbg) != 0) {
      free_global(g);
      return fail(ctl, ASF_E_DEBUG);
    }
    if (fill_global(g, ip) != 0) {
      free_global(g);
      return fail(ctl, ASF_E_NOMEM, 12);
    }
    int32_t st = asf_client_info_fill(&g->identity);
    if (st != 0) {
      free_global(g);
      return fail(ctl, st);
    }
    if (asf_proto_init(ctl, ip) != 0) {
      free_global(g);
      return -1;
    }
    g->proto_started = 1;
    // The record becomes visible only once every step above has worked, so the failures above can
    // free it without anyone holding the pointer. A failed import below returns -1 but leaves the
    // record set.
    asf_global_set(g);
    if (ip->flags & ASF_F_TAKEOVER) {
      // What a parent handed over: a failed kind leaves the kinds taken.
      if (asf_import_global(ctl) != 0 || asf_import_assoc(ASF_ROLE_SERVER, ctl, &ip->server) != 0 ||
          asf_import_assoc(ASF_ROLE_LISTENER, ctl, &ip->listener) != 0 ||
          asf_import_assoc(ASF_ROLE_CLIENT, ctl, &ip->client) != 0) {
        ctl->assoc = nullptr;
        return -1;
      }
    }
  }
  ctl->status = 0;
  ctl->assoc = nullptr;
  return 0;
}

void abort_list(asf_assoc** head) {
  // The head is read again on each pass because abort_records unlinks the association, which moves
  // the head on to the next one.
  while (*head != nullptr) {
    asf_assoc* a = *head;
    asf_ctl c{};
    c.mode = ASF_SYNC;
    c.timeout = -1;
    c.assoc = a;
    abort_records(&c, a->body);
    // An association that is still the head was not removed, for instance because its release or
    // the lock failed. Stopping avoids an endless loop, and it must not be freed while the list
    // points to it.
    if (*head == a) break;  // could not be unlinked
    asf_assoc_free(a);
  }
}

int h_term(asf_ctl* ctl, asf_assoc_body*, asf_req* req) {
  asf_global* g = asf_global_get();
  ctl->assoc = nullptr;
  if (g == nullptr) return 0;
  int32_t handover_status = 0;
  if (req->p.flags.flags & 1) {
    // Hand-over: the global record, then a server, a client and a listener.
    if (asf_export_global(ctl) != 0) return -1;
    int32_t status = 0;
    // The status is cleared before each role, so a problem with one role has to be remembered
    // separately. If the server export leaves 5 and the other two leave 0, status ends as 5; if
    // two roles report one, the later wins. A nonzero return instead ends the request before
    // anything is torn down.
    for (int32_t role : {ASF_ROLE_SERVER, ASF_ROLE_CLIENT, ASF_ROLE_LISTENER}) {
      ctl->status = 0;
      if (asf_export_assoc(role, ctl) != 0) return -1;
      if (ctl->status != 0) status = ctl->status;
    }
    handover_status = status;
  }
  // The lists are emptied while the global pointer is still set, since unlinking needs the lock
  // and the list heads in the record.
  abort_list(&g->clients);
  abort_list(&g->listeners);
  abort_list(&g->servers);
  if (g->proto_started) asf_proto_term(ctl);
  csm_config_unload(nullptr);
  g->handed_over = 1;
  // The pointer is cleared before the record is freed, so asf_global_get cannot return freed
  // memory.
  asf_global_set(nullptr);
  free_global(g);
  // The teardown may have changed the status, so the hand-over result is put back last. A nonzero
  // one makes the request return -1 although the layer is already down.
  ctl->status = handover_status;
  return handover_status == 0 ? 0 : -1;
}

int listen_establish(asf_ctl* ctl, asf_assoc_body* body, asf_listen_params* lp) {
  bool mode_ok = false;
  for (uint32_t m : kVerifyModes) mode_ok |= static_cast<uint32_t>(lp->verify_mode) == m;
  if (!mode_ok || lp->address.text == nullptr || lp->address.text[0] == 0)
    return fail(ctl, ASF_E_BADARG);
  asf_identity none{};
  asf_server_list* list = nullptr;
  if (asf_resolve_server(ctl, 1, &none, &lp->address, &list) != 0) return -1;
  // Every exit after the name is resolved goes through this helper, which frees the candidate list
  // and passes the result on.
  auto done = [&](int r) {
    asf_server_list_free(OSL_POOL_ASSOC, list);
    return r;
  };
  if (list->count < 1) return done(fail(ctl, ASF_E_NOSERVER));
  // Only the first candidate is tried; if it carries an error status, that becomes the status of
  // the request.
  asf_server_entry* cand = &list->entries[0];
  if (cand->status != 0) return done(fail(ctl, cand->status));
  asf_assoc_reset(body);
  if (asf_ap_listen(ctl, lp, cand) != 0) return done(-1);
  body->bufsize = lp->bufsize > 0 ? lp->bufsize : ASF_DEFAULT_BUFSIZE;
  body->verify_mode = lp->verify_mode;
  // The candidate lives in the list that done frees, so the association needs its own copy.
  body->server = asf_server_entry_copy(OSL_POOL_ASSOC, cand);
  if (body->server == nullptr) return done(fail(ctl, ASF_E_NOMEM));
  return done(0);
}

int listen_on_list(asf_ctl* ctl, asf_assoc_body* body, asf_listen_params* lp, uint8_t fail_byte) {
  asf_global* g = asf_global_get();
  if (g == nullptr) return fail(ctl, ASF_E_NOGLOBAL);
  // The association goes on the listener list before it is set up, so a failure below must take it
  // off again, which abort_records does.
  if (asf_list_push(lp->assoc, &g->listeners, &g->listener_count) != 0)
    return fail(ctl, ASF_E_BADASSOC);
  int r = listen_establish(ctl, body, lp);
  if (r != 0) {
    // The original error is saved around the cleanup, so the caller sees why the listen failed.
    int32_t st = ctl->status, os = ctl->os_error;
    abort_records(ctl, body);
    asf_set_status(ctl, st, os);
    // This has to follow abort_records, which leaves the state at ASF_ST_CLOSED when it succeeds.
    body->state = ASF_ST_FAILED;
    set_state_byte(body, fail_byte);
    return -1;
  }
  body->state = ASF_ST_LISTENING;
  set_state_byte(body, 0);
  return 0;
}

// Appends the listener's address line to a private file in QVRNTMP.
int write_dynamic_address(asf_ctl* ctl, const char* line) {
  const char* dir = qvn_getenv("QVRNTMP");
  if (dir == nullptr || dir[0] == 0) return fail(ctl, ASF_E_IO, 2);
  std::string path = std::string(dir) + "/.dynamic_listener";
  int fd;
  // O_APPEND adds the line after existing ones, O_NOFOLLOW refuses a symbolic link as the last
  // path component, and a newly created file is open to its owner alone. An open interrupted by a
  // signal is tried again.
  while ((fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600)) <
             0 &&
         errno == EINTR) {
  }
  if (fd < 0) return fail(ctl, ASF_E_IO, errno);
  std::string text = std::string(line) + "\n";
  // A partial write counts as a failure, because a cut-off address line would be of no use to a
  // reader.
  bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  // Saved now because close can overwrite errno.
  int e = errno;
  ::close(fd);
  return ok ? 0 : fail(ctl, ASF_E_IO, e);
}

// A listener on a port the system picks; its address goes to the file.
int dynamic_listen(asf_ctl* ctl, asf_assoc_body* body, asf_listen_params* lp) {
  char host[256];
  if (osl_gethostname(host, sizeof host) != 0) return fail(ctl, ASF_E_NOMEM);
  char db[129], server[19];
  int slashed = 0;
  const char* name = lp->address.text ? lp->address.text : "";
  if (lp->address.kind == 3 &&
      asf_split_name(name, db, sizeof db, server, sizeof server, &slashed) != 0)
    return fail(ctl, ASF_E_NAME);
  // The name may fill all ASF_NAME8 bytes with no terminator, so its length is bounded.
  std::string protocol(lp->protocol, strnlen(lp->protocol, ASF_NAME8));
  if (protocol.empty()) protocol = "ipcshm";
  // Looks at characters 3 to 5: "ipctcp" matches, "ipcshm" does not. The length test comes first
  // because compare throws when the start lies beyond the end of the string.
  bool tcp = protocol.size() >= 6 && protocol.compare(3, 3, "tcp") == 0;
  // Port 0 asks the system to choose one. With host "h1" and protocol "ipctcp" the address is
  // "h1|0|ipctcp".
  std::string address = std::string(host) + "|0|" + (tcp ? protocol : std::string(server));
  lp->address.kind = 1;
  lp->address.text = address.data();
  int r = listen_on_list(ctl, body, lp, 1);
  // The text pointed into the local string address, so it is cleared before that string goes out
  // of scope.
  lp->address.text = nullptr;
  if (r != 0) return -1;
  asf_assoc* a = asf_body_assoc(body);
  unsigned char sa[PW_SOCKADDR_IN_LEN];
  int len = sizeof sa;
  uint32_t ip = 0;
  uint16_t port_be = 0;
  if (a->drv && a->drv->handle && pw_getsockname(a->drv->handle->sock, sa, &len) == 0)
    pw_sockaddr_in_get(sa, &ip, &port_be);
  unsigned char pb[2];
  // The port is in network byte order. Reading its two bytes as big-endian gives the right number
  // on any host: bytes 0x1F 0x90 become 8080.
  std::memcpy(pb, &port_be, 2);
  std::string line = std::string(host) + "|" + std::to_string(bo::get_be16(pb)) + "|" + protocol;
  // If the chosen port cannot be announced, the working listener is torn down again and marked
  // failed.
  if (write_dynamic_address(ctl, line.c_str()) != 0) {
    int32_t st = ctl->status, os = ctl->os_error;
    abort_records(ctl, body);
    asf_set_status(ctl, st, os);
    body->state = ASF_ST_FAILED;
    set_state_byte(body, 1);
    return -1;
  }
  return 0;
}

int h_listen(asf_ctl* ctl, asf_assoc_body* body, asf_req* req) {
  asf_listen_params* lp = &req->p.listen;
  body->role = ASF_ROLE_LISTENER;
  lp->assoc = asf_body_assoc(body);
  // The lock flag is masked out so that the remaining bits can be compared as a plain kind from 0
  // to 3.
  uint32_t kind = lp->flags & ~ASF_F_LOCKED;
  if (kind > 3) return fail(ctl, -25564);
  if (kind == 1 || kind == 2) {
    // A "sqlmux" listener listens on no transport of its own.
    sl_session* s = sl_get(lp->assoc);
    if (s != nullptr && s->state == SL_ST_LISTENING && (s->flags & SL_F_SHARED)) {
      body->state = ASF_ST_LISTENING;
      return 0;
    }
    if (asf_transport_listen(ctl, static_cast<int32_t>(kind), nullptr) != 0) return -1;
    body->state = ASF_ST_LISTENING;
    return 0;
  }
  // Kinds 1 and 2 have returned by now, so only kinds 0 and 3 attach the caller's state bytes.
  body->state_bytes = lp->state;
  if (kind == 3) return dynamic_listen(ctl, body, lp);
  return listen_on_list(ctl, body, lp, 0);
}

int h_server_list(asf_ctl* ctl, asf_assoc_body*, asf_req* req) {
  asf_server_list_params* p = &req->p.server_list;
  p->list = nullptr;
  ctl->status = 0;
  // Nonzero flags are answered with success and a null list, so callers must check the list as
  // well as the result.
  if (p->flags != 0) return 0;
  asf_identity none{};
  return asf_resolve_server(ctl, 0, &none, &p->name, &p->list);
}

int h_open(asf_ctl* ctl, asf_assoc_body* body, asf_req* req) {
  body->role = ASF_ROLE_CLIENT;
  // The byte reads 1 while the open is under way and p_open leaves it so on failure.
  set_state_byte(body, 1);
  return asf_open(ctl, &req->p.open);
}

int p_open(asf_ctl* ctl, asf_assoc_body* body) {
  asf_req* req = body->pending[ASF_PEND_OUT].caller_req;
  int32_t st = ctl->status;
  // A refusal is not torn down here: it goes on the client list like a success, but in the failed
  // state and with a -1 return. Any other error releases the records at once.
  if (st != 0 && st != ASF_REFUSED) {
    int32_t os = ctl->os_error;
    char msg[ASF_MESSAGE_LEN];
    // The message is saved along with the status, since the cleanup and asf_set_status may disturb
    // it.
    std::memcpy(msg, ctl->message, ASF_MESSAGE_LEN);
    abort_records(ctl, body);
    asf_set_status(ctl, st, os);
    std::memcpy(ctl->message, msg, ASF_MESSAGE_LEN);
    body->state = ASF_ST_FAILED;
    set_state_byte(body, 1);
    return -1;
  }
  asf_global* g = asf_global_get();
  asf_assoc* a = asf_body_assoc(body);
  if (g == nullptr || asf_list_push(a, &g->clients, &g->client_count) != 0)
    return fail(ctl, ASF_E_BADASSOC);
  if (req) req->p.open.assoc = a;
  body->state = st == 0 ? ASF_ST_ESTABLISHED : ASF_ST_FAILED;
  return st == 0 ? 0 : -1;
}

int h_accept(asf_ctl* ctl, asf_assoc_body* body, asf_req* req) {
  asf_accept_params* ap = &req->p.accept;
  if (ap->state) ap->state[0] = 1;
  asf_assoc* na = asf_assoc_new(ctl, ASF_ROLE_SERVER, ap->state);
  if (na == nullptr) return -1;
  na->flags |= ap->flags & ASF_F_LOCKED;
  na->body->state = ASF_ST_SETTING_UP;
  ap->assoc = na;
  int r = asf_accept_establish(ctl, na, ap);
  // Only a negative status or a timeout undoes the new association. Another positive status leaves
  // its records in place for p_accept, which lists a rejected peer too.
  if (r != 0 && (ctl->status < 0 || ctl->status == ASF_WOULDBLOCK)) {
    asf_ctl own = *ctl;
    own.assoc = na;
    int32_t st = ctl->status, os = ctl->os_error;
    abort_records(&own, na->body);
    asf_set_status(ctl, st, os);
    if (st == ASF_WOULDBLOCK) {
      // Nobody connected in time: nothing to hand out.
      asf_assoc_free(na);
      ap->assoc = nullptr;
    }
  }
  (void)body;
  return r;
}

int p_accept(asf_ctl* ctl, asf_assoc_body* nbody) {
  if (nbody == nullptr) return ctl->status == 0 ? 0 : -1;
  int32_t st = ctl->status;
  // A rejected association is listed like an accepted one, though the function still returns -1
  // for it.
  if (st != 0 && st != ASF_REJECTED) return -1;
  asf_global* g = asf_global_get();
  if (g == nullptr || asf_list_push(asf_body_assoc(nbody), &g->servers, &g->server_count) != 0)
    return fail(ctl, ASF_E_BADASSOC);
  nbody->state = ASF_ST_SETTING_UP;
  return st == 0 ? 0 : -1;
}

int h_respond(asf_ctl* ctl, asf_assoc_body* body, asf_req* req) {
  asf_global* g = asf_global_get();
  if (g == nullptr) return fail(ctl, ASF_E_NOGLOBAL);
  body->role = ASF_ROLE_SERVER;
  asf_respond_params* rp = &req->p.respond;
  // The answer can shrink the buffer size but not raise it: with 8192 in the body, 4096 is taken
  // and 16384 is refused. Zero or less keeps the current size.
  if (rp->bufsize > body->bufsize) return fail(ctl, MSG_BUFFER_SIZE_TOO_LARGE);
  if (rp->bufsize > 0) body->bufsize = rp->bufsize;
  return asf_ap_respond(ctl, rp, &g->identity);
}

int p_respond(asf_ctl* ctl, asf_assoc_body* body) {
  asf_req* req = body->pending[ASF_PEND_OUT].caller_req;
  // With no caller request the answer counts as a refusal. A refusal that was sent without error
  // still releases the association, yet returns 0 because the request itself succeeded.
  bool accepted = req && req->p.respond.kind != ASF_REFUSED;
  if (ctl->status == 0 && accepted) {
    body->state = ASF_ST_ESTABLISHED;
    set_state_byte(body, 0);
    return 0;
  }
  int32_t st = ctl->status, os = ctl->os_error;
  abort_records(ctl, body);
  asf_set_status(ctl, st, os);
  return st == 0 ? 0 : -1;
}

int h_send(asf_ctl* ctl, asf_assoc_body* body, asf_req* req) {
  asf_assoc* a = asf_body_assoc(body);
  asf_buf* buf = req->p.send.buf;
  asf_buf* own = a->bufs[ASF_SLOT_SEND];
  // Only the association's own send buffer, as handed out by h_send_buffer, may be sent. Any other
  // pointer rewinds that buffer to its full size and fails.
  if (buf == nullptr || buf != own) {
    if (own) {
      own->pos = own->base;
      own->len = own->size;
    }
    return fail(ctl, ASF_E_BADARG);
  }
  // An empty buffer sends nothing and is prepared for filling instead, leaving room for the
  // header. With size 4096 and header_offset 16, pos is base + 16 and len is 4080.
  if (buf->len == 0) {
    buf->pos = buf->base + buf->header_offset;
    buf->len = buf->size - buf->header_offset;
    return 0;
  }
  return asf_ap_send(ctl, &req->p.send);
}

int h_recv(asf_ctl* ctl, asf_assoc_body*, asf_req* req) {
  if (asf_ap_recv(ctl, &req->p.send) != 0) return -1;
  req->p.send.buf->kind = -1;
  return 0;
}

int h_send_buffer(asf_ctl* ctl, asf_assoc_body* body, asf_req* req) {
  asf_buf* buf = asf_body_assoc(body)->bufs[ASF_SLOT_SEND];
  if (buf == nullptr) return fail(ctl, MSG_NO_SEND_BUFFER);
  buf->kind = -1;
  // The association keeps using this buffer, and h_send accepts no other pointer.
  req->p.send.buf = buf;
  return 0;
}

int h_interrupt(asf_ctl* ctl, asf_assoc_body*, asf_req*) { return asf_ap_interrupt(ctl); }

int h_release(asf_ctl* ctl, asf_assoc_body* body, asf_req* req) {
  // Only the records go here; p_release does the unlinking and the state change once the status is
  // known to be zero.
  return asf_release_records(ctl, body, req);
}

int p_release(asf_ctl* ctl, asf_assoc_body* body) {
  // A failed release leaves the association on its list, marked failed.
  if (ctl->status != 0) {
    body->state = ASF_ST_FAILED;
    return -1;
  }
  asf_assoc** head = nullptr;
  int32_t* count = nullptr;
  asf_role_list(body->role, &head, &count);
  if (head) asf_list_unlink(asf_body_assoc(body), head, count);
  body->state = ASF_ST_RELEASED;
  set_state_byte(body, 1);
  return 0;
}

int h_abort(asf_ctl*, asf_assoc_body* body, asf_req* req) {
  for (int i : {ASF_PEND_OUT, ASF_PEND_IN, ASF_PEND_CTL}) {
    // One busy slot is enough: the abort request and its control block are stored in the body
    // before the hook is called. With all three idle there is nothing to interrupt and the abort
    // succeeds at once.
    if (body->pending[i].busy) {
      body->saved_abort_req = req;
      body->saved_abort_ctl = body->pending[ASF_PEND_ABORT].caller_ctl;
      asf_abort_hook(asf_body_assoc(body));
      return 0;
    }
  }
  return 0;
}

int h_drvctl(asf_ctl* ctl, asf_assoc_body*, asf_req* req) {
  if (ctl->assoc == nullptr) return fail(ctl, ASF_E_BADASSOC);
  int r = asf_transport_control(ctl, req->p.flags.words[0]);
  ctl->assoc = nullptr;
  return r;
}

int h_info(asf_ctl* ctl, asf_assoc_body* body, asf_req* req) {
  asf_info_params* ip = &req->p.info;
  asf_global* g = asf_global_get();
  // These items need no association, so they are answered before the check for a null body.
  switch (ip->item) {
    case 4:
      ip->value = g ? &g->numbers[0] : nullptr;
      return 0;
    case 260:
    case 259:
    case 261:
    case 263:
      return 0;
    default:
      break;
  }
  if (body == nullptr) return fail(ctl, ASF_E_BADASSOC);
  asf_assoc* a = asf_body_assoc(body);
  switch (ip->item) {
    case 8:
      // This and the items below return pointers to live fields, not copies, so they are valid
      // only as long as the association is.
      ip->value = &a->flags;
      return 0;
    case 264:
      // The one item that writes: it replaces all the flags at once, and a null value leaves them
      // alone.
      if (ip->value) a->flags = *static_cast<uint32_t*>(ip->value);
      return 0;
    case 3:
      ip->value = &body->peer;
      return 0;
    case 5:
      ip->value = &body->connect_info;
      return 0;
    case 7:
      ip->value = body->role == ASF_ROLE_SERVER ? nullptr : &body->server;
      return 0;
    default:
      return asf_ap_info(ctl, ip);
  }
}

int h_authenticate(asf_ctl* ctl, asf_assoc_body* body, asf_req*) {
  if (asf_global_get() == nullptr) return fail(ctl, ASF_E_NOGLOBAL);
  body->role = ASF_ROLE_SERVER;
  asf_assoc* a = asf_body_assoc(body);
  // Without a configured module the peer is verified directly, with no interim response.
  if (body->server == nullptr || body->server->options.csm == nullptr)
    return asf_verify_peer(ctl, a, 1);
  // The interim response, then the module verifies the peer.
  if (asf_ap_authenticate(ctl) != 0) {
    int32_t st = ctl->status;
    // The caller sees a rejection, while the underlying status is kept in the os_error position.
    asf_set_status(ctl, ASF_REJECTED, st);
    return -1;
  }
  return asf_verify_peer(ctl, a, ASF_VERIFY_CSM);
}

// Ends interrupt and authenticate requests with success whatever status ctl holds.
int post_zero(asf_ctl*, asf_assoc_body*) { return 0; }

}  // namespace

asf_request_row asf_handler_row(uint32_t type) {
  switch (type) {
    case ASF_REQ_INIT:
      return {h_init, nullptr};
    case ASF_REQ_LISTEN:
      return {h_listen, nullptr};
    case ASF_REQ_SERVER_LIST:
      return {h_server_list, nullptr};
    case ASF_REQ_OPEN:
      return {h_open, p_open};
    case ASF_REQ_ACCEPT:
      return {h_accept, p_accept};
    case ASF_REQ_RESPOND:
      return {h_respond, p_respond};
    case ASF_REQ_SEND:
      return {h_send, nullptr};
    case ASF_REQ_RECV:
      return {h_recv, nullptr};
    case ASF_REQ_INTERRUPT:
      return {h_interrupt, post_zero};
    case ASF_REQ_RELEASE:
      return {h_release, p_release};
    case ASF_REQ_ABORT:
      return {h_abort, nullptr};
    case ASF_REQ_DRVCTL:
      return {h_drvctl, nullptr};
    case ASF_REQ_INFO:
      return {h_info, nullptr};
    case ASF_REQ_TERM:
      return {h_term, nullptr};
    case ASF_REQ_SEND_BUFFER:
      return {h_send_buffer, nullptr};
    case ASF_REQ_AUTH:
      return {h_authenticate, post_zero};
    default:
      // An unknown type yields two null pointers, so callers must test the handler before calling
      // it; a null post-handler also occurs in valid rows.
      return {nullptr, nullptr};
  }
}
