// The multiplexed transport's record: slots, reference count, the send and
// receive turns, waiting sessions, and the "sqlmux" listeners' queues.
#include <cstring>

#include "netassoc/asf_layer.h"

namespace {

// Keeps the shared state behind a multiplexed transport and moves its send and receive turns
// between sessions. A reader waits for the receive turn; when a message belongs to another
// session, the turn is passed on and that session's condition is signalled. Sending is serialised
// by keeping the send channel's mutex locked for the whole turn. Requests for further sessions go
// to a listener entry's queue, and the receive turn goes with them. Where a function holds both
// the receive lock and ctl_lock, it takes the receive lock first.
const char* const kChannelLabels[] = {"slcommon_send", "slcommon_recv", "slcommon_xsend",
                                      "slcommon_xrecv"};

// Gives callers the status and the -1 in one expression, and tolerates a null control block
// because record_of does too.
int status(asf_ctl* ctl, int32_t st) {
  if (ctl) ctl->status = st;
  return -1;
}

sl_mux_record* record_of(asf_ctl* ctl) {
  sl_session* s = ctl ? sl_get(ctl->assoc) : nullptr;
  return s ? s->mux : nullptr;
}

int channel_init(sl_mux_channel* c, const char* label) {
  *c = sl_mux_channel{};
  return osl_mutex_create(&c->lock, label, 0);
}

void channel_destroy(sl_mux_channel* c) {
  if (c->lock) osl_mutex_destroy(c->lock);
  c->lock = nullptr;
}

// The order must match kChannelLabels, since sl_mux_init pairs the two by index. i has to be 0 to
// 3.
sl_mux_channel* channels(sl_mux_record* rec, int i) {
  sl_mux_channel* all[] = {&rec->send, &rec->recv, &rec->xsend, &rec->xrecv};
  return all[i];
}

int signal_session(asf_assoc* a) {
  sl_session* s = sl_get(a);
  // A session without a condition cannot be waiting on one, so there is nothing to signal and this
  // counts as success.
  if (s == nullptr || s->recv_cond == nullptr) return 0;
  return osl_cond_signal(s->recv_cond);
}

// The entry of a listening association under the global lock, or none.
sl_mux_listener* find_entry(asf_global* g, asf_assoc* listener) {
  // A null listener matches the first entry. As sl_mux_listener_add appends, that is the oldest
  // listener still in the list.
  for (sl_mux_listener* e = g->mux_listeners; e != nullptr; e = e->next)
    if (listener == nullptr || e->listener == listener) return e;
  return nullptr;
}

}  // namespace

// The record is zeroed first so that sl_mux_destroy can follow a failure halfway: locks not
// created yet are null and are skipped.
int sl_mux_init(sl_mux_record* rec) {
  *rec = sl_mux_record{};
  int r = osl_mutex_create(&rec->ctl_lock, "slcommon_ctl", 0);
  if (r != 0) return r;
  // The session that makes the transport shared is the first reference; sl_mux_attach and
  // sl_mux_join add the others.
  rec->refs = 1;
  for (int i = 0; i < 4; ++i) {
    r = channel_init(channels(rec, i), kChannelLabels[i]);
    if (r != 0) return r;
  }
  return 0;
}

// Frees the transport and the receive buffer along with the record, so no session may still point
// at them. It does not close the transport; sl_mux_release does that before calling here.
int sl_mux_destroy(sl_mux_record* rec) {
  if (rec == nullptr) return 0;
  if (rec->ctl_lock) osl_mutex_destroy(rec->ctl_lock);
  osl_free(OSL_POOL_ASSOC, rec->address);
  for (int i = 0; i < 4; ++i) channel_destroy(channels(rec, i));
  asf_peer_addr_free(rec->peer);
  asf_buf_delete(rec->rbuf, true);
  osl_free(OSL_POOL_ASSOC, rec->transport);
  osl_free(OSL_POOL_ASSOC, rec);
  return 0;
}

int sl_mux_free_slot(asf_assoc* a) {
  sl_session* s = sl_get(a);
  if (s == nullptr || s->mux == nullptr) return -1;
  // Slot 0 belongs to the session that made the transport shared, so the search starts at 1.
  for (int i = 1; i < SL_MUX_SLOTS; ++i)
    if (s->mux->slots[i] == nullptr) return i;
  return -1;
}

