// DISCONNECT in its kinds, SET CONNECTION, the end of an association, the
// protocol error and the end of a reply.
#include <cstring>

#include "messages/message_numbers.h"
#include "oslib/oslib.h"
#include "sqlclient/client_internal.h"
#include "sqlclient/connection_internal.h"
#include "sqlclient/sqlclient.h"
#include "sqlclient/sqlstate.h"
#include "sqlclient/wire.h"

namespace {

// Looked up when a tape disconnect comes without a name.
constexpr char kTapeName[] = "__NULL_VTTAPE__";
enum : int32_t { ANSI_EXTENSION_WARNING = 0x10 };

// Reads the short that answers message 56, waiting at most SQLI_EXIT_WAIT_MS
// for each buffer. 0 when read, 1 on time-out, -1 on a failed receive.
int read_exit_answer(sqli_stream* s) {
  int32_t needed = 2;
  int rc = 0;
  s->ctl.timeout = SQLI_EXIT_WAIT_MS;
  while (needed > 0) {
    // The two bytes may come in separate buffers: with 1 readable, 1 is taken and the loop
    // receives again for the other. Their value is discarded, since only their arrival matters.
    if (s->readable > 0) {
      int32_t k = s->readable < needed ? s->readable : needed;
      s->read_cursor += k;
      s->readable -= k;
      needed -= k;
      continue;
    }
    if (sqli_recv_buffer(s) != 0) {
      rc = s->ctl.status == ASF_WOULDBLOCK ? 1 : -1;
      break;
    }
  }
  // Reached on success and on both failures, so the exit time limit does not stay on the stream
  // for later receives.
  s->ctl.timeout = -1;
  return rc;
}

bool nothing_left() { return !sqli_default_connection && !sqli_named_connections; }

// Last step of a disconnect that succeeded. The connected flag is cleared only when there is no
// current connection and the registry is empty, so closing one of several leaves it set.
void finish(sqli_client_state* state) {
  if (!state->current && nothing_left()) osl_set_connected(0);
  sqli_diag_update(state);
  sqli_ansiwarn(ANSI_EXTENSION_WARNING, state);
}

// Closes one connection; the claim of a connection other than the current
// one is cleared when this fails. 0, or -1 (the connection may be gone when
// a protocol error dropped it).
int close_one(sqli_connection* conn, int32_t mode, sqli_client_state* state) {
  // Only mode 0 is refused for open work; the other modes close regardless.
  if (mode == 0 && sqli_xact_check(conn, MSG_BAD_TRANSACTION_STATE, state) != 0) {
    // The check may itself have dropped and freed the connection, so the registry is asked by
    // pointer before conn->in_use is touched.
    if (sqli_connection_registered(conn) && conn != state->current) conn->in_use = 0;
    return -1;
  }
  if (sqli_close_association(conn, mode, state) == 0) return 0;
  if (conn != state->current) conn->in_use = 0;
  return -1;
}

// Takes a connection that has ended out of the registry and frees it. A
// connection outside the registry (a temporary one) belongs to its maker,
// which frees it.
void forget(sqli_connection* conn, sqli_client_state*) {
  // The default connection is held apart from the named list, so it is tested first. Either way
  // the registry lets go of the connection before it is freed.
  if (conn == sqli_default_connection) {
    sqli_default_connection = nullptr;
  } else if (!sqli_unlink_named_connection(conn)) {
    return;
  }
  sqli_connection_free(conn);
}

// After a failed close: true when the connection has gone and may be freed.
bool association_gone(sqli_connection* conn) { return !conn->stream->ctl.assoc; }

// The current connection is already held by this caller, so claiming it again is left out.
int claim_other(sqli_connection* conn, sqli_client_state* state) {
  if (conn == state->current) return 0;
  if (sqli_connection_claim(conn) == 0) return 0;
  sqli_raise(MSG_CONNECTION_NAME_IN_USE);
  return -1;
}

// Closes a connection and takes it out of the registry; -1 when it stays.
int end_connection(sqli_connection* conn, int32_t mode, sqli_client_state* state) {
  if (claim_other(conn, state) != 0) return -1;
  // A failed close still counts as an end when the association is gone. The registry test has to
  // come first: association_gone() reads conn, which a protocol error may have freed.
  if (close_one(conn, mode, state) != 0 &&
      (!sqli_connection_registered(conn) || !association_gone(conn)))
    return -1;
  // The state must stop pointing at the connection before forget() frees it.
  if (state->current == conn) sqli_switch_connection(nullptr, state);
  forget(conn, state);
  return 0;
}

int disconnect_one(sqli_connection* conn, int32_t mode, sqli_client_state* state) {
  if (!conn) {
    sqli_raise(MSG_NO_CURRENT_CONNECTION);
    return -1;
  }
  return end_connection(conn, mode, state);
}

// A missing or empty name and an unknown name give different errors: the lookup's null goes on to
// disconnect_one, which raises MSG_NO_CURRENT_CONNECTION.
int disconnect_named(const char* name, int32_t mode, sqli_client_state* state) {
  if (!name || !name[0]) {
    sqli_raise(MSG_BAD_CONNECTION_NAME);
    return -1;
  }
  return disconnect_one(sqli_find_named_connection(name), mode, state);
}

// Checks first and closes afterwards, so in mode 0 one open transaction stops the whole statement
// before any connection has been closed.
int disconnect_all(int32_t mode, sqli_client_state* state) {
  if (nothing_left()) {
    // With nothing open, mode 0 is an error, while the other modes just reset the kind and mode.
    if (mode == 0) {
      sqli_raise(MSG_NO_CONNECTION_TO_CLOSE);
      return -1;
    }
    sqli_default_kind = 0;
    sqli_connect_mode = SQLI_MODE_NONE;
    return 0;
  }
  if (mode == 0) {
    auto check = [&](sqli_connection* c) {
      // A connection that is neither current nor concurrent is passed over without a transaction
      // check.
      if (c != state->current && !c->concurrent) return 0;
      return sqli_xact_check(c, MSG_BAD_TRANSACTION_STATE, state);
    };
    if (sqli_default_connection && check(sqli_default_connection) != 0) return -1;
    for (sqli_connection* c = sqli_named_connections; c; c = c->next)
      if (check(c) != 0) return -1;
  }
  // A failed close is reported but does not stop the loop; the connection is still freed below.
  for (sqli_connection* c = sqli_named_connections; c; c = c->next)
    if (sqli_close_association(c, mode, state) != 0) sqli_raise(MSG_CONNECTION_NOT_CLOSED);
  if (sqli_default_connection && sqli_close_association(sqli_default_connection, mode, state) != 0)
    sqli_raise(MSG_CONNECTION_NOT_CLOSED);
  // Each close put the previous current connection back, so it is detached here before the frees.
  sqli_switch_connection(nullptr, state);
  while (sqli_connection* c = sqli_named_connections) {
    // The head moves on first, because c->next cannot be read once c is freed.
    sqli_named_connections = c->next;
    sqli_connection_free(c);
  }
  sqli_connection_free(sqli_default_connection);
  sqli_default_connection = nullptr;
  sqli_default_kind = 0;
  sqli_connect_mode = SQLI_MODE_NONE;
  return 0;
}

}  // namespace

