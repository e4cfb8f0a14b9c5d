// Inside the client library: the association layer's entries it calls, and
// the read of a deferred request's replies.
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
// 1 when the current connection's database is ANSI-compliant.
int sqli_ansi_database(const sqli_client_state* state);
// FET_BUF_SIZE taken as a signed 16-bit number (0 when unset).
int32_t sqli_fet_buf_size();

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
