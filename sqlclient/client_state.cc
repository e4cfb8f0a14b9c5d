// The client state, the communication area and the storing of a status.
#include <cstdlib>
#include <cstring>
#include <new>

#include "messages/message_numbers.h"
#include "oslib/oslib.h"
#include "sqlclient/client_internal.h"
#include "sqlclient/sqlclient.h"
#include "sqlclient/sqlstate.h"
#include "sqlclient/sqlstate_copy.h"
#include "sqlclient/thread_block.h"
#include "sqlclient/wire.h"
#include "values/values.h"

sqli_comm_area sqli_ca;
thread_local sqli_thread_block sqli_thread;

namespace {

// Null until client_state_new succeeds. While it is null, sqli_raise and sqli_set_error return
// without storing anything.
sqli_client_state* client_state;

// The three status pointers must be set before sqli_begin_request, which writes through them.
// sqlcode and sqlstate stay bound to the words of the thread that creates the state.
sqli_client_state* client_state_new() {
  auto* st = new (std::nothrow) sqli_client_state{};
  if (!st) return nullptr;
  st->ansiwarn_unread = 1;
  st->ca = &sqli_ca;
  st->sqlcode = &sqli_thread.sqlcode;
  st->sqlstate = sqli_thread.sqlstate;
  client_state = st;  // visible before the first request so that raise finds it
  sqli_begin_request(st);
  sqli_read_option_env(st);
  return st;
}

// The deferred request of OPTMSG is read before a new code is stored. Returns
// true when its outcome stands and the new code is dropped.
bool deferred_error_stands(sqli_client_state* st) {
  sqli_connection* conn = st->current;
  if (!conn || !conn->optmsg || st->reply_pending || !sqli_deferred_reply_hook) return false;
  sqli_stream* s = conn->stream;
  if (!s || s->write_cursor == s->unsent) return false;
  // Zero while the hook runs, because the hook may raise an error itself: with optmsg still set,
  // that sqli_raise would come back here and call the hook a second time.
  conn->optmsg = 0;
  int code = sqli_deferred_reply_hook(st);
  conn->optmsg = 1;
  return code != 0;
}

// sqli_diag_update takes its code from *st->sqlcode, so the code words are written before it runs.
void store_code(sqli_client_state* st, int32_t code) {
  st->ca->code = code;
  *st->sqlcode = code;
  sqli_diag_update(st);
  sqli_derive_sqlstate(st);
}

// Clears the status for a new call. A put's reply left behind is read first,
// unless the call is the next put of that very cursor.
int begin_call_keeping(sqli_client_state* st, const sqli_statement* keep) {
  // Clearing comes before the checks below, so a code they store survives and is returned. Of errd
  // just element 1 is reset; the other elements keep their values.
  sqli_comm_area* ca = st->ca;
  ca->code = 0;
  *st->sqlcode = 0;
  ca->errd[1] = 0;
  std::memset(ca->warn, ' ', sizeof ca->warn);
  ca->message[0] = 0;
  sqli_diag_reset(st);
  if (st->reply_pending) {
    sqli_raise(MSG_OTHER_STATEMENT_ACTIVE);
  } else if (const sqli_connection* conn = st->current; conn && conn->put_reply_behind) {
    if (!keep || conn->put_behind != keep) sqli_read_put_reply(st);
  }
  return *st->sqlcode;
}

}  // namespace

sqli_assoc_entries sqli_assoc = {asf_request, asf_mode_hook};
int (*sqli_deferred_reply_hook)(sqli_client_state*) = nullptr;

sqli_client_state* sqli_client_state_get() {
  sqli_client_state* st = client_state ? client_state : client_state_new();
  if (!st) return nullptr;
  // The flag lets a nested call, made while the failure is being raised, skip the locale check
  // instead of recursing. It drops back to 0 afterwards, so the next call checks again.
  if (!st->locale_check_running) {
    int rc = locale_ensure_init();
    if (rc != 0) {
      st->locale_check_running = 1;
      sqli_raise(rc);
      st->locale_check_running = 0;
      return nullptr;
    }
  }
  return st;
}