// Makes conn current while it works, because sending goes through the state, and restores the
// previous one at the end. Mode 0 says goodbye and releases; other modes abort, mode 2 with flag 0
// and the rest with SQLI_ASF_ABORT_FLAG. Only a failed release gives a nonzero result: an abort,
// also after a time-out, returns 0. The connection itself is neither unregistered nor freed here.
int sqli_close_association(sqli_connection* conn, int32_t mode, sqli_client_state* state) {
  sqli_connection* previous = state->current;
  sqli_switch_connection(conn, state);
  int rc = 0;
  if (mode == 0) {
    sqli_read_ahead_drop(nullptr, state);
    bool timed_out = false;
    if (conn->capabilities & SQLI_CAP_EXIT) {
      sqli_send_code(sqm_exit, state);
      sqli_flush(conn->stream);
      // Only a time-out leads to the abort. A failed receive (-1) goes on to the release, whose
      // result then decides.
      timed_out = read_exit_answer(conn->stream) == 1;
    }
    if (timed_out)
      sqli_asf_abort(conn, SQLI_ASF_ABORT_FLAG);
    else
      rc = sqli_asf_release(conn);
    if (rc == 0) sqli_begin_request(state);
  } else {
    sqli_asf_abort(conn, mode == 2 ? 0u : static_cast<uint32_t>(SQLI_ASF_ABORT_FLAG));
  }
  conn->db_flags[1] = conn->db_flags[3] = conn->db_flags[5] = 0;
  sqli_drop_statements(conn);
  sqli_switch_connection(previous, state);
  return rc;
}

int sqli_disconnect(int32_t kind, const char* name, int32_t mode, int32_t skip_begin) {
  sqli_client_state* state = sqli_client_state_get();
  if (!state) return -1;
  // Callers that pass skip_begin, such as sqli_drop_current, stay inside the request already
  // running.
  if (!skip_begin && sqli_begin_request(state) != 0) return *state->sqlcode;
  switch (kind) {
    case SQLI_CONNECT_DEFAULT:
    case SQLI_CONNECT_IMPLICIT:
      if (disconnect_one(sqli_default_connection, mode, state) != 0) return *state->sqlcode;
      break;
    case SQLI_DISCONNECT_ALL:
      if (disconnect_all(mode, state) != 0) return *state->sqlcode;
      break;
    case SQLI_DISCONNECT_CURRENT:
      if (disconnect_one(state->current, mode, state) != 0) return *state->sqlcode;
      break;
    case SQLI_CONNECT_NAMED:
    case SQLI_CONNECT_TAPE:
      if (disconnect_named(kind == SQLI_CONNECT_TAPE && !name ? kTapeName : name, mode, state) != 0)
        return *state->sqlcode;
      break;
    default:
      sqli_raise(MSG_BAD_CONNECTION_KIND);
      return *state->sqlcode;
  }
  finish(state);
  return *state->sqlcode;
}

