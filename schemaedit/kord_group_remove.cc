// Remove on the key and reference screens (kinds 1, 4, 5) and on the check
// screen: a whole constraint or one of its columns, after a confirmation.
#include <string>

#include "schemaedit/kord_constraint_rows.h"
#include "schemaedit/kord_model.h"
#include "screen/screen.h"

kord_title_suffix::kord_title_suffix(const char* text)
    : saved(menu_title_suffix()), shown(std::string(" ") + text) {
  menu_set_title_suffix(shown.c_str());
}

kord_title_suffix::~kord_title_suffix() { menu_set_title_suffix(saved); }

namespace {

// Standout on (1) or off over count rows from the cursor row, within the page.
void rows_standout(int32_t count, int32_t on) {
  for (int32_t r = kord_screens[kord_kind].cursor_row; count > 0 && r <= LINES - 2; ++r, --count)
    kord_standout_row(r, on);
}

const char* column_name(const kord_list_node* row) {
  const kord_list_node* column = *kord_group_fields(const_cast<kord_list_node*>(row)).column;
  return column ? static_cast<const kord_column*>(column->payload)->name : "";
}

}  // namespace

int32_t kord_remove_group_row() {
  kord_screen& s = kord_screens[kord_kind];
  kord_list_node* node = s.current;
  if (!node) return 0;
  bool on_name = s.current_field && s.current_field->number == 0;
  if (node->counterpart && !on_name) return kord_error(-47101, nullptr, 0);
  int32_t size = kord_group_size(node);
  bool whole = kord_group_is_first(node) && (on_name || size <= 1);
  {
    kord_title_suffix suffix(whole ? kord_group_fields(node).name : column_name(node));
    int32_t rows = whole ? size : 1;
    rows_standout(rows, 1);
    if (kord_confirm(whole ? "_undelcomms" : "_ucdelcomms")) {
      if (whole) kord_group_delete();
      else kord_group_row_delete();
    }
    rows_standout(rows, 0);
    kord_redraw();
  }
  return 0;
}
