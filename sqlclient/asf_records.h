// Records of the network association layer that the client exchanges at the
// association request entry: control block, request block, buffer descriptor,
// candidate servers and the connect records of an open.
//
// OWNED BY netassoc/. Written here only so that the client builds against the
// layer's field order until netassoc's own header takes their place.
#pragma once

#include <cstdint>

struct asf_assoc;  // the layer's association record; the client only passes it on
struct asf_req;

// Control block of one request; the layer writes the result into it.
struct asf_ctl {
  int32_t status;     // 1 entered, 0 done, negative message number, or class 2, 6, 7, 8
  int32_t os_error;   // secondary code
  char message[264];  // text that belongs to the error
  asf_assoc* assoc;   // in for requests on an association; out of open and listen
  int32_t mode;       // 1 synchronous, 2 asynchronous
  int32_t timeout;    // milliseconds, -1 none
  void (*callback)(asf_ctl*, asf_req*);
  int32_t caller_word;
};

// Buffer descriptor.
struct asf_buf {
  unsigned char* pos;  // current position
  int32_t length;      // remaining length
  int32_t kind;        // -2: the caller's buffer, never put back into a slot
  unsigned char* base;
  int32_t size;
  int32_t header;  // bytes kept free at the start for the session header
};

// Status classes of the control block.
enum : int32_t {
  ASF_RUNNING = 1,
  ASF_ABORTED_PENDING = 2,
  ASF_WOULD_BLOCK = 6,
  ASF_REFUSED = 7,
  ASF_REJECTED = 8,
};

// Request types.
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
  ASF_REQ_DRIVER_CONTROL = 11,
  ASF_REQ_INFO = 12,
  ASF_REQ_TERMINATE = 13,
  ASF_REQ_SEND_BUFFER = 16,
  ASF_REQ_AUTHENTICATE = 20,
};

enum : uint32_t { ASF_ABORT_FLAG = 0x8000 };

// {kind, text}: 0 no name, 1 explicit address, 3 database and/or server, 7 default server.
struct asf_name_spec {
  uint32_t kind;
  char* text;
};

// One protocol of the init request's list; empty names and levels -1 mean all.
struct asf_proto_spec {
  char type_prefix[8];
  int32_t type_level;
  char proto_name[8];
  int32_t proto_level;
};

struct asf_inherited {
  unsigned char* state;  // state-byte address
  asf_assoc** assoc;     // association output
};

struct asf_init_params {
  uint32_t flags;  // 0x10 first initialisation, 0x10000 take over inherited associations
  int32_t app_word;
  int32_t reserved;
  int32_t numbers[3];  // the client passes 10, 0, 100
  int32_t proto_count;
  asf_proto_spec* protos;
  int32_t words[7];
  asf_inherited inherited[3];  // listener, server, client
};

// Parsed options field of a sqlhosts entry.
struct sqlh_options {
  uint8_t security;      // s
  uint8_t netrc;         // r
  int32_t keepalive;     // k
  int32_t bufsize;       // b
  uint8_t mux;           // m
  char group[19];        // g
  char second[19];       // e
  uint8_t random_start;  // c
  int32_t number;        // i
  char* csm;
};

struct asf_address {
  int32_t kind;  // 1
  char* text;    // host|service|protocol
};

// One candidate server.
struct asf_server_entry {
  char type_prefix[8];
  char protocol[8];
  char* server_name;
  char* db_name;
  asf_address address;
  int32_t identity_kind;
  char* user;
  char* password;
  int32_t identity_words[2];
  int32_t status;
  sqlh_options options;
};

enum : int32_t { ASF_SERVER_LIST_ROOM = 101 };

struct asf_server_list {
  int32_t count;
  asf_server_entry* entries[ASF_SERVER_LIST_ROOM];
};

struct asf_identity {
  int32_t kind;
  char* user;
  char* password;
  int32_t words[2];
};

struct asf_connect_info {
  char service[12];
  char* version;
  char* installation;
  char* protocol;
  int32_t words[3];
  asf_identity identity;  // kind: the credential flag
  char type_prefix[8];
  int32_t ap_level;
  char transport[8];
  int32_t session_level;
  int32_t reserved;
};

struct asf_login_args {
  int32_t kind;
  int32_t flags;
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

struct asf_response_message {
  int32_t code;
  int32_t length;
  char* text;
};

// Response content; kind 1 a name list, kind 2 a status.
struct asf_connect_response {
  int32_t kind;
  asf_name_list* names;  // kind 1
  int32_t error;         // kind 2: error code
  int32_t isam;          // ISAM code
  int32_t warning;       // warning value
  int32_t message_count;
  asf_response_message* messages;
};

struct asf_connect_data {
  int16_t kind;  // 1 login args, 2 response, -1 opaque bytes
  void* data;
};

struct sqli_env_list {
  int32_t count;
  char** names;
  char** values;
};

struct asf_request_options {
  int32_t count;
  asf_login_args* options;
};

struct asf_open_params {
  uint32_t flags;
  asf_name_spec name;
  int32_t retries;
  unsigned char* state;
  asf_assoc* parent;
  asf_connect_info* connect_info;
  sqli_env_list* env;
  asf_request_options request_options;
  asf_connect_info* server_connect_info;  // out
  sqli_env_list* server_env;              // out
  asf_connect_data* response;             // out
  asf_assoc* assoc;                       // out
  char* server_info;                      // out: begins with the server's type prefix
};

struct asf_server_list_params {
  uint32_t flags;
  asf_name_spec name;
  asf_server_list* list;  // out
};

struct asf_send_params {
  uint32_t flags;
  int32_t marker;  // -1 in its low 16 bits: a buffer is given
  asf_buf* buf;
};

struct asf_recv_params {
  uint32_t flags;
  int32_t marker;  // out: -1 when a buffer is returned
  asf_buf* buf;    // out
};

struct asf_flags_params {
  uint32_t flags;
};

struct asf_release_params {
  uint32_t flags;
  int32_t marker;
  asf_buf* last;
};

struct asf_info_params {
  int32_t item;
  void* value;
};

struct asf_send_buffer_params {
  uint32_t flags;
  asf_buf* buf;  // out
};

// Info items the client asks for.
enum : int32_t { ASF_INFO_CHOSEN_ENTRY = 7 };

// Request block: the type and its parameter block.
struct asf_req {
  uint32_t type;
  union {
    asf_init_params init;
    asf_server_list_params server_list;
    asf_open_params open;
    asf_send_params send;
    asf_recv_params recv;
    asf_flags_params interrupt;
    asf_release_params release;
    asf_flags_params abort;
    asf_info_params info;
    asf_send_buffer_params send_buffer;
  } p;
};
