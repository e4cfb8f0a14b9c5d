// Test support of the tool: the test controls of its state, and a double of
// the statement handlers that records each call and fails the statements that
// hold a marker as the client reports a syntax error.
#pragma once

#include <string>
#include <vector>

#include "messages/message_numbers.h"
#include "sqltool/statement_handlers.h"

// --- Test controls ---------------------------------------------------------
// Puts the tool state back to its start values, the statement reader's
// memory of the previous character included.
void tool_test_reset_session();
// Makes tool_stdin_is_terminal answer 1 or 0; -1 asks the system again.
void tool_test_force_stdin_terminal(int answer);
// Points the dispatcher at other statement handlers; null: the tool's own.
void tool_test_set_handlers(const statement_handler_table* table);
// Points the statements at other client calls; null: the client's.
struct statement_call_table;
void tool_test_set_statement_calls(const statement_call_table* table);

// --- The recording double of the statement handlers -------------------------
struct handler_call {
  std::string handler;
  std::string text;
};

struct handler_double_config {
  bool print_calls = false;          // also write "[handler] text" to the output layer
  std::string fail_marker = "bad";   // a statement holding it as a word fails ...
  int fail_code = MSG_SYNTAX_ERROR;  // ... with this status, its offset at the marker
  int fail_result = -1;              // ... and this result
  int refresh_result = 0;            // refresh_server_info
  int close_database_result = 0;
  int close_current_result = 0;  // with close_current_code in last_code
  int close_current_code = 0;
  int close_current_failures = -1;  // calls that fail (negative: every call)
  int open_database_result = 0;
};

void handler_double_install(const handler_double_config& config = handler_double_config{});
std::vector<handler_call>& handler_calls();
handler_double_config& handler_double();
