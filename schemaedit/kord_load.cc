// The catalog load: the table's columns, single-column indexes and defaults,
// and the order of the readers.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "schemaedit/kord_catalog.h"
#include "schemaedit/kord_load_internal.h"
#include "schemaedit/kord_model.h"

namespace {

// Reads catalog rows through a kord_reader and passes them to the screen model. kord_load_table
// clears the screens, then runs the readers in a fixed order and stops at the first one that
// returns nonzero. Columns come first, and their reader ends by calling the index reader, which
// looks the columns up by number. The server variant decides which column query is used and
// whether blob spaces and fragments are read.
const char* const kColumnsFull =
    " select colname , colno , coltype , collength , colmin from quorvane . syscolumns where "
    "tabid = ? order by colno";
const char* const kColumnsStandard =
    " select colname , colno , coltype , collength from quorvane . syscolumns where tabid = ? "
    "order by colno";
const char* const kBlobSpace =
    " select spacename from quorvane . sysblobs where tabid = ? and colno = ?";
const char* const kIndexes =
    " select idxname , idxtype , part1 , part2 from quorvane . sysindexes where tabid = ?";
const char* const kDefaults = "select colno, type, default from quorvane.sysdefaults where tabid = ?;";

bool is_blob(int32_t type) {
  // Bits outside the mask are dropped, so a type number with extra bits set still matches its base
  // type.
  int32_t base = type & KORD_TYPE_MASK;
  return base == KORD_BYTE || base == KORD_TEXT;
}

// The blob space of one BYTE or TEXT column: its own row, or empty.
int blob_space(kord_reader& r, int32_t* colno_variable, int32_t colno, char* space,
               size_t size) {
  *colno_variable = colno;
  space[0] = '\0';
  int rc = r.open("lbcur");
  if (rc < 0) return rc;
  sqli_value out = kord_host_string(space, size);
  rc = r.fetch("lbcur", 1, &out);
  // A missing row is no failure: the space stays empty and control still reaches the close below.
  if (rc == SQLI_NOTFOUND) space[0] = '\0';
  if (rc < 0) return rc;
  // The cursor is opened again for the next BYTE or TEXT column, so it has to be closed after each
  // one.
  return r.close("lbcur") < 0 ? *sqli_thread_sqlcode() : 0;
}

}  // namespace

int32_t kord_load_columns(int32_t tabid) {
  kord_reader r;
  int32_t t = tabid, blob_colno = 0;
  const char* cursor = kord_full_server ? "lcur" : "lcur2";
  // These host values refer to the variables themselves. blob_space stores a column number in
  // blob_colno before each open, so lbcur is declared once and serves every such column. The
  // column query uses only the first value.
  sqli_value in[2] = {kord_host_long(&t), kord_host_long(&blob_colno)};
  int rc = r.declare_text(cursor, kord_full_server ? kColumnsFull : kColumnsStandard, 1, in);
  if (rc >= 0 && kord_full_server) rc = r.declare_text("lbcur", kBlobSpace, 2, in);
  if (rc >= 0) rc = r.open(cursor);
  if (rc < 0) return r.fail(rc, true);
  for (;;) {
    char name[19] = "";
    int32_t colno = 0, type = 0, length = 0, colmin = 0;
    int16_t colmin_null = 0;
    sqli_value out[5] = {kord_host_string(name, sizeof name), kord_host_long(&colno),
                         kord_host_long(&type), kord_host_long(&length),
                         kord_host_long(&colmin, &colmin_null)};
    // The count must match the select list: the standard query has no colmin, so the fifth value
    // is not asked for and colmin keeps its 0.
    rc = r.fetch(cursor, kord_full_server ? 5 : 4, out);
    if (rc == SQLI_NOTFOUND) break;
    if (rc < 0) return r.fail(rc, true);
    // A negative indicator means the catalog value is NULL, which is loaded as 0.
    if (colmin_null < 0) colmin = 0;
    char space[19] = "";
    // Each BYTE or TEXT column reads its own blob space.
    if (kord_full_server && is_blob(type)) {
      rc = blob_space(r, &blob_colno, colno, space, sizeof space);
      if (rc < 0) return r.fail(rc, true);
    }
    // A refusal by the model is not an SQL error, so it leaves through end and not through fail.
    if (kord_column_load(kord_trimmed(name).c_str(), colno, type, length, colmin,
                         kord_trimmed(space).c_str()) != 0)
      return r.end(-1);
  }
  // The column cursors are finished before the index reader starts its own.
  if (r.end(0) != 0) return -1;
  return kord_load_indexes(tabid);
}

