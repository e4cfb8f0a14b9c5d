// One session: the request loop over the message stream of one association,
// the session's database, transaction and statements.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "server/codec.h"
#include "server/databases.h"
#include "server/engine.h"
#include "server/errors.h"
#include "server/session_blobs.h"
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

struct qvs_prepared_free {
  void operator()(qvs_prepared* p) const { qvs_engine_free(p); }
};
using qvs_prepared_ptr = std::unique_ptr<qvs_prepared, qvs_prepared_free>;

enum qvs_cursor_kind {
  QVS_CURSOR_CLOSED = 0,
  QVS_CURSOR_SEQUENTIAL,  // steps the engine as fetches come
  QVS_CURSOR_SCROLL,      // every row taken at the open
  QVS_CURSOR_INSERT,      // rows put (17) are inserted
};

// What an open statement holds between requests.
struct qvs_cursor {
  qvs_cursor_kind kind = QVS_CURSOR_CLOSED;
  bool hold = false;          // stays open across COMMIT and ROLLBACK
  bool autofree = false;      // the statement goes with the cursor's close
  bool close_at_end = false;  // opened by 87: closed by the server after its last row
  bool ended = false;         // the engine has no more rows
  int32_t rows = 0;           // rows sent so far (sequential), rows inserted (insert)
  std::vector<std::string> all;  // scroll: the rows, the first numbered 1
  int32_t first = 0;             // scroll: the rows of the last batch sent
  int32_t count = 0;
};

struct qvs_statement {
  int16_t id = 0;
  std::string text;
  int16_t type = 0;      // the statement type of the description
  bool db_kind = false;  // a database or transaction statement the session runs
  qvs_db_statement db;
  qvs_prepared_ptr prepared;  // any other statement, prepared by the engine
  qvs_statement_info info;
  int16_t row_size = 0;  // of info.columns, packed
  std::string cursor_name;
  std::vector<qvs_value> values;  // of the last 5, bound at the next run
  bool values_given = false;
  std::vector<std::string> blob_values;  // of the last 41, bound with the values of 5
  qvs_blob_batch blobs;                   // of the rows sent last
  // 24, 43 and 108 ask for the next open.
  bool want_scroll = false, want_hold = false, want_autofree = false;
  qvs_cursor cursor;
};

// Where replies go: false when they cannot be sent.
struct qvs_sink {
  bool (*send)(void* arg, const unsigned char* data, std::size_t n);
  void* arg;
};

// Rows put through one insert cursor of a database without log, outside a
// transaction, share one write transaction of SQLite across put messages
// until a commit point: any message that does not go on putting them, the
// bounds below, another connection finding the lock taken, a wait for the
// next message longer than QVS_ROWS_IDLE_MS, the session's end. The rows
// inserted are kept meanwhile, to be inserted again one by one should
// SQLite lose the transaction.
struct qvs_put_batch {
  int16_t statement = -1;    // the cursor's statement; -1: no rows held
  std::string rows;          // the rows inserted, row_size bytes each
  std::size_t row_size = 0;
  std::size_t count = 0;     // rows inserted (rows of size 0 too)
  int32_t messages = 0;
  int64_t started_ms = 0;
  uint64_t lock_waits = 0;   // qvs_engine_lock_waits() when last looked at
  int64_t contended_ms = 0;  // when it last grew
  bool contended = false;    // ... ever
  bool lost = false;         // a row could not be kept at a commit while idle:
  qvs_failure failure;       // told in the next request's reply
};
enum : int32_t {
  QVS_ROWS_MESSAGES = 64,        // put messages in one transaction at most
  QVS_ROWS_BYTES = 1 << 20,      // bytes of rows held at most
  QVS_ROWS_MS = 100,             // the longest rows are held uncommitted
  QVS_ROWS_IDLE_MS = 10,         // the longest wait for the next message with rows held
  QVS_ROWS_CONTENDED_MS = 100,   // after the lock was found taken, each put commits
};

struct qvs_session {
  qvs_shared* shared = nullptr;
  int number = 0;       // in the request log
  std::string log_block;  // its lines not written yet (qvs_log_add)
  std::string user;     // the verified user
  std::string owner;    // its first 8 characters, as owners are kept
  bool db_open = false;
  std::string db_name;
  qvs_db_info db;
  qvs_engine* engine = nullptr;  // the database's engine while one is open
  bool xact_open = false;
  std::map<int16_t, qvs_statement> statements;
  int16_t last_id = 0;
  int16_t current = -1;         // the statement later messages act on
  bool current_failed = false;  // its prepare or selection failed: skip what acts on it
  bool abandoned = false;       // message 40 in this request
  bool broken = false;          // the client broke the protocol; the session ends
  bool send_failed = false;     // replies sent before the end of the request failed
  const qvs_sink* sink = nullptr;
  std::map<std::string, std::string> env;  // the client's environment
  std::vector<int16_t> request_codes;      // the codes of the request being read
  // The connection's interrupt: true once when the client's interrupt arrived.
  bool (*interrupted)(void* arg) = nullptr;
  // Forgets an interrupt taken while no request ran, without looking for one.
  void (*interrupt_forget)(void* arg) = nullptr;
  void* interrupt_arg = nullptr;
  qvs_put_batch put_batch;
  bool between_messages = false;  // waiting for the first bytes of a message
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
// Notes a message read (the request log and the request's codes).
void qvs_session_note(qvs_session* s, const qvs_message& m);
// Sends the replies gathered so far before the request ends (a long reply),
// unless a script waits to answer the request; false when they cannot be sent.
bool qvs_session_flush(qvs_session* s, qvs_out* out);
// The client broke the protocol: the error and the end of the session.
void qvs_session_break(qvs_session* s, qvs_out* out, int16_t code);
// The session's thread converts values with the settings of the client's
// environment (the defaults where it gave none).
void qvs_session_use_env(const qvs_session* s);
// Rolls back and closes what the session holds; the thread's settings go
// back to the environment.
void qvs_session_close(qvs_session* s);
// The session waits for its next message while it holds rows put that are
// not committed; qvs_session_idle commits them (the wait goes on).
bool qvs_session_idle_rows(const qvs_session* s);
void qvs_session_idle(qvs_session* s);
// The context the session's statements run with.
qvs_engine_context qvs_session_context(const qvs_session* s);

// Adds an error reply for a failure: 13, or 18 after rows were processed.
void qvs_reply_error(qvs_out* out, const qvs_failure& f);
void qvs_reply_error_rows(qvs_out* out, int32_t rows, const qvs_failure& f);
