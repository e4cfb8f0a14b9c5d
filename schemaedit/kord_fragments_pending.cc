// Placeholder until the screens of this file are built.
#include "schemaedit/kord_screen.h"

int32_t kord_edit_fragment(int32_t) { return 2011; }
int32_t kord_remove_fragment() { return 0; }
void kord_draw_fragment(int32_t, int32_t, int32_t) {}
int32_t kord_choose_fragment_space(char*) { return -2; }
int32_t kord_choose_fragment_dbspace(char*) { return -2; }
