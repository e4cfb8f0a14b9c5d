// The column chooser of the defaults, unique, primary-key and reference
// screens.
#include "schemaedit/kord_columns_internal.h"
#include "schemaedit/kord_model.h"
#include "schemaedit/kord_names.h"
#include "schemaedit/kord_screen.h"
#include "screen/screen.h"

// Asks for a column name, lowers it and looks it up in the column list, refusing BYTE and TEXT
// columns. A wrong name gives KORD_ASK_AGAIN, so the caller is expected to loop. The node is
// written only when a column was found and accepted.
int32_t kord_choose_column(kord_list_node** node) {
  const kord_list_node* row = kord_screens[kord_kind].current;
  if (!kord_adding && row && row->counterpart) {
    kord_error(-47099, nullptr, 0);
    return SCR_KEY_INTERRUPT;
  }
  char answer[19] = "";
  int32_t key = kord_ask(47060, kord_adding ? 48033 : 48038, answer, sizeof answer);
  if (key == KORD_ASK_AGAIN || key == SCR_KEY_INTERRUPT) return key;
  // An empty answer cancels while adding; otherwise it returns 0 with the caller's node unchanged,
  // so 0 alone does not mean a new choice.
  if (!answer[0]) return kord_adding ? SCR_KEY_INTERRUPT : 0;
  char name[sizeof(kord_column::name)];
  if (kord_check_identifier(answer) != 0 || kord_lower_name(answer, name, sizeof name) != 0)
    return KORD_ASK_AGAIN;
  kord_list_node* found = kord_find_by_name(name, kord_screens[KORD_COLUMNS].first, KORD_COLUMNS);
  if (!found) {
    kord_error(-47100, nullptr, 0);
    return KORD_ASK_AGAIN;
  }
  int32_t type = static_cast<const kord_column*>(found->payload)->type;
  if (type == KORD_BYTE || type == KORD_TEXT) {
    kord_error(-47093, nullptr, 0);
    return KORD_ASK_AGAIN;
  }
  *node = found;
  return 0;
}
