// PREPARE, also deferred, and DESCRIBE into a descriptor.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "locale/zm.h"
#include "messages/message_numbers.h"
#include "oslib/oslib.h"
#include "sqlclient/client_internal.h"
#include "sqlclient/sqlclient.h"
#include "sqlclient/sqlstate.h"
#include "sqlclient/text_maps.h"
#include "sqlclient/wire.h"
#include "values/identifiers.h"
#include "values/values.h"

namespace {

// Either the client-wide option or the record's own flag is enough, so a record marked once stays
// deferred after the option is switched off.
bool deferred_for(const sqli_statement* stmt, const sqli_client_state* state) {
  return (state->options & SQLI_OPT_DEFERRED_PREPARE) || (stmt->flags & SQLI_STMT_DEFERRED);
}

// Frees the record's server statement before it gets another; false when
// the record went with its connection.
bool forget_server_statement(sqli_statement* stmt, sqli_client_state* state) {
  // False means the current connection changed while the reply was read, and the record may have
  // gone with it, so nothing of stmt is touched after that.
  if (!sqli_statement_free_server(stmt, state)) return false;
  // The type has to be 0 before the renewal, because sqli_statement_renew resets a record of type
  // 0 and leaves others as they are.
  stmt->type = 0;
  sqli_statement_renew(stmt);
  return true;
}

// Text of a deferred prepare that has not gone to the server.
bool unsent_deferred(const sqli_statement* stmt) {
  if (!(stmt->flags & SQLI_STMT_DEFERRED)) return false;
  // Without a link the missing server id tells that the text is unsent; with one, the open flag of
  // the linked record decides.
  if (!stmt->link) return stmt->id == -1;
  return !(stmt->link->flags & SQLI_STMT_OPEN);
}

}  // namespace

// Reads the reply and tells whether the connection outlived it. The old pointer is compared but
// not followed, since its target may be gone; on false, callers must leave stmt alone.
bool sqli_exchange(sqli_statement* stmt, sqli_client_state* state) {
  const sqli_connection* conn = state->current;
  sqli_read_reply(stmt, 0, state);
  return conn && state->current == conn;
}

sqli_statement* sqli_prepare(const char* name, const char* text) {
  sqli_client_state* state = sqli_client_state_get();
  if (!state) return nullptr;
  env_nls_tables_init();
  char checked[IDENT_MAX_LEN + 1];
  // sqli_find_statement returns null for a refused name without raising a code, so the name is
  // checked here first to give the caller an error.
  if (sqli_name_check(name, checked, sizeof checked, state) != 0) {
    if (sqli_begin_request(state) == 0) sqli_raise(MSG_BAD_STATEMENT_NAME);
    return nullptr;
  }
  if (state->options & SQLI_OPT_DEFERRED_PREPARE) return sqli_prepare_deferred(name, text);
  sqli_statement* stmt = sqli_find_statement(name, SQLI_KIND_STATEMENT);
  if (!stmt) return nullptr;
  // A record left by a deferred prepare loses its old text and flag, so that sqli_prepare_send
  // stores the new text and waits for the reply.
  if (stmt->flags & SQLI_STMT_DEFERRED) {
    sqli_text_free(stmt);
    stmt->flags &= static_cast<uint16_t>(~SQLI_STMT_DEFERRED);
  }
  // On a negative code the record may already be deleted, so its pointer is not handed out; a
  // positive code still returns it.
  return sqli_prepare_send(stmt, text) < 0 ? nullptr : stmt;
}

int sqli_prepare_send(sqli_statement* stmt, const char* text) {
  int rc = 0;
  sqli_client_state* state = sqli_record_call(stmt, true, &rc);
  if (!state) return rc;
  if (sqli_ensure_connection(nullptr, state) != 0) return *state->sqlcode;
  if (stmt->id != -1) {
    // A deferred record that is not on the server has just its text to give up; otherwise the
    // server statement must be freed first, which also clears flags and text.
    if ((stmt->flags & SQLI_STMT_DEFERRED) && !(stmt->flags & SQLI_STMT_ON_SERVER)) {
      sqli_text_free(stmt);
    } else if (!forget_server_statement(stmt, state)) {
      return *state->sqlcode;
    }
  }
  if (*state->sqlcode < 0 || sqli_send_prepare(text, state) != 0) return *state->sqlcode;
  // Text already kept by sqli_prepare_deferred stays; a record without text gets its copy here.
  if (!stmt->text && sqli_text_keep(stmt, text) != 0) return *state->sqlcode;
  bool deferred = deferred_for(stmt, state);
  bool by_111 = (state->current->capabilities & SQLI_CAP_DEFERRED) && deferred;
  sqli_send_code(by_111 ? sqm_describe_deferred : sqm_describe, state);
  sqli_send_code(sqm_prepare_end, state);
  // When deferred, no reply is awaited and the request stays open, so the codes of the execute can
  // follow in it.
  if (!deferred && !sqli_exchange(stmt, state)) return *state->sqlcode;
  if (*state->sqlcode < 0) {
    // The code is saved first, so the result does not depend on what dropping the record does to
    // it.
    int code = *state->sqlcode;
    sqli_statement_drop(stmt);
    return code;
  }
  stmt->flags |= SQLI_STMT_PREPARED | SQLI_STMT_ON_SERVER;
  return *state->sqlcode;
}

