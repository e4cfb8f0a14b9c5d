// Placeholder until the screens of this file are built.
#include "schemaedit/kord_screen.h"

int32_t kord_check_ref_column(int32_t, const char*, int32_t*) { return -47095; }
int32_t kord_nchar_supported() { return 0; }
int32_t kord_load_table(int32_t) {
  kord_reset_screens();
  return 0;
}