// Adds a reference and moves the receive turn to the new association, because the request's body
// is still unread at the head of the stream. The caller has to read that body and then give the
// turn up. The slot is left to sl_mux_accept_join, which knows the index from the header.
int sl_mux_attach(sl_mux_queue_item* item, asf_assoc* a) {
  sl_session* from = sl_get(item->assoc);
  sl_session* s = sl_get(a);
  if (from == nullptr || s == nullptr || from->mux == nullptr) return -1;
  if (asf_share_transport(item->assoc, a) != 0) return -1;
  sl_mux_record* rec = from->mux;
  s->mux = rec;
  if (osl_mutex_lock(rec->ctl_lock) != 0) return -1;
  ++rec->refs;
  osl_mutex_unlock(rec->ctl_lock);
  if (osl_mutex_lock(rec->recv.lock) != 0) return -1;
  rec->recv.previous = rec->recv.holder;
  rec->recv.holder = a;
  osl_mutex_unlock(rec->recv.lock);
  return 0;
}

// Success returns with send.lock still locked, so other threads block here until
// sl_mux_send_unlock. The holder test catches a thread that gets the mutex again during its own
// turn.
int sl_mux_send_lock(asf_ctl* ctl) {
  sl_mux_record* rec = record_of(ctl);
  if (rec == nullptr || osl_mutex_lock(rec->send.lock) != 0) return status(ctl, SL_MUX_E);
  if (rec->send.holder == nullptr) {
    rec->send.holder = ctl->assoc;
    return 0;
  }
  osl_mutex_unlock(rec->send.lock);
  return status(ctl, SL_MUX_E);
}

int sl_mux_send_unlock(asf_ctl* ctl) {
  sl_mux_record* rec = record_of(ctl);
  if (rec == nullptr) return status(ctl, SL_MUX_E);
  // Cleared while the mutex is still held; otherwise the next sender would get the lock, find a
  // holder and fail.
  rec->send.holder = nullptr;
  if (osl_mutex_unlock(rec->send.lock) != 0) return status(ctl, SL_MUX_E);
  return 0;
}

// Hands the turn over without waking the new holder, so callers signal it afterwards. An
// association that is not the holder gets SL_MUX_E_SETUP and changes nothing.
int sl_mux_recv_pass(asf_ctl* ctl, asf_assoc* to) {
  sl_mux_record* rec = record_of(ctl);
  if (rec == nullptr || osl_mutex_lock(rec->recv.lock) != 0) return status(ctl, SL_MUX_E);
  int r = 0;
  if (rec->recv.holder == ctl->assoc) {
    rec->recv.previous = rec->recv.holder;
    rec->recv.holder = to;
  } else {
    r = status(ctl, SL_MUX_E_SETUP);
  }
  osl_mutex_unlock(rec->recv.lock);
  return r;
}

int sl_mux_recv_wait(asf_ctl* ctl) {
  sl_session* s = sl_get(ctl->assoc);
  sl_mux_record* rec = s ? s->mux : nullptr;
  if (rec == nullptr || osl_mutex_lock(rec->recv.lock) != 0) return status(ctl, SL_MUX_E);
  int32_t st = 0;
  while (rec->recv.holder != nullptr && rec->recv.holder != ctl->assoc) {
    osl_mutex_lock(rec->ctl_lock);
    // Marked as waiting while the receive lock is held. sl_mux_wake_waiter signals under that
    // lock, so its signal cannot fall between this mark and the wait.
    rec->slot_state[s->index] = SL_SLOT_WAITING;
    osl_mutex_unlock(rec->ctl_lock);
    int w = osl_cond_wait_ms(s->recv_cond, rec->recv.lock, ctl->timeout);
    osl_mutex_lock(rec->ctl_lock);
    // The abort mark is read before the slot goes back to idle, or it would be lost.
    bool aborted = rec->slot_state[s->index] == SL_SLOT_ABORTED;
    rec->slot_state[s->index] = SL_SLOT_IDLE;
    osl_mutex_unlock(rec->ctl_lock);
    if (w < 0 || aborted) {
      st = SL_MUX_E;
      break;
    }
    // A wait result of 1 means the time ran out. If the turn became free or came to this session
    // at the same moment, it is taken instead of reporting a would-block.
    if (w == 1 && rec->recv.holder != nullptr && rec->recv.holder != ctl->assoc) {
      st = ASF_WOULDBLOCK;
      break;
    }
  }
  if (st == 0) rec->recv.holder = ctl->assoc;
  if (osl_mutex_unlock(rec->recv.lock) != 0 && st == 0) st = SL_MUX_E;
  return st == 0 ? 0 : status(ctl, st);
}

