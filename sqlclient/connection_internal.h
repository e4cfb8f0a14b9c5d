// Steps of connecting and disconnecting shared by the client's files.
#pragma once

#include <cstdint>

#include "sqlclient/sqlclient.h"
#include "sqlclient/wire.h"

// Opens the connection's association. With redirect arguments they are the
// connect arguments. The password serves the request only. 0 or -1.
int sqli_asf_open(sqli_connection* conn, const asf_login_args* redirect, int implicit,
                  sqli_client_state* state, int tape, const char* password);
// Checks the connect reply and stores a refusal; 0 when it accepts.
int sqli_connect_reply(const asf_connect_data* data, sqli_client_state* state);
// Keeps the server name, host text and server kind of the chosen entry.
int sqli_asf_info(sqli_connection* conn);
// Releases the association (aborting it when that fails); 0 or -1.
int sqli_asf_release(sqli_connection* conn);
void sqli_asf_abort(sqli_connection* conn, uint32_t flags);
// Makes the connection current with a fresh stream; the SQL code.
int sqli_connection_activate(sqli_connection* conn, sqli_client_state* state);
// Ends the association of a connection, in mode 0 normally.
int sqli_close_association(sqli_connection* conn, int32_t mode, sqli_client_state* state);
// The deferred request of OPTMSG: its end and its replies; the SQL code.
int sqli_read_deferred_reply(sqli_client_state* state);
// Sets the connection's flag and warn[4] for a server without capability 1.
void sqli_mark_old_server(sqli_connection* conn, sqli_client_state* state);
// The registry: a named connection by name, unlinking one, membership (by
// address only, so that a dropped connection can be asked about).
sqli_connection* sqli_find_named_connection(const char* name);
bool sqli_unlink_named_connection(sqli_connection* conn);
bool sqli_connection_registered(const sqli_connection* conn);
// Ends the current connection after the server has ended it.
void sqli_end_by_server(sqli_client_state* state);
// Reads n padded bytes, keeping the first max of them in dest and skipping
// the rest; the bytes kept.
int32_t sqli_get_bytes_kept(char* dest, int32_t n, int32_t max, sqli_stream* s);
// Puts the calling thread's ANSI warning setting back to its start: DBANSIWARN
// is read anew and nothing forces the warnings on.
void sqli_ansiwarn_forget();
// The names of the information list, in the order they are sent.
enum : int32_t { SQLI_INFO_ENV_COUNT = 45 };
extern const char* const sqli_info_env_names[SQLI_INFO_ENV_COUNT];
