// The editor's statements: the statement buffer and its executor, the
// table's lock, and the editor's error display and messages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct kord_statement_buffer {
  char* text = nullptr;  // NUL-terminated when not null
  size_t capacity = 0;
  size_t length = 0;
};
extern kord_statement_buffer kord_sql;
// Runs one statement: 0, or -1 with the status in the client's SQL code.
// kord_sql_execute, or a test's fake.
int32_t kord_executor(const char* text);

// 0, or -47067 (shown) with the buffer as it was.
int32_t kord_sql_append(const char* text);
int32_t kord_sql_start(const char* text);
void kord_sql_clear();
void kord_sql_free();
// PREPARE as "eiobj" and EXECUTE without values: 0, or -1.
int32_t kord_sql_execute(const char* text);
// The calling thread's SQL code.
int32_t kord_sql_status();
// [database[@server]:]["owner".]table of a typed name, quotes in the owner doubled.
std::string kord_table_reference(const char* name);
// 0 with the table's id (-1 when there is none), or -1 after the error was
// shown. Commits only work it began itself.
int32_t kord_find_tabid(const char* name, int32_t* tabid);
// BEGIN WORK and LOCK TABLE: 0, or the failure's status (shown), the work
// begun for the lock rolled back.
int32_t kord_lock_table(const char* name);
// COMMIT (UNLOCK TABLE when the database has no transactions): 0, or the status.
int32_t kord_unlock_table(const char* name);

// Error n with first (and second) as its arguments, shown; returns n.
int32_t kord_show_error(int32_t n, const char* first, const char* second);
// Error -47067 with text as its argument; returns -47067.
int32_t kord_no_memory(const char* text);
// Reports a failed statement of the editor's own work; returns status.
int32_t kord_sql_failure(int32_t status);
// Text of an editor message ("" when the message file has none).
std::string kord_message(int32_t number);
