// Internal records and functions of the association layer's upper half: the
// global state, the association protocol, the session layer, the transport
// operations and establishment.
#pragma once

#include <cstdint>

#include "netassoc/asf_assoc.h"
#include "netassoc/asf_driver.h"
#include "netassoc/asf_login.h"
#include "netassoc/asf_records.h"
#include "netassoc/asf_resolve.h"
#include "netassoc/netassoc.h"
#include "netassoc/osl.h"
#include "netassoc/sl_mux.h"

// ---------------------------------------------------------------------------
// Global state.

struct asf_global {
  int32_t handed_over;
  asf_assoc* clients;
  asf_assoc* listeners;
  asf_assoc* servers;
  uint32_t init_flags;
  int32_t carried[3];
  osl_mutex* lock;
  int32_t client_count;
  int32_t server_count;
  int32_t listener_count;
  asf_dbg_state dbg;
  int32_t numbers[2];
  asf_client_info identity;
  int32_t proto_count;
  char** protocols;
  int32_t proto_started;
  sl_mux_listener* mux_listeners;
};

asf_global* asf_global_get();
// List operations under the global lock. Unlinking an association that is
// not on the list changes nothing.
int asf_list_push(asf_assoc* a, asf_assoc** head, int32_t* count);
int asf_list_unlink(asf_assoc* a, asf_assoc** head, int32_t* count);
// The list of an association by its role.
void asf_role_list(int32_t role, asf_assoc*** head, int32_t** count);
int asf_release_records(asf_ctl* ctl, asf_assoc_body* body, asf_req* req);
int asf_release_unlink(asf_ctl* ctl, asf_assoc_body* body, asf_req* req);
// Hand-over to a child process (asf_handover.cc): the global record and the
// first association of a role written for the child, and read back there.
int asf_export_global(asf_ctl* ctl);
int asf_export_assoc(int32_t role, asf_ctl* ctl);
int asf_import_global(asf_ctl* ctl);
int asf_import_assoc(int32_t role, asf_ctl* ctl, asf_inherited* out);
// The handler and post-handler of a request type (none for an empty row).
asf_request_row asf_handler_row(uint32_t type);

// ---------------------------------------------------------------------------
// Association protocol (first part of the protocol block).

// States of the association protocol (asf_proto_state.state); a handed-over
// image carries the number.
enum : int32_t {
  ASF_AP_ST_LISTENING = 1,
  ASF_AP_ST_OPENING = 10,
  ASF_AP_ST_AWAITING_FINAL = 11,  // an interim response came, the final one follows
  ASF_AP_ST_ACCEPTING = 12,
  ASF_AP_ST_TO_AUTHENTICATE = 13,  // a request read from a peer that takes an interim response
  ASF_AP_ST_SENDING_INTERIM = 14,
  ASF_AP_ST_INTERIM_SENT = 15,
  ASF_AP_ST_SENDING_FINAL = 16,  // the final response, as data after the interim one
  ASF_AP_ST_TO_RESPOND = 17,     // a request read, the response to send
  ASF_AP_ST_RESPONDING = 18,
  ASF_AP_ST_DATA = 20,
  ASF_AP_ST_RELEASED = 50,
  ASF_AP_ST_EXPORTED = 60,
  ASF_AP_ST_BROKEN = 100,
};

struct asf_proto_state {
  int32_t state;
  int32_t peer_level;
  int32_t connect_kind;
  char server_type[ASF_NAME8];
  int32_t ap_level;
  char transport[ASF_NAME8];
  int32_t sl_level;
  int32_t reserved;
  asf_data_repr repr;
  int32_t verified;    // bit 0: the peer's identity was verified
  asf_peer_cred cred;  // what the transport proved about the peer
};

asf_proto_state* asf_ap_state(asf_assoc* a);
int asf_client_connect(asf_ctl* ctl, asf_server_entry* target, asf_open_params* op,
                       asf_client_info* own, asf_peer_identity* peer, asf_assoc* share);
int asf_server_accept(asf_ctl* ctl, asf_assoc* na, asf_accept_params* ap, asf_peer_identity* peer);
// An accept with this flag takes the transport only, and leaves the
// connection request to asf_accept_request on the new association.
enum : uint32_t { ASF_F_REQUEST_LATER = 0x20000 };
bool asf_server_request_pending(asf_assoc* na);
// Gives up the pending request of an association about to be aborted.
void asf_server_request_drop(asf_assoc* na);
// ctl's association is the new one; the request is read within ms in all.
int asf_server_accept_request(asf_ctl* ctl, asf_accept_params* ap, asf_peer_identity* peer,
                              int32_t ms);
