// The statement handlers. No statement reaches a server: each handler
// reports what the client reports without a database (-349), and the close
// operations have nothing to close.
#include <cstring>

#include "messages/message_numbers.h"
#include "sqlclient/sqlclient.h"
#include "sqltool/sqltool.h"

namespace {
int no_database() {
  std::memset(&sqli_ca, 0, sizeof sqli_ca);
  std::memset(sqli_ca.warn, ' ', sizeof sqli_ca.warn);
  sqli_ca.code = MSG_NO_DATABASE;
  show_sql_error();
  return -1;
}
}  // namespace

int exec_statement(const char*, int) { return no_database(); }
int run_select(const char*) { return no_database(); }
int output_statement(const char*) { return no_database(); }
int info_statement(const char*) { return no_database(); }
int load_statement(const char*) { return no_database(); }
int unload_statement(const char*) { return no_database(); }
int check_repair_statement(const char*) { return no_database(); }
int connect_statement(const char*) { return no_database(); }
int disconnect_named(const char*, int, int) { return no_database(); }
int open_database(const char*) { return no_database(); }
int close_database(int) { return 0; }
int end_session_connection() { return 0; }
int refresh_server_info() { return -1; }
