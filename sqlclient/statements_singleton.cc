// EXECUTE returning one row: a singleton SELECT given as text or prepared,
// and a procedure returning values.
#include "messages/message_numbers.h"
#include "sqlclient/client_internal.h"
#include "sqlclient/sqlclient.h"
#include "sqlclient/wire.h"

namespace {

// What one call carries through sending, reading and finishing. It owns nothing: the input
// descriptor and the output values belong to the caller and must outlive the call.
struct row_call {
  const sqli_descriptor* in;  // input values
  const value_record* records;
  sqli_descriptor out;  // output values; none when count is 0
  int null_check;
  // When set, the server statement is freed in the same request as the execute, and the record is
  // released after the reply.
  bool freeing;
};

// The reply codes after which nothing of the record is looked at.
bool connection_lost(int32_t code) {
  return code == MSG_CONNECTION_ENDED || code == MSG_CONNECTION_CLOSED;
}

// Sends the statement and its input values; false when the call ends.
bool exec_send(sqli_statement* stmt, const char* const* pieces, const row_call& call,
               sqli_client_state* state) {
  if (sqli_begin_request(state) != 0) return false;
  sqli_statement_renew(stmt);
  bool deferred = stmt->flags & SQLI_STMT_DEFERRED;
  // A server id wins over pieces, so text passed along with a prepared record is ignored.
  if (deferred || stmt->id != -1) {
    // The strings are checked before the first code is written, so a refused value leaves nothing
    // half sent.
    if (sqli_ensure_connection(nullptr, state) != 0 ||
        sqli_check_ansi_strings(call.in, call.records, state) != 0)
      return false;
    // A deferred statement without an id has none to send, so its values go out directly.
    if (!(deferred && stmt->id == -1)) sqli_send_stmt_id(stmt->id, state);
  } else if (pieces) {
    if (sqli_ensure_connection(nullptr, state) != 0 ||
        sqli_check_ansi_strings(call.in, call.records, state) != 0)
      return false;
    if (sqli_send_text(pieces, call.in ? call.in->count : 0, state) != 0) return false;
    sqli_send_code(sqm_describe, state);
  } else {
    sqli_raise(MSG_STATEMENT_NOT_PREPARED);
    return false;
  }
  int local = sqli_send_values(sqm_values, call.in, call.records, state);
  if (local < 0) {
    // The id or text has already been written, so the request is still ended and its reply read.
    // The local error is raised last to be the code that stands.
    if (call.freeing) sqli_send_code(sqm_free, state);
    sqli_exchange(stmt, state);
    sqli_raise(local);
    return false;
  }
  // The count is cleared so that rows > 0 after the reply speaks of this execution and not an
  // earlier one.
  stmt->rows = 0;
  stmt->position = stmt->row_buffer;
  return true;
}

enum class outcome { gone, no_row, row };

// Reads the reply of 16 or 59 and decodes its row. Gone: the connection went
// (with the records), or it ended (-25587, -25582) and the code stands.
outcome exec_reply(sqli_statement* stmt, const row_call& call, sqli_client_state* state) {
  if (!sqli_exchange(stmt, state)) return outcome::gone;
  int32_t code = *state->sqlcode;
  if (connection_lost(code)) return outcome::gone;
  // Decoding starts from the beginning of the buffer, wherever reading the reply left the
  // position.
  stmt->position = stmt->row_buffer;
  bool row = stmt->rows > 0;
  if (row && code == 0)
    sqli_row_to_values(stmt, call.out.count, call.out.values, call.null_check, state);
  // A row that came with a non-zero code still counts as a row, though it was not decoded.
  return row ? outcome::row : outcome::no_row;
}

int exec_row(sqli_statement* stmt, const row_call& call, sqli_client_state* state) {
  sqli_send_code(sqm_exec_row, state);
  if (call.freeing) sqli_send_code(sqm_free, state);
  outcome got = exec_reply(stmt, call, state);
  // Gone covers a dropped connection, so stmt is not read or released on this way out.
  if (got == outcome::gone) return *state->sqlcode;
  // A completed statement without a row is reported as SQLI_NOTFOUND. For SQLI_TYPE_SELECT_NO_ROWS
  // a missing row is expected, so there the count in errd[2] decides, and only in an ANSI
  // database.
  if (*state->sqlcode >= 0 && (stmt->flags & SQLI_STMT_COMPLETE)) {
    bool no_rows_kind = stmt->type == SQLI_TYPE_SELECT_NO_ROWS;
    if ((got == outcome::no_row && !no_rows_kind) ||
        (no_rows_kind && sqli_ansi_database(state) && state->ca->errd[2] <= 0))
      sqli_raise(SQLI_NOTFOUND);
  }
  // Releasing comes last because it clears the record's id and description.
  if (call.freeing) sqli_statement_release(stmt);
  return *state->sqlcode;
}

int exec_proc(sqli_statement* stmt, const row_call& call, sqli_client_state* state) {
  if (!exec_send(stmt, nullptr, call, state)) return *state->sqlcode;
  int local = sqli_send_blob_values(call.in, call.records, state);
  // Ordinary values are already out when a large object fails, so the abort code replaces the
  // execute and the reply is read before the local error is raised.
  if (local < 0) {
    sqli_send_code(sqm_blob_abort, state);
    sqli_exchange(stmt, state);
    sqli_raise(local);
    return *state->sqlcode;
  }
  sqli_send_code(sqm_exec_row_blobs, state);
  if (call.freeing) sqli_send_code(sqm_free, state);
  outcome got = exec_reply(stmt, call, state);
  if (got == outcome::gone) return *state->sqlcode;
  if (*state->sqlcode >= 0 && (stmt->flags & SQLI_STMT_COMPLETE) && got == outcome::no_row)
    sqli_raise(SQLI_NOTFOUND);
  if (state->ca->warn[3] == 'W') {
    // With 3 columns and 2 outputs the procedure returned more values than were asked for; with 2
    // columns and 3 outputs it returned fewer. The count is read before the release below.
    bool more = stmt->column_count > call.out.count;
    sqli_begin_request(state);
    sqli_raise(more ? MSG_PROCEDURE_MORE_VALUES : MSG_PROCEDURE_FEWER_VALUES);
  }
  if (call.freeing) sqli_statement_release(stmt);
  return *state->sqlcode;
}

sqli_descriptor declared_inputs(const sqli_statement* stmt) {
  sqli_descriptor d{};
  d.count = stmt->input_count;
  d.values = stmt->input_values;
  return d;
}

}  // namespace

