// The client calls the tool's statements make, each on a statement or cursor
// of a fixed name: one table, so that the tests can run the statements over
// a scripted client. Each call returns the SQL code after it (0, 100 or a
// negative status) and leaves the details in sqli_ca.
#pragma once

#include <cstddef>
#include <cstdint>

struct sqli_descriptor;

struct statement_call_table {
  int (*prepare)(const char* name, const char* text);
  // The statement's type for a statement other than SELECT, else 0; *out
  // gets a new description (freed with free_description).
  int (*describe)(const char* name, sqli_descriptor** out);
  void (*free_description)(sqli_descriptor* d);
  int (*execute)(const char* name);
  int (*declare)(const char* cursor, const char* statement);
  // Opens the cursor with text values for its placeholders.
  int (*open)(const char* cursor, const char* const* values, int count);
  int (*fetch)(const char* cursor, sqli_descriptor* into);
  // Marks an open cursor as fetched to its end with nothing else between its
  // fetches, so that its next buffer is asked for while one is served.
  int (*read_ahead)(const char* cursor);
  int (*close)(const char* cursor);
  int (*free_statement)(const char* name);
  int (*free_cursor)(const char* name);
  // Runs the text and fetches its one row's first column as text.
  int (*execute_into)(const char* text, char* out, std::size_t size);
  int (*begin_work)();
  int (*commit)();
  int (*rollback)();
  // 0 with the login name in out (9 bytes at least), or -1.
  int (*login_name)(char* out);
  int (*connect)(const char* target, const char* user, const char* password);
  // name: null for the current connection, "default", "all" or a name.
  int (*disconnect)(const char* name);
  int (*set_connection)(const char* name);
  // 0 with the current connection's server name and kind, or -1.
  int (*server_names)(const char** server, char* kind);
};

extern statement_call_table tool_sql;
// FETCH of the cursor's first column into one host variable.
int fetch_single(const char* cursor, int16_t host_type, void* data, int16_t length);
