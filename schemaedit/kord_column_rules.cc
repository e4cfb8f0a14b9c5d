// The rules of column types: the length and scale a type starts with, the
// limits by server kind, number fields, the row size and name lowering.
#include <cstring>

#include "schemaedit/kord_columns_internal.h"
#include "schemaedit/kord_model.h"
#include "schemaedit/kord_names.h"
#include "values/client_chars.h"
#include "values/decimal.h"

namespace {
// Holds the arithmetic and limits of column types for a column passed in or for the whole column
// list. The limits read kord_full_server at each call, so they follow its present value.
// kord_apply_type_change is the one function here that alters a column, and it also sets the
// shared kord_serial_start.
constexpr int32_t FULL_LIMIT = 32767;
constexpr int32_t STANDARD_LIMIT = 32511;
}  // namespace

bool kord_is_char_type(int32_t type) {
  return type == KORD_CHAR || type == KORD_NCHAR || kord_is_varchar_type(type);
}

bool kord_is_varchar_type(int32_t type) { return type == KORD_VARCHAR || type == KORD_NVARCHAR; }

bool kord_has_length_field(int32_t type) {
  switch (type) {
    case KORD_CHAR: case KORD_NCHAR: case KORD_VARCHAR: case KORD_NVARCHAR: case KORD_DECIMAL:
    case KORD_SERIAL: case KORD_MONEY: case KORD_DATETIME: case KORD_INTERVAL: return true;
    default: return false;
  }
}

// The column must already hold its new type, with the former one passed in old_type. Equal types
// return at once and keep length and scale.
void kord_apply_type_change(kord_column* c, int32_t old_type, bool catalog_serial,
                            int32_t adding) {
  int32_t type = c->type;
  if (type == old_type) return;
  if (old_type == KORD_SERIAL) kord_serial_start = -1;
  // A new SERIAL starts at 1; when the catalog column is SERIAL already, -1 stands for no start
  // value.
  if (type == KORD_SERIAL) kord_serial_start = catalog_serial ? -1 : 1;
  switch (type) {
    case KORD_CHAR:
    case KORD_NCHAR:
      if (!kord_is_char_type(old_type)) c->length = 20;
      break;
    case KORD_SMALLINT: c->length = 2; break;
    case KORD_INTEGER: case KORD_SMALLFLOAT: case KORD_SERIAL: case KORD_DATE: c->length = 4; break;
    case KORD_FLOAT: c->length = 8; break;
    case KORD_DECIMAL:
      c->length = 16;
      c->scale = -1;
      break;
    case KORD_MONEY:
      c->length = 16;
      c->scale = money_frac_digits();
      break;
    case KORD_DATETIME:
    case KORD_INTERVAL: c->length = 0; break;
    case KORD_BYTE:
    case KORD_TEXT: c->length = 56; break;
    case KORD_VARCHAR:
    case KORD_NVARCHAR:
      if (!kord_is_char_type(old_type)) c->length = 1;
      // Length and scale are tested apart: CHAR 30 to VARCHAR keeps the length 30 but starts the
      // scale at 1, while VARCHAR to NVARCHAR keeps both.
      if (!kord_is_varchar_type(old_type)) c->scale = 1;
      break;
    default: break;
  }
  if (type == KORD_SERIAL) {
    // An index name already present is kept, but the index is made unique and nulls are refused in
    // any case.
    if (!c->index_name[0]) std::strcpy(c->index_name, "y");
    c->index_kind = 'U';
    c->nulls = 'n';
  } else if (old_type == KORD_SERIAL && adding) {
    // This undoing is for adding only; otherwise a column that leaves SERIAL keeps its index and
    // its NOT NULL.
    c->index_name[0] = '\0';
    c->index_kind = ' ';
    c->nulls = 'y';
  }
}

int32_t kord_length_limit(int32_t type) {
  switch (type) {
    case KORD_CHAR:
    case KORD_NCHAR: return kord_full_server ? FULL_LIMIT : STANDARD_LIMIT;
    case KORD_DECIMAL:
    case KORD_MONEY: return 32;
    default: return 255;  // VARCHAR, NVARCHAR
  }
}

int32_t kord_index_limit() { return kord_full_server ? 255 : 120; }

// The number is written only on success. A sign may stand only in first place, and empty text is
// refused.
int32_t kord_parse_bounded(const char* text, bool short_range, int32_t low, int32_t high,
                           int32_t* n) {
  for (const char* p = text; *p; ++p)
    if (!((*p >= '0' && *p <= '9') || (p == text && (*p == '-' || *p == '+')))) return -1;
  int32_t value = 0;
  int rc = short_range ? text_to_short(text, &value) : text_to_long(text, &value);
  if (rc != 0 || !text[0] || value < low || value > high) return -1;
  *n = value;
  return 0;
}

int32_t kord_column_size(const kord_column* c) {
  switch (c->type) {
    case KORD_DECIMAL:
    case KORD_MONEY:
      // With scale -1, length 16 takes (16 + 4) / 2 = 10 bytes. An odd scale costs one more in the
      // sum: 16,2 gives 19 / 2 = 9 and 16,3 gives 20 / 2 = 10.
      return c->scale == -1 ? (c->length + 4) / 2 : (c->length + c->scale % 2 + 3) / 2;
    case KORD_DATETIME:
    // The second byte of the qualifier is the digit count: 0x0804 has 8 digits and an even low
    // byte, so (8 + 0 + 1) / 2 = 4.
    case KORD_INTERVAL: return ((c->length / 256) % 256 + c->length % 2 + 1) / 2;
    case KORD_VARCHAR:
    case KORD_NVARCHAR: return c->length + 1;
    default: return c->length;
  }
}

int64_t kord_row_size() {
  int64_t sum = 0;
  for (const kord_list_node* n = kord_screens[KORD_COLUMNS].first; n; n = n->next)
    if (n->payload) sum += kord_column_size(static_cast<const kord_column*>(n->payload));
  return sum;
}

int32_t kord_row_size_limit() { return kord_full_server ? FULL_LIMIT : STANDARD_LIMIT; }

int32_t kord_lower_name(const char* name, char* out, size_t size) {
  size_t at = 0;
  for (const char* p = name; *p;) {
    int len = 0;
    uint32_t wc = client_char_at(p, CLIENT_TO_NUL, &len);
    if (len <= 0 || client_char_len(p, CLIENT_TO_NUL) < 0) return -1;
    char bytes[4];
    int put = client_char_put(client_char_lower(wc), bytes);
    // Testing with >= keeps one byte for the closing NUL, so a size of 19 takes 18 bytes. On
    // failure out is left without a NUL and must not be read.
    if (put <= 0 || at + static_cast<size_t>(put) >= size) return -1;
    std::memcpy(out + at, bytes, static_cast<size_t>(put));
    at += static_cast<size_t>(put);
    p += len;
  }
  out[at] = '\0';
  return 0;
}