int asf_ap_listen(asf_ctl* ctl, asf_listen_params* lp, asf_server_entry* entry);
int asf_ap_respond(asf_ctl* ctl, asf_respond_params* rp, asf_client_info* own);
// The interim response of a server whose peer is verified by a module; the
// client's reading of the final response that follows.
int asf_ap_authenticate(asf_ctl* ctl);
int asf_ap_final_response(asf_ctl* ctl, asf_open_params* op, asf_peer_identity* peer);
int asf_ap_release(asf_ctl* ctl, uint32_t type, asf_release_params* rp);
int asf_ap_send(asf_ctl* ctl, asf_send_params* sp);
int asf_ap_recv(asf_ctl* ctl, asf_send_params* sp);
int asf_ap_interrupt(asf_ctl* ctl);
int asf_ap_info(asf_ctl* ctl, asf_info_params* ip);

// ---------------------------------------------------------------------------
// Session layer (second part of the protocol block).

enum : int32_t { SL_HDR_LEN = 6, SL_MAX_MESSAGE = 2056 };
enum : int32_t { SL_FORM_TEXT = 0x100, SL_FORM_BINARY = 0x200 };
enum : uint32_t { SL_F_HEADER = 1, SL_F_SHARED = 2, SL_F_CLIENT = 4 };

// States of a session (sl_session.state); a handed-over image carries the
// number.
enum : int32_t {
  SL_ST_LISTENING = 1,
  SL_ST_OPENING = 10,     // the transport being opened
  SL_ST_REQUESTING = 11,  // the connection request being sent
  SL_ST_AWAITING_RESPONSE = 12,
  SL_ST_REFUSED = 13,    // a refusal sent or received
  SL_ST_ACCEPTING = 15,  // the transport being accepted
  SL_ST_ACCEPTED = 16,   // its connection request not read yet
  SL_ST_REQUEST_READ = 17,
  SL_ST_RESPONDING = 18,
  SL_ST_DATA = 20,
  SL_ST_RELEASED = 50,
  SL_ST_EXPORTED = 60,
  SL_ST_IMPORTING = 61,
  SL_ST_BROKEN = 100,
};

struct sl_session {
  int32_t state;
  int32_t form;
  int32_t klass;
  uint32_t flags;
  int32_t index;
  int32_t level;
  int32_t peer_level;
  sl_hdr rhdr;
  asf_buf desc;  // handed to the caller by a receive
  sl_mux_record* mux;  // none while the transport is not shared
  osl_cond* recv_cond;
  int32_t own_refs;  // the reference count of a transport not shared
  void* info[2];     // what information item 9 points at
  // Between an accept and the read of its connection request: the
  // listener's level and the transport's word for the peer.
  int32_t listener_level;
  asf_peer_addr* accept_peer;
};

// Builds the header in front of the buffer's position (6 bytes of room needed).
int sl_hdr_build(asf_buf* buf, int32_t length, int32_t type, int32_t session, int32_t bufsize);
// Takes header bytes from buf into h; 0 once all 6 are there, else -1.
int sl_hdr_parse(asf_cursor* buf, sl_hdr* h);
// Response types the reader makes for a peer below level 60, which sends no
// header: accepted and refused or failed.
enum : int32_t { SL_OLDER_ACCEPT = 8, SL_OLDER_REFUSE = 9 };
// Whether the first bytes of a response are an older peer's (the header is
// incomplete or its length is below 16).
bool sl_hdr_is_older(const sl_hdr* h);
// Reads the first bytes of an older peer's response for a session class:
// sets the type (8, 9, or 0 when it cannot be one), the number of the last
// header bytes that are data after all, and whether the rest of the buffer
// is dropped. Session byte and buffer size become 0; the length is left to
// the caller. -1 when the bytes taken do not suffice yet.
int sl_hdr_fixup(sl_hdr* h, int32_t klass, int32_t* give_back, bool* drop_rest);

sl_session* sl_get(asf_assoc* a);
// Stores the status in the control block and, unless negative, the state in
// the session; -1.
int sl_fail(asf_ctl* ctl, sl_session* s, int32_t status, int32_t state);
int sl_open(asf_ctl* ctl, int32_t form, int32_t klass, asf_server_entry* target, int32_t level,
            const unsigned char* msg, int32_t len, unsigned char** resp, int32_t* resp_len,
            asf_assoc* share);
int sl_accept(asf_ctl* ctl, asf_assoc* na, unsigned char** req, int32_t* req_len,
              asf_peer_addr** peer);
// The accept in two steps: the session copied from the listener and the
// transport accepted (a shared listener's further session is taken whole,
// its request in *req); then the connection request read within ms in all.
int sl_accept_begin(asf_ctl* ctl, asf_assoc* na, unsigned char** req, int32_t* req_len,
                    asf_peer_addr** peer);
int sl_accept_request(asf_ctl* own, unsigned char** req, int32_t* req_len,
                      const asf_peer_addr* peer, int32_t ms);
