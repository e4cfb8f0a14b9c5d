// Inside the client library: the association layer's entries it calls, and
// the read of a deferred request's replies.
#pragma once

#include "sqlclient/sqlclient.h"

// The association layer's entries that the client calls: the network
// layer's, or a test's stand-in for the layer (sqli_test_set_assoc).
struct sqli_assoc_entries {
  int (*request)(asf_ctl* ctl, asf_req* req);
  int (*mode_hook)(int mode);
};
extern sqli_assoc_entries sqli_assoc;

// Sends the end of a chained request and reads its replies (OPTMSG) before a
// new code is stored; returns the SQL code after the read. Null: a code is
// stored at once.
extern int (*sqli_deferred_reply_hook)(sqli_client_state* state);

// --- Host values, fetch and insert cursors ------------------------------------

struct value_record;

// The large-object transfer of a PUT row and of a fetched column. Null
// entries: a large object cannot travel and its value fails with -465.
struct sqli_blob_entries {
  // The values of a PUT row after message 17; 0 or a failure status.
  int (*send_put_blobs)(int32_t count, const sqli_value* values, sqli_client_state* state);
  // One fetched column into a locator (host type 113) or into the file a
  // host value names (116); 0 or -1 with the failure stored.
  int (*fetch_blob)(const unsigned char* desc_bytes, int32_t column_type, int32_t column_length,
                    sqli_value* v, int16_t* indicator, sqli_client_state* state,
                    sqli_statement* cursor);
};
extern sqli_blob_entries sqli_blob;

// Flushes the buffered rows of an insert cursor, reads the reply and stores
// the code with errd[2] the rows flushed (unless the reply failed); -1.
int sqli_put_error(sqli_statement* cursor, int32_t code, sqli_client_state* state);
// 1 when the current connection's database is ANSI-compliant.
int sqli_ansi_database(const sqli_client_state* state);
// FET_BUF_SIZE as a number from 0 to 32767 (0 when unset).
int32_t sqli_fet_buf_size();
