// The rows put that a session holds in one write transaction across put
// messages (qvs_put_batch): when they are committed, and how they are kept
// when SQLite loses the transaction.
#include "platform/platform.h"
#include "server/session_handlers.h"

namespace {

void forget(qvs_put_batch* b) {
  b->statement = -1;
  b->rows.clear();
  b->count = 0;
  b->messages = 0;
}

// Whether a message goes on putting the rows held.
bool goes_on(const qvs_session* s, const qvs_message& m) {
  switch (m.code) {
    case QVS_M_STMT_ID:
    case QVS_M_END:
      return true;
    case QVS_M_PUT_ROWS:
      return !s->abandoned && !s->current_failed && s->current == s->put_batch.statement;
    default:
      return false;
  }
}

}  // namespace

bool qvs_insert_put_row(qvs_statement* st, std::string_view row, bool columns,
                        const std::vector<std::string>* values, std::size_t* next_value,
                        qvs_exec_result* r, qvs_failure* f) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(row.data());
  if (columns) {
    if (!qvs_engine_bind_row(st->prepared.get(), bytes, row.size(), f)) return false;
    if (values != nullptr && !qvs_bind_row_blobs(st, row, *values, next_value, f)) return false;
  }
  return qvs_engine_execute(st->prepared.get(), r, f);
}

bool qvs_put_batch_commit(qvs_session* s, qvs_failure* f) {
  qvs_put_batch* b = &s->put_batch;
  if (b->statement < 0 || s->engine == nullptr) {
    forget(b);
    return true;
  }
  bool kept = true;
  if (!qvs_engine_batch_end(s->engine)) {
    // Lost: each row again in a transaction of its own; the first failure
    // is told, and the other rows are still tried.
    auto it = s->statements.find(b->statement);
    if (it != s->statements.end() && it->second.prepared != nullptr) {
      const bool columns = b->row_size > 0;
      for (std::size_t i = 0; i < b->count; ++i) {
        const std::string_view row =
            columns ? std::string_view(b->rows).substr(i * b->row_size, b->row_size)
                    : std::string_view();
        qvs_exec_result r;
        qvs_failure failure;
        if (!qvs_insert_put_row(&it->second, row, columns, nullptr, nullptr, &r, &failure) &&
            kept) {
          *f = failure;
          kept = false;
        }
      }
    }
  }
  forget(b);
  return kept;
}

bool qvs_put_batch_due(qvs_session* s) {
  qvs_put_batch* b = &s->put_batch;
  const int64_t now = pw_clock()->now_ms();
  const uint64_t waits = qvs_engine_lock_waits();
  if (waits != b->lock_waits) {
    b->lock_waits = waits;
    b->contended_ms = now;
    b->contended = true;
  }
  return (b->contended && now - b->contended_ms < QVS_ROWS_CONTENDED_MS) ||
         b->messages >= QVS_ROWS_MESSAGES || b->rows.size() >= QVS_ROWS_BYTES ||
         now - b->started_ms >= QVS_ROWS_MS;
}

void qvs_put_batch_before(qvs_session* s, const qvs_message& m, qvs_out* out) {
  qvs_put_batch* b = &s->put_batch;
  if (b->lost) {
    qvs_reply_error(out, b->failure);
    b->lost = false;
  }
  if (b->statement < 0 || goes_on(s, m)) return;
  qvs_failure f;
  if (!qvs_put_batch_commit(s, &f)) qvs_reply_error(out, f);
}

bool qvs_session_idle_rows(const qvs_session* s) {
  return s->between_messages && s->put_batch.statement >= 0;
}

void qvs_session_idle(qvs_session* s) {
  qvs_put_batch* b = &s->put_batch;
  qvs_failure f;
  if (!qvs_put_batch_commit(s, &f) && !b->lost) {
    b->failure = f;
    b->lost = true;
  }
}
