// Reading the request stream: primitives that pull bytes across pieces of the
// stream, and the reader of one request message.
#include <algorithm>
#include <cstring>

#include "platform/byteorder.h"
#include "server/codec.h"

namespace {

// Makes sure at least one unread byte is at hand. The loop, rather than a single call, passes over
// empty pieces. pos points into the source's own memory, so a piece must stay valid until its
// bytes are used up.
bool fill(qvs_in* in) {
  while (in->len <= 0) {
    const unsigned char* data = nullptr;
    int32_t len = 0;
    if (in->source.next == nullptr || !in->source.next(in->source.arg, &data, &len)) return false;
    in->pos = data;
    in->len = len;
  }
  return true;
}

// The data bytes of one value of message 5, by the low five bits of its type.
bool read_value_data(qvs_in* in, qvs_value* v) {
  // The mask drops flag bits above the type, so 0x102 reads like 2 and takes 4 bytes. The fixed
  // sizes are even, so qvs_get_padded adds no pad byte to them.
  switch (v->type & 0x1F) {
    case 0:
    case 13:
    case 15:
    case 16:
    case 5:
    case 8:
    case 10:
    case 14:
      return qvs_get_counted(in, &v->data);
    case 1:
      return qvs_get_padded(in, &v->data, 2);
    case 2:
    case 4:
    case 6:
    case 7:
      return qvs_get_padded(in, &v->data, 4);
    case 3:
      return qvs_get_padded(in, &v->data, 8);
    case 11:
    case 12:
      return qvs_get_padded(in, &v->data, QVS_BLOB_DESC_LEN);
    default:
      v->data.clear();
      return true;
  }
}

qvs_read_result read_values(qvs_in* in, qvs_message* m) {
  if (!qvs_get_s16(in, &m->count)) return QVS_READ_ENDED;
  // The count is checked before the resize, since a negative one cast to size_t would ask for a
  // huge vector.
  if (m->count < 0) return QVS_READ_BAD;
  m->values.resize(static_cast<std::size_t>(m->count));
  for (qvs_value& v : m->values) {
    if (!qvs_get_s16(in, &v.type) || !qvs_get_s16(in, &v.indicator) ||
        !qvs_get_s16(in, &v.length))
      return QVS_READ_ENDED;
    // A negative indicator marks a NULL, which has no data bytes on the wire; reading some would
    // eat the start of the next value. The length word is stored but does not decide how much is
    // read.
    if (v.indicator >= 0 && !read_value_data(in, &v)) return QVS_READ_ENDED;
  }
  return QVS_READ_OK;
}

// Message 81: subtype 1 asks for the server's properties, subtype 6 carries
// the client's environment. The pairs run to an empty name; the total field
// is not trusted.
qvs_read_result read_info(qvs_in* in, qvs_message* m) {
  if (!qvs_get_s16(in, &m->number)) return QVS_READ_ENDED;
  if (m->number == QVS_INFO_PROPERTIES) {
    // The two shorts are read and dropped so that the stream stands at the next message.
    int16_t zero[2];
    return qvs_get_s16(in, &zero[0]) && qvs_get_s16(in, &zero[1]) ? QVS_READ_OK : QVS_READ_ENDED;
  }
  if (m->number != QVS_INFO_ENVIRONMENT) return QVS_READ_BAD;
  if (!qvs_get_s16(in, &m->env_total) || !qvs_get_s16(in, &m->env_longest_name) ||
      !qvs_get_s16(in, &m->env_longest_value))
    return QVS_READ_ENDED;
  for (;;) {
    qvs_env_pair p;
    if (!qvs_get_counted(in, &p.name) || !qvs_get_counted(in, &p.value)) return QVS_READ_ENDED;
    // This test comes before the limit, so 256 pairs followed by the empty pair are accepted,
    // while a 257th named pair is QVS_READ_BAD.
    if (p.name.empty()) return p.value.empty() ? QVS_READ_OK : QVS_READ_BAD;
    if (m->env.size() >= QVS_ENV_PAIRS_MAX) return QVS_READ_BAD;
    m->env.push_back(std::move(p));
  }
}

// Stops before the rows. The caller must take row_count rows of row_size bytes, with their pads,
// before the next qvs_read_message, or row data would be read as a message code.
qvs_read_result read_put_rows(qvs_in* in, qvs_message* m) {
  if (!qvs_get_s16(in, &m->row_size)) return QVS_READ_ENDED;
  if (m->row_size < 0) return QVS_READ_BAD;
  if (!qvs_get_s16(in, &m->row_count)) return QVS_READ_ENDED;
  return m->row_count < 0 ? QVS_READ_BAD : QVS_READ_OK;
}

}  // namespace

// Copies across as many pieces as n needs; with n = 0 it succeeds without asking the source. On
// failure the bytes already taken are gone from the stream and out may be partly written.
bool qvs_get_bytes(qvs_in* in, void* out, std::size_t n) {
  auto* dst = static_cast<unsigned char*>(out);
  while (n > 0) {
    if (!fill(in)) return false;
    std::size_t k = std::min(n, static_cast<std::size_t>(in->len));
    if (dst != nullptr) {
      std::memcpy(dst, in->pos, k);
      dst += k;
    }
    in->pos += k;
    in->len -= static_cast<int32_t>(k);
    n -= k;
  }
  return true;
}

