// The interactive SQL tool: its state, start-up, the batch driver and its
// statement readers, the output layer, the error display, object names and
// characters, the menu-link files and prompts, the query buffer, the
// statement editors and the menus. The splitter, the dispatcher, statement
// execution, the tool's own statements and SELECT are internal to the tool.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// --- Tool state ---------------------------------------------------------------

// The tool's connection state, in this order: from CONNECTION_EXPLICIT on
// there is a current connection.
enum tool_connection_state : int {
  CONNECTION_NEVER = 0,         // no connection made yet
  CONNECTION_NONE_CURRENT = 1,  // none current since a disconnect or a loss
  CONNECTION_EXPLICIT = 2,      // made by CONNECT or SET CONNECTION
  CONNECTION_IMPLICIT = 3,      // made by opening a database
};

struct session_state {
  int menu_mode = 1;
  int echo_input = 0;
  int ansi_warn = 0;
  int hex_escapes = 0;
  int stop_at_first_error = 0;
  const char* keystroke_script = nullptr;
  const char* first_answer = nullptr;
  const char* print_command = nullptr;
  const char* command_path = nullptr;
  const char* temp_dir = nullptr;
  const char* field_delimiter = nullptr;
  int command_file_used = 0;
  int connection_state = CONNECTION_NEVER;  // a tool_connection_state
  char current_server[129] = "";
  char current_database[129] = "";
  int ansi_database = 0;
  int16_t implicit_transaction = 0;
  int16_t transaction_open = 0;
  int full_server = 0;
  int16_t procedure_pending = 0;
  int last_code = 0;
  int error_offset = 0;
  int statement_start = 0;
  char work_temp_file[160] = "";
};
extern session_state session;

// --- Program entry (start-up) -------------------------------------------------

// The whole program; returns the exit code, or ends the process itself where
// the start-up says so (version banner).
int tool_main(int argc, char** argv);
void read_environment();
// database: the database argument or null; files: the command-file arguments.
int parse_options(int argc, char** argv, const char** database, int* file_count, char*** files);
// Clears the connection state and loads the texts once. 0, or 1 after the
// loading failure was written to standard output.
int init_tool_state();
// 0, or the number of the first text that cannot be loaded.
int32_t load_ui_files();
int run_menus(const char* database);
void end_menu_mode();
void interrupt_handler(int sig);
void terminate_handler(int sig);
void broken_connection_handler(int sig);
// Whether standard input is a terminal.
int tool_stdin_is_terminal();

// The UI texts of dalvq.xmf (number 32293 to 32472), filled at start.
const char* ui_text(int32_t number);

// --- Batch driver and command files ---------------------------------------------

int run_batch(const char* database, int file_count, char** files);
int run_command_file(const char* argument);
// name: a command file, or null for standard input.
int read_statements(const char* name);
int run_buffer_statements(const char* text);
// Appends suffix unless name already ends with it (in any case of its ASCII
// letters); false when it does not fit.
bool append_suffix(char* name, std::size_t size, const char* suffix);
void show_position_line(int32_t text_number, int value);
void echo_char(int c);
int copy_text_file(const char* source_dir, const char* source_name, const char* target_dir,
                   const char* target_name, int skip_comments);
// The line and column of the byte before error_offset in a statement that
// began at line/column (the error-position arithmetic).
void error_position(const char* text, int error_offset, int* line, int* column);

// The table part of an object name as SQL text takes it: a part typed as a
// delimited identifier (in double quotes, a doubled quote within) as
// written, a plain identifier as it is, any other name in double quotes with
// its quotes doubled.
std::string sql_table_part(const char* table);
// --- Output layer ------------------------------------------------------------------

// page_line_count before the first line of a page: the next output starts a
// fresh page without asking.
enum : int { PAGE_FRESH = 9999 };

