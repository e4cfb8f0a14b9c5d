// Exchanges of a new connection and of leaving one: the version and its
// capability word, the server properties, the transaction check.
#include <algorithm>
#include <cstring>

#include "sqlclient/client_internal.h"
#include "sqlclient/connection_internal.h"
#include "sqlclient/sqlclient.h"
#include "sqlclient/wire.h"

namespace {

enum : int32_t { VERSION_KEPT = 8, PROPS_NAME_MAX = 83 };
enum : int16_t { TAG_VERSION = 2, TAG_FLAGS1 = 3, TAG_FLAGS2 = 4 };

// Reads a padded text of n bytes, keeping at most `keep` of them in out
// (terminated) and skipping the rest.
void read_text_kept(char* out, int32_t n, int32_t keep, sqli_stream* s) {
  // out needs room for keep + 1 bytes, the last one for the terminator.
  out[sqli_get_bytes_kept(out, n, keep, s)] = 0;
}

// The protocol error; -1.
int broken(sqli_client_state* state) {
  sqli_protocol_error(state);
  return -1;
}

// ORs length / 4 longs into the word and skips what is left of the length.
void read_flag_words(int32_t length, int32_t* word, sqli_stream* s) {
  // A length of 10 reads two longs and skips 2 bytes. The test of the stream ends the loop early
  // when reading fails.
  for (int32_t i = 0; i < length / 4 && !sqli_stream_failed(s); ++i) *word |= sqli_get_int(s);
  sqli_skip_bytes(length % 4, s);
}

}  // namespace

int32_t sqli_version_capabilities(const char* version) {
  char v[VERSION_KEPT + 1] = {0};
  std::strncpy(v, version, VERSION_KEPT);
  // No dot among the first three characters means a two-character prefix, which is cut off:
  // "QV7.23UC" becomes "7.23UC".
  if (v[0] != '.' && v[1] != '.' && v[2] != '.') {
    std::memmove(v, v + 2, VERSION_KEPT - 2);
    v[VERSION_KEPT - 2] = v[VERSION_KEPT - 1] = 0;
  }
  // The thresholds are compared as bytes, from low to high, so their order matters. "7.22" gets
  // exit and autofree, "7.23" all three capabilities, "8.00" exit alone, and "9.00" all three
  // again. Comparing five bytes includes the terminator, so a version equal to a threshold falls
  // into the range above it.
  if (std::memcmp(v, "6.00", 5) < 0) return 0;
  if (std::memcmp(v, "7.22", 5) < 0) return SQLI_CAP_EXIT;
  if (std::memcmp(v, "7.23", 5) < 0) return SQLI_CAP_EXIT | SQLI_CAP_AUTOFREE;
  if (std::memcmp(v, "7.z", 4) < 0) return SQLI_CAP_EXIT | SQLI_CAP_AUTOFREE | SQLI_CAP_DEFERRED;
  if (std::memcmp(v, "9.00", 5) < 0) return SQLI_CAP_EXIT;
  return SQLI_CAP_EXIT | SQLI_CAP_AUTOFREE | SQLI_CAP_DEFERRED;
}

// The capability word is zeroed first, so a failed exchange leaves the connection with none. A
// version text longer than eight bytes is cut, but read to its end so that the end code is found.
int sqli_version_exchange(sqli_client_state* state, int32_t* capabilities) {
  *capabilities = 0;
  sqli_stream* s = sqli_current_stream(state);
  if (!s) return -1;
  sqli_send_code(sqm_version, state);
  sqli_send_end(state);
  int16_t code = sqli_get_short(s);
  state->reply_pending = 0;
  if (code != sqr_version) return broken(state);
  int16_t n = sqli_get_short(s);
  if (n < 0) return broken(state);
  char version[VERSION_KEPT + 1];
  read_text_kept(version, n, VERSION_KEPT, s);
  if (sqli_get_short(s) != sqr_end) return broken(state);
  *capabilities = sqli_version_capabilities(version);
  return 0;
}

int sqli_server_props(sqli_server_props_record* record) {
  sqli_client_state* state = sqli_client_state_get();
  if (!state || !record) return -1;
  *record = sqli_server_props_record{};
  if (sqli_begin_request(state) != 0 || !state->current) return -1;
  sqli_connection* conn = state->current;
  // Asks for the version again and refreshes the connection's capabilities, which decide whether
  // the properties can be requested.
  if (sqli_version_exchange(state, &conn->capabilities) != 0) return -1;
  if (!(conn->capabilities & SQLI_CAP_EXIT)) return -1;
  sqli_stream* s = conn->stream;
  sqli_put_short(sqm_info, s);
  sqli_put_short(SQLI_INFO_PROPERTIES, s);
  sqli_put_short(0, s);
  sqli_put_short(0, s);
  sqli_flush(s);
  if (sqli_get_short(s) != sqr_info) return broken(state);
  // Each item is a tag, a length and that many bytes; a tag of zero or less ends the list. Unknown
  // tags are skipped by their length, which keeps the stream in step.
  for (;;) {
    int16_t tag = sqli_get_short(s);
    if (tag <= 0) break;
    int16_t length = sqli_get_short(s);
    if (length < 0) return broken(state);
    switch (tag) {
      case TAG_VERSION:
        // Four bytes hold the version number and the rest is the name: a length of 20 leaves 16
        // bytes of name.
        if (length < 4) return broken(state);
        record->version = sqli_get_int(s);
        if (length > 4) read_text_kept(record->name, length - 4, PROPS_NAME_MAX, s);
        break;
      case TAG_FLAGS1:
        read_flag_words(length, &record->flags1, s);
        break;
      case TAG_FLAGS2:
        read_flag_words(length, &record->flags2, s);
        break;
      default:
        sqli_skip_bytes(length, s);
        break;
    }
  }
  return *state->sqlcode < 0 ? -1 : 0;
}

// Returns 0 when no transaction is open, -1 on failure, or the non-zero value the server reported,
// in which case the given code is raised.
int sqli_xact_check(sqli_connection* conn, int32_t code, sqli_client_state* state) {
  // Such a server is not asked: an open database counts as an open transaction.
  if (!(conn->capabilities & SQLI_CAP_EXIT)) {
    if (!conn->database_open) return 0;
    sqli_raise(code);
    return -1;
  }
  // The check may concern a connection other than the current one, so the current one is
  // remembered and restored at the end.
  sqli_connection* previous = state->current;
  sqli_switch_connection(conn, state);
  sqli_stream* s = conn->stream;
  sqli_send_code(sqm_xact_check, state);
  sqli_send_end(state);
  int16_t reply = sqli_get_short(s);
  state->reply_pending = 0;
  int result = 0;
  if (reply == sqr_error) {
    if (sqli_read_error(state) != 0) result = -1;
  } else if (reply == sqr_xact) {
    int16_t open = sqli_get_short(s);
    if (open != 0) {
      sqli_raise(code);
      result = open;
    }
  } else {
    sqli_protocol_error(state);
    result = -1;
  }
  // A protocol error drops the connection, which then is no longer current.
  if (state->current == conn) sqli_read_end(sqli_get_short(s), state);
  // conn was dropped on the way. The result must then not read as success, and previous must not
  // lead back to conn.
  if (state->current != conn) {
    if (result == 0) result = -1;
    if (previous == conn) previous = nullptr;
  }
  sqli_switch_connection(previous, state);
  return result;
}
