// The database list, through the current connection or by visiting the
// servers of the DBPATH search, and the current connection's server names.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "messages/message_numbers.h"
#include "oslib/oslib.h"
#include "sqlclient/client_internal.h"
#include "sqlclient/connection_internal.h"
#include "sqlclient/sqlclient.h"
#include "sqlclient/text_maps.h"
#include "sqlclient/wire.h"
#include "values/values.h"

namespace {

enum : size_t { SERVER_NAME_MAX = 18 };
// Read in the place of a name's length, it ends the list as a protocol error.
enum : uint16_t { NAMES_BROKEN = 0xFFFF };

// Where the names go: the caller's array and buffer.
struct name_sink {
  int32_t* count;
  char** names;
  int32_t capacity;
  char* buffer;
  int32_t room;
};

// Reads the names of a 26 or 57 reply; false after a protocol error.
bool read_names(name_sink& out, const std::string& suffix, sqli_client_state* state) {
  sqli_stream* s = sqli_current_stream(state);
  int32_t l = static_cast<int32_t>(suffix.size());
  for (;;) {
    uint16_t n = sqli_get_ushort(s);
    if (n == 0) return true;
    if (n == NAMES_BROKEN) {
      sqli_protocol_error(state);
      return false;
    }
    // With "@srv" as suffix, a 5-byte name needs 5 + 4 + 1 = 10 bytes and room must exceed that. A
    // name that does not fit is skipped on the wire, so the next length is read from the right
    // place.
    if (*out.count >= out.capacity || n + l + 1 >= out.room) {
      sqli_skip_bytes(n, s);
      continue;
    }
    int32_t len = 0;
    if (conv_db_to_client && !sqli_apicode_active()) {
      std::string work(n, '\0');
      sqli_get_bytes_padded(work.data(), n, s);
      int32_t wn = static_cast<int32_t>(strnlen(work.data(), n));
      int truncated = 0;
      len = wn > 0 ? cs_convert_buffer(conv_db_to_client, work.data(), &wn, out.buffer,
                                       out.room - (l + 1), &truncated)
                   : 0;
      // A name that cannot be converted whole is left out, since a shortened one would name
      // another database.
      if (len < 0 || truncated) len = 0;
    } else {
      sqli_get_bytes_padded(out.buffer, n, s);
      len = static_cast<int32_t>(strnlen(out.buffer, n));
    }
    if (len == 0) continue;
    // Copies the suffix with its terminator. For "stores" and "@srv" the buffer then advances by 6
    // + 4 + 1 = 11.
    std::memcpy(out.buffer + len, suffix.c_str(), suffix.size() + 1);
    out.names[(*out.count)++] = out.buffer;
    out.buffer += len + l + 1;
    out.room -= len + l + 1;
  }
}

// The reply to message 26.
void read_dblist(name_sink& out, const std::string& suffix, sqli_client_state* state) {
  sqli_stream* s = sqli_current_stream(state);
  sqli_send_end(state);
  int16_t code = sqli_get_short(s);
  state->reply_pending = 0;
  // Set when the reply was the waiting kind, which is answered with an exit after its end code.
  bool waits = false;
  if (code == sqr_error) {
    if (sqli_read_error(state) != 0) return;
  } else if (code == sqr_dblist || code == sqr_dblist_wait) {
    if (!read_names(out, suffix, state)) return;
    waits = code == sqr_dblist_wait;
  } else {
    sqli_protocol_error(state);
    return;
  }
  code = sqli_get_short(s);
  if (code == sqr_exit) {
    sqli_send_code(sqm_exit, state);
    sqli_flush(s);
    sqli_read_completion(state);
    // The exit has just been answered, so this stops a second one from being sent below.
    waits = false;
  } else if (code != sqr_end) {
    sqli_protocol_error(state);
    return;
  }
  if (waits) {
    sqli_send_code(sqm_exit, state);
    sqli_flush(s);
    sqli_read_completion(state);
  }
}

void dblist_request(name_sink& out, const std::string& suffix, int32_t first,
                    sqli_client_state* state) {
  sqli_send_code(sqm_dblist, state);
  read_dblist(out, suffix, state);
  if (*state->sqlcode < 0) return;
  // Sorts only the names from first on, so those of servers listed earlier keep their places.
  if (*out.count > first)
    std::qsort(out.names + first, static_cast<size_t>(*out.count - first), sizeof(char*),
               collate_compare);
}

// The distinct server names of a DBPATH text, in collation order.
std::vector<std::string> dbpath_servers(const std::string& text) {
  std::vector<std::string> servers;
  for (size_t at = text.find("//"); at != std::string::npos; at = text.find("//", at)) {
    // Moving past the slashes first means that a skipped name still advances the search.
    at += 2;
    size_t end = text.find_first_of("/:", at);
    std::string name = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (name.empty() || name.size() > SERVER_NAME_MAX) continue;
    const char* key = name.c_str();
    bool known = std::any_of(servers.begin(), servers.end(), [&](const std::string& s) {
      const char* other = s.c_str();
      // Names that collate as equal count as one server, and the first spelling is kept.
      return collate_compare(&key, &other) == 0;
    });
    if (!known) servers.push_back(name);
  }
  std::sort(servers.begin(), servers.end(), [](const std::string& a, const std::string& b) {
    const char* x = a.c_str();
    const char* y = b.c_str();
    return collate_compare(&x, &y) < 0;
  });
  return servers;
}

// The DBPATH text of the default server's entries and of DBPATH itself.
bool dbpath_text(std::string* text) {
  asf_name_spec none{7, nullptr};
  char* entries = nullptr;
  if (sqli_dbpath_list(&none, &entries) != 0) return false;
  *text = entries;
  std::free(entries);
  // The colon keeps the last entry of the list from running into the first one of DBPATH.
  if (const char* dbpath = qvn_getenv("DBPATH")) *text += std::string(":") + dbpath;
  return true;
}

void add_failed(std::string& failed, const std::string& server) {
  if (failed.empty()) {
    // Later names are added only while the comma, the name and a terminator still fit in the
    // message area.
    failed = server;
  } else if (failed.size() + 1 + server.size() < sizeof(sqli_comm_area::message)) {
    failed += "," + server;
  }
}

// Visits each server over a temporary connection of its own. A server that fails is noted and
// passed over, but an open error other than ASF_E_CONNECT ends the listing at once.
void dblist_servers(name_sink& out, sqli_client_state* state) {
  if (sqli_first_use(state) != 0) return;
  std::string text;
  if (!dbpath_text(&text)) return;
  bool unreachable = false;
  std::string failed;
  int32_t first = 0;
  for (const std::string& server : dbpath_servers(text)) {
    std::string designation = "@" + server;
    sqli_connection* conn = sqli_connection_new(designation.c_str());
    if (!conn) {
      sqli_raise(MSG_ALLOCATION_FAILED);
      return;
    }
    if (sqli_asf_open(conn, nullptr, 1, state, 0, nullptr) != 0) {
      if (*state->sqlcode != ASF_E_CONNECT) {
        sqli_connection_free(conn);
        sqli_switch_connection(nullptr, state);
        return;
      }
      unreachable = true;
    } else if (sqli_connection_activate(conn, state) != 0) {
      sqli_asf_release(conn);
    } else {
      dblist_request(out, designation, first, state);
      int32_t listed = *state->sqlcode;
      // The request may have ended the connection, so it is released only if it is still the
      // current one.
      bool alive = state->current == conn;
      // After a failure first stays put, and names already stored from this server are sorted
      // along with the next server's.
      if (alive && sqli_asf_release(conn) == 0 && listed == 0) first = *out.count;
    }
    // The code is cleared so that the next server starts without this one's error; only the
    // server's name is remembered.
    if (*state->sqlcode != 0) {
      *state->sqlcode = 0;
      add_failed(failed, server);
    }
    // The state must let go of the connection before it is freed, or it would keep a dangling
    // current pointer.
    sqli_switch_connection(nullptr, state);
    sqli_connection_free(conn);
  }
  if (unreachable) sqli_set_error(ASF_E_CONNECT, 0, nullptr);
  if (!failed.empty()) {
    // Written after the error is set, so the message area ends up holding the failed servers.
    std::strncpy(state->ca->message, failed.c_str(), SQLI_MESSAGE_MAX);
    state->ca->message[SQLI_MESSAGE_MAX] = 0;
  }
}

}  // namespace

