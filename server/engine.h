// The stand-in's SQL engine: a session's SQLite connection to one database,
// the system's dialect rewritten onto SQLite, the catalog kept by DDL, and
// values in the system's stored column forms. The session loop speaks the
// protocol; everything below the statement text is here.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "server/codec.h"
#include "server/databases.h"
#include "server/errors.h"
#include "server/server.h"

struct qvs_engine;    // one session's connection to one database
struct qvs_prepared;  // one prepared statement of an engine

// What statements of a session run with.
struct qvs_engine_context {
  std::string user;   // the verified user
  std::string owner;  // its first 8 characters, as owners are kept
  qvs_kind kind = QVS_KIND_FULL;
  std::vector<std::string> server_names;       // the stand-in's own names (db@server)
  std::map<std::string, std::string> env;      // the client's environment (DBDATE, DELIMIDENT, ...)
  int32_t lock_wait_ms = 0;                    // SET LOCK MODE: 0 no wait, -1 wait forever
  bool repeatable_reads = false;               // SET ISOLATION: reads last to the transaction's end
  // Asked now and then while a statement runs: true stops it with the
  // interrupt error (the client's interrupt arrived).
  bool (*interrupted)(void* arg) = nullptr;
  void* interrupt_arg = nullptr;
};

// Makes the SQLite file of a new database with its catalog; the session has
// made the database's directory and description (qvs_db_create).
bool qvs_engine_create_db(qvs_store* store, const std::string& name, const qvs_db_info& info,
                          const qvs_engine_context& ctx, qvs_failure* failure);
// Opens a database for a session; qvs_engine_close rolls back what is open.
bool qvs_engine_open(qvs_store* store, const std::string& name, const qvs_db_info& info,
                     const qvs_engine_context& ctx, qvs_engine** engine, qvs_failure* failure);
void qvs_engine_close(qvs_engine* engine);
// The context of later statements (the client's environment may change).
qvs_engine_context* qvs_engine_ctx(qvs_engine* engine);

// Stops the statement the engine is running (callable from another thread):
// it fails with the interrupt error; a statement started later runs as usual.
void qvs_engine_interrupt(qvs_engine* engine);

// Transactions. The session applies the rules of the logging mode (which
// statement may begin, commit or roll back when); these do the work. A
// transaction takes the database's write lock at its first statement that
// writes (at its first statement under repeatable reads) and keeps it to
// its end; before that, each of its statements reads what is committed.
bool qvs_engine_begin(qvs_engine* engine, qvs_failure* failure);
bool qvs_engine_commit(qvs_engine* engine, qvs_failure* failure);
// Rows of statements started with hold set stay readable after a rollback.
bool qvs_engine_rollback(qvs_engine* engine, qvs_failure* failure);

// A batch: statements that would each write in a transaction of their own
// (no transaction is open) share one instead, begun by the batch's first
// write. qvs_engine_batch_end commits what the batch wrote; false when that
// is lost (the commit failed, or a failed statement took the whole
// transaction with it): the caller then runs the statements again one by one.
// A batch whose transaction is open goes on at the next begin: its
// statements keep sharing the transaction until the end.
void qvs_engine_batch_begin(qvs_engine* engine);
bool qvs_engine_batch_end(qvs_engine* engine);
// The batch holds the write transaction; it was lost (SQLite rolled it back).
bool qvs_engine_batch_open(const qvs_engine* engine);
bool qvs_engine_batch_lost(const qvs_engine* engine);
// How many times a connection of this process found a database's write lock
// taken (whether it then waited or not): a batch that sees the count grow
// ends, so that the lock goes to the other.
uint64_t qvs_engine_lock_waits();

// A column of a description: the system's type code (0x100 set: NOT NULL)
// and length word. Rows are packed in column order, each column taking
// sqltype_storage_size of its type and length word.
struct qvs_engine_column {
  std::string name;
  int16_t type = 0;
  int16_t length = 0;
};

