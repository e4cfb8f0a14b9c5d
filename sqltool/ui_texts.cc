// The UI texts of the tool's message file, loaded once at start.
#include <iterator>

#include "sqltool/messages.h"
#include "sqltool/sqltool.h"

namespace {
// Texts are found by position: the number at index i here belongs to slot i below. load_ui_strings
// hands each number with its slot's address to the text loader, and ui_text later searches the
// numbers and returns the matching slot.
const int32_t ui_text_numbers[] = {
    32293, 32294, 32295, 32296, 32297, 32298, 32299, 32300, 32301, 32302, 32303, 32304, 32305,
    32306, 32307, 32308, 32309, 32310, 32311, 32312, 32313, 32314, 32315, 32316, 32317, 32318,
    32319, 32320, 32321, 32322, 32323, 32324, 32325, 32326, 32327, 32328, 32329, 32330, 32333,
    32334, 32335, 32336, 32337, 32338, 32339, 32340, 32341, 32342, 32343, 32345, 32357, 32367,
    32369, 32370, 32371, 32372, 32373, 32374, 32376, 32377, 32378, 32379, 32381, 32382, 32383,
    32384, 32417, 32419, 32423, 32428, 32429, 32430, 32431, 32432, 32443, 32444, 32445, 32446,
    32447, 32457, 32458, 32461, 32465, 32466, 32467, 32468, 32469, 32470, 32471, 32472,
};
constexpr std::size_t UI_TEXT_COUNT = std::size(ui_text_numbers);
// Adding or removing a number must change this count too, or the build stops.
static_assert(UI_TEXT_COUNT == 90);

const char* ui_text_slots[UI_TEXT_COUNT];

int32_t load_ui_strings() {
  msg_slot_row rows[UI_TEXT_COUNT + 1];
  for (std::size_t i = 0; i < UI_TEXT_COUNT; ++i) rows[i] = {&ui_text_slots[i], ui_text_numbers[i]};
  // The row with a null slot ends the table, as the call passes no row count.
  rows[UI_TEXT_COUNT] = {nullptr, 0};
  return tool_load_text_table(rows);
}
}  // namespace

const char* ui_text(int32_t number) {
  // An unlisted number and a slot still null both give "", so callers never get null.
  for (std::size_t i = 0; i < UI_TEXT_COUNT; ++i)
    if (ui_text_numbers[i] == number) return ui_text_slots[i] ? ui_text_slots[i] : "";
  return "";
}

// Batch mode loads no menu-link file and no prompt record.
int32_t load_ui_files() {
  if (int32_t rc = tool_load_builtin_texts(); rc != 0) return rc;
  if (int32_t rc = load_ui_strings(); rc != 0) return rc;
  if (!session.menu_mode) return 0;
  if (int32_t rc = load_tool_menus(); rc != 0) return rc;
  // The schema editor's hook is optional: when null, the prompt records still load.
  if (tool_schema_editor.load_menus)
    if (int32_t rc = tool_schema_editor.load_menus(); rc != 0) return rc;
  return load_prompt_records();
}