// On success names holds pointers into the caller's buffer, each ending in "@" and a server name.
// The return value is the error code, or -1 without a client state.
int sqli_dblist(int32_t* count, char** names, int32_t capacity, char* buffer, int32_t room) {
  sqli_client_state* state = sqli_client_state_get();
  if (!state) return -1;
  *count = 0;
  if (sqli_begin_request(state) != 0) return state->ca->code;
  name_sink out{count, names, capacity, buffer, room};
  if (sqli_connection* conn = state->current) {
    std::string suffix =
        std::string("@") +
        std::string(conn->server_name ? conn->server_name : "").substr(0, SERVER_NAME_MAX);
    dblist_request(out, suffix, 0, state);
  } else {
    dblist_servers(out, state);
  }
  // On an error the count goes back to 0, even if some names were stored before it happened.
  if (state->ca->code != 0)
    *count = 0;
  else
    *count = strlist_unique(names, *count);
  return state->ca->code;
}

// Each output pointer may be null. The strings still belong to the connection, so callers must not
// free them; without a current connection the outputs are left untouched.
int sqli_server_names(const char** server, const char** host, char* kind) {
  sqli_client_state* state = sqli_client_state_get();
  if (!state || !state->current) return -1;
  const sqli_connection* conn = state->current;
  if (server) *server = conn->server_name;
  if (host) *host = conn->host;
  if (kind) *kind = conn->server_kind;
  return 0;
}
