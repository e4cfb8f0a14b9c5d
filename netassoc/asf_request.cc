// The association request entry: checks, pending slots, the state table, the
// request table and completion.
#include <array>
#include <cstring>

#include "netassoc/asf_layer.h"
#include "netassoc/asf_testing.h"

namespace {

// Marks types without a pending record. req_begin refuses them with ASF_E_BADASSOC, which is how
// types 18 and 19 end when an association is given.
constexpr int kNoSlot = -1;
constexpr int X = -1;  // refused

// New state by (type, state ASF_ST_*); a refused cell may still set a state.
struct cell {
  int8_t next;
  int8_t refused_state;  // state stored when refused, -1 to keep it
};

// The three builders cover a move, a plain refusal and a refusal that still changes the state.
// Release in state 7 is no_to(8): the request fails and the association is left in state 8.
constexpr cell ok(int s) { return {static_cast<int8_t>(s), -1}; }
constexpr cell no() { return {X, -1}; }
constexpr cell no_to(int s) { return {X, static_cast<int8_t>(s)}; }

// Rows for the types 3 to 10.
constexpr std::array<std::array<cell, ASF_ST_LAST + 1>, 8> kStateTable = {{
    {ok(2), no(), no(), no(), no(), no(), no(), no(), no()},          // open
    {ok(2), no(), no(), no(), no(), no(), no(), no(), no()},          // accept
    {no(), no(), ok(1), no(), no(), no(), no(), no(), no()},          // respond
    {no(), ok(1), no(), no(), no(), no(), no(), no(), no()},          // send
    {no(), ok(1), no(), no(), no(), no(), no(), no(), no()},          // receive
    {no(), ok(1), no(), no(), no(), no(), no(), no(), no()},          // interrupt
    {no(), ok(5), no(), no(), no(), no(), no(), no_to(8), no()},      // release
    {no(), ok(4), ok(4), ok(4), no(), ok(4), no(), no_to(8), ok(4)},  // abort
}};

int step_zero(asf_ctl*, asf_assoc_body*, asf_req*) { return 0; }
int post_zero(asf_ctl*, asf_assoc_body*) { return 0; }

// Stands in for a missing handler, so that asf_request can call the row of a begun request without
// a null test.
int not_supported(asf_ctl* ctl, asf_assoc_body*, asf_req*) {
  asf_set_status(ctl, ASF_E_NOTSUPP, 0);
  return -1;
}

// The handler rows are taken first and the fixed rows are laid over them, so the order of the two
// steps matters. Types 18 and 19 keep empty rows, which asf_request does not call because
// req_begin turns these types away.
std::array<asf_request_row, ASF_REQ_LAST + 1> make_table() {
  std::array<asf_request_row, ASF_REQ_LAST + 1> t{};
  for (uint32_t i = 0; i < t.size(); ++i) {
    asf_request_row r = asf_handler_row(i);
    t[i] = r.handler ? r : asf_request_row{not_supported, nullptr};
  }
  t[ASF_REQ_INTERRUPT].post = post_zero;
  t[ASF_REQ_AUTH].post = post_zero;
  t[ASF_REQ_NOP14] = {step_zero, nullptr};
  t[ASF_REQ_NOP15] = {step_zero, nullptr};
  t[ASF_REQ_NOP17] = {step_zero, nullptr};
  t[18] = {nullptr, nullptr};
  t[19] = {nullptr, nullptr};
  return t;
}

std::array<asf_request_row, ASF_REQ_LAST + 1> table = make_table();

// Types that share a slot exclude each other: a second receive during a receive is refused as
// busy, while a send may run beside it. Abort has a slot to itself, so it can start while the
// other slots are occupied.
int pending_slot(uint32_t type) {
  switch (type) {
    case ASF_REQ_OPEN:
    case ASF_REQ_RESPOND:
    case ASF_REQ_SEND:
    case ASF_REQ_RELEASE:
    case ASF_REQ_SEND_BUFFER:
      return ASF_PEND_OUT;
    case ASF_REQ_LISTEN:
    case ASF_REQ_ACCEPT:
    case ASF_REQ_RECV:
    case ASF_REQ_NOP17:
    case ASF_REQ_AUTH:
      return ASF_PEND_IN;
    case ASF_REQ_ABORT:
      return ASF_PEND_ABORT;
    case ASF_REQ_INTERRUPT:
    case ASF_REQ_INFO:
      return ASF_PEND_CTL;
    default:
      return kNoSlot;
  }
}

// These requests skip req_begin and req_complete: no association is needed, no state is checked
// and the handler gets a null body. An info request qualifies only for the two items tested here;
// other items go through the control slot.
bool runs_unbegun(const asf_req* req) {
  switch (req->type) {
    case ASF_REQ_INIT:
    case ASF_REQ_SERVER_LIST:
    case ASF_REQ_DRVCTL:
    case ASF_REQ_TERM:
    case ASF_REQ_NOP14:
    case ASF_REQ_NOP15:
      return true;
    case ASF_REQ_INFO:
      return req->p.info.item == 4 || req->p.info.item == 260;
    default:
      return false;
  }
}

// Zero means that the type has no parameter block, and asf_req_init then refuses it.
std::size_t block_size(uint32_t type) {
  switch (type) {
    case ASF_REQ_INIT:
      return sizeof(asf_init_params);
    case ASF_REQ_LISTEN:
      return sizeof(asf_listen_params);
    case ASF_REQ_SERVER_LIST:
      return sizeof(asf_server_list_params);
    case ASF_REQ_OPEN:
      return sizeof(asf_open_params);
    case ASF_REQ_ACCEPT:
      return sizeof(asf_accept_params);
    case ASF_REQ_RESPOND:
      return sizeof(asf_respond_params);
    case ASF_REQ_SEND:
    case ASF_REQ_RECV:
    case ASF_REQ_SEND_BUFFER:
      return sizeof(asf_send_params);
    case ASF_REQ_RELEASE:
      return sizeof(asf_release_params);
    case ASF_REQ_INFO:
      return sizeof(asf_info_params);
    case ASF_REQ_AUTH:
      return sizeof(asf_auth_params);
    case 18:
    case 19:
      return 0;
    default:
      return type <= ASF_REQ_LAST ? sizeof(asf_flags_params) : 0;
  }
}

// Applies the state table to a begun request of types 3 to 10.
int apply_state(uint32_t type, asf_assoc_body* body) {
  // Requests outside the table pass without touching the state. The range test on the next line
  // keeps the column index inside the row.
  if (type < ASF_REQ_OPEN || type > ASF_REQ_ABORT) return 0;
  if (body->state < ASF_ST_NEW || body->state > ASF_ST_LAST) return -1;
  const cell& c = kStateTable[type - ASF_REQ_OPEN][static_cast<std::size_t>(body->state)];
  if (c.next == X) {
    if (c.refused_state >= 0) body->state = c.refused_state;
    return -1;
  }
  body->state = c.next;
  return 0;
}

// Undoes the creation in req_begin. The output field and ctl->assoc are cleared as well, so the
// caller is not left with a pointer to the freed association.
void free_created(asf_ctl* ctl, asf_req* req, asf_assoc* a) {
  if (req->type == ASF_REQ_LISTEN) req->p.listen.assoc = nullptr;
  if (req->type == ASF_REQ_OPEN) req->p.open.assoc = nullptr;
  asf_assoc_free(a);
  ctl->assoc = nullptr;
}

// Returns 0 when no locking is wanted, the same as a successful lock, so callers test only for
// nonzero.
int lock_if(asf_assoc* a, bool locked) { return locked ? osl_mutex_lock(a->lock) : 0; }
int unlock_if(asf_assoc* a, bool locked) { return locked ? osl_mutex_unlock(a->lock) : 0; }

// Claims the pending slot for a request, creating the association first if a listen or open comes
// without one. The busy test, the state change and the claim are made under one lock, so two
// threads cannot both take the slot. A failure before the claim frees an association created here
// but leaves an existing one alone.
int req_begin(asf_ctl* ctl, asf_req* req) {
  bool created = false;
  if (ctl->assoc == nullptr) {
    if (req->type != ASF_REQ_LISTEN && req->type != ASF_REQ_OPEN) {
      asf_set_status(ctl, ASF_E_BADASSOC, 0);
      return -1;
    }
    bool listen = req->type == ASF_REQ_LISTEN;
    uint8_t* sb = listen ? nullptr : req->p.open.state;
    asf_assoc* a = asf_assoc_new(ctl, listen ? ASF_ROLE_LISTENER : ASF_ROLE_CLIENT, sb);
    if (a == nullptr) return -1;
    uint32_t f = listen ? req->p.listen.flags : req->p.open.flags;
    // Only the lock flag is taken over from the request; its other flags are not stored here.
    a->flags |= f & ASF_F_LOCKED;
    if (listen)
      req->p.listen.assoc = a;
    else
      req->p.open.assoc = a;
    ctl->assoc = a;
    created = true;
  }
  asf_assoc* a = ctl->assoc;
  auto fail = [&](int32_t status) {
    asf_set_status(ctl, status, 0);
    if (created) free_created(ctl, req, a);
    return -1;
  };
  if (!asf_assoc_valid(a) || a->body == nullptr) return fail(ASF_E_BADASSOC);
  asf_assoc_body* body = a->body;
  ctl->status = 0;
  int slot = pending_slot(req->type);
  if (slot == kNoSlot) return fail(ASF_E_BADASSOC);
  asf_pending& p = body->pending[slot];
  // An association created in this call has not been handed to another request yet, so it needs
  // neither the lock nor the busy test.
  bool locked = !created && (a->flags & ASF_F_LOCKED);
  if (lock_if(a, locked) != 0) return fail(ASF_E_LOCK);
  if (!created && p.busy) {
    unlock_if(a, locked);
    return fail(ASF_E_BUSY);
  }
  // The reset comes before the table lookup, so an accept always uses the column of the new state.
  // A listener left in state 2 by one accept is set back and moves to 2 again with the next.
  if (req->type == ASF_REQ_LISTEN || req->type == ASF_REQ_OPEN || req->type == ASF_REQ_ACCEPT)
    body->state = ASF_ST_NEW;
  if (req->type != ASF_REQ_LISTEN && apply_state(req->type, body) != 0) {
    unlock_if(a, locked);
    return fail(ASF_E_STATE);
  }
  p.busy = 1;
  // The caller's blocks are kept by pointer and must stay alive until req_complete has written the
  // result back. The handler works on p.work instead, whose nonzero mode marks the request as not
  // yet completed.
  p.caller_ctl = ctl;
  p.caller_req = req;
  p.work = asf_ctl{};
  p.work.assoc = a;
  p.work.mode = ctl->mode;
  p.work.timeout = ctl->timeout;
  p.work.callback = nullptr;
  p.work.caller_word = ctl->caller_word;
  if (unlock_if(a, locked) != 0) return fail(ASF_E_LOCK);
  return 0;
}

bool any_busy(const asf_assoc_body* body) {
  for (const auto& p : body->pending)
    if (p.busy) return true;
  return false;
}

// ctl->assoc is cleared only if it names the same association. After a failed open both pointers
// go; after a failed accept the caller keeps its listener.
void free_output(asf_ctl* caller, asf_assoc** field) {
  if (*field == nullptr) return;
  if (caller->assoc == *field) caller->assoc = nullptr;
  asf_assoc_free(*field);
  *field = nullptr;
}

// Copies the result from the work record to the caller, frees the slot and then decides whether
// the association survives. The work record lies inside the association's body, so it must not be
// used after this call.
void req_complete(asf_ctl* work, uint32_t type) {
  asf_assoc* a = work->assoc;
  if (!asf_assoc_valid(a) || a->body == nullptr) return;
  asf_assoc_body* body = a->body;
  int slot = pending_slot(type);
  if (slot == kNoSlot) return;
  asf_pending& p = body->pending[slot];
  // A zero mode means that this slot was completed before; the guard keeps the result from being
  // delivered twice.
  if (p.work.mode == 0 || p.caller_ctl == nullptr) {
    work->status = ASF_E_LOCK;
    return;
  }
  asf_ctl* caller = p.caller_ctl;
  asf_req* req = p.caller_req;
  caller->status = p.work.status;
  caller->os_error = p.work.os_error;
  if (p.work.message[0] != '\0') std::memcpy(caller->message, p.work.message, ASF_MESSAGE_LEN);
  p.caller_req = nullptr;
  p.work.mode = 0;

  bool locked = (a->flags & ASF_F_LOCKED) != 0;
  bool finished = false;
  if (lock_if(a, locked) != 0) caller->status = ASF_E_LOCK;
  // Clearing the slot and looking for other busy ones happen under the same lock. If two requests
  // end together after an abort, only the later one sees all slots empty and finishes the
  // association.
  p.busy = 0;
  if (body->state == ASF_ST_ABORTED) finished = !any_busy(body);
  if (unlock_if(a, locked) != 0) caller->status = ASF_E_LOCK;
  if (body->state == ASF_ST_ABORTED) {
    if (finished) {
      // If a receive is still pending when the abort completes, finished is false and nothing is
      // freed. The receive then completes last and unlinks with the control and request that the
      // abort handler saved.
      if (type == ASF_REQ_ABORT)
        asf_release_unlink(caller, body, req);
      else if (body->saved_abort_ctl != nullptr)
        asf_release_unlink(body->saved_abort_ctl, body, body->saved_abort_req);
    }
    // A request that failed because of the abort reports ASF_ABORTED instead of its own error; one
    // that succeeded keeps status 0.
    if (type != ASF_REQ_ABORT && caller->status != 0) asf_set_status(caller, ASF_ABORTED, 0);
  }
  // Body 'finished' also holds once the abort completed to closed.
  int32_t st = caller->status;
  // The types differ in which status ends the association. Listen frees on any nonzero status,
  // open only on a negative one, so a refused open keeps its association for the caller.
  switch (type) {
    case ASF_REQ_LISTEN:
      if (st != 0 || finished) free_output(caller, &req->p.listen.assoc);
      break;
    case ASF_REQ_OPEN:
      if (st < 0 || finished) free_output(caller, &req->p.open.assoc);
      break;
    case ASF_REQ_ACCEPT:
      if (st < 0) free_output(caller, &req->p.accept.assoc);
      // Here a is the listener, not the accepted association, and it goes only when an abort on it
      // has finished.
      if (finished) {
        caller->assoc = nullptr;
        asf_assoc_free(a);
      }
      break;
    case ASF_REQ_RESPOND:
      if (req->p.respond.kind == ASF_REFUSED || st < 0 || finished) {
        caller->assoc = nullptr;
        asf_assoc_free(a);
      }
      break;
    case ASF_REQ_RELEASE:
      // A failed release leaves the association with the caller unless an abort has finished
      // meanwhile.
      if (st == 0 || finished) {
        caller->assoc = nullptr;
        asf_assoc_free(a);
      }
      break;
    default:
      if (finished) {
        caller->assoc = nullptr;
        asf_assoc_free(a);
      }
      break;
  }
}

}  // namespace