// The output layer's state, one record as the session state is.
struct output_settings {
  FILE* stream = nullptr;  // standard output, a file or a pipe; null in menu mode
  int page_length = 19;
  int page_line_count = PAGE_FRESH;  // lines used on the current page
  int paging_state = 0;              // 0 go on, 1 restart from the top, -1 stop
  int paging_menu_shown = 0;
  int working_notice_shown = 0;
  int message_lines_in_use = 0;
  int side_by_side = 0;  // print_header writes header_line at the top of each page
  int without_headings = 0;
  char header_line[512] = "";
  // Set when a write to the output stream failed (a broken pipe or full disk),
  // with the system error of the first failure.
  int stream_broken = 0;
  int stream_errno = 0;
  // Set when a write or flush of standard output or standard error failed.
  int standard_streams_broken = 0;
  int standard_streams_errno = 0;
  int lost_output_shown = 0;  // report_lost_output has shown it
};
extern output_settings tool_output;

// A write that failed on the output stream or a standard stream: the readers
// stop and the run ends with -1.
bool output_failed();
// Writes to or flushes standard output or standard error; a failure sets
// standard_streams_broken.
void write_standard(FILE* stream, const char* text);
void flush_standard(FILE* stream);
void note_standard_stream_failure();  // after a failed write of errno's reason
// Shows -813 with the system error once when standard output or standard
// error lost what the run wrote.
void report_lost_output();

void put_char(int c);
void put_blanks(int n);
void put_text(const char* text);
// n bytes of text, NUL bytes included.
void put_bytes(const char* text, int n);
void put_text_mb(const char* text);
int put_padded(const char* text, int n);
int put_padded_mb(const char* text, int n);
// The bytes put_padded_mb writes, appended to out; its result.
int padded_mb_bytes(const char* text, int n, std::string* out);
void flush_output();
// Between these, writes to the output stream are kept and handed to it in
// blocks of several rows; any other write or flush of the stream, and
// write_output_blocks, hands over what is kept first (a screen is written as
// before).
void begin_output_block();
void end_output_block();
void write_output_blocks();
enum : int { LINE_BUFFER_COLUMNS = 256 };
int put_wrapped_text(const char* text, int* column);
void reset_page();
int page_room(int n);
void new_page();
// n line ends with page checks; none for PAGE_FRESH or n below 1.
void new_lines(int n);
int paging_menu();
void print_header();
int show_working_notice();
// mode 'n' new file, 'a' append, 'p' printer, 't' pipe to a command.
int run_with_output(int mode, const char* name, const char* text, const char* file);
void show_header_line(int with_title);
void show_query_buffer();
void clear_work_area();
void clear_message_lines();

// --- Error display -------------------------------------------------------------------

enum : int { ERROR_LINE_MAX = 360 };
extern char error_line[ERROR_LINE_MAX + 1];
extern char second_error_line[ERROR_LINE_MAX + 1];
// line holds ERROR_LINE_MAX + 1 bytes.
void format_error_text(int32_t n, char* line, const char* first, const char* second);
int show_sql_error();
int show_sql_error_line();
int show_error(int32_t n);
// Shows n with the text of reason (another status number) as its second line.
int show_error_with_reason(int32_t n, int32_t reason);
// The status number whose text describes a host errno value (I/O error for
// one without a text of its own).
int32_t os_error_status(int host_errno);
int show_error_lines();
int show_load_row_error(int32_t row);
void show_message(const char* text, int on_screen);
void show_message_number(const char* format, int32_t number, int on_screen);
void show_upper_line(const char* text);
void show_bottom_line(const char* text);
void show_note(const char* format, int32_t a, int32_t b);
char* int_to_text(int32_t value, char* buffer, std::size_t size);

// --- Object names ----------------------------------------------------------------------

int is_valid_object_name(const char* name);
// The table part of an object name as SQL text takes it: a part typed as a
// delimited identifier (in double quotes, a doubled quote within) as
// written, a plain identifier as it is, any other name in double quotes with
// its quotes doubled.
std::string sql_table_part(const char* table);
// Each part holds part_size bytes or is null; a part too long is cut.
int split_object_name(const char* name, char* database, char* server, char* owner, char* table,
                      std::size_t part_size);
const char* find_char(const char* text, int c);
const char* find_last_char(const char* text, int c);

