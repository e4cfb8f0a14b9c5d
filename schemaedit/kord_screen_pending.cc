// Placeholder until the screens of this file are built.
#include "schemaedit/kord_screen.h"

int32_t kord_adding = 0;
int32_t kord_name_field = 0;
int32_t kord_one_row = 0;
int32_t kord_length_redraw = 0;
int32_t kord_create_mode = 0;
int32_t kord_alter_mode = 0;
int32_t kord_constraint_counter = 0;
void kord_screen_setup() {}
void kord_switch_screen(int32_t) {}
int32_t kord_main_menu(int32_t, int32_t) { return 0; }
void kord_redraw() {}
void kord_draw_row() {}
void kord_draw_page() {}
bool kord_field_applies(const kord_list_node*) { return true; }
int32_t kord_edit_field() { return 2011; }
int32_t kord_remove() { return 0; }
int32_t kord_error(int32_t number, const char* argument, int32_t) { return kord_show_error(number, argument, nullptr); }
void kord_load_texts() {}
int32_t kord_notice(int32_t, int32_t) { return 13; }
void kord_progress_message(const char*) {}
void kord_header_line(int32_t, int32_t) {}
int32_t kord_input_field(int32_t, int32_t, char*, int32_t) { return 2011; }
int32_t kord_menu_choice(const char*, int32_t*) { return 2011; }
void kord_row_standout(int32_t) {}
int32_t kord_confirm_remove() { return 0; }
int32_t kord_delete_current_row() { return 0; }
void kord_reset_options() {}
void kord_prompt_dbspace() {}
void kord_table_options_menu() {}
void kord_constraint_menu() {}
int32_t kord_fragment_strategy_menu(int32_t) { return 0; }
void kord_attach_tables() {}
void kord_detach_fragment() {}
int32_t kord_run_editor() { return -1; }
int kord_edit_table(const char*, const char*, const char*, int, int) { return -1; }