// Returns the previous row so that a test can put it back. A row without a handler restores the
// built-in one, and types 18 and 19 are refused with an empty row.
asf_request_row asf_test_request_row_set(uint32_t type, asf_request_row row) {
  if (type > ASF_REQ_LAST || type == 18 || type == 19) return {nullptr, nullptr};
  asf_request_row old = table[type];
  table[type] = row.handler ? row : make_table()[type];
  return old;
}

// Clears only the block that belongs to the type; bytes of p beyond it keep their old content. On
// -1 the request is untouched.
int asf_req_init(uint32_t type, asf_req* req) {
  std::size_t n = block_size(type);
  if (req == nullptr || n == 0) return -1;
  req->type = type;
  std::memset(&req->p, 0, n);
  return 0;
}

// Runs one request from start to end: prepare the control, begin, handler, optional post step,
// complete. The return value comes from the handler or post step, while the detailed status is
// left in ctl.
int asf_request(asf_ctl* ctl, asf_req* req) {
  if (ctl == nullptr) return -1;
  if (req == nullptr) {
    asf_set_status(ctl, ASF_E_BADARG, 0);
    return -1;
  }
  ctl->status = ASF_RUNNING;
  ctl->os_error = 0;
  ctl->message[0] = '\0';
  if (ctl->mode == 0) ctl->mode = ASF_SYNC;
  // This test must precede the table access below, which is indexed by the type.
  if (req->type > ASF_REQ_LAST) {
    ctl->status = ASF_E_BADTYPE;
    return -1;
  }
  // Asynchronous completion is not offered: its pending records would never
  // be released.
  if ((ctl->mode & 1) == 0) {
    ctl->status = ASF_E_BADARG;
    return -1;
  }
  // These requests ignore an association named in ctl. It is only dropped, not freed, so the
  // caller must hold another pointer to it. A listen with flags beyond the lock flag keeps it and
  // goes on with the existing association.
  if (req->type == ASF_REQ_OPEN || req->type == ASF_REQ_DRVCTL ||
      (req->type == ASF_REQ_LISTEN && (req->p.listen.flags & ~ASF_F_LOCKED) == 0))
    ctl->assoc = nullptr;

  const asf_request_row row =
      req->type == 18 || req->type == 19 ? asf_request_row{} : table[req->type];
  if (runs_unbegun(req)) {
    osl_set_os_error(0);
    int r = row.handler ? row.handler(ctl, nullptr, req) : -1;
    if (row.post && row.post(ctl, nullptr) != 0) r = -1;
    return r;
  }
  if (req_begin(ctl, req) != 0) return -1;
  asf_assoc* a = ctl->assoc;
  asf_assoc_body* body = a->body;
  asf_ctl* work = &body->pending[pending_slot(req->type)].work;
  osl_set_os_error(0);
  int r = row.handler(work, body, req);
  if (row.post) {
    asf_assoc_body* pbody = body;
    // An accept is begun on the listener, but its post step belongs to the association the handler
    // has just made. The body is null if there is no valid one.
    if (req->type == ASF_REQ_ACCEPT) {
      asf_assoc* na = req->p.accept.assoc;
      pbody = asf_assoc_valid(na) ? na->body : nullptr;
    }
    if (row.post(work, pbody) != 0) r = -1;
  }
  // The association may be gone after this call, so only the local result is used from here on.
  req_complete(work, req->type);
  return r;
}
