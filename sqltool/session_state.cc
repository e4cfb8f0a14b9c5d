// The tool state and the table of statement handlers.
#include "sqltool/reader_internal.h"
#include "sqltool/sqltool.h"
#include "sqltool/statement_handlers.h"
#include "sqltool/tool_testing.h"

session_state session;

namespace {
// Filled by position, so the handlers must stand in the order of the fields of
// statement_handler_table.
constexpr statement_handler_table handlers = {
    exec_statement,         run_select,       output_statement,       info_statement,
    load_statement,         unload_statement, check_repair_statement, connect_statement,
    disconnect_named,       close_database,   refresh_server_info,    open_database,
    end_session_connection, set_connection_to,
};
}  // namespace

statement_handler_table tool_handlers = handlers;

void tool_test_reset_session() {
  session = session_state{};
  reset_input_memory();
}

// The table is copied, so the caller's need not outlive the call; null puts the built-in handlers
// back.
void tool_test_set_handlers(const statement_handler_table* table) {
  tool_handlers = table ? *table : handlers;
}
