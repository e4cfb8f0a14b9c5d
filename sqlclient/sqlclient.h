// SQL client protocol library: the client state and communication area,
// statements, cursors and transactions, connections, host values and large
// objects. The messages of the protocol, the SQLSTATE map, the trace, the
// reserved words and the text maps are internal to the library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "netassoc/netassoc.h"

struct sqli_statement;
struct sqli_statement_node;
struct sqli_stream;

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
  sqli_statement_node* statements;
  int16_t saved_reply_pending;
  sqli_stream* stream;
  int32_t assoc_state;
  char* server_name;
  char* host;
  char server_kind;
  char* delimident;
  sqli_connection* next;
  int32_t in_use;
  sqli_statement* read_ahead;  // the cursor whose next FETCH is sent, its reply unread
  int16_t put_reply_behind;     // a put's reply is yet to be read
  sqli_statement* put_behind;  // the insert cursor of that put, while it stands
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
int sqli_begin_request(sqli_client_state* state);
int sqli_set_app_mode(int unused1, int unused2, int16_t mode);
void sqli_reset_ansiwarn();

// The calling thread's SQL code and SQLSTATE.
int32_t* sqli_thread_sqlcode();
char* sqli_thread_sqlstate();

// --- Statement records as the replies fill them ---------------------------------

// One column of a description.
struct sqli_column {
  uint16_t name_offset;
  int16_t row_offset;
  int16_t type;  // without the flag bits 0x0700
  int16_t length;
  int16_t nullable;
};

// Flags of a statement record.
enum : uint16_t {
  SQLI_STMT_FROM_TEXT = 0x0001,
  SQLI_STMT_OPEN = 0x0002,
  SQLI_STMT_COMPLETE = 0x0004,
  SQLI_STMT_ON_SERVER = 0x0008,
  SQLI_STMT_SCROLL = 0x0020,
  SQLI_STMT_OPENED = 0x0040,
  SQLI_STMT_POSITIONED = 0x0080,
  SQLI_STMT_HAS_CURSOR = 0x0100,
  SQLI_STMT_PUT_BEHIND = 0x0200,  // its puts do not wait for their replies
  SQLI_STMT_AUTOFREE = 0x0400,
  SQLI_STMT_DEFERRED = 0x0800,
  SQLI_STMT_HOLD = 0x1000,
  SQLI_STMT_AUTOFREE_ASKED = 0x2000,
  SQLI_STMT_CLOSED = 0x4000,
  SQLI_STMT_PREPARED = 0x8000,
};
enum : uint8_t { SQLI_OPEN_FETCH = 0x01, SQLI_OPEN_SERVER_CLOSED = 0x02 };

// --- Host values --------------------------------------------------------------

// Host type codes; codes 0 to 16 are SQL types and may stand in their place.
enum : int16_t {
  SQLI_H_STRING = 100,    // NUL-terminated within the declared length
  SQLI_H_SHORT = 101,
  SQLI_H_INT = 102,       // as 103 everywhere
  SQLI_H_LONG = 103,      // 32-bit
  SQLI_H_FLOAT = 104,
  SQLI_H_DOUBLE = 105,
  SQLI_H_NONE = 106,
  SQLI_H_DECIMAL = 107,   // decimal_value
  SQLI_H_FIXCHAR = 108,   // blank-padded, no terminator
  SQLI_H_TRIMCHAR = 109,  // trailing blanks cut
  SQLI_H_DATE = 110,      // 32-bit day number
  SQLI_H_MONEY = 111,     // decimal_value
  SQLI_H_DATETIME = 112,  // 16-bit qualifier, then a decimal_value
  SQLI_H_LOCATOR = 113,   // blob_locator
  SQLI_H_VARCHAR = 114,
  SQLI_H_INTERVAL = 115,  // 16-bit qualifier, then a decimal_value
  SQLI_H_FILENAME = 116,  // name of a file holding a large object
};

