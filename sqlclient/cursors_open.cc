// OPEN of a cursor: the prepare carried with it, the open deferred to the
// first FETCH under OPTOFC, and the messages of the open itself.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "messages/message_numbers.h"
#include "sqlclient/client_internal.h"
#include "sqlclient/sqlclient.h"
#include "sqlclient/sqlstate.h"
#include "sqlclient/wire.h"
#include "values/values.h"

namespace {

bool optofc_deferred(const sqli_statement* cursor, const sqli_client_state* state) {
  // While deferred_open is 0, an OPEN will only be recorded, so sqli_open also puts off the
  // prepare. Once it is 1, the answer is false and the messages can go out.
  return sqli_optofc_cursor(cursor, state) && cursor->deferred_open == 0;
}

// How the open ended for the records: they stand, the server has freed them
// (-276 with auto-free in force), or they went with the connection.
enum class records { stand, freed, gone };

// A negative sqlcode can still come back as stand, so callers must test sqlcode as well.
records after_reply(bool connected, const sqli_statement* cursor, const sqli_client_state* state) {
  if (!connected) return records::gone;
  if (*state->sqlcode == MSG_CURSOR_NOT_FOUND && (cursor->flags & SQLI_STMT_AUTOFREE))
    return records::freed;
  return records::stand;
}

// Sends the messages of the open and reads their reply (unless FETCH does).
records send_open(sqli_statement* cursor, const sqli_descriptor* values,
                  const value_record* value_records, int32_t open_kind, int32_t fetch_with_open,
                  bool prepared_here, sqli_client_state* state) {
  // Nothing has been queued yet, so a failure here can return at once with the records untouched.
  if (sqli_ensure_connection(nullptr, state) != 0 ||
      sqli_check_ansi_strings(values, value_records, state) != 0)
    return records::stand;
  const sqli_connection* conn = state->current;
  sqli_statement* link = cursor->link;
  // On the first open of such a pair, sqli_open has just queued the statement's prepare, so there
  // is no id to name. If the statement was already on the server, sqli_open has set
  // SQLI_STMT_OPENED and the id is sent.
  bool linked_deferred =
      link && (link->flags & SQLI_STMT_DEFERRED) && !(cursor->flags & SQLI_STMT_OPENED);
  if (!prepared_here && !linked_deferred) sqli_send_stmt_id(cursor->id, state);
  if (cursor->name) sqli_send_cursor_name(cursor, state);
  if (cursor->flags & SQLI_STMT_SCROLL) sqli_send_code(sqm_scroll, state);
  if (cursor->flags & SQLI_STMT_HOLD) sqli_send_code(sqm_hold, state);
  if (cursor->type != SQLI_TYPE_INSERT) {
    int local = sqli_send_values(sqm_values, values, value_records, state);
    if (local >= 0) {
      // A new open starts with an empty row window, so the counts and position of the previous one
      // are reset.
      cursor->rows = 0;
      cursor->position = cursor->row_buffer;
      cursor->first_row = 0;
      cursor->last_row = 0;
      local = sqli_send_blob_values(values, value_records, state);
    } else if (sqli_ansi_database(state)) {
      sqli_send_code(sqm_free, state);
    }
    if (local < 0) {
      // The values failed on the client, but messages are already queued, so they are exchanged
      // first to keep both sides in step. The local error is raised afterwards so that the reply
      // does not hide it.
      records left = after_reply(sqli_exchange(cursor, state), cursor, state);
      sqli_raise(local);
      return left;
    }
  } else if ((cursor->flags & SQLI_STMT_OPEN) && sqli_has_buffered_rows(cursor)) {
    // An insert cursor opened again while still open may hold unsent rows; they are flushed first,
    // or the new open would lose them.
    sqli_flush_inserts(cursor, state);
    if (!sqli_exchange(cursor, state)) return records::gone;
    if (*state->sqlcode < 0) return records::stand;
  }
  if ((conn->capabilities & SQLI_CAP_AUTOFREE) && cursor->type != SQLI_TYPE_INSERT &&
      sqli_autofree_asked(cursor, state)) {
    sqli_send_code(sqm_autofree, state);
    // The mark must be set before the reply is read, because after_reply takes -276 to mean a
    // freed cursor only when it is present. The linked statement gets it too, as either record may
    // be freed later.
    cursor->flags |= SQLI_STMT_AUTOFREE;
    if (link) link->flags |= SQLI_STMT_AUTOFREE;
  }
  bool open_fetch = (conn->capabilities & SQLI_CAP_EXIT) && fetch_with_open;
  sqli_send_code(open_fetch ? sqm_open_fetch : sqm_open, state);
  bool connected = true;
  // Under OPTOFC an open sent by FETCH leaves its reply for FETCH to read, so open and fetch share
  // one round trip.
  if (!(conn->optofc && open_kind == SQLI_OPEN_BY_FETCH)) connected = sqli_exchange(cursor, state);
  return after_reply(connected, cursor, state);
}

// Records the open for the first FETCH; 0, or -1 with -406 stored.
int record_open(sqli_statement* cursor, const sqli_descriptor* desc, const char* desc_name,
                const value_record* records, int32_t fetch_with_open, sqli_client_state* state) {
  sqli_using_free(cursor->saved_values);
  // Nulled at once, so that a failed allocation below leaves no freed pointer for sqli_close to
  // free again.
  cursor->saved_values = nullptr;
  std::free(cursor->saved_descriptor_name);
  cursor->saved_descriptor_name = nullptr;
  bool failed = false;
  if (desc_name) {
    cursor->saved_descriptor_name = strdup(desc_name);
    failed = !cursor->saved_descriptor_name;
  } else if (desc) {
    cursor->saved_values = sqli_using_save(desc, records);
    failed = !cursor->saved_values;
  }
  if (failed) {
    sqli_raise(MSG_ALLOCATION_FAILED);
    return -1;
  }
  if (fetch_with_open)
    cursor->open_flags |= SQLI_OPEN_FETCH;
  else
    cursor->open_flags &= static_cast<uint8_t>(~SQLI_OPEN_FETCH);
  // From here optofc_deferred is false, which lets the next sqli_open, made by FETCH, prepare and
  // send.
  cursor->deferred_open = 1;
  sqli_diag_update(state);
  return 0;
}

}  // namespace

