// Placeholder until the screens of this file are built.
#include "schemaedit/kord_screen.h"

// Fixed answers that let callers of the column and default screens run without changing state: the
// editors and the chooser return 2011, the checks and removals 0.
int32_t kord_edit_column(int32_t) { return 2011; }
int32_t kord_remove_column() { return 0; }
void kord_draw_column(int32_t, int32_t, int32_t) {}
int32_t kord_check_row_size() { return 0; }
int32_t kord_edit_default(int32_t) { return 2011; }
int32_t kord_remove_default() { return 0; }
void kord_draw_default(int32_t, int32_t, int32_t) {}
int32_t kord_choose_column(kord_list_node**) { return 2011; }
int32_t kord_check_default_literal(const char*) { return 0; }
int32_t kord_exit_menu() { return 0; }
