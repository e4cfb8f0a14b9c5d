// The dbspace choosers of the fragment screens: a server dbspace for a new
// fragment, and one of the table's own fragments for ATTACH and DETACH.
#include <cstring>
#include <string>
#include <vector>

#include "schemaedit/kord_model.h"
#include "schemaedit/kord_names.h"
#include "schemaedit/kord_screen.h"
#include "schemaedit/kord_sql.h"
#include "schemaedit/kord_testing.h"
#include "screen/screen.h"
#include "sqltool/sqltool.h"

namespace {

// Asks for a name, puts it through a rule and copies it into the caller's field only when the rule
// accepts it. Callers repeat the question while the answer is KORD_ASK_AGAIN; 2011 or -2 ends the
// asking with nothing chosen. The table chooser sits behind a pointer so that a test can answer in
// place of the screen.
int tool_table_chooser(std::string* out) { return choose_table(PROMPT_ATTACH_TABLE, out, 0); }
int (*table_chooser)(std::string* out) = tool_table_chooser;

}  // namespace

int kord_table_chooser(std::string* out) { return table_chooser(out); }
void kord_test_set_table_chooser(int (*fn)(std::string* out)) {
  table_chooser = fn ? fn : tool_table_chooser;
}

// Shows the error a fragment rule answered; 47018 is a message, not an error.
void kord_fragment_rule_error(int32_t rc) {
  if (rc == 47018) {
    show_message(kord_message(47018).c_str(), 1);
    return;
  }
  if (rc == -840) scr_bell();
  kord_error(rc, nullptr, 0);
}

int32_t kord_choose_fragment_dbspace(char* dbspace) {
  char answer[PICK_FIELD_SIZE] = "";
  int rc = kord_pick_dbspace("", answer);
  kord_redraw();
  if (rc != 0) return 2011;
  int32_t rule = kord_fragment_dbspace_rule(answer, kord_screens[kord_kind].current);
  if (rule == 2011) return 2011;
  if (rule != 0) {
    kord_fragment_rule_error(rule);
    return KORD_ASK_AGAIN;
  }
  std::strcpy(dbspace, answer);
  return 0;
}

int32_t kord_choose_fragment_space(char* dbspace) {
  clear_work_area();
  std::vector<std::string> names = kord_own_fragment_names();
  char answer[PICK_FIELD_SIZE] = "";
  // answer starts empty, so strncat copies the present name in as the default, cut to the field
  // and ended by a NUL.
  std::strncat(answer, dbspace, sizeof answer - 1);
  int rc = names.empty() ? prompt_last_line(PROMPT_DBSPACE, answer, 1)
                         : pick_name(PROMPT_DBSPACE, names, answer);
  if (rc != 0) {
    kord_redraw();
    return -2;
  }
  kord_lower_name(answer, sizeof answer);
  int32_t rule = kord_own_fragment_rule(answer, kord_kind, !names.empty());
  if (rule == -2) {
    kord_redraw();
    return -2;
  }
  if (rule != 0) {
    if (rule == -47109) scr_bell();
    // With the field emptied the next round has no default, and an interrupt there makes
    // edit_attach_dbspace drop the position word too.
    if (rule == -47108) dbspace[0] = '\0';
    kord_fragment_rule_error(rule);
    return KORD_ASK_AGAIN;
  }
  std::strcpy(dbspace, answer);
  kord_redraw();
  return 0;
}
