// Shared pieces of the constraint screens (kinds 1, 2, 4 and 5).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "schemaedit/kord_model.h"
#include "schemaedit/kord_screen.h"

// The fields that key rows (kinds 1, 4) and reference rows (kind 5) share.
struct kord_group_row {
  char* name;  // 20 bytes
  int32_t* named;
  kord_list_node** column;
  kord_list_node** group_head;
};
// The shared fields of a row of the current kind (1, 4 or 5).
kord_group_row kord_group_fields(kord_list_node* node);

// Columns per unique, primary or foreign key: 16 on the full server, else 8.
int32_t kord_key_column_limit();
// The row, being added after the rows of its group, joins that group: 0, or
// -47098 (not shown) when the group then holds too many rows.
int32_t kord_group_join(kord_list_node* node);

// The next generated constraint name into name (20 bytes).
void kord_generated_name(char* name);
// Whether the constraint of a typed name is written with its name: it does
// not begin with the generated names' prefix.
int32_t kord_name_is_named(const char* name);
// The prompt of message prompt with help on rows 0 and 1 after the
// menu-line text of Add or Modify, the answer read after it into buffer
// (size bytes with the NUL): kord_input_field's result.
int32_t kord_field_prompt(int32_t prompt, int32_t help, char* buffer, int32_t size);

// Removes the group of the current node (the current node is its first row):
// every row deleted, the current node the one after the group.
void kord_group_delete();
// Removes the current row alone; when it is the first row of its group the
// next row takes over the name (and for a reference its referenced table and
// cascade) and becomes the group head of the rest.
void kord_group_row_delete();

// The name and the column field of a key or reference row, drawn at the
// row from one column right of the field's column.
void kord_draw_group_name(int32_t row, int32_t column);
void kord_draw_group_column(int32_t row, int32_t column);

// While it lives the menu-line title suffix is a blank and text.
struct kord_title_suffix {
  explicit kord_title_suffix(const char* text);
  ~kord_title_suffix();
  kord_title_suffix(const kord_title_suffix&) = delete;
  kord_title_suffix& operator=(const kord_title_suffix&) = delete;
  const char* saved;
  std::string shown;
};

// The first line of a check condition as its field shows it: tabs as four
// blanks, cut to 36 characters and padded to them; *filled when the cut
// text fills all 36.
std::string kord_first_line_shown(const char* text, bool* filled);
