// SQL client protocol library: the client state and communication area, the
// message stream, SQLSTATE and warnings, the SQLIDEBUG trace, reserved words.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "netassoc/netassoc.h"

struct blob_descriptor;
struct decimal_value;
struct os_context;
struct sqli_statement;

// Words of the association requests that the client sends.
enum : uint32_t { SQLI_ASF_ABORT_FLAG = 0x8000 };   // abort flag of request 10
enum : int32_t { SQLI_ASF_INFO_CHOSEN_ENTRY = 7 };  // info item: the chosen server entry

// --- Client state and communication area ------------------------------------

// The communication area: one per process, written by the client, read by
// callers after each operation. Byte-exact: 116 bytes.
struct sqli_comm_area {
  int32_t code;      // 0, 100 or a negative status
  char message[72];  // argument text of the error, at most 71 characters
  char reserved[8];  // not written by the client
  int32_t errd[6];   // [1] ISAM/OS error, [2] rows, [3] cost, [4] offset, [5] serial
  char warn[8];      // blank or 'W'
};
static_assert(sizeof(sqli_comm_area) == 116, "communication area is 116 bytes");

extern sqli_comm_area sqli_ca;

enum : int32_t { SQLI_MESSAGE_MAX = 71 };

// The SQL code of a fetch past the last row. Status numbers have their names
// in messages/message_numbers.h.
enum : int32_t { SQLI_NOTFOUND = 100 };

// Option flags of the client state.
enum : uint8_t {
  SQLI_OPT_KIND_WARNING = 0x01,  // last description was of a statement of type 1, 12 or 38
  SQLI_OPT_AUTOFREE_ON = 0x02,
  SQLI_OPT_AUTOFREE_OFF = 0x04,
  SQLI_OPT_DEFERRED_PREPARE = 0x08,
};

// One diagnostics entry.
struct sqli_diag_record {
  char sqlstate[6];
  int32_t code;
};

// Chained hash table by name; every entry begins with its name.
struct sqli_hash_entry {
  char* name;
};
struct sqli_hash_node {
  sqli_hash_node* next;
  sqli_hash_entry* entry;
};
struct sqli_hash_table {
  int32_t buckets;
  sqli_hash_node** heads;
};

// --- Message stream -----------------------------------------------------------

struct sqli_stream {
  int32_t readable;             // bytes of the receive buffer not yet read
  int32_t writable;             // free bytes of the send buffer
  unsigned char* read_cursor;   // next byte to read
  unsigned char* write_cursor;  // next byte to write
  unsigned char* recv_data;     // first byte of the receive buffer
  unsigned char* send_data;     // first byte of the send buffer
  unsigned char* unsent;        // first byte not yet handed to the network layer
  asf_ctl ctl;                  // control block of the stream's requests
  asf_buf* send_desc;           // descriptor of the last buffer request
  asf_buf* recv_desc;           // descriptor of the last receive request
  os_context* context;          // passed to the trace
};

// A connection: one association with a server and its stream.
struct sqli_connection {
  char* designation;
  char* name;
  char* user;
  char* password;
  int32_t concurrent;
  int32_t capabilities;
  int32_t database_open;
  int16_t db_flags[6];  // warn[1], warn[2], warn[3], warn[4], warn[6], warn[7]
  int16_t optofc;
  int16_t optmsg;
  sqli_statement* statements;
  int16_t saved_reply_pending;
  sqli_stream* stream;
  int32_t assoc_state;
  char* server_name;
  char* host;
  char server_kind;
  char* delimident;
  sqli_connection* next;
  int32_t in_use;
};

// The client state: one per process, created on first use, never freed.
struct sqli_client_state {
  void* blob_first;  // large-object values of the request being built
  void* blob_last;
  int32_t conv_out[2];
  int32_t ansiwarn_unread;  // 1 until DBANSIWARN was read or forced
  int32_t blob_count;
  int16_t reply_pending;
  sqli_connection* current;
  asf_login_args redirect;
  int16_t redirect_received;
  int32_t app_mode;
  sqli_hash_table* descriptors;
  int32_t locale_check_running;
  sqli_diag_record* diags;
  uint8_t options;
  int16_t connection_statement;
  int32_t diag_capacity;
  char* scratch;
  int32_t scratch_size;
  sqli_comm_area* ca;
  int32_t* sqlcode;
  char* sqlstate;
  int32_t diag_count;  // entries in use
};

// Puts the client's calls from the OS layer into its upcall table (the
// SQLIDEBUG trace of the thread that makes the OS context). Called once by the
// program's start-up before anything else.
void sqli_install_upcalls();

sqli_client_state* sqli_client_state_get();
// The creation steps that read QVN_AUTOFREE and QVN_DEFERRED_PREPARE.
void sqli_read_option_env(sqli_client_state* state);
int sqli_begin_request(sqli_client_state* state);
void sqli_raise(int32_t code);
void sqli_raise_shifted(int32_t status);
void sqli_set_error(int32_t code, int32_t os_error, const char* text);
void sqli_set_code_default_state(int32_t code, const char* state);
int sqli_set_app_mode(int unused1, int unused2, int16_t mode);
void sqli_reset_ansiwarn();
// 1 when the calling thread has ANSI warnings forced on.
int sqli_ansiwarn_forced();
// Sets the warning characters from a warning word.
void sqli_set_warn_chars(sqli_comm_area* ca, int32_t word);