// Does nothing for an association that does not hold the turn, so clean-up paths can call it
// without checking first.
int sl_mux_recv_done(asf_ctl* ctl) {
  sl_mux_record* rec = record_of(ctl);
  if (rec == nullptr || osl_mutex_lock(rec->recv.lock) != 0) return status(ctl, SL_MUX_E);
  bool held = rec->recv.holder == ctl->assoc;
  if (held) {
    rec->recv.previous = ctl->assoc;
    rec->recv.holder = nullptr;
  }
  osl_mutex_unlock(rec->recv.lock);
  return held ? sl_mux_wake_waiter(ctl, nullptr) : 0;
}

int sl_mux_wake_waiter(asf_ctl* ctl, asf_assoc* a) {
  sl_mux_record* rec = record_of(ctl);
  if (rec == nullptr) return status(ctl, SL_MUX_E);
  if (a == nullptr) {
    if (osl_mutex_lock(rec->ctl_lock) != 0) return status(ctl, SL_MUX_E);
    for (int i = 0; i < SL_MUX_SLOTS && a == nullptr; ++i)
      if (rec->slots[i] != nullptr && rec->slot_state[i] == SL_SLOT_WAITING) a = rec->slots[i];
    // ctl_lock is released before the receive lock is taken. sl_mux_recv_wait takes them in the
    // opposite order, and holding both here could deadlock.
    osl_mutex_unlock(rec->ctl_lock);
  }
  if (a == nullptr) return 0;
  // The waiter checks the turn under the receive lock.
  osl_mutex_lock(rec->recv.lock);
  int r = signal_session(a);
  osl_mutex_unlock(rec->recv.lock);
  return r == 0 ? 0 : status(ctl, SL_MUX_E);
}

// Both locks are held across the loop, so a marked waiter sees SL_SLOT_ABORTED once it wakes and
// gets the receive lock back.
int sl_mux_abort_waiters(asf_ctl* ctl) {
  sl_session* s = sl_get(ctl->assoc);
  if (s == nullptr || s->mux == nullptr || !(s->flags & SL_F_SHARED)) return 0;
  sl_mux_record* rec = s->mux;
  osl_mutex_lock(rec->recv.lock);
  osl_mutex_lock(rec->ctl_lock);
  for (int i = 0; i < SL_MUX_SLOTS; ++i) {
    if (rec->slots[i] == nullptr || rec->slot_state[i] != SL_SLOT_WAITING) continue;
    rec->slot_state[i] = SL_SLOT_ABORTED;
    signal_session(rec->slots[i]);
  }
  osl_mutex_unlock(rec->ctl_lock);
  osl_mutex_unlock(rec->recv.lock);
  return 0;
}

int sl_mux_global_init(sl_mux_listener* entry, asf_assoc* listener) {
  *entry = sl_mux_listener{};
  if (osl_mutex_create(&entry->lock, "slglobal_lock", 0) != 0) return -1;
  if (osl_cond_init(&entry->available, "muxcon_available") != 0) {
    osl_mutex_destroy(entry->lock);
    return -1;
  }
  entry->listener = listener;
  return 0;
}

int sl_mux_listener_signal(asf_ctl* ctl, sl_mux_listener* entry) {
  if (osl_mutex_lock(entry->lock) != 0) return status(ctl, SL_MUX_E);
  int r = osl_cond_signal(entry->available);
  osl_mutex_unlock(entry->lock);
  return r == 0 ? 0 : status(ctl, SL_MUX_E);
}

