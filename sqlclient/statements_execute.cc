// EXECUTE of a prepared statement that returns no row, and what the
// database statements among them change on the connection.
#include <cstring>
#include <string>

#include "messages/message_numbers.h"
#include "sqlclient/client_internal.h"
#include "sqlclient/connection_internal.h"
#include "sqlclient/sqlclient.h"
#include "sqlclient/wire.h"
#include "values/values.h"

namespace {

enum : int16_t { HOST_TYPE_FLAGS = 0x0700 };

bool character_host_type(int16_t type) {
  // The flag bits are masked off first, so a string type with 0x0100 added still counts as a
  // character type.
  int16_t t = static_cast<int16_t>(type & ~HOST_TYPE_FLAGS);
  return t < 200 && (t == SQLI_H_STRING || t == SQLI_H_TRIMCHAR || t == SQLI_H_VARCHAR);
}

// Null by its indicator: the short one, else the first byte of the other.
bool indicated_null(const sqli_value& v) {
  // A short indicator decides alone: if it is 0, the value is not null even when the other
  // indicator starts with 0xFF.
  if (v.indicator) return *v.indicator < 0;
  return v.indicator_data && *static_cast<const unsigned char*>(v.indicator_data) == 0xFF;
}

bool database_statement(int16_t type) {
  switch (type) {
    case SQLI_TYPE_DATABASE:
    case SQLI_TYPE_CREATE_DATABASE:
    case SQLI_TYPE_DROP_DATABASE:
    case SQLI_TYPE_CLOSE_DATABASE:
    case SQLI_TYPE_START_DATABASE:
      return true;
    default:
      return false;
  }
}

// What a database statement that succeeded changes on the connection.
void database_statement_done(int16_t type, sqli_client_state* state) {
  // The redirect is followed before the current connection is read below. A failed redirect or a
  // dropped database leaves the connection's flags and statements untouched.
  if (sqli_follow_redirect(state) != 0 || type == SQLI_TYPE_DROP_DATABASE) return;
  sqli_connection* conn = state->current;
  if (!conn) return;
  const char* warn = state->ca->warn;
  if (type != SQLI_TYPE_CLOSE_DATABASE) {
    conn->db_flags[1] = warn[2] == 'W';
    conn->db_flags[5] = warn[7] == 'W';
  }
  // Statement records of the connection are freed here, which may include the one being executed,
  // so callers must not touch it afterwards.
  sqli_drop_statements(conn);
  if (type == SQLI_TYPE_CLOSE_DATABASE) {
    conn->database_open = 0;
    return;
  }
  conn->database_open = 1;
  if (!sqli_current_is_implicit(state)) return;
  // Position i names the warning character for flag i, and warn[5] is skipped. Flags 1 and 5 come
  // from warn[2] and warn[7], the same pair that is set above for any connection.
  static const int warn_index[6] = {1, 2, 3, 4, 6, 7};
  for (int i = 0; i < 6; ++i) conn->db_flags[i] = warn[warn_index[i]] == 'W';
  if (!(conn->capabilities & SQLI_CAP_EXIT)) sqli_mark_old_server(conn, state);
}

}  // namespace

// Applies to ANSI databases; otherwise the result is 0 without a look at the values. Descriptor
// values take precedence over the records, and null or absent data is passed over. On -1
// sqli_execute_statement returns the stored code, not the -1.
int sqli_check_ansi_strings(const sqli_descriptor* desc, const value_record* records,
                            sqli_client_state* state) {
  if (!desc || !sqli_ansi_database(state)) return 0;
  for (int16_t i = 0; i < desc->count; ++i) {
    if (desc->values) {
      const sqli_value& v = desc->values[i];
      if (!character_host_type(v.type) || indicated_null(v) || !v.data) continue;
      if (sqli_check_terminated(static_cast<const char*>(v.data), v.length) != 0) return -1;
    } else if (records) {
      const value_record& r = records[i];
      if (!character_host_type(r.type) || r.null_indicator < 0 || !r.v.chars.bytes) continue;
      if (sqli_check_terminated(reinterpret_cast<const char*>(r.v.chars.bytes), r.v.chars.count) !=
          0)
        return -1;
    }
  }
  return 0;
}

