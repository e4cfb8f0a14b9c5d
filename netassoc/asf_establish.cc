// Association establishment: the open's walk over the candidates within its
// time budget, the server side of accept, and the verification of the peer.
#include <strings.h>

#include <cctype>
#include <cstring>
#include <string>

#include "netassoc/asf_layer.h"
#include "netassoc/csm.h"
#include "oslib/oslib.h"

namespace {

// Sets up associations from both ends. On the client side asf_open resolves the name to a list of
// candidates, and connect_loop tries them in turn, sharing the remaining time among those left and
// letting asf_retry_class decide whether to try again, move on or stop. On the server side
// asf_accept_establish takes the peer in and, once its request is there, has it verified by
// password or trust, or leaves that to a security module. Results end up in the association's
// body, which then owns the records moved into it.
constexpr int32_t kDefaultTimeoutMs = 15000;
constexpr int32_t kNoVerify = 0x1000000;

// Clears the OS error unless one is given, so a stale value does not go out with the new status.
int fail(asf_ctl* ctl, int32_t status, int32_t os_error = 0) {
  asf_set_status(ctl, status, os_error);
  return -1;
}

int connect_by_module(asf_ctl* ctl, asf_open_params* op, asf_server_entry* e,
                      asf_peer_identity* peer);
int verify_by_module(asf_ctl* ctl, asf_assoc* na);

bool prefix_is(const char* prefix, const char* want) {
  // The limit keeps the compare inside a fixed-size field, and strncmp stops at a terminator, so a
  // name shorter than the limit must match whole.
  return std::strncmp(prefix, want, ASF_NAME8) == 0;
}

void wipe_list_passwords(asf_server_list* list) {
  for (int32_t i = 0; list && i < list->count; ++i) asf_wipe(list->entries[i].identity.password);
}

void abort_attempt(asf_ctl* ctl) {
  // The abort works on a copy, so its own status and message do not overwrite the failure that the
  // caller is about to judge.
  asf_ctl own = *ctl;
  asf_ap_release(&own, ASF_REQ_ABORT, nullptr);
}

// An established client association to the candidate's address whose
// shared transport has room.
int shared_transport(asf_global* g, const asf_server_entry* e, asf_assoc** share) {
  *share = nullptr;
  // The client list is walked under the global lock. A return of 0 with a null share means that no
  // association fits, which is no error; -1 means the lock failed.
  if (osl_mutex_lock(g->lock) != 0) return -1;
  for (asf_assoc* a = g->clients; a != nullptr && *share == nullptr; a = a->body->next) {
    const asf_server_entry* chosen = a->body->server;
    if (chosen && chosen->address.text && e->address.text &&
        std::strcmp(chosen->address.text, e->address.text) == 0 && sl_mux_shareable(a))
      *share = a;
  }
  osl_mutex_unlock(g->lock);
  return 0;
}

// Tries one candidate at a time until one connects, a failure stops the search or the list runs
// out. The index moves on for a skipped or given-up candidate and stays for a retry. On success
// the server's records move from op to the body; on a refusal they do too, so that the caller can
// read them; on other failures reported after the loop they are freed.
int connect_loop(asf_ctl* ctl, asf_open_params* op, asf_server_list* list, int64_t start,
                 int32_t budget) {
  asf_global* g = asf_global_get();
  asf_assoc_body* body = ctl->assoc ? ctl->assoc->body : nullptr;
  if (g == nullptr) return fail(ctl, ASF_E_NOGLOBAL);
  if (body == nullptr) return fail(ctl, ASF_E_BADASSOC);
  asf_open_outputs_free(op);
  // A private copy of the process's identity, with the calling thread.
  asf_client_info own = g->identity;
  if (std::strncmp(op->connect_info->service, "srvqvrn", 8) != 0) own.thread_id = pw_thread_id();
  int64_t slice_start = 0;
  int32_t slice = 0, sleep = 0;
  // At least one try, since the retry count divides the slice into pauses.
  int32_t retry = op->retry > 0 ? op->retry : 1;
  if (asf_retry_budget(start, budget, retry, list->count, &slice_start, &slice, &sleep) != 0)
    return fail(ctl, ASF_E_CLOCK);
  int32_t pending = 0;
  int32_t last = -1;
  bool connected = false;
  for (int32_t i = 0; i < list->count && !connected;) {
    asf_server_entry* e = &list->entries[i];
    last = i;
    // A candidate that already carries an error is passed over without a connect. Its status is
    // kept in pending and becomes the result if no later candidate is tried; an actual attempt
    // clears it.
    if (e->status != 0) {
      pending = e->status;
      ++i;
      continue;
    }
    pending = 0;
    // Transport sharing stays on only for the service "ruduvod" over a protocol other than
    // "ipcshm". The limit of 12 goes past the terminator, so the whole service name is compared.
    if (std::strncmp(op->connect_info->service, "ruduvod", 12) != 0 ||
        prefix_is(e->protocol, "ipcshm"))
      e->options.mux = 0;
    asf_assoc* share = nullptr;
    if (e->options.mux && shared_transport(g, e, &share) != 0) return fail(ctl, ASF_E_NOGLOBAL);
    // A module verifies this side: no password travels.
    bool module = e->options.csm != nullptr && std::strncmp(op->connect_info->service, "srvqvrn", 8) != 0;
    // The pointers are put back right after the connect, so that the wipe at the end of asf_open
    // still finds the entry's password.
    char* withheld[2] = {op->connect_info->identity.password, e->identity.password};
    if (module) op->connect_info->identity.password = e->identity.password = nullptr;
    int r = asf_client_connect(ctl, e, op, &own, &body->peer, share);
    if (module) {
      op->connect_info->identity.password = withheld[0];
      e->identity.password = withheld[1];
    }
    if (r == 0 && module) r = connect_by_module(ctl, op, e, &body->peer);
    if (r == 0) {
      // The type the server reported counts before the one in the candidate's entry. For these
      // three types a connect without a response is treated as a failure of the user.
      const char* t = op->server_info ? op->server_info->server_type : e->server_type;
      if ((prefix_is(t, "zr") || prefix_is(t, "ze") || prefix_is(t, "vq")) &&
          op->response == nullptr)
        return fail(ctl, ASF_E_USER);
      connected = true;
      break;
    }
    int decision = ASF_RETRY_STOP;
    if (asf_retry_class(ctl, slice_start, slice, &decision) != 0) return -1;
    // The last candidate's refusal reaches the caller with its response, as
    // a refusal that stops the search does.
    if (decision == ASF_RETRY_NEXT && ctl->status == ASF_REFUSED && i + 1 >= list->count) break;
    // The attempt is aborted and its outputs freed before the next candidate writes new ones. The
    // time left is then divided again, so what a quick failure did not use goes to the remaining
    // candidates.
    if (decision == ASF_RETRY_NEXT) {
      abort_attempt(ctl);
      asf_open_outputs_free(op);
      ++i;
      if (asf_retry_budget(start, budget, retry, list->count - i, &slice_start, &slice, &sleep) !=
          0)
        return fail(ctl, ASF_E_CLOCK);
      // After the last candidate the status is kept, since it becomes the result of the whole
      // open.
      if (i < list->count) ctl->status = 0;
      continue;
    }
    // The index and the slice start stay as they are, so repeated tries use up the same slice
    // until asf_retry_class answers with the next candidate.
    if (decision == ASF_RETRY_SAME) {
      // The pause was computed in seconds.
      pw_clock()->sleep_ms(static_cast<int64_t>(sleep) * 1000);
      int32_t st = ctl->status, os = ctl->os_error;
      abort_attempt(ctl);
      asf_open_outputs_free(op);
      asf_set_status(ctl, st, os);
      continue;
    }
    break;
  }
  if (!connected) {
    // A skipped candidate at the end of the walk overrides the status of earlier attempts.
    if (pending != 0) ctl->status = pending;
    if (ctl->status == ASF_REFUSED) {
      // The caller reads the refusal, then aborts: the records go with it.
      body->connect_info = op->server_info;
      // op->response stays set and points to the same record as the body, so the caller must not
      // free it through op as well.
      body->connect_data = op->response;
      op->server_info = nullptr;
      asf_env_list_free(OSL_POOL_ASSOC, op->server_env);
      op->server_env = nullptr;
    } else {
      asf_open_outputs_free(op);
    }
    int32_t st = ctl->status;
    // For these statuses the message names the server of the last candidate looked at, even if it
    // was skipped.
    if (last >= 0 && (st == -25588 || st == ASF_E_CONNECT || st == ASF_E_SKIPPED || st == -25558) &&
        list->entries[last].server)
      std::snprintf(ctl->message, ASF_MESSAGE_LEN, "%s", list->entries[last].server);
    return -1;
  }
  body->connect_info = op->server_info;
  op->server_info = nullptr;
  asf_env_list_free(OSL_POOL_ASSOC, op->server_env);
  op->server_env = nullptr;
  // Only this kind of response is kept. The body and op then share the record, while another kind
  // is freed and its pointer cleared.
  if (op->response && op->response->kind == ASF_CD_RESPONSE) {
    body->connect_data = op->response;
  } else {
    asf_connect_data_free(OSL_POOL_ASSOC, op->response);
    op->response = nullptr;
  }
  // The list is freed as soon as asf_open returns, so the body needs its own copy. Its password is
  // wiped below, as the connection no longer needs it.
  body->server = asf_server_entry_copy(OSL_POOL_ASSOC, &list->entries[last]);
  if (body->server == nullptr) {
    abort_attempt(ctl);
    return fail(ctl, ASF_E_NOMEM);
  }
  asf_wipe(body->server->identity.password);
  ctl->status = 0;
  return 0;
}

bool same_text(const char* a, const char* b) {
  // A null matches nothing, not even another null.
  return a != nullptr && b != nullptr && strcasecmp(a, b) == 0;
}

// The server's side of the module chain; the module must have verified the
// peer, whose user must then be a known account (no password is checked).
int verify_by_module(asf_ctl* ctl, asf_assoc* na) {
  asf_assoc_body* nb = na->body;
  asf_proto_state* ps = asf_ap_state(na);
  if (csm_config_ensure(ctl) != 0) {
    // The cause travels in the OS error, because the status itself has to say that the peer was
    // rejected; -1 stands in when no cause was set.
    int32_t st = ctl->status != 0 ? ctl->status : -1;
    asf_set_status(ctl, ASF_REJECTED, st);
    return -1;
  }
  // The first four slots carry the association, its connect info, the server entry and the peer;
  // the other five start at zero.
  uintptr_t v[9] = {reinterpret_cast<uintptr_t>(na), reinterpret_cast<uintptr_t>(nb->connect_info),
                    reinterpret_cast<uintptr_t>(nb->server), reinterpret_cast<uintptr_t>(&nb->peer),
                    0, 0, 0, 0, 0};
  // The module runs on a copy that names the new association, since ctl may belong to a different
  // one. Its status and message are carried back to ctl by hand.
  asf_ctl own = *ctl;
  own.assoc = na;
  if (csm_server_establish(&own, v, nb->server->options.csm) != 0) {
    asf_set_status(ctl, ASF_REJECTED, own.status);
    std::memcpy(ctl->message, own.message, ASF_MESSAGE_LEN);
    return -1;
  }
  asf_identity* id = &nb->connect_info->identity;
  // Wiped before the checks, so the rejection paths below leave no password behind either.
  asf_wipe(id->password);
  std::string domain;
  if (!csm_peer_verified(&own) || id->user == nullptr ||
      pw_lookup_account(nullptr, id->user, &domain) != 0) {
    asf_set_status(ctl, ASF_REJECTED, ASF_E_USER);
    std::snprintf(ctl->message, ASF_MESSAGE_LEN, "%s", id->user ? id->user : "");
    return -1;
  }
  pw_user_record user;
  // The account may be known and still have no user record, in which case the uid is -1.
  nb->peer.verified_uid = pw_user_by_name(id->user, &user) ? static_cast<int32_t>(user.uid) : -1;
  nb->peer.verified_gid = -1;
  nb->peer.verified_text = asf_strdup(OSL_POOL_ASSOC, id->user);
  if (nb->peer.verified_text == nullptr) return fail(ctl, ASF_E_NOMEM);
  // Set last, so that a failed allocation above does not leave the peer marked as verified.
  ps->verified |= 1;
  return 0;
}

// The client's side of the module chain after the interim response, then
// the final response through it.
int connect_by_module(asf_ctl* ctl, asf_open_params* op, asf_server_entry* e,
                      asf_peer_identity* peer) {
  if (csm_config_ensure(ctl) != 0) {
    if (ctl->status == 0) ctl->status = -1;
    return -1;
  }
  // The final response is fetched after the module's exchange, so one that is already here means
  // the server did not wait for the module.
  if (op->response != nullptr) return fail(ctl, ASF_E_USER);
  asf_assoc* a = ctl->assoc;
  uintptr_t v[9] = {reinterpret_cast<uintptr_t>(a), reinterpret_cast<uintptr_t>(op->connect_info),
                    reinterpret_cast<uintptr_t>(e), reinterpret_cast<uintptr_t>(peer),
                    0, 0, 0, 0, 0};
  if (csm_client_establish(ctl, v, e->options.csm, 0) != 0) return -1;
  return asf_ap_final_response(ctl, op, peer);
}

}  // namespace

