// The table through which the dispatcher and the readers call the statement
// handlers: the handlers of sqltool/dispatch.h, or the recording double of the
// tests.
#pragma once

struct statement_handler_table {
  int (*exec_statement)(const char* text, int quiet);
  int (*run_select)(const char* text);
  int (*output_statement)(const char* text, const char* rest);
  int (*info_statement)(const char* text);
  int (*load_statement)(const char* rest);
  int (*unload_statement)(const char* rest);
  int (*check_repair_statement)(const char* text, const char* rest);
  int (*connect_statement)(const char* text);
  int (*disconnect_named)(const char* name, int quiet, int announce);
  int (*close_database)(int force);
  int (*refresh_server_info)();
  int (*open_database)(const char* name);
  int (*end_session_connection)();
  int (*set_connection_to)(const char* name, int state);
};
extern statement_handler_table tool_handlers;
