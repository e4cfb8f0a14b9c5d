// Placeholder until the screens of this file are built.
#include "schemaedit/kord_screen.h"

// Supplies the editor's shared flags, all zero, and functions that do nothing or return a fixed
// value. Several names are also defined in the layout, menu and other screen files, so a program
// can link only one definition of each.
int32_t kord_adding = 0;
int32_t kord_name_field = 0;
int32_t kord_one_row = 0;
int32_t kord_length_redraw = 0;
int32_t kord_create_mode = 0;
int32_t kord_alter_mode = 0;
int32_t kord_constraint_counter = 0;
int16_t kord_options_changed = 0;
int16_t kord_fragments_changed = 0;
int16_t kord_init_chosen = 0;
int16_t kord_attach_chosen = 0;
int16_t kord_detach_chosen = 0;
int16_t kord_unfragmented_menu_flag = 0;
void kord_screen_setup() {}
void kord_switch_screen(int32_t) {}
// Returns at once without reading a key, so a caller does not wait here.
int32_t kord_main_menu(int32_t, int32_t) { return 0; }
void kord_redraw() {}
bool kord_field_applies(const kord_list_node*) { return true; }
int32_t kord_edit_field() { return 2011; }
int32_t kord_remove() { return 0; }
void kord_reset_options() {}
void kord_prompt_dbspace() {}
void kord_table_options_menu() {}
void kord_constraint_menu() {}
int32_t kord_fragment_strategy_menu(int32_t) { return 0; }
void kord_attach_tables() {}
void kord_detach_fragment() {}
int32_t kord_run_editor() { return -1; }
int kord_edit_table(const char*, const char*, const char*, int, int) { return -1; }
