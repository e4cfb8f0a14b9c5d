// Communication support modules: the configuration file that names them, the
// contract with a module (its csm_init entry, the support table handed to it
// and the operation table it fills), the chain of one association between
// its two end markers, and the association's data path through it.
#pragma once

#include <cstdint>

#include "netassoc/asf_assoc.h"
#include "netassoc/netassoc.h"

// ---------------------------------------------------------------------------
// What a module sees (C layout).
extern "C" {

struct csm_buffer {
  void* data;
  int32_t size;
};

// Filled by the module; code is also the status its operations report.
struct csm_module_error {
  int32_t code;
  int32_t spare;
  int32_t second;
  char text[256];
};

struct csm_reason {
  int32_t code;
  const char* text;
};

// Eleven words the establishing caller fills; their meaning is the modules'.
struct csm_conn_info {
  uintptr_t words[11];
};

struct csm_support {
  int32_t version;
  void* (*alloc)(int32_t size);
  void (*free)(void* p);
  int32_t (*mem_spare1)();
  void (*mem_spare2)();
  csm_buffer* (*buf_new)();
  csm_buffer* (*buf_new_size)(int32_t size);
  csm_buffer* (*buf_alloc)(csm_buffer* b, int32_t size);
  void (*buf_reset)(csm_buffer* b);
  void (*buf_free_data)(csm_buffer* b);
  void (*buf_delete)(csm_buffer* b);
};

struct csm_ops {
  int32_t version;
  int (*terminate)(void** global, csm_module_error* err);
  int (*get_flags)(void* ctx, int32_t* mode, csm_module_error* err);
  int (*connect)(void** ctx, void* global, csm_conn_info* info, csm_buffer* in, csm_buffer** out,
                 int32_t flags, const char* options, csm_module_error* err);
  int (*accept)(void** ctx, void* global, csm_conn_info* info, csm_buffer* in, csm_buffer** out,
                const char* options, csm_module_error* err);
  int (*wrap)(void* ctx, csm_buffer* in, csm_buffer** out, csm_module_error* err);
  int (*unwrap)(void* ctx, csm_buffer* in, csm_buffer** out, csm_module_error* err);
  int (*close)(void** ctx, csm_buffer* in, csm_buffer** out, csm_module_error* err);
  int (*abort)(void** ctx, const csm_reason* reason, csm_module_error* err);
  int (*release_buffer)(void* ctx, csm_buffer* buf, csm_module_error* err);
};

using csm_init_fn = int (*)(void** global, const csm_support* support, csm_ops* ops,
                            const char* options, int32_t* module_word, csm_module_error* err);
}

// Module flag bits: wraps outgoing, unwraps incoming messages; the module
// has verified the peer's identity (kept only when its module word says so).
enum : int32_t { CSM_F_WRAP = 1, CSM_F_UNWRAP = 2, CSM_F_PEER_VERIFIED = 0x10000 };

// ---------------------------------------------------------------------------
// Configuration.

enum : int32_t { CSM_NAME_MAX = 31, CSM_TEXT_MAX = 1023, CSM_LINE_MAX = 1024 };
enum : int32_t { CSM_UNLOADED = 0, CSM_LOADED = 1, CSM_FAILED = 2 };

struct csm_config_entry {
  char name[CSM_NAME_MAX + 1];
  int32_t state;
  int32_t module_word;
  char* library;
  char* global_options;
  char* conn_options;
  csm_config_entry** members;
  int32_t member_count;
  csm_init_fn init;
  csm_ops* ops;
  void* global;
  csm_config_entry* next;
};

struct csm_config {
  csm_config_entry* first;
  csm_config_entry* last;
  int32_t count;
};

struct csm_error {
  int32_t status;
  int32_t module_code;
  int32_t os_error;
  char text[256];
};

// The status passed and the message text of its number formatted with the
// arguments ('d' numbers, 's' texts in kinds); always -1.
int csm_set_error(csm_error* e, int32_t status, const char* kinds = "", int64_t n = 0,
                  const char* s = nullptr, int64_t n2 = 0);
int csm_copy_error(csm_error* e, const csm_module_error* m);
void csm_error_to_ctl(asf_ctl* ctl, const csm_error* e);

// Parses a whole configuration text read line by line from a file.
int csm_config_read(csm_config* config, const char* path, csm_error* e);
// Parses one line into the configuration (used by csm_config_read).
int csm_config_parse_line(csm_config* config, const char* line, csm_error* e);
int csm_config_check(csm_config* config, csm_error* e);
int csm_config_release(csm_config* config, csm_error* e);
csm_config_entry* csm_config_find(csm_config* config, const char* name);
// The process's configuration: loaded on first need under the layer's
// global lock; the path from ZOVEDIDADIVAVUREV, else QUORVANEDIR's
// etc/concsm.cfg (the environment is not used in a process that runs with
// other rights than its caller: then only the installation's file).
int csm_config_ensure(asf_ctl* ctl);
int csm_config_loaded();
csm_config* csm_config_get();
int csm_config_unload(asf_ctl* ctl);
// The built-in modules (none): 0 found, -1 not.
int csm_builtin_find(csm_config_entry* entry);
// Loads the library of an absolute, trusted path and finds its csm_init.
int csm_dll_load(const char* path, csm_init_fn* entry, csm_error* e);
const csm_support* csm_support_table();

// ---------------------------------------------------------------------------
// The chain of one association.

