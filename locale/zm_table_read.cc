// Reading a byte table from its row format. The reader trusts no count or
// index of the file: a row past entry 255, an index outside the shared lists,
// a character longer than the table's longest length or a file cut short is
// refused with error 21.
#include <cstring>
#include <vector>

#include "locale/zm_internal.h"
#include "platform/platform.h"

namespace {
// Checked before the lists are allocated, so a count in the file cannot ask for more than 1048576
// pointers.
enum : int32_t { kMaxShared = 1 << 20 };

struct reader_state {
  FILE* f;
  zm_char_hooks h;
  zm_table* t;
  zm_element_reader element_reader;
  int32_t error;
};

bool fail(reader_state& r, int32_t error) {
  if (r.error == ZM_E_NONE) r.error = error;
  return false;
}

// Reads n hexadecimal digits strictly (anything else, end of file included,
// is a malformed row).
bool read_hex(reader_state& r, int n, int32_t* value) {
  int32_t v = 0;
  for (int i = 0; i < n; ++i) {
    int d = pw_hex_digit(zm_hook_getc(r.h, r.f));
    if (d < 0) return fail(r, ZM_E_TABLE);
    v = (v << 4) | d;
  }
  *value = v;
  return true;
}

bool read_decimal(reader_state& r, long* value) {
  *value = zm_read_int_via(r.h, r.f);
  // The number itself cannot signal a failure, so the stream is asked afterwards; *value has been
  // written even when this fails.
  if (zm_hook_feof(r.h, r.f) || zm_hook_ferror(r.h, r.f)) return fail(r, ZM_E_TABLE);
  return true;
}

void read_element(reader_state& r, uint8_t* dst, int32_t size) {
  // The standard reader goes through the captured hooks; other readers get the file itself. No
  // result is returned on either path, so read_element_rows tests the stream after the row.
  if (r.element_reader != &zm_read_hex16) {
    r.element_reader(r.f, dst, size);
    return;
  }
  uint16_t v = static_cast<uint16_t>(zm_read_hexdigits_via(r.h, r.f, 4));
  if (size >= 2) memcpy(dst, &v, sizeof v);
}

// One row: a run of length values for the entries from start on, laid down repeat times in
// succession.
struct row_head {
  int32_t start, length, repeat;
};

// Reads a row head; false at the end row or on failure (r.error tells).
bool read_head(reader_state& r, row_head* h) {
  // The fields are fixed in width, so 20003002 means start 32, length 3 and repeat 2, covering
  // entries 32 to 37.
  if (!read_hex(r, 2, &h->start) || !read_hex(r, 3, &h->length) || !read_hex(r, 3, &h->repeat))
    return false;
  // A zero length is the normal end, with r.error unset, which is how callers tell it from a
  // malformed row.
  if (h->length == 0) return false;
  // The last entry may be 255: FF001001 gives 256 and passes, F0011001 gives 240 + 17 = 257 and
  // fails. A repeat of 0 writes nothing and skips the test.
  if (h->repeat > 0 && h->start + h->length * h->repeat > 256) return fail(r, ZM_E_TABLE);
  return true;
}

bool read_kind_rows(reader_state& r, uint8_t* kinds) {
  row_head h;
  uint8_t values[256];
  while (read_head(r, &h)) {
    for (int32_t i = 0; i < h.length; ++i) {
      int32_t v;
      if (!read_hex(r, 2, &v)) return false;
      // With repeat 0 the length can reach 4095, past the end of values, so the surplus is read
      // but not stored.
      if (i < 256) values[i] = static_cast<uint8_t>(v);
    }
    for (int32_t rep = 0; rep < h.repeat; ++rep)
      memcpy(kinds + h.start + h.length * rep, values, h.length);
    zm_skip_white_via(r.h, r.f);
  }
  return r.error == ZM_E_NONE;
}

bool read_element_rows(reader_state& r, uint8_t* block) {
  const int32_t size = r.t->element_size;
  const int32_t shift = r.t->shift;
  row_head h;
  std::vector<uint8_t> values;
  while (read_head(r, &h)) {
    values.assign(static_cast<size_t>(h.length) * size, 0);
    for (int32_t i = 0; i < h.length; ++i) read_element(r, &values[i * size], size);
    if (zm_hook_feof(r.h, r.f) || zm_hook_ferror(r.h, r.f)) return fail(r, ZM_E_TABLE);
    // Values are packed size bytes apart but block entries 1 << shift: for size 3, value 2 starts
    // at 6 and entry 2 at 8.
    for (int32_t rep = 0; rep < h.repeat; ++rep)
      for (int32_t i = 0; i < h.length; ++i)
        memcpy(block + ((static_cast<size_t>(h.start + h.length * rep + i)) << shift),
               &values[i * size], size);
    zm_skip_white_via(r.h, r.f);
  }
  return r.error == ZM_E_NONE;
}

// Entries that no row covers keep the default element, so that must be read first, as
// zm_table_read does.
uint8_t* new_block(reader_state& r) {
  const size_t entries = 256;
  uint8_t* block = static_cast<uint8_t*>(zm_malloc(entries << r.t->shift));
  if (block == nullptr) return nullptr;
  for (size_t i = 0; i < entries; ++i)
    memcpy(block + (i << r.t->shift), r.t->default_element, r.t->element_size);
  return block;
}

int32_t count_descend(const uint8_t* kinds) {
  int32_t n = 0;
  if (kinds != nullptr)
    for (int i = 0; i < 256; ++i) n += kinds[i] == ZM_KIND_DESCEND;
  return n;
}

bool read_node(reader_state& r, zm_table_node* node, int32_t depth);

// Creates and reads the children of a node, one per byte of kind 1. The
// child pointers, the child index and the children themselves share one
// allocation, the index right after the pointers.
bool read_children(reader_state& r, zm_table_node* node, int32_t depth) {
  node->descend_count = node->shared_kind_index >= 0
                            ? r.t->shared_descend_counts[node->shared_kind_index]
                            : count_descend(node->kinds);
  if (node->descend_count == 0) return true;
  // The root has depth 1, so with max_len 2 it may have children but they may not; this also
  // bounds the recursion.
  if (depth >= r.t->max_len) return fail(r, ZM_E_TABLE);
  const size_t count = static_cast<size_t>(node->descend_count);
  const size_t pointers = sizeof(zm_table_node*) * count;
  // With 3 children and 8-byte pointers the index starts at offset 24 and the nodes at 280. The
  // freeing code recognises a pooled block by this layout, so the two must change together.
  auto* block = static_cast<uint8_t*>(zm_malloc(pointers + 256 + sizeof(zm_table_node) * count));
  if (block == nullptr) {
    node->descend_count = 0;
    return fail(r, ZM_E_NOMEM);
  }
  node->children = reinterpret_cast<zm_table_node**>(block);
  node->child_index = block + pointers;
  memset(node->child_index, 0, 256);
  auto* nodes = reinterpret_cast<zm_table_node*>(block + pointers + 256);
  // All children are made valid before one is read, so a failure halfway leaves a tree that
  // zm_table_free can still walk.
  for (size_t i = 0; i < count; ++i) {
    nodes[i] = zm_table_node{};
    nodes[i].shared_kind_index = -1;
    nodes[i].shared_block_index = -1;
    node->children[i] = &nodes[i];
  }
  ++r.t->child_array_count;
  int32_t next = 0;
  // Children are numbered and read in byte order, each with its whole subtree: if only 81 and 83
  // descend, they get 0 and 1.
  for (int b = 0; b < 256; ++b) {
    if (node->kinds[b] != ZM_KIND_DESCEND) continue;
    node->child_index[b] = static_cast<uint8_t>(next);
    if (!read_node(r, node->children[next++], depth + 1)) return false;
  }
  return true;
}

bool read_tree_node(reader_state& r, zm_table_node* node, int32_t depth) {
  long kinds_flag, elements_flag;
  if (!read_decimal(r, &kinds_flag) || !read_decimal(r, &elements_flag)) return false;
  zm_skip_white_via(r.h, r.f);
  if (kinds_flag != 0) {
    // The root already has a kind array from zm_table_create; it is filled in place and not
    // counted.
    if (node->kinds == nullptr) {
      node->kinds = static_cast<uint8_t*>(zm_calloc(256));
      if (node->kinds == nullptr) return fail(r, ZM_E_NOMEM);
      ++r.t->kind_array_count;
    }
    if (!read_kind_rows(r, node->kinds)) return false;
  }
  if (elements_flag != 0) {
    if (node->elements == nullptr) {
      node->elements = new_block(r);
      if (node->elements == nullptr) return fail(r, ZM_E_NOMEM);
      ++r.t->block_count;
    }
    if (!read_element_rows(r, node->elements)) return false;
  }
  return read_children(r, node, depth);
}

// The node stores flags and two indices, no rows. Both indices are present in the file even when a
// flag is 0. Setting a shared index marks the array as borrowed, so that freeing the node leaves
// it alone.
bool read_shared_node(reader_state& r, zm_table_node* node, int32_t depth) {
  long kinds_flag, elements_flag, kind_index, block_index;
  if (!read_decimal(r, &kinds_flag) || !read_decimal(r, &elements_flag)) return false;
  zm_skip_white_via(r.h, r.f);
  if (!read_decimal(r, &kind_index) || !read_decimal(r, &block_index)) return false;
  if (kinds_flag != 0) {
    if (kind_index < 0 || kind_index >= r.t->kind_array_count) return fail(r, ZM_E_TABLE);
    node->kinds = r.t->shared_kinds[kind_index];
    node->shared_kind_index = static_cast<int32_t>(kind_index);
  }
  if (elements_flag != 0) {
    if (block_index < 0 || block_index >= r.t->block_count) return fail(r, ZM_E_TABLE);
    node->elements = r.t->shared_blocks[block_index];
    node->shared_block_index = static_cast<int32_t>(block_index);
  }
  return read_children(r, node, depth);
}

bool read_node(reader_state& r, zm_table_node* node, int32_t depth) {
  return (r.t->flags & ZM_TABLE_SHARED) ? read_shared_node(r, node, depth)
                                        : read_tree_node(r, node, depth);
}

bool read_shared_lists(reader_state& r) {
  long k, b;
  if (!read_decimal(r, &k) || !read_decimal(r, &b)) return false;
  if (k < 0 || k > kMaxShared || b < 0 || b > kMaxShared) return fail(r, ZM_E_TABLE);
  zm_skip_white_via(r.h, r.f);
  zm_table* t = r.t;
  // The root's own array goes first, because read_shared_node will point kinds at a shared one or
  // leave it null.
  if (t->root->shared_kind_index < 0) zm_free(t->root->kinds);
  t->root->kinds = nullptr;
  t->kind_array_count = 0;
  t->block_count = 0;
  if (k > 0) {
    t->shared_kinds = static_cast<uint8_t**>(zm_calloc(sizeof(uint8_t*) * k));
    t->shared_descend_counts = static_cast<int32_t*>(zm_calloc(sizeof(int32_t) * k));
    if (t->shared_kinds == nullptr || t->shared_descend_counts == nullptr)
      return fail(r, ZM_E_NOMEM);
    t->kind_array_count = static_cast<int32_t>(k);
  }
  if (b > 0) {
    t->shared_blocks = static_cast<uint8_t**>(zm_calloc(sizeof(uint8_t*) * b));
    if (t->shared_blocks == nullptr) return fail(r, ZM_E_NOMEM);
    t->block_count = static_cast<int32_t>(b);
  }
  for (long i = 0; i < k; ++i) {
    t->shared_kinds[i] = static_cast<uint8_t*>(zm_calloc(256));
    if (t->shared_kinds[i] == nullptr) return fail(r, ZM_E_NOMEM);
    if (!read_kind_rows(r, t->shared_kinds[i])) return false;
    t->shared_descend_counts[i] = count_descend(t->shared_kinds[i]);
  }
  for (long i = 0; i < b; ++i) {
    t->shared_blocks[i] = new_block(r);
    if (t->shared_blocks[i] == nullptr) return fail(r, ZM_E_NOMEM);
    if (!read_element_rows(r, t->shared_blocks[i])) return false;
  }
  return true;
}
}  // namespace