sqli_statement* sqli_prepare_deferred(const char* name, const char* text) {
  sqli_client_state* state = sqli_client_state_get();
  if (!state || sqli_begin_request(state) != 0) return nullptr;
  state->ca->errd[2] = 0;
  sqli_statement* stmt = sqli_find_statement(name, SQLI_KIND_STATEMENT);
  if (!stmt) {
    if (*state->sqlcode == 0) sqli_raise(MSG_NO_STATEMENT);
    return nullptr;
  }
  sqli_text_free(stmt);
  stmt->flags &= static_cast<uint16_t>(~SQLI_STMT_DEFERRED);
  // This must come before the text is kept and the flag set, because freeing the server statement
  // clears both.
  if (stmt->id != -1 && !forget_server_statement(stmt, state)) return nullptr;
  sqli_statement_renew(stmt);
  if (sqli_text_keep(stmt, text) != 0) return nullptr;
  stmt->flags |= SQLI_STMT_DEFERRED;
  stmt->type = sqli_statement_kind(text);
  return stmt;
}

int sqli_describe(sqli_statement* stmt, sqli_descriptor** out, const char* desc_name) {
  int rc = 0;
  sqli_client_state* state = sqli_record_call(stmt, true, &rc);
  if (!state) return rc;
  // Unsent text has no description yet, so it is refused unless all four conditions on connection,
  // capability, type and deferred_open hold.
  if (unsent_deferred(stmt) && !(state->current && state->current->optofc &&
                                 (state->current->capabilities & SQLI_CAP_EXIT) &&
                                 stmt->type != SQLI_TYPE_INSERT && stmt->deferred_open == 2)) {
    sqli_raise(MSG_DEFERRED_NOT_SENT);
    return *state->sqlcode;
  }
  if (stmt->id == -1) {
    sqli_raise(MSG_STATEMENT_NOT_PREPARED);
    return *state->sqlcode;
  }
  // A SELECT keeps code 0; another type is reported as the code itself, so a positive result here
  // is not an error.
  if (stmt->type != SQLI_TYPE_SELECT) {
    state->ca->code = stmt->type;
    *state->sqlcode = stmt->type;
  }
  if (stmt->type == SQLI_TYPE_DELETE_ALL || stmt->type == SQLI_TYPE_UPDATE_ALL) {
    state->ca->warn[0] = 'W';
    state->ca->warn[4] = 'W';
    sqli_conversion_warning(4);
  }
  if (out) {
    sqli_descriptor_from_describe(stmt, out);
  } else if (!sqli_find_descriptor(desc_name ? desc_name : "", state)) {
    sqli_raise(MSG_NO_DESCRIPTOR);
  }
  if (*state->sqlcode == 0) sqli_diag_update(state);
  return *state->sqlcode;
}

// Header and values share one allocation, so a single std::free releases both. The names point
// into the statement's own buffer and must not be used after that is freed.
int sqli_descriptor_from_describe(const sqli_statement* stmt, sqli_descriptor** out) {
  int16_t n = stmt->column_count > 0 ? stmt->column_count : 0;
  size_t size = sizeof(sqli_descriptor) + static_cast<size_t>(n) * sizeof(sqli_value);
  auto* desc = static_cast<sqli_descriptor*>(std::calloc(1, size));
  if (!desc) {
    sqli_raise(MSG_ALLOCATION_FAILED);
    return -1;
  }
  desc->count = n;
  desc->allocated = n;
  desc->values = n > 0 ? reinterpret_cast<sqli_value*>(desc + 1) : nullptr;
  char* names =
      sqli_apicode_active() && stmt->converted_names ? stmt->converted_names : stmt->names;
  for (int16_t i = 0; i < n; ++i) {
    sqli_value& v = desc->values[i];
    sqli_value_from_column(&stmt->columns[i], &v);
    v.name = names ? names + stmt->columns[i].name_offset : nullptr;
  }
  *out = desc;
  return 0;
}

void sqli_value_from_column(const sqli_column* column, sqli_value* value) {
  value->type = column->type;
  value->length = column->length;
  int code = column->type & SQLT_TYPE_MASK;
  bool character =
      code == SQLT_CHAR || code == SQLT_VARCHAR || code == SQLT_NCHAR || code == SQLT_NVARCHAR;
  // A length of 5 with an expansion of 1.5 gives 7.5, rounded up to 8; 30000 gives 45000, capped
  // at 32767 to fit int16_t.
  if (character && conv_db_to_client) {
    double grown = std::ceil(column->length * _zm_iconv_expansion(conv_db_to_client));
    value->length = static_cast<int16_t>(grown > INT16_MAX ? INT16_MAX : grown);
  }
}
