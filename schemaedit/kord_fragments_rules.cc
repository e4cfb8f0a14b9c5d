// What the fragment fields accept: dbspace and table names, the table's own
// fragments, the position word and the one fragment change of a session.
#include <cstring>

#include "messages/message_numbers.h"
#include "schemaedit/kord_model.h"
#include "schemaedit/kord_names.h"
#include "schemaedit/kord_screen.h"
#include "sqltool/sqltool.h"

namespace {

constexpr int32_t NOTHING = 2011;

bool nothing_given(const char* name) { return name[0] == '\0' || name[0] == ' '; }

// Another edited row of the current kind holding name.
bool held_by_another_row(const char* name, const kord_list_node* row) {
  for (kord_list_node* n = kord_find_by_name(name, kord_screens[kord_kind].first, kord_kind); n;
       n = kord_find_by_name(name, n->next, kord_kind))
    if (n != row) return true;
  return false;
}

// A dbspace as a statement may name it: an identifier that fits the rows.
int32_t dbspace_name_rule(const char* name) {
  if (!kord_is_identifier(name)) return MSG_NOT_IDENTIFIER;
  if (std::strlen(name) > KORD_DBSPACE_MAX) return MSG_NAME_TOO_LONG;
  return 0;
}

// [database[@server]:][owner.]table with identifiers for the parts that go
// into a statement as they stand; the owner is quoted there and may hold no
// quote of its own.
bool is_table_name(const char* name) {
  if (is_valid_object_name(name) != 0) return false;
  char database[257], server[257], owner[257], table[257];
  split_object_name(name, database, server, owner, table, sizeof table);
  for (const char* part : {database, server})
    if (part[0] && !kord_is_identifier(part)) return false;
  return kord_is_identifier(table) && !std::strchr(owner, '"');
}

// The catalog list of the table's fragments by its strategy.
const kord_list_node* catalog_fragments() {
  return kord_screens[kord_options.strategy == 1 ? KORD_RR_FRAGMENTS : KORD_EXPR_FRAGMENTS]
      .catalog_first;
}

}  // namespace

bool kord_fragment_change_made() {
  return kord_fragments_changed || kord_init_chosen || kord_attach_chosen || kord_detach_chosen;
}

int32_t kord_fragment_dbspace_rule(char* name, const kord_list_node* row) {
  if (nothing_given(name)) return NOTHING;
  if (int32_t rc = dbspace_name_rule(name)) return rc;
  kord_lower_name(name, std::strlen(name) + 1);
  bool fragment_list = kord_kind >= KORD_RR_FRAGMENTS && kord_kind <= KORD_INIT_EXPR;
  if (fragment_list && held_by_another_row(name, row)) return MSG_DBSPACE_TWICE;
  return 0;
}

int32_t kord_attach_table_rule(const char* name, const kord_list_node* row, size_t size) {
  if (nothing_given(name)) return NOTHING;
  if (!is_table_name(name)) return MSG_NOT_IDENTIFIER;
  if (std::strlen(name) >= size) return MSG_NAME_TOO_LONG;
  if (held_by_another_row(name, row)) return MSG_TABLE_TWICE;
  return 0;
}

int32_t kord_own_fragment_rule(const char* name, int32_t kind, bool offered) {
  if (nothing_given(name)) return kind == KORD_ATTACH_EXPR ? MSG_NO_DBSPACE : -2;
  bool known = false;
  for (const kord_list_node* n = catalog_fragments(); n && !known; n = n->next)
    known = std::strcmp(static_cast<const char*>(n->payload), name) == 0;
  if (known) return 0;
  if (offered) return MSG_NOT_OWN_FRAGMENT;
  return dbspace_name_rule(name);
}

std::vector<std::string> kord_own_fragment_names() {
  int32_t kind = kord_screens[KORD_EXPR_FRAGMENTS].first ? KORD_EXPR_FRAGMENTS : KORD_RR_FRAGMENTS;
  std::vector<std::string> names;
  for (const kord_list_node* n = kord_screens[kind].first; n; n = n->next)
    names.emplace_back(static_cast<const char*>(n->payload));
  return names;
}

int32_t kord_position_of_item(int32_t item) {
  switch (item) {
    case 1: return KORD_POSITION_BEFORE;
    case 2: return KORD_POSITION_AFTER;
    case 3: return KORD_POSITION_NONE;
    default: return -1;
  }
}
