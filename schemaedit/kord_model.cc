// The table model: list pairs per screen kind, payloads and constraint groups.
#include <cstdlib>
#include <cstring>

#include "schemaedit/kord_model.h"
#include "sqltool/sqltool.h"
#include "schemaedit/kord_testing.h"

// Keeps the table being edited as doubly linked lists, an edited and a catalog one for each screen
// kind. Inserting, deleting, appending, indexing and the group functions work on the kind in the
// global kord_kind, so kord_set_kind has to come first, and a payload must be freed under the kind
// it was made for. Insert and delete change only edited lists; the catalog list keeps its nodes,
// and the counterpart links tell which objects are new or removed. Default rows borrow the column
// records of the column lists, which shapes the order of deleting and freeing.
kord_screen kord_screens[KORD_KIND_COUNT];
int32_t kord_kind = KORD_COLUMNS;
kord_table_options kord_options;
int32_t kord_full_server = 1;

namespace {

// Nodes and payloads are allocated through this pointer but released with std::free, so a
// replacement must return memory that std::free accepts, or null.
void* (*calloc_fn)(size_t count, size_t size) = std::calloc;

// Indexed by kind, in the order of the KORD_* kind codes; a new kind needs its entry at the
// matching place.
const int32_t last_field_index[KORD_KIND_COUNT] = {4, 1, 1, 2, 1, 4, 0, 1, 0, 1, 0, 3};

kord_screen& current_screen() { return kord_screens[kord_kind]; }

size_t payload_size(int32_t kind) {
  switch (kind) {
    case KORD_COLUMNS: return sizeof(kord_column);
    case KORD_UNIQUE:
    case KORD_PRIMARY: return sizeof(kord_key_part);
    case KORD_CHECKS: return sizeof(kord_check);
    case KORD_REFERENCES: return sizeof(kord_reference_part);
    case KORD_RR_FRAGMENTS:
    case KORD_INIT_RR: return sizeof(kord_rr_fragment);
    case KORD_EXPR_FRAGMENTS:
    case KORD_INIT_EXPR: return sizeof(kord_expr_fragment);
    case KORD_ATTACH_RR: return sizeof(kord_attach_table);
    case KORD_ATTACH_EXPR: return sizeof(kord_attach_expr);
    // KORD_DEFAULTS lands here: size 0 tells kord_payload_new to allocate nothing.
    default: return 0;
  }
}

// The group head field of a key or reference row; null for other kinds.
kord_list_node** group_head_field(const kord_list_node* node) {
  // The kind is taken from kord_kind, not from the node, so a node of another kind's list would
  // have its payload read as the wrong struct.
  if (!node || !node->payload) return nullptr;
  if (kord_kind == KORD_UNIQUE || kord_kind == KORD_PRIMARY)
    return &static_cast<kord_key_part*>(node->payload)->group_head;
  if (kord_kind == KORD_REFERENCES)
    return &static_cast<kord_reference_part*>(node->payload)->group_head;
  return nullptr;
}

void free_payload_of_kind(kord_list_node* node, int32_t kind) {
  void* p = node->payload;
  if (!p) return;
  switch (kind) {
    case KORD_DEFAULTS: {
      auto* c = static_cast<kord_column*>(p);
      std::free(c->default_text);
      // Freeing a default row's payload means clearing the column's default. The pointer is nulled
      // because the column record lives on and frees the text again when it goes itself.
      c->default_text = nullptr;
      c->default_kind = ' ';
      return;  // the column record belongs to the column lists
    }
    case KORD_COLUMNS: std::free(static_cast<kord_column*>(p)->default_text); break;
    case KORD_CHECKS: std::free(static_cast<kord_check*>(p)->text); break;
    case KORD_EXPR_FRAGMENTS:
    case KORD_INIT_EXPR: std::free(static_cast<kord_expr_fragment*>(p)->expression); break;
    case KORD_ATTACH_EXPR: std::free(static_cast<kord_attach_expr*>(p)->expression); break;
    default: break;
  }
  std::free(p);
  node->payload = nullptr;
}

// Takes the node out of the list without freeing it. Clearing the partner's link is what marks a
// catalog node as removed; otherwise it would point to freed memory.
void unlink_node(kord_list_node*& first, kord_list_node*& last, kord_list_node* node) {
  if (node->prev) node->prev->next = node->next;
  else first = node->next;
  if (node->next) node->next->prev = node->prev;
  else last = node->prev;
  if (node->counterpart) node->counterpart->counterpart = nullptr;
}

void append_node(kord_list_node*& first, kord_list_node*& last, kord_list_node* node) {
  node->prev = last;
  node->next = nullptr;
  if (last) last->next = node;
  else first = node;
  last = node;
}

// Removes the edited default rows whose payload is this column record.
void drop_default_rows(const kord_column* column) {
  kord_screen& s = kord_screens[KORD_DEFAULTS];
  for (kord_list_node* n = s.first; n;) {
    // Fetched before the node may be freed.
    kord_list_node* next = n->next;
    if (n->payload == column) {
      // The defaults screen may stand on this row, so its current row moves on to the next, or to
      // null after the last.
      if (s.current == n) s.current = next;
      unlink_node(s.first, s.last, n);
      std::free(n);
    }
    n = next;
  }
}

bool row_names_column(int32_t kind, const kord_list_node* column) {
  for (const kord_list_node* n = kord_screens[kind].first; n; n = n->next) {
    if (!n->payload) continue;
    // Reference rows and key rows keep the column pointer at different offsets, hence the two
    // casts. Nodes are compared by address, so the column must come from the edited list.
    const kord_list_node* named = kind == KORD_REFERENCES
                                      ? static_cast<kord_reference_part*>(n->payload)->column
                                      : static_cast<kord_key_part*>(n->payload)->column;
    if (named == column) return true;
  }
  return false;
}

void free_list(kord_list_node*& first, kord_list_node*& last, int32_t kind) {
  for (kord_list_node* n = first; n;) {
    kord_list_node* next = n->next;
    // Default rows don't own their payloads; the default texts go with the column records.
    if (kind != KORD_DEFAULTS) free_payload_of_kind(n, kind);
    std::free(n);
    n = next;
  }
  first = last = nullptr;
}

}  // namespace