struct csm_token_frame {
  int32_t cont;
  int32_t idle;
  int32_t more;
  int32_t counted;
  csm_buffer* input;
  csm_buffer* output;
  struct csm_instance* owner;
};

enum : int32_t { CSM_KIND_CSM = 0, CSM_KIND_FIRST = 1, CSM_KIND_LAST = 2 };

// States of an instance in the chain.
enum : int32_t { CSM_INST_ESTABLISHED = 1, CSM_INST_CLOSED = 3 };

struct csm_context;
struct csm_instance {
  csm_config_entry* entry;
  void* conn_ctx;
  int32_t flags;
  char* conn_options;
  int32_t kind;
  int32_t state;
  csm_module_error err;
  csm_token_frame frame;
  csm_context* context;
  csm_instance* next;
  csm_instance* prev;
};

struct csm_transport_ops {
  void* user;
  int (*free_buffer)(void* user, csm_buffer* b);
  int (*recv)(void* user, csm_buffer** b);
  int (*send)(void* user, csm_buffer* b);
};

struct csm_context {
  csm_config* config;
  csm_instance* first;  // the transport end
  csm_instance* last;   // the application end
  int32_t count;
  csm_instance* ended[2];  // where the last receive (0) and send (1) ended
  csm_buffer* out[2];      // and what it produced there
  int32_t continuation[2];
  csm_transport_ops* tops;
  int32_t side;
  osl_mutex* lock;
};

int csm_load(csm_config_entry* entry, csm_context* chain, const char** cursor, csm_error* e);
int csm_context_new(csm_context** out, csm_config* config, csm_transport_ops* tops,
                    const char** cursor, int32_t side, csm_error* e);
void csm_context_free(csm_context* c);
int csm_chain_connect(csm_context* c, csm_conn_info* info, int32_t flags, int32_t* mode,
                      int32_t* data_left, csm_error* e);
int csm_chain_accept(csm_context* c, csm_conn_info* info, int32_t* mode, int32_t* data_left,
                     csm_error* e);
// Wraps (send) or unwraps (receive) one message; the continuation code (0,
// 1 more output, 2 more input needed) goes to *cont.
int csm_chain_send(csm_context* c, csm_buffer* msg, csm_buffer** out, int32_t* cont, csm_error* e);
int csm_chain_recv(csm_context* c, csm_buffer* in, csm_buffer** out, int32_t* cont, csm_error* e);
int csm_chain_token(csm_context* c, int32_t direction, csm_error* e);
int csm_chain_close(csm_context* c, csm_error* e);
int csm_chain_abort(csm_context* c, csm_error* e);

// ---------------------------------------------------------------------------
// The association's record and data path.

// Outcomes of the last transport send (csm_transport_state.mode).
enum : int32_t { CSM_TR_FAILED = 1, CSM_TR_COMPLETE = 2, CSM_TR_WOULD_BLOCK = 3 };

struct csm_transport_state {
  int32_t mode;  // CSM_TR_*
  uint32_t flags;
  unsigned char* held_pos;
  int32_t held_len;
  asf_ctl* ctl;
  csm_buffer received;  // the view the chain holds of the receive buffer
};

// States of the association's record (csm_assoc_record.state).
enum : int32_t {
  CSM_ST_ESTABLISHING = 1,
  CSM_ST_READY = 2,
  CSM_ST_WRAP = 3,          // the message to be wrapped
  CSM_ST_SEND = 4,          // the wrapped buffer to be sent
  CSM_ST_WRAP_BLOCKED = 5,  // the same message again goes on wrapping
  CSM_ST_SEND_BLOCKED = 6,  // the same message again goes on sending
  CSM_ST_RECEIVE = 7,       // more input to be received
  CSM_ST_UNWRAP = 8,        // input (or a further part) to be unwrapped
  CSM_ST_PEER_CLOSED = 9,   // only close is left
  CSM_ST_BROKEN = 10,
};
// Sub-states: nothing pending, the previous output to release (receive), a
// further part of the same message to come.
enum : int32_t { CSM_SUB_NONE = 0, CSM_SUB_RELEASE = 1, CSM_SUB_MORE = 2 };

struct csm_assoc_record {
  csm_context* context;
  int32_t mode;
  int32_t substate;
  int32_t state;
  uint32_t rflags;
  const void* msg_data;
  int32_t msg_size;
  csm_buffer* wrapped;
  asf_buf* received;
  csm_buffer* unwrapped;
  asf_buf view;
  csm_transport_ops tops;
  csm_transport_state ts;
};

int csm_client_establish(asf_ctl* ctl, const uintptr_t values[9], const char* csm_text,
                         int32_t flags);
int csm_server_establish(asf_ctl* ctl, const uintptr_t values[9], const char* csm_text);
int csm_send(asf_ctl* ctl, asf_buf* buf);
int csm_recv(asf_ctl* ctl, asf_buf** buf);
int csm_close(asf_ctl* ctl);
int csm_abort(asf_ctl* ctl);
int csm_assoc_has_csm(asf_ctl* ctl);
int csm_wraps_sends(asf_ctl* ctl);
int csm_unwraps_recvs(asf_ctl* ctl);
// Whether the chain holds more parts of the message last received.
int csm_recv_pending(asf_ctl* ctl);
// Whether the chain established on the association verified the peer.
int csm_peer_verified(asf_ctl* ctl);
