// The schema editor's form screens: layout, editing state, and the field
// editors and removers of each kind that the row-editing loop calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "schemaedit/kord_model.h"

struct prompt_record;

// --- Layout and editing state (kord_screen*.cc) --------------------------------------

enum : int32_t {
  KORD_HEADER_ROW = 3,
  KORD_HEADINGS_ROW = 5,
  KORD_PROGRESS_ROW = 23,
  KORD_ASK_AGAIN = -1,  // a field editor's answer: edit the field again
};

extern int32_t kord_adding;          // the Add command runs
extern int32_t kord_name_field;      // kinds 1, 4, 5: the new row's name may be edited
extern int32_t kord_one_row;         // fragment screens: Add/Modify end after one row
extern int32_t kord_length_redraw;   // the type editor asks for the length field's redraw
extern int32_t kord_create_mode;     // 1 when the session creates the table
extern int32_t kord_alter_mode;      // 1 when the table exists
extern int32_t kord_constraint_counter;  // generated constraint names

void kord_screen_setup();
void kord_switch_screen(int32_t kind);
int32_t kord_main_menu(int32_t kind, int32_t create_mode);
void kord_redraw();
void kord_draw_row();
void kord_draw_page();
bool kord_field_applies(const kord_list_node* node);
int32_t kord_edit_field();
int32_t kord_remove();
int32_t kord_error(int32_t number, const char* argument, int32_t status);
void kord_load_texts();
int32_t kord_notice(int32_t prompt_message, int32_t help);
void kord_progress_message(const char* text);
void kord_header_line(int32_t page, int32_t pages);
// One line of input at (row, column) into buffer (size bytes with the NUL),
// starting empty: 13, an arrow (2000 to 2003), 2007 on an empty text, 2011,
// or -1 for an invalid character. Blanks are refused.
int32_t kord_input_field(int32_t row, int32_t column, char* buffer, int32_t size);
// Draws the menu of that name and reads a choice: the chosen item's number,
// 33 for "!", or a control-key item's code (2000 to 2003, 2007, 2011); *item
// gets the current item's number. A menu that is not loaded answers 2011.
int32_t kord_menu_choice(const char* menu, int32_t* item);
// The current row shown in standout (1) or plainly (0), for the removers'
// confirmation; the confirmation menu itself: 1 yes, else 0.
void kord_row_standout(int32_t on);
int32_t kord_confirm_remove();
// The current node deleted with its screen line, the page's bottom row
// redrawn: 0, or -1 when the model keeps the node (a column still named).
int32_t kord_delete_current_row();

// The session's names, shown by the header line.
extern const char* kord_server_name;
extern const char* kord_database_name;
// A text of the editor that kord_load_texts loads ("" when it has none).
const char* kord_text(int32_t number);
// The editor's prompt record of that message number, or null.
prompt_record* kord_prompt(int32_t message);
// The prompt's two lines on rows 0 and 1, lead (the menu-line text, "ADD"
// or "MODIFY") before the first, its help number set; then field input
// after the first line: kord_input_field's result.
int32_t kord_prompt_field(int32_t message, int32_t help, const char* lead, char* buffer,
                          int32_t size);
// Item 1 first; the menu answers: 1 when item 1 is chosen, else 0.
int32_t kord_confirm(const char* menu);
// The fields of a screen row in standout (1) or plainly (0).
void kord_standout_row(int32_t row, int32_t on);
// The current field's highlight on (1) or off (0).
void kord_highlight_field(int32_t on);
// Draws node (null: an empty row) on a screen row. The kind's draw_field
// runs with the node made current for the call; it gets the field's column
// and writes the value from one column to its right.
void kord_draw_node_row(kord_list_node* node, int32_t row);

// Pieces of the screens' commands, for the field editors and the session.
void kord_add();
void kord_modify();
// An arrow key (2000 to 2003, 2007 as left) moves the cursor.
void kord_move_cursor(int32_t key);
// Screen: the next page, the first page after the last.
void kord_next_page();
// The header line with the current page and the number of pages.
void kord_show_page();
// The current row's first field (on grouped kinds the name field only on a
// group's first row; while adding it also sets the name-field flag).
void kord_first_field();
// The node on the first data row of the page that holds the cursor.
kord_list_node* kord_page_top();
// The page drawn from top on the first data row down to row LINES-2.
void kord_draw_page_from(kord_list_node* top);
void kord_draw_headings();

// --- Table options and the session (kord_session.cc, kord_options.cc) ----------------

// The session's change flags, cleared at its end. Only one fragment change
// is made to an existing table in a session: while fragments changed (an
// edit of kind 6 or 7 of an existing table), INIT, attach or DETACH is set,
// the others are refused with -47107.
extern int16_t kord_options_changed;
extern int16_t kord_fragments_changed;
extern int16_t kord_init_chosen;
extern int16_t kord_attach_chosen;
extern int16_t kord_detach_chosen;
// Once set, the storage menu's Fragment item of an existing table opens the
// menu for a table without fragments; cleared when a session starts.
extern int16_t kord_unfragmented_menu_flag;

void kord_reset_options();
void kord_prompt_dbspace();
void kord_table_options_menu();
// Table-options item to letter ('s', 'x', 'n', 'l', 'r' or 'e'), -1 for none.
int kord_option_letter(int32_t item);
// first_extent 1 or 0 (next size): the size set, or what stopped it.
int32_t kord_prompt_size(int32_t first_extent);
void kord_lock_mode_menu();
void kord_storage_menu();
int32_t kord_choose_table_dbspace();
// type 0 creating, 4 INIT of an existing table, 5 attach to a table without
// fragments: 0, or -47107 (shown).
int32_t kord_fragment_strategy_menu(int32_t type);
void kord_init_fragments(int32_t strategy);
void kord_unfragmented_menu();
void kord_attach_tables();
void kord_detach_fragment();
void kord_init_single_dbspace();
// which 1 add, 3 drop.
void kord_rowids_choice(int32_t which);
void kord_rowids_menu();
void kord_constraint_menu();
// A dbspace or table name that statements will hold: an identifier (else
// 47018), lower-cased in place (size bytes), of at most limit bytes (else
// the bell and -840). 0, or -1.
int32_t kord_check_object_name(char* name, size_t size, size_t limit);