// Clears the pointers after freeing, so the failure paths can call it repeatedly on the same op. A
// record that has moved to the body must be taken out of op first.
void asf_open_outputs_free(asf_open_params* op) {
  asf_connect_info_free(OSL_POOL_ASSOC, op->server_info);
  asf_env_list_free(OSL_POOL_ASSOC, op->server_env);
  asf_connect_data_free(OSL_POOL_ASSOC, op->response);
  op->server_info = nullptr;
  op->server_env = nullptr;
  op->response = nullptr;
}

int asf_now(int64_t* seconds) {
  int64_t ms = pw_clock()->now_ms();
  // A negative clock value is a failure. Otherwise the time is cut to whole seconds: 1999 ms gives
  // 1.
  if (ms < 0) return -1;
  *seconds = ms / 1000;
  return 0;
}

// Divides the time left evenly among the remaining candidates, then the slice among the retries,
// rounding up both times. With start 100, now 104, budget 15, left 3 and retry 2, the time left is
// 11, the slice (11 + 2) / 3 = 4 and the sleep (4 + 1) / 2 = 2.
int asf_retry_budget(int64_t start, int32_t budget, int32_t retry, int32_t left,
                     int64_t* slice_start, int32_t* slice, int32_t* sleep) {
  if (slice_start == nullptr || slice == nullptr || sleep == nullptr) return ASF_E_NOGLOBAL;
  int64_t now = 0;
  // A clock that has gone back behind the start would make the time left larger than the budget.
  if (asf_now(&now) != 0 || now < start) return ASF_E_CLOCK;
  *slice_start = now;
  *slice = 0;
  *sleep = 0;
  // Without retries, candidates or a budget, the slice and the sleep stay 0; this is also the case
  // after the last candidate.
  if (retry > 0 && left > 0 && budget > 0) {
    int64_t time_left = budget - (now - start);
    // An overrun budget gives a slice of 0 instead of a negative one.
    if (time_left < 0) time_left = 0;
    *slice = static_cast<int32_t>((time_left + left - 1) / left);
    *sleep = (*slice + retry - 1) / retry;
  }
  return 0;
}