void* kord_calloc(size_t count, size_t size) { return calloc_fn(count, size); }
void kord_test_set_calloc(void* (*fn)(size_t count, size_t size)) {
  calloc_fn = fn ? fn : std::calloc;
}

// Forgets the lists, so nodes still in them must have been released by kord_free_lists before. The
// field tables and kord_kind keep their values.
void kord_reset_screens() {
  for (int32_t k = 0; k < KORD_KIND_COUNT; ++k) {
    kord_screen& s = kord_screens[k];
    s.cursor_row = KORD_FIRST_ROW;
    s.current_field = nullptr;
    s.current = nullptr;
    s.last_field = last_field_index[k];
    s.first = s.last = s.catalog_first = s.catalog_last = nullptr;
  }
}

void kord_set_kind(int32_t kind) { kord_kind = kind; }

int32_t kord_payload_new(kord_list_node* node) {
  size_t size = payload_size(kord_kind);
  if (size == 0) return 0;  // a default row gets its column later
  void* p = kord_calloc(1, size);
  if (!p) {
    show_error(KORD_NO_MEMORY);
    return -1;
  }
  if (kord_kind == KORD_COLUMNS) {
    auto* c = static_cast<kord_column*>(p);
    // In 16 bits the value 0xFFFF reads back as -1, so a comparison with KORD_NO_TYPE needs the
    // same cast.
    c->type = static_cast<int16_t>(KORD_NO_TYPE);
    // The zero byte from calloc doesn't mean "none" here; a blank does.
    c->default_kind = ' ';
  }
  node->payload = p;
  return 0;
}

void kord_payload_free(kord_list_node* node) { free_payload_of_kind(node, kord_kind); }

// Puts a new row before the current one, or at the end if there is none, and makes it current.
// Both allocations come before any link is changed, so a failure leaves the list intact. The
// zeroed counterpart marks the row as new.
int32_t kord_node_insert() {
  auto* node = static_cast<kord_list_node*>(kord_calloc(1, sizeof(kord_list_node)));
  if (!node) {
    show_error(KORD_NO_MEMORY);
    return KORD_NO_MEMORY;
  }
  if (kord_payload_new(node) != 0) {
    std::free(node);
    return KORD_NO_MEMORY;
  }
  kord_screen& s = current_screen();
  kord_list_node* before = s.current;
  if (!before) {
    append_node(s.first, s.last, node);
  } else {
    node->next = before;
    node->prev = before->prev;
    if (before->prev) before->prev->next = node;
    else s.first = node;
    before->prev = node;
  }
  s.current = node;
  return 0;
}

int32_t kord_node_delete() {
  kord_screen& s = current_screen();
  kord_list_node* node = s.current;
  if (!node) return 0;
  if (kord_kind == KORD_COLUMNS) {
    if (kord_column_referenced(node)) return -1;
    // Must run while the column record still exists, since default rows are found by its address
    // and would be left pointing to freed memory.
    drop_default_rows(static_cast<kord_column*>(node->payload));
  }
  kord_payload_free(node);
  // Null after the last row is deleted, and the next insert then appends.
  s.current = node->next;
  unlink_node(s.first, s.last, node);
  std::free(node);
  return 0;
}

