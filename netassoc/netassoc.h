// Network association layer: one request entry for all association work, the
// association record, parameter records and their marshalling, the connection
// request and response, the transport drivers and the socket driver, and the
// layer's own OS services.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "platform/platform.h"

// ---------------------------------------------------------------------------
// Status numbers of the layer.
enum : int32_t {
  ASF_OK = 0,
  ASF_RUNNING = 1,
  ASF_ABORTED = 2,
  ASF_WOULDBLOCK = 6,
  ASF_REFUSED = 7,
  ASF_REJECTED = 8,
  ASF_E_NOMEM = -406,
  ASF_E_PROTOCOL = -408,
  ASF_E_CONNECT = -908,
  ASF_E_HOST = -930,
  ASF_E_SERVICE = -931,
  ASF_E_BADASSOC = -25546,
  ASF_E_BADTYPE = -25551,
  ASF_E_BUSY = -25552,
  ASF_E_NOGLOBAL = -25557,
  ASF_E_BADARG = -25563,
  ASF_E_DEBUG = -25568,
  ASF_E_OLDREPLY = -25569,
  ASF_E_BIND = -25572,
  ASF_E_ACCEPT = -25573,
  ASF_E_SOCKET = -25574,
  ASF_E_NOURGENT = -25579,
  ASF_E_IO = -25580,
  ASF_E_ADDRESS = -25591,
  ASF_E_NOTSUPP = -25592,
  ASF_E_STATE = -25598,
  ASF_E_LOCK = -27003,
  ASF_NO_DRIVER = 25503,
};

// ---------------------------------------------------------------------------
// Parameter records (connection request and response, marshalling).

enum : std::size_t { ASF_MESSAGE_LEN = 264, ASF_SERVICE_LEN = 12, ASF_NAME8 = 8 };

struct asf_identity {
  int32_t kind;
  char* user;
  char* password;
  int32_t word1;
  int32_t word2;
};

struct asf_connect_info {
  char service[ASF_SERVICE_LEN];
  char* version;
  char* installation;
  char* protocol;
  int32_t words[3];
  asf_identity identity;  // kind is the credential flag
  char server_type[ASF_NAME8];
  int32_t ap_level;
  char transport[ASF_NAME8];
  int32_t sl_level;
  int32_t reserved[2];
};

// Connect kinds and flags of the connect arguments.
enum : int32_t {
  ASF_CK_C = 1,
  ASF_CK_DATABASE = 2,
  ASF_CK_S = 3,
  ASF_CK_N = 4,
  ASF_CK_R = 5,
  ASF_CK_NODB = 6,
  ASF_CK_LIST = 7,
  ASF_CK_T = 8,
  ASF_CK_V = 9,
  ASF_CK_X = 10,
  ASF_CK_CONNECT = 11,
};
enum : uint32_t {
  ASF_LF_NAME = 0x1,
  ASF_LF_PATH = 0x2,
  ASF_LF_E = 0x4,
  ASF_LF_GR = 0x10,
  ASF_LF_N = 0x40,
  ASF_LF_L = 0x80,
  ASF_LF_B = 0x800,
  ASF_LF_A = 0x1000000,
};

struct asf_login_args {
  int32_t kind;
  uint32_t flags;
  char* server;
  char* database;
  char* location;
  char* option_value;
  char* group2;
  char* group;
};

struct asf_name_list {
  int32_t count;
  char** names;
};

struct asf_connect_message {
  int32_t code;
  int32_t length;
  char* text;
};

enum : int32_t { ASF_RESP_NAMES = 1, ASF_RESP_STATUS = 2, ASF_MAX_NAMES = 120 };

struct asf_connect_response {
  int32_t kind;
  asf_name_list* names;    // kind 1
  unsigned char state[6];  // kind 2 from here
  int32_t error;
  int32_t isam;
  int32_t warning;
  int32_t message_count;
  asf_connect_message* messages;
};

struct asf_opaque {
  unsigned char* bytes;
  int32_t length;
};

enum : int16_t { ASF_CD_OPAQUE = -1, ASF_CD_ARGS = 1, ASF_CD_RESPONSE = 2 };

struct asf_connect_data {
  int16_t kind;
  void* record;  // asf_login_args, asf_connect_response or asf_opaque
};

struct sqli_env_list {
  int32_t count;
  char** names;
  char** values;
};

struct asf_client_info {
  int32_t word1;
  int32_t thread_id;
  int32_t word2;
  char* host;
  char* computer;
  char* cwd;
  int32_t uid;
  int32_t gid;
};

// The peer's identity as an association keeps it.
struct asf_peer_identity {
  asf_client_info client;
  int32_t verified_uid;
  int32_t verified_gid;
  char* verified_text;
};

struct asf_data_repr {
  int32_t sizes[3];
  int32_t float_format;
  int32_t float_format_copy;
  int32_t zero;
};

// Parsed options field of a sqlhosts entry.
struct sqlh_options {
  uint8_t security;
  uint8_t netrc;
  int32_t keepalive;
  int32_t bufsize;
  uint8_t mux;
  char group[19];
  char second[19];
  uint8_t random_start;
  int32_t number;
  char* csm;
};

