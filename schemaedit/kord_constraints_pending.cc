// Placeholder until the screens of this file are built.
#include "schemaedit/kord_screen.h"

// The edit functions return 2011, the removers return 0 and the draw functions have empty bodies,
// so a constraint screen that calls them leaves its rows, the caller's text and the display
// unchanged.
int32_t kord_edit_key(int32_t) { return 2011; }
int32_t kord_edit_check(int32_t) { return 2011; }
int32_t kord_edit_reference(int32_t) { return 2011; }
int32_t kord_remove_group_row() { return 0; }
int32_t kord_remove_check() { return 0; }
void kord_draw_key(int32_t, int32_t, int32_t) {}
void kord_draw_check(int32_t, int32_t, int32_t) {}
void kord_draw_reference(int32_t, int32_t, int32_t) {}
int32_t kord_edit_constraint_name(char*, int32_t*) { return 2011; }
int32_t kord_edit_key_column() { return 2011; }
int32_t kord_edit_text(const char*, char**, const char*) { return 2011; }
