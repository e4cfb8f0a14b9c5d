// CONNECT in its kinds, the implicit connection, activation of a connection.
#include <cstdlib>
#include <cstring>

#include "messages/message_numbers.h"
#include "oslib/oslib.h"
#include "sqlclient/client_internal.h"
#include "sqlclient/connection_internal.h"
#include "sqlclient/sqlclient.h"
#include "sqlclient/sqlstate.h"
#include "sqlclient/wire.h"

namespace {

// Used for a tape connection when the caller gives no name.
constexpr char kTapeName[] = "__NULL_VTTAPE__";

bool env_is_one(const char* name) {
  const char* v = qvn_getenv(name);
  return v && std::strcmp(v, "1") == 0;
}

// What registration changed, to be undone when the open fails.
struct registration {
  sqli_connection* default_connection;
  int32_t default_kind;
  int32_t mode;
};

void register_connection(int32_t kind, sqli_connection* conn, sqli_connection* previous) {
  switch (kind) {
    case SQLI_CONNECT_NAMED:
      conn->next = sqli_named_connections;
      sqli_named_connections = conn;
      sqli_connect_mode = SQLI_MODE_EXPLICIT;
      break;
    case SQLI_CONNECT_DEFAULT:
      sqli_default_connection = conn;
      sqli_default_kind = SQLI_DEFAULT_EXPLICIT;
      sqli_connect_mode = SQLI_MODE_EXPLICIT;
      break;
    case SQLI_CONNECT_IMPLICIT:
      sqli_default_connection = conn;
      sqli_default_kind = SQLI_DEFAULT_IMPLICIT;
      sqli_connect_mode = SQLI_MODE_IMPLICIT;
      break;
    // The new connection goes into the named list, and the one that was current until now,
    // possibly null, becomes the default.
    default:  // tape service
      sqli_connect_mode = SQLI_MODE_EXPLICIT;
      sqli_default_kind = SQLI_DEFAULT_EXPLICIT;
      sqli_default_connection = previous;
      conn->next = sqli_named_connections;
      sqli_named_connections = conn;
      break;
  }
}

// Only the named and tape kinds were linked into the list, so only they are unlinked. conn is
// freed at the end and must no longer be the current connection when this is called.
void undo_registration(int32_t kind, sqli_connection* conn, const registration& before) {
  if (kind == SQLI_CONNECT_NAMED || kind == SQLI_CONNECT_TAPE) {
    if (!sqli_unlink_named_connection(conn)) sqli_raise(MSG_BAD_CONNECTION_KIND);
  }
  sqli_default_connection = before.default_connection;
  sqli_default_kind = before.default_kind;
  sqli_connect_mode = before.mode;
  sqli_connection_free(conn);
}

// Returns a message number, or 0 when the kind may go ahead. An implicit connection is refused
// once the mode is explicit, and a second default connection is refused too.
int check_kind(int32_t kind, const char* name) {
  switch (kind) {
    case SQLI_CONNECT_NAMED:
    case SQLI_CONNECT_TAPE:
      return sqli_find_named_connection(name) ? MSG_CONNECTION_NAME_IN_USE : 0;
    case SQLI_CONNECT_DEFAULT:
      return sqli_default_connection ? MSG_CONNECTION_NAME_IN_USE : 0;
    default:  // implicit
      if (sqli_connect_mode == SQLI_MODE_EXPLICIT) return MSG_IMPLICIT_CONNECTION_REFUSED;
      return sqli_default_connection ? MSG_CONNECTION_NAME_IN_USE : 0;
  }
}

}  // namespace

int sqli_connection_activate(sqli_connection* conn, sqli_client_state* state) {
  sqli_switch_connection(conn, state);
  sqli_stream_reset(conn->stream);
  if (*state->sqlcode != 0) {
    sqli_switch_connection(nullptr, state);
    return *state->sqlcode;
  }
  // Copies six warning marks and passes over position 5: db_flags[3] comes from warn[4], but
  // db_flags[4] from warn[6]. The marks must still be those of the open, so no new request may
  // begin before this.
  static const int warn_index[6] = {1, 2, 3, 4, 6, 7};
  for (int i = 0; i < 6; ++i) conn->db_flags[i] = state->ca->warn[warn_index[i]] == 'W';
  return 0;
}

// Sets the same pair that activation links, db_flags[3] and warn[4]. It has to run after
// sqli_connection_activate, which would overwrite the flag.
void sqli_mark_old_server(sqli_connection* conn, sqli_client_state* state) {
  conn->db_flags[3] = 1;
  state->ca->warn[4] = 'W';
}

