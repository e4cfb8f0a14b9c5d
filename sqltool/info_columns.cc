// The tables, columns and indexes displays, and the column list they share.
#include <cstdio>
#include <cstring>
#include <string>

#include "messages/message_numbers.h"
#include "sqltool/info_internal.h"
#include "sqltool/sqltool.h"
#include "sqltool/statement_calls.h"
#include "values/dates.h"
#include "values/sql_types.h"

namespace {
// Lists the tables of the database, and the columns or indexes of one table, as paged screens. The
// displays ask for page room before they write, and return 0 when done, -1 for an error and -2
// when paging stops them. The column list serves the column display directly, and the index
// display uses it to turn part numbers into names. The bit below lies above the five type bits, so
// type_text masks it off and info_columns tests it apart.
constexpr int NOT_NULL = 0x100;

void set_heading(int32_t number) {
  std::snprintf(tool_output.header_line, sizeof tool_output.header_line, "%s", ui_text(number));
}

// The type name of a column with its size.
std::string type_text(uint16_t type, int16_t length) {
  int code = type & 0x1f;
  std::string s = sqltype_name(code);
  // DECIMAL and MONEY keep the precision in the high byte and the scale in the low: 0x1002 gives
  // "(16,2)". A low byte of 0xff means no scale, so 0x10ff gives "(16)".
  int low = length & 0xff, high = (length >> 8) & 0xff;
  char size[64] = "";
  switch (code) {
    case 0:   // CHAR
    case 15:  // NCHAR
      std::snprintf(size, sizeof size, "(%d)", static_cast<int>(length));
      break;
    case 5:  // DECIMAL
    case 8:  // MONEY
      if (low == 0xff)
        std::snprintf(size, sizeof size, "(%d)", high);
      else
        std::snprintf(size, sizeof size, "(%d,%d)", high, low);
      break;
    // The order of the bytes is reversed here: 0x0a14 has low 20 and high 10 and gives "(20,10)".
    case 13:  // VARCHAR
    case 16:  // NVARCHAR
      if (low == 0xff)
        std::snprintf(size, sizeof size, "(%d)", 255);
      else
        std::snprintf(size, sizeof size, "(%d,%d)", low, high);
      break;
    case 10:  // DATETIME
    case 14: {  // INTERVAL
      char q[48];
      int n = qualifier_to_text(code, length, q, sizeof q - 1);
      q[n > 0 ? n : 0] = '\0';
      std::snprintf(size, sizeof size, " %s", q);
      break;
    }
    default:
      break;
  }
  return s + size;
}

// Writes the column of an index part with its indent: 1, or 0 for no part.
int write_index_column(const std::vector<column_entry>& list, int part, int indent) {
  // Part 0 marks the end of an index's parts, and the caller's loop stops on this result. A
  // negative part is a descending column: -3 names column 3 with the descending mark.
  if (part == 0) return 0;
  put_blanks(indent);
  if (part > 0) {
    put_plain(column_name_of(list, part));
  } else {
    put_field(column_name_of(list, -part), 20);
    put_plain(ui_text(MSG_DESCENDING));
  }
  new_lines(1);
  return 1;
}
}  // namespace

// Column numbers count from 1 and the list is ordered by colno, so column 3 is list[2]. A number
// outside the list gives a text such as "#7".
std::string column_name_of(const std::vector<column_entry>& list, int colno) {
  if (colno >= 1 && static_cast<std::size_t>(colno) <= list.size()) return list[colno - 1].name;
  return "#" + std::to_string(colno);
}

// The query compares the owner with =, so an empty owner or the pattern % becomes the login name.
// An error empties the list and returns -1; finding no columns is not an error.
int load_column_list(const resolved_table& t, std::vector<column_entry>* out) {
  out->clear();
  std::string owner = t.owner.empty() || t.owner == "%" ? login_owner() : t.owner;
  std::string p = catalog_prefix(t.server, t.database);
  std::string text = "select colno, colname, coltype, collength from " + p +
                     "quorvane.syscolumns, " + p + "quorvane.systables where " + p +
                     "quorvane.syscolumns.tabid = " + p +
                     "quorvane.systables.tabid and tabname = ? and owner = ? order by " + p +
                     "quorvane.syscolumns.colno;";
  catalog_cursor c("pcolcur", "colcur");
  if (c.open(text, {t.table, owner}) == 0) {
    catalog_row row({0, 20, 0, 0});
    while (c.fetch(&row) == 0) {
      column_entry e;
      e.name = row.text(1);
      e.type = static_cast<uint16_t>(row.integer(2));
      e.length = static_cast<int16_t>(row.integer(3));
      out->push_back(e);
    }
  }
  c.close();
  if (show_final_status() != 0) {
    out->clear();
    return -1;
  }
  return 0;
}