// The dbspace chooser (the tool's choose_dbspace, or a test's): 0 with the
// name in answer (PICK_FIELD_SIZE bytes), else what choose_dbspace answers.
int kord_pick_dbspace(const char* start, char* answer);

// The steps of a session (or a test's recorders).
struct kord_session_calls {
  int32_t (*find_tabid)(const char* name, int32_t* tabid);
  int32_t (*lock)(const char* name);
  int32_t (*load)(int32_t tabid);
  int32_t (*unlock)(const char* name);
  int32_t (*screens)(int32_t kind, int32_t create_mode);  // kord_main_menu
};
extern kord_session_calls kord_session;
// One session on the table named in kord_options.name: 0, or what ended it.
int32_t kord_run_editor();

// --- Field editors and removers by kind ---------------------------------------------
//
// A field editor edits the current field of the current node and returns the
// key that ended the edit (13, an arrow, 2007), 2011 for the interrupt key,
// or KORD_ASK_AGAIN. A remover runs the Remove command on the current node.

struct kord_kind_editor {
  int32_t (*edit_field)(int32_t field);
  int32_t (*remove)();
  // The field's value on row; column is the field's, the value starts one to its right.
  void (*draw_field)(int32_t field, int32_t row, int32_t column);
};
// Indexed by kind; each kind's owner fills its rows.
extern const kord_kind_editor kord_kind_editors[KORD_KIND_COUNT];
// The table the screens call: kord_kind_editors, or a test's scripted editors.
extern const kord_kind_editor* kord_editors;

// Columns and defaults (kord_columns*.cc, kord_defaults*.cc).
int32_t kord_edit_column(int32_t field);
int32_t kord_remove_column();
void kord_draw_column(int32_t field, int32_t row, int32_t column);
int32_t kord_check_row_size();
int32_t kord_edit_default(int32_t field);
int32_t kord_remove_default();
void kord_draw_default(int32_t field, int32_t row, int32_t column);
int32_t kord_choose_column(kord_list_node** node);
int32_t kord_check_default_literal(const char* text);
int32_t kord_exit_menu();

// Unique, primary key, check and references (kord_constraints*.cc, kord_references*.cc).
int32_t kord_edit_key(int32_t field);
int32_t kord_edit_check(int32_t field);
int32_t kord_edit_reference(int32_t field);
int32_t kord_remove_group_row();
int32_t kord_remove_check();
void kord_draw_key(int32_t field, int32_t row, int32_t column);
void kord_draw_check(int32_t field, int32_t row, int32_t column);
void kord_draw_reference(int32_t field, int32_t row, int32_t column);
int32_t kord_edit_constraint_name(char* name, int32_t* named);
int32_t kord_edit_key_column();
// 2011 unchanged, -1 no text or not stored, else the confirmation's answer.
int32_t kord_edit_text(const char* title, char** text, const char* menu);

// Fragments, kinds 6 to 11 (kord_fragments*.cc).
int32_t kord_edit_fragment(int32_t field);
int32_t kord_remove_fragment();
void kord_draw_fragment(int32_t field, int32_t row, int32_t column);
// Both choosers store at most KORD_DBSPACE_MAX bytes and a NUL into dbspace.
// One of the table's own fragments: 0, -2 when none was chosen, or KORD_ASK_AGAIN.
int32_t kord_choose_fragment_space(char* dbspace);
// A server dbspace for a fragment row: 0, 2011 when none was chosen, or KORD_ASK_AGAIN.
int32_t kord_choose_fragment_dbspace(char* dbspace);

// Whether one of the session's fragment change flags is set, which closes
// kinds 6 and 7 and the other fragment commands (-47107).
bool kord_fragment_change_made();
// The tool's table chooser (prompt 32488), or a test's: 0 with a name, else
// its failure.
int kord_table_chooser(std::string* out);

// The rules of the fragment fields, without the screen. Each answers 0 when
// the name may be stored, 2011 when nothing was given, or the error to show
// (47018 not an identifier, -840 too long, -47105 to -47109).
enum : int32_t { KORD_DBSPACE_MAX = 18 };
// A server dbspace for row of the current kind; lowered in place on 0.
int32_t kord_fragment_dbspace_rule(char* name, const kord_list_node* row);
// A table to attach on row of the current kind; size: the field's bytes.
int32_t kord_attach_table_rule(const char* name, const kord_list_node* row, size_t size);
// One of the table's own fragments, for kind 11 (attach) or else (DETACH);
// offered: whether the pick list held names.
int32_t kord_own_fragment_rule(const char* name, int32_t kind, bool offered);
// The table's own fragment dbspaces as the pick list offers them.
std::vector<std::string> kord_own_fragment_names();
// The position menu's item as a position code, -1 for no item.
int32_t kord_position_of_item(int32_t item);
// Shows what a rule answered: message 47018, or the error (-840 with the bell).
void kord_fragment_rule_error(int32_t rc);

// Screen checks of the catalog (kord_load*.cc).
int32_t kord_check_ref_column(int32_t tabid, const char* column, int32_t* number);
int32_t kord_nchar_supported();
