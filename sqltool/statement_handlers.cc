// The statements of their own issues: no statement of theirs reaches a
// server yet, so each reports what the client reports without a database
// (-349).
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

int load_statement(const char*) { return no_database(); }
int unload_statement(const char*) { return no_database(); }