// --- Characters of the client locale ---------------------------------------------------
// Through the locale that locale_init (1) started; before it starts (no
// client locale), through the C locale's classes and case. Lengths, steps
// and wide values of characters: values/client_chars.h.

// Display columns of the first bytes of text in the client locale.
int text_display_width(const char* text, int bytes);

struct zm_locale;
// The client locale when it takes more than one byte per character, else null.
zm_locale* tool_multibyte_locale();
// The byte-order mark as the stream reader gives it when the client code set
// is UTF-8, else -1.
int tool_byte_order_mark();
// The character at text is of the space class.
bool tool_is_space_at(const char* text);
// A character as the stream reader gives it (-1 for none) is of the space class.
bool tool_is_space(int wc);
// The character at text as a wide character (as client_char_at of
// values/client_chars.h gives it), lowered when it is of the upper-case
// class; *len gets its bytes.
int tool_lower_at(const char* text, int* len);

// --- Menu-link files, menu tables and prompt records --------------------------------

struct menu_item;
struct ring_menu;
struct prompt_record;

// One menu of a compiled-in table, sorted by name in byte order; the last
// three fields are filled from the file.
struct menu_descriptor {
  const char* name;
  int16_t item_count;
  uint8_t loaded;
  int32_t block_offset;
  int32_t block_length;
};
// objects: one ring_menu per descriptor, null-terminated; each item array has
// room for item_count + 1 items. 0 when every menu was loaded, else 33344
// after the failure was written to standard error.
int load_menu_link_file(ring_menu* const* objects, menu_descriptor* descriptors, int count,
                        const char* file_name);
// As load_menu_link_file, on a file open for reading.
int load_menu_link_handle(ring_menu* const* objects, menu_descriptor* descriptors, int count,
                          int file);
int menu_link_read_header(int file, int32_t* entry_count, int32_t* directory_offset);
int menu_link_read_directory(menu_descriptor* descriptors, int file, int32_t entry_count,
                             int32_t directory_offset, int count);
int menu_link_read_blocks(ring_menu* const* objects, menu_descriptor* descriptors, int file,
                          int count);
int menu_link_read_block(ring_menu* object, int file, menu_descriptor* descriptors, int index,
                         int count);
int menu_link_find(const char* name, const menu_descriptor* descriptors, int count);

// The ring_menu objects of a menu table, in table order, with item arrays of
// item_count + 1 items; list is null-terminated.
struct menu_set {
  menu_item* items = nullptr;
  ring_menu* menus = nullptr;
  ring_menu** list = nullptr;
};
void menu_set_build(menu_set* set, const menu_descriptor* descriptors, int count);
// The set's list, built on first use.
ring_menu* const* menu_set_list(menu_set* set, const menu_descriptor* descriptors, int count);

enum tool_menu_id : int {
  MENU_CONNECTION = 0,      // _cnnctcomms
  MENU_CONSTRAINT_INFO,     // _cnstinfocomms
  MENU_CONTINUE,            // _contcomms
  MENU_CREATE_FILE_DB,      // _createvqdb
  MENU_CREATE_FULL_DB,      // _createzdb
  MENU_DATABASE,            // _dbcomms
  MENU_DISCONNECT,          // _dcnnctcomms
  MENU_EXIT_CREATE_DB,      // _exitcdcomms
  MENU_HELP,                // _helpcomms
  MENU_LOG_MODE,            // _logocomms
  MENU_CONFIRM_STATEMENT,   // _nowcomms
  MENU_ANSI_ON_OFF,         // _onoffansi
  MENU_LOG_ON_OFF,          // _onofflog
  MENU_OUTPUT,              // _outcomms
  MENU_REFERENCE_INFO,      // _refinfocomms
  MENU_QUERY_HELP,          // _rhelpcomms
  MENU_TABLE,               // _tabcomms
  MENU_TABLE_INFO_FULL,     // _tabinfocomms
  MENU_MAIN,                // _topcomms
  MENU_DATABASE_INFO_FILE,  // _vqdbinfocomms
  MENU_TABLE_INFO_FILE,     // _vqtabinfocomms
  MENU_QUERY_LANGUAGE,      // _wvkqlcomms
  MENU_YES_NO,              // _yncomms
  MENU_DATABASE_INFO_FULL,  // _zdbinfocomms
  MENU_COMMIT,              // commitcom
  TOOL_MENU_COUNT
};
extern menu_descriptor tool_menu_table[TOOL_MENU_COUNT];
ring_menu* tool_menu(tool_menu_id id);
// "dalvq.lmk" into the tool's menus: 0 or 33344.
int32_t load_tool_menus();

