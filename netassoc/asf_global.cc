// The layer's global state, its three association lists, and the release of
// an association's records.
#include <cstring>

#include "netassoc/asf_layer.h"

namespace {

// Keeps the process-wide pointer to the layer's state and edits the doubly linked association
// lists inside it, whose links live in the associations' bodies. Push and unlink take the lock of
// the global record, so both fail until one is set. asf_release_unlink joins the two halves: it
// releases an association's records and, only if that worked, takes it off the list of its role.
asf_global* global = nullptr;

// Walks the links without locking; push and unlink call it with the global lock held.
bool on_list(asf_assoc* head, asf_assoc* a) {
  for (asf_assoc* p = head; p != nullptr; p = p->body->next)
    if (p == a) return true;
  return false;
}

}  // namespace

asf_global* asf_global_get() { return global; }

void asf_global_set(asf_global* g) { global = g; }

void asf_role_list(int32_t role, asf_assoc*** head, int32_t** count) {
  *head = nullptr;
  *count = nullptr;
  if (global == nullptr) return;
  switch (role) {
    case ASF_ROLE_CLIENT:
      *head = &global->clients;
      *count = &global->client_count;
      break;
    case ASF_ROLE_SERVER:
      *head = &global->servers;
      *count = &global->server_count;
      break;
    case ASF_ROLE_LISTENER:
      *head = &global->listeners;
      *count = &global->listener_count;
      break;
    default:
      break;
  }
}

int asf_list_push(asf_assoc* a, asf_assoc** head, int32_t* count) {
  if (global == nullptr || head == nullptr || !asf_assoc_valid(a)) return -1;
  if (*head != nullptr && !asf_assoc_valid(*head)) return -1;
  if (osl_mutex_lock(global->lock) != 0) return -1;
  // A second push of the same association changes neither links nor count and still succeeds.
  if (!on_list(*head, a)) {
    a->body->prev = nullptr;
    a->body->next = *head;
    if (*head) (*head)->body->prev = a;
    *head = a;
    ++*count;
  }
  return osl_mutex_unlock(global->lock);
}

int asf_list_unlink(asf_assoc* a, asf_assoc** head, int32_t* count) {
  if (global == nullptr || head == nullptr || !asf_assoc_valid(a)) return -1;
  if (osl_mutex_lock(global->lock) != 0) return -1;
  // An association on no list has null links and would pass for a sole head, so unlinking it
  // unchecked would empty the list.
  if (on_list(*head, a)) {
    asf_assoc_body* b = a->body;
    if (b->prev)
      b->prev->body->next = b->next;
    else
      *head = b->next;
    if (b->next) b->next->body->prev = b->prev;
    b->prev = b->next = nullptr;
    --*count;
  }
  return osl_mutex_unlock(global->lock);
}

int asf_release_records(asf_ctl* ctl, asf_assoc_body* body, asf_req* req) {
  asf_assoc* a = asf_body_assoc(body);
  uint32_t type = req ? req->type : ASF_REQ_ABORT;
  asf_release_params* rp = req && type == ASF_REQ_RELEASE ? &req->p.release : nullptr;
  asf_ctl own = *ctl;
  own.assoc = a;
  int r = asf_ap_release(&own, type, rp);
  if (r != 0) {
    asf_set_status(ctl, own.status, own.os_error);
    // An abort goes on to free the records even when the transport release failed; other types
    // stop here with them intact.
    if (type != ASF_REQ_ABORT) return -1;
  }
  asf_connect_info_free(OSL_POOL_ASSOC, body->connect_info);
  asf_connect_data_free(OSL_POOL_ASSOC, body->connect_data);
  asf_env_list_free(OSL_POOL_ASSOC, body->env);
  body->connect_info = nullptr;
  body->connect_data = nullptr;
  body->env = nullptr;
  asf_client_info_free_texts(OSL_POOL_ASSOC, &body->peer.client);
  osl_free(OSL_POOL_ASSOC, body->peer.verified_text);
  body->peer.verified_text = nullptr;
  // For the server role the entry is only dropped, not freed.
  if (body->role != ASF_ROLE_SERVER && body->server != nullptr)
    asf_server_entry_free(OSL_POOL_ASSOC, body->server, 1);
  body->server = nullptr;
  return 0;
}

int asf_release_unlink(asf_ctl* ctl, asf_assoc_body* body, asf_req* req) {
  if (asf_release_records(ctl, body, req) != 0) return -1;
  body->state = ASF_ST_ABORTED;
  asf_assoc** head = nullptr;
  int32_t* count = nullptr;
  asf_role_list(body->role, &head, &count);
  if (head) asf_list_unlink(asf_body_assoc(body), head, count);
  body->state = ASF_ST_CLOSED;
  return 0;
}
