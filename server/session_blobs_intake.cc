// BYTE and TEXT values sent with a statement: after message 5, 41 counts the
// values that follow as pieces (39, a piece of length 0 ending each); after
// rows put (17), one value follows for each descriptor that is not NULL.
// Message 40 in place of a piece abandons the value: the pieces end there,
// nothing of the request runs and its reply is one error, however many 40s
// come. Any other message where a piece belongs breaks the protocol.
#include "platform/byteorder.h"
#include "server/session_handlers.h"
#include "values/sql_types.h"

namespace {

enum value_end { VALUE_WHOLE, VALUE_ABANDONED, VALUE_TOO_LONG, VALUE_BROKEN, VALUE_ENDED };

const std::size_t kValueMax = 0x7FFFFFFF;

// Reads the pieces of one value into *value (none kept when value is null).
value_end read_value(qvs_session* s, qvs_in* in, std::string* value, qvs_out* out) {
  bool too_long = false;
  for (;;) {
    qvs_message m;
    qvs_read_result r = qvs_read_message(in, &m);
    if (r == QVS_READ_ENDED) return VALUE_ENDED;
    qvs_session_note(s, m);
    if (r != QVS_READ_OK || (m.code != QVS_M_BLOB_PIECE && m.code != QVS_M_BLOB_ABORT)) {
      qvs_session_break(s, out, m.code);
      return VALUE_BROKEN;
    }
    if (m.code == QVS_M_BLOB_ABORT) return VALUE_ABANDONED;
    if (m.text.empty()) return too_long ? VALUE_TOO_LONG : VALUE_WHOLE;
    if (value == nullptr || too_long) continue;
    if (value->size() + m.text.size() > kValueMax) {
      too_long = true;
      value->clear();
      value->shrink_to_fit();
      continue;
    }
    value->append(m.text);
  }
}

// Nothing more of the request runs; its reply holds this one error.
void abandon(qvs_session* s, qvs_error_id id, qvs_out* out) {
  if (s->abandoned) return;
  s->abandoned = true;
  qvs_reply_error(out, qvs_fail(id));
}

// Reads count values into *values; false when the stream ended. Values is
// cleared when the request is abandoned or the stream broken.
bool read_values(qvs_session* s, qvs_in* in, int32_t count, bool keep, qvs_out* out,
                 std::vector<std::string>* values) {
  values->clear();
  for (int32_t i = 0; i < count; ++i) {
    std::string v;
    value_end end = read_value(s, in, keep ? &v : nullptr, out);
    if (end == VALUE_ENDED) return false;
    if (end != VALUE_WHOLE) {
      values->clear();
      if (end == VALUE_ABANDONED) abandon(s, QVS_E_BLOB_ABANDONED, out);
      if (end == VALUE_TOO_LONG) abandon(s, QVS_E_BLOB_VALUE, out);
      return true;
    }
    if (keep) values->push_back(std::move(v));
  }
  return true;
}

// A descriptor that says its value follows.
bool sent(const unsigned char* desc) {
  return (bo::get_be16(desc + QVS_DESC_FLAGS) & QVS_DESC_NULL) == 0;
}

bool bind_next(qvs_statement* st, std::size_t input, const std::vector<std::string>& values,
               std::size_t* next, qvs_failure* f) {
  if (*next >= values.size()) {
    *f = qvs_fail(QVS_E_BLOB_VALUE);
    return false;
  }
  return qvs_engine_bind_blob(st->prepared.get(), input, &values[(*next)++], f);
}

}  // namespace

void qvs_h_blob_abort(qvs_session* s, const qvs_message&, qvs_out* out) {
  abandon(s, QVS_E_BLOB_ABANDONED, out);
}

bool qvs_h_blob_values(qvs_session* s, qvs_in* in, const qvs_message& m, qvs_out* out) {
  qvs_statement* st = nullptr;
  if (!s->abandoned && !s->current_failed) st = qvs_current_statement(s, out);
  std::vector<std::string> values;
  if (!read_values(s, in, m.count, st != nullptr, out, &values)) return false;
  if (st != nullptr && !s->abandoned) st->blob_values = std::move(values);
  return true;
}

bool qvs_read_row_blobs(qvs_session* s, qvs_in* in, const qvs_statement& st,
                        std::string_view rows, std::size_t row_size, qvs_out* out,
                        std::vector<std::string>* values) {
  std::vector<std::size_t> at = qvs_blob_columns(st);
  int32_t count = 0;
  for (std::size_t r = 0; row_size > 0 && r + row_size <= rows.size(); r += row_size)
    for (std::size_t offset : at)
      if (offset + QVS_BLOB_DESC_LEN <= row_size &&
          sent(reinterpret_cast<const unsigned char*>(rows.data()) + r + offset))
        ++count;
  return read_values(s, in, count, true, out, values);
}

bool qvs_bind_blob_values(qvs_statement* st, qvs_failure* f) {
  std::vector<std::string> values = std::move(st->blob_values);
  st->blob_values.clear();
  std::size_t next = 0;
  for (std::size_t i = 0; i < st->values.size(); ++i) {
    const qvs_value& v = st->values[i];
    if (!sqltype_is_blob(v.type & SQLT_TYPE_MASK) || v.indicator < 0 ||
        v.data.size() < QVS_BLOB_DESC_LEN ||
        !sent(reinterpret_cast<const unsigned char*>(v.data.data())))
      continue;
    if (!bind_next(st, i, values, &next, f)) return false;
  }
  if (next == values.size()) return true;
  *f = qvs_fail(QVS_E_BLOB_VALUE);
  return false;
}

bool qvs_bind_row_blobs(qvs_statement* st, std::string_view row,
                        const std::vector<std::string>& values, std::size_t* next,
                        qvs_failure* f) {
  std::vector<std::size_t> at = qvs_blob_columns(*st);
  std::size_t input = 0, k = 0;
  for (const qvs_engine_column& c : st->info.columns) {
    if (sqltype_is_blob(c.type & SQLT_TYPE_MASK)) {
      std::size_t offset = at[k++];
      if (offset + QVS_BLOB_DESC_LEN <= row.size() &&
          sent(reinterpret_cast<const unsigned char*>(row.data()) + offset) &&
          !bind_next(st, input, values, next, f))
        return false;
    }
    ++input;
  }
  return true;
}
