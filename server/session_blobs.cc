// Fetched BYTE and TEXT values: each row taken from the engine leaves its
// values in the statement's file of values and its descriptors carry their
// handles (statement, column, batch, row). Message 38 sends a descriptor
// back; the answer is the value in pieces of at most 1024 bytes, then a piece
// of length 0. The values of a batch stay until the next batch (9, 23 of a
// sequential cursor, an open, an execute returning a row), a close or a free.
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/byteorder.h"
#include "platform/platform.h"
#include "server/session_handlers.h"
#include "values/sql_types.h"

namespace {

enum : std::size_t { READ_CHUNK = 32 * QVS_BLOB_PIECE_MAX, FLUSH_AT = 64 * 1024 };

void close_file(qvs_blob_batch* b) {
  if (b->fd >= 0) ::close(b->fd);
  b->fd = -1;
  b->end = 0;
}

qvs_failure os_failure() {
  qvs_failure f = qvs_fail(QVS_E_BLOB_VALUE);
  f.isam = static_cast<int16_t>(-errno);
  return f;
}

// An unlinked file of mode 0600 in the temporary directory.
int make_file() {
  const char* dir = std::getenv("TMPDIR");
  std::string path = std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") +
                     "/qvserver-blobs-XXXXXX";
  int fd = ::mkstemp(path.data());
  if (fd >= 0) ::unlink(path.c_str());
  return fd;
}

bool append(qvs_blob_batch* b, const std::string& value, qvs_blob_spot* spot, qvs_failure* f) {
  spot->offset = b->end;
  spot->size = static_cast<int64_t>(value.size());
  if (value.empty()) return true;
  if (b->fd < 0 && (b->fd = make_file()) < 0) {
    *f = os_failure();
    return false;
  }
  if (::lseek(b->fd, b->end, SEEK_SET) < 0 || !pw_write_all(b->fd, value.data(), value.size())) {
    *f = os_failure();
    return false;
  }
  b->end += spot->size;
  return true;
}

// The value a descriptor of the statement's last rows names; null when none.
const qvs_blob_spot* named_spot(const qvs_statement& st, const unsigned char* desc) {
  auto id = static_cast<int16_t>(bo::get_be16(desc + QVS_DESC_STATEMENT));
  auto column = static_cast<int16_t>(bo::get_be16(desc + QVS_DESC_COLUMN));
  auto batch = static_cast<int32_t>(bo::get_be32(desc + QVS_DESC_BATCH));
  auto row = static_cast<int32_t>(bo::get_be32(desc + QVS_DESC_ROW));
  const qvs_blob_batch& b = st.blobs;
  if (id != st.id || batch != b.number || row < 0 || column < 0 ||
      static_cast<std::size_t>(row) >= b.rows.size() ||
      static_cast<std::size_t>(column) >= b.rows[static_cast<std::size_t>(row)].size())
    return nullptr;
  return &b.rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
}

}  // namespace

qvs_blob_batch::qvs_blob_batch(qvs_blob_batch&& other) noexcept
    : fd(other.fd), end(other.end), number(other.number), rows(std::move(other.rows)) {
  other.fd = -1;
  other.end = 0;
}

qvs_blob_batch& qvs_blob_batch::operator=(qvs_blob_batch&& other) noexcept {
  if (this != &other) {
    close_file(this);
    fd = other.fd;
    end = other.end;
    number = other.number;
    rows = std::move(other.rows);
    other.fd = -1;
    other.end = 0;
  }
  return *this;
}

qvs_blob_batch::~qvs_blob_batch() { close_file(this); }

std::vector<std::size_t> qvs_blob_columns(const qvs_statement& st) {
  std::vector<std::size_t> at;
  std::size_t offset = 0;
  for (const qvs_engine_column& c : st.info.columns) {
    const int t = c.type & SQLT_TYPE_MASK;
    if (t == SQLT_BYTE || t == SQLT_TEXT) at.push_back(offset);
    offset += static_cast<std::size_t>(sqltype_column_size(t, static_cast<uint16_t>(c.length)));
  }
  return at;
}

void qvs_blobs_new_batch(qvs_statement* st) {
  qvs_blob_batch& b = st->blobs;
  b.rows.clear();
  b.end = 0;  // the file is written over; its size stays that of the largest batch
  b.number = b.number == INT32_MAX ? 1 : b.number + 1;
}

void qvs_blobs_drop(qvs_statement* st) {
  int32_t number = st->blobs.number;
  st->blobs = qvs_blob_batch{};
  st->blobs.number = number;  // a handle of the values let go names nothing
}

bool qvs_blobs_keep_row(qvs_statement* st, unsigned char* row, qvs_failure* f) {
  // Rows without BYTE or TEXT columns, the most, pass without the list.
  if (!qvs_engine_row_has_blobs(st->prepared.get())) return true;
  std::vector<std::size_t> at = qvs_blob_columns(*st);
  const std::vector<std::string>& values = qvs_engine_row_blobs(st->prepared.get());
  if (values.size() != at.size()) {
    *f = qvs_fail(QVS_E_ROW_FORM);
    return false;
  }
  qvs_blob_batch& b = st->blobs;
  auto row_number = static_cast<uint32_t>(b.rows.size());
  std::vector<qvs_blob_spot> spots(at.size());
  for (std::size_t k = 0; k < at.size(); ++k) {
    unsigned char* desc = row + at[k];
    if (values[k].size() > static_cast<std::size_t>(INT32_MAX)) {
      *f = qvs_fail(QVS_E_BLOB_VALUE);
      return false;
    }
    if ((bo::get_be16(desc + QVS_DESC_FLAGS) & QVS_DESC_NULL) == 0 &&
        !append(&b, values[k], &spots[k], f))
      return false;
    bo::put_be16(desc + QVS_DESC_STATEMENT, static_cast<uint16_t>(st->id));
    bo::put_be16(desc + QVS_DESC_COLUMN, static_cast<uint16_t>(k));
    bo::put_be32(desc + QVS_DESC_BATCH, static_cast<uint32_t>(b.number));
    bo::put_be32(desc + QVS_DESC_ROW, row_number);
    bo::put_be32(desc + QVS_DESC_SIZE, static_cast<uint32_t>(spots[k].size));
  }
  b.rows.push_back(std::move(spots));
  return true;
}

void qvs_h_blob_request(qvs_session* s, const qvs_message& m, qvs_out* out) {
  qvs_statement* st = qvs_current_statement(s, out);
  if (st == nullptr) return;
  const qvs_blob_spot* spot = named_spot(*st, m.descriptor);
  if (spot == nullptr) return qvs_reply_error(out, qvs_fail(QVS_E_BLOB_VALUE));
  std::string chunk;
  for (int64_t done = 0; done < spot->size;) {
    auto n = static_cast<std::size_t>(std::min<int64_t>(READ_CHUNK, spot->size - done));
    chunk.resize(n);
    ssize_t got = ::pread(st->blobs.fd, chunk.data(), n, spot->offset + done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      if (got == 0) errno = EIO;
      return qvs_reply_error(out, os_failure());
    }
    for (std::size_t at = 0; at < static_cast<std::size_t>(got); at += QVS_BLOB_PIECE_MAX)
      qvs_put_blob_piece(out, chunk.substr(at, std::min<std::size_t>(QVS_BLOB_PIECE_MAX,
                                                                      static_cast<std::size_t>(got) - at)));
    done += got;
    if (out->bytes.size() >= FLUSH_AT && !qvs_session_flush(s, out)) return;
  }
  qvs_put_blob_piece(out, std::string());
}