// Turns the status of a failed attempt into the next step; a status not listed stops the search.
// The return value is nonzero only for a clock failure, which also replaces the status.
int asf_retry_class(asf_ctl* ctl, int64_t slice_start, int32_t slice, int* decision) {
  *decision = ASF_RETRY_STOP;
  int64_t now = 0;
  if (asf_now(&now) != 0 || now < slice_start) {
    ctl->status = ASF_E_CLOCK;
    return ASF_E_CLOCK;
  }
  switch (ctl->status) {
    case 0:
      *decision = ASF_RETRY_DONE;
      break;
    // A refusal is the server's answer and ends the search, unless its OS error says that the
    // server is not there.
    case ASF_REFUSED:
      *decision = ctl->os_error == ASF_E_NOSERVER ? ASF_RETRY_NEXT : ASF_RETRY_STOP;
      break;
    case -27001:
    case -25582:
    case ASF_E_IO:
    // These failures may pass, so the same candidate is tried again while its slice lasts. With a
    // slice of 4 begun at 104, a failure at 108 is retried and one at 109 moves on.
    case ASF_E_CONNECT:
      *decision = now - slice_start <= slice ? ASF_RETRY_SAME : ASF_RETRY_NEXT;
      break;
    case -27000:
    case -25599:
    case -25588:
      *decision = ASF_RETRY_NEXT;
      break;
    default:
      break;
  }
  return 0;
}