// Appends an empty node to both lists or to neither. Payloads and counterpart links are left for
// the caller to set.
int32_t kord_pair_append(kord_list_node** edited, kord_list_node** catalog) {
  auto* e = static_cast<kord_list_node*>(kord_calloc(1, sizeof(kord_list_node)));
  auto* c = e ? static_cast<kord_list_node*>(kord_calloc(1, sizeof(kord_list_node))) : nullptr;
  if (!c) {
    std::free(e);
    show_error(KORD_NO_MEMORY);
    return KORD_NO_MEMORY;
  }
  kord_screen& s = current_screen();
  append_node(s.first, s.last, e);
  append_node(s.catalog_first, s.catalog_last, c);
  *edited = e;
  *catalog = c;
  return 0;
}

// Positions count from 1; 0 means that the node isn't in the edited list of the current kind.
int32_t kord_node_index(const kord_list_node* node) {
  int32_t i = 1;
  for (const kord_list_node* n = current_screen().first; n; n = n->next, ++i)
    if (n == node) return i;
  return 0;
}

// The inverse of kord_node_index: for n = 3 the loop steps twice and stops on the third node. A
// position below 1 or past the end gives null.
kord_list_node* kord_node_nth(int32_t n) {
  if (n < 1) return nullptr;
  kord_list_node* node = current_screen().first;
  while (node && --n > 0) node = node->next;
  return node;
}

// Moves forward for a positive n, back for a negative one, and gives null when it runs off either
// end.
kord_list_node* kord_node_step(kord_list_node* node, int32_t n) {
  for (; node && n > 0; --n) node = node->next;
  for (; node && n < 0; ++n) node = node->prev;
  return node;
}

// Searches the edited columns whatever the current kind is, so key, reference and default loads
// can use it.
kord_list_node* kord_column_by_number(int32_t number) {
  for (kord_list_node* n = kord_screens[KORD_COLUMNS].first; n; n = n->next)
    if (static_cast<kord_column*>(n->payload)->number == number) return n;
  return nullptr;
}

// The search includes the node passed as from. It reads the payload's address as a string, so the
// name must stay the first member of the structs searched.
kord_list_node* kord_find_by_name(const char* name, kord_list_node* from, int32_t kind) {
  if (kind == KORD_CHECKS || kind == KORD_PRIMARY || kind == KORD_REFERENCES) return nullptr;
  // Every other payload begins with its name.
  for (kord_list_node* n = from; n; n = n->next)
    if (n->payload && std::strcmp(static_cast<const char*>(n->payload), name) == 0) return n;
  return nullptr;
}

// The catalog list counts too, so a kind whose loaded rows were all deleted still has entries.
bool kord_has_entries(int32_t kind) {
  return kord_screens[kind].first || kord_screens[kind].catalog_first;
}

bool kord_column_referenced(const kord_list_node* column) {
  return row_names_column(KORD_UNIQUE, column) || row_names_column(KORD_PRIMARY, column) ||
         row_names_column(KORD_REFERENCES, column);
}

bool kord_group_is_first(const kord_list_node* node) {
  if (!node || !node->prev) return true;
  kord_list_node** head = group_head_field(node);
  return head && *head == node;
}

// A row without a head yet belongs to the group of the row before it. With rows A (head A), B
// (head A) and C (none), C asks B and gets A. The walk ends at the latest on the first row of the
// list.
kord_list_node* kord_group_head(kord_list_node* node) {
  if (kord_group_is_first(node)) return const_cast<kord_list_node*>(node);
  kord_list_node** head = group_head_field(node);
  if (!head || !*head) return kord_group_head(node->prev);  // a row being added
  return *head;
}

// Counts forward from a group's head while the rows name it as their head, so a node that isn't a
// head gives 0.
int32_t kord_group_size(const kord_list_node* node) {
  int32_t size = 0;
  for (const kord_list_node* n = node; n; n = n->next) {
    kord_list_node** head = group_head_field(n);
    if (!head || *head != node) break;
    ++size;
  }
  return size;
}

void kord_free_lists() {
  // Default rows first: their payloads are column records.
  static const int32_t order[KORD_KIND_COUNT] = {3, 0, 1, 2, 4, 5, 6, 7, 8, 9, 10, 11};
  for (int32_t kind : order) {
    kord_screen& s = kord_screens[kind];
    free_list(s.first, s.last, kind);
    free_list(s.catalog_first, s.catalog_last, kind);
    s.current = nullptr;
  }
}
