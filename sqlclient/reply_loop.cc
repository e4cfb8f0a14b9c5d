// The reply loop of a request, the status replies, and the warning rule.
#include "oslib/oslib.h"
#include "sqlclient/client_internal.h"
#include "sqlclient/connection_internal.h"
#include "sqlclient/sqlclient.h"
#include "sqlclient/sqlstate.h"
#include "sqlclient/thread_block.h"
#include "sqlclient/wire.h"

namespace {

enum : int32_t { ANSI_EXTENSION_WARNING = 0x10 };

// The calling thread's reading of DBANSIWARN.
thread_local bool ansiwarn_read = false;
// Means something only once ansiwarn_read is set; the environment is then not asked again until
// sqli_ansiwarn_forget.
thread_local bool ansiwarn_unset = true;

// The record a description goes into: the linked prepared statement when
// the statement's cursor shares it and its prepare is deferred.
sqli_statement* describe_target(sqli_statement* stmt, const sqli_client_state* state) {
  // Both conditions have to hold: the linked record has a cursor, and the prepare is deferred by
  // the session option or by the record's own flag. Otherwise the description goes into the
  // statement itself.
  if (!stmt || !stmt->link || !(stmt->link->flags & SQLI_STMT_HAS_CURSOR)) return stmt;
  bool deferred =
      (state->options & SQLI_OPT_DEFERRED_PREPARE) || (stmt->link->flags & SQLI_STMT_DEFERRED);
  return deferred ? stmt->link : stmt;
}

void server_ends(sqli_client_state* state) {
  sqli_connection* conn = state->current;
  // The exit code has to be flushed while the stream still exists, before sqli_end_by_server ends
  // the connection.
  sqli_send_code(sqm_exit, state);
  sqli_flush(conn->stream);
  if (!(conn->capabilities & SQLI_CAP_EXIT)) conn->database_open = 0;
  sqli_end_by_server(state);
}

}  // namespace

void sqli_read_reply(sqli_statement* stmt, int defer, sqli_client_state* state) {
  sqli_connection* conn = state->current;
  if (!conn) return;
  // The request stays unsent in the stream and no reply is awaited; a later request or status read
  // carries it out.
  if (conn->optmsg && defer) return;
  sqli_send_end(state);
  sqli_read_replies(stmt, state);
}

// Handles one reply code after another until sqr_end. Each reader must consume its message
// exactly, because the next two bytes are taken as a code.
void sqli_read_replies(sqli_statement* stmt, sqli_client_state* state) {
  sqli_connection* conn = state->current;
  if (!conn) return;
  sqli_stream* s = conn->stream;
  for (;;) {
    int16_t code = sqli_get_short(s);
    // Cleared as soon as a code has been asked for, so the early returns below leave no reply
    // marked as pending.
    state->reply_pending = 0;
    int rc = 0;
    switch (code) {
      case sqr_describe: {
        sqli_statement* target = describe_target(stmt, state);
        rc = sqli_read_describe(target, state);
        // The caller's statement needs the description too when it was read into the linked
        // record.
        if (rc == 0 && target != stmt) sqli_description_copy(target, stmt);
        break;
      }
      case sqr_closed:
        sqli_mark_done(stmt);
        break;
      case sqr_end:
        return;
      case sqr_error:
        rc = sqli_read_error(state);
        break;
      case sqr_row:
        rc = sqli_read_row(stmt, state);
        break;
      case sqr_done:
        sqli_read_done(stmt, state);
        break;
      case sqr_error_rows:
        rc = sqli_read_error_rows(state);
        break;
      case sqr_row_position:
        rc = sqli_read_row_position(stmt, state);
        break;
      case sqr_cost:
        sqli_read_cost(state);
        break;
      case sqr_exit:
        server_ends(state);
        return;
      case sqr_redirect:
        rc = sqli_read_redirect(state);
        break;
      default:
        // The length of an unknown message is not known, so the loop cannot skip it and carry on.
        sqli_protocol_error(state);
        return;
    }
    if (rc != 0) return;  // the connection has been dropped
  }
}

int sqli_read_deferred_reply(sqli_client_state* state) {
  // The reply belongs to no statement of the caller, so a temporary record takes whatever it
  // delivers and is cleared again.
  sqli_statement scratch{};
  sqli_statement_reset(&scratch);
  sqli_read_reply(&scratch, 0, state);
  sqli_statement_clear(&scratch);
  return *state->sqlcode;
}

void sqli_send_end_read_status(sqli_client_state* state) {
  sqli_stream* s = sqli_current_stream(state);
  if (!s) return;
  sqli_send_end(state);
  int16_t code = sqli_get_short(s);
  state->reply_pending = 0;
  sqli_read_end(code, state);
}

// Stricter than the loop: one completion or error, then an optional cost, then the end. The caller
// must have sent the request's end already.
void sqli_read_completion(sqli_client_state* state) {
  sqli_stream* s = sqli_current_stream(state);
  if (!s) return;
  int16_t code = sqli_get_short(s);
  state->reply_pending = 0;
  int rc = 0;
  switch (code) {
    case sqr_error:
      rc = sqli_read_error(state);
      break;
    case sqr_done:
      sqli_read_done(nullptr, state);
      break;
    case sqr_error_rows:
      rc = sqli_read_error_rows(state);
      break;
    default:
      sqli_protocol_error(state);
      return;
  }
  if (rc != 0) return;
  code = sqli_get_short(s);
  if (code == sqr_cost) {
    sqli_read_cost(state);
    code = sqli_get_short(s);
  }
  sqli_read_end(code, state);
}

void sqli_ansiwarn(int32_t word, sqli_client_state* state) {
  if (!ansiwarn_read) {
    ansiwarn_unset = qvn_getenv("DBANSIWARN") == nullptr;
    ansiwarn_read = true;
    state->ansiwarn_unread = 0;
  }
  // With the variable unset and no forcing, 0x12 becomes 0x02, while 0x10 becomes 0 and leaves
  // states and warning characters untouched.
  if (ansiwarn_unset && !sqli_ansiwarn_forced()) word &= ~ANSI_EXTENSION_WARNING;
  if (word == 0) return;
  sqli_warning_states(word, state);
  sqli_set_warn_chars(state->ca, word);
}

// False until the environment has been read, even though ansiwarn_unset starts out true.
int sqli_ansiwarn_quiet() { return ansiwarn_read && ansiwarn_unset && !sqli_ansiwarn_forced(); }

void sqli_ansiwarn_forget() {
  ansiwarn_read = false;
  ansiwarn_unset = true;
  sqli_thread.ansiwarn_forced = 0;
}
