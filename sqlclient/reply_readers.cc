// Readers of the server's reply messages. Every count, length and offset is
// checked before it is used; a reply that breaks them is the protocol error.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "messages/message_numbers.h"
#include "oslib/oslib.h"
#include "platform/byteorder.h"
#include "sqlclient/client_internal.h"
#include "sqlclient/connection_internal.h"
#include "sqlclient/sqlclient.h"
#include "sqlclient/sqlstate.h"
#include "sqlclient/text_maps.h"
#include "sqlclient/wire.h"
#include "values/values.h"

namespace {

// FETCH_MAX is the largest value the statement's 16-bit buffer_size can hold. ERROR_TEXT_READ
// sizes the stack buffer of sqli_read_error, which adds one byte for the terminator.
enum : int32_t {
  FETCH_SMALL = 1024,
  FETCH_LARGE = 2048,
  FETCH_MIN = 4096,
  FETCH_MAX = INT16_MAX,
  SMALL_ROW = 512,
  ERROR_TEXT_READ = 72,
  SERVER_NAME_MAX = 18,
  DATABASE_NAME_MAX = 128,
};
enum : int16_t { CODE_SKIPPED = -619, CODE_WITHOUT_TEXT = -368 };
// NOT_NULL is one of the bits of TYPE_FLAGS, so it has to be tested before the flags are masked
// off: 0x0102 gives type 2 and nullable 0.
enum : int16_t { NOT_NULL = 0x0100, TYPE_FLAGS = 0x0700 };

int broken(sqli_client_state* state) {
  sqli_protocol_error(state);
  return -1;
}

// Decides whether a description is checked and stored or merely read off the stream.
bool described_type(int16_t type) {
  switch (type) {
    case 2:
    case 3:
    case 4:
    case 6:
    case 7:
    case 33:
    case 56:
      return true;
    default:
      return false;
  }
}

// Holds a description while it is read, so that a broken reply is refused before the statement's
// own columns and buffers are touched.
struct description {
  int16_t row_size = 0;
  std::vector<sqli_column> columns;
  std::string names;  // m bytes
  bool has_blob = false;
};

// Reads the column block and checks its counts and, when the columns are
// kept, each column against the row and the names; false when broken.
bool read_column_block(description& d, bool kept, sqli_stream* s) {
  d.row_size = sqli_get_short(s);
  int16_t n = sqli_get_short(s);
  int16_t m = sqli_get_short(s);
  if (d.row_size < 0 || n < 0 || m < 0) return false;
  d.columns.resize(static_cast<size_t>(n));
  for (sqli_column& c : d.columns) {
    // Ends the loop at the first failure instead of filling up to 32767 columns from a dead
    // stream.
    if (sqli_stream_failed(s)) return false;
    c.name_offset = sqli_get_ushort(s);
    c.row_offset = sqli_get_short(s);
    int16_t type = sqli_get_short(s);
    c.length = sqli_get_short(s);
    c.nullable = (type & NOT_NULL) ? 0 : 1;
    c.type = static_cast<int16_t>(type & ~TYPE_FLAGS);
  }
  if (sqli_stream_failed(s)) return false;
  d.names.assign(static_cast<size_t>(m), '\0');
  sqli_get_bytes_padded(d.names.data(), m, s);
  if (sqli_stream_failed(s)) return false;
  // The whole block has been consumed by now, so the next message starts at the right byte even
  // when the columns are dropped unchecked.
  if (!kept) return true;
  for (const sqli_column& c : d.columns) {
    if (c.length < 0 || c.row_offset < 0 ||
        c.row_offset + sqltype_column_size(c.type, c.length) > d.row_size)
      return false;
    // Without names the only valid offset is 0; otherwise the offset must fall inside the m bytes.
    if (m == 0 ? c.name_offset != 0 : c.name_offset >= m) return false;
    // Names are later read as C strings, so a zero byte must follow within the block. With m = 4
    // and the bytes "ab", 0, "c", offset 0 passes and offset 3 fails.
    if (m > 0 && !std::memchr(d.names.data() + c.name_offset, 0, m - c.name_offset)) return false;
    int code = c.type & SQLT_TYPE_MASK;
    if (code == SQLT_BYTE || code == SQLT_TEXT) d.has_blob = true;
  }
  return true;
}

// The names in the client code set, each converted on its own; the offsets
// become running sums of the converted lengths. False when a name fails.
bool convert_names(description& d) {
  std::string out;
  std::vector<uint16_t> offsets;
  for (const sqli_column& c : d.columns) {
    const char* name = d.names.data() + c.name_offset;
    int32_t room = cs_output_size(conv_db_to_client, name, nullptr) + 4;
    std::string piece(static_cast<size_t>(room), '\0');
    int truncated = 0;
    int32_t n = cs_convert_buffer(conv_db_to_client, name, nullptr, piece.data(), room, &truncated);
    // Offsets are 16-bit, so the sum is checked before the next piece is added; the offset pushed
    // below therefore fits.
    if (n < 0 || truncated || out.size() + static_cast<size_t>(n) > UINT16_MAX) return false;
    offsets.push_back(static_cast<uint16_t>(out.size()));
    piece.resize(static_cast<size_t>(n));
    // Ends each piece with a zero whether or not the converter's count included one.
    if (piece.empty() || piece.back() != '\0') piece.push_back('\0');
    out += piece;
  }
  // Reached after every name has converted, so a failure above leaves d as it was.
  for (size_t i = 0; i < offsets.size(); ++i) d.columns[i].name_offset = offsets[i];
  d.names = out;
  return true;
}

// Puts a checked description into the record.
void commit_description(sqli_statement* stmt, description& d) {
  sqli_statement_drop_description(stmt);
  stmt->buffer_size = 0;
  stmt->rows = 0;
  stmt->row_size = d.row_size;
  stmt->column_count = 0;
  if (!d.columns.empty()) {
    stmt->columns = static_cast<sqli_column*>(std::malloc(d.columns.size() * sizeof(sqli_column)));
    if (!stmt->columns) {
      stmt->row_size = 0;
      sqli_raise(MSG_ALLOCATION_FAILED);
      return;
    }
    std::copy(d.columns.begin(), d.columns.end(), stmt->columns);
    stmt->column_count = static_cast<int16_t>(d.columns.size());
  }
  int32_t size = sqli_fetch_buffer_size(d.row_size, d.has_blob, stmt->flags & SQLI_STMT_DEFERRED);
  if (conv_db_to_client && !d.names.empty() && !sqli_apicode_active() && !convert_names(d))
    sqli_raise(MSG_ALLOCATION_FAILED);
  size_t m = d.names.size();
  stmt->row_buffer = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(size)));
  // The extra byte makes the block non-empty even without names, so a null here can only mean that
  // the allocation failed.
  stmt->names = static_cast<char*>(std::calloc(m + 1, 1));
  if (sqli_apicode_active()) stmt->converted_names = static_cast<char*>(std::calloc(m + 1, 1));
  if (!stmt->row_buffer || !stmt->names || (sqli_apicode_active() && !stmt->converted_names)) {
    sqli_statement_drop_description(stmt);
    stmt->column_count = 0;
    stmt->row_size = 0;
    sqli_raise(MSG_ALLOCATION_FAILED);
    return;
  }
  std::memcpy(stmt->names, d.names.data(), m);
  if (stmt->converted_names && m > 0)
    sqli_text_hook_in()(stmt->names, stmt->converted_names, static_cast<int32_t>(m));
  stmt->buffer_size = static_cast<int16_t>(size);
  stmt->position = stmt->row_buffer;
  // For type 6, rows starts as the number of whole rows the buffer holds rather than 0: 4096 bytes
  // and a row size of 100 give 40. The row size test also guards the division.
  if (stmt->type == 6 && stmt->row_size > 0)
    stmt->rows = static_cast<int16_t>(stmt->buffer_size / stmt->row_size);
}

}  // namespace

