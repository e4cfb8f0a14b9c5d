// Inside the client library: the association layer's entries it calls, the
// read of a deferred request's replies, and the client's calls among its own
// files (client state, records, connections, host values, large objects).
#pragma once

#include <cstring>

#include "sqlclient/sqlclient.h"

// The association layer's entries that the client calls: the network
// layer's, or a test's stand-in for the layer (sqli_test_set_assoc).
struct sqli_assoc_entries {
  int (*request)(asf_ctl* ctl, asf_req* req);
  int (*mode_hook)(int mode);
};
extern sqli_assoc_entries sqli_assoc;

// Stores a failed request's status, OS error and message. The layer's OS
// errors are positive system numbers; they are stored negative, as the
// message files and the library's other OS errors hold them.
void sqli_set_assoc_error(const asf_ctl& ctl);

// Sends the end of a chained request and reads its replies (OPTMSG) before a
// new code is stored; returns the SQL code after the read. Null: a code is
// stored at once.
extern int (*sqli_deferred_reply_hook)(sqli_client_state* state);

// --- Host values, fetch and insert cursors ------------------------------------

struct value_record;

// A host variable's value read or written at any alignment.
template <typename T>
T sqli_host_load(const void* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
template <typename T>
void sqli_host_store(void* p, T v) {
  std::memcpy(p, &v, sizeof v);
}

// Flushes the buffered rows of an insert cursor, reads the reply and stores
// the code with errd[2] the rows flushed (unless the reply failed); -1.
int sqli_put_error(sqli_statement* cursor, int32_t code, sqli_client_state* state);
// The start of a call that keeps a put's reply left behind by keep (a PUT
// on that cursor) unread; sqli_begin_request reads any first.
int sqli_begin_request_keeping(sqli_client_state* state, const sqli_statement* keep);
// Ends the request of a full insert buffer and leaves its reply unread;
// false when the end could not be sent (its outcome has been read).
bool sqli_send_put_behind(sqli_statement* cursor, sqli_client_state* state);
// Reads the reply of a put left behind on the current connection, errd[2]
// and *rows its rows (*rows 0 without one); after an error its cursor's
// buffer is emptied. The SQL code after the read, 0 without one.
int sqli_read_put_reply(sqli_client_state* state, int32_t* rows = nullptr);
// Drops the rows of an insert cursor's buffer.
void sqli_put_buffer_empty(sqli_statement* cursor);
// 1 when the current connection's database is ANSI-compliant.
int sqli_ansi_database(const sqli_client_state* state);
// FET_BUF_SIZE taken as a signed 16-bit number (0 when unset).
int32_t sqli_fet_buf_size();

// The SQL type of a host type (102 as 103; SQL types as they are; -1 for
// others) and the default host type of an SQL type (others as they are).
int sqli_ctype_to_sqltype(int code);
int sqli_sqltype_to_ctype(int code);
// A value record into a host variable of a type and length; the indicator
// out gets -1 for NULL, the text length on truncation, 1 on a failed
// conversion, else 0. 0 or the value library's status.
int sqli_value_to_host(const value_record* r, void* host, int host_type, int host_length,
                       int16_t* indicator);
// Describes a host variable as a value record without copying its text; 0,
// or -1 for a host type without a value or a malformed decimal.
int sqli_host_to_value(const void* host, int host_type, value_record* r, int host_length,
                       int16_t indicator);
// The null flag of an entry: its short indicator, else its indicator
// variable read as a short, else 0.
int16_t sqli_value_null_flag(const sqli_value* v);
int sqli_host_value_record(const sqli_value* v, value_record* r);
int sqli_store_host(const value_record* r, sqli_value* v, int16_t* indicator);
void sqli_indicator_get(int16_t type, const void* data, int16_t length, int16_t* null_flag);
int sqli_indicator_put(int16_t null_flag, int16_t type, void* data, int16_t length);
// One host value in the stored form of a column into dest, which holds the
// column's stored size. 0, or -1 with the error stored (through the cursor's
// PUT error path when a cursor is given).
int sqli_value_to_row(sqli_statement* cursor, const sqli_value* v, unsigned char* dest,
                      int column_type, int column_length, sqli_client_state* state);
// Decodes the row at the cursor's position into count values; the SQL code.
int sqli_row_to_values(sqli_statement* cursor, int32_t count, sqli_value* values, int null_check,
                       sqli_client_state* state);

// --- Read-ahead of a cursor's next fetch buffer --------------------------------

// The fetch that has just read a buffer of the cursor sends the next FETCH now:
// the cursor asks for it, the buffer has rows and the cursor is not complete,
// nothing else is pending, and serving needs no other request (no scroll, no
// large-object column, no OPTMSG, OPTOFC or deferred prepare).
bool sqli_read_ahead_wanted(const sqli_statement* cursor, const sqli_client_state* state);
// Ends the request of the next FETCH, whose reply stays unread. A failed send
// leaves nothing pending and the status as it was.
void sqli_read_ahead_send_end(sqli_statement* cursor, sqli_client_state* state);
// Reads the cursor's next buffer when its reply is pending or kept; false
// when neither (the FETCH is still to be sent).
bool sqli_read_ahead_take(sqli_statement* cursor, sqli_client_state* state);
// Another call on the current connection: the pending reply is read and kept
// on its cursor, for the fetch that reaches it; the status stays as it was.
void sqli_read_ahead_keep(sqli_client_state* state);
// Close, free or a new open of the cursor (null: the end of the connection):
// its pending and kept replies are dropped unread by the caller, the status as
// it was.
void sqli_read_ahead_drop(sqli_statement* cursor, sqli_client_state* state);
// sqli_read_ahead_drop of a record, when there is one and a client state.
void sqli_read_ahead_dropped(sqli_statement* record);
// A call's start that leaves a pending read-ahead reply in the connection.
int sqli_begin_call(sqli_client_state* state);

// --- Statement and cursor records inside the client ---------------------------

// The start of a call on a record: the client state with a request begun
// (and errd[2] cleared); null when the call ends there, *rc its result (-1
// without a client state, else the SQL code: -404 for a null record).
sqli_client_state* sqli_record_call(const sqli_statement* stmt, bool clear_rows, int* rc);
// The DELIMIDENT setting: the current connection's, else the environment's.
const char* sqli_delimident(sqli_client_state* state);
// ident_check of a name without its trailing blanks; 0 or -1.
int sqli_name_check(const char* name, char* out, size_t size, sqli_client_state* state);
// A record of type 0 is reset (sqli_statement_reset).
void sqli_statement_renew(sqli_statement* stmt);
// Text pieces: freeing a record's, a copy (trailing blanks cut from the last
// piece, null-ended; null when memory fails), a record's only piece (-1 with
// -406 stored), and a comparison with a record's.
void sqli_text_free(sqli_statement* stmt);
char** sqli_text_copy(const char* const* pieces);
int sqli_text_keep(sqli_statement* stmt, const char* text);
bool sqli_text_differs(const sqli_statement* stmt, const char* const* pieces);
// The connection uses OPTOFC, the server has capability 1 and the record is
// no insert cursor.
bool sqli_optofc_cursor(const sqli_statement* stmt, const sqli_client_state* state);
// Auto-free asked for the record or for every cursor.
bool sqli_autofree_asked(const sqli_statement* stmt, const sqli_client_state* state);
// An insert cursor holds rows that PUT buffered.
bool sqli_has_buffered_rows(const sqli_statement* stmt);
// Ends the request and reads its reply into the record. False when the
// connection went on the way (a protocol error, or the server ended the
// session): its records are gone with it and the caller touches none.
bool sqli_exchange(sqli_statement* stmt, sqli_client_state* state);
// 1 when ANSI-extension warnings are dropped on this thread (DBANSIWARN read
// and unset, nothing forcing them).
int sqli_ansiwarn_quiet();
// Messages 5 and 41 with the USING values; 0, or the local failure (stored).
int sqli_send_request_values(const sqli_descriptor* desc, const value_record* records,
                             sqli_client_state* state);
// EXECUTE of a prepared SELECT (type 2) or procedure (56) returning its row
// into `into`; the record keeps its statement.
int sqli_execute_row(sqli_statement* stmt, const sqli_descriptor* using_desc,
                     const char* using_name, const value_record* using_records,
                     sqli_descriptor* into, const char* into_name, int null_check);
// While a record is pinned, dropping it makes it new in place (the caller
// holds it); null unpins.
void sqli_statement_pin(sqli_statement* stmt);
// Empties a record, keeping its name, as a new cursor at the list's front.
void sqli_statement_make_new(sqli_statement* stmt, sqli_client_state* state);

// Frees the columns, names and row buffer unless the link shares them.
void sqli_statement_drop_description(sqli_statement* stmt);
// Shares the description (and its buffer) of one record with another.
void sqli_description_copy(const sqli_statement* from, sqli_statement* to);
// Drops every record of the connection without telling the server.
void sqli_drop_statements(sqli_connection* conn);
// Drops a record: its node leaves the current connection's list.
void sqli_statement_drop(sqli_statement* stmt);
// Drops a cursor that has a name, then its linked statement.
void sqli_drop_cursor(sqli_statement* cursor);
// Forgets the server statement: the description goes (unless the link keeps
// it), the id becomes -1.
void sqli_statement_release(sqli_statement* stmt);
// Frees the server statement (messages 4 and 11 unless linked), clears the
// flags and the text, and forgets it. False when the connection went on the
// way, and with it the record.
bool sqli_statement_free_server(sqli_statement* stmt, sqli_client_state* state);
// 2 for a text whose first word is "select", 6 "insert", 56 "execute", else -1.
int16_t sqli_statement_kind(const char* text);
// Sends the prepare of the record; the SQL code. A failed prepare drops it.
int sqli_prepare_send(sqli_statement* stmt, const char* text);
// Deferred prepare: the text is kept, nothing is sent.
sqli_statement* sqli_prepare_deferred(const char* name, const char* text);
int sqli_descriptor_from_describe(const sqli_statement* stmt, sqli_descriptor** out);
void sqli_value_from_column(const sqli_column* column, sqli_value* value);
int sqli_execute_statement(sqli_statement* stmt, const sqli_descriptor* using_desc,
                           const char* using_name, const value_record* using_records);
// In an ANSI database: -766 (and -1) for the first character host value
// without its terminator, else 0.
int sqli_check_ansi_strings(const sqli_descriptor* desc, const value_record* records,
                            sqli_client_state* state);
// Closes the cursor on the server, freeing its statement too when freeing.
int sqli_close_server(sqli_statement* cursor, int freeing);
// A deep copy of USING values (a deferred open keeps them): the descriptor's
// entries, or, when it has none, its count of value records; null when
// memory fails. The records of such a copy, else null.
sqli_descriptor* sqli_using_save(const sqli_descriptor* desc, const value_record* records);
const value_record* sqli_using_records(const sqli_descriptor* saved);
void sqli_using_free(sqli_descriptor* saved);
// Before COMMIT (35) or ROLLBACK (36): flushes or drops the buffered rows of
// open insert cursors and closes every open cursor without hold.
int sqli_cursor_sweep(int16_t kind, sqli_client_state* state);

// --- Client state ------------------------------------------------------------

// The creation steps that read QVN_AUTOFREE and QVN_DEFERRED_PREPARE.
void sqli_read_option_env(sqli_client_state* state);
void sqli_raise(int32_t code);
void sqli_raise_shifted(int32_t status);
void sqli_set_error(int32_t code, int32_t os_error, const char* text);
void sqli_set_code_default_state(int32_t code, const char* state);
// 1 when the calling thread has ANSI warnings forced on.
int sqli_ansiwarn_forced();
// Sets the warning characters from a warning word.
void sqli_set_warn_chars(sqli_comm_area* ca, int32_t word);
void* sqli_buffer_renew(void* old, size_t size);
int sqli_check_terminated(const char* buffer, int32_t n);
int sqli_count_placeholders(const char* text);
int sqli_count_placeholders_all(const char* const* pieces);
void* sqli_find_descriptor(const char* name, sqli_client_state* state);

// --- Connections -------------------------------------------------------------

// Milliseconds the client waits for the answer to its message 56.
enum : int32_t { SQLI_EXIT_WAIT_MS = 10000 };

int sqli_first_use(sqli_client_state* state);
int sqli_asf_interrupt(asf_assoc* assoc, sqli_client_state* state);
int sqli_follow_redirect(sqli_client_state* state);
int sqli_drop_current(sqli_client_state* state);
int sqli_current_is_implicit(sqli_client_state* state);
// -408 unless a negative code is stored, then the current connection dropped.
void sqli_protocol_error(sqli_client_state* state);
int sqli_connection_claim(sqli_connection* conn);
// QUORVANECONTIME as the open's time-out in milliseconds (-1: none), and
// QUORVANECONRETRY as its retry count.
int32_t sqli_connect_timeout_ms();
int32_t sqli_connect_retries();
// The DBPATH text of the server entries of a name: "//server/database:...".
// 0, or -1 with the failure stored.
int sqli_dbpath_list(const asf_name_spec* name, char** text);

// --- Large objects -----------------------------------------------------------

enum : int32_t {
  SQLI_BLOB_PIECE_MAX = 1024,      // data bytes of one piece (message 39)
  SQLI_BLOB_CONVERTED_MAX = 4101,  // converted bytes of one piece
  SQLI_BLOB_CARRY_MAX = 4,         // bytes of an incomplete character carried on
  SQLI_BLOB_NAME_MAX = 128,        // bytes of a file name
};
// Flags of the large-object descriptor (tail16[1]).
enum : int16_t { SQLI_BLOB_DESC_NULL = 0x01, SQLI_BLOB_DESC_FLAG = 0x10 };

// Files named by host type 116: the name has name_length bytes (0: up to its
// terminator), trailing blanks not counted. A handle, or -1 with the failure
// stored; a file opened for writing is created or truncated, mode 0600.
int sqli_blobfile_open(const char* name, int32_t name_length, int for_reading);
int sqli_blobfile_close(int handle);
// Bytes read, or -1.
int32_t sqli_blobfile_read(int handle, char* buffer, int32_t n);
// 0 when all n bytes were written, or -1.
int sqli_blobfile_write(int handle, const char* data, int32_t n);
// Whether a host value goes out as a large object after message 5 (and a PUT
// row): a locator or a file name that is present. Message 5's count of large
// objects is the number of such values.
int sqli_blob_value_sent(const sqli_value* value);
int sqli_blob_record_sent(const value_record* record);
// The flags of the descriptor that stands for a host value in message 5 or a
// row: SQLI_BLOB_DESC_FLAG for a locator whose open flags carry the
// descriptor's flag; the caller adds SQLI_BLOB_DESC_NULL for a NULL value.
int16_t sqli_blob_desc_flags(int16_t host_type, const void* data);
// Converts n bytes into output (SQLI_BLOB_CONVERTED_MAX bytes); an
// incomplete character at the end goes to carry. 0, or -1 when the
// conversion fails or more than SQLI_BLOB_CARRY_MAX bytes are left.
int sqli_convert_piece(zm_cv* cv, const char* input, int32_t n, char* output, int32_t* out_length,
                       char* carry, int32_t* carry_count);
