// The request loop: each message of a request runs in order and adds its
// replies; the end of the request (12) sends them with one 12. A disconnect
// (56) and the server-properties request (81/1) are answered at once.
#include "server/session.h"

#include <algorithm>
#include <vector>

#include "server/recorder.h"
#include "server/session_handlers.h"
#include "values/values.h"

namespace {

bool send_bytes(const qvs_sink& sink, const std::vector<unsigned char>& bytes) {
  return bytes.empty() || sink.send(sink.arg, bytes.data(), bytes.size());
}

// Sends the replies gathered for the request, or the script's bytes for it.
bool send_reply(qvs_session* s, qvs_out* out, const qvs_sink& sink) {
  qvs_log_write(s->shared->log, &s->log_block);
  std::vector<unsigned char> scripted;
  bool ok = qvs_script_take(s->shared->script, s->request_codes, &scripted)
                ? send_bytes(sink, scripted)
                : send_bytes(sink, out->bytes);
  out->bytes.clear();
  s->request_codes.clear();
  s->abandoned = false;
  s->current_failed = false;  // what failed in this request is not skipped in the next
  return ok;
}

}  // namespace

void qvs_session_init(qvs_session* s, qvs_shared* shared, const std::string& user) {
  s->shared = shared;
  s->number = shared->next_session++;
  s->user = user;
  s->owner = user.substr(0, 8);
  qvs_session_use_env(s);
}

void qvs_session_use_env(const qvs_session* s) {
  std::vector<const char*> names, values;
  for (const auto& [name, value] : s->env) {
    names.push_back(name.c_str());
    values.push_back(value.c_str());
  }
  values_thread_environment(names.data(), values.data(), static_cast<int>(names.size()));
}

int16_t qvs_session_flags(const qvs_session* s) {
  return s->db_open ? qvs_db_flags(s->db, s->shared->store.kind) : 0;
}

void qvs_reply_error(qvs_out* out, const qvs_failure& f) { qvs_reply_error_rows(out, 0, f); }

void qvs_reply_error_rows(qvs_out* out, int32_t rows, const qvs_failure& f) {
  const qvs_error_row& row = qvs_error(f.id);
  int16_t offset = static_cast<int16_t>(std::clamp<int32_t>(f.offset, 0, 0x7FFF));
  int16_t isam = f.isam != 0 ? f.isam : row.isam;
  if (rows > 0)
    qvs_put_error_rows(out, rows, row.code, isam, offset, f.argument);
  else
    qvs_put_error(out, row.code, isam, offset, f.argument);
}

void qvs_session_note(qvs_session* s, const qvs_message& m) {
  // Each code once: what a script looks for, however long the request.
  if (std::find(s->request_codes.begin(), s->request_codes.end(), m.code) ==
      s->request_codes.end())
    s->request_codes.push_back(m.code);
  qvs_log_add(s->shared->log, &s->log_block, s->number, m);
  // A message that runs a statement may take long: whoever watches the log
  // sees the request while it runs, not only at its reply.
  switch (m.code) {
    case QVS_M_OPEN:
    case QVS_M_EXECUTE:
    case QVS_M_FETCH:
    case QVS_M_PUT_ROWS:
    case QVS_M_SCROLL_FETCH:
    case QVS_M_OPEN_FETCH:
    case QVS_M_EXEC_PROC:
    case QVS_M_EXEC_ROW:
    case QVS_M_COMMIT:
    case QVS_M_BEGIN:
    case QVS_M_DATABASE:
      qvs_log_write(s->shared->log, &s->log_block);
      break;
    default:
      break;
  }
}

bool qvs_session_flush(qvs_session* s, qvs_out* out) {
  if (s->sink == nullptr || s->send_failed) return !s->send_failed;
  qvs_log_write(s->shared->log, &s->log_block);
  if (qvs_script_waiting(s->shared->script, s->request_codes)) return true;
  if (!send_bytes(*s->sink, out->bytes)) s->send_failed = true;
  out->bytes.clear();
  return !s->send_failed;
}

void qvs_session_break(qvs_session* s, qvs_out* out, int16_t code) {
  qvs_reply_error(out, qvs_fail(QVS_E_PROTOCOL, std::to_string(code)));
  qvs_put_exit(out);
  s->broken = true;
}

namespace {

qvs_session_end run_requests(qvs_session* s, qvs_in* in, const qvs_sink& sink) {
  qvs_out out;
  s->sink = &sink;
  for (;;) {
    qvs_message m;
    s->between_messages = true;
    qvs_read_result r = qvs_read_message(in, &m);
    s->between_messages = false;
    if (r == QVS_READ_ENDED) return QVS_END_STREAM;
    qvs_session_note(s, m);
    // An interrupt that came while no request ran is not for this one; the
    // wait for the request's first bytes has taken it already.
    if (s->request_codes.size() == 1 && s->interrupt_forget) s->interrupt_forget(s->interrupt_arg);
    if (r != QVS_READ_OK) qvs_session_break(s, &out, m.code);  // the stream is lost
    if (s->broken) {
      send_reply(s, &out, sink);
      return QVS_END_PROTOCOL;
    }
    qvs_put_batch_before(s, m, &out);
    bool at_once = false;
    if (m.code == QVS_M_END) {
      qvs_put_end(&out);
      at_once = true;
    } else if (m.code == QVS_M_EXIT) {
      qvs_put_exit(&out);  // the one short that answers a disconnect
      at_once = true;
    } else if (m.code == QVS_M_INFO && m.number == QVS_INFO_PROPERTIES) {
      qvs_put_server_properties(s, &out);
      at_once = true;
    } else if (!qvs_run_handler(s, in, m, &out)) {
      return QVS_END_STREAM;
    }
    if (s->send_failed) return QVS_END_SEND;
    if (s->broken) {
      send_reply(s, &out, sink);
      return QVS_END_PROTOCOL;
    }
    if (at_once && !send_reply(s, &out, sink)) return QVS_END_SEND;
  }
}

}  // namespace

qvs_session_end qvs_session_run(qvs_session* s, qvs_in* in, const qvs_sink& sink) {
  qvs_session_end end = run_requests(s, in, sink);
  qvs_log_write(s->shared->log, &s->log_block);
  return end;
}

void qvs_session_close(qvs_session* s) {
  qvs_leave_database(s);
  values_thread_environment_clear();
  if (s->shared != nullptr) qvs_log_write(s->shared->log, &s->log_block);
}

qvs_engine_context qvs_session_context(const qvs_session* s) {
  qvs_engine_context ctx;
  ctx.user = s->user;
  ctx.owner = s->owner;
  ctx.kind = s->shared->store.kind;
  ctx.server_names = s->shared->names;
  ctx.env = s->env;
  ctx.interrupted = s->interrupted;
  ctx.interrupt_arg = s->interrupt_arg;
  return ctx;
}