// Gives 0 when the variable is unset or not a number. Values wrap to 16 bits, so 40000 becomes
// -25536. sqli_fetch_buffer_size takes the result only through a maximum, so zero and negative
// values change nothing there.
int32_t sqli_fet_buf_size() {
  const char* v = qvn_getenv("FET_BUF_SIZE");
  if (!v) return 0;
  // A signed 16-bit number, as the buffer size is one.
  auto n = static_cast<uint32_t>(std::strtol(v, nullptr, 10));
  return static_cast<int16_t>(static_cast<uint16_t>(n));
}

// Consumes the full n bytes and their pad but stores at most max of them, and returns the number
// stored. It adds no terminator; the caller does. n must not be negative.
int32_t sqli_get_bytes_kept(char* dest, int32_t n, int32_t max, sqli_stream* s) {
  int32_t k = std::min(n, max);
  if (k == n) {
    sqli_get_bytes_padded(dest, n, s);
  } else {
    sqli_read_bytes(dest, k, s);
    int32_t rest = n + (n & 1) - k;  // what is left on the wire, pad included
    // What remains is odd only when k is odd. With n = 10 and max = 3, 7 bytes are left: one is
    // read here and an even 6 are skipped, so no further pad comes into play.
    if (rest & 1) {
      sqli_get_byte(s);
      --rest;
    }
    sqli_skip_bytes(rest, s);
  }
  return k;
}

