// The schema editor's form screens: layout, editing state, and the field
// editors and removers of each kind that the row-editing loop calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "schemaedit/schemaedit.h"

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
int32_t kord_input_field(int32_t row, int32_t column, char* buffer, int32_t size);
int32_t kord_menu_choice(const char* menu, int32_t* item);
// The current row shown in standout (1) or plainly (0), for the removers'
// confirmation; the confirmation menu itself: 1 yes, else 0.
void kord_row_standout(int32_t on);
int32_t kord_confirm_remove();
// The current node deleted with its screen line, the page's bottom row redrawn.
int32_t kord_delete_current_row();

// --- Table options and the session (kord_session.cc, kord_options.cc) ----------------

void kord_reset_options();
void kord_prompt_dbspace();
void kord_table_options_menu();
void kord_constraint_menu();
int32_t kord_fragment_strategy_menu(int32_t type);
void kord_attach_tables();
void kord_detach_fragment();
int32_t kord_run_editor();
int kord_edit_table(const char* server, const char* database, const char* table, int letter,
                    int fifth);

// --- Field editors and removers by kind ---------------------------------------------
//
// A field editor edits the current field of the current node and returns the
// key that ended the edit (13, an arrow, 2007), 2011 for the interrupt key,
// or KORD_ASK_AGAIN. A remover runs the Remove command on the current node.

struct kord_kind_editor {
  int32_t (*edit_field)(int32_t field);
  int32_t (*remove)();
  void (*draw_field)(int32_t field, int32_t row, int32_t column);  // the field's value
};
// Indexed by kind; each kind's owner fills its rows.
extern const kord_kind_editor kord_kind_editors[KORD_KIND_COUNT];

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

// The session's fragment change flags (fragments changed on kind 6 or 7 of an
// existing table, INIT, ATTACH, DETACH chosen); the session clears them.
extern int16_t kord_fragments_changed;
extern int16_t kord_init_chosen;
extern int16_t kord_attach_chosen;
extern int16_t kord_detach_chosen;
// Whether a fragment change was made, which closes kinds 6 and 7 and the
// other fragment commands (-47107).
bool kord_fragment_change_made();
// The server's dbspace chooser (choose_dbspace): 0 with a name, -2 when
// none was chosen, -1 after a failure or for an empty list.
extern int (*kord_dbspace_chooser)(const char* start, std::string* out);
// The tool's table chooser (prompt 32488): 0 with a name, else its failure.
extern int (*kord_table_chooser)(std::string* out);
// The expression editor of the fragment expressions (kord_edit_text).
extern int32_t (*kord_fragment_text_editor)(const char* title, char** text, const char* menu);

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
// Shows what a rule answered: message 47018, or the error.
void kord_fragment_rule_error(int32_t rc);

// Screen checks of the catalog (kord_load*.cc).
int32_t kord_check_ref_column(int32_t tabid, const char* column, int32_t* number);
int32_t kord_nchar_supported();