struct asf_name_spec {
  uint32_t kind;  // 0 none, 1 address, 3 database/server, 7 default server
  char* text;
};

struct asf_server_entry {
  char server_type[ASF_NAME8];
  char protocol[ASF_NAME8];
  char* server;
  char* database;
  asf_name_spec address;
  asf_identity identity;
  int32_t status;
  sqlh_options options;
};

enum : int32_t { ASF_MAX_SERVERS = 101 };

struct asf_server_list {
  int32_t count;
  asf_server_entry entries[ASF_MAX_SERVERS];
};

// ---------------------------------------------------------------------------
// Control block, request block, buffers.

struct asf_assoc;
struct asf_req;
struct asf_ctl;
using asf_callback = void (*)(asf_ctl*, asf_req*);

struct asf_ctl {
  int32_t status;
  int32_t os_error;
  char message[ASF_MESSAGE_LEN];
  asf_assoc* assoc;
  int32_t mode;
  int32_t timeout;
  asf_callback callback;
  uintptr_t caller_word;
};

enum : int32_t { ASF_SYNC = 1, ASF_ASYNC = 2, ASF_CALLER_BUF = -2 };

struct asf_buf {
  unsigned char* pos;
  int32_t len;
  int32_t kind;
  unsigned char* base;
  int32_t size;
  int32_t header_offset;
};

enum : uint32_t {
  ASF_REQ_INIT = 0,
  ASF_REQ_LISTEN = 1,
  ASF_REQ_SERVER_LIST = 2,
  ASF_REQ_OPEN = 3,
  ASF_REQ_ACCEPT = 4,
  ASF_REQ_RESPOND = 5,
  ASF_REQ_SEND = 6,
  ASF_REQ_RECV = 7,
  ASF_REQ_INTERRUPT = 8,
  ASF_REQ_RELEASE = 9,
  ASF_REQ_ABORT = 10,
  ASF_REQ_DRVCTL = 11,
  ASF_REQ_INFO = 12,
  ASF_REQ_TERM = 13,
  ASF_REQ_NOP14 = 14,
  ASF_REQ_NOP15 = 15,
  ASF_REQ_SEND_BUFFER = 16,
  ASF_REQ_NOP17 = 17,
  ASF_REQ_AUTH = 20,
  ASF_REQ_LAST = 20,
};

enum : uint32_t { ASF_F_LOCKED = 0x10, ASF_F_FIRST_INIT = 0x10, ASF_F_TAKEOVER = 0x10000 };

struct asf_inherited {
  uint8_t* state;
  asf_assoc** assoc;
};

struct asf_init_params {
  uint32_t flags;
  int32_t app_word;
  int32_t reserved;
  int32_t numbers[3];
  int32_t proto_count;
  char** protocols;
  int32_t words[7];
  asf_inherited listener, server, client;
};

struct asf_listen_params {
  uint32_t flags;
  asf_assoc* assoc;
  uint8_t* state;
  int32_t verify_mode;
  asf_name_spec address;
  int32_t bufsize;
  char protocol[ASF_NAME8];
};

struct asf_server_list_params {
  uint32_t flags;
  asf_name_spec name;
  asf_server_list* list;
};

struct asf_open_params {
  uint32_t flags;
  asf_name_spec name;
  int32_t retry;
  uint8_t* state;
  asf_assoc* parent;
  asf_connect_info* connect_info;
  sqli_env_list* env;
  int32_t option_count;
  void* options;  // the connect arguments (asf_login_args) of the client
  asf_connect_info* server_info;
  sqli_env_list* server_env;
  asf_connect_data* response;
  asf_assoc* assoc;
  char* server_kind;
};

struct asf_accept_params {
  uint32_t flags;
  uint8_t* state;
  asf_connect_info* connect_info;
  sqli_env_list* env;
  asf_client_info* identity;
  asf_assoc* assoc;
  int32_t bufsize;
  asf_connect_data* connect_data;  // output: the client's connect arguments
};

struct asf_respond_params {
  int32_t kind;
  int32_t bufsize;
  asf_connect_data* data;
  int32_t words[4];
};

struct asf_send_params {
  uint32_t flags;
  int32_t marker;
  asf_buf* buf;
};

struct asf_release_params {
  uint32_t flags;
  int32_t marker;
  asf_buf* buf;
};

struct asf_flags_params {
  uint32_t flags;
  int32_t words[2];
};

struct asf_info_params {
  int32_t item;
  void* value;
};

struct asf_auth_params {
  uint32_t flags;
  int32_t words[4];
  asf_connect_info* identity;
};

struct asf_req {
  uint32_t type;
  union {
    asf_init_params init;
    asf_listen_params listen;
    asf_server_list_params server_list;
    asf_open_params open;
    asf_accept_params accept;
    asf_respond_params respond;
    asf_send_params send;  // 6 send, 7 receive, 16 send buffer (buf only)
    asf_release_params release;
    asf_flags_params flags;  // 8, 10, 11, 13, 14, 15, 17
    asf_info_params info;
    asf_auth_params auth;
  } p;
};

