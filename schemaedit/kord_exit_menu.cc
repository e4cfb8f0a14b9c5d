// The exit menu of the columns screen: build and run the statements, or
// leave without changes.
#include "schemaedit/kord_columns_internal.h"
#include "schemaedit/kord_generate.h"
#include "schemaedit/kord_model.h"
#include "schemaedit/kord_screen.h"
#include "screen/screen.h"

int32_t kord_exit_menu() {
  int32_t key = 0;
  int32_t item = kord_choose_item("_exitcomms", 1, &key);
  if (item < 0) return -1;
  switch (item) {
    case 1:
      // Rows added without a later Modify are checked here too.
      if (kord_check_row_size() != 0) return -1;
      return kord_generate();
    case 2: return 0;
    default: return item;
  }
}
