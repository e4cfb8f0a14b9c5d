// Network association layer: the one request entry through which a client
// opens, uses and ends associations with a server, the records of the
// connection request and response, and the server facade a database server
// process calls.
#pragma once

#include <cstddef>
#include <cstdint>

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
  ASF_E_NOSERVER = -329,
  ASF_E_DBPATH = -373,
  ASF_E_NOMEM = -406,
  ASF_E_PROTOCOL = -408,
  ASF_E_SERVERNAME = -906,
  ASF_E_CONNECT = -908,
  ASF_E_NAME = -909,
  ASF_E_HOST = -930,
  ASF_E_SERVICE = -931,
  ASF_E_LOGON = -951,
  ASF_E_NOUSER = -952,
  ASF_E_NOHOST = -954,
  ASF_E_UNTRUSTED = -956,
  ASF_E_BADASSOC = -25546,
  ASF_E_BADTYPE = -25551,
  ASF_E_BUSY = -25552,
  ASF_E_DEFAULT_LONG = -25554,
  ASF_E_NOENTRY = -25555,
  ASF_E_BADENTRY = -25556,
  ASF_E_NOGLOBAL = -25557,
  ASF_E_SKIPPED = -25559,
  ASF_E_NODEFAULT = -25560,
  ASF_E_NOIDENT = -25561,
  ASF_E_BADARG = -25563,
  ASF_E_CLOCK = -25566,
  ASF_E_DEBUG = -25568,
  ASF_E_OLDREPLY = -25569,
  ASF_E_BIND = -25572,
  ASF_E_ACCEPT = -25573,
  ASF_E_SOCKET = -25574,
  ASF_E_NOURGENT = -25579,
  ASF_E_IO = -25580,
  ASF_E_USER = -25590,
  ASF_E_ADDRESS = -25591,
  ASF_E_NOTSUPP = -25592,
  ASF_E_NODEFAULT_ENTRY = -25596,
  ASF_E_STATE = -25598,
  ASF_E_LOCK = -27003,
  ASF_E_OPTIONS = -27004,
  ASF_NO_DRIVER = 25503,
};

// ---------------------------------------------------------------------------
// The connection request and response records, the server entries.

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
// Records a request hands out, freed by the caller, in the layer's memory.

// Memory pools of the layer (all the process heap).
enum : int { OSL_POOL_GLOBAL = 0, OSL_POOL_ASSOC = 1, OSL_POOL_LOOKUP = 2 };
// Zeroed memory of a pool, or none; freeing none gives -1.
void* osl_alloc(int pool, std::size_t size);
int osl_free(int pool, void* p);
// A copy of a text in a pool; none for none or when memory runs out.
char* asf_strdup(int pool, const char* text);
int asf_server_list_free(int pool, asf_server_list* list);
int asf_connect_data_free(int pool, asf_connect_data* cd);

// Flags of abort and release.
enum : uint32_t { ASF_CLOSE_ABORT = 0x8000, ASF_CLOSE_LISTENER = 512 };
enum : int32_t { ASF_DEFAULT_BUFSIZE = 4096 };

// ---------------------------------------------------------------------------
// What the SQL client calls besides the request entry.

// The connected word of the OS context: 1 after a connect, 0 after a
// disconnect. Reading without a context gives 0; setting returns the word,
// none without a context.
int32_t osl_get_connected();
int32_t* osl_set_connected(int32_t value);
// Called by the client's application-mode setting; does nothing, 0.
int asf_mode_hook(int mode);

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
  int32_t request_wait_ms;  // for the whole connection request (default 15 s)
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
// Looks, without waiting, whether a receive would find something: 1 when
// bytes, the client's close or an error wait, 0 when nothing does, -1 when
// it cannot be told without receiving (a shared or wrapped transport, a
// driver other than the socket driver). An urgent byte found is taken as the
// wait of a receive takes it.
int asf_server_ready(asf_server_conn* c);
// 1 when the client's interrupt (its urgent byte) arrived since the last
// call, else 0; never waits. The interrupt is taken: the next call gives 0.
int asf_server_interrupted(asf_server_conn* c);
// Forgets an interrupt that the receives so far have taken, without looking
// at the connection: the wait of each receive takes a waiting urgent byte.
void asf_server_interrupt_forget(asf_server_conn* c);
int asf_server_send(asf_server_conn* c, const void* data, int32_t n);
int asf_server_abort(asf_server_conn* c);

// A short look before a sleep. A wait whose answer is due soon looks for it
// without sleeping for up to ASF_SPIN_US microseconds first: on one machine
// a sleep and its wake-up cost both ends more than that. A look that found
// nothing makes the next looks of its record be skipped, twice as many after
// each further miss (up to ASF_SPIN_SKIP_MOST), so that waits that end late
// cost little. The window is measured on the steady clock, not the layer's,
// which tests may stop.
enum : int32_t { ASF_SPIN_US = 50, ASF_SPIN_SKIP_MOST = 64 };
struct asf_spin {
  int32_t skip = 0;    // looks still to be left out
  int32_t misses = 0;  // looks in a row that found nothing
  int64_t end_ns = 0;  // when the current look ends
};
// Whether this wait looks first; if so, its window starts now.
bool asf_spin_start(asf_spin* s);
// Whether the window of the current look is still open, after giving the
// CPU to any other thread that waits for it: a look never keeps another
// process or session from working.
bool asf_spin_more(const asf_spin* s);
// What the current look found, for the looks to come.
void asf_spin_done(asf_spin* s, bool found);

// Clears a secret in place (the password of a connection request).
void asf_wipe(char* text);
// The port a TCP listener is bound to (for port 0 listeners), or -1.
int asf_server_port(asf_server* server);