int asf_request(asf_ctl* ctl, asf_req* req);
int asf_req_init(uint32_t type, asf_req* req);

// ---------------------------------------------------------------------------
// Association record.

enum : uint32_t { ASF_MAGIC1 = 0x41534652u, ASF_MAGIC2 = 0x52415346u };
enum : int32_t { ASF_ROLE_CLIENT = 1, ASF_ROLE_SERVER = 2, ASF_ROLE_LISTENER = 3 };
enum : int32_t { ASF_PB_NONE = 0, ASF_PB_ALLOCATED = 16, ASF_HEADER_ROOM = 6 };
enum : int { ASF_SLOT_RECV = 0, ASF_SLOT_SEND = 1, ASF_SLOT_URECV = 2, ASF_SLOT_USEND = 3 };
enum : uint32_t { ASF_BUF_SEND = 1, ASF_BUF_RECV = 2, ASF_BUF_URGENT = 4, ASF_BUF_KEEP = 0x10 };
enum : int { ASF_PEND_OUT = 0, ASF_PEND_IN = 1, ASF_PEND_ABORT = 2, ASF_PEND_CTL = 3 };

struct osl_mutex;
struct asf_transport;
struct asf_drv;
struct asf_drvops;

struct asf_pending {
  asf_ctl* caller_ctl;
  asf_req* caller_req;
  asf_ctl work;
  int32_t busy;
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

// The request table: a handler and a post-handler per type. The handlers of the
// requests live with the establishment code; until one is installed a type
// answers ASF_E_NOTSUPP. asf_request_table_set returns the previous row.
using asf_handler = int (*)(asf_ctl* work, asf_assoc_body* body, asf_req* req);
using asf_post_handler = int (*)(asf_ctl* work, asf_assoc_body* body);
struct asf_request_row {
  asf_handler handler;
  asf_post_handler post;
};
asf_request_row asf_request_table_set(uint32_t type, asf_request_row row);
// Completion's release-and-unlink step of a finished abort.
using asf_release_unlink_fn = int (*)(asf_ctl* ctl, asf_assoc_body* body, asf_req* req);
asf_release_unlink_fn asf_release_unlink_set(asf_release_unlink_fn fn);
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

// ---------------------------------------------------------------------------
// OS services of the layer.

// The layer's seam to the OS and registry layer. Every call the layer makes of
// that layer goes through this table; asf_os_seam_set installs another (a test
// double or the real layer) and returns the previous one.
struct asf_host_entry {
  char name[256];
  int32_t type;
  int32_t length;
  unsigned char addr[16];
};
struct asf_service_entry {
  char name[128];
  int32_t port_be;
  char protocol[8];
};
struct asf_os_seam {
  int (*gethostname)(char* buf, std::size_t size);
  const char* (*computer_name)();
  uint16_t (*getuid)();
  int32_t (*getgid)();
  // User record name of an id, none when unknown.
  const char* (*getpwuid_name)(uint16_t uid);
  void (*downshift)(char* text);
  const char* (*getenv)(const char* name);
  // Look-ups: 0 found (OS error word 0); -1 with the Windows Sockets code in
  // the OS error word (PW_WSAHOST_NOT_FOUND final, PW_WSATRY_AGAIN retried).
  int (*gethostbyname)(const char* name, asf_host_entry* out);
  int (*getservbyname)(const char* name, const char* proto, asf_service_entry* out);
  int (*gethostbyaddr)(const unsigned char* addr, int len, int type, asf_host_entry* out);
  // The connected word of the OS context; none without a context.
  int32_t* (*connected_word)();
  // Per-thread status and error words of the client libraries' thread block.
  int32_t* (*os_status_word)();
  int32_t* (*os_error_word)();
  // Password logon of the OS layer: 0 with the user id, -1 when refused.
  int (*logon)(char* user, const char* password, int32_t* uid);
};
const asf_os_seam* asf_os_seam_get();
const asf_os_seam* asf_os_seam_set(const asf_os_seam* seam);
// The built-in table, on POSIX directly.
const asf_os_seam* asf_os_seam_posix();

// Clock and waits: every sleep and wait of the layer goes through these.
struct osl_clock_ops {
  int64_t (*now_ms)();
  void (*sleep_ms)(int64_t ms);
  int (*poll)(pw_socket_t s, int kinds, int ms);
};
const osl_clock_ops* osl_clock_get();
const osl_clock_ops* osl_clock_set(const osl_clock_ops* ops);

int32_t osl_os_error();
void osl_set_os_error(int32_t e);
int32_t osl_os_status();
void osl_set_os_status(int32_t s);

enum : int { OSL_POOL_GLOBAL = 0, OSL_POOL_ASSOC = 1, OSL_POOL_LOOKUP = 2 };
void* osl_alloc(int pool, std::size_t size);
int osl_free(int pool, void* p);

int osl_mutex_create(osl_mutex** cell, const char* label, uint32_t flags);
int osl_mutex_destroy(osl_mutex* cell);
int osl_mutex_lock(osl_mutex* cell);
int osl_mutex_unlock(osl_mutex* cell);
struct osl_cond;
int osl_cond_init(osl_cond** cond, const char* label);
int osl_cond_wait(osl_cond* cond, osl_mutex* mutex);
int osl_cond_signal(osl_cond* cond);
int osl_cond_destroy(osl_cond* cond);

void osl_sleep(int seconds);
int osl_gethostname(char* buf, int length);
enum : std::size_t { OSL_CWD_LEN = 1026 };
int osl_getcwd(char* buf);
int osl_downshift(char* text);
const char* osl_getpwuid(uint16_t uid);
int32_t osl_get_connected();
int32_t* osl_set_connected(int32_t value);
const char* asf_computer_name();

// Directory enumeration for a pattern "[dir/ or dir\]*suffix".
enum : std::size_t { OSL_PATTERN_MAX = 127 };
struct osl_dirent {
  int32_t present;
  uint16_t length;
  char* name;
};
struct osl_dir;
osl_dir* osl_opendir(const char* pattern);
osl_dirent* osl_readdir(osl_dir* d);
void osl_closedir(osl_dir* d);

// ---------------------------------------------------------------------------
// Marshal buffer and parameter records.

struct asf_mbuf {
  uint32_t flags;
  int pool;
  unsigned char* base;
  int32_t size;
  int32_t used;
};
enum : uint32_t { ASF_MBUF_UNALIGNED = 1 };

char* asf_strdup(int pool, const char* text);
asf_mbuf* asf_mbuf_new(uint32_t flags, int pool, unsigned char* base, int32_t size);
int asf_mbuf_free(asf_mbuf* mb);
unsigned char* asf_mbuf_reserve(asf_mbuf* mb, int32_t n, int32_t* offset);
unsigned char* asf_mbuf_put_str(asf_mbuf* mb, const char* text, int32_t* offset, int32_t* length);
char* asf_mbuf_get_str(asf_mbuf* mb, int32_t offset, int32_t* length, int advance);

// The parameter records of an association, by role.
struct asf_params {
  asf_connect_info* connect_info;
  asf_connect_data* connect_data;  // client: response; server/listener: arguments
  sqli_env_list* env;              // server/listener only
};
int asf_params_export(asf_mbuf* mb, int32_t role, const asf_params* records);
int asf_params_import(asf_mbuf* mb, int32_t role, asf_params* records);
int asf_peer_export(asf_mbuf* mb, const asf_peer_identity* peer);
int asf_peer_import(asf_mbuf* mb, asf_peer_identity* peer);

int asf_server_list_free(int pool, asf_server_list* list);
int asf_connect_info_free(int pool, asf_connect_info* ci);
int asf_login_args_free(int pool, asf_connect_data* cd);
int asf_connect_response_free(int pool, asf_connect_data* cd);
int asf_connect_data_free(int pool, asf_connect_data* cd);
int asf_env_list_free(int pool, sqli_env_list* env);
int asf_client_info_free_texts(int pool, asf_client_info* ci);
int asf_server_entry_free(int pool, asf_server_entry* e, int free_entry);
asf_server_entry* asf_server_entry_copy(int pool, const asf_server_entry* e);

// ---------------------------------------------------------------------------
// Connection request and response.

enum : int32_t {
  ASF_DIR_WRITE = 1,
  ASF_DIR_READ = 0,
  ASF_MSG_REQUEST = 100,
  ASF_MSG_INTERIM = 110,
  ASF_MSG_FINAL = 111,
  ASF_KIND_BODY = 101,
  ASF_KIND_PACKET = 109,
  ASF_TAG_END = 127,
  ASF_DEFAULT_AP_LEVEL = 61,
  ASF_MAX_TEXT_ARGS = 49,
};

// A codec's view of a buffer: current position and length.
struct asf_cursor {
  unsigned char* pos;
  int32_t len;
};

// Fields of the kind-109 packet besides the binary body's records.
struct asf_packet_fields {
  int32_t level;
  int32_t kind;
  uint32_t flags;
  char* server;
};

int asf_b64_encode(const unsigned char* bytes, char* text, int32_t n);
int asf_b64_decode(const char* text, unsigned char* bytes, int32_t n);

int asf_login_binary(asf_ctl* ctl, int dir, asf_cursor* buf, int32_t* level, asf_connect_info** ci,
                     asf_connect_data** cd, sqli_env_list** env, asf_client_info* ident,
                     asf_data_repr* repr);
int asf_login_text(asf_ctl* ctl, int dir, asf_cursor* buf, int32_t* level, asf_connect_info** ci,
                   asf_connect_data** cd, sqli_env_list** env, asf_client_info* ident,
                   asf_data_repr* repr);
int asf_login_packet_codec(asf_ctl* ctl, int dir, asf_cursor* buf, int32_t* packet_kind,
                           asf_packet_fields* fields, int32_t* level, asf_connect_info** ci,
                           asf_connect_data** cd, sqli_env_list** env, asf_client_info* ident,
                           asf_data_repr* repr);
int asf_login_options_codec(asf_ctl* ctl, int dir, unsigned char** cursor, int32_t* pos,
                            int32_t limit, asf_connect_data** cd, sqli_env_list** env,
                            asf_client_info* ident);
int asf_login_reply(asf_ctl* ctl, int32_t connect_kind, int dir, asf_cursor* buf, int32_t* level,
                    asf_connect_info** ci, asf_connect_data** cd, sqli_env_list** env,
                    asf_client_info* ident, asf_data_repr* repr);
// Splits a NUL-terminated text in place; argv has room for 50 entries.
int asf_login_split_args(asf_cursor* buf, char** argv);
int asf_login_parse_kind(asf_ctl* ctl, asf_login_args* args, int argc, char** argv);
int asf_login_float_format(asf_ctl* ctl, int argc, char** argv, asf_data_repr* repr);
// Whether the credentials or environment cannot travel in the text form.
bool asf_login_needs_binary(const asf_connect_info* ci, const asf_login_args* args,
                            const sqli_env_list* env);
// Clears a secret in place.
void asf_wipe(char* text);
// The name of this server for the name part of a parsed text request; the
// listening side installs it (none by default).
using asf_server_name_fn = const char* (*)(asf_ctl* ctl);
asf_server_name_fn asf_login_server_name_set(asf_server_name_fn fn);
void asf_client_info_defaults(asf_client_info* ident);
void asf_data_repr_set(asf_data_repr* repr, int32_t float_format);

// ---------------------------------------------------------------------------
// Transport drivers.

struct asf_drv_addr {
  char host[32];              // named pipe (15), ISO (31)
  char* service;              // named pipe
  uint32_t addr_be;           // TCP
  uint32_t port_be;           // TCP, 16-bit value in network order
  unsigned char selector[2];  // ISO
};

struct asf_sys_addr {
  unsigned char bytes[72];
  int32_t len;
};

struct asf_handle {
  pw_socket_t sock;
  int32_t words[2];
  uint32_t option_mask;
};

struct asf_handle_query {
  int32_t kind;
  int32_t* words;
};

struct asf_addr_item {
  int32_t kind;  // 8 host name, 2 hexadecimal address
  char* text;
};
struct asf_peer_addr {
  asf_addr_item item;
  int32_t peer_uid;   // the peer process's user as the kernel reports it, -1 unknown
  int32_t verified;   // 1 when peer_uid comes from the kernel
  int32_t confirmed;  // 1 when the host name resolves back to the peer's address
};

// What the transport functions give a driver's open and listen.
struct asf_drv_params {
  asf_name_spec address;
  const sqlh_options* options;
};

using drv_init_fn = int (*)(asf_ctl*, void*, int32_t, const char*);
using drv_term_fn = int (*)();
using drv_open_fn = int (*)(asf_drv*, asf_drv_params*, asf_ctl*);
using drv_listen_fn = int (*)(asf_drv*, asf_drv_params*, int32_t, asf_ctl*);
using drv_accept_fn = int (*)(asf_drv*, asf_assoc*, asf_peer_addr**, asf_ctl*);
using drv_send_fn = int (*)(asf_drv*, asf_buf*, asf_ctl*);
using drv_recv_fn = int (*)(asf_drv*, asf_buf**, asf_ctl*);
using drv_close_fn = int (*)(asf_drv*, uint32_t, asf_ctl*);
using drv_export_fn = int (*)(asf_drv*, asf_mbuf*, int32_t*);
using drv_import_fn = int (*)(asf_drv*, asf_mbuf*, asf_ctl*);
using drv_handle_fn = int (*)(asf_drv*, asf_handle_query*, asf_ctl*);
using drv_control_fn = int (*)(asf_drv*, int32_t, asf_ctl*);
using drv_addr_parse_fn = int (*)(const char*, asf_drv_addr*, asf_ctl*, asf_drv*);
using drv_addr_format_fn = int (*)(asf_drv_addr*, asf_peer_addr**, asf_drv*, asf_ctl*);
using drv_spare_fn = int (*)();
using drv_addr_build_fn = int (*)(const asf_drv_addr*, asf_sys_addr*);
using drv_addr_store_fn = int (*)(const asf_sys_addr*, asf_drv_addr*);
using drv_options_fn = int (*)(asf_drv*, pw_socket_t, uint32_t);
using drv_urgent_enable_fn = int (*)(asf_assoc*, asf_drv*);

struct asf_drvops {
  drv_init_fn init;
  drv_term_fn term;
  drv_open_fn open;
  drv_listen_fn listen;
  drv_accept_fn accept;
  drv_send_fn send;
  drv_recv_fn recv;
  drv_send_fn urgent_send;
  drv_recv_fn urgent_recv;
  drv_close_fn close;
  drv_export_fn export_;
  drv_import_fn import;
  drv_handle_fn get_handle;
  drv_control_fn control;
  drv_addr_parse_fn addr_parse;
  drv_addr_format_fn addr_format;
  drv_spare_fn spare16;
  drv_addr_build_fn os_addr_build;
  drv_addr_store_fn os_addr_store;
  drv_options_fn set_options;
  drv_urgent_enable_fn urgent_enable;
  drv_spare_fn spare21;
};

enum : uint32_t {
  ASF_DRV_CLIENT = 0x1,
  ASF_DRV_SERVER = 0x2,
  ASF_DRV_CLOSED = 0x20,
  ASF_DRV_LISTENING = 0x40,
  ASF_DRV_NONBLOCK = 0x80,
  ASF_DRV_URGENT_ARMED = 0x100,
};
enum : uint32_t { ASF_CLOSE_ABORT = 0x8000, ASF_CLOSE_LISTENER = 512 };
enum : int32_t { ASF_PROTO_TCP = 1, ASF_PROTO_OSI = 13, ASF_PROTO_NPIPE = 16 };
enum : int32_t { ASF_DEFAULT_BUFSIZE = 4096 };

struct asf_drv {
  uint32_t flags;
  asf_drvops ops;
  asf_handle* handle;
  int32_t proto_number;
  const char* proto_name;
  const char* kind_name;
  uint32_t option_results;
  int32_t bufsize;
  asf_drv_addr addr1;
  asf_drv_addr addr2;
};

struct asf_transport {
  uint32_t flags;
  int32_t state;
  int32_t proto_index;
  asf_drv drv;
  int32_t bufsize;
};

struct asf_family {
  int32_t number;
  const char* name;
};

struct asf_proto {
  const char* name;
  int32_t number;
  const asf_family* family;
  const char* kind;
  drv_init_fn init;
  drv_term_fn term;
  drv_open_fn open;
  drv_listen_fn listen;
  drv_import_fn import;
  drv_addr_parse_fn addr_parse;
  drv_addr_format_fn addr_format;
};

int asf_proto_table(const asf_proto** table);
// The row named by the text after the last "|", or -1.
int asf_proto_find(const char* address);
int asf_drv_select(asf_drv* drv);
int asf_bufs_alloc(asf_drv* drv, asf_assoc* a, asf_ctl* ctl);
int asf_bufs_free(asf_drv* drv, asf_ctl* ctl);
void asf_set_status(asf_ctl* ctl, int32_t status, int32_t os_error);
enum : int {
  SOC_WAIT_READ = 1,
  SOC_WAIT_WRITE = 2,
  SOC_WAIT_ANY = 3,
  SOC_WAIT_READ_ERR = 4,
  SOC_WAIT_WRITE_ERR = 5
};
int soc_wait(pw_socket_t s, int seconds, int ms, int kind);
int soc_mark_nonblocking(asf_drv* drv, pw_socket_t s, asf_ctl* ctl);
int soc_unmark_nonblocking(asf_drv* drv, pw_socket_t s, asf_ctl* ctl);
int asf_all_digits(const char* text);
int asf_user_name(char* out, std::size_t size);
int asf_find_at(const char* text, int* status);
std::FILE* asf_fopen(const char* name, const char* mode, void* spare);
int asf_fclose(std::FILE* f, void* spare);
std::size_t asf_fread(void* buf, std::size_t size, std::size_t count, std::FILE* f, void* spare);
int asf_mode_hook(int mode);
int asf_proto_start_hook();
int asf_abort_hook(asf_assoc* a);
int asf_release_hook(asf_assoc* a);

// Named-pipe driver entries of the protocol table.
int npipe_init(asf_ctl* ctl, void* params, int32_t number, const char* name);
int npipe_term();
int npipe_open(asf_drv* drv, asf_drv_params* p, asf_ctl* ctl);
int npipe_listen(asf_drv* drv, asf_drv_params* p, int32_t mode, asf_ctl* ctl);
int npipe_import(asf_drv* drv, asf_mbuf* mb, asf_ctl* ctl);
int npipe_addr_parse(const char* text, asf_drv_addr* area, asf_ctl* ctl, asf_drv* drv);
extern const asf_drvops asf_npipe_ops;

// ---------------------------------------------------------------------------
// Socket driver.

int soc_init(asf_ctl* ctl, void* params, int32_t number, const char* name);
int soc_term();
int soc_open(asf_drv* drv, asf_drv_params* p, asf_ctl* ctl);
int soc_listen(asf_drv* drv, asf_drv_params* p, int32_t mode, asf_ctl* ctl);
int soc_accept(asf_drv* listening, asf_assoc* a, asf_peer_addr** peer, asf_ctl* ctl);
int soc_send(asf_drv* drv, asf_buf* buf, asf_ctl* ctl);
int soc_recv(asf_drv* drv, asf_buf** buf, asf_ctl* ctl);
int soc_send_urgent(asf_drv* drv, asf_buf* buf, asf_ctl* ctl);
int soc_recv_urgent(asf_drv* drv, asf_buf** buf, asf_ctl* ctl);
int soc_close(asf_drv* drv, uint32_t flags, asf_ctl* ctl);
int soc_export(asf_drv* drv, asf_mbuf* mb, int32_t* status_pair);
int soc_import(asf_drv* drv, asf_mbuf* mb, asf_ctl* ctl);
int soc_get_handle(asf_drv* drv, asf_handle_query* q, asf_ctl* ctl);
int soc_control(asf_drv* drv, int32_t value, asf_ctl* ctl);
uint32_t soc_option_mask(const sqlh_options* options);
int soc_is_dotted(const char* text);
int tcp_addr_parse(const char* text, asf_drv_addr* area, asf_ctl* ctl, asf_drv* drv);
int tcp_addr_format(asf_drv_addr* area, asf_peer_addr** peer, asf_drv* drv, asf_ctl* ctl);
int tcp_addr_build(const asf_drv_addr* area, asf_sys_addr* out);
int tcp_addr_store(const asf_sys_addr* in, asf_drv_addr* area);
int tcp_set_options(asf_drv* drv, pw_socket_t s, uint32_t mask);
// Arming urgent data registers the driver's urgent signal function for
// ASF_URGENT_SIGNAL in the OS layer's emulated signal table; the handler
// registers it again each time it runs.
enum : int { ASF_URGENT_SIGNAL = 16 };
int tcp_urgent_enable(asf_assoc* a, asf_drv* drv);
int tcp_urgent_handler();
void tcp_urgent_signal(int sig);
int osi_addr_parse(const char* text, asf_drv_addr* area, asf_ctl* ctl, asf_drv* drv);
int osi_addr_format(asf_drv_addr* area, asf_peer_addr** peer, asf_drv* drv, asf_ctl* ctl);
int osi_addr_build(const asf_drv_addr* area, asf_sys_addr* out);
int osi_addr_store(const asf_sys_addr* in, asf_drv_addr* area);
int osi_set_options(asf_drv* drv, pw_socket_t s, uint32_t mask);
int osi_urgent_enable(asf_assoc* a, asf_drv* drv);
int osi_urgent_handler();
void osi_urgent_signal(int sig);
void asf_peer_addr_free(asf_peer_addr* p);
extern const asf_drvops asf_tcp_ops;
extern const asf_drvops asf_osi_ops;

// BSD-style calls: the platform's socket call with its Windows Sockets error
// turned into the BSD number in the per-thread OS error word.
pw_socket_t bsd_socket(int family, int type, int protocol);
int bsd_bind(pw_socket_t s, const unsigned char* addr, int len);
int bsd_connect(pw_socket_t s, const unsigned char* addr, int len);
int bsd_listen(pw_socket_t s, int backlog);
pw_socket_t bsd_accept(pw_socket_t s, unsigned char* addr, int* len);
int bsd_send(pw_socket_t s, const void* data, int n, int flags);
int bsd_recv(pw_socket_t s, void* data, int n, int flags);
int bsd_shutdown(pw_socket_t s, int how);
int bsd_close(pw_socket_t s);
int bsd_setsockopt(pw_socket_t s, int level, int name, const void* value, int len);
enum : int {
  BSD_CALL_ACCEPT,
  BSD_CALL_BIND,
  BSD_CALL_CLOSE,
  BSD_CALL_CONNECT,
  BSD_CALL_IOCTL,
  BSD_CALL_LISTEN,
  BSD_CALL_RECV,
  BSD_CALL_SEND,
  BSD_CALL_SETSOCKOPT,
  BSD_CALL_SHUTDOWN,
  BSD_CALL_SOCKET
};
// The BSD number of a Windows Sockets code for a call, or -1 when not listed.
int bsd_errno_map(int call, uint32_t wsa_code);
// The platform's data calls under bsd_send and bsd_recv, replaceable to
// inject faults; bsd_data_calls_set returns the previous pair.
struct bsd_data_calls {
  int (*send)(pw_socket_t s, const void* data, int n, int flags);
  int (*recv)(pw_socket_t s, void* data, int n, int flags);
};
bsd_data_calls bsd_data_calls_set(bsd_data_calls calls);

// Look-ups with the retry rules of the layer.
int osl_gethostbyname(const char* name, asf_host_entry* out, void* spare);
int osl_gethostbyaddr(const unsigned char* addr, int len, int type, asf_host_entry* out,
                      void* spare);
int osl_getservbyname(const char* name, const char* proto, asf_service_entry* out, void* spare);

// ---------------------------------------------------------------------------
// Establishment: time budget and retry classes.

enum : int { ASF_RETRY_DONE = 0, ASF_RETRY_STOP = 1, ASF_RETRY_SAME = 2, ASF_RETRY_NEXT = 3 };
enum : int32_t { ASF_E_CLOCK = -25566, ASF_E_NOUSER = -952, ASF_E_NOSERVER = -329 };
int asf_now(int64_t* seconds);
int asf_retry_class(asf_ctl* ctl, int64_t slice_start, int32_t slice, int* decision);
int asf_retry_budget(int64_t start, int32_t budget, int32_t retry, int32_t left,
                     int64_t* slice_start, int32_t* slice, int32_t* sleep);

// ---------------------------------------------------------------------------
// Server resolution.

// One sqlhosts row as the registry keeps it.
struct sqlh_row {
  char server[19];
  char nettype[17];
  char host[257];
  char service[129];
  char options[257];
};
// Where the rows come from: get_row answers 0 or -1 (no such row);
// group_members fills up to *count member rows of a group row (0, -1 none).
struct sqlh_source {
  int (*get_row)(const char* server, sqlh_row* out);
  int (*group_members)(const char* group, sqlh_row* rows, int32_t* count);
};
// Installs a source (none: the registry's) and returns the previous one.
const sqlh_source* sqlh_source_set(const sqlh_source* source);
// The registry of the OS layer: the rows' machine is QUORVANESQLHOSTS, and
// this machine when that one cannot be reached.
const sqlh_source* sqlh_source_registry();
enum : int32_t {
  ASF_E_NAME = -909,
  ASF_E_SERVERNAME = -906,
  ASF_E_NOENTRY = -25555,
  ASF_E_NODEFAULT_ENTRY = -25596,
  ASF_E_NODEFAULT = -25560,
  ASF_E_DEFAULT_LONG = -25554,
  ASF_E_BADENTRY = -25556,
  ASF_E_SKIPPED = -25559,
  ASF_E_OPTIONS = -27004,
  ASF_E_DBPATH = -373,
  ASF_E_USER = -25590,
};
// Splits a name of kind 3 into database and server; 0 or -909/-906.
int asf_split_name(const char* text, char* db, std::size_t db_size, char* server,
                   std::size_t server_size, int* slashed);
int sqlh_parse_options(const char* protocol, const char* text, sqlh_options* out);
void sqlh_options_defaults(sqlh_options* o);
// Seeds the group rotation's generator.
void sqlh_random_seed(uint32_t seed);
int asf_resolve_server(asf_ctl* ctl, int local_only, const asf_identity* identity,
                       const asf_name_spec* name, asf_server_list** out);

// ---------------------------------------------------------------------------
// User verification.

enum : int32_t {
  ASF_E_LOGON = -951,
  ASF_E_NOHOST = -954,
  ASF_E_UNTRUSTED = -956,
  ASF_E_NOIDENT = -25561
};
// What the transport proves about the peer.
struct asf_peer_cred {
  int32_t verified;  // uid is the kernel's word
  int32_t uid;
  int32_t confirmed;  // the host name is forward-confirmed
};
// The spare argument is the peer's asf_peer_cred (or none).
int asf_check_trusted_user(char* user, const char* password, const char* host,
                           const sqlh_options* options, int32_t* uid, int32_t* gid, char* text,
                           void* spare);
int asf_hosts_equiv_check(const char* user, const char* host, const sqlh_options* options);
// The hosts.equiv file (default /etc/hosts.equiv); returns the previous path.
const char* asf_hosts_equiv_path_set(const char* path);
// .netrc of the home directory; 0 when the machine was found, else -1. The
// login falls back to the default user.
int asf_netrc_lookup(const char* machine, const char* default_user, char* login,
                     std::size_t login_size, char* password, std::size_t password_size);
std::size_t asf_rtrim(char* text);

// ---------------------------------------------------------------------------
// Server facade: what a database server process calls.

struct asf_server;
// One accepted association, handed to the worker.
struct asf_server_conn {
  asf_assoc* assoc;
  uint8_t state[2];
  asf_connect_info* connect_info;
  asf_connect_data* connect_data;
  sqli_env_list* env;
  asf_client_info identity;
  int32_t status;  // of the accept: 0 verified, 8 rejected
  int32_t os_error;
  char message[ASF_MESSAGE_LEN];
  asf_ctl ctl;
};
using asf_server_worker = void (*)(asf_server_conn* conn, void* arg);
struct asf_server_config {
  asf_name_spec address;  // kind 1 "host|service|protocol" or kind 3 server name
  int32_t bufsize;
  int32_t verify_mode;
  asf_server_worker worker;
  void* arg;
  int32_t request_wait_ms;  // for the connection request (default 15 s)
};
// Init, listen and start the accept loop; none with the status in ctl.
// Several servers may run in one process; the layer ends with the last.
asf_server* asf_server_start(const asf_server_config* config, asf_ctl* ctl);
// Stops listening, waits for the workers, aborts the listener, terminates.
int asf_server_stop(asf_server* server);
// Worker calls. Respond kind 0 accepts with the warning value, kind 7 refuses.
int asf_server_respond(asf_server_conn* c, int32_t kind, int32_t error, int32_t isam,
                       int32_t warning);
// Refuses with a status and one message (its code and its text, none when the
// text is empty or none).
int asf_server_refuse(asf_server_conn* c, int32_t error, int32_t isam, int32_t message_code,
                      const char* text);
int asf_server_recv(asf_server_conn* c, asf_buf** buf);
// Receives with a wait of ms milliseconds (-1 none): status ASF_WOULDBLOCK in
// the connection's control block when nothing came, and the association stays.
int asf_server_recv_wait(asf_server_conn* c, asf_buf** buf, int32_t ms);
int asf_server_send(asf_server_conn* c, const void* data, int32_t n);
int asf_server_abort(asf_server_conn* c);
// The port a TCP listener is bound to (for port 0 listeners), or -1.
int asf_server_port(asf_server* server);