// Frees the peer's texts before overwriting the record, so the peer must hold valid or null
// pointers when this is called. The connect info, environment, connect data and server entry are
// left alone.
void asf_assoc_reset(asf_assoc_body* body) {
  body->candidates = nullptr;
  body->candidate_index = 0;
  body->start_time = 0;
  body->budget = 0;
  body->retry = 0;
  body->slice_start = 0;
  body->sleep = 0;
  body->slice = 0;
  asf_client_info_free_texts(OSL_POOL_ASSOC, &body->peer.client);
  osl_free(OSL_POOL_ASSOC, body->peer.verified_text);
  body->peer = asf_peer_identity{};
  asf_client_info_defaults(&body->peer.client);
  // -1 marks ids that no check has established yet.
  body->peer.verified_uid = -1;
  body->peer.verified_gid = -1;
}

// Checks the arguments, clears the outputs, resolves the name and hands the candidates to
// connect_loop. The outputs in op are set to null without being freed, so records from an earlier
// open must be released before.
int asf_open(asf_ctl* ctl, asf_open_params* op) {
  if (op == nullptr || op->connect_info == nullptr || op->options == nullptr)
    return fail(ctl, ASF_E_BADARG);
  asf_assoc_body* body = ctl->assoc ? ctl->assoc->body : nullptr;
  if (body == nullptr) return fail(ctl, ASF_E_BADASSOC);
  asf_assoc_reset(body);
  op->server_info = nullptr;
  op->server_env = nullptr;
  op->response = nullptr;
  const asf_connect_info* ci = op->connect_info;
  // An identity of kind 1 has to bring a password, except for the service "srvqvrn".
  if (ci->identity.kind == 1 && ci->identity.password == nullptr &&
      std::strncmp(ci->service, "srvqvrn", 8) != 0)
    return fail(ctl, ASF_E_NOUSER);
  int32_t budget;
  if (ctl->timeout < 0) {
    ctl->timeout = kDefaultTimeoutMs;
    budget = kDefaultTimeoutMs / 1000;
  } else {
    // Milliseconds are rounded up to seconds, so a short timeout still gets a budget: 1500 gives 2
    // and 1 gives 1, while 0 stays 0.
    budget = (ctl->timeout + 999) / 1000;
  }
  const auto* args = static_cast<const asf_login_args*>(op->options);
  asf_server_list* list = nullptr;
  if (asf_resolve_server(ctl, args->kind == 1 ? 1 : 0, &ci->identity, &op->name, &list) != 0)
    return -1;
  if (list == nullptr) return fail(ctl, ASF_E_NOGLOBAL);
  // Exits from here on go through this, so that the passwords are wiped before the list's memory
  // is freed.
  auto done = [&](int r) {
    wipe_list_passwords(list);
    asf_server_list_free(OSL_POOL_ASSOC, list);
    return r;
  };
  if (list->count == 0) return done(fail(ctl, ASF_E_NOSERVER));
  int64_t start = 0;
  if (asf_now(&start) != 0) return done(fail(ctl, ASF_E_CLOCK));
  if ((ctl->mode & 1) == 0) return done(fail(ctl, ASF_E_BADARG));
  return done(connect_loop(ctl, op, list, start, budget));
}

