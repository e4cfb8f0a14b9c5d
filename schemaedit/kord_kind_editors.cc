// Each kind's field editor, remover and field drawing.
#include "schemaedit/kord_model.h"
#include "schemaedit/kord_screen.h"
#include "schemaedit/kord_testing.h"

// Holds one row of functions per kind, and the position in the table is the kind number. The order
// must therefore follow the kinds: keys stand at 1 and 4, references at 5, and rows 6 to 11 share
// the fragment functions.
const kord_kind_editor kord_kind_editors[KORD_KIND_COUNT] = {
    {kord_edit_column, kord_remove_column, kord_draw_column},
    {kord_edit_key, kord_remove_group_row, kord_draw_key},
    {kord_edit_check, kord_remove_check, kord_draw_check},
    {kord_edit_default, kord_remove_default, kord_draw_default},
    {kord_edit_key, kord_remove_group_row, kord_draw_key},
    {kord_edit_reference, kord_remove_group_row, kord_draw_reference},
    {kord_edit_fragment, kord_remove_fragment, kord_draw_fragment},
    {kord_edit_fragment, kord_remove_fragment, kord_draw_fragment},
    {kord_edit_fragment, kord_remove_fragment, kord_draw_fragment},
    {kord_edit_fragment, kord_remove_fragment, kord_draw_fragment},
    {kord_edit_fragment, kord_remove_fragment, kord_draw_fragment},
    {kord_edit_fragment, kord_remove_fragment, kord_draw_fragment},
};

const kord_kind_editor* kord_editors = kord_kind_editors;

// Null restores the built-in table. Only the pointer is kept, so a replacement table must outlive
// its use.
void kord_test_set_editors(const kord_kind_editor* table) {
  kord_editors = table ? table : kord_kind_editors;
}