// An OPTOFC cursor comes through here twice. The program's OPEN finds deferred_open at 0 and ends
// in record_open with no open sent; the first FETCH then calls with SQLI_OPEN_BY_FETCH and goes on
// to send_open. Other cursors send their open at once.
int sqli_open(sqli_statement* cursor, const sqli_descriptor* using_desc, const char* using_name,
              const value_record* using_records, int32_t open_kind, int32_t fetch_with_open) {
  sqli_client_state* state = sqli_client_state_get();
  if (!state) return -1;
  sqli_read_ahead_dropped(cursor);
  sqli_statement* link = cursor ? cursor->link : nullptr;
  if (cursor && using_desc && using_desc == cursor->saved_values && !using_records)
    using_records = sqli_using_records(using_desc);  // the open a FETCH sends
  if (link && (link->flags & SQLI_STMT_HAS_CURSOR) && (link->flags & SQLI_STMT_DEFERRED) &&
      !optofc_deferred(cursor, state)) {
    if (link->flags & SQLI_STMT_ON_SERVER) {
      cursor->id = link->id;
      cursor->flags |= SQLI_STMT_OPENED;
    } else {
      std::string text = link->text && link->text[0] ? link->text[0] : "";
      if (sqli_prepare_send(link, text.c_str()) < 0) return *state->sqlcode;
      cursor->type = link->type;
      // An id of 0 is not -1, so the prepare further down is skipped and the text is not sent
      // twice.
      cursor->id = link->id = 0;
    }
  }
  if (cursor) cursor->open_flags &= static_cast<uint8_t>(~SQLI_OPEN_SERVER_CLOSED);
  if (sqli_begin_request(state) != 0) return *state->sqlcode;
  state->ca->errd[2] = 0;
  if (!cursor) {
    sqli_raise(MSG_NO_STATEMENT);
    return *state->sqlcode;
  }
  const sqli_connection* conn = state->current;
  uint16_t open_complete = SQLI_STMT_OPEN | SQLI_STMT_COMPLETE;
  // Under OPTOFC with auto-free, a cursor both open and complete is already freed on the server,
  // so it cannot be opened again and its record goes. With only the open bit set, rows may remain
  // and the call continues.
  if (conn && (conn->capabilities & SQLI_CAP_EXIT) && (conn->capabilities & SQLI_CAP_AUTOFREE) &&
      conn->optofc && cursor->type != SQLI_TYPE_INSERT && sqli_autofree_asked(cursor, state) &&
      (cursor->flags & open_complete) == open_complete) {
    sqli_drop_cursor(cursor);
    sqli_raise(MSG_NO_STATEMENT);
    return -1;
  }
  if (!cursor->text) {
    sqli_raise(MSG_NO_STATEMENT);
    return *state->sqlcode;
  }
  if (using_name) {
    sqli_raise(MSG_NO_DESCRIPTOR);
    return *state->sqlcode;
  }
  // Stands in when OPEN names no values. It lives only for this call, so record_open is handed
  // using_desc instead, and a null there means the declared values are looked up again at the
  // FETCH.
  sqli_descriptor declared{};
  declared.count = cursor->input_count;
  declared.values = cursor->input_values;
  const sqli_descriptor* values = using_desc ? using_desc : &declared;

  bool prepared_here = false;
  if (cursor->id == -1 && !optofc_deferred(cursor, state)) {
    if (sqli_ensure_connection(nullptr, state) != 0 ||
        sqli_check_ansi_strings(values, using_records, state) != 0)
      return *state->sqlcode;
    // sqli_ensure_connection may have changed the current connection, and the capabilities tested
    // below must be those of the one in use.
    conn = state->current;
    int16_t marks = static_cast<int16_t>(sqli_count_placeholders_all(cursor->text));
    if (sqli_send_text(cursor->text, marks, state) != 0) return *state->sqlcode;
    bool deferred = (state->options & SQLI_OPT_DEFERRED_PREPARE) ||
                    (link && (link->flags & SQLI_STMT_DEFERRED));
    bool by_111 = (conn->capabilities & SQLI_CAP_DEFERRED) && deferred;
    sqli_send_code(by_111 ? sqm_describe_deferred : sqm_describe, state);
    sqli_send_code(sqm_prepare_end, state);
    prepared_here = by_111;
    // With the option on and no OPTOFC, the prepare stays queued and travels with the open.
    // Otherwise its reply is read here; if only the linked statement was deferred and the server
    // supports it, prepared_here is still true and send_open omits the id.
    if ((state->options & SQLI_OPT_DEFERRED_PREPARE) && !sqli_optofc_cursor(cursor, state))
      prepared_here = true;
    else if (!sqli_exchange(cursor, state))
      return *state->sqlcode;
    if (*state->sqlcode < 0) {
      cursor->flags &= static_cast<uint16_t>(~open_complete);
      return *state->sqlcode;
    }
  }
  if (cursor->type == SQLI_TYPE_INSERT && open_kind == 1) {
    sqli_raise(MSG_NOT_AN_INSERT_CURSOR);
    return *state->sqlcode;
  }
  if (sqli_optofc_cursor(cursor, state) &&
      (cursor->deferred_open == 0 || open_kind != SQLI_OPEN_BY_FETCH)) {
    // A second OPEN before any FETCH is an error in an ANSI database. Elsewhere it replaces the
    // recorded one, so the FETCH uses the newer values.
    if (cursor->deferred_open != 0 && sqli_ansi_database(state)) {
      sqli_raise(MSG_CURSOR_OPENED_IN_TRANSACTION);
      return -1;
    }
    return record_open(cursor, using_desc, using_name, using_records, fetch_with_open, state);
  }
  records left =
      send_open(cursor, values, using_records, open_kind, fetch_with_open, prepared_here, state);
  // The records went with the connection, so the cursor must not be touched, not even to clear its
  // flags.
  if (left == records::gone) return *state->sqlcode;
  if (*state->sqlcode < 0) {
    cursor->flags &= static_cast<uint16_t>(~open_complete);
    // The drop comes last because the cursor cannot be used after it.
    if (left == records::freed) sqli_drop_cursor(cursor);
    return *state->sqlcode;
  }
  // SQLI_STMT_OPENED is not cleared by a close, so a later open sends the statement id instead of
  // relying on a queued prepare.
  cursor->flags |= SQLI_STMT_OPEN | SQLI_STMT_OPENED;
  cursor->flags &= static_cast<uint16_t>(~SQLI_STMT_COMPLETE);
  if (*state->sqlcode == 0) sqli_diag_update(state);
  return *state->sqlcode;
}
