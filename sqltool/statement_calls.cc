// The tool's statement calls on the client library.
#include "sqltool/statement_calls.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "sqlclient/sqlclient.h"
#include "sqltool/tool_testing.h"

namespace {
int code() { return sqli_ca.code; }

// Callers pass names and the record is looked up on each call; apart from fetch, no wrapper keeps
// a statement pointer between calls.
sqli_statement* statement(const char* name) {
  return sqli_find_statement(name, SQLI_KIND_STATEMENT + SQLI_KIND_FIXED);
}
sqli_statement* cursor(const char* name) {
  return sqli_find_statement(name, SQLI_KIND_CURSOR + SQLI_KIND_FIXED);
}

// A null result carries no reason, so the error number is taken from sqli_ca straight away, before
// another client call can change it.
int prepare(const char* name, const char* text) { return sqli_prepare(name, text) ? 0 : code(); }

// The result is nulled first, so a failed call leaves no stale pointer behind. The caller releases
// it with free_description.
int describe(const char* name, sqli_descriptor** out) {
  *out = nullptr;
  return sqli_describe(statement(name), out, nullptr);
}

void free_description(sqli_descriptor* d) { std::free(d); }

int execute(const char* name) {
  return sqli_execute(statement(name), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0);
}

int declare(const char* cursor_name, const char* statement_name) {
  return sqli_declare(cursor(cursor_name), cursor_name, statement(statement_name), 0);
}

// Binds every value as a string, so no entry may be null. The entries and the descriptor live only
// until this call returns, and a count of 0 passes no descriptor at all.
int open(const char* cursor_name, const char* const* values, int count) {
  std::vector<sqli_value> entries(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    entries[i].type = SQLI_H_STRING;
    // The length includes the terminator: "abc" gives 4.
    entries[i].length = static_cast<int16_t>(std::strlen(values[i]) + 1);
    entries[i].data = const_cast<char*>(values[i]);
  }
  sqli_descriptor using_values{};
  using_values.count = static_cast<int16_t>(count);
  using_values.values = entries.data();
  return sqli_open(cursor(cursor_name), count ? &using_values : nullptr, nullptr, nullptr, 0, 0);
}

// A cursor fetched row after row is looked up once.
int fetch(const char* cursor_name, sqli_descriptor* into) {
  // Kept per thread and offered to the next lookup as a hint. The name and kind are still passed,
  // so switching to another cursor needs no reset here.
  thread_local const sqli_statement* last = nullptr;
  sqli_statement* c =
      sqli_find_statement_again(last, cursor_name, SQLI_KIND_CURSOR + SQLI_KIND_FIXED);
  last = c;
  sqli_fetch_spec spec{0, SQLI_FETCH_NEXT, 0};
  return sqli_fetch(c, nullptr, into, nullptr, &spec);
}

int read_ahead(const char* cursor_name) { return sqli_cursor_read_ahead(cursor(cursor_name)); }

// Closing and freeing need a connection: without one there is nothing to
// release, and no connection is made for it.
bool connected() {
  sqli_client_state* state = sqli_client_state_get();
  return state && state->current;
}
// These three return 0 without a connection, so cleanup code can call them unconditionally.
int close(const char* cursor_name) { return connected() ? sqli_close(cursor(cursor_name)) : 0; }
int free_statement(const char* name) { return connected() ? sqli_free(statement(name)) : 0; }
int free_cursor(const char* name) { return connected() ? sqli_free(cursor(name)) : 0; }

// Runs the text through a local record, so no named statement is touched. The single result value
// goes to the caller's buffer, and the return code is saved before the record is cleared.
int execute_into(const char* text, char* out, std::size_t size) {
  sqli_statement record{};
  sqli_statement_reset(&record);
  const char* pieces[] = {text, nullptr};
  sqli_value value{};
  value.type = SQLI_H_STRING;
  value.length = static_cast<int16_t>(size);
  value.data = out;
  // Emptied beforehand, so the caller has a valid string even if no value is stored; a zero-sized
  // buffer is not touched.
  if (size) out[0] = '\0';
  int rc = sqli_execute_into(&record, pieces, 0, nullptr, 1, &value, 0);
  sqli_statement_clear(&record);
  return rc;
}

int begin_work() { return sqli_begin_work(); }
int commit() { return sqli_commit(); }
int rollback() { return sqli_rollback(); }
int login_name(char* out) { return sqli_login_name(out); }

int connect(const char* target, const char* user, const char* password) {
  if (!target) return sqli_connect(SQLI_CONNECT_DEFAULT, nullptr, nullptr, user, password, 0);
  return sqli_connect(SQLI_CONNECT_NAMED, target, nullptr, user, password, 0);
}

// A null name means the current connection, while "default" and "all" are reserved words matched
// in exactly this case. The 0 passed third asks for an ordinary end, where
// broken_connection_handler passes 1 to abort.
int disconnect(const char* name) {
  if (!name) return sqli_disconnect(SQLI_DISCONNECT_CURRENT, nullptr, 0, 0);
  if (std::strcmp(name, "default") == 0)
    return sqli_disconnect(SQLI_CONNECT_DEFAULT, nullptr, 0, 0);
  if (std::strcmp(name, "all") == 0) return sqli_disconnect(SQLI_DISCONNECT_ALL, nullptr, 0, 0);
  return sqli_disconnect(SQLI_CONNECT_NAMED, name, 0, 0);
}

// Unlike in disconnect, the name must not be null, and "all" is treated as an ordinary connection
// name.
int set_connection(const char* name) {
  if (std::strcmp(name, "default") == 0) return sqli_set_connection(SQLI_CONNECT_DEFAULT, nullptr);
  return sqli_set_connection(SQLI_CONNECT_NAMED, name);
}

// A missing server name also counts as failure, so a return of 0 guarantees that *server is not
// null. The host name is fetched but not passed on.
int server_names(const char** server, char* kind) {
  const char* host = nullptr;
  if (sqli_server_names(server, &host, kind) != 0 || !*server) return -1;
  return 0;
}

// Filled by position, so the order must match the fields of statement_call_table. Neighbours such
// as commit and rollback share a signature, and swapping them would still compile.
constexpr statement_call_table client_calls = {
    prepare,      describe,      free_description, execute,        declare,
    open,         fetch,         read_ahead,       close,          free_statement,
    free_cursor,  execute_into,  begin_work,       commit,         rollback,
    login_name,   connect,       disconnect,       set_connection, server_names,
};
}  // namespace

statement_call_table tool_sql = client_calls;

// The table is copied, so it need not outlive the call, and null restores the client library's
// calls. Entries are not merged: a replacement must fill every call the test will reach.
void tool_test_set_statement_calls(const statement_call_table* table) {
  tool_sql = table ? *table : client_calls;
}

// Goes through tool_sql, so a replaced fetch is used here too. The length describes the caller's
// buffer, which receives the one column directly.
int fetch_single(const char* cursor_name, int16_t host_type, void* data, int16_t length) {
  sqli_value v{};
  v.type = host_type;
  v.length = length;
  v.data = data;
  sqli_descriptor into{};
  into.count = 1;
  into.values = &v;
  return tool_sql.fetch(cursor_name, &into);
}