// Mode 0 accepts without a check and leaves the verified bit clear, ASF_VERIFY_CSM hands over to
// the module, and mode 1 checks the user. Another mode is rejected with ASF_E_NOIDENT.
int asf_verify_peer(asf_ctl* ctl, asf_assoc* na, int32_t mode) {
  asf_assoc_body* nb = na->body;
  asf_proto_state* ps = asf_ap_state(na);
  if (nb->connect_info == nullptr || ps == nullptr) return fail(ctl, ASF_E_NOGLOBAL);
  if (mode == 0) return 0;
  if (mode == ASF_VERIFY_CSM) return verify_by_module(ctl, na);
  asf_identity* id = &nb->connect_info->identity;
  const char* host = nb->peer.client.host;
  // Rejects with the given code as the OS error and the user as the message, adding the host as
  // "(user@host)" when the code is ASF_E_UNTRUSTED. Wipes the password on the way out.
  auto reject = [&](int32_t code) {
    asf_set_status(ctl, ASF_REJECTED, code);
    const char* user = id->user ? id->user : "";
    if (code == ASF_E_UNTRUSTED)
      std::snprintf(ctl->message, ASF_MESSAGE_LEN, "(%s@%s)", user, host ? host : "");
    else
      std::snprintf(ctl->message, ASF_MESSAGE_LEN, "%s", user);
    asf_wipe(id->password);
    return -1;
  };
  // A peer without a user name is never taken for anyone.
  if (mode != 1 || id->kind != 1 || id->user == nullptr || id->user[0] == 0)
    return reject(ASF_E_NOIDENT);
  int32_t uid = 1, gid = 1;
  char text[64] = {0};
  const sqlh_options* opts = nb->server ? &nb->server->options : nullptr;
  int32_t code =
      asf_check_trusted_user(id->user, id->password, host, opts, &uid, &gid, text, &ps->cred);
  // The check was its last use, so it goes whatever the result.
  asf_wipe(id->password);
  if (code != 0) return reject(code);
  nb->peer.verified_uid = uid;
  nb->peer.verified_gid = gid;
  // Prefers the name filled in by the check and falls back to the one the peer sent.
  nb->peer.verified_text = asf_strdup(OSL_POOL_ASSOC, text[0] ? text : id->user);
  if (nb->peer.verified_text == nullptr) return fail(ctl, ASF_E_NOMEM);
  ps->verified |= 1;
  return 0;
}

