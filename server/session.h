// One session: the request loop over the message stream of one association,
// the session's database, transaction and statements.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "server/codec.h"
#include "server/databases.h"
#include "server/errors.h"
#include "server/statements.h"

struct qvs_request_log;
struct qvs_script;

// What every session of a server shares; fixed once the server runs.
struct qvs_shared {
  qvs_store store;
  std::string version;             // the version text of message 53
  std::vector<std::string> names;  // the server's own names (its sqlhosts entries)
  qvs_request_log* log = nullptr;
  qvs_script* script = nullptr;
  std::atomic<int> next_session{1};
};

struct qvs_statement {
  int16_t id = 0;
  std::string text;
  qvs_db_statement db;
  std::string cursor_name;
  std::vector<qvs_value> values;
};

// Where replies go: false when they cannot be sent.
struct qvs_sink {
  bool (*send)(void* arg, const unsigned char* data, std::size_t n);
  void* arg;
};

struct qvs_session {
  qvs_shared* shared = nullptr;
  int number = 0;       // in the request log
  std::string user;     // the verified user
  std::string owner;    // its first 8 characters, as owners are kept
  bool db_open = false;
  std::string db_name;
  qvs_db_info db;
  bool xact_open = false;
  std::map<int16_t, qvs_statement> statements;
  int16_t last_id = 0;
  int16_t current = -1;         // the statement later messages act on
  bool current_failed = false;  // its prepare or selection failed: skip what acts on it
  bool abandoned = false;       // message 40 in this request
  std::map<std::string, std::string> env;  // the client's environment
  std::vector<int16_t> request_codes;      // the codes of the request being read
};

void qvs_session_init(qvs_session* s, qvs_shared* shared, const std::string& user);
// Opens the database a connection names; false with the failure.
bool qvs_session_connect_db(qvs_session* s, const std::string& database, qvs_failure* failure);
// The database flags of the session's database (0 without one).
int16_t qvs_session_flags(const qvs_session* s);

enum qvs_session_end {
  QVS_END_STREAM,    // the stream ended (the client released, or the server stops)
  QVS_END_PROTOCOL,  // the client broke the protocol; the session told it so
  QVS_END_SEND,      // a reply could not be sent
};
// Serves requests until the stream ends.
qvs_session_end qvs_session_run(qvs_session* s, qvs_in* in, const qvs_sink& sink);
// Rolls back and closes what the session holds.
void qvs_session_close(qvs_session* s);

// Adds an error reply for a failure.
void qvs_reply_error(qvs_out* out, const qvs_failure& f);
