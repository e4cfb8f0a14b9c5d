// The recording double of the statement handlers.
#include <cctype>
#include <cstring>

#include "sqlclient/sqlclient.h"
#include "sqltool/sqltool.h"
#include "sqltool/tool_testing.h"

namespace {
// Stands in for the statement handlers in tests: instead of running SQL, the table's entries log
// the call, return a configured result, or both. Entries with statement text go through record,
// which fails the call when the text holds the marker word. The configuration and the call list
// are shared by all entries and reset only by an install, so install the double before the calls
// to be checked.
handler_double_config config;
std::vector<handler_call> calls;

// The marker as a word of its own, so that a temporary path whose random
// letters spell it does not fail the statement.
const char* find_fail_marker(const char* text, const std::string& marker) {
  if (!text || marker.empty()) return nullptr;
  auto word_char = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
  for (const char* p = std::strstr(text, marker.c_str()); p; p = std::strstr(p + 1, marker.c_str())) {
    // The byte before p is read only when p is past the start. The byte after the marker is at
    // worst the final NUL, which is no word character, so "select FAIL" matches FAIL and "xFAIL2"
    // does not.
    bool starts = p == text || !word_char(p[-1]);
    bool ends = !word_char(p[marker.size()]);
    if (starts && ends) return p;
  }
  return nullptr;
}

int record(const char* handler, const char* text) {
  // Logged before the marker is looked for, so failed calls are in the list too; a null text is
  // stored as an empty one.
  calls.push_back({handler, text ? text : ""});
  if (config.print_calls) {
    put_text("[");
    put_text(handler);
    put_text("] ");
    put_text(text ? text : "");
    put_char('\n');
  }
  const char* marker = find_fail_marker(text, config.fail_marker);
  if (!marker) return 0;
  std::memset(&sqli_ca, 0, sizeof sqli_ca);
  sqli_ca.code = config.fail_code;
  // Counted from 1: in "select FAIL" the marker at index 7 gives 8.
  sqli_ca.errd[4] = static_cast<int32_t>(marker - text) + 1;
  show_sql_error();
  return config.fail_result;
}

int exec_double(const char* text, int) { return record("exec_statement", text); }
int select_double(const char* text) { return record("run_select", text); }
// Logs the text after the keyword, so the marker is sought, and its offset counted, from there.
int output_double(const char*, const char* rest) { return record("output_statement", rest); }
int info_double(const char* text) { return record("info_statement", text); }
int load_double(const char* text) { return record("load_statement", text); }
int unload_double(const char* text) { return record("unload_statement", text); }
int check_double(const char*, const char* rest) { return record("check_repair_statement", rest); }
int connect_double(const char* text) { return record("connect_statement", text); }
int disconnect_double(const char* text, int, int) { return record("disconnect_named", text); }
int close_database_double(int) {
  calls.push_back({"close_database", ""});
  return config.close_database_result;
}
int refresh_double() { return config.refresh_result; }
int open_database_double(const char* name) {
  calls.push_back({"open_database", name});
  return config.open_database_result;
}
int close_current_double() {
  calls.push_back({"end_session_connection", ""});
  // A positive failure count runs down: 2 fails twice, then succeeds. A negative count is never
  // reduced and fails every time.
  if (config.close_current_result == 0 || config.close_current_failures == 0) return 0;
  if (config.close_current_failures > 0) --config.close_current_failures;
  session.last_code = config.close_current_code;
  return config.close_current_result;
}

int set_connection_double(const char* name, int) { return record("set_connection_to", name); }

// Filled by position, in the order of statement_handler_table. Several entries share a signature,
// so a swapped pair would still compile.
constexpr statement_handler_table double_handlers = {
    exec_double,         select_double,         output_double,  info_double,
    load_double,         unload_double,         check_double,   connect_double,
    disconnect_double,   close_database_double, refresh_double, open_database_double,
    close_current_double, set_connection_double};
}  // namespace

void handler_double_install(const handler_double_config& c) {
  config = c;
  calls.clear();
  tool_test_set_handlers(&double_handlers);
}

std::vector<handler_call>& handler_calls() { return calls; }
handler_double_config& handler_double() { return config; }