// Arguments, the open transaction and the name are checked before anything is allocated. The
// connection is then registered before it is opened, and a failed open or activation takes the
// registration back.
int sqli_connect(int32_t kind, const char* designation, const char* name, const char* user,
                 const char* password, int32_t concurrent) {
  sqli_client_state* state = sqli_client_state_get();
  if (!state) return -1;
  env_nls_tables_init();
  if (sqli_begin_request(state) != 0 || sqli_first_use(state) != 0) return *state->sqlcode;
  sqli_mark_connection_statement(state);
  if (kind != SQLI_CONNECT_NAMED && kind != SQLI_CONNECT_DEFAULT && kind != SQLI_CONNECT_IMPLICIT &&
      kind != SQLI_CONNECT_TAPE) {
    sqli_raise(MSG_BAD_CONNECTION_KIND);
    return *state->sqlcode;
  }
  // The test of designation[0] near the end relies on this check for the named kind.
  if (kind == SQLI_CONNECT_NAMED && (!designation || !designation[0])) {
    sqli_raise(MSG_BAD_DATABASE_ENVIRONMENT);
    return *state->sqlcode;
  }
  // An empty name is an error, whereas a null one falls back to the designation. If that is null
  // as well, the connection stays unnamed.
  if (name && !name[0]) {
    sqli_raise(MSG_BAD_CONNECTION_NAME);
    return *state->sqlcode;
  }
  if (kind == SQLI_CONNECT_TAPE && !name) name = kTapeName;
  if (!name) name = designation;

  sqli_connection* previous = state->current;
  // Leaving a connection that is not concurrent requires that it has no transaction open; a
  // concurrent one is left without asking.
  if (previous && !previous->concurrent &&
      sqli_xact_check(previous, MSG_TRANSACTION_OPEN_ON_CURRENT, state) != 0)
    return *state->sqlcode;
  if (int rc = check_kind(kind, name); rc != 0) {
    sqli_raise(rc);
    return *state->sqlcode;
  }

  sqli_connection* conn = sqli_connection_new(designation);
  if (conn) {
    conn->name = name ? strdup(name) : nullptr;
    conn->user = user ? strdup(user) : nullptr;
  }
  // A null copy counts as a failure only if there was a text to copy.
  if (!conn || (name && !conn->name) || (user && !conn->user)) {
    sqli_connection_free(conn);
    sqli_raise(MSG_ALLOCATION_FAILED);
    return *state->sqlcode;
  }
  conn->concurrent = concurrent;
  sqli_connection_claim(conn);
  registration before{sqli_default_connection, sqli_default_kind, sqli_connect_mode};
  register_connection(kind, conn, previous);

  bool opened = sqli_asf_open(conn, nullptr, kind == SQLI_CONNECT_IMPLICIT, state,
                              kind == SQLI_CONNECT_TAPE, password) == 0;
  if (!opened || sqli_asf_info(conn) != 0 || sqli_connection_activate(conn, state) != 0) {
    // The abort is needed just when the open succeeded and a later step failed.
    if (opened) sqli_asf_abort(conn, SQLI_ASF_ABORT_FLAG);
    // Comes before undo_registration, which frees conn while it could still be the current
    // connection.
    sqli_switch_connection(previous, state);
    undo_registration(kind, conn, before);
    return *state->sqlcode;
  }
  if (previous) previous->in_use = 0;

  // Fills the capability word, which decides the old-server mark below and whether sqli_send_env
  // sends anything.
  if (sqli_version_exchange(state, &conn->capabilities) != 0) return *state->sqlcode;
  if (!(conn->capabilities & SQLI_CAP_EXIT)) sqli_mark_old_server(conn, state);
  // A named designation that starts with '@' leaves database_open unset. sqli_xact_check later
  // relies on this flag for servers without SQLI_CAP_EXIT.
  if ((kind == SQLI_CONNECT_NAMED && designation[0] != '@') || kind == SQLI_CONNECT_IMPLICIT)
    conn->database_open = 1;
  conn->optofc = env_is_one("OPTOFC");
  conn->optmsg = env_is_one("OPTMSG");
  // Any set value is copied, even an empty one, unlike the two switches above, which must be
  // exactly "1".
  if (const char* d = qvn_getenv("DELIMIDENT")) conn->delimident = strdup(d);
  osl_set_connected(1);
  sqli_diag_update(state);
  sqli_send_env(conn, state);
  return *state->sqlcode;
}

int sqli_ensure_connection(void*, sqli_client_state* state) {
  // An earlier error stands; connecting now would clear it through sqli_begin_request.
  if (state->ca->code < 0) return state->ca->code;
  // In implicit mode the connection is made again once the connected flag is off. In explicit mode
  // nothing is opened here, and having no current connection is an error.
  if (sqli_connect_mode == SQLI_MODE_NONE ||
      (sqli_connect_mode == SQLI_MODE_IMPLICIT && !osl_get_connected()))
    return sqli_connect(SQLI_CONNECT_IMPLICIT, nullptr, nullptr, nullptr, nullptr, 0);
  if (!state->current) sqli_raise(MSG_NO_CURRENT_CONNECTION);
  return *state->sqlcode;
}
