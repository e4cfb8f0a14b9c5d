// Inside the client library: the message stream and its writers and readers,
// the message codes, and the request and reply messages of the protocol.
#pragma once

#include <cstdint>

#include "sqlclient/sqlclient.h"

struct blob_descriptor;
struct blob_locator;
struct decimal_value;
struct os_context;
struct value_record;

// Words of the association requests that the client sends.
enum : uint32_t { SQLI_ASF_ABORT_FLAG = 0x8000 };   // abort flag of request 10
enum : int32_t { SQLI_ASF_INFO_CHOSEN_ENTRY = 7 };  // info item: the chosen server entry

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
  int32_t recv_failed;          // a receive failed: the reply is over until the next request
};

// The current connection's stream, or none.
sqli_stream* sqli_current_stream(sqli_client_state* state);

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
// True after a receive of the stream failed (until its next request), so
// that a reader stops instead of asking the network again field by field.
inline bool sqli_stream_failed(const sqli_stream* s) { return s->ctl.status != 0; }

void sqli_skip_bytes(int32_t n, sqli_stream* s);
void sqli_skip_shorts(int32_t n, sqli_stream* s);
int sqli_skip_tagged(int32_t count, sqli_stream* s);

int sqli_get_send_buffer(sqli_stream* s);
int sqli_send_buffer(sqli_stream* s);
int sqli_recv_buffer(sqli_stream* s);
int sqli_flush(sqli_stream* s);
int sqli_stream_reset(sqli_stream* s);

// --- Message codes -------------------------------------------------------------

// Requests of the client.
enum : int16_t {
  sqm_text = 1,
  sqm_prepare = 2,
  sqm_cursor_name = 3,
  sqm_stmt_id = 4,
  sqm_values = 5,
  sqm_open = 6,
  sqm_execute = 7,
  sqm_fetch = 9,
  sqm_close = 10,
  sqm_free = 11,
  sqm_end = 12,
  sqm_exec_row = 16,
  sqm_put_rows = 17,
  sqm_commit = 19,
  sqm_rollback = 20,
  sqm_describe = 22,
  sqm_scroll_fetch = 23,
  sqm_scroll = 24,
  sqm_dblist = 26,
  sqm_begin = 35,
  sqm_database = 36,
  sqm_blob_request = 38,
  sqm_blob_piece = 39,
  sqm_blob_abort = 40,
  sqm_blob_values = 41,
  sqm_hold = 43,
  sqm_prepare_end = 49,
  sqm_version = 53,
  sqm_exit = 56,
  sqm_exec_row_blobs = 59,
  sqm_info = 81,
  sqm_xact_check = 84,
  sqm_open_fetch = 87,
  sqm_autofree = 108,
  sqm_describe_deferred = 111,
};

// Replies of the server.
enum : int16_t {
  sqr_describe = 8,
  sqr_closed = 10,
  sqr_end = 12,
  sqr_error = 13,
  sqr_row = 14,
  sqr_done = 15,
  sqr_error_rows = 18,
  sqr_row_position = 25,
  sqr_dblist = 26,
  sqr_blob_piece = 39,
  sqr_version = 53,
  sqr_cost = 55,
  sqr_exit = 56,
  sqr_dblist_wait = 57,
  sqr_info = 81,
  sqr_xact = 84,
  sqr_redirect = 86,
};

// Subtypes of message 81.
enum : int16_t { SQLI_INFO_PROPERTIES = 1, SQLI_INFO_ENVIRONMENT = 6 };

// Capability bits of a connection (from the server's version).
enum : int32_t { SQLI_CAP_EXIT = 0x01, SQLI_CAP_AUTOFREE = 0x02, SQLI_CAP_DEFERRED = 0x40 };

// --- Connect-time exchanges ------------------------------------------------------

int sqli_env_list_connect(sqli_env_list* list, const char* dbpath_text);
int sqli_env_list_info(sqli_env_list* list);
void sqli_env_list_free(sqli_env_list* list);
// The capability word of a server version text.
int32_t sqli_version_capabilities(const char* version);
int sqli_version_exchange(sqli_client_state* state, int32_t* capabilities);
void sqli_send_env(sqli_connection* conn, sqli_client_state* state);
// Sends message 81 with the pairs of a list and reads its status; 0 when the
// list holds nothing to send (nothing is sent), else 1.
int sqli_send_env_list(const sqli_env_list* env, sqli_client_state* state);
int sqli_xact_check(sqli_connection* conn, int32_t code, sqli_client_state* state);

// --- Reply messages --------------------------------------------------------------

