// Connection records, the process-wide registry of connections, claiming and
// switching the current connection.
#include <cstdlib>
#include <cstring>
#include <new>

#include "messages/message_numbers.h"
#include "oslib/oslib.h"
#include "sqlclient/client_internal.h"
#include "sqlclient/connection_internal.h"
#include "sqlclient/sqlclient.h"
#include "sqlclient/wire.h"

// Head of a list linked through next. The default connection is held apart from it, so a search
// for any connection has to look at both.
sqli_connection* sqli_named_connections = nullptr;
sqli_connection* sqli_default_connection = nullptr;
int32_t sqli_default_kind = 0;
int32_t sqli_connect_mode = SQLI_MODE_NONE;

namespace {

char* dup_or_null(const char* text) { return text ? strdup(text) : nullptr; }

// Overwrites the text up to its terminator before freeing it, and nulls the caller's pointer so
// that it cannot be freed twice.
void free_secret(char*& text) {
  if (!text) return;
  explicit_bzero(text, std::strlen(text));
  std::free(text);
  text = nullptr;
}

}  // namespace

sqli_connection* sqli_connection_new(const char* designation) {
  auto* conn = new (std::nothrow) sqli_connection{};
  if (!conn) return nullptr;
  conn->stream = new (std::nothrow) sqli_stream{};
  conn->designation = dup_or_null(designation);
  // The half-built record can go to sqli_connection_free, since the value-initialised fields are
  // null and freeing null does nothing.
  if (!conn->stream || (designation && !conn->designation)) {
    sqli_connection_free(conn);
    return nullptr;
  }
  conn->stream->ctl.mode = ASF_SYNC;
  conn->stream->ctl.timeout = -1;
  return conn;
}

// Does not unlink the record, so a registered connection must be taken out of the registry first
// or the list would point at freed memory. Statements go first, while the stream still exists.
void sqli_connection_free(sqli_connection* conn) {
  if (!conn) return;
  sqli_drop_statements(conn);
  std::free(conn->designation);
  std::free(conn->name);
  std::free(conn->user);
  free_secret(conn->password);
  std::free(conn->server_name);
  std::free(conn->host);
  std::free(conn->delimident);
  delete conn->stream;
  delete conn;
}

// Returns the message number for a connection already taken and raises nothing itself.
int sqli_connection_claim(sqli_connection* conn) {
  if (conn->in_use) return MSG_CONNECTION_NAME_IN_USE;
  conn->in_use = 1;
  return 0;
}

// The pending-reply flag belongs to a connection but lives in the client state while that
// connection is current, so it is saved on leaving and loaded on entering. The in_use marks are
// left to the caller.
void sqli_switch_connection(sqli_connection* conn, sqli_client_state* state) {
  sqli_connection* left = state->current;
  if (left == conn) return;
  if (left) left->saved_reply_pending = state->reply_pending;
  state->current = conn;
  if (!conn) {
    state->reply_pending = 0;
    return;
  }
  state->reply_pending = conn->saved_reply_pending;
  conn->stream->context = os_context_get();
}

sqli_stream* sqli_current_stream(sqli_client_state* state) {
  return state && state->current ? state->current->stream : nullptr;
}

int sqli_current_is_implicit(sqli_client_state* state) {
  return state->current && state->current == sqli_default_connection &&
         sqli_default_kind == SQLI_DEFAULT_IMPLICIT;
}

sqli_connection* sqli_find_named_connection(const char* name) {
  for (sqli_connection* c = sqli_named_connections; c; c = c->next)
    if (c->name && std::strcmp(c->name, name) == 0) return c;
  return nullptr;
}

bool sqli_unlink_named_connection(sqli_connection* conn) {
  // Walks the links rather than the records, so removing the head needs no special case. The
  // record is only unlinked, not freed.
  for (sqli_connection** p = &sqli_named_connections; *p; p = &(*p)->next) {
    if (*p == conn) {
      *p = conn->next;
      conn->next = nullptr;
      return true;
    }
  }
  return false;
}

bool sqli_connection_registered(const sqli_connection* conn) {
  if (conn == sqli_default_connection) return true;
  for (const sqli_connection* c = sqli_named_connections; c; c = c->next)
    if (c == conn) return true;
  return false;
}
