// Storage: the fragments of a table, the dbspaces and blobspaces of the
// monitoring database, the dbspace of the current database, and the
// catalog's locale rows.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "messages/message_numbers.h"
#include "sqltool/info_internal.h"
#include "sqltool/sqltool.h"
#include "sqltool/statement_calls.h"

namespace {
// Both constants are bits of the flags column of sysdbstab, so they are tested with & and other
// bits in the same value do not matter.
constexpr int FLAG_BLOBSPACE = 0x10;
constexpr int FLAG_MIRRORED = 0x2;

// A failed monitoring query: -32409 when the database cannot be reached.
int show_monitor_failure() {
  if (sqli_ca.code == MSG_NO_DATABASE || sqli_ca.code == MSG_DATABASE_NOT_FOUND)
    show_error(MSG_MONITOR_UNREACHABLE);
  else
    show_sql_error();
  return -1;
}

// Prints a text without a heading, again from the top on a restart.
int print_plain_text(const std::string& text) {
  tool_output.page_length = 24 - 6;
  tool_output.side_by_side = 1;
  tool_output.without_headings = 1;
  tool_output.header_line[0] = '\0';
  // Starting at 1 makes the first pass run. Each pass clears the state before it prints, so a 1
  // found afterwards was set during the printing and asks for the text again from the top.
  tool_output.paging_state = 1;
  while (tool_output.paging_state == 1) {
    reset_page();
    tool_output.paging_state = 0;
    int column = 0;
    put_wrapped_text(text.c_str(), &column);
    put_wrapped_text(nullptr, &column);
  }
  tool_output.without_headings = 0;
  // A listing stopped by state -1 returns -2, which keeps it apart from the -1 that the callers
  // return for a failed query.
  return tool_output.paging_state == -1 ? -2 : 0;
}

char upper_first(int32_t number) {
  const char* t = ui_text(number);
  // toupper() is undefined for a negative char, so the byte goes through unsigned char first.
  return static_cast<char>(std::toupper(static_cast<unsigned char>(t[0])));
}
}  // namespace

// Gives the local time of day for a moment of today and a month/day/year date for any other. Both
// forms take eight characters, the width of the %8s column in info_dbspace(). For 2005, tm_year is
// 105 and (105 + 1900) % 100 prints as 05.
std::string stamp_text(int64_t seconds) {
  std::time_t when = static_cast<std::time_t>(seconds), now = std::time(nullptr);
  std::tm a{}, b{};
  localtime_r(&when, &a);
  localtime_r(&now, &b);
  char text[32];
  // The year is compared too, since the day number alone would take the same day of another year
  // for today.
  if (a.tm_year == b.tm_year && a.tm_yday == b.tm_yday)
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", a.tm_hour, a.tm_min, a.tm_sec);
  else
    std::snprintf(text, sizeof text, "%02d/%02d/%02d", a.tm_mon + 1, a.tm_mday,
                  (a.tm_year + 1900) % 100);
  return text;
}

// Replaces the content of names with one kind of space, sorted by name: a nonzero flag selects the
// dbspaces, zero the blobspaces. Returns -1 after showing the error when the first query fails.
int list_dbspaces(std::vector<std::string>* names, int flag) {
  names->clear();
  char count[16];
  // The count itself is not read. The query has to succeed before the cursor is opened, and its
  // failure is what gets reported.
  if (tool_sql.execute_into(" select count ( * ) from dadevuvuz : quorvane . sysdbstab where 1 = 1",
                            count, sizeof count) != 0)
    return show_monitor_failure();
  catalog_cursor c("dbsstmt", "dbscursor");
  if (c.open(" select name , flags from dadevuvuz : quorvane . sysdbstab order by name", {}) ==
      0) {
    // A width gives a text column and 0 a column read with integer(), in the order of the select
    // list.
    catalog_row row({20, 0});
    while (c.fetch(&row) == 0) {
      bool blobspace = (row.integer(1) & FLAG_BLOBSPACE) != 0;
      // The test keeps rows whose two sides differ. With flag 0, a row with flags 0x10 gives false
      // != true and is kept; with flag 1 it gives true != true and is skipped.
      if ((flag != 0) != blobspace) names->push_back(cut_to_bytes(row.text(0), 18));
    }
  }
  c.close();
  return 0;
}