// Uses mode 1, so there is no transaction check and no exit exchange, and returns the SQL code
// stored afterwards.
int sqli_drop_current(sqli_client_state* state) {
  if (!state->current) return *state->sqlcode;
  return sqli_disconnect(SQLI_DISCONNECT_CURRENT, nullptr, 1, 1);
}

// The peer has already ended the session, so no exit message is sent from here. The state is
// detached before forget(), which frees a registered connection; a temporary one stays allocated
// for its maker.
void sqli_end_by_server(sqli_client_state* state) {
  sqli_connection* conn = state->current;
  if (!conn) return;
  if (sqli_asf_release(conn) != 0) {
    // The association has been aborted; the failure stays stored.
  }
  conn->db_flags[1] = conn->db_flags[3] = conn->db_flags[5] = 0;
  sqli_switch_connection(nullptr, state);
  forget(conn, state);
  finish(state);
}

// Claims the target, checks the current connection's work, and only then gives up the current
// claim and switches. A refusal at either step leaves the current connection as it was.
int sqli_set_connection(int32_t kind, const char* name) {
  sqli_client_state* state = sqli_client_state_get();
  if (!state) return -1;
  if (sqli_begin_request(state) != 0) return *state->sqlcode;
  // Set after the request has begun; it makes sqli_warning_states pick the first of its two states
  // for each bit.
  sqli_mark_connection_statement(state);
  sqli_connection* target = nullptr;
  if (kind == SQLI_CONNECT_NAMED) {
    if (!name || !name[0]) {
      sqli_raise(MSG_BAD_CONNECTION_NAME);
      return *state->sqlcode;
    }
    target = sqli_find_named_connection(name);
  } else if (kind == SQLI_CONNECT_DEFAULT) {
    target = sqli_default_connection;
  } else {
    sqli_raise(MSG_BAD_CONNECTION_KIND);
    return *state->sqlcode;
  }
  if (!target) {
    sqli_raise(MSG_NO_CURRENT_CONNECTION);
    return *state->sqlcode;
  }
  sqli_connection* current = state->current;
  bool other = target != current;
  // Switching to the connection already current skips the claim, which this caller holds.
  if (other && sqli_connection_claim(target) != 0) {
    sqli_raise(MSG_CONNECTION_NAME_IN_USE);
    return *state->sqlcode;
  }
  // The open work of the current connection stops the switch, to itself too.
  if (current && !current->concurrent &&
      sqli_xact_check(current, MSG_TRANSACTION_OPEN_ON_CURRENT, state) != 0) {
    // Hands back the claim just taken, or the target would stay marked as in use.
    if (other) target->in_use = 0;
    return *state->sqlcode;
  }
  if (other && current) current->in_use = 0;
  sqli_switch_connection(target, state);
  sqli_diag_update(state);
  static const int32_t flag_bits[6] = {0x01, 0x02, 0x04, 0x08, 0x20, 0x40};
  int32_t word = ANSI_EXTENSION_WARNING;
  // Entry i of db_flags sets flag_bits[i] on top of the constant 0x10: with entries 0 and 4 set,
  // word is 0x10 | 0x01 | 0x20 = 0x31.
  for (int i = 0; i < 6; ++i)
    if (target->db_flags[i]) word |= flag_bits[i];
  sqli_ansiwarn(word, state);
  return *state->sqlcode;
}

// An error already stored is kept as the cause; the general one is raised only when there is none.
// The connection is dropped in both cases.
void sqli_protocol_error(sqli_client_state* state) {
  if (state->ca->code >= 0) sqli_raise(MSG_BAD_MESSAGE_TYPE);
  sqli_drop_current(state);
}

// Takes the code that follows a reply. Errors are read one after another until another code comes;
// sqr_end is the normal finish, sqr_exit is answered and ends the connection, and anything else is
// a protocol error. Callers must expect state->current to be gone afterwards.
void sqli_read_end(int16_t code, sqli_client_state* state) {
  sqli_stream* s = sqli_current_stream(state);
  while (code == sqr_error && s) {
    if (sqli_read_error(state) != 0) return;
    code = sqli_get_short(s);
  }
  if (code == sqr_end) return;
  if (code == sqr_exit && s) {
    sqli_send_code(sqm_exit, state);
    sqli_flush(s);
    // Has to come before sqli_end_by_server, which clears state->current and may free the
    // connection.
    if (!(state->current->capabilities & SQLI_CAP_EXIT)) state->current->database_open = 0;
    sqli_end_by_server(state);
    return;
  }
  sqli_protocol_error(state);
}