enum tool_prompt_id : int {
  PROMPT_COMMAND_FILE = 0,  // 32232, help 32233
  PROMPT_NEW_FILE,          // 32234, 32235
  PROMPT_APPEND_FILE,       // 32236, 32237
  PROMPT_PIPE,              // 32238, 32239
  PROMPT_SAVE,              // 32240, 32241
  PROMPT_EDITOR,            // 32244, 32245
  PROMPT_USER,              // 32267, 32266
  PROMPT_DATABASE,          // 32268, 32269
  PROMPT_SERVER_NAME,       // 32270, 32271
  PROMPT_CREATE_TABLE,      // 32272, 32273
  PROMPT_ALTER_TABLE,       // 32272, 32274
  PROMPT_DROP_TABLE,        // 32277, 32278
  PROMPT_DROP_FILE,         // 32282, 32283
  PROMPT_DROP_DATABASE,     // 32284, 32285
  PROMPT_PROCEDURE,         // 32351, 32352
  PROMPT_DBSPACE,           // 32399, 32398
  PROMPT_FIRST_EXTENT,      // 32402
  PROMPT_NEXT_EXTENT,       // 32403
  PROMPT_CONNECT_PASSWORD,  // 32404, 32405
  PROMPT_PASSWORD,          // 32405, 32404
  PROMPT_NULLS,             // 32414, 32415
  PROMPT_LOG_FILE,          // 32420, 32421
  PROMPT_TRIGGER,           // 32425, 32426
  PROMPT_SERVER,            // 32442, 32452
  PROMPT_CHANGE_LOG_FILE,   // 32448, 32449
  PROMPT_ATTACH_TABLE,      // 32488, 32482
  PROMPT_DETACH_TABLE,      // 32490, 32485
  PROMPT_INFO_TABLE,        // 32272, 32275
  TOOL_PROMPT_COUNT
};
prompt_record* tool_prompt(tool_prompt_id id);
// A prompt on the last screen line (its second line above it) into answer (PROMPT_ANSWER_SIZE
// bytes, its text offered): 0 on Enter, -2 on interrupt.
int prompt_last_line(tool_prompt_id id, char* answer, int echo);
// The same prompt asked again after its answer was refused: the error on the
// message lines stands in its second line's place until the next key.
int prompt_last_line_again(tool_prompt_id id, char* answer, int echo);
// The two lines of every prompt record: 0, or the first number not to be had
// (-1 for a text without a second line).
int32_t load_prompt_records();

// --- Query buffer ----------------------------------------------------------------------

// The SQL text of the query-language menu, shared with the schema editor.
struct query_state {
  char* buffer = nullptr;  // NUL-terminated; never freed
  int32_t size = 0;        // capacity in bytes
  int run_from_file = 0;   // the text lives in a file too large for the buffer
  int source_is_work_file = 0;
  char file_name[51] = "";   // the command file as chosen or typed
  char file_path[160] = "";  // the command file as found, with ".sql"
  int error_code = 0;        // last_code of the last Run or Output
};
extern query_state query;
enum : int32_t { QUERY_BUFFER_STEP = 1024 };
// Allocates the buffer (1024 bytes, empty text) when there is none: 0, or -1
// after showing -844.
int query_buffer_ensure();
// Loads a file into the buffer, growing it by 1024 bytes at a time: 0, or -1
// after showing the failure.
int read_query_buffer(const char* path);
// Writes the text, with a final newline: 0, or -1 after showing -810.
int write_query_buffer(const char* path);
// Writes work_file + ".err": the work file with the marker lines of the last
// error (at statement_start + error_offset) after the line that holds it. 0,
// or -1 after showing -842 or -843.
int write_error_file(const char* work_file);
// The marker lines for an error at column (from 1) of line (the characters
// of the line mirrored as tabs or blanks up to the column).
void error_marker_lines(const char* line, int column, const char* first, const char* second,
                        char* out, std::size_t out_size);
