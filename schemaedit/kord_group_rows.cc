// Constraint groups of the key and reference screens: the shared row fields,
// the column limit, joining a group and removing rows.
#include <cstring>

#include "schemaedit/kord_constraint_rows.h"
#include "schemaedit/kord_model.h"

// Gives key rows and reference rows one shape: kord_group_fields returns pointers into the
// payload, so callers can change name flag, column and group head in place for either kind. Rows
// of one constraint are tied together by group_head, which points to the group's first row. Both
// removers act on the current row of the current kind's screen.
kord_group_row kord_group_fields(kord_list_node* node) {
  if (kord_kind == KORD_REFERENCES) {
    auto* r = static_cast<kord_reference_part*>(node->payload);
    return {r->name, &r->named, &r->column, &r->group_head};
  }
  auto* k = static_cast<kord_key_part*>(node->payload);
  return {k->name, &k->named, &k->column, &k->group_head};
}

int32_t kord_key_column_limit() { return kord_full_server ? 16 : 8; }

// The row is linked before the group is counted, so the count can include it. The link stays set
// when -47098 is returned.
int32_t kord_group_join(kord_list_node* node) {
  kord_list_node* head = kord_group_head(node);
  *kord_group_fields(node).group_head = head;
  return kord_group_size(head) > kord_key_column_limit() ? -47098 : 0;
}

void kord_group_delete() {
  kord_screen& s = kord_screens[kord_kind];
  // The size is taken once up front, because each deletion shrinks the group.
  for (int32_t n = kord_group_size(s.current); n > 0 && s.current; --n) kord_node_delete();
}

void kord_group_row_delete() {
  kord_screen& s = kord_screens[kord_kind];
  kord_list_node* node = s.current;
  kord_list_node* next = node->next;
  // Rows below would keep pointing at a deleted head, so the next row first takes over the name
  // and the other group-wide values.
  if (kord_group_is_first(node) && next && *kord_group_fields(next).group_head == node) {
    kord_group_row old = kord_group_fields(node);
    kord_group_row heir = kord_group_fields(next);
    std::memcpy(heir.name, old.name, sizeof(kord_key_part::name));
    *heir.named = *old.named;
    if (kord_kind == KORD_REFERENCES) {
      auto* from = static_cast<kord_reference_part*>(node->payload);
      auto* to = static_cast<kord_reference_part*>(next->payload);
      to->cascade = from->cascade;
      std::memcpy(to->ref_table, from->ref_table, sizeof to->ref_table);
      to->ref_tabid = from->ref_tabid;
    }
    // Stops at the first row of another group. Removing A from A, B, C makes B the head of B and
    // C.
    for (kord_list_node* n = next; n && *kord_group_fields(n).group_head == node; n = n->next)
      *kord_group_fields(n).group_head = next;
  }
  kord_node_delete();
}