void sqli_read_option_env(sqli_client_state* st) {
  const char* autofree = qvn_getenv("QVN_AUTOFREE");
  // Both bits are cleared first, so a value other than exactly "1" or "0", such as "10", leaves
  // neither set.
  st->options &= static_cast<uint8_t>(~(SQLI_OPT_AUTOFREE_ON | SQLI_OPT_AUTOFREE_OFF));
  if (autofree && std::strcmp(autofree, "1") == 0) st->options |= SQLI_OPT_AUTOFREE_ON;
  if (autofree && std::strcmp(autofree, "0") == 0) st->options |= SQLI_OPT_AUTOFREE_OFF;
  st->options &= static_cast<uint8_t>(~SQLI_OPT_DEFERRED_PREPARE);
  const char* deferred = qvn_getenv("QVN_DEFERRED_PREPARE");
  if (deferred && std::strcmp(deferred, "1") == 0) st->options |= SQLI_OPT_DEFERRED_PREPARE;
}

int sqli_begin_request(sqli_client_state* st) { return sqli_begin_request_keeping(st, nullptr); }

int sqli_begin_request_keeping(sqli_client_state* st, const sqli_statement* keep) {
  sqli_read_ahead_keep(st);
  return begin_call_keeping(st, keep);
}

int sqli_begin_call(sqli_client_state* st) { return begin_call_keeping(st, nullptr); }

// The new code enters the diagnostics before the ISAM error, which makes it the first entry. If a
// deferred error stands, neither is stored.
void sqli_raise(int32_t code) {
  sqli_client_state* st = client_state;
  if (!st) return;
  if (deferred_error_stands(st)) return;
  store_code(st, code);
  sqli_isam_diag(st);
}

void sqli_raise_shifted(int32_t status) { sqli_raise(status - 400); }

void sqli_set_error(int32_t code, int32_t os_error, const char* text) {
  sqli_client_state* st = client_state;
  if (!st) return;
  if (text) {
    // strncpy writes no terminator when the text fills the field, hence the explicit zero after
    // it.
    std::strncpy(st->ca->message, text, SQLI_MESSAGE_MAX);
    st->ca->message[SQLI_MESSAGE_MAX] = 0;
  }
  store_code(st, code);
  // Narrowed to 16 bits: 40000 becomes 40000 - 65536 = -25536. The diagnostics get the full
  // number, lent to the sqlcode word for one update and then taken back.
  st->ca->errd[1] = static_cast<int16_t>(os_error);
  if (os_error != 0) {
    int32_t saved = *st->sqlcode;
    *st->sqlcode = os_error;
    sqli_diag_update(st);
    *st->sqlcode = saved;
  }
}

void sqli_set_assoc_error(const asf_ctl& ctl) {
  // Turns a positive system number negative, 2 into -2, while 40000 passes unchanged.
  int32_t os = ctl.os_error;
  // A word beyond 16 bits is no system number: it is kept as it came.
  if (os > 0 && os <= INT16_MAX) os = -os;
  sqli_set_error(ctl.status, os, ctl.message);
}

void sqli_isam_diag(sqli_client_state* st) {
  int32_t isam = st->ca->errd[1];
  if (isam == 0) return;
  int32_t saved = *st->sqlcode;
  *st->sqlcode = isam;
  sqli_diag_update(st);
  *st->sqlcode = saved;
}

// Stores the given state as it is instead of deriving one, and adds no diagnostics entry.
void sqli_set_code_default_state(int32_t code, const char* state) {
  sqli_client_state* st = client_state;
  if (!st) return;
  st->ca->code = code;
  *st->sqlcode = code;
  sqli_copy_sqlstate(st->sqlstate, state);
}

int sqli_set_app_mode(int, int, int16_t mode) {
  sqli_client_state* st = sqli_client_state_get();
  if (!st) return 0;
  st->app_mode = 4;
  if (mode != 0) sqli_assoc.mode_hook(mode);
  return 0;
}

void sqli_reset_ansiwarn() {
  sqli_thread.ansiwarn_forced = 1;
  if (client_state) client_state->ansiwarn_unread = 0;
}

int sqli_ansiwarn_forced() { return sqli_thread.ansiwarn_forced; }

void sqli_set_warn_chars(sqli_comm_area* ca, int32_t word) {
  if (word == 0) return;
  ca->warn[0] = 'W';
  // Bit k marks position k + 1: 0x41 has bits 0 and 6 and marks positions 1 and 7. Nothing is
  // blanked here, so old marks stay unless the caller cleared them.
  for (int k = 0; k < 7; ++k)
    if (word & (1 << k)) ca->warn[k + 1] = 'W';
}

int32_t* sqli_thread_sqlcode() { return &sqli_thread.sqlcode; }
char* sqli_thread_sqlstate() { return sqli_thread.sqlstate; }
