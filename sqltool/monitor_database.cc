// The server's monitoring database as the create dialog uses it: made
// current, and the name of its root dbspace.
#include <string>

#include "sqlclient/sqlclient.h"
#include "sqltool/sqltool.h"
#include "sqltool/statement_calls.h"

void root_dbspace_name(std::string* out) {
  out->clear();
  char name[20] = "";
  if (tool_sql.execute_into(" select name from dadevuvuz : quorvane . sysdbstab where dbsnum = 1",
                            name, sizeof name) != 0)
    return;
  std::string text = name;
  while (!text.empty() && text.back() == ' ') text.pop_back();
  *out = text;
}

int open_dadevuvuz() { return sqli_database("dadevuvuz", 0); }