// A plain row of 100 bytes starts at 1024 and is raised to 4096; a row of 5000 gets 5000.
// FET_BUF_SIZE can enlarge the result up to FETCH_MAX, but with a blob column only when deferred
// is set. row_size must not exceed FETCH_MAX, or the bounds of the clamp would cross.
int32_t sqli_fetch_buffer_size(int32_t row_size, int has_blob, int deferred) {
  int32_t size;
  if (has_blob) {
    size = row_size;
    if (deferred) size = std::max(size, sqli_fet_buf_size());
  } else {
    size = row_size <= SMALL_ROW ? FETCH_SMALL : FETCH_LARGE;
    if (row_size > FETCH_SMALL) size = row_size;
    size = std::max(size, sqli_fet_buf_size());
  }
  size = std::max<int32_t>(size, FETCH_MIN);
  return std::clamp<int32_t>(size, row_size, FETCH_MAX);
}

int sqli_read_describe(sqli_statement* stmt, sqli_client_state* state) {
  sqli_stream* s = sqli_current_stream(state);
  int16_t type = sqli_get_short(s);
  int16_t id = sqli_get_short(s);
  state->ca->errd[3] = sqli_get_int(s);
  description d;
  bool kept = described_type(type);
  // The block is read before stmt is tested, and a null stmt counts as a broken reply.
  if (!read_column_block(d, kept, s) || !stmt) return broken(state);
  stmt->type = type;
  stmt->id = id;
  // For a type that is not kept, only type and id reach the statement, and three of those types
  // also raise a warning.
  if (kept)
    commit_description(stmt, d);
  else if (type == 1 || type == 12 || type == 38)
    sqli_mark_kind_warning(state);
  return 0;
}

// Sets a flag and reads nothing from the stream; a null statement is accepted.
void sqli_mark_done(sqli_statement* stmt) {
  if (stmt) stmt->open_flags |= SQLI_OPEN_SERVER_CLOSED;
}

