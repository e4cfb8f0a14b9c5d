// Multi-level byte tables: creation, freeing, accessors and lookups.
#include <cstring>
#include <set>

#include "locale/zm_internal.h"

namespace {
// Finds the smallest power of two that holds an element: sizes 1, 3 and 8 give shifts 0, 2 and 3.
// Entries then lie 1 << shift bytes apart, so a 3-byte element takes 4.
int32_t shift_for(int32_t size) {
  int32_t s = 0;
  while ((1 << s) < size) ++s;
  return s;
}

// Children read from a file share one allocation with their pointers, the
// child index lying right after the pointers.
bool children_pooled(const zm_table_node* node) {
  return node->children != nullptr &&
         node->child_index ==
             reinterpret_cast<const uint8_t*>(node->children + node->descend_count);
}

void free_node(zm_table_node* node);

// Frees what the node owns but not the node, because pooled children lie inside their parent's
// allocation; free_node adds that last step for separate ones.
void free_node_contents(zm_table_node* node) {
  if (node->children != nullptr) {
    if (children_pooled(node)) {
      for (int32_t i = 0; i < node->descend_count; ++i) free_node_contents(node->children[i]);
      // The index lies inside the block released with children, so the last zm_free must not get
      // this pointer.
      node->child_index = nullptr;
    } else {
      for (int32_t i = 0; i < node->descend_count; ++i) free_node(node->children[i]);
    }
    zm_free(node->children);
  }
  // A shared index of 0 or more means the array is borrowed from the table's lists, which
  // zm_table_free releases once.
  if (node->shared_kind_index < 0) zm_free(node->kinds);
  if (node->shared_block_index < 0) zm_free(node->elements);
  zm_free(node->child_index);
}

void free_node(zm_table_node* node) {
  if (node == nullptr) return;
  free_node_contents(node);
  zm_free(node);
}

uint8_t kind_of(const zm_table_node* node, unsigned char b) {
  return node->kinds != nullptr ? node->kinds[b] : 0;
}

// Valid only for a byte whose kind is ZM_KIND_DESCEND; in nodes read from a file other bytes have
// index 0 and would lead to the first child.
const zm_table_node* child_of(const zm_table_node* node, unsigned char b) {
  return node->children[node->child_index[b]];
}

// Returns a pointer into the table, not a copy, so it is good only until the table is freed. With
// shift 1, byte 0x41 finds its element at offset 130.
const void* element_of(const zm_table* t, const zm_table_node* node, unsigned char b) {
  if (node->elements == nullptr) return t->default_element;
  return node->elements + (static_cast<size_t>(b) << t->shift);
}

// The walk shared by the multibyte lookups; n < 0 means unbounded.
const void* walk(const unsigned char* s, const zm_table* t, int32_t n, int32_t* length,
                 void* error_slot) {
  const zm_table_node* node = t->root;
  for (int32_t i = 0; i < 4; ++i) {
    // Tested before s[i] is read, so a bounded lookup stays within n bytes. With n = 1 and a
    // descending first byte, the second round stops here with length 1 and ZM_E_CUT.
    if (n >= 0 && i >= n) {
      *length = i;
      zm_set_error(error_slot, ZM_E_CUT);
      return nullptr;
    }
    uint8_t kind = kind_of(node, s[i]);
    if (kind == ZM_KIND_END) {
      *length = i + 1;
      return element_of(t, node, s[i]);
    }
    if (kind != ZM_KIND_DESCEND) {
      *length = i + 1;
      zm_set_error(error_slot, ZM_E_ILSEQ);
      return nullptr;
    }
    node = child_of(node, s[i]);
  }
  *length = 4;
  zm_set_error(error_slot, ZM_E_ILSEQ);
  return nullptr;
}
}  // namespace

zm_table_node* zm_table_node_new() {
  zm_table_node* node = static_cast<zm_table_node*>(zm_calloc(sizeof(zm_table_node)));
  if (node != nullptr) {
    // Zero would name the first shared array, so nodes start at -1, meaning that they own their
    // arrays.
    node->shared_kind_index = -1;
    node->shared_block_index = -1;
  }
  return node;
}