// Finds the dbspace in two queries: the database's partnum holds the dbspace number, and that
// number leads to the name. *out is written only on success.
int database_dbspace_name(const std::string& database, std::string* out) {
  catalog_cursor c("dbpart", "dbpartcur");
  catalog_row part({0});
  if (c.open(" select partnum from dadevuvuz : quorvane . sysdatabases where name like ?",
             {database}) != 0 ||
      c.fetch(&part) != 0) {
    c.close();
    return show_monitor_failure();
  }
  c.close();
  // The dbspace number is the top 12 bits of partnum: 0x00300012 >> 20 is 3. Without the unsigned
  // cast, a partnum with its top bit set would shift to a negative number.
  uint32_t dbsnum = static_cast<uint32_t>(part.integer(0)) >> 20;
  catalog_cursor n("dbsname", "dbsnamecur");
  catalog_row name({20});
  if (n.open(" select name from dadevuvuz : quorvane . sysdbstab where dbsnum = ?",
             {std::to_string(dbsnum)}) != 0 ||
      n.fetch(&name) != 0) {
    n.close();
    return show_monitor_failure();
  }
  *out = name.text(0);
  return 0;
}

int info_dbspace() {
  std::string dbspace;
  if (database_dbspace_name(session.current_database, &dbspace) != 0) return -1;
  int notice = show_working_notice();
  catalog_cursor c("dbsinfo", "dbsinfocur");
  // The columns are name, dbsnum, flags, nchunks, created and owner; the printed line takes them
  // by index in another order, so a change to the select list must change the indexes below.
  catalog_row row({20, 0, 0, 0, 0, 10});
  if (c.open(" select name , dbsnum , flags , nchunks , created , owner from dadevuvuz : "
             "quorvane . sysdbstab where name like ?",
             {dbspace}) != 0 ||
      c.fetch(&row) != 0) {
    c.close();
    return show_monitor_failure();
  }
  c.close();
  char line[160];
  std::snprintf(
      line, sizeof line, "%5d    %-19s      %5d    %8s    %c\n",
      static_cast<int16_t>(row.integer(1)), cut_to_bytes(row.text(0), 18).c_str(),
      static_cast<int16_t>(row.integer(3)), stamp_text(row.integer(4)).c_str(),
      (row.integer(2) & FLAG_MIRRORED) ? upper_first(MSG_NULLS_YES) : upper_first(MSG_NULLS_NO));
  std::string text = std::string(ui_text(MSG_DBSPACE_HEADING)) + "\n" +
                     ui_text(MSG_DBSPACE_COLUMNS) + "\n\n" + line;
  int result = print_plain_text(text);
  if (notice) clear_message_lines();
  return result;
}

// Returns -1 without showing a message, because info_catalog_rows() prints its own text for a
// missing row.
int catalog_row_text(int32_t tabid, std::string* out) {
  catalog_cursor c("ctext", "ctextcur");
  const char* text = session.full_server
                         ? " select site , dbname from quorvane . systables where tabid = ?"
                         : " select dirpath from quorvane . systables where tabid = ?";
  catalog_row full_row({20, 20});
  catalog_row file_row({65});
  // The row layout must match the query chosen above, so both depend on the same
  // session.full_server.
  catalog_row& row = session.full_server ? full_row : file_row;
  if (c.open(text, {std::to_string(tabid)}) != 0 || c.fetch(&row) != 0) return -1;
  if (session.full_server) {
    std::string site = cut_to_bytes(row.text(0), 18);
    // Padding makes the second part start at byte 18: "abc" and "def" join as "abc", 15 blanks and
    // "def". Trailing blanks are then dropped, so two blank columns give an empty text.
    site.resize(18, ' ');
    std::string joined = site + cut_to_bytes(row.text(1), 18);
    while (!joined.empty() && joined.back() == ' ') joined.pop_back();
    *out = joined;
  } else {
    *out = row.text(0);
  }
  return 0;
}