// 0 when the name is an identifier of at most limit bytes (letters, digits,
// "_" and "@", not starting with a digit or "@"), else -1 after showing
// -841 or -840.
int check_name(const char* name, int limit);
// 0, or -1 after emptying a buffer whose text is no text of the client
// locale (-34389).
int check_query_text();
// Save under name: query.file_name becomes it, query.file_path it with
// ".sql" unless it ends so; the text is written there. 0, or -1.
int save_query_named(const char* name);
// Save, asking for the name on the last line: 0, or -1.
int save_query_buffer();
// The Query-language menu's editing steps, shared with the schema editor.
// New: the text emptied, its command file and error position forgotten.
void query_clear_text();
// Modify: -1 after -803 while the text stands in a command file; else the
// built-in editor on capacity bytes of the buffer from the pending error
// position, under UI text title, then the error state cleared: 0.
int query_modify_text(int32_t capacity, int32_t title);
// Use editor: the text through the work file and the external editor (with
// the marker lines of a pending error), read back: 0, or -1 when the work
// file could not be written.
int query_use_editor();

// --- Statement editors -------------------------------------------------------------------

// The built-in full-screen editor on stdscr: edits the NUL-terminated text
// in place within capacity bytes, the cursor first on the character at start
// (counted from 1). 0 after the escape key, 2011 after the interrupt key; the
// text is compacted either way.
int edit_query_buffer(char* text, int32_t capacity, int32_t start, const char* title);
// Drops the blanks and tabs at the end of every line and of the text and ends
// the text with one newline (when it fits); where position moved to.
int32_t compact_text(char* text, int32_t capacity, int32_t position);
// The display column after a tab at column.
inline int next_tab_stop(int column) { return (column | 7) + 1; }

// The external editor on file + suffix: 0 when it ran, -1 after -826 when it
// cannot be started, -2 when the editor prompt was interrupted.
int run_editor(const char* file, const char* suffix, int error_file);
// The editor's command line, kept once set ("" asks again).
const std::string& editor_command();
void editor_set_command(const char* command);
// The editor's arguments: the command's words, "+/^#/" for vi on an error
// file, then the file name as one argument.
std::vector<std::string> editor_arguments(const std::string& command, const std::string& file,
                                          int error_file);
// A command line that the platform's process start splits back into exactly
// these arguments, none passing through a shell.
std::string build_command_line(const std::vector<std::string>& arguments);
// Starts the command line's program and waits for it: 1 when it was started
// and waited for, else 0.
int spawn_and_wait(const std::string& command_line);

// --- Menu mode: scripted choices, the menus and their dialogs ----------------------------

// The schema editor's entries, set by the program (the editor sits above
// the tool); a null entry: no menus to load, and editing fails with -1.
struct schema_editor_entries {
  int32_t (*load_menus)() = nullptr;
  int (*edit_table)(const char* server, const char* database, const char* table, int letter,
                    int full_server) = nullptr;
};
extern schema_editor_entries tool_schema_editor;
// The table shared with the schema editor.
extern char current_table[129];

// SIGINT while the menus run sets a flag and nothing more: the statement
// runs stop at their next check, and the next menu choice is the interrupt
// key, unless the statements took it (menu_statement_interrupt). catch
// installs the handler (once), release puts the previous back.
void menu_interrupt_catch();
void menu_interrupt_release();
int menu_interrupt_pending();
// 1 once after an interrupt, the flag cleared.
int menu_interrupt_take();
// While statements of the menus run: the interrupt key typed raises SIGINT, which
// stops the run at its next check and asks the server to end its request;
// the interrupt ends with the run and is not left for the menu.
struct menu_statement_interrupt {
  bool active = false;
  menu_statement_interrupt();
  ~menu_statement_interrupt();
  menu_statement_interrupt(const menu_statement_interrupt&) = delete;
  menu_statement_interrupt& operator=(const menu_statement_interrupt&) = delete;
};