struct qvs_statement_info {
  int16_t statement_type = 0;                // QVS_STMT_..., from the shared table
  std::vector<qvs_engine_column> columns;    // what a row returns (SELECT, EXECUTE PROCEDURE);
                                             // for an INSERT, one per placeholder
  std::vector<qvs_engine_column> inputs;     // the placeholders in order, typed by what they meet
  bool returns_rows = false;                 // a cursor or singleton may run it
};

// Prepares one statement (not the database and transaction statements the
// session runs itself). Failures carry the offset in the original text.
bool qvs_engine_prepare(qvs_engine* engine, const std::string& text, qvs_prepared** prepared,
                        qvs_statement_info* info, qvs_failure* failure);
void qvs_engine_free(qvs_prepared* prepared);

// Input values: those of message 5, each converted to its placeholder's type;
// or one row of an insert cursor, packed in the stored forms of the inputs.
bool qvs_engine_bind_values(qvs_prepared* prepared, const std::vector<qvs_value>& values,
                            qvs_failure* failure);
bool qvs_engine_bind_row(qvs_prepared* prepared, const unsigned char* row, std::size_t size,
                         qvs_failure* failure);

struct qvs_exec_result {
  int32_t rows = 0;     // rows processed
  int32_t serial = 0;   // the SERIAL value an INSERT made
  int16_t warning = 0;  // the warning word
};
// Runs a statement that returns no rows (once per bind).
bool qvs_engine_execute(qvs_prepared* prepared, qvs_exec_result* result, qvs_failure* failure);

// The rows of an insert cursor, many in one statement. How many of n rows
// (whole: all the rows of a put) an INSERT takes at once: all of a whole
// put of as many rows as the whole put before it, up to 64; else 2, 4, 8,
// 16 or 32 and not above n; 1 when it takes them one by one (bind_row,
// then execute).
std::size_t qvs_engine_rows_at_once(qvs_prepared* prepared, std::size_t n, bool whole);
enum qvs_rows_outcome {
  QVS_ROWS_DONE,        // every row inserted
  QVS_ROWS_ONE_BY_ONE,  // none inserted and nothing changed (a row's value or the
                        // row itself failed): insert them one by one to find which
  QVS_ROWS_NOT_RUN,     // the failure came before any row ran (the lock): the first row's
  QVS_ROWS_LOST,        // a row failed and took SQLite's transaction with it
};
// Inserts count rows (a count rows_at_once gave), each row_size bytes packed
// as for bind_row, one after another.
qvs_rows_outcome qvs_engine_insert_rows(qvs_prepared* prepared, const unsigned char* rows,
                                        std::size_t row_size, std::size_t count,
                                        qvs_exec_result* result, qvs_failure* failure);

// Rows: start after the bind, then take them one by one; a row is appended
// to *row in stored forms, packed as the description's columns.
bool qvs_engine_start(qvs_prepared* prepared, bool hold, qvs_failure* failure);
// 1 a row, 0 no more rows, -1 a failure.
int qvs_engine_next(qvs_prepared* prepared, std::string* row, qvs_failure* failure);
// The same, the row written at row when it is size bytes; a row of another
// size is a failure.
int qvs_engine_next_at(qvs_prepared* prepared, unsigned char* row, std::size_t size,
                       qvs_failure* failure);
// Ends the rows of a start (a close); the statement may be started again.
void qvs_engine_reset(qvs_prepared* prepared);

// BYTE and TEXT. A row's descriptor of such a column holds the value's size
// (third long) and the NULL flag (fourth short); the values of the last row
// that next gave are these, one per BYTE or TEXT column in column order, valid
// until the next call of next, reset or free.
const std::vector<std::string>& qvs_engine_row_blobs(const qvs_prepared* prepared);
// True when the rows of the started statement have BYTE or TEXT columns.
bool qvs_engine_row_has_blobs(const qvs_prepared* prepared);
// The value of a BYTE or TEXT input (0-based), after its bind_values or
// bind_row gave its descriptor; null data binds NULL.
bool qvs_engine_bind_blob(qvs_prepared* prepared, std::size_t input, const std::string* data,
                          qvs_failure* failure);
