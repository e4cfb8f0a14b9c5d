// The association record: its body, pending requests, protocol and transport
// blocks and buffers, and the request table's row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "netassoc/netassoc.h"
#include "netassoc/osl.h"

// The peer's identity as an association keeps it.
struct asf_peer_identity {
  asf_client_info client;
  int32_t verified_uid;
  int32_t verified_gid;
  char* verified_text;
};

enum : uint32_t { ASF_MAGIC1 = 0x41534652u, ASF_MAGIC2 = 0x52415346u };
enum : int32_t { ASF_ROLE_CLIENT = 1, ASF_ROLE_SERVER = 2, ASF_ROLE_LISTENER = 3 };
enum : int32_t { ASF_PB_NONE = 0, ASF_PB_ALLOCATED = 16, ASF_HEADER_ROOM = 6 };
enum : int { ASF_SLOT_RECV = 0, ASF_SLOT_SEND = 1, ASF_SLOT_URECV = 2, ASF_SLOT_USEND = 3 };
enum : uint32_t { ASF_BUF_SEND = 1, ASF_BUF_RECV = 2, ASF_BUF_URGENT = 4, ASF_BUF_KEEP = 0x10 };
enum : int { ASF_PEND_OUT = 0, ASF_PEND_IN = 1, ASF_PEND_ABORT = 2, ASF_PEND_CTL = 3 };

struct asf_transport;
struct asf_drv;
struct asf_drvops;

struct asf_pending {
  asf_ctl* caller_ctl;
  asf_req* caller_req;
  asf_ctl work;
  int32_t busy;
};

// States of an association (asf_assoc_body.state): the request layer's state
// table is indexed by them and a handed-over image carries the number.
enum : int32_t {
  ASF_ST_NEW = 0,
  ASF_ST_ESTABLISHED = 1,
  ASF_ST_SETTING_UP = 2,  // open or accept begun
  ASF_ST_LISTENING = 3,
  ASF_ST_ABORTED = 4,
  ASF_ST_RELEASING = 5,
  ASF_ST_RELEASED = 6,  // and taken off its list
  ASF_ST_CLOSED = 7,    // aborted and taken off its list
  ASF_ST_FAILED = 8,
  ASF_ST_LAST = ASF_ST_FAILED,
};

struct asf_assoc_body {
  int32_t role;
  int32_t state;
  asf_assoc* prev;
  asf_assoc* next;
  asf_assoc* parent;
  asf_assoc* children;
  int32_t child_count;
  uint8_t* state_bytes;
  asf_connect_info* connect_info;
  asf_connect_data* connect_data;
  sqli_env_list* env;
  asf_server_entry* server;
  asf_server_list* candidates;
  int32_t candidate_index;
  int64_t start_time;
  int32_t budget;
  int32_t retry;
  int64_t slice_start;
  int32_t sleep;
  int32_t slice;
  asf_callback saved_callback;
  int32_t verify_mode;
  int32_t bufsize;
  asf_peer_identity peer;
  asf_pending pending[4];
  asf_req* saved_abort_req;
  asf_ctl* saved_abort_ctl;
};

struct asf_assoc {
  uint32_t magic1;
  int32_t role;
  int32_t pb_state;
  uint32_t flags;
  uint8_t* state_bytes;
  asf_assoc_body* body;
  std::size_t body_size;
  void* proto1;
  std::size_t proto1_size;
  void* proto2;
  std::size_t proto2_size;
  asf_transport* transport;
  std::size_t transport_size;
  int32_t transport_borrowed;
  asf_drv* drv;
  asf_drvops* drvops;
  osl_mutex* lock;
  char server_type[ASF_NAME8];
  char transport_name[ASF_NAME8];
  int32_t header_room;
  asf_buf* bufs[4];
  void* csm;
  uint32_t magic2;
};

asf_assoc* asf_assoc_new(asf_ctl* ctl, int32_t role, uint8_t* state_bytes);
int asf_assoc_free(asf_assoc* a);
bool asf_assoc_valid(const asf_assoc* a);
int asf_assoc_export_size(const asf_assoc* a);
int asf_proto_block_new(asf_ctl* ctl, int reuse, const char* id1, const char* id2);
int asf_proto_block_free(asf_assoc* a);
int asf_transport_new(asf_ctl* ctl);
int asf_transport_free(asf_assoc* a);
int asf_share_transport(asf_assoc* from, asf_assoc* to);
int asf_buf_put(asf_assoc* a, uint32_t flags, asf_buf* buf);
int asf_buf_take(asf_assoc* a, uint32_t flags, asf_buf** buf);
int asf_assoc_role(const asf_assoc* a, uint8_t** state_bytes);

// The request table: a handler and a post-handler per type; a type without a
// handler answers ASF_E_NOTSUPP.
using asf_handler = int (*)(asf_ctl* work, asf_assoc_body* body, asf_req* req);
using asf_post_handler = int (*)(asf_ctl* work, asf_assoc_body* body);
struct asf_request_row {
  asf_handler handler;
  asf_post_handler post;
};
// Sets the status and OS error of a control block.
void asf_set_status(asf_ctl* ctl, int32_t status, int32_t os_error);
// The association that owns a body.
asf_assoc* asf_body_assoc(asf_assoc_body* body);

// Debug dump settings (QUORVANEASFDBG).
struct asf_dbg_state {
  uint32_t categories;
  uint32_t options;
  std::FILE* stream;
};
int asf_dbg_init(asf_dbg_state* g);
void asf_dbg_close(asf_dbg_state* g);