int sqli_execute_row(sqli_statement* stmt, const sqli_descriptor* using_desc,
                     const char* using_name, const value_record* using_records,
                     sqli_descriptor* into, const char* into_name, int null_check) {
  sqli_client_state* state = sqli_client_state_get();
  if (!state) return -1;
  if (using_name || into_name) {
    sqli_raise(MSG_NO_DESCRIPTOR);
    return *state->sqlcode;
  }
  // This local must live until the call ends, because call.in may point to it.
  sqli_descriptor declared = declared_inputs(stmt);
  row_call call{using_desc ? using_desc : &declared, using_records, {}, null_check, false};
  if (into) call.out = *into;
  if (stmt->type == SQLI_TYPE_PROCEDURE) {
    // Without outputs there is no row to fetch, so the call becomes a plain execute with the
    // caller's own descriptor.
    if (call.out.count <= 0)
      return sqli_execute_statement(stmt, using_desc, nullptr, using_records);
    return exec_proc(stmt, call, state);
  }
  if (!exec_send(stmt, nullptr, call, state)) return *state->sqlcode;
  return exec_row(stmt, call, state);
}

// Runs a statement once and lets go of it, even when it was prepared before. Null in_values falls
// back on the inputs declared in the record, and null out_values means no outputs.
int sqli_execute_into(sqli_statement* stmt, const char* const* pieces, int16_t in_count,
                      sqli_value* in_values, int16_t out_count, sqli_value* out_values,
                      int null_check) {
  sqli_client_state* state = sqli_client_state_get();
  if (!state) return -1;
  if (!stmt) {
    if (sqli_begin_request(state) == 0) sqli_raise(MSG_NO_STATEMENT);
    return *state->sqlcode;
  }
  sqli_descriptor in{};
  if (in_values) {
    in.count = in_count;
    in.values = in_values;
  } else {
    in = declared_inputs(stmt);
  }
  row_call call{&in, nullptr, {}, null_check, true};
  call.out.count = out_values ? out_count : 0;
  call.out.values = out_values;
  if (!exec_send(stmt, pieces, call, state)) return *state->sqlcode;
  return exec_row(stmt, call, state);
}
