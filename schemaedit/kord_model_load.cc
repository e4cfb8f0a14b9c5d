// Load operations: catalog values decoded into list pairs of the current kind.
#include <cstdlib>
#include <cstring>
#include <tuple>

#include "platform/platform.h"
#include "schemaedit/kord_model.h"
#include "sqltool/sqltool.h"

namespace {

// Turns catalog values into pairs of an edited and a catalog record, appended to the lists of the
// current kind. The caller sets the kind that matches the load function, and columns are loaded
// before defaults, keys and references, which look them up by number. Each record of a pair gets
// its own copy of owned text, so editing one leaves the other alone. Memory is obtained before the
// lists change, or appended pairs are taken back, so a failed load leaves the lists as they were.
size_t trimmed_length(const char* text, size_t limit) {
  size_t n = strnlen(text, limit);
  while (n > 0 && text[n - 1] == ' ') --n;
  return n;
}

char* copy_text(const char* text, size_t n) {
  // The extra zeroed byte ends the string, so the source needs no terminator within n.
  auto* out = static_cast<char*>(kord_calloc(n + 1, 1));
  if (out) std::memcpy(out, text, n);
  return out;
}

// Pair of new nodes with payloads, or -1 with the lists as they were.
int32_t new_pair(kord_list_node** e, kord_list_node** c) {
  // The payloads hang on temporary nodes until the append, the last step that can fail, has
  // succeeded. Then the list nodes take them over.
  kord_list_node tmp_e{}, tmp_c{};
  if (kord_payload_new(&tmp_e) != 0) return -1;
  if (kord_payload_new(&tmp_c) != 0 || kord_pair_append(e, c) != 0) {
    kord_payload_free(&tmp_e);
    // Does nothing if this payload was never allocated, since its pointer is still null.
    kord_payload_free(&tmp_c);
    return -1;
  }
  (*e)->payload = tmp_e.payload;
  (*c)->payload = tmp_c.payload;
  (*e)->counterpart = *c;
  (*c)->counterpart = *e;
  return 0;
}

// The last pair appended to the current kind, removed after a later failure.
void drop_last_pair() {
  kord_screen& s = kord_screens[kord_kind];
  kord_list_node* e = s.last;
  kord_list_node* c = s.catalog_last;
  kord_payload_free(e);
  kord_payload_free(c);
  s.last = e->prev;
  if (s.last) s.last->next = nullptr;
  else s.first = nullptr;
  s.catalog_last = c->prev;
  if (s.catalog_last) s.catalog_last->next = nullptr;
  else s.catalog_first = nullptr;
  std::free(e);
  std::free(c);
}

bool skips_first_word(int32_t type) {
  switch (type) {
    case KORD_SMALLINT: case KORD_INTEGER: case KORD_FLOAT: case KORD_SMALLFLOAT:
    case KORD_DECIMAL: case KORD_DATE: case KORD_MONEY: case KORD_DATETIME:
    case KORD_INTERVAL: return true;
    default: return false;
  }
}

int32_t max_key_parts() { return kord_full_server ? 16 : 8; }

// Key rows (kinds 1, 4) and reference rows (kind 5) share their first fields.
template <typename Row>
int32_t load_group(const char* name, const int16_t* numbers, Row** first_edited,
                   Row** first_catalog, int32_t* count) {
  kord_list_node* head_e = nullptr;
  kord_list_node* head_c = nullptr;
  *count = 0;
  // The limit is tested before the number is read, so a full array of 16, or 8, needs no closing
  // 0.
  for (int32_t i = 0; i < max_key_parts() && numbers[i] != 0; ++i) {
    // The sign is dropped for the lookup: -3 and 3 both find column 3.
    kord_list_node* column = kord_column_by_number(std::abs(numbers[i]));
    kord_list_node *e, *c;
    if (!column || new_pair(&e, &c) != 0) {
      // Takes back just the pairs this call appended; groups loaded earlier stay.
      for (; *count > 0; --*count) drop_last_pair();
      return -1;
    }
    ++*count;
    // The first row becomes the head of its group and also names itself as head, which
    // kord_group_is_first and kord_group_size depend on.
    if (!head_e) head_e = e, head_c = c;
    // Catalog rows name the catalog column, which lives as long as the session.
    for (auto [node, head, named] : {std::tuple{e, head_e, column},
                                     std::tuple{c, head_c, column->counterpart}}) {
      auto* row = static_cast<Row*>(node->payload);
      pw_copy_name(row->name, sizeof row->name, name);
      row->named = 1;
      // The edited row gets the edited column's node, the address that kord_column_referenced
      // compares.
      row->column = named;
      row->group_head = head;
    }
  }
  *first_edited = head_e ? static_cast<Row*>(head_e->payload) : nullptr;
  *first_catalog = head_c ? static_cast<Row*>(head_c->payload) : nullptr;
  return 0;
}

}  // namespace

