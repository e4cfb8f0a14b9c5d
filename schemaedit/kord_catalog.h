// The catalog load: the client calls of the catalog reads and the readers
// that fill the table model.
#pragma once

#include <cstdint>

struct sqli_value;
// The client calls of the catalog reads, each returning the SQL code after it
// (0, 100 or a negative status): one table, so that tests can watch every
// call and make any one fail.
struct kord_catalog_calls {
  int (*prepare)(const char* statement, const char* text);
  int (*declare)(const char* cursor, const char* statement);
  // A cursor of a text; its input values are read at each open.
  int (*declare_text)(const char* cursor, const char* text, int16_t count, sqli_value* in);
  // count 0: with the values declared, if any.
  int (*open)(const char* cursor, int16_t count, sqli_value* in);
  int (*fetch)(const char* cursor, int16_t count, sqli_value* out);
  int (*close)(const char* cursor);
  int (*free_statement)(const char* statement);
  int (*free_cursor)(const char* cursor);
  // The one row of a text with values.
  int (*execute_into)(const char* text, int16_t in_count, sqli_value* in, int16_t out_count,
                      sqli_value* out);
  int (*begin_work)();
  int (*commit)();
  int (*rollback)();
};
extern kord_catalog_calls kord_catalog;
extern const kord_catalog_calls kord_client_calls;

// Fills the model from the catalog, kind by kind (a new table, -1, leaves
// the lists empty): 0, or the first failing reader's -1 (shown; its status
// stays in the SQL code). A reader commits or rolls back only the work it
// began itself.
int32_t kord_load_table(int32_t tabid);
// The readers, on the kind made current: 0 or -1.
int32_t kord_load_columns(int32_t tabid);  // with the single-column indexes
int32_t kord_load_indexes(int32_t tabid);
int32_t kord_load_defaults(int32_t tabid);
int32_t kord_load_keys(int32_t tabid, const char* kind);  // "U" or "P"
int32_t kord_load_checks(int32_t tabid);
int32_t kord_load_references(int32_t tabid);
int32_t kord_load_rr_fragments(int32_t tabid);
int32_t kord_load_expr_fragments(int32_t tabid);