// One entry of a descriptor: a host variable, or a column that DESCRIBE filled.
struct sqli_value {
  int16_t type;    // host or SQL type code, with flag bits
  int16_t length;  // declared length; precision word or qualifier
  void* data;
  int16_t* indicator;
  char* name;
  void* format;  // unused by the client
  int16_t indicator_type;
  int16_t indicator_length;
  void* indicator_data;  // used when indicator is null
};

struct sqli_descriptor {
  int16_t count;
  sqli_value* values;  // count entries
  char name[20];
  int16_t allocated;
};

// A prepared statement or cursor.
struct sqli_statement {
  sqli_statement* link;
  int16_t type;  // 0 new, -1 after a reset
  int16_t id;    // -1 without a statement on the server
  uint16_t flags;
  int16_t column_count;
  int16_t input_count;   // values declared with the cursor text
  int16_t output_count;
  int16_t rows;
  int16_t row_size;
  int16_t buffer_size;
  sqli_value* input_values;
  sqli_value* output_values;
  char** text;
  sqli_column* columns;
  char* names;
  unsigned char* row_buffer;
  unsigned char* position;
  char* name;
  int32_t first_row;
  int32_t last_row;
  char* converted_names;
  int16_t deferred_open;  // 0 none, 1 recorded, 2 sent by the first FETCH, 3 later
  char* saved_descriptor_name;
  sqli_descriptor* saved_values;
  uint8_t open_flags;
  uint8_t read_ahead;             // 1: the next FETCH may go before the buffer is served
  unsigned char* kept_reply;      // a read-ahead reply another call read, as it came
  int32_t kept_reply_size;
};

struct sqli_statement_node {
  int32_t kind;  // 0 cursor, 1 statement, 2 made by FREE
  sqli_statement* record;
  sqli_statement_node* next;
};

// A record with type -1, id -1 and nothing else but its name; applied while
// its type is 0.
void sqli_statement_reset(sqli_statement* stmt);
// Frees what a record owns and clears it; what it shares with its link stays.
void sqli_statement_clear(sqli_statement* stmt);

// --- Statements, cursors and transactions ----------------------------------------

struct value_record;

// Statement types of the description reply that the client acts on.
enum : int16_t {
  SQLI_TYPE_DATABASE = 1,
  SQLI_TYPE_SELECT = 2,
  SQLI_TYPE_SELECT_NO_ROWS = 3,  // SELECT ... INTO TEMP
  SQLI_TYPE_INSERT = 6,
  SQLI_TYPE_CREATE_DATABASE = 12,
  SQLI_TYPE_DROP_DATABASE = 13,
  SQLI_TYPE_CLOSE_DATABASE = 31,
  SQLI_TYPE_DELETE_ALL = 32,
  SQLI_TYPE_UPDATE_ALL = 33,
  SQLI_TYPE_BEGIN = 34,
  SQLI_TYPE_COMMIT = 35,
  SQLI_TYPE_ROLLBACK = 36,
  SQLI_TYPE_START_DATABASE = 38,
  SQLI_TYPE_PROCEDURE = 56,
};

// Kinds of a record in a connection's list; adding SQLI_KIND_FIXED to a kind
// takes the caller's name as it is.
enum : int32_t {
  SQLI_KIND_CURSOR = 0,
  SQLI_KIND_STATEMENT = 1,
  SQLI_KIND_EITHER = 2,  // a find of either; also a record made by FREE
  SQLI_KIND_FIXED = 100,
};
// Declare flags.
enum : int32_t { SQLI_DECLARE_SCROLL = 0x0020, SQLI_DECLARE_HOLD = 0x1000 };
// Open kinds: 0 or 1 from callers (1 refused for an insert cursor), 2 by a
// FETCH that sends a deferred open.
enum : int32_t { SQLI_OPEN_BY_FETCH = 2 };