int32_t kord_column_load(const char* name, int32_t number, int32_t type, int32_t length,
                         int32_t blob_location, const char* blob_space) {
  kord_list_node *e, *c;
  if (new_pair(&e, &c) != 0) return -1;
  for (kord_list_node* node : {e, c}) {
    auto* col = static_cast<kord_column*>(node->payload);
    pw_copy_name(col->name, sizeof col->name, name);
    col->number = static_cast<int16_t>(number);
    // For type 0x105 the mask leaves 5, KORD_DECIMAL, and the 0x100 bit sets nulls to 'n'.
    col->type = static_cast<int16_t>(type & KORD_TYPE_MASK);
    col->nulls = (type & KORD_NOT_NULL) ? 'n' : 'y';
    int32_t high = (length >> 8) & 0xFF, low = length & 0xFF;
    switch (col->type) {
      case KORD_DECIMAL:
      case KORD_MONEY:
        // Precision is in the high byte and scale in the low one: 0x0802 gives length 8 and scale
        // 2. A low byte of 255 means no fixed scale.
        col->length = high;
        col->scale = low == 255 ? -1 : low;
        break;
      case KORD_VARCHAR:
      case KORD_NVARCHAR:
        // The bytes are the other way round here: 0x0A14 gives length 20 from the low byte and
        // scale 10 from the high one.
        col->length = low;
        col->scale = high == 255 ? -1 : high;
        break;
      default: col->length = length; break;
    }
    col->blob_location = blob_location;
    pw_copy_name(col->blob_space, sizeof col->blob_space, blob_space);
  }
  return 0;
}

int32_t kord_default_load(int32_t number, char kind, const char* text) {
  kord_list_node* column = kord_column_by_number(number);
  // The default is stored in both column records, so the column must have been loaded as a pair.
  if (!column || !column->counterpart) return -1;
  auto* edited = static_cast<kord_column*>(column->payload);
  auto* catalog = static_cast<kord_column*>(column->counterpart->payload);
  // Reads at most 256 bytes and ignores trailing blanks.
  size_t n = trimmed_length(text, 256);
  if (skips_first_word(edited->type)) {
    const char* blank = static_cast<const char*>(std::memchr(text, ' ', n));
    // Cuts through the first blank: "xyz 5" has it at index 3, so 4 bytes are skipped and "5"
    // remains. Text without a blank becomes empty.
    size_t skip = blank ? static_cast<size_t>(blank - text) + 1 : n;
    text += skip;
    n -= skip;
  }
  char* texts[2] = {nullptr, nullptr};
  if (kind == 'L' || n > 0) {
    // An empty literal is kept as one blank, so its text isn't null. Other kinds with empty text
    // store null.
    const char* value = n > 0 ? text : " ";
    size_t len = n > 0 ? n : 1;
    texts[0] = copy_text(value, len);
    texts[1] = texts[0] ? copy_text(value, len) : nullptr;
    if (!texts[1]) {
      std::free(texts[0]);
      show_error(KORD_NO_MEMORY);
      return -1;
    }
  }
  kord_list_node *e, *c;
  if (kord_pair_append(&e, &c) != 0) {
    std::free(texts[0]);
    std::free(texts[1]);
    return -1;
  }
  e->counterpart = c;
  c->counterpart = e;
  // Both rows borrow the column records. drop_default_rows finds the edited row by this address.
  e->payload = edited;
  c->payload = catalog;
  for (auto [col, owned] : {std::pair{edited, texts[0]}, std::pair{catalog, texts[1]}}) {
    // Releases the text of a default set earlier, as the record owns it.
    std::free(col->default_text);
    col->default_text = owned;
    col->default_kind = kind;
  }
  return 0;
}