// Returns 0 once the message has been read, even though it reports an error: the server's error
// travels through sqli_raise, and -1 is left for a reply that breaks the protocol.
int sqli_read_error(sqli_client_state* state) {
  sqli_stream* s = sqli_current_stream(state);
  sqli_comm_area* ca = state->ca;
  int16_t code = sqli_get_short(s);
  int16_t isam = sqli_get_short(s);
  int16_t offset = sqli_get_short(s);
  // This code is dropped without a trace: its text is skipped, and neither errd nor the message
  // changes.
  if (code == CODE_SKIPPED) {
    int16_t length = sqli_get_short(s);
    if (length < 0) return broken(state);
    sqli_skip_bytes(length, s);
    return 0;
  }
  ca->errd[1] = isam;
  ca->errd[4] = offset;
  // CODE_WITHOUT_TEXT carries no length word, so reading one would eat into the next message.
  if (code != CODE_WITHOUT_TEXT) {
    int16_t length = sqli_get_short(s);
    if (length < 0) return broken(state);
    char text[ERROR_TEXT_READ + 1];
    int32_t kept =
        std::min<int32_t>(sqli_get_bytes_kept(text, length, ERROR_TEXT_READ, s), SQLI_MESSAGE_MAX);
    text[kept] = 0;
    if (conv_db_to_client && !sqli_apicode_active() && kept > 0) {
      int truncated = 0;
      int32_t n = cs_convert_limited(conv_db_to_client, text, &kept, SQLI_MESSAGE_MAX, &truncated);
      if (n >= 0) text[std::min<int32_t>(n, SQLI_MESSAGE_MAX)] = 0;
    }
    std::memcpy(ca->message, text, std::strlen(text) + 1);
  }
  // A code of 0 would look like success to the caller, so it is replaced by an error number of its
  // own.
  sqli_raise(code == 0 ? static_cast<int32_t>(MSG_ERROR_NUMBER_ZERO) : code);
  return 0;
}

// Appends one row to the statement's buffer and counts it. Rows lie packed at stmt->position,
// without the wire's pad byte, so rows of 3 bytes start at 0, 3 and 6.
int sqli_read_row(sqli_statement* stmt, sqli_client_state* state) {
  sqli_stream* s = sqli_current_stream(state);
  int16_t word, size;
  if (s->readable >= 4) {
    // The row's words are in the receive buffer: read in place.
    word = static_cast<int16_t>(bo::get_be16(s->read_cursor));
    size = static_cast<int16_t>(bo::get_be16(s->read_cursor + 2));
    s->read_cursor += 4;
    s->readable -= 4;
    sqli_set_warn_chars(state->ca, word);
  } else {
    word = sqli_get_short(s);
    sqli_set_warn_chars(state->ca, word);
    size = sqli_get_short(s);
  }
  if (!stmt || size < 0) return broken(state);
  // The mismatched row is skipped whole, which keeps the stream in step, so this is a raised error
  // and not a broken reply.
  if (size != stmt->row_size) {
    sqli_skip_bytes(size, s);
    sqli_raise(MSG_ROW_SIZE_MISMATCH);
    stmt->flags &= static_cast<uint16_t>(~SQLI_STMT_COMPLETE);
    return 0;
  }
  int32_t used = stmt->row_buffer ? static_cast<int32_t>(stmt->position - stmt->row_buffer) : 0;
  // With a 4096-byte buffer and rows of 100, 40 rows use 4000 bytes and a 41st would need 4100, so
  // it is refused. An empty row needs no buffer and is merely counted. The last test keeps the
  // 16-bit row count from overflowing.
  if ((size > 0 && (!stmt->row_buffer || used + size > stmt->buffer_size)) ||
      stmt->rows == INT16_MAX)
    return broken(state);
  // The shortcut needs the pad byte in the buffer as well: an odd size of 3 takes 4 bytes.
  // Otherwise the stream functions fetch the rest.
  if (size > 0 && s->readable >= size + (size & 1)) {
    std::memcpy(stmt->position, s->read_cursor, static_cast<size_t>(size));
    s->read_cursor += size + (size & 1);
    s->readable -= size + (size & 1);
    s->ctl.timeout = -1;  // as any read of the bytes leaves it
    stmt->position += size;
  } else if (size > 0) {
    sqli_get_bytes_padded(stmt->position, size, s);
    stmt->position += size;
  }
  ++stmt->rows;
  stmt->flags &= static_cast<uint16_t>(~SQLI_STMT_COMPLETE);
  return 0;
}