namespace {

// The accept's outputs in the new association's body, and the peer verified.
int accept_finish(asf_ctl* ctl, asf_assoc* na, asf_accept_params* ap) {
  asf_assoc_body* nb = na->body;
  // The body takes these records while ap keeps pointers to the same ones, so they must not be
  // freed from both sides.
  nb->connect_info = ap->connect_info;
  nb->env = ap->env;
  nb->connect_data = ap->connect_data;
  if (ap->identity) {
    // Only the numeric ids are copied; the peer's texts stay with the association and are not
    // handed out here.
    asf_client_info_defaults(ap->identity);
    const asf_client_info& c = nb->peer.client;
    ap->identity->thread_id = c.thread_id;
    ap->identity->uid = c.uid;
    ap->identity->gid = c.gid;
  }
  // A module verifies the peer at the authenticate request.
  if (nb->verify_mode == kNoVerify || (nb->server && nb->server->options.csm)) return 0;
  if (nb->connect_info == nullptr) return fail(ctl, ASF_E_NOGLOBAL);
  return asf_verify_peer(ctl, na, nb->verify_mode);
}

}  // namespace

// Here ctl names the listener and na the new association. If the peer's request has not arrived
// yet, this returns 0 without outputs or verification, and asf_accept_request must follow.
int asf_accept_establish(asf_ctl* ctl, asf_assoc* na, asf_accept_params* ap) {
  asf_assoc_body* lb = ctl->assoc->body;
  asf_assoc_body* nb = na->body;
  asf_assoc_reset(nb);
  if (asf_server_accept(ctl, na, ap, &nb->peer) != 0) return -1;
  // The smaller of the two sizes is used, and the listener, the caller and the new association all
  // get it: 4096 against a requested 2048 gives 2048.
  int32_t size = lb->bufsize;
  if (ap->bufsize > 0 && ap->bufsize < size) size = ap->bufsize;
  lb->bufsize = size;
  ap->bufsize = size;
  nb->bufsize = size;
  // Shares the listener's entry by pointer, unlike the client side, which keeps a copy of its own.
  nb->server = lb->server;
  nb->verify_mode = lb->verify_mode;
  // The request of a transport accepted alone comes with asf_accept_request.
  if (asf_server_request_pending(na)) return 0;
  return accept_finish(ctl, na, ap);
}

