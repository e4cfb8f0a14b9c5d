// The handlers of the request messages, by concern.
#pragma once

#include <string_view>

#include "server/session.h"

// Runs one message other than 12, 56 and 81/1 into out; false when the
// stream ended while the message's data was read.
bool qvs_run_handler(qvs_session* s, qvs_in* in, const qvs_message& m, qvs_out* out);

// Connect-time exchanges and server information.
void qvs_h_version(qvs_session* s, const qvs_message& m, qvs_out* out);      // 53
void qvs_h_environment(qvs_session* s, const qvs_message& m, qvs_out* out);  // 81/6
void qvs_h_xact_check(qvs_session* s, const qvs_message& m, qvs_out* out);   // 84
void qvs_h_dblist(qvs_session* s, const qvs_message& m, qvs_out* out);       // 26
void qvs_put_server_properties(qvs_session* s, qvs_out* out);                // 81/1

// Databases and transactions.
void qvs_h_database(qvs_session* s, const qvs_message& m, qvs_out* out);  // 36
void qvs_h_begin(qvs_session* s, const qvs_message& m, qvs_out* out);     // 35
void qvs_h_commit(qvs_session* s, const qvs_message& m, qvs_out* out);    // 19
void qvs_h_rollback(qvs_session* s, const qvs_message& m, qvs_out* out);  // 20
// Frees the statements, rolls back what is open and closes the database.
void qvs_leave_database(qvs_session* s);
// Runs a database or transaction statement: its completion or its error.
void qvs_run_db_statement(qvs_session* s, const qvs_db_statement& st, qvs_out* out);

// Statements.
void qvs_h_prepare(qvs_session* s, const qvs_message& m, qvs_out* out);      // 1, 2
void qvs_h_select(qvs_session* s, const qvs_message& m, qvs_out* out);       // 4
void qvs_h_cursor_name(qvs_session* s, const qvs_message& m, qvs_out* out);  // 3
void qvs_h_values(qvs_session* s, const qvs_message& m, qvs_out* out);       // 5
void qvs_h_describe(qvs_session* s, const qvs_message& m, qvs_out* out);     // 22, 111
void qvs_h_execute(qvs_session* s, const qvs_message& m, qvs_out* out);      // 7
void qvs_h_free(qvs_session* s, const qvs_message& m, qvs_out* out);         // 11
void qvs_h_exec_row(qvs_session* s, const qvs_message& m, qvs_out* out);     // 16, 59
// The current statement, or none with its error added to out.
qvs_statement* qvs_current_statement(qvs_session* s, qvs_out* out);
// Frees every statement (a change of database).
void qvs_free_statements(qvs_session* s);
// Binds the values of the last 5, when one came since the last run.
bool qvs_bind_given(qvs_statement* st, qvs_failure* f);
// ANSI databases: the transaction a statement opens when none is.
bool qvs_implied_begin(qvs_session* s, qvs_failure* f);

// Cursors.
void qvs_h_scroll(qvs_session* s, const qvs_message& m, qvs_out* out);       // 24
void qvs_h_hold(qvs_session* s, const qvs_message& m, qvs_out* out);         // 43
void qvs_h_autofree(qvs_session* s, const qvs_message& m, qvs_out* out);     // 108
void qvs_h_open(qvs_session* s, const qvs_message& m, qvs_out* out);         // 6, 87
void qvs_h_fetch(qvs_session* s, const qvs_message& m, qvs_out* out);        // 9, 23
void qvs_h_close(qvs_session* s, const qvs_message& m, qvs_out* out);        // 10
bool qvs_h_put_rows(qvs_session* s, qvs_in* in, const qvs_message& m, qvs_out* out);  // 17
// Before a message: the rows put that the session holds are committed
// unless the message goes on putting them (4, 12, or 17 of their cursor); a
// row that could not be kept is reported in out.
void qvs_put_batch_before(qvs_session* s, const qvs_message& m, qvs_out* out);
// Commits the rows put that the session holds; false with the failure of a
// row that could not be kept.
bool qvs_put_batch_commit(qvs_session* s, qvs_failure* f);
// After a put message: whether the rows held are to be committed now (a
// bound reached, or another connection found the lock taken lately).
bool qvs_put_batch_due(qvs_session* s);
// Inserts one row put (rows of size 0: runs the statement once), its BYTE
// and TEXT values taken from *values at *next_value when values is given.
bool qvs_insert_put_row(qvs_statement* st, std::string_view row, bool columns,
                        const std::vector<std::string>* values, std::size_t* next_value,
                        qvs_exec_result* r, qvs_failure* f);
// The next row of a started statement: 1 a row of the statement's row size,
// 0 no more rows, -1 a failure.
int qvs_next_row(qvs_statement* st, std::string* row, qvs_failure* f);
// The same, the row (row_size bytes) written at row.
int qvs_next_row_at(qvs_statement* st, unsigned char* row, qvs_failure* f);
// Ends a cursor: the engine's rows are let go (the statement stays).
void qvs_cursor_close(qvs_statement* st);
// COMMIT and ROLLBACK: every cursor without hold is closed.
void qvs_close_unheld_cursors(qvs_session* s);

// BYTE and TEXT values.
void qvs_h_blob_request(qvs_session* s, const qvs_message& m, qvs_out* out);  // 38
void qvs_h_blob_abort(qvs_session* s, const qvs_message& m, qvs_out* out);    // 40
bool qvs_h_blob_values(qvs_session* s, qvs_in* in, const qvs_message& m, qvs_out* out);  // 41
// The values that follow rows put (17) as pieces, one for each descriptor of
// the rows (row_size bytes each, one after another) that is not NULL: false
// when the stream ended. Values is left empty when the request is abandoned
// or the stream broken (said in out).
bool qvs_read_row_blobs(qvs_session* s, qvs_in* in, const qvs_statement& st,
                        std::string_view rows, std::size_t row_size, qvs_out* out,
                        std::vector<std::string>* values);
// The BYTE and TEXT columns of a statement's rows: their row offsets.
std::vector<std::size_t> qvs_blob_columns(const qvs_statement& st);
// Binds the values of the last 41 to the BYTE and TEXT inputs of the last 5
// that are not NULL, in order.
bool qvs_bind_blob_values(qvs_statement* st, qvs_failure* f);
// Binds the values that follow a row put to its BYTE and TEXT columns that
// are not NULL, taking them from *next on.
bool qvs_bind_row_blobs(qvs_statement* st, std::string_view row,
                        const std::vector<std::string>& values, std::size_t* next,
                        qvs_failure* f);
// A new batch of rows: the values of the last batch go.
void qvs_blobs_new_batch(qvs_statement* st);
// Keeps the values of the row the engine gave last, and puts their handles
// in the row's descriptors.
bool qvs_blobs_keep_row(qvs_statement* st, unsigned char* row, qvs_failure* f);
// Lets the values go (a close).
void qvs_blobs_drop(qvs_statement* st);
