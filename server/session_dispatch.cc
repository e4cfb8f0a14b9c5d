// The table of request handlers. A message that acts on the current
// statement is passed over while that statement's prepare or selection has
// failed in the request; after message 40 nothing of the request runs. The
// pieces of rows put (17) and of values (41) are read by their handlers.
#include "server/session_handlers.h"

namespace {

using handler = void (*)(qvs_session*, const qvs_message&, qvs_out*);

struct handler_row {
  int16_t code;
  handler run;       // none: the message has nothing to do
  bool on_current;   // acts on the current statement
};

void nothing(qvs_session*, const qvs_message&, qvs_out*) {}

const handler_row kHandlers[] = {
    {QVS_M_TEXT, qvs_h_prepare, false},
    {QVS_M_PREPARE, qvs_h_prepare, false},
    {QVS_M_CURSOR_NAME, qvs_h_cursor_name, true},
    {QVS_M_STMT_ID, qvs_h_select, false},
    {QVS_M_VALUES, qvs_h_values, true},
    {QVS_M_OPEN, qvs_h_open, true},
    {QVS_M_EXECUTE, qvs_h_execute, true},
    {QVS_M_FETCH, qvs_h_fetch, true},
    {QVS_M_CLOSE, qvs_h_close, true},
    {QVS_M_FREE, qvs_h_free, true},
    {QVS_M_EXEC_ROW, qvs_h_exec_row, true},
    {QVS_M_COMMIT, qvs_h_commit, false},
    {QVS_M_ROLLBACK, qvs_h_rollback, false},
    {QVS_M_DESCRIBE, qvs_h_describe, true},
    {QVS_M_SCROLL_FETCH, qvs_h_fetch, true},
    {QVS_M_SCROLL, qvs_h_scroll, true},
    {QVS_M_DBLIST, qvs_h_dblist, false},
    {QVS_M_BEGIN, qvs_h_begin, false},
    {QVS_M_DATABASE, qvs_h_database, false},
    {QVS_M_BLOB_REQUEST, qvs_h_blob_request, true},
    {QVS_M_BLOB_PIECE, nothing, false},  // outside 41 and 17: a value already abandoned
    {QVS_M_BLOB_ABORT, qvs_h_blob_abort, false},
    {QVS_M_HOLD, qvs_h_hold, true},
    {QVS_M_PREPARE_END, nothing, true},
    {QVS_M_VERSION, qvs_h_version, false},
    {QVS_M_EXEC_PROC, qvs_h_exec_row, true},
    {QVS_M_INFO, qvs_h_environment, false},
    {QVS_M_XACT, qvs_h_xact_check, false},
    {QVS_M_OPEN_FETCH, qvs_h_open, true},
    {QVS_M_AUTOFREE, qvs_h_autofree, true},
    {QVS_M_DESCRIBE_DEFERRED, qvs_h_describe, true},
};

}  // namespace

bool qvs_run_handler(qvs_session* s, qvs_in* in, const qvs_message& m, qvs_out* out) {
  if (m.code == QVS_M_PUT_ROWS) return qvs_h_put_rows(s, in, m, out);
  if (m.code == QVS_M_BLOB_VALUES) return qvs_h_blob_values(s, in, m, out);
  if (s->abandoned) return true;
  for (const handler_row& row : kHandlers) {
    if (row.code != m.code) continue;
    if (row.on_current && s->current_failed) return true;
    row.run(s, m, out);
    return true;
  }
  return true;
}