// The reads follow the wire, where the counts arrive for errd[2], errd[5] and errd[1], so these
// lines cannot be reordered. SQLI_STMT_COMPLETE, cleared by each row, is set again here.
void sqli_read_done(sqli_statement* stmt, sqli_client_state* state) {
  sqli_stream* s = sqli_current_stream(state);
  int16_t word = sqli_get_short(s);
  sqli_diag_update(state);
  sqli_ansiwarn(word, state);
  state->ca->errd[2] = sqli_get_int(s);
  state->ca->errd[5] = sqli_get_int(s);
  state->ca->errd[1] = sqli_get_int(s);
  if (stmt) stmt->flags |= SQLI_STMT_COMPLETE;
}

// The row count precedes an ordinary error body, so it must be read before sqli_read_error takes
// over.
int sqli_read_error_rows(sqli_client_state* state) {
  state->ca->errd[2] = sqli_get_int(sqli_current_stream(state));
  return sqli_read_error(state);
}

// The number is read before stmt is tested, because it has to leave the stream either way. Without
// rows the positioned flag is cleared and the range is left alone.
int sqli_read_row_position(sqli_statement* stmt, sqli_client_state* state) {
  int32_t first = sqli_get_int(sqli_current_stream(state));
  if (!stmt) return 0;
  stmt->flags &= static_cast<uint16_t>(~SQLI_STMT_POSITIONED);
  if (stmt->rows <= 0) return 0;
  // Bounds first so that the sum below cannot overflow; first = 11 with 10 rows gives last_row 20.
  if (first < 1 || first > INT32_MAX - (stmt->rows - 1)) return broken(state);
  stmt->first_row = first;
  stmt->last_row = first + stmt->rows - 1;
  return 0;
}

// Writes the same errd[3] as sqli_read_describe, so whichever message comes later wins.
void sqli_read_cost(sqli_client_state* state) {
  sqli_stream* s = sqli_current_stream(state);
  state->ca->errd[0] = sqli_get_int(s);
  state->ca->errd[3] = sqli_get_int(s);
}

// Every field is read into a local first, so a broken reply leaves an earlier redirect untouched.
int sqli_read_redirect(sqli_client_state* state) {
  sqli_stream* s = sqli_current_stream(state);
  auto read_text = [s](int32_t n) {
    std::string t(static_cast<size_t>(n), '\0');
    sqli_get_bytes_padded(t.data(), n, s);
    // Going through c_str() cuts the text at its first zero byte.
    return std::string(t.c_str());
  };
  uint16_t server_n = sqli_get_ushort(s);
  // This length is unsigned, so one upper bound is enough; the signed lengths below also need a
  // test for negative values.
  if (server_n > SERVER_NAME_MAX) return broken(state);
  std::string server = read_text(server_n);
  int16_t db_n = sqli_get_short(s);
  if (db_n < 0 || db_n > DATABASE_NAME_MAX) return broken(state);
  std::string database = read_text(db_n);
  int16_t kind = sqli_get_short(s);
  int32_t flags = sqli_get_int(s);
  int16_t location_n = sqli_get_short(s);
  if (location_n < 0) return broken(state);
  std::string location = read_text(location_n);
  int16_t option_n = sqli_get_short(s);
  if (option_n < 0) return broken(state);
  std::string option = read_text(option_n);

  asf_login_args& r = state->redirect;
  // Frees the strings of an earlier redirect. group and group2 have no field in this message, so
  // they stay null.
  for (char** t : {&r.server, &r.database, &r.location, &r.option_value, &r.group2, &r.group}) {
    std::free(*t);
    *t = nullptr;
  }
  // An empty text is stored as null, not as an empty string.
  auto keep = [](const std::string& t) { return t.empty() ? nullptr : strdup(t.c_str()); };
  r.server = keep(server);
  if (!database.empty() && conv_db_to_client && !sqli_apicode_active()) {
    if (cs_convert_dup(conv_db_to_client, database.c_str(), nullptr, &r.database) < 0)
      sqli_raise(MSG_ALLOCATION_FAILED);
  } else {
    r.database = keep(database);
  }
  r.location = keep(location);
  r.option_value = keep(option);
  r.kind = kind;
  r.flags = static_cast<uint32_t>(flags);
  // Set last, when the fields are in place.
  state->redirect_received = 1;
  return 0;
}