// The next key of the keystroke script, not taken; 0 when none is left.
int script_pending_key();
// Takes the script's next key: the number of the first item whose key
// matches it without regard to case, else 0 (the key is used up anyway).
int script_next_choice(const ring_menu* m);
// The choice from the script, else from the keyboard ("!" runs a shell
// command and asks again); *scripted is 1 when the script gave it.
int32_t menu_choose_scripted(ring_menu* m, int* scripted);
// One turn of a menu loop: m drawn with *last current (-1 none) and the
// work-area header, then a choice; *last becomes it when it names one of
// the count items.
int32_t menu_turn(ring_menu* m, int* last, int count, int* scripted);
// A menu loop goes on after a keyboard choice or while the script has keys.
int menu_loop_goes_on(int scripted);
// 0 when the confirming item of "_yncomms" was chosen, else -1.
int ask_yes_no();
// 0 after a COMMIT or ROLLBACK, -1 on the interrupt key or a failure.
int ask_commit_or_rollback();
void show_session_info();

void main_menu();
void table_menu();
void database_info_menu();
// The procedure item of the database-information menu: the procedure is
// chosen into name unless the display restarts at a page break, then its
// text is shown. The chooser's non-zero result, or the display's.
int procedure_text_item(std::string* name, bool restart);
// letter 'a' alter or 'c' create.
int alter_or_create_table(int letter);
void drop_table();
// The choosers: the first answer once, else a pick list (or, without names,
// a prompt on the last line) under the prompt record's label. 0 with the
// name, -2 when interrupted, else -1.
int pick_name(tool_prompt_id prompt, const std::vector<std::string>& names, char* answer);
// answer: PICK_FIELD_SIZE bytes, its text the starting name.
int choose_database(char* answer);
// choose_database under the label of Drop database.
int choose_database_to_drop(char* answer);
// mode 1 alter, 2 drop (a name with a database part is refused), 0 other. A
// name typed, or any name in an ANSI database, is looked up through its
// synonyms and asked again when it is not found. 0 with the name, else -1.
int choose_table(tool_prompt_id prompt, std::string* out, int mode);
// The procedures of the catalog: 0 with a name, -2 when none was chosen (or
// there is none), -1 after a shown failure.
int choose_procedure(std::string* out);
// The ordinary dbspaces of the server, the pick starting on start (may be
// null): 0 with a name, -2 when none was chosen, -1 after a failure or for
// an empty list.
int choose_dbspace(const char* start, std::string* out);
// The triggers of a table: 0 with a name (empty when the table has none),
// -2 when none was chosen, -1 after a shown failure.
int choose_trigger(const char* table, std::string* out);
// The dbspace of a database, from the monitoring database: 0, or -1 after
// the failure was shown (-32409 when that database cannot be reached).
int database_dbspace_name(const std::string& database, std::string* out);
// The name of dbspace number 1, or empty; nothing is shown.
void root_dbspace_name(std::string* out);
// Makes the monitoring database current on the connection: its status.
int open_dadevuvuz();
// The server's dbspaces (flag non-zero) or blob spaces (flag 0) by name, each
// cut to 18 bytes: 0, or -1 after the failure was shown.
int list_dbspaces(std::vector<std::string>* names, int flag);

// The table-information menu: a table chosen, then its displays until Exit
// (0); -1 when no table was chosen.
int table_info_menu();
// The Constraints and References menus of a table: 0 on Exit.
int constraint_menu(const char* table);
int references_menu(const char* table);
// The display letter of a table-information item (c i p r s, o constraints,
// g triggers, t another table, f fragments on the full server, e exit); 0
// for a number that names no item.
int table_info_letter(int item);
// Empties the ring menus' title suffix that the table-information menus set.
void clear_menu_title_suffix();

void query_language_menu();
int output_menu(const char* text, const char* file);
int check_output_name(const char* name);
int query_help_hook(int32_t number, int32_t unused);

void database_menu();
void connection_menu();
int connect_dialog();
// A database name typed (or the first answer), opened: open_database's result.
int choose_and_open_database();
