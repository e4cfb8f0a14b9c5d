// The table model: a pair of lists per screen kind, the table options and
// the model's operations.
#pragma once

#include <cstddef>
#include <cstdint>

// One pair of lists per screen kind: the edited list the screens change and the
// catalog list as the catalog held the table. A loaded object is a pair of
// nodes, each the counterpart of the other; an edited node without counterpart
// is new, a catalog node without one was removed.

enum : int {
  KORD_COLUMNS = 0,
  KORD_UNIQUE = 1,
  KORD_CHECKS = 2,
  KORD_DEFAULTS = 3,  // payload: the column's own record, not owned
  KORD_PRIMARY = 4,
  KORD_REFERENCES = 5,
  KORD_RR_FRAGMENTS = 6,
  KORD_EXPR_FRAGMENTS = 7,
  KORD_INIT_RR = 8,
  KORD_INIT_EXPR = 9,
  KORD_ATTACH_RR = 10,
  KORD_ATTACH_EXPR = 11,
  KORD_KIND_COUNT = 12,
};

enum : int32_t { KORD_NO_MEMORY = -837, KORD_FIRST_ROW = 7, KORD_NO_TYPE = 0xFFFF };

// Catalog type codes (low five bits of syscolumns.coltype) and the NOT NULL flag.
enum : int32_t {
  KORD_CHAR = 0, KORD_SMALLINT = 1, KORD_INTEGER = 2, KORD_FLOAT = 3, KORD_SMALLFLOAT = 4,
  KORD_DECIMAL = 5, KORD_SERIAL = 6, KORD_DATE = 7, KORD_MONEY = 8, KORD_DATETIME = 10,
  KORD_BYTE = 11, KORD_TEXT = 12, KORD_VARCHAR = 13, KORD_INTERVAL = 14, KORD_NCHAR = 15,
  KORD_NVARCHAR = 16, KORD_TYPE_MASK = 0x1F, KORD_NOT_NULL = 0x100,
};

struct kord_list_node {
  kord_list_node* next;
  kord_list_node* prev;
  kord_list_node* counterpart;
  void* payload;
};

struct kord_column {  // kinds 0 and 3
  char name[20];
  char index_name[19];  // "" none, "y" chosen in the editor, else the index's name
  char index_kind;      // 'U', 'D' loaded, ' ' chosen
  int16_t number;
  int16_t type;  // base code, KORD_NO_TYPE while none
  int32_t length;
  int32_t scale;  // -1 none
  int16_t nulls;  // 'y' or 'n'
  int32_t blob_location;
  char blob_space[19];
  char default_kind;  // ' ' none, 'L', 'U', 'C', 'N', 'T', 'D', 'S'
  char* default_text;  // owned
  int32_t fill_factor;
};

struct kord_key_part {  // kinds 1 and 4
  char name[20];
  int32_t named;
  kord_list_node* column;  // node of the column list of the row's own list
  kord_list_node* group_head;
};

struct kord_check {  // kind 2
  char name[20];
  int32_t named;
  char* text;  // owned
};

struct kord_reference_part {  // kind 5
  char name[20];
  int32_t named;
  kord_list_node* column;
  kord_list_node* group_head;
  int32_t cascade;  // 1 ON DELETE CASCADE (first row of the group)
  char ref_column[19];
  char ref_table[21];  // first row only
  int32_t ref_tabid;   // first row only
};

struct kord_rr_fragment {  // kinds 6 and 8
  char dbspace[19];
};

struct kord_expr_fragment {  // kinds 7 and 9
  char dbspace[20];
  char* expression;  // owned
};

struct kord_attach_table {  // kind 10
  char table[27];
};

enum : int32_t { KORD_POSITION_NONE = 0, KORD_POSITION_BEFORE = 1, KORD_POSITION_AFTER = 2 };

struct kord_attach_expr {  // kind 11
  char table[28];
  char* expression;  // owned
  int32_t position;  // KORD_POSITION_*
  char dbspace[21];
};

struct kord_field {
  int16_t number;  // -1 ends the table
  const char* heading;
  int16_t column;
  int16_t width;
};

struct kord_screen {
  int32_t cursor_row;
  kord_field* current_field;
  kord_list_node* current;
  kord_field fields[6];
  int32_t last_field;
  kord_list_node* first;  // edited list
  kord_list_node* last;
  kord_list_node* catalog_first;
  kord_list_node* catalog_last;
};

struct kord_table_options {
  int32_t tabid = -1;
  int32_t extent_size = -1;
  int32_t next_size = -1;
  int32_t lock_mode = -1;  // 0 row, 1 page
  char dbspace[257] = "";
  int32_t strategy = 3;  // 1 round robin, 2 expression, 3 none
  int32_t fragment_action = -1;
  char detach_table[28] = "";
  int16_t add_rowids = 0;
  int16_t drop_rowids = 0;
  char name[300] = "";  // the table as the user named it
};

extern kord_screen kord_screens[KORD_KIND_COUNT];
extern int32_t kord_kind;  // the current kind
extern kord_table_options kord_options;
extern int32_t kord_full_server;  // 1 full server, 0 standard engine
extern int64_t kord_serial_start;  // -1 none
// Allocation of nodes and payloads (std::calloc; tests make it run out).
void* kord_calloc(size_t count, size_t size);

// Empties every kind's lists (without freeing) and resets the cursors.
void kord_reset_screens();
void kord_set_kind(int32_t kind);
// 0, or KORD_NO_MEMORY with the lists as they were.
int32_t kord_node_insert();
// Removes the current node. A column that key or reference rows still name is
// kept and -1 returned; the column's default row goes with it. Else 0.
int32_t kord_node_delete();
int32_t kord_pair_append(kord_list_node** edited, kord_list_node** catalog);
int32_t kord_payload_new(kord_list_node* node);
void kord_payload_free(kord_list_node* node);
int32_t kord_node_index(const kord_list_node* node);
kord_list_node* kord_node_nth(int32_t n);
kord_list_node* kord_node_step(kord_list_node* node, int32_t n);
kord_list_node* kord_column_by_number(int32_t number);
kord_list_node* kord_find_by_name(const char* name, kord_list_node* from, int32_t kind);
bool kord_has_entries(int32_t kind);
// Whether an edited key or reference row names this edited column node.
bool kord_column_referenced(const kord_list_node* column);
int32_t kord_group_size(const kord_list_node* node);
bool kord_group_is_first(const kord_list_node* node);
kord_list_node* kord_group_head(kord_list_node* node);
void kord_free_lists();

// Load operations on the current kind: 0, or -1.
int32_t kord_column_load(const char* name, int32_t number, int32_t type, int32_t length,
                         int32_t blob_location, const char* blob_space);
int32_t kord_default_load(int32_t number, char kind, const char* text);
// Column numbers stop at the first 0 and after 16 (full server) or 8.
int32_t kord_key_load(const char* name, const int16_t* numbers);
// ref_columns: consecutive 19-byte names, one per column number.
int32_t kord_reference_load(const char* name, const int16_t* numbers, const char* ref_table,
                            const char* ref_columns, char delete_rule);
// The catalog record takes over text (malloc'd, freed on failure); the edited
// one gets a copy.
int32_t kord_check_load(const char* name, char* text);
int32_t kord_rr_load(const char* dbspace);
int32_t kord_expr_load(const char* dbspace, const char* expression);