zm_table* zm_table_create(int32_t element_size, int32_t flags, const void* default_element) {
  if (element_size < 1 || element_size > 8) return nullptr;
  zm_table* t = static_cast<zm_table*>(zm_calloc(sizeof(zm_table)));
  if (t == nullptr) return nullptr;
  t->element_size = element_size;
  t->flags = flags | ZM_TABLE_CREATED;
  t->min_len = 4;
  t->shift = shift_for(element_size);
  t->default_element = static_cast<uint8_t*>(zm_calloc(element_size));
  t->root = zm_table_node_new();
  if (t->root != nullptr) t->root->kinds = static_cast<uint8_t*>(zm_calloc(256));
  // The allocations are tested together because zm_table_free copes with a table in which some of
  // them are missing.
  if (t->default_element == nullptr || t->root == nullptr || t->root->kinds == nullptr) {
    zm_table_free(t);
    return nullptr;
  }
  if (default_element != nullptr) memcpy(t->default_element, default_element, element_size);
  return t;
}

void zm_table_free(zm_table* t) {
  if (t == nullptr) return;
  free_node(t->root);
  // The list pointer has to be tested: in a table without shared lists the count covers arrays
  // owned by nodes, which are already gone.
  if (t->shared_kinds != nullptr) {
    for (int32_t i = 0; i < t->kind_array_count; ++i) zm_free(t->shared_kinds[i]);
    zm_free(t->shared_kinds);
  }
  if (t->shared_blocks != nullptr) {
    for (int32_t i = 0; i < t->block_count; ++i) zm_free(t->shared_blocks[i]);
    zm_free(t->shared_blocks);
  }
  zm_free(t->shared_descend_counts);
  zm_free(t->default_element);
  zm_free(t);
}

int32_t zm_table_max_len(const zm_table* t) { return t->max_len; }
int32_t zm_table_min_len(const zm_table* t) { return t->min_len; }
int32_t zm_table_error(const zm_table* t) { return t->error; }

const void* zm_table_lookup_mb(const unsigned char* s, const zm_table* t, int32_t* length,
                               void* error_slot) {
  return walk(s, t, -1, length, error_slot);
}

const void* zm_table_find_mb(const unsigned char* s, const zm_table* t, void* error_slot) {
  int32_t length = 0;
  return walk(s, t, -1, &length, error_slot);
}

int32_t zm_table_mblen(const unsigned char* s, const zm_table* t, void* error_slot) {
  int32_t length = 0;
  return walk(s, t, -1, &length, error_slot) != nullptr ? length : 0;
}

const void* zm_table_lookup_mbn_len(const unsigned char* s, const zm_table* t, int32_t n,
                                    int32_t* length, void* error_slot) {
  // Caught here because walk takes a negative n as unbounded.
  if (n <= 0) {
    *length = 0;
    zm_set_error(error_slot, ZM_E_CUT);
    return nullptr;
  }
  return walk(s, t, n, length, error_slot);
}

const void* zm_table_lookup_mbn(const unsigned char* s, const zm_table* t, int32_t n,
                                void* error_slot) {
  int32_t length = 0;
  return zm_table_lookup_mbn_len(s, t, n, &length, error_slot);
}

// Splits the value high byte first, using at least min_len bytes: 0x8140 gives 81 40, and 0x41
// gives 41 with min_len 1 but 00 41 with min_len 2. Returns 0 when the length falls outside 1 to
// 4.
int32_t zm_table_wc_bytes(const zm_table* t, zm_wchar wc, unsigned char out[4]) {
  int32_t n = t->min_len;
  if (wc > 0xFF && n < 2) n = 2;
  if (wc > 0xFFFF && n < 3) n = 3;
  if (wc > 0xFFFFFF) n = 4;
  if (n < 1 || n > 4) return 0;
  for (int32_t i = 0; i < n; ++i) out[i] = static_cast<unsigned char>(wc >> (8 * (n - 1 - i)));
  return n;
}

const void* zm_table_lookup_wc(void* error_slot, zm_wchar wc, const zm_table* t) {
  unsigned char bytes[4];
  int32_t n = zm_table_wc_bytes(t, wc, bytes);
  if (n == 0) {
    zm_set_error(error_slot, ZM_E_ILSEQ);
    return nullptr;
  }
  const zm_table_node* node = t->root;
  for (int32_t i = 0; i < n; ++i) {
    uint8_t kind = kind_of(node, bytes[i]);
    // The character must end exactly at its last byte; an earlier end or a descent at the last
    // byte is refused.
    if (i == n - 1 && kind == ZM_KIND_END) return element_of(t, node, bytes[i]);
    if (i == n - 1 || kind != ZM_KIND_DESCEND) break;
    node = child_of(node, bytes[i]);
  }
  zm_set_error(error_slot, ZM_E_ILSEQ);
  return nullptr;
}

