// The tool's statement calls on the client library.
#include "sqltool/statement_calls.h"

#include <cstring>

#include "messages/message_numbers.h"
#include "sqlclient/sqlclient.h"

namespace {
// The statement calls the client does not offer yet: no database is open.
int no_database() {
  std::memset(&sqli_ca, 0, sizeof sqli_ca);
  std::memset(sqli_ca.warn, ' ', sizeof sqli_ca.warn);
  sqli_ca.code = MSG_NO_DATABASE;
  return sqli_ca.code;
}

int prepare(const char*, const char*) { return no_database(); }
int describe(const char*, sqli_descriptor** out) {
  *out = nullptr;
  return no_database();
}
void free_description(sqli_descriptor*) {}
int execute(const char*) { return no_database(); }
int declare(const char*, const char*) { return no_database(); }
int open(const char*, const char* const*, int) { return no_database(); }
int fetch(const char*, sqli_descriptor*) { return no_database(); }
int close(const char*) { return no_database(); }
int free_statement(const char*) { return 0; }
int free_cursor(const char*) { return 0; }
int execute_into(const char*, char* out, std::size_t size) {
  if (size) out[0] = '\0';
  return no_database();
}
int begin_work() { return no_database(); }
int commit() { return no_database(); }
int rollback() { return no_database(); }
int login_name(char* out) {
  out[0] = '\0';
  return -1;
}

int connect(const char* target, const char* user, const char* password) {
  if (!target) return sqli_connect(SQLI_CONNECT_DEFAULT, nullptr, nullptr, user, password, 0);
  return sqli_connect(SQLI_CONNECT_NAMED, target, nullptr, user, password, 0);
}

int disconnect(const char* name) {
  if (!name) return sqli_disconnect(SQLI_DISCONNECT_CURRENT, nullptr, 0, 0);
  if (std::strcmp(name, "default") == 0)
    return sqli_disconnect(SQLI_CONNECT_DEFAULT, nullptr, 0, 0);
  if (std::strcmp(name, "all") == 0) return sqli_disconnect(SQLI_DISCONNECT_ALL, nullptr, 0, 0);
  return sqli_disconnect(SQLI_CONNECT_NAMED, name, 0, 0);
}

int set_connection(const char* name) {
  if (std::strcmp(name, "default") == 0) return sqli_set_connection(SQLI_CONNECT_DEFAULT, nullptr);
  return sqli_set_connection(SQLI_CONNECT_NAMED, name);
}

int server_names(const char** server, char* kind) {
  const char* host = nullptr;
  if (sqli_server_names(server, &host, kind) != 0 || !*server) return -1;
  return 0;
}

constexpr statement_call_table client_calls = {
    prepare, describe, free_description, execute,      declare,    open,
    fetch,   close,    free_statement,   free_cursor,  execute_into, begin_work,
    commit,  rollback, login_name,       connect,      disconnect, set_connection,
    server_names,
};
}  // namespace

statement_call_table tool_sql = client_calls;

void tool_test_set_statement_calls(const statement_call_table* table) {
  tool_sql = table ? *table : client_calls;
}