int32_t kord_load_indexes(int32_t tabid) {
  kord_reader r;
  int32_t t = tabid;
  sqli_value in = kord_host_long(&t);
  int rc = r.declare_text("icur", kIndexes, 1, &in);
  if (rc >= 0) rc = r.open("icur");
  if (rc < 0) return r.fail(rc, true);
  for (;;) {
    char name[19] = "", kind[2] = "";
    int16_t part1 = 0, part2 = 0;
    sqli_value out[4] = {kord_host_string(name, sizeof name), kord_host_string(kind, sizeof kind),
                         kord_host_short(&part1), kord_host_short(&part2)};
    rc = r.fetch("icur", 4, out);
    if (rc == SQLI_NOTFOUND) break;
    if (rc < 0) return r.fail(rc, true);
    // Indexes the server made for constraints, and those of several columns,
    // are no column indexes.
    if (name[0] == ' ' || part2 != 0) continue;
    // The sign of the part is dropped, so 3 and -3 both lead to column 3.
    kord_list_node* column = kord_column_by_number(std::abs(part1));
    if (!column) continue;
    std::string trimmed = kord_trimmed(name);
    // The index is noted on the column and also on its counterpart, if it has one, so the two
    // agree about it.
    for (kord_list_node* node : {column, column->counterpart}) {
      if (!node) continue;
      auto* c = static_cast<kord_column*>(node->payload);
      std::snprintf(c->index_name, sizeof c->index_name, "%s", trimmed.c_str());
      c->index_kind = kind[0];
    }
  }
  return r.end(0);
}

int32_t kord_load_defaults(int32_t tabid) {
  kord_reader r;
  int32_t t = tabid;
  sqli_value in = kord_host_long(&t);
  int rc = r.start("dstmt", "dcur", kDefaults, 1, &in);
  if (rc < 0) return r.fail(rc, false);
  for (;;) {
    int16_t colno = 0;
    // The text buffer takes 256 bytes and the NUL.
    char kind[2] = "", text[257] = "";
    sqli_value out[3] = {kord_host_short(&colno), kord_host_string(kind, sizeof kind),
                         kord_host_string(text, sizeof text)};
    rc = r.fetch("dcur", 3, out);
    if (rc == SQLI_NOTFOUND) break;
    if (rc < 0) return r.fail(rc, false);
    if (kord_default_load(colno, kind[0], text) != 0) return r.end(-1);
  }
  return r.end(0);
}

int32_t kord_load_table(int32_t tabid) {
  kord_reset_screens();
  struct step {
    int32_t kind;
    int32_t (*read)(int32_t tabid);
    bool full_server_only;
  };
  // The same reader serves unique and primary keys, told apart by the constraint letter; the
  // lambdas only fit it to the common signature.
  static const step steps[] = {
      {KORD_COLUMNS, kord_load_columns, false},
      {KORD_DEFAULTS, kord_load_defaults, false},
      {KORD_UNIQUE, [](int32_t t) { return kord_load_keys(t, "U"); }, false},
      {KORD_CHECKS, kord_load_checks, false},
      {KORD_PRIMARY, [](int32_t t) { return kord_load_keys(t, "P"); }, false},
      {KORD_REFERENCES, kord_load_references, false},
      {KORD_RR_FRAGMENTS, kord_load_rr_fragments, true},
      {KORD_EXPR_FRAGMENTS, kord_load_expr_fragments, true},
  };
  int32_t result = 0;
  for (const step& s : steps) {
    if (s.full_server_only && !kord_full_server) continue;
    // The kind is set before reading because shared helpers such as kord_group_fields choose the
    // payload type by it.
    kord_set_kind(s.kind);
    result = s.read(tabid);
    // This comes before the result is tested, so the screen of a failed reader also starts at its
    // first row, or at null if it got none.
    kord_screens[s.kind].current = kord_screens[s.kind].first;
    if (result != 0) break;
  }
  // Runs after a failure too, so the caller is back on the columns screen either way.
  kord_set_kind(KORD_COLUMNS);
  return result;
}