// Queues a copy of the parsed header and passes the receive turn to the listener before signalling
// it. With no listener the item is freed, the turn stays with the reader and the status is
// SL_MUX_E.
int sl_mux_queue_put(asf_ctl* ctl) {
  sl_mux_record* rec = record_of(ctl);
  asf_global* g = asf_global_get();
  if (rec == nullptr || g == nullptr) return status(ctl, SL_MUX_E);
  auto* item = static_cast<sl_mux_queue_item*>(osl_alloc(OSL_POOL_ASSOC, sizeof(sl_mux_queue_item)));
  if (item == nullptr) return status(ctl, ASF_E_NOMEM);
  item->hdr = rec->recv.hdr;
  item->assoc = ctl->assoc;
  if (osl_mutex_lock(g->lock) != 0) {
    osl_free(OSL_POOL_ASSOC, item);
    return status(ctl, SL_MUX_E);
  }
  sl_mux_listener* e = find_entry(g, nullptr);
  int r = -1;
  if (e != nullptr && osl_mutex_lock(e->lock) == 0) {
    if (e->tail) e->tail->next = item;
    else e->head = item;
    e->tail = item;
    osl_mutex_unlock(e->lock);
    r = sl_mux_recv_pass(ctl, e->listener);
    if (r == 0) r = sl_mux_listener_signal(ctl, e);
  } else {
    osl_free(OSL_POOL_ASSOC, item);
    ctl->status = SL_MUX_E;
  }
  osl_mutex_unlock(g->lock);
  return r == 0 ? 0 : -1;
}

int sl_mux_queue_get(asf_assoc* listener, sl_mux_queue_item** item, int32_t ms) {
  *item = nullptr;
  asf_global* g = asf_global_get();
  if (g == nullptr || osl_mutex_lock(g->lock) != 0) return -1;
  sl_mux_listener* e = find_entry(g, listener);
  // The global lock goes before the entry's is taken for the wait.
  osl_mutex_unlock(g->lock);
  if (e == nullptr || osl_mutex_lock(e->lock) != 0) return -1;
  int r = 0;
  while (e->head == nullptr && r == 0) r = osl_cond_wait_ms(e->available, e->lock, ms);
  // The head is looked at again after the wait, so an item that arrived just as the time ran out
  // is still delivered.
  if (e->head != nullptr) {
    *item = e->head;
    e->head = e->head->next;
    // An emptied queue must drop its tail too, or the next sl_mux_queue_put would link to an item
    // already handed out.
    if (e->head == nullptr) e->tail = nullptr;
    r = 0;
  }
  osl_mutex_unlock(e->lock);
  return r;
}

// Returns a status value rather than -1; sl_listen stores it in the control block as it is.
int sl_mux_listener_add(asf_assoc* listener) {
  asf_global* g = asf_global_get();
  if (g == nullptr) return SL_MUX_E_SETUP;
  auto* e = static_cast<sl_mux_listener*>(osl_alloc(OSL_POOL_GLOBAL, sizeof(sl_mux_listener)));
  if (e == nullptr) return ASF_E_NOMEM;
  if (sl_mux_global_init(e, listener) != 0) {
    osl_free(OSL_POOL_GLOBAL, e);
    return SL_MUX_E_SETUP;
  }
  if (osl_mutex_lock(g->lock) != 0) return SL_MUX_E_SETUP;
  sl_mux_listener** p = &g->mux_listeners;
  while (*p) p = &(*p)->next;
  *p = e;
  osl_mutex_unlock(g->lock);
  return 0;
}

void sl_mux_listener_remove(asf_assoc* listener) {
  asf_global* g = asf_global_get();
  if (g == nullptr || osl_mutex_lock(g->lock) != 0) return;
  sl_mux_listener* found = nullptr;
  for (sl_mux_listener** p = &g->mux_listeners; *p; p = &(*p)->next) {
    if ((*p)->listener == listener) {
      found = *p;
      *p = found->next;
      break;
    }
  }
  // Once unlinked, the entry can no longer be found by sl_mux_queue_put, so its queue is freed
  // without taking the entry's lock.
  osl_mutex_unlock(g->lock);
  if (found == nullptr) return;
  while (found->head) {
    sl_mux_queue_item* next = found->head->next;
    osl_free(OSL_POOL_ASSOC, found->head);
    found->head = next;
  }
  osl_cond_destroy(found->available);
  osl_mutex_destroy(found->lock);
  osl_free(OSL_POOL_GLOBAL, found);
}

bool sl_mux_has_listener() {
  asf_global* g = asf_global_get();
  if (g == nullptr || osl_mutex_lock(g->lock) != 0) return false;
  bool any = g->mux_listeners != nullptr;
  osl_mutex_unlock(g->lock);
  return any;
}
