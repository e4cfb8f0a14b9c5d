// The row-size check of the columns screen.
#include <string>

#include "schemaedit/kord_columns_internal.h"
#include "schemaedit/kord_model.h"
#include "schemaedit/kord_screen.h"

int32_t kord_check_row_size() {
  int32_t limit = kord_row_size_limit();
  if (kord_row_size() <= limit) return 0;
  kord_error(47090, std::to_string(limit).c_str(), 0);
  return -1;
}