// The record of a name and kind on the current connection, made when absent
// (moved to the front of the list when found). Null with the failure stored,
// or for a refused name with nothing stored.
sqli_statement* sqli_find_statement(const char* name, int32_t kind);
// The same for a fixed kind, but last itself while it is the record at the
// front: then nothing is looked up or reset, and the caller's next client
// call starts the call.
sqli_statement* sqli_find_statement_again(const sqli_statement* last, const char* name,
                                          int32_t kind);
// The login name of the current user, cut to 8 characters, into dest (at
// least 9 bytes); 0, or -1 when the user has no name.
int sqli_login_name(char* dest);

// PREPARE name FROM text: the record, or null when it failed (the record has
// been dropped).
sqli_statement* sqli_prepare(const char* name, const char* text);
// DESCRIBE into a new descriptor (one block the caller frees); without out,
// the named descriptor, which never exists (-469). Statements other than
// SELECT return their type.
int sqli_describe(sqli_statement* stmt, sqli_descriptor** out, const char* desc_name);

// The USING values of EXECUTE and OPEN: a descriptor, or, when its entries
// are null, its count of value records.
// EXECUTE of a prepared statement; types 2 and 56 return a row into `into`.
int sqli_execute(sqli_statement* stmt, const sqli_descriptor* using_desc, const char* using_name,
                 const value_record* using_records, sqli_descriptor* into, const char* into_name,
                 void* unused, int null_check);
// EXECUTE returning one row: the record's statement, else the text, with the
// input values (null: the record's declared ones); the record keeps no server
// statement afterwards. 100 without a row.
int sqli_execute_into(sqli_statement* stmt, const char* const* pieces, int16_t in_count,
                      sqli_value* in_values, int16_t out_count, sqli_value* out_values,
                      int null_check);

// Cursors.
int sqli_declare(sqli_statement* cursor, const char* name, sqli_statement* stmt, int32_t flags);
int sqli_declare_text(sqli_statement* cursor, const char* name, const char* const* pieces,
                      const sqli_descriptor* input, const sqli_descriptor* output, int32_t flags);
int sqli_open(sqli_statement* cursor, const sqli_descriptor* using_desc, const char* using_name,
              const value_record* using_records, int32_t open_kind, int32_t fetch_with_open);
int sqli_close(sqli_statement* cursor);
int sqli_free(sqli_statement* stmt);
// Kind 1 on for all cursors, 2 off for all, other kinds the given cursor.
int sqli_set_autofree(sqli_statement* cursor, int32_t kind);
int sqli_set_deferred_prepare(int32_t kind);
// Marks a sequential cursor as read to its end with no other call on the
// connection between its fetches: each fetch that fills its buffer sends the
// next FETCH before the rows are served, and the following fill reads that
// reply. Any other call on the connection reads such a reply first: a close,
// free or new open of the cursor drops it, another call keeps its rows (as
// they stood before that call) for the fetch that reaches them. 0, or -404
// for a null record.
int sqli_cursor_read_ahead(sqli_statement* cursor);

// Transactions, DATABASE, interrupt.
int sqli_begin_work();
int sqli_commit();
int sqli_rollback();
int sqli_database(const char* name, int16_t mode);
// 1 without a current connection, else the SQL code after the interrupt.
int sqli_interrupt();
// -439 while a reply is pending, else 0 (also while only a put's reply is
// left behind: no request that the caller waits for runs).
int sqli_busy();

// --- Connections ---------------------------------------------------------------

enum : int32_t {
  SQLI_CONNECT_NAMED = 0,
  SQLI_CONNECT_DEFAULT = 1,
  SQLI_DISCONNECT_ALL = 2,
  SQLI_DISCONNECT_CURRENT = 3,
  SQLI_CONNECT_IMPLICIT = 4,
  SQLI_CONNECT_TAPE = 5,
};
enum : int32_t { SQLI_DEFAULT_IMPLICIT = 1, SQLI_DEFAULT_EXPLICIT = 2 };
enum : int32_t { SQLI_MODE_NONE = 0, SQLI_MODE_IMPLICIT = 1, SQLI_MODE_EXPLICIT = 2 };