bool qvs_skip(qvs_in* in, std::size_t n) { return qvs_get_bytes(in, nullptr, n); }

bool qvs_get_s16(qvs_in* in, int16_t* v) {
  unsigned char b[2];
  if (!qvs_get_bytes(in, b, 2)) return false;
  *v = static_cast<int16_t>(bo::get_be16(b));
  return true;
}

bool qvs_get_u16(qvs_in* in, uint16_t* v) {
  unsigned char b[2];
  if (!qvs_get_bytes(in, b, 2)) return false;
  *v = bo::get_be16(b);
  return true;
}

bool qvs_get_s32(qvs_in* in, int32_t* v) {
  unsigned char b[4];
  if (!qvs_get_bytes(in, b, 4)) return false;
  *v = static_cast<int32_t>(bo::get_be32(b));
  return true;
}

// The pad is skipped without looking at its value.
bool qvs_get_padded_bytes(qvs_in* in, void* out, std::size_t n) {
  return qvs_get_bytes(in, out, n) && ((n & 1) == 0 || qvs_skip(in, 1));
}

// Sizes the string before reading, so after a failure it has n bytes that are not all from the
// stream.
bool qvs_get_padded(qvs_in* in, std::string* out, std::size_t n) {
  out->resize(n);
  return qvs_get_padded_bytes(in, out->data(), n);
}

// The length is unsigned, so it reaches 65535; such a text takes 65536 bytes after the length
// word, pad included.
bool qvs_get_counted(qvs_in* in, std::string* out) {
  uint16_t n = 0;
  return qvs_get_u16(in, &n) && qvs_get_padded(in, out, n);
}

// The reset keeps fields of an earlier message out of this one when the caller reuses m. After any
// result but QVS_READ_OK the fields may be partly filled.
qvs_read_result qvs_read_message(qvs_in* in, qvs_message* m) {
  *m = qvs_message{};
  if (!qvs_get_s16(in, &m->code)) return QVS_READ_ENDED;
  bool ok = true;
  switch (m->code) {
    case QVS_M_TEXT:
    case QVS_M_PREPARE:
      ok = qvs_get_s16(in, &m->count) && qvs_get_counted(in, &m->text);
      break;
    case QVS_M_CURSOR_NAME:
      ok = qvs_get_counted(in, &m->text);
      break;
    case QVS_M_STMT_ID:
    case QVS_M_FETCH:
    case QVS_M_ROLLBACK:
      ok = qvs_get_s16(in, &m->number);
      break;
    case QVS_M_VALUES:
      return read_values(in, m);
    case QVS_M_PUT_ROWS:
      return read_put_rows(in, m);
    case QVS_M_SCROLL_FETCH:
      ok = qvs_get_s16(in, &m->number) && qvs_get_s32(in, &m->position) &&
           qvs_get_s16(in, &m->size);
      break;
    case QVS_M_DATABASE:
      ok = qvs_get_counted(in, &m->text) && qvs_get_s16(in, &m->number);
      break;
    case QVS_M_BLOB_REQUEST:
      ok = qvs_get_bytes(in, m->descriptor, QVS_BLOB_DESC_LEN);
      break;
    case QVS_M_BLOB_PIECE: {
      if (!qvs_get_s16(in, &m->number)) return QVS_READ_ENDED;
      // Checked before any data is read, so a length of 1025 is refused at once.
      if (m->number < 0 || m->number > QVS_BLOB_PIECE_MAX) return QVS_READ_BAD;
      ok = qvs_get_padded(in, &m->text, static_cast<std::size_t>(m->number));
      break;
    }
    case QVS_M_BLOB_VALUES:
      if (!qvs_get_s16(in, &m->count)) return QVS_READ_ENDED;
      return m->count < 0 ? QVS_READ_BAD : QVS_READ_OK;
    case QVS_M_INFO:
      return read_info(in, m);
    // Listed though they carry no fields, because the default would report them as unknown.
    case QVS_M_OPEN:
    case QVS_M_EXECUTE:
    case QVS_M_CLOSE:
    case QVS_M_FREE:
    case QVS_M_END:
    case QVS_M_EXEC_ROW:
    case QVS_M_COMMIT:
    case QVS_M_DESCRIBE:
    case QVS_M_SCROLL:
    case QVS_M_DBLIST:
    case QVS_M_BEGIN:
    case QVS_M_BLOB_ABORT:
    case QVS_M_HOLD:
    case QVS_M_PREPARE_END:
    case QVS_M_VERSION:
    case QVS_M_EXIT:
    case QVS_M_EXEC_PROC:
    case QVS_M_XACT:
    case QVS_M_OPEN_FETCH:
    case QVS_M_AUTOFREE:
    case QVS_M_DESCRIBE_DEFERRED:
      break;
    default:
      return QVS_READ_UNKNOWN;
  }
  return ok ? QVS_READ_OK : QVS_READ_ENDED;
}
