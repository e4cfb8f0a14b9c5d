// The field editors and the remover of the fragment screens (kinds 6 to 11).
#include <cstring>
#include <string>

#include "messages/message_numbers.h"
#include "schemaedit/kord_model.h"
#include "schemaedit/kord_screen.h"
#include "schemaedit/kord_testing.h"
#include "screen/screen.h"

namespace {

constexpr int32_t KEY_ENTER = 13;
constexpr int32_t KEY_LEFT = 2002;
constexpr int32_t KEY_RIGHT = 2003;
constexpr int32_t KEY_INTERRUPT = 2011;

// The expression editor of the fragment expressions (kord_edit_text, or a
// test's).
int32_t (*fragment_text_editor)(const char* title, char** text, const char* menu) = kord_edit_text;

kord_list_node* current_node() { return kord_screens[kord_kind].current; }

// Kinds 6 and 7 hold the table's own fragments, which one change closes.
bool own_fragments_closed() {
  if (kord_kind != KORD_RR_FRAGMENTS && kord_kind != KORD_EXPR_FRAGMENTS) return false;
  if (!kord_fragment_change_made()) return false;
  kord_error(MSG_SECOND_CHANGE, nullptr, 0);
  return true;
}

int32_t choose_dbspace_into(char* dbspace) {
  int32_t rc;
  while ((rc = kord_choose_fragment_dbspace(dbspace)) == KORD_ASK_AGAIN) {
  }
  return rc;
}

// Kinds 6 and 8.
int32_t edit_round_robin(kord_rr_fragment* f) {
  if (own_fragments_closed()) return KEY_INTERRUPT;
  if (choose_dbspace_into(f->dbspace) != 0) return KEY_INTERRUPT;
  kord_draw_row();
  kord_one_row = 1;
  if (kord_kind == KORD_RR_FRAGMENTS && kord_alter_mode) kord_fragments_changed = 1;
  return KEY_ENTER;
}

// The dbspace of kinds 7 and 9.
int32_t edit_expression_dbspace(kord_expr_fragment* f) {
  if (own_fragments_closed()) return KEY_INTERRUPT;
  if (choose_dbspace_into(f->dbspace) != 0) return KEY_INTERRUPT;
  kord_draw_row();
  // A fragment of the table moved to another dbspace is a change of its own;
  // a new row's change counts once its expression is kept.
  if (kord_kind == KORD_EXPR_FRAGMENTS && kord_alter_mode && !kord_adding)
    kord_fragments_changed = 1;
  return KEY_ENTER;
}

// The expression of kinds 7, 9 and 11, titled by its dbspace or table.
int32_t edit_expression(const char* title, char** text) {
  int32_t rc = fragment_text_editor(title, text, "_edexcomms");
  kord_redraw();
  if (rc == -1 || !*text || !**text) {
    scr_bell();
    return KEY_LEFT;
  }
  if (rc != KEY_INTERRUPT && kord_kind == KORD_EXPR_FRAGMENTS && kord_alter_mode)
    kord_fragments_changed = 1;
  if (kord_adding) kord_one_row = 1;
  return KEY_ENTER;
}

// The table of kinds 10 and 11, into a field of size bytes.
int32_t edit_attach_table(char* table, size_t size) {
  std::string name;
  int rc = kord_table_chooser(&name);
  kord_redraw();
  if (rc != 0) return KEY_INTERRUPT;
  int32_t rule = kord_attach_table_rule(name.c_str(), current_node(), size);
  if (rule != 0) {
    if (rule != KEY_INTERRUPT) kord_fragment_rule_error(rule);
    return KEY_INTERRUPT;
  }
  std::strcpy(table, name.c_str());
  kord_draw_row();
  if (kord_kind == KORD_ATTACH_RR) {
    kord_one_row = 1;
    kord_redraw();
  }
  return KEY_ENTER;
}

int32_t edit_position(kord_attach_expr* a) {
  int32_t item = 0;
  int32_t rc = kord_menu_choice("_dattcomms", &item);
  int32_t position = kord_position_of_item(rc);
  if (position < 0) return rc;
  a->position = position;
  if (position == KORD_POSITION_NONE) a->dbspace[0] = '\0';
  kord_draw_row();
  return KEY_RIGHT;
}

// The fragment an attached table goes before or after.
int32_t edit_attach_dbspace(kord_attach_expr* a) {
  if (a->position == KORD_POSITION_NONE) return KEY_ENTER;
  int32_t rc;
  while ((rc = kord_choose_fragment_space(a->dbspace)) == KORD_ASK_AGAIN) {
  }
  // A position word always names a fragment.
  if (rc != 0 && !a->dbspace[0]) a->position = KORD_POSITION_NONE;
  kord_draw_row();
  return rc == 0 ? KEY_ENTER : KEY_INTERRUPT;
}

}  // namespace

void kord_test_set_fragment_text_editor(int32_t (*fn)(const char* title, char** text,
                                                      const char* menu)) {
  fragment_text_editor = fn ? fn : kord_edit_text;
}

int32_t kord_edit_fragment(int32_t field) {
  kord_list_node* node = current_node();
  if (!node || !node->payload) return KEY_INTERRUPT;
  switch (kord_kind) {
    case KORD_RR_FRAGMENTS:
    case KORD_INIT_RR:
      return edit_round_robin(static_cast<kord_rr_fragment*>(node->payload));
    case KORD_EXPR_FRAGMENTS:
    case KORD_INIT_EXPR: {
      auto* f = static_cast<kord_expr_fragment*>(node->payload);
      return field == 0 ? edit_expression_dbspace(f) : edit_expression(f->dbspace, &f->expression);
    }
    case KORD_ATTACH_RR: {
      auto* t = static_cast<kord_attach_table*>(node->payload);
      return edit_attach_table(t->table, sizeof t->table);
    }
    case KORD_ATTACH_EXPR: {
      auto* a = static_cast<kord_attach_expr*>(node->payload);
      switch (field) {
        case 0: return edit_attach_table(a->table, sizeof a->table);
        case 1: return edit_expression(a->table, &a->expression);
        case 2: return edit_position(a);
        default: return edit_attach_dbspace(a);
      }
    }
    default:
      return KEY_INTERRUPT;
  }
}

int32_t kord_remove_fragment() {
  if (own_fragments_closed()) return MSG_SECOND_CHANGE;
  kord_row_standout(1);
  if (!kord_confirm_remove()) {
    kord_row_standout(0);
    return 0;
  }
  bool own = kord_kind == KORD_RR_FRAGMENTS || kord_kind == KORD_EXPR_FRAGMENTS;
  int32_t rc = kord_delete_current_row();
  if (rc == 0 && own && kord_alter_mode) kord_fragments_changed = 1;
  return rc;
}