int asf_accept_request(asf_ctl* ctl, asf_accept_params* ap, int32_t ms) {
  // In this step ctl already names the new association, not the listener.
  asf_assoc* na = ctl->assoc;
  if (asf_server_accept_request(ctl, ap, &na->body->peer, ms) != 0) return -1;
  return accept_finish(ctl, na, ap);
}

// Describes the running process. The texts come from the global pool, so they must be released
// with asf_client_info_free, not with the association's functions. Returns 0 or a status code, and
// on failure holds no texts.
int asf_client_info_fill(asf_client_info* ci) {
  asf_client_info_defaults(ci);
  ci->thread_id = pw_thread_id();
  ci->uid = os_getuid();
  ci->gid = os_getgid();
  char host[256];
  char cwd[OSL_CWD_LEN];
  if (osl_gethostname(host, sizeof host) != 0) return ASF_E_NOMEM;
  if (osl_getcwd(cwd) != 0) return -922;
  const char* cn = asf_computer_name();
  ci->host = asf_strdup(OSL_POOL_GLOBAL, host);
  ci->computer = asf_strdup(OSL_POOL_GLOBAL, cn ? cn : "");
  ci->cwd = asf_strdup(OSL_POOL_GLOBAL, cwd);
  // The three copies are checked together, and the free releases those that did succeed.
  if (ci->host == nullptr || ci->computer == nullptr || ci->cwd == nullptr) {
    asf_client_info_free(ci);
    return ASF_E_NOMEM;
  }
  return 0;
}

void asf_client_info_free(asf_client_info* ci) {
  osl_free(OSL_POOL_GLOBAL, ci->host);
  osl_free(OSL_POOL_GLOBAL, ci->computer);
  osl_free(OSL_POOL_GLOBAL, ci->cwd);
  // Cleared so that a second call does not free the texts again.
  ci->host = ci->computer = ci->cwd = nullptr;
}

// This host is the short host name, compared without case; "localhost" and
// the computer name count too.
bool asf_is_this_host(const char* host) {
  if (host == nullptr || host[0] == 0) return false;
  // These names are settled first, so they match even when the host name cannot be read.
  if (same_text(host, "localhost") || same_text(host, asf_computer_name())) return true;
  char name[256];
  if (osl_gethostname(name, sizeof name) != 0) return false;
  // Both names are cut at the first dot, so "DB1.lan" matches a host called "db1".
  char* dot = std::strchr(name, '.');
  if (dot) *dot = '\0';
  char want[256];
  std::snprintf(want, sizeof want, "%s", host);
  dot = std::strchr(want, '.');
  if (dot) *dot = '\0';
  return same_text(want, name);
}