// The calling thread's SQL code and SQLSTATE.
int32_t* sqli_thread_sqlcode();
char* sqli_thread_sqlstate();

void* sqli_buffer_renew(void* old, size_t size);
int sqli_check_terminated(const char* buffer, int32_t n);
int sqli_count_placeholders(const char* text);
int sqli_count_placeholders_all(const char* const* pieces);
void* sqli_find_descriptor(const char* name, sqli_client_state* state);

// --- Stream writers, readers, skips and buffers --------------------------------

int sqli_put_byte(int value, sqli_stream* s);
int sqli_put_short(int16_t value, sqli_stream* s);
int sqli_put_ushort(uint16_t value, sqli_stream* s);
int sqli_put_int(int32_t value, sqli_stream* s);
int sqli_put_bytes(const void* data, int32_t n, sqli_stream* s);
int sqli_put_bytes_padded(const void* data, int32_t n, sqli_stream* s);
int sqli_put_counted_bytes(const void* data, int32_t n, sqli_stream* s);
int sqli_put_pad(sqli_stream* s);
int sqli_put_float(double value, sqli_stream* s);
int sqli_put_double(double value, sqli_stream* s);
int sqli_put_decimal(const decimal_value* value, sqli_stream* s);
// The large-object descriptor is the OS layer's blob_descriptor; the client
// uses mid32[2], the value's size, and tail16[1], the flags (1 NULL, 0x10
// carried to and from the locator's open flag 0x20).
int sqli_put_blob_desc(const blob_descriptor* desc, sqli_stream* s);
int sqli_write_bytes(const void* data, int32_t n, sqli_stream* s);

int sqli_get_byte(sqli_stream* s);
int16_t sqli_get_short(sqli_stream* s);
uint16_t sqli_get_ushort(sqli_stream* s);
int32_t sqli_get_int(sqli_stream* s);
float sqli_get_float(sqli_stream* s);
double sqli_get_double(sqli_stream* s);
void sqli_get_blob_desc(blob_descriptor* desc, sqli_stream* s);
void sqli_get_bytes_padded(void* dest, int32_t n, sqli_stream* s);
void sqli_read_bytes(void* dest, int32_t n, sqli_stream* s);

void sqli_skip_bytes(int32_t n, sqli_stream* s);
void sqli_skip_shorts(int32_t n, sqli_stream* s);
int sqli_skip_tagged(int32_t count, sqli_stream* s);

int sqli_get_send_buffer(sqli_stream* s);
int sqli_send_buffer(sqli_stream* s);
int sqli_recv_buffer(sqli_stream* s);
int sqli_flush(sqli_stream* s);
int sqli_stream_reset(sqli_stream* s);

// --- SQLSTATE and warnings ----------------------------------------------------

struct sqli_sqlstate_entry {
  int32_t code;
  char sqlstate[6];
  int32_t value;
};

void sqli_diag_reset(sqli_client_state* state);
void sqli_diag_update(sqli_client_state* state);
void sqli_derive_sqlstate(sqli_client_state* state);
void sqli_warning_states(int32_t word, sqli_client_state* state);
void sqli_conversion_warning(int kind);
void sqli_add_warning_state(const char* sqlstate, sqli_client_state* state);
void sqli_mark_kind_warning(sqli_client_state* state);
void sqli_mark_connection_statement(sqli_client_state* state);
// Records errd[1] under its own number in the diagnostics list.
void sqli_isam_diag(sqli_client_state* state);
// Loads the calling thread's map; 0, or -461, -498 or -406.
int sqli_sqlstate_load();
// The entry of the code in the loaded map, or null.
const sqli_sqlstate_entry* sqli_sqlstate_search(int32_t code);
// Copies the mapped SQLSTATE of the code into out; 0 found, -1 absent, or the
// load failure.
int sqli_sqlstate_for_code(int32_t code, char* out);
// Forgets the calling thread's map so that the next derivation loads it again.
void sqli_sqlstate_unload();

// --- SQLIDEBUG trace ------------------------------------------------------------

enum : int32_t { SQLI_TRACE_OFF = 0, SQLI_TRACE_TEXT = 4, SQLI_TRACE_BINARY = 8 };
extern int32_t sqli_trace_mode;

void sqli_trace_start();
void sqli_trace_send(const unsigned char* data, int32_t length, os_context* context,
                     sqli_stream* s);
void sqli_trace_recv(int32_t length, const unsigned char* data, os_context* context,
                     sqli_stream* s);
// Closes every trace file and switches tracing off.
void sqli_trace_end();

// --- Reserved words and the name hash table ------------------------------------

int sqli_is_reserved_word(const char* word);
int32_t sqli_reserved_word_count();
int32_t sqli_hash_name(const char* name, int32_t buckets);
sqli_hash_entry* sqli_hash_lookup(const sqli_hash_table* table, const char* name);