// Blob values follow once the plain values have gone out without error. A negative status is
// passed on and a positive one becomes 0, so callers can test for nonzero.
int sqli_send_request_values(const sqli_descriptor* desc, const value_record* records,
                             sqli_client_state* state) {
  int rc = sqli_send_values(sqm_values, desc, records, state);
  if (rc >= 0) rc = sqli_send_blob_values(desc, records, state);
  return rc < 0 ? rc : 0;
}

// Checks the record, then sends it down one of two paths: SELECT and PROCEDURE may return a row
// and take the into arguments, other types go to sqli_execute_statement, which ignores them.
int sqli_execute(sqli_statement* stmt, const sqli_descriptor* using_desc, const char* using_name,
                 const value_record* using_records, sqli_descriptor* into, const char* into_name,
                 void*, int null_check) {
  int rc = 0;
  sqli_client_state* state = sqli_record_call(stmt, false, &rc);
  if (!state) return rc;
  // A deferred statement the server does not have yet has its prepare sent now, with the first
  // text piece or an empty string if there is none.
  if ((stmt->flags & SQLI_STMT_DEFERRED) && !(stmt->flags & SQLI_STMT_ON_SERVER)) {
    std::string text = stmt->text && stmt->text[0] ? stmt->text[0] : "";
    if (sqli_prepare_send(stmt, text.c_str()) < 0) return *state->sqlcode;
  }
  // Deferred statements are let through, since they may still be without an id at this point.
  if (stmt->id == -1 && !(stmt->flags & SQLI_STMT_DEFERRED)) {
    sqli_raise(MSG_STATEMENT_NOT_PREPARED);
    return *state->sqlcode;
  }
  if (stmt->flags & SQLI_STMT_HAS_CURSOR) {
    sqli_raise(MSG_LINKED_STATEMENT);
    return *state->sqlcode;
  }
  if (stmt->type == SQLI_TYPE_SELECT || stmt->type == SQLI_TYPE_PROCEDURE)
    return sqli_execute_row(stmt, using_desc, using_name, using_records, into, into_name,
                            null_check);
  return sqli_execute_statement(stmt, using_desc, using_name, using_records);
}

int sqli_execute_statement(sqli_statement* stmt, const sqli_descriptor* using_desc,
                           const char* using_name, const value_record* using_records) {
  sqli_client_state* state = sqli_client_state_get();
  if (!state) return -1;
  // Copied because the record may be gone once database_statement_done has run.
  int16_t type = stmt->type;
  // Cursors are swept before anything of the commit or rollback is sent; a failure there ends the
  // call.
  if ((type == SQLI_TYPE_COMMIT || type == SQLI_TYPE_ROLLBACK) &&
      sqli_cursor_sweep(type, state) != 0)
    return *state->sqlcode;
  // Set before the exchange, so that warnings in the reply map to this kind's states, such as
  // "01I01" in place of "01006" for bit 0x01.
  if (type == SQLI_TYPE_DATABASE || type == SQLI_TYPE_CREATE_DATABASE ||
      type == SQLI_TYPE_START_DATABASE)
    state->options |= SQLI_OPT_KIND_WARNING;
  if (sqli_ensure_connection(nullptr, state) != 0) return *state->sqlcode;
  if (using_name) {
    sqli_raise(MSG_NO_DESCRIPTOR);
    return *state->sqlcode;
  }
  if (sqli_check_ansi_strings(using_desc, using_records, state) != 0) return *state->sqlcode;
  // A deferred statement that has no id yet sends none, as -1 names no statement.
  if (!((stmt->flags & SQLI_STMT_DEFERRED) && stmt->id == -1)) sqli_send_stmt_id(stmt->id, state);
  int local = sqli_send_request_values(using_desc, using_records, state);
  if (local == 0) sqli_send_code(sqm_execute, state);
  // Runs even when sending the values failed, in which case the execute code was left out. The
  // local error is raised afterwards, so it is the one the caller gets.
  sqli_exchange(stmt, state);
  if (local != 0) {
    sqli_raise(local);
    return *state->sqlcode;
  }
  // Warnings give codes of zero or above and still count as success here; a negative code leaves
  // the connection as it was.
  if (*state->sqlcode >= 0 && database_statement(type)) database_statement_done(type, state);
  return *state->sqlcode;
}
