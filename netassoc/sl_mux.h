// The multiplexed transport: the record several sessions share, its send and
// receive turns, slots and waiters, and the "sqlmux" listeners with their
// queues of further sessions.
#pragma once

#include <cstdint>

#include "netassoc/asf_assoc.h"
#include "netassoc/osl.h"

enum : int32_t { SL_MUX_SLOTS = 64, SL_MUX_E = -25595, SL_MUX_E_SETUP = -27003 };
enum : int32_t { SL_SLOT_IDLE = 0, SL_SLOT_WAITING = 1, SL_SLOT_ABORTED = 2 };

struct asf_peer_addr;

// The header's parse state (kept per direction of a shared transport).
struct sl_hdr {
  int32_t taken;
  unsigned char raw[6];
  int32_t length;
  int32_t type;
  int32_t session;
  int32_t bufsize;
};

struct sl_mux_channel {
  osl_mutex* lock;
  sl_hdr hdr;
  int32_t cleared;
  asf_assoc* holder;
  asf_assoc* previous;
};

struct sl_mux_record {
  uint32_t level;
  uint32_t peer_level;
  int32_t refs;
  osl_mutex* ctl_lock;
  asf_assoc* slots[SL_MUX_SLOTS];
  int32_t slot_state[SL_MUX_SLOTS];
  char* address;
  sl_mux_channel send, recv, xsend, xrecv;
  // The transport and its receive buffer belong to the record once shared:
  // every session copies what it receives into a buffer of its own.
  asf_transport* transport;
  asf_buf* rbuf;
  // What the transport's first accept learnt of the peer; joined sessions
  // of a server are verified against it.
  asf_peer_addr* peer;
  // Frames for an unknown or closed session, dropped, and their status.
  int32_t dropped;
  int32_t drop_status;
};

struct sl_mux_queue_item {
  sl_hdr hdr;
  asf_assoc* assoc;
  sl_mux_queue_item* next;
};

struct sl_mux_listener {
  osl_mutex* lock;
  osl_cond* available;
  sl_mux_queue_item* head;
  sl_mux_queue_item* tail;
  asf_assoc* listener;
  sl_mux_listener* next;
};

int sl_mux_init(sl_mux_record* rec);
int sl_mux_destroy(sl_mux_record* rec);
// The first free slot from 1 to 63 of the association's record, else -1.
int sl_mux_free_slot(asf_assoc* a);
int sl_mux_attach(sl_mux_queue_item* item, asf_assoc* a);
int sl_mux_send_lock(asf_ctl* ctl);
int sl_mux_send_unlock(asf_ctl* ctl);
int sl_mux_recv_pass(asf_ctl* ctl, asf_assoc* to);
// Waits for the receive turn, at most the control block's time-out (status
// 6 when it runs out); -25595 for an aborted waiter.
int sl_mux_recv_wait(asf_ctl* ctl);
// Gives the turn up when this association holds it and wakes a waiter.
int sl_mux_recv_done(asf_ctl* ctl);
int sl_mux_wake_waiter(asf_ctl* ctl, asf_assoc* a);
int sl_mux_abort_waiters(asf_ctl* ctl);
int sl_mux_global_init(sl_mux_listener* entry, asf_assoc* listener);
int sl_mux_queue_put(asf_ctl* ctl);
// Takes the next further session queued for the listening association,
// waiting at most ms milliseconds (-1 no limit): 0, 1 when none came, -1.
int sl_mux_queue_get(asf_assoc* listener, sl_mux_queue_item** item, int32_t ms);
int sl_mux_listener_signal(asf_ctl* ctl, sl_mux_listener* entry);
// Appends an entry for a "sqlmux" listener; removes it (and frees what its
// queue still holds) when the listener ends. Whether the process has one.
int sl_mux_listener_add(asf_assoc* listener);
void sl_mux_listener_remove(asf_assoc* listener);
bool sl_mux_has_listener();
