// Following a redirect (reply 86). The target is opened by its name, which
// the association layer resolves through the local sqlhosts entries only; the
// new connection carries no credentials of the old one.
#include <cstdlib>
#include <cstring>
#include <string>

#include "messages/message_numbers.h"
#include "oslib/oslib.h"
#include "sqlclient/client_internal.h"
#include "sqlclient/connection_internal.h"
#include "sqlclient/sqlclient.h"
#include "sqlclient/sqlstate.h"
#include "sqlclient/wire.h"

namespace {

// Counts as set only for exactly "1"; an unset variable, "0" or "yes" all give false.
bool env_is_one(const char* name) {
  const char* v = qvn_getenv(name);
  return v && std::strcmp(v, "1") == 0;
}

void refuse(const std::string& text) {
  sqli_set_error(MSG_SERVER_NOT_FOR_CONNECTION, 0, text.c_str());
}

}  // namespace

// Returns -1 without a connection or after a failed switch, 0 when no redirect is waiting, and
// otherwise the current SQL code. Only an implicit connection, or a client in implicit mode, is
// moved to the target.
int sqli_follow_redirect(sqli_client_state* state) {
  if (!state->current) return -1;
  if (!state->redirect_received) return 0;
  // Cleared before anything can fail, so one redirect reply is acted on once at most.
  state->redirect_received = 0;
  asf_login_args& args = state->redirect;
  bool implicit = sqli_current_is_implicit(state) != 0;
  std::string database = args.database ? args.database : "";
  std::string designation = database;
  if (args.server) {
    // A redirect that names a server is refused for an explicit connection before anything is
    // opened.
    if (sqli_connect_mode != SQLI_MODE_IMPLICIT && !implicit) {
      refuse(std::string("@") + args.server);
      return *state->sqlcode;
    }
    // Database "stores" and server "srv2" give "stores@srv2"; without a database it is "@srv2".
    designation += std::string("@") + args.server;
  }
  sqli_connection* conn = sqli_connection_new(designation.empty() ? nullptr : designation.c_str());
  if (!conn) {
    sqli_raise(MSG_ALLOCATION_FAILED);
    return *state->sqlcode;
  }

  // For this kind the target is opened and dropped at once, and the current connection stays in
  // use.
  if (implicit && args.kind == ASF_CK_R) {
    if (sqli_asf_open(conn, &args, 1, state, 0, nullptr) == 0) sqli_asf_abort(conn, 0);
    sqli_connection_free(conn);
    return *state->sqlcode;
  }
  // No server was named, so the target is opened just to learn its name for the refusal.
  if (sqli_connect_mode != SQLI_MODE_IMPLICIT && !implicit) {
    args.kind = ASF_CK_DATABASE;
    if (sqli_asf_open(conn, &args, 1, state, 0, nullptr) == 0) {
      if (sqli_asf_info(conn) != 0)
        sqli_asf_abort(conn, SQLI_ASF_ABORT_FLAG);
      else if (sqli_asf_release(conn) == 0)
        refuse(conn->server_name ? conn->server_name : "");
    }
    sqli_connection_free(conn);
    return *state->sqlcode;
  }

  // The old connection is still untouched here, so a target that cannot be opened costs the caller
  // nothing.
  if (sqli_asf_open(conn, &args, 1, state, 0, nullptr) != 0) {
    sqli_connection_free(conn);
    return -1;
  }
  if (sqli_asf_info(conn) != 0) {
    sqli_asf_abort(conn, SQLI_ASF_ABORT_FLAG);
    sqli_connection_free(conn);
    return -1;
  }
  // Ending the old connection may overwrite the communication area, so its contents are put back
  // afterwards.
  sqli_comm_area saved = *state->ca;
  sqli_connection_claim(conn);
  sqli_disconnect(SQLI_CONNECT_IMPLICIT, nullptr, 2, 1);
  *state->ca = saved;
  conn->optofc = env_is_one("OPTOFC");
  if (*state->sqlcode != 0 || sqli_connection_activate(conn, state) != 0) {
    sqli_asf_abort(conn, SQLI_ASF_ABORT_FLAG);
    // The old connection is gone by now, so the client is left with none.
    sqli_switch_connection(nullptr, state);
    sqli_connection_free(conn);
    return -1;
  }
  sqli_default_connection = conn;
  sqli_default_kind = SQLI_DEFAULT_IMPLICIT;
  sqli_connect_mode = SQLI_MODE_IMPLICIT;
  if (sqli_version_exchange(state, &conn->capabilities) != 0) return *state->sqlcode;
  if (!(conn->capabilities & SQLI_CAP_EXIT)) sqli_mark_old_server(conn, state);
  osl_set_connected(1);
  sqli_diag_update(state);
  sqli_send_env(conn, state);
  return *state->sqlcode;
}
