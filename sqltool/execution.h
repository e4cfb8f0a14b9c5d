// Statement execution and the tool's connections.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The directory of the current database ("<name>.dbs" found along DBPATH).
extern char path_buffer[];
// A message by number, formatted with one number, as the statements show it.
void show_statement_message(int32_t number, int32_t value);
// UI text 32337 on the upper message line: the statement is not ANSI.
void show_ansi_note();
// 0 to run a statement that asks for confirmation (batch mode: always).
int confirm_statement();
// The table's id from the catalog of prefix ("", "db:" or "db@server:").
int find_table_id(int32_t* id, const char* prefix, const char* owner, const char* table);
// Database and server of a CONNECT target or database name (its first word,
// quotes removed). With quote_rule, a target other than DEFAULT must be one
// quoted string holding no other quote of its kind. 0 or -1.
int split_connect_target(const char* text, char* server, std::size_t server_size, char* database,
                         std::size_t database_size, int quote_rule);
int connect_to(const char* target, const char* user, const char* password, int quiet,
               int replace);
int disconnect_current(const char* name, int quiet, int announce);
int set_connection_to(const char* name, int state);
int close_if_connected();
// what: 2 disconnect, 3 close the database.
int end_work_then(int what);

// The choices of the create dialog.
struct create_db_options {
  std::string name;  // as typed, possibly with "@server"
  std::string dbspace;
  int log_mode = 0;  // 0 no log, 1 log, 2 buffered log
  int ansi = 0;
  int connected_for_create = 0;
  std::string log_file;
};
// The CREATE DATABASE statement of the options: 0, or the status that
// refuses them (a name holding a quote, a dbspace that is no identifier, a
// log file holding a double quote).
int create_database_text(const create_db_options& o, int full_server, std::string* text);
int build_create_database(const create_db_options& o);
