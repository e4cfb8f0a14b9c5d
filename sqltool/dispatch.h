// The dispatcher, the keyword lexer and the handlers of the statement kinds.
#pragma once

#include <cstddef>
#include <string>

enum : int { TOOL_KEYWORD_COUNT = 47 };
extern const char* const tool_keyword_table[TOOL_KEYWORD_COUNT + 1];
enum tool_keyword : int {
  KW_SELECT = 0,
  KW_INFO,
  KW_OUTPUT,
  KW_LOAD,
  KW_RUN,
  KW_UNLOAD,
  KW_INTO,
  KW_TO,
  KW_FROM,
  KW_INSERT,
  KW_PRINTER,
  KW_PIPE,
  KW_HEADINGS,
  KW_WITHOUT,
  KW_TABLES,
  KW_COLUMNS,
  KW_ACCESS,
  KW_PRIVILEGES,
  KW_REFERENCES,
  KW_INDEXES,
  KW_STATUS,
  KW_FOR,
  KW_CHECK,
  KW_REPAIR,
  KW_TABLE,
  KW_VALUES,
  KW_COMMIT,
  KW_ROLLBACK,
  KW_CREATE,
  KW_DATABASE,
  KW_START,
  KW_DELIMITER,
  KW_PROCEDURE,
  KW_END,
  KW_EXECUTE,
  KW_DBA,
  KW_IN,
  KW_CONNECT,
  KW_DISCONNECT,
  KW_AS,
  KW_WITH,
  KW_USER,
  KW_FRAGMENTS,
  KW_ISOLATION,
  KW_ONLY,
  KW_WRITE,
  KW_USING
};
int dispatch_statement(const char* text);
bool word_match(const char* text, const char* word);
bool keyword_match(const char* text, tool_keyword id);
const char* next_word(const char* text);
// out holds out_size bytes; a word that does not fit is cut (out terminated).
const char* copy_word(char* out, std::size_t out_size, const char* text, int strip_quotes);
const char* copy_table_reference(char* out, std::size_t out_size, const char* text);
// The whole word at text (quotes removed when asked) into out; false when it
// takes size bytes or more with its terminator. *after (may be null) gets
// the position after the word and its blanks.
bool copy_whole_word(const char* text, std::string* out, std::size_t size, int strip_quotes,
                     const char** after);
// 0, or -1 after showing -282 (bad delimited name) or -201 (too long).
int make_full_table_name(const char* reference, char* out, std::size_t out_size, int unquote);
int unquote_identifier(char* out, std::size_t out_size, const char* quoted);
int is_blank_rest(const char* text);
// The text with the password of a CONNECT ... USING masked, for display.
void mask_connect_password(const char* text, char* out, std::size_t out_size);

// Handlers of the statement kinds; the dispatcher and the readers call them
// through the table of sqltool/statement_handlers.h.
int exec_statement(const char* text, int quiet);
int run_select(const char* text);
int output_statement(const char* text, const char* rest);
int info_statement(const char* text);
int load_statement(const char* rest);
int unload_statement(const char* rest);
int check_repair_statement(const char* text, const char* rest);
int connect_statement(const char* text);
int disconnect_named(const char* name, int quiet, int announce);
int close_database(int force);
int refresh_server_info();
int open_database(const char* name);
int end_session_connection();