// Reads in file order: longest and shortest length, flags, default element, shared lists if
// flagged, then the nodes from the root down. Returns 0, or -1 with the code in t->error; on
// failure the table stays partly filled and still has to be freed by its owner.
int32_t zm_table_read(FILE* f, zm_table* t, int32_t length_limit, zm_element_reader reader) {
  reader_state r{f, zm_char_hooks_now(), t, reader, 0};
  long max_len, min_len, flags;
  bool ok = read_decimal(r, &max_len) && read_decimal(r, &min_len) && read_decimal(r, &flags);
  if (ok) {
    t->max_len = static_cast<int32_t>(max_len);
    t->min_len = static_cast<int32_t>(min_len);
    t->flags = static_cast<int32_t>(flags) | ZM_TABLE_CREATED;
    if (max_len > length_limit) {
      t->error = ZM_E_TABLE;
      return -1;
    }
    if (min_len < 1 || min_len > max_len) ok = fail(r, ZM_E_TABLE);
  }
  if (ok) {
    zm_skip_white_via(r.h, f);
    reader(f, t->default_element, t->element_size);
    zm_skip_white_via(r.h, f);
    if (t->flags & ZM_TABLE_SHARED) ok = read_shared_lists(r);
    if (ok) ok = read_node(r, t->root, 1);
  }
  t->error = ok ? 0 : r.error;
  return ok ? 0 : -1;
}