// How long an accept waits for the connection request.
int32_t sl_accept_read_ms();
int sl_listen(asf_ctl* ctl, asf_server_entry* entry, int32_t level);
int sl_send(asf_ctl* ctl, int32_t type, int32_t last, const unsigned char* msg, int32_t len);
int sl_send_data(asf_ctl* ctl, asf_buf* buf);
// Sends the caller's bytes in one piece on an established session that puts
// nothing around its buffers (no header, no shared transport, no module):
// the same bytes as buffer by buffer, in fewer system calls. 1 when the
// session frames its buffers: the caller sends them through its buffer.
int sl_send_unframed(asf_ctl* ctl, const unsigned char* data, int32_t len);
int sl_recv(asf_ctl* ctl, asf_buf** out);
int sl_interrupt(asf_ctl* ctl);
// Item 9: two pointers, to the transport's reference count and to the
// session's flags; items 2 and 258 give nothing.
int sl_info(asf_ctl* ctl, asf_info_params* ip);
int sl_release(asf_ctl* ctl, uint32_t type, asf_buf* last);
// Streams head and body through the session's send buffer (sl_push_one),
// on a shared transport under the send turn (sl_push).
int sl_push(asf_ctl* ctl, const unsigned char* head, int32_t head_len, const unsigned char* body,
            int32_t body_len);
int sl_push_one(asf_ctl* ctl, const unsigned char* head, int32_t head_len,
                const unsigned char* body, int32_t body_len);

// Sessions on a shared transport (sl_mux_data.cc).
// Makes the session's transport shared: slot 0, the record owning the
// transport and its receive buffer.
int sl_mux_share(asf_ctl* ctl, sl_session* s, const asf_peer_addr* peer);
// Whether an established client session's shared transport has room.
bool sl_mux_shareable(asf_assoc* a);
// Joins the transport of share in a free slot: 0, 1 when none is free, -1.
int sl_mux_join(asf_ctl* ctl, sl_session* s, asf_assoc* share);
void sl_mux_unjoin(asf_ctl* ctl, sl_session* s);
// Sends the join request and reads its answer (type 11 or 12).
int sl_mux_open_join(asf_ctl* ctl, sl_session* s, const unsigned char* msg, int32_t len,
                     unsigned char** resp, int32_t* resp_len, int32_t* type);
// A "sqlmux" listener's accept: the next queued further session.
int sl_mux_accept_join(asf_ctl* lctl, asf_assoc* na, sl_session* s, unsigned char** req,
                       int32_t* req_len, asf_peer_addr** peer, int32_t ms);
int sl_mux_recv_data(asf_ctl* ctl, sl_session* s, asf_buf** out);
// Leaves the shared transport; the last session closes it.
int sl_mux_release(asf_ctl* ctl, sl_session* s, uint32_t close_flags);
// How long an accept waits for the connection request (default 180 s).
void asf_accept_read_ms_set(int32_t ms);

// ---------------------------------------------------------------------------
// Transport operations.

int asf_transport_open(asf_ctl* ctl, asf_server_entry* entry);
int asf_transport_listen(asf_ctl* ctl, int32_t kind, asf_server_entry* entry);
int asf_transport_accept(asf_ctl* lctl, asf_assoc* na, asf_peer_addr** peer);
int asf_transport_send(asf_ctl* ctl, asf_buf* buf);
int asf_transport_recv(asf_ctl* ctl, asf_buf** buf);
int asf_transport_urgent_send(asf_ctl* ctl, asf_buf* buf);
int asf_transport_close(asf_ctl* ctl, uint32_t flags);
int asf_transport_control(asf_ctl* ctl, int32_t value);
int asf_proto_init(asf_ctl* ctl, asf_init_params* ip);
int asf_proto_term(asf_ctl* ctl);
// The user id owning the loopback TCP socket of the peer, from the kernel's
// socket table; -1 when it is not found.
int32_t asf_tcp_loopback_uid(uint32_t peer_addr_be, uint32_t peer_port_be, uint32_t own_port_be);

// ---------------------------------------------------------------------------
// Establishment.

// Time budget and retry classes.
enum : int { ASF_RETRY_DONE = 0, ASF_RETRY_STOP = 1, ASF_RETRY_SAME = 2, ASF_RETRY_NEXT = 3 };
int asf_now(int64_t* seconds);
int asf_retry_class(asf_ctl* ctl, int64_t slice_start, int32_t slice, int* decision);
int asf_retry_budget(int64_t start, int32_t budget, int32_t retry, int32_t left,
                     int64_t* slice_start, int32_t* slice, int32_t* sleep);

int asf_open(asf_ctl* ctl, asf_open_params* op);
// Frees the server's records an attempt left in the open request.
void asf_open_outputs_free(asf_open_params* op);
int asf_accept_establish(asf_ctl* ctl, asf_assoc* na, asf_accept_params* ap);
// The rest of an accept made with ASF_F_REQUEST_LATER, on the new
// association's control block: the request read within ms, the peer verified
// (status 8 when it is not).
int asf_accept_request(asf_ctl* ctl, asf_accept_params* ap, int32_t ms);
// Verification modes: 0 none, 1 the user's password or trust, 16 the
// communication support module.
enum : int32_t { ASF_VERIFY_CSM = 16 };
int asf_verify_peer(asf_ctl* ctl, asf_assoc* na, int32_t mode);
int asf_client_info_fill(asf_client_info* ci);
void asf_client_info_free(asf_client_info* ci);
void asf_assoc_reset(asf_assoc_body* body);
bool asf_is_this_host(const char* host);