void sqli_read_reply(sqli_statement* stmt, int defer, sqli_client_state* state);
// The replies of a request whose end has been sent, into the record.
void sqli_read_replies(sqli_statement* stmt, sqli_client_state* state);
void sqli_send_end_read_status(sqli_client_state* state);
void sqli_read_completion(sqli_client_state* state);
// Readers of one message whose code has been read. Each returns 0, or -1
// after a protocol error (the connection has been dropped).
int sqli_read_describe(sqli_statement* stmt, sqli_client_state* state);
void sqli_mark_done(sqli_statement* stmt);
int sqli_read_error(sqli_client_state* state);
int sqli_read_row(sqli_statement* stmt, sqli_client_state* state);
void sqli_read_done(sqli_statement* stmt, sqli_client_state* state);
int sqli_read_error_rows(sqli_client_state* state);
int sqli_read_row_position(sqli_statement* stmt, sqli_client_state* state);
void sqli_read_cost(sqli_client_state* state);
int sqli_read_redirect(sqli_client_state* state);
// The warning rule: drops the ANSI-extension bit unless ANSI warnings are on.
void sqli_ansiwarn(int32_t word, sqli_client_state* state);
// Fetch-buffer size of a description.
int32_t sqli_fetch_buffer_size(int32_t row_size, int has_blob, int deferred);

// --- Request messages ------------------------------------------------------------

int sqli_send_end(sqli_client_state* state);
// A message of its code alone.
void sqli_send_code(int16_t code, sqli_client_state* state);
int sqli_send_text(const char* const* pieces, int16_t count, sqli_client_state* state);
int sqli_send_prepare(const char* text, sqli_client_state* state);
void sqli_send_cursor_name(const sqli_statement* stmt, sqli_client_state* state);
void sqli_send_stmt_id(int16_t id, sqli_client_state* state);
void sqli_send_fetch(int16_t size, sqli_client_state* state);
void sqli_send_scroll_fetch(int16_t direction, int32_t position, int16_t size,
                            sqli_client_state* state);
void sqli_send_put_rows(const sqli_statement* stmt, sqli_client_state* state);
void sqli_send_database(const char* name, int16_t mode, sqli_client_state* state);
void sqli_send_rollback(sqli_client_state* state);

// --- Values and rows as messages ----------------------------------------------------

// Message 5 with the descriptor's values, or, when it has no entries, with
// count value records. Nothing is written without a descriptor or with a
// count of 0, and nothing at all when a value cannot go out (-460 for a text
// longer than 65535 bytes). The SQL code.
int sqli_send_values(int kind, const sqli_descriptor* desc, const value_record* records,
                     sqli_client_state* state);
// One value of message 5: a host variable, or a value record. The SQL code.
int sqli_encode_host_value(const void* data, int16_t host_type, int16_t length, int16_t indicator,
                           sqli_client_state* state);
int sqli_encode_descriptor_value(const value_record* r, int floats_as_decimal,
                                 sqli_client_state* state);
// Messages 4 and 17 with the buffered rows; the buffer is emptied. The caller
// ends the request and reads the reply.
void sqli_flush_inserts(sqli_statement* cursor, sqli_client_state* state);

// --- Large objects as messages -------------------------------------------------------

// Message 41 with the large-object values of a USING list: the descriptor's
// entries, or, when it has none, its count of value records. 0, or the
// failure of the first value that could not be sent (abandoned with 40).
int sqli_send_blob_values(const sqli_descriptor* desc, const value_record* records,
                          sqli_client_state* state);
// The large-object values of a PUT row, right after message 17.
int sqli_send_put_blobs(int32_t count, const sqli_value* values, sqli_client_state* state);
// One value as pieces, from a locator or from a file.
int sqli_send_blob_locator(blob_locator* loc, sqli_client_state* state);
int sqli_send_blob_file(const char* name, int32_t name_length, int32_t sql_type,
                        sqli_client_state* state);

// Fetches the value of a BYTE or TEXT column of a row (its 56 descriptor
// bytes) with message 38 into a locator or into a named file. *indicator: -1
// NULL, 1 cut short by the locator's buffer, else 0. Returns 0 or -1.
int sqli_fetch_blob_locator(const unsigned char* desc, int32_t sql_type, int32_t column_length,
                            blob_locator* loc, int32_t* indicator, sqli_client_state* state,
                            sqli_statement* cursor);
int sqli_fetch_blob_file(const unsigned char* desc, int32_t column_length, const char* name,
                         int32_t name_length, int32_t* indicator, int32_t sql_type,
                         sqli_client_state* state, sqli_statement* cursor);
// The row decoder's entry: into the file a host value of type 116 names, else
// into the locator the value points at.
int sqli_fetch_blob_value(const unsigned char* desc, int32_t column_type, int32_t column_length,
                          sqli_value* value, int16_t* indicator, sqli_client_state* state,
                          sqli_statement* cursor);

// Reads the end of a reply from its first code.
void sqli_read_end(int16_t code, sqli_client_state* state);