// The current kind must be KORD_UNIQUE or KORD_PRIMARY, whose payloads are kord_key_part. An empty
// number list adds no rows and returns 0.
int32_t kord_key_load(const char* name, const int16_t* numbers) {
  kord_key_part *e, *c;
  int32_t count;
  return load_group(name, numbers, &e, &c, &count);
}

int32_t kord_reference_load(const char* name, const int16_t* numbers, const char* ref_table,
                            const char* ref_columns, char delete_rule) {
  kord_reference_part *e, *c;
  int32_t count;
  if (load_group(name, numbers, &e, &c, &count) != 0) return -1;
  // Without rows there are no head records, and e and c are null.
  if (count == 0) return 0;
  kord_screen& s = kord_screens[kord_kind];
  // The new group is the tail of each list, so names are filled in backwards. With two rows, the
  // last gets the name at offset 19 and the one before it the name at offset 0.
  kord_list_node* ne = s.last;
  kord_list_node* nc = s.catalog_last;
  for (int32_t i = count - 1; i >= 0; --i, ne = ne->prev, nc = nc->prev)
    for (kord_list_node* node : {ne, nc}) {
      auto* row = static_cast<kord_reference_part*>(node->payload);
      pw_copy_name(row->ref_column, sizeof row->ref_column, ref_columns + 19 * i);
    }
  // These are the payloads of the two group heads, the rows that hold the table name and delete
  // rule for the group.
  for (kord_reference_part* row : {e, c}) {
    pw_copy_name(row->ref_table, sizeof row->ref_table, ref_table);
    row->cascade = delete_rule == 'C';
  }
  return 0;
}

int32_t kord_check_load(const char* name, char* text) {
  char* copy = copy_text(text, std::strlen(text));
  kord_list_node *e, *c;
  if (!copy || new_pair(&e, &c) != 0) {
    // new_pair reports its own failure, so only a failed copy is reported here.
    if (!copy) show_error(KORD_NO_MEMORY);
    std::free(copy);
    std::free(text);
    return -1;
  }
  auto* edited = static_cast<kord_check*>(e->payload);
  auto* catalog = static_cast<kord_check*>(c->payload);
  pw_copy_name(edited->name, sizeof edited->name, name);
  pw_copy_name(catalog->name, sizeof catalog->name, name);
  edited->named = catalog->named = 1;
  edited->text = copy;
  // Ownership of the caller's text passes to the catalog record here; the caller must not free it
  // after either result.
  catalog->text = text;
  return 0;
}

int32_t kord_rr_load(const char* dbspace) {
  kord_list_node *e, *c;
  if (new_pair(&e, &c) != 0) return -1;
  for (kord_list_node* node : {e, c}) {
    auto* f = static_cast<kord_rr_fragment*>(node->payload);
    pw_copy_name(f->dbspace, sizeof f->dbspace, dbspace);
  }
  return 0;
}

int32_t kord_expr_load(const char* dbspace, const char* expression) {
  // Both records get copies, so the expression stays the caller's, unlike the text of
  // kord_check_load.
  char* texts[2] = {copy_text(expression, std::strlen(expression)), nullptr};
  if (texts[0]) texts[1] = copy_text(expression, std::strlen(expression));
  kord_list_node *e, *c;
  if (!texts[1] || new_pair(&e, &c) != 0) {
    if (!texts[1]) show_error(KORD_NO_MEMORY);
    std::free(texts[0]);
    std::free(texts[1]);
    return -1;
  }
  int i = 0;
  for (kord_list_node* node : {e, c}) {
    auto* f = static_cast<kord_expr_fragment*>(node->payload);
    pw_copy_name(f->dbspace, sizeof f->dbspace, dbspace);
    // The loop visits e and then c, so the edited record takes the first copy and the catalog
    // record the second.
    f->expression = texts[i++];
  }
  return 0;
}