// The process-wide registry.
extern sqli_connection* sqli_named_connections;
extern sqli_connection* sqli_default_connection;
extern int32_t sqli_default_kind;
extern int32_t sqli_connect_mode;

int sqli_connect(int32_t kind, const char* designation, const char* name, const char* user,
                 const char* password, int32_t concurrent);
int sqli_disconnect(int32_t kind, const char* name, int32_t mode, int32_t skip_begin);
int sqli_set_connection(int32_t kind, const char* name);
int sqli_ensure_connection(void* ignored, sqli_client_state* state);

sqli_connection* sqli_connection_new(const char* designation);
void sqli_connection_free(sqli_connection* conn);
void sqli_switch_connection(sqli_connection* conn, sqli_client_state* state);

struct sqli_server_props_record {
  int32_t version;
  int32_t flags1;
  int32_t flags2;
  char name[84];
};
int sqli_server_props(sqli_server_props_record* record);

// --- Database list and server names ---------------------------------------------

int sqli_dblist(int32_t* count, char** names, int32_t capacity, char* buffer, int32_t room);
int sqli_server_names(const char** server, const char** host, char* kind);

// --- Host values, fetch and insert cursors ------------------------------------

struct value_record;

// 1 when the host variable holds its type's NULL form, else 0.
int sqli_host_is_null(int host_type, const void* data);

// Directions of a fetch.
enum : int32_t {
  SQLI_FETCH_NEXT = 1,
  SQLI_FETCH_PREVIOUS = 2,
  SQLI_FETCH_FIRST = 3,
  SQLI_FETCH_LAST = 4,
  SQLI_FETCH_CURRENT = 5,
  SQLI_FETCH_ABSOLUTE = 6,
  SQLI_FETCH_RELATIVE = 7,
};
struct sqli_fetch_spec {
  int32_t position;  // for ABSOLUTE and RELATIVE
  int32_t direction;
  int32_t null_check;  // a NULL into a value without indicator is -467
};

// FETCH into the descriptor, else the cursor's output values. positions,
// when given with entries, holds the scroll position in its first entry.
// 0 with a row, 100 without, or a negative status.
int sqli_fetch(sqli_statement* cursor, const sqli_descriptor* positions, sqli_descriptor* desc,
               const char* desc_name, const sqli_fetch_spec* spec);
// PUT one row from the descriptor, else the cursor's input values.
int sqli_put(sqli_statement* cursor, const sqli_descriptor* desc, const char* desc_name);
// Lets the open insert cursor's PUTs go on while the server inserts: a full
// buffer of rows is sent and its reply is read only before the next message
// goes to the server (the next buffer, or the start of any other call). The
// put's error is then that call's outcome, and the call sends nothing; the
// rows PUT since are dropped unsent. A PUT that reads the reply counts its
// rows in errd[2].
void sqli_cursor_put_behind(sqli_statement* cursor);
// Reads the reply of a put left behind: its outcome, with errd[2] its rows;
// 0 (errd[2] untouched) without one.
int sqli_read_put_behind();

// --- Large objects: locators, pieces, sending and fetching ----------------------

struct blob_locator;
struct value_record;
struct zm_cv;

// Modes of sqli_loc_open.
enum : int32_t { SQLI_LOC_READ = 1, SQLI_LOC_WRITE = 2 };

// Locator operations: 0, or -1 with the failure in the locator's status and
// in the communication area.
int sqli_loc_open(blob_locator* loc, int32_t mode, int32_t size);
int sqli_loc_close(blob_locator* loc);
int sqli_loc_read(blob_locator* loc, char* buffer, int32_t n, int32_t* count);
int sqli_loc_write(blob_locator* loc, const char* data, int32_t n);