int info_catalog_rows() {
  int notice = show_working_notice();
  std::string collation, classes, text;
  // Row 90 holds the collation and row 91 the character classes. A row that cannot be read and a
  // row that is empty lead to different texts; the locale is printed only when both have content.
  if (catalog_row_text(90, &collation) != 0 || catalog_row_text(91, &classes) != 0) {
    text = std::string(ui_text(MSG_CATALOG_TEXT_MISSING)) + "\n";
  } else if (!collation.empty() && !classes.empty()) {
    text = std::string(ui_text(MSG_LOCALE)) + "\n   " + collation + " " + ui_text(MSG_COLLATION) +
           "\n   " + classes + " " + ui_text(MSG_CHARACTER_CLASSES) + "\n\n\n";
  } else {
    text = std::string("   ") + ui_text(MSG_NO_DBSPACE_TEXT) + "\n\n\n";
  }
  int result = print_plain_text(text);
  if (notice) clear_message_lines();
  return result;
}

// Returns 0 when all fragments were printed, -1 on an error and -2 when the output was stopped.
int info_fragments(const char* name) {
  resolved_table t;
  if (resolve_table(name, &t) != 0) {
    tool_output.paging_state = -1;
    return -1;
  }
  std::snprintf(tool_output.header_line, sizeof tool_output.header_line, "%s",
                ui_text(MSG_FRAGMENTS_HEADING));
  std::string p = catalog_prefix(t.server, t.database);
  struct fragment { std::string name, dbspace, expression; char type, strategy; };
  // All rows are collected first and the cursor's block ends before the listing starts, so no
  // cursor stays open while the pages are shown.
  std::vector<fragment> fragments;
  {
    catalog_cursor c("pfragcur", "fragcur");
    std::string text = "select indexname, dbspace, fragtype, exprtext, strategy from " + p +
                       "quorvane.sysfragments where tabid = ? order by indexname, dbspace";
    if (c.open(text, {std::to_string(t.tabid)}, true) == 0) {
      catalog_row row({20, 20, 2, TEXT_COLUMN, 2});
      while (c.fetch(&row) == 0) {
        std::string index = row.text(0), type = row.text(2), strategy = row.text(4);
        std::string expression = row.text(3);
        while (!expression.empty() && expression.back() == ' ') expression.pop_back();
        // A row without an index name is listed under the table's name. An empty type or strategy
        // becomes a blank, as [0] of an empty string would put a NUL into the line.
        fragments.push_back({cut_to_bytes(index.empty() ? t.table : index, 18),
                             cut_to_bytes(row.text(1), 18), expression,
                             type.empty() ? ' ' : type[0], strategy.empty() ? ' ' : strategy[0]});
      }
    }
    c.close();
    // The fetch loop ends alike on the last row and on an error, and a failed open skips it, so
    // only the code tells an empty result from a failure.
    if (sqli_ca.code != 0 && sqli_ca.code != SQLI_NOTFOUND) {
      show_sql_error();
      tool_output.paging_state = -1;
      return -1;
    }
  }
  if (start_listing() != 0) return tool_output.paging_state == -1 ? -1 : -2;
  for (const fragment& f : fragments) {
    // A nonzero state left by the fragment before ends the listing.
    if (tool_output.paging_state != 0) return -2;
    char head[64];
    std::snprintf(head, sizeof head, "%-18s %-18s %-4c", f.name.c_str(), f.dbspace.c_str(),
                  f.type);
    std::string line = head;
    // Only strategy 'E' shows its expression. It is joined to the line outside head, whose 64
    // bytes hold just the fixed columns.
    if (f.strategy == 'E') line += " " + f.expression;
    int column = 0;
    if (put_wrapped_text(line.c_str(), &column) != 0) return -2;
    put_wrapped_text(nullptr, &column);
  }
  return 0;
}
