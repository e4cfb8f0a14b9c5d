// The index and nulls fields of the columns screen, and where BYTE and TEXT
// values are stored.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "schemaedit/kord_columns_internal.h"
#include "schemaedit/kord_model.h"
#include "schemaedit/kord_names.h"
#include "schemaedit/kord_screen.h"
#include "schemaedit/kord_testing.h"
#include "screen/screen.h"
#include "sqltool/sqltool.h"

namespace {

// The server's blob spaces: 0, or the failure (shown).
int32_t server_blob_spaces(std::vector<std::string>* names) { return list_dbspaces(names, 0); }
// pick_blob_space asks through this pointer, so tests can supply a list without a server.
int32_t (*blob_spaces)(std::vector<std::string>* names) = server_blob_spaces;

// The kind and fill factor go as well as the name; otherwise an index chosen later would be
// offered the old factor.
void drop_index(kord_column* c) {
  c->index_name[0] = '\0';
  c->index_kind = ' ';
  c->fill_factor = 0;
}

// The fill factor on the last line, its value offered; the interrupt key
// keeps it.
void edit_fill_factor(kord_column* c) {
  char answer[PROMPT_ANSWER_SIZE] = "";
  if (c->fill_factor > 0)
    std::snprintf(answer, sizeof answer, "%d", static_cast<int>(c->fill_factor));
  for (;;) {
    int32_t prompt = c->fill_factor > 0 ? 47208 : 47207;
    prompt_record fallback;
    int rc = prompt_line(LINES - 1, 0, 2, 0, 1, 0, kord_prompt_record(prompt, 48154, &fallback),
                         answer, 1, 0);
    scr_clear_line(LINES - 1, 0);
    // The factor stays as it is: the old value, or 0 if an earlier answer was refused.
    if (rc != 0) return;
    int32_t n = 0;
    if (!answer[0]) {
      c->fill_factor = 0;
      return;
    }
    if (kord_parse_bounded(answer, false, 1, 100, &n) == 0) {
      c->fill_factor = n;
      return;
    }
    kord_error(-47104, nullptr, 0);
    // With the factor at 0 the next round takes prompt 47207 and offers nothing.
    c->fill_factor = 0;
    answer[0] = '\0';
  }
}

// A blob space from the server's list (or typed), checked as a name.
void pick_blob_space(kord_column* c) {
  // Cleared first, so every early return leaves it empty, and kord_edit_column_nulls then asks for
  // the storage again.
  c->blob_space[0] = '\0';
  std::vector<std::string> names;
  if (blob_spaces(&names) != 0) return;
  char answer[sizeof c->blob_space] = "";
  if (kord_pick_name(47108, 48150, names, answer, sizeof answer) != 0 || !answer[0]) return;
  if (kord_check_identifier(answer) != 0) return;
  std::strcpy(c->blob_space, answer);
}

}  // namespace

void kord_test_set_blob_spaces(int32_t (*fn)(std::vector<std::string>* names)) {
  blob_spaces = fn ? fn : server_blob_spaces;
}

void kord_edit_blob_storage() {
  kord_column* c = kord_current_column();
  // Choosing a storage takes away any index the column had, whichever item is picked.
  drop_index(c);
  int32_t current = !c->blob_space[0] || std::strcmp(c->blob_space, "TABLE") == 0 ? 1 : 2;
  int32_t key = 0;
  int32_t item = kord_choose_item(kord_adding_menu("_ablobcomms", "_mblobcomms"), current, &key);
  // Item 2 counts only with Enter; every other outcome, the interrupt key included, stores the
  // value in the table.
  if (item == 2 && key == SCR_KEY_ENTER) {
    c->blob_location = 0;
    pick_blob_space(c);
    kord_redraw();
    return;
  }
  c->blob_location = -1;
  std::strcpy(c->blob_space, "TABLE");
}

int32_t kord_edit_column_index() {
  kord_list_node* node = kord_screens[KORD_COLUMNS].current;
  auto* c = static_cast<kord_column*>(node->payload);
  if (c->type == KORD_SERIAL) return kord_notice(47063, 48055);
  int32_t key = 0;
  int32_t item = kord_choose_item(kord_adding_menu("_aindexcomms", "_mindexcomms"),
                                  c->index_name[0] ? 1 : 2, &key);
  if (item < 0) return SCR_KEY_INTERRUPT;
  if (item != 1) {
    drop_index(c);
    return key;
  }
  bool fixed = c->type == KORD_CHAR || c->type == KORD_NCHAR;
  // Checked before anything is changed, so a refusal leaves the index fields as they were.
  if (fixed && c->length > kord_index_limit()) {
    kord_error(47069, std::to_string(kord_index_limit()).c_str(), 0);
    return KORD_ASK_AGAIN;
  }
  // "y" stands for a new index, while an existing name is kept.
  if (!c->index_name[0]) std::strcpy(c->index_name, "y");
  // Set before the question, so that interrupting it (-1) leaves an index that allows duplicates.
  c->index_kind = ' ';
  int32_t dups_key = 0;
  int32_t dups = kord_choose_item(kord_adding_menu("_adupscomms", "_mdupscomms"), 1, &dups_key);
  if (dups > 1) c->index_kind = 'U';
  const auto* catalog = node->counterpart ? static_cast<kord_column*>(node->counterpart->payload)
                                          : nullptr;
  // The factor is asked only for an index the catalog does not have yet: while adding, for a new
  // column, or when the catalog's column has no index.
  if (kord_full_server && (kord_adding || !catalog || !catalog->index_name[0])) {
    // The new kind is shown in the row before the prompt opens on the last line.
    kord_redraw_column_field(KORD_FIELD_INDEX);
    edit_fill_factor(c);
  }
  // The key of the first menu decides where to go next; the one from the duplicates menu is not
  // used.
  return key;
}

int32_t kord_edit_column_nulls() {
  auto* c = kord_current_column();
  if (c->type == KORD_SERIAL) {
    // A SERIAL column never allows nulls, so no menu is shown.
    c->nulls = 'n';
    return kord_alter_mode ? kord_notice(32414, 32415) : SCR_KEY_ENTER;
  }
  int32_t key = 0;
  int32_t item = kord_choose_item(kord_adding_menu("_anullscomms", "_mnullscomms"),
                                  c->nulls == 'n' ? 2 : 1, &key);
  if (item < 0) return SCR_KEY_INTERRUPT;
  c->nulls = item == 1 ? 'y' : 'n';
  // "TABLE" counts as a storage, so only a column with no choice at all is asked.
  if ((c->type == KORD_BYTE || c->type == KORD_TEXT) && !c->blob_space[0]) {
    kord_draw_row();
    kord_edit_blob_storage();
  }
  return key;
}