int info_tables() {
  set_heading(MSG_TABLES_HEADING);
  if (start_listing() != 0) return -2;
  catalog_cursor c("itabcur", "itabcur");
  int n = 0;
  if (c.open(" select tabname from quorvane . systables where tabid >= 100 order by tabname", {},
             true) == 0) {
    catalog_row row({20});
    while (c.fetch(&row) == 0) {
      // Room is asked for once per line of four names; the first three are padded to 20 bytes and
      // the fourth ends the line.
      if (n % 4 == 0 && page_room(1) == 0 && tool_output.paging_state != 0) {
        c.close();
        return -2;
      }
      if (n % 4 == 3) {
        put_plain(row.text(0));
        new_lines(1);
      } else {
        put_field(row.text(0), 20);
      }
      ++n;
    }
  }
  c.close();
  return show_final_status();
}

int info_columns(const char* name) {
  resolved_table t;
  if (resolve_table(name, &t) != 0) return -1;
  std::vector<column_entry> list;
  if (load_column_list(t, &list) != 0) return -1;
  set_heading(MSG_COLUMNS_HEADING);
  if (start_listing() != 0) return tool_output.paging_state == -1 ? -1 : -2;
  for (const column_entry& e : list) {
    if (page_room(1) == 0 && tool_output.paging_state != 0) return -2;
    std::string name18 = cut_to_bytes(e.name, 18);
    int d = width_shift(name18);
    // Byte offsets move by d so that screen columns stay fixed: a name of 6 bytes shown in 4
    // columns has d = 2, and its type starts at byte 23, screen column 21.
    std::string line(static_cast<std::size_t>(61 + d), ' ');
    line.replace(0, name18.size(), name18);
    std::string type = type_text(e.type, e.length);
    line.replace(static_cast<std::size_t>(21 + d), type.size(), type);
    // A type text of more than 40 bytes lengthens the line, which is cut back so that the nulls
    // mark keeps its column.
    if (line.size() > static_cast<std::size_t>(61 + d)) line.resize(static_cast<std::size_t>(61 + d));
    line += cut_to_bytes(ui_text((e.type & NOT_NULL) ? MSG_NULLS_NO : MSG_NULLS_YES), 4);
    put_plain(line);
    new_lines(1);
  }
  return 0;
}

int info_indexes(const char* name) {
  resolved_table t;
  if (resolve_table(name, &t) != 0) return -1;
  // This query matches the owner with LIKE, so a given % stays a pattern.
  if (t.owner.empty()) t.owner = login_owner();
  set_heading(MSG_INDEXES_HEADING);
  int parts = session.full_server ? 16 : 8;
  std::string p = catalog_prefix(t.server, t.database);
  std::string text = "select idxtype, clustered,idxname, " + p + "quorvane.sysindexes.owner";
  for (int i = 1; i <= parts; ++i) text += ", part" + std::to_string(i);
  text += " from " + p + "quorvane.sysindexes, " + p + "quorvane.systables where " + p +
          "quorvane.systables.tabname = ? and " + p + "quorvane.systables.tabid = " + p +
          "quorvane.sysindexes.tabid and " + p + "quorvane.systables.owner like ?;";
  catalog_cursor c("cindxcur", "indxcur");
  std::vector<column_entry> list;
  int result = 0;
  if (c.open(text, {t.table, t.owner}, true) == 0) {
    catalog_row row({2, 2, 20, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    int rc = c.fetch(&row);
    // The names are loaded only once an index is found, and before the heading is written. The
    // early returns leave closing and committing to the cursor's destructor.
    if (rc == 0 && load_column_list(t, &list) != 0) return -1;
    if (rc == 0 && start_listing() != 0) return -2;
    while (rc == 0) {
      int m = 0;
      for (int i = 1; i < parts; ++i)
        if (row.integer(4 + i) != 0) ++m;
      // Asks for the whole index at once: with three parts m is 2 and the request is 4 lines,
      // counting the blank line between indexes.
      if (page_room(m + 2) == 0 && tool_output.paging_state != 0) return -2;
      std::string idx = row.text(2);
      put_field(idx, 20);
      put_blanks(width_shift(cut_to_bytes(idx, 20)));
      put_field(row.text(3), 10);
      put_field(ui_text(row.text(0) == "U" ? MSG_UNIQUE : MSG_DUPLICATES), 8);
      put_field(ui_text(row.text(1) == "C" ? MSG_YES : MSG_NO), 7);
      if (write_index_column(list, row.integer(4), 2) == 0) new_lines(1);
      // The indent is 20 + 10 + 8 + 7 + 2 = 47, the fields before the first part, so later parts
      // line up below it.
      for (int i = 1; i < parts && write_index_column(list, row.integer(4 + i), 47); ++i) {
      }
      flush_output();
      rc = c.fetch(&row);
      if (rc == 0) new_lines(1);
    }
  }
  c.close();
  if (show_final_status() != 0) result = -1;
  return result;
}