// For units stored low byte first: 40 81 finds the element of the sequence 81 40. One-byte
// characters are refused, since the root entry has to descend.
const void* zm_table_lookup_pair_lowfirst(const unsigned char* two, const zm_table* t, int32_t n,
                                          void* error_slot) {
  if (n < 2) {
    zm_set_error(error_slot, ZM_E_CUT);
    return nullptr;
  }
  // The second byte selects the child of the root, the first the element in it;
  // a unit that is no character of the table is refused.
  if (kind_of(t->root, two[1]) != ZM_KIND_DESCEND) {
    zm_set_error(error_slot, ZM_E_ILSEQ);
    return nullptr;
  }
  const zm_table_node* child = child_of(t->root, two[1]);
  if (kind_of(child, two[0]) != ZM_KIND_END) {
    zm_set_error(error_slot, ZM_E_ILSEQ);
    return nullptr;
  }
  return element_of(t, child, two[0]);
}

namespace {
// Visits characters in ascending byte order. The visitor gets the same buffer each time, so it
// must copy the bytes it wants to keep, and its false stops the walk at each level.
bool walk_node(const zm_table* t, const zm_table_node* node, unsigned char* bytes, int32_t depth,
               zm_table_visitor visit, void* context) {
  if (node == nullptr || depth >= 4) return true;
  for (int b = 0; b < 256; ++b) {
    uint8_t kind = kind_of(node, static_cast<unsigned char>(b));
    bytes[depth] = static_cast<unsigned char>(b);
    if (kind == ZM_KIND_END) {
      if (!visit(bytes, depth + 1, element_of(t, node, static_cast<unsigned char>(b)), context))
        return false;
    } else if (kind == ZM_KIND_DESCEND && node->children != nullptr) {
      if (!walk_node(t, child_of(node, static_cast<unsigned char>(b)), bytes, depth + 1, visit,
                     context))
        return false;
    }
  }
  return true;
}
}  // namespace

bool zm_table_walk(const zm_table* t, zm_table_visitor visit, void* context) {
  unsigned char bytes[4] = {};
  return walk_node(t, t->root, bytes, 0, visit, context);
}

namespace {
// Checks the elements of a node's characters and of its children's. Shared
// nodes with the same kind array and element block are checked once.
bool node_within(const zm_table* t, const zm_table_node* node, uint32_t limit, int32_t depth,
                 std::set<std::pair<int32_t, int32_t>>& checked) {
  if (node == nullptr || node->kinds == nullptr || depth >= 4) return true;
  bool shared =
      node->shared_kind_index >= 0 && (node->elements == nullptr || node->shared_block_index >= 0);
  // A node without a block uses the default element, which zm_table_elements_within has already
  // compared. For shared nodes insert succeeds only for a new pair, so 500 nodes with one pair
  // cost one check.
  bool check =
      node->elements != nullptr &&
      (!shared || checked.insert({node->shared_kind_index, node->shared_block_index}).second);
  // A repeated pair can still have different children, so only a node without any is left early.
  if (!check && node->descend_count == 0) return true;
  for (int b = 0; b < 256; ++b) {
    uint8_t kind = node->kinds[b];
    if (kind == ZM_KIND_END && check) {
      uint16_t v;
      memcpy(&v, element_of(t, node, static_cast<unsigned char>(b)), sizeof v);
      if (v > limit) return false;
    } else if (kind == ZM_KIND_DESCEND && node->children != nullptr &&
               !node_within(t, child_of(node, static_cast<unsigned char>(b)), limit, depth + 1,
                            checked)) {
      return false;
    }
  }
  return true;
}
}  // namespace

bool zm_table_elements_within(const zm_table* t, uint32_t limit) {
  uint16_t def;
  memcpy(&def, t->default_element, sizeof def);
  std::set<std::pair<int32_t, int32_t>> checked;
  return def <= limit && node_within(t, t->root, limit, 0, checked);
}
