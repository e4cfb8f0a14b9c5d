// The references display (the foreign keys of a table and what they point
// at) and the referenced-by display (the foreign keys of other tables that
// point at it).
#include <cstdio>
#include <string>
#include <vector>

#include "messages/message_numbers.h"
#include "sqltool/info_internal.h"
#include "sqltool/sqltool.h"
#include "sqltool/statement_calls.h"

namespace {

// Just the first character of the message text is shown, so the flag follows ui_text. A rule other
// than "C", an empty one too, takes it from MSG_NULLS_NO.
std::string cascade_flag(const std::string& rule) {
  return std::string(1, ui_text(rule == "C" ? MSG_NULLS_YES : MSG_NULLS_NO)[0]);
}

// One text fetched by a query of one row; 0 or the status.
int fetch_text(const char* stmt, const char* cursor, const std::string& text,
               std::initializer_list<std::string> values, std::string* out) {
  // A query without a row counts as a failure too: its status comes back and out is left as it
  // was.
  catalog_cursor c(stmt, cursor);
  catalog_row row({20});
  int rc = c.open(text, values);
  if (rc == 0) rc = c.fetch(&row);
  if (rc == 0) *out = row.text(0);
  return rc;
}

// The name of a column by its number (a descending part counts as its
// absolute value); 0 or the status.
int column_name(const std::string& p, int32_t tabid, int part, std::string* out) {
  // Part -3 and part 3 both name column 3.
  int colno = part < 0 ? -part : part;
  return fetch_text("fcstmt", "fccursor",
                    "select colname from " + p + "quorvane.syscolumns where tabid = ? and colno = ?",
                    {std::to_string(tabid), std::to_string(colno)}, out);
}

// The column names of the index parts of a key (a zero part ends them).
int key_columns(const std::string& p, const std::string& idxname, int32_t tabid,
                std::vector<std::string>* out) {
  out->clear();
  // The select list and the loop below must agree on the number of parts. The 16 integers of row
  // cover the larger case; with 8 the loop stops before the ones that no column fills.
  int parts = session.full_server ? 16 : 8;
  std::string text = "select part1, part2, part3, part4, part5, part6, part7, part8";
  text += session.full_server ? ", \tpart9, part10, part11, part12, part13, part14, part15, "
                                "part16 from \t"
                              : " \tfrom ";
  text += p + "quorvane.sysindexes where idxname = ? and tabid = ?";
  catalog_cursor c("r2", "r2c");
  catalog_row row({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  int rc = c.open(text, {idxname, std::to_string(tabid)});
  if (rc == 0) rc = c.fetch(&row);
  c.close();
  if (rc != 0) return rc;
  // Parts 2, -5, 0 give the names of columns 2 and 5. A key that uses every part has no zero, so
  // there the limit ends the loop. On a failed lookup the names found so far stay in out.
  for (int i = 0; i < parts && row.integer(i) != 0; ++i) {
    std::string name;
    if (int f = column_name(p, tabid, row.integer(i), &name); f != 0) return f;
    out->push_back(name);
  }
  return 0;
}

// The lines of one foreign key: its name (on the first line of a page or
// when it changes), then per part the column, the other table, its column
// and the cascade flag.
int write_key_lines(const std::string& constraint, const std::vector<std::string>& columns,
                    const std::string& table, const std::vector<std::string>& other_columns,
                    const std::string& flag, std::string* last) {
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (page_room(1) == 0 && tool_output.paging_state != 0) return -2;
    // last belongs to the caller and lives on from key to key. A key of two columns shows its name
    // on the first line and 19 blanks on the second, unless a new page begins between them and the
    // name is repeated.
    if (tool_output.page_line_count == 2 || constraint != *last) {
      put_field(constraint, 19);
      *last = constraint;
    } else {
      put_blanks(19);
    }
    put_field(columns[i], 19);
    put_field(table, 19);
    // When the other key has fewer columns, the field is left empty instead of reading past its
    // end.
    put_field(i < other_columns.size() ? other_columns[i] : "", 20);
    put_plain(flag);
    new_lines(1);
    flush_output();
  }
  return 0;
}

int failed() {
  // This is reached after a failure, so a code of 0 is replaced by -1 before the error is shown.
  if (sqli_ca.code == 0) sqli_ca.code = -1;
  show_sql_error();
  return -1;
}
}  // namespace

int info_references(const char* name) {
  resolved_table t;
  if (int rc = begin_table_display(MSG_REFERENCES_HEADING, name, &t); rc != 0) return rc;
  std::string p = catalog_prefix(t.server, t.database);
  struct foreign_key { std::string idxname, constraint, rule; int32_t primary, ptabid; };
  std::vector<foreign_key> keys;
  {
    // All keys are read before the first is looked up, so the queries for each key run after this
    // cursor is closed.
    catalog_cursor c("r1", "r1c");
    catalog_row row({20, 20, 0, 0, 2});
    int rc = c.open("select idxname, constrname, primary, ptabid, delrule from " + p +
                        "quorvane.sysconstraints c, " + p +
                        "quorvane.sysreferences r where c.tabid = ? and c.constrtype = 'R' and "
                        "c.constrid = r.constrid",
                    {std::to_string(t.tabid)}, true);
    while (rc == 0 && (rc = c.fetch(&row)) == 0)
      keys.push_back({row.text(0), row.text(1), row.text(4), row.integer(2), row.integer(3)});
    c.close();
    // The loop ends only on a nonzero status: not found is the regular end, also for a table
    // without foreign keys, and everything else is a failure.
    if (rc != SQLI_NOTFOUND) return failed();
  }
  std::string last;
  for (const foreign_key& k : keys) {
    std::string referenced_index, referenced_table;
    std::vector<std::string> columns, referenced_columns;
    // The order counts: the first lookup gives the index name that the last one needs. The own
    // columns are read with t.tabid, those of the referenced key with k.ptabid, as each index
    // belongs to its own table.
    if (fetch_text("idxstmt", "idxcursor",
                   "select idxname from " + p + "quorvane.sysconstraints c     where c.constrid = ?",
                   {std::to_string(k.primary)}, &referenced_index) != 0 ||
        fetch_text("r3", "r3c", "select tabname from " + p + "quorvane.systables where tabid = ?",
                   {std::to_string(k.ptabid)}, &referenced_table) != 0 ||
        key_columns(p, k.idxname, t.tabid, &columns) != 0 ||
        key_columns(p, referenced_index, k.ptabid, &referenced_columns) != 0)
      return failed();
    if (write_key_lines(k.constraint, columns, cut_to_bytes(referenced_table, 18),
                        referenced_columns, cascade_flag(k.rule), &last) != 0)
      return -2;
  }
  return 0;
}

// Works from the other side: ptabid is this table, and each reference found names two constraints,
// constrid for the foreign key and primary for the key it points at.
int info_referenced_by(const char* name) {
  resolved_table t;
  if (int rc = begin_table_display(MSG_REFERENCED_BY_HEADING, name, &t); rc != 0) return rc;
  std::string p = catalog_prefix(t.server, t.database);
  struct reference { int32_t constrid, primary; std::string rule; };
  std::vector<reference> refs;
  {
    catalog_cursor c("refed1", "refed1c");
    catalog_row row({0, 0, 2});
    int rc = c.open("select constrid, primary, delrule from " + p +
                        "quorvane.sysreferences where ptabid = ?",
                    {std::to_string(t.tabid)}, true);
    while (rc == 0 && (rc = c.fetch(&row)) == 0)
      refs.push_back({row.integer(0), row.integer(1), row.text(2)});
    c.close();
    if (rc != SQLI_NOTFOUND) return failed();
  }
  // The text is built once and serves both constraints of each reference, as only the constraint
  // id bound to it changes.
  int parts = session.full_server ? 16 : 8;
  std::string text = "select constrname, i.tabid, part1, part2, part3, part4, \tpart5, part6, "
                     "part7, part8";
  if (session.full_server)
    text += ", part9, part10, part11, part12, part13, part14, \tpart15, part16";
  // The index of the constraint's own table: one of the same name on
  // another table is not the key's.
  text += " from " + p + "quorvane.sysconstraints c, " + p +
          "quorvane.sysindexes i\twhere  constrid = ? and c.idxname = i.idxname and "
          "i.tabid = c.tabid";
  std::string last;
  for (const reference& r : refs) {
    std::string names[2];
    int32_t tabids[2] = {0, 0};
    std::vector<std::string> columns[2];
    // Pass 0 reads the foreign key and pass 1 the key it points at; index 0 of the arrays is
    // therefore the referencing side.
    for (int k = 0; k < 2; ++k) {
      catalog_cursor c("refed2", "refed2c");
      catalog_row row({20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
      int rc = c.open(text, {std::to_string(k == 0 ? r.constrid : r.primary)});
      if (rc == 0) rc = c.fetch(&row);
      c.close();
      if (rc != 0) return failed();
      names[k] = row.text(0);
      tabids[k] = row.integer(1);
      // The constraint name and the tabid come first in the row, so part1 is column 2 and part16
      // is column 17.
      for (int i = 0; i < parts && row.integer(2 + i) != 0; ++i) {
        std::string column;
        if (column_name(p, tabids[k], row.integer(2 + i), &column) != 0) return failed();
        columns[k].push_back(column);
      }
    }
    std::string referencing_table;
    if (fetch_text("refed3", "refed3c",
                   "select tabname from " + p + "quorvane.systables where tabid = ?",
                   {std::to_string(tabids[0])}, &referencing_table) != 0)
      return failed();
    // The sides are swapped against info_references: the columns of the displayed table come
    // first, then the other table and its columns. If cust in orders refers to id in customer, the
    // display for customer shows id, orders, cust.
    if (write_key_lines(names[0], columns[1], cut_to_bytes(referencing_table, 18), columns[0],
                        cascade_flag(r.rule), &last) != 0)
      return -2;
  }
  return 0;
}
