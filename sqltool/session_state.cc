#include "sqltool/sqltool.h"

session_state session;

void session_reset() {
  session = session_state{};
  reset_input_memory();
}

statement_handler_table tool_handlers = {
    exec_statement,         run_select,       output_statement,       info_statement,
    load_statement,         unload_statement, check_repair_statement, connect_statement,
    disconnect_named,       close_database,   refresh_server_info,    open_database,
    end_session_connection,
};

void tool_handlers_reset() {
  tool_handlers = {exec_statement,         run_select,          output_statement,
                   info_statement,         load_statement,      unload_statement,
                   check_repair_statement, connect_statement,   disconnect_named,
                   close_database,         refresh_server_info, open_database,
                   end_session_connection};
}
