// Routing of one statement by its first keywords.
#include "sqltool/dispatch.h"
#include "sqltool/execution.h"
#include "sqltool/sqltool.h"
#include "sqltool/statement_handlers.h"

namespace {
// After a statement of the tool's own kinds or a SELECT: a database that is
// now open makes the connection an implicit one.
int after_tool_statement(int result) {
  if (tool_handlers.refresh_server_info() == 0 &&
      (session.connection_state == CONNECTION_NEVER ||
       session.connection_state == CONNECTION_NONE_CURRENT))
    session.connection_state = CONNECTION_IMPLICIT;
  return result;
}
}  // namespace

int dispatch_statement(const char* text) {
  const char* second = next_word(text);
  if ((keyword_match(text, KW_EXECUTE) && keyword_match(second, KW_PROCEDURE)) ||
      keyword_match(text, KW_SELECT))
    return after_tool_statement(tool_handlers.run_select(text));
  if (keyword_match(text, KW_OUTPUT))
    return after_tool_statement(tool_handlers.output_statement(text, second));
  if (keyword_match(text, KW_INFO))
    return after_tool_statement(tool_handlers.info_statement(text));
  if (keyword_match(text, KW_LOAD))
    return after_tool_statement(tool_handlers.load_statement(second));
  if (keyword_match(text, KW_UNLOAD))
    return after_tool_statement(tool_handlers.unload_statement(second));
  if (keyword_match(text, KW_CHECK) || keyword_match(text, KW_REPAIR))
    return after_tool_statement(tool_handlers.check_repair_statement(text, second));
  if (keyword_match(text, KW_CONNECT)) return tool_handlers.connect_statement(text);
  if (keyword_match(text, KW_DISCONNECT)) return tool_handlers.disconnect_named(second, 0, 1);
  // SET CONNECTION switches the client's connection, which no server can do.
  if (word_match(text, "set") && word_match(second, "connection"))
    return tool_handlers.set_connection_to(next_word(second), CONNECTION_EXPLICIT);
  if ((keyword_match(text, KW_START) && keyword_match(second, KW_DATABASE)) ||
      keyword_match(text, KW_DATABASE) ||
      (keyword_match(text, KW_CREATE) && keyword_match(second, KW_DATABASE))) {
    if (tool_handlers.close_database(0) != 0) return -1;
    return tool_handlers.exec_statement(text, 0);
  }
  return tool_handlers.exec_statement(text, 0);
}
