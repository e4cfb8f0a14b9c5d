// The privileges, references and status displays.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "messages/message_numbers.h"
#include "sqltool/info_internal.h"
#include "sqltool/sqltool.h"
#include "sqltool/statement_calls.h"
#include "sqltool/tool_statements.h"

namespace {

// Each position in flags stands for one privilege; '-', a blank or a position past the end means
// not granted. In "su-" positions 0 and 1 are granted, 2 and 7 are not.
bool granted(const std::string& flags, std::size_t i) {
  return i < flags.size() && flags[i] != '-' && flags[i] != ' ';
}

// A table-level select or update field: granted, blank with column
// privileges, else not granted.
void put_column_level_field(const std::string& flags, std::size_t i) {
  // The table-level grant is tested first, so a '*' at position 2 blanks only a field that is not
  // granted: "s-*" shows granted for position 0 and blanks for position 1, where the column lines
  // below tell more.
  if (granted(flags, i))
    put_field(ui_text(MSG_GRANTED), 19);
  else if (flags.size() > 2 && flags[2] == '*')
    put_blanks(19);
  else
    put_field(ui_text(MSG_NOT_GRANTED), 19);
}

// A width of 0 is for the last field of a line, which needs no padding.
void put_yes_no(const std::string& flags, std::size_t i, int n) {
  const char* t = ui_text(granted(flags, i) ? MSG_YES : MSG_NO);
  if (n > 0)
    put_field(t, n);
  else
    put_plain(t);
}

// The column privilege lines of a grantee. 0, or -1 after a shown failure.
int write_column_privileges(const resolved_table& t, int32_t tabid, const std::string& grantee,
                            const std::string& flags, int mode,
                            std::vector<column_entry>* list, bool* loaded) {
  // The column list is loaded for the first grantee that needs it; info_privileges keeps it and
  // the flag for the later ones.
  if (!*loaded) {
    if (load_column_list(t, list) != 0) return -1;
    *loaded = true;
  }
  // Qualified like the table's other catalog queries: the table may be of
  // another database.
  std::string text = " select colauth , colno from " + catalog_prefix(t.server, t.database) +
                     "quorvane . syscolauth where tabid = ? and grantee = ?";
  catalog_cursor c("cprivstmt", "cprivcur");
  if (c.open(text, {std::to_string(tabid), grantee}) == 0) {
    catalog_row row({4, 0});
    while (c.fetch(&row) == 0) {
      // Stopping at a page end gives 0 here, like success; info_privileges looks at paging_state
      // after the call and returns -2.
      if (page_room(1) == 0 && tool_output.paging_state != 0) return 0;
      std::string auth = row.text(0);
      std::string col = column_name_of(*list, row.integer(1));
      if (mode == 0) {
        // The 14 blanks stand under the grantee, the two 19-wide fields under select and update.
        // With auth "s-" the column name goes into the first field only.
        put_blanks(14);
        for (std::size_t i = 0; i < 2; ++i) {
          put_field(granted(auth, i) ? col : "", 19);
        }
        new_lines(1);
      } else {
        if (granted(flags, 7)) put_blanks(14);
        if (granted(auth, 2)) {
          put_field(col, 20);
          new_lines(1);
          put_blanks(14);
        }
      }
    }
  }
  c.close();
  return show_final_status();
}
}  // namespace

// Mode 0 shows the table privileges of each grantee, another mode only the references privilege at
// position 7. A result of -2 means that paging ended the listing, -1 that a failure was shown.
int info_privileges(const char* name, int mode) {
  std::snprintf(tool_output.header_line, sizeof tool_output.header_line, "%s",
                ui_text(mode == 0 ? MSG_PRIVILEGES_HEADING : MSG_USER_REFERENCES_HEADING));
  resolved_table t;
  if (resolve_table(name, &t) != 0) return -1;
  std::string p = catalog_prefix(t.server, t.database);
  std::string text = "select grantee, tabauth, " + p + "quorvane.systabauth.tabid from " + p +
                     "quorvane.systabauth, " + p + "quorvane.systables where " + p +
                     "quorvane.systables.tabname = ? and " + p +
                     "quorvane.systables.owner like ? and " + p + "quorvane.systables.tabid = " +
                     p + "quorvane.systabauth.tabid;";
  catalog_cursor c("pprivcur", "privcur");
  // Rows are matched by name and owner pattern rather than by t.tabid, so each one brings its own
  // tabid for the column query.
  if (int rc = c.open(text, {t.table, t.owner.empty() ? "%" : t.owner}, true); rc != 0) {
    c.close();
    show_sql_error();
    return -1;
  }
  catalog_row row({10, 10, 0});
  int rc = c.fetch(&row);
  // The listing is started only once a first row is there; an empty result goes straight to
  // show_final_status.
  if (rc == 0 && start_listing() != 0) return -2;
  std::vector<column_entry> list;
  bool loaded = false;
  while (rc == 0) {
    if (page_room(2) == 0 && tool_output.paging_state != 0) return -2;
    std::string grantee = row.text(0), flags = row.text(1);
    int32_t tabid = row.integer(2);
    put_field(grantee, 14);
    if (mode == 0) {
      put_column_level_field(flags, 0);
      put_column_level_field(flags, 1);
      put_yes_no(flags, 3, 8);
      put_yes_no(flags, 4, 8);
      put_yes_no(flags, 5, 7);
      put_yes_no(flags, 6, 0);
      new_lines(1);
    } else if (granted(flags, 7)) {
      put_field(ui_text(MSG_GRANTED), 19);
      new_lines(1);
    } else if (!(flags.size() > 2 && flags[2] == '*')) {
      put_field(ui_text(MSG_NOT_GRANTED), 19);
      new_lines(1);
    }
    // In mode 1 a '*' without a grant at position 7 has written only the grantee so far: the line
    // is still open, and the first column name goes on it.
    if (flags.size() > 2 && flags[2] == '*' &&
        write_column_privileges(t, tabid, grantee, flags, mode, &list, &loaded) != 0)
      return -1;
    flush_output();
    if (tool_output.paging_state != 0) return -2;
    rc = c.fetch(&row);
    // The line between two grantees goes out only when another row was fetched, so none trails the
    // last one.
    if (rc == 0) new_lines(1);
  }
  c.close();
  return show_final_status();
}

int info_status(const char* name) {
  resolved_table t;
  if (resolve_table(name, &t) != 0) return -1;
  // The status query compares the owner with =, not LIKE, so "%" must give way to a real owner.
  std::string owner = t.owner.empty() || t.owner == "%" ? login_owner() : t.owner;
  owner = cut_to_bytes(owner, 8);
  // The row count of the resolved table.
  std::string reference;
  if (make_table_reference((catalog_prefix(t.server, t.database) + owner + "." + t.table).c_str(),
                           &reference) != 0) {
    show_syntax_error();
    return -1;
  }
  std::string count;
  {
    catalog_cursor c("uobj", "tuobj");
    catalog_row row({12});
    if (c.open("select count(*) from " + reference, {}) != 0 || c.fetch(&row) != 0) {
      c.close();
      show_sql_error();
      return -1;
    }
    count = row.text(0);
  }
  std::string p = catalog_prefix(t.server, t.database);
  bool full = session.full_server != 0;
  std::string text = full ? "select owner, rowsize,  ncols, created, tabtype from " + p +
                                "quorvane.systables where tabname = ? and owner = ?;"
                          : "select owner, rowsize, ncols, created, audpath, tabtype from " + p +
                                "quorvane.systables where tabname = ? and owner = ?;";
  catalog_cursor c(full ? "ctstatcur" : "cstatcur", full ? "tstatcur" : "statcur");
  catalog_row full_row({10, 7, 7, 30, 2});
  catalog_row file_row({10, 7, 7, 30, 64, 2});
  // The full server's query leaves out audpath, so tabtype is column 4 there and column 5
  // otherwise. The select list, the row layout, the index of type and the audit line must change
  // together.
  catalog_row& row = full ? full_row : file_row;
  int rc = c.open(text, {t.table, owner});
  if (rc == 0) rc = c.fetch(&row);
  c.close();
  if (rc == SQLI_NOTFOUND) {
    show_error(MSG_TABLE_NOT_FOUND);
    return -1;
  }
  if (rc != 0) {
    show_sql_error();
    return -1;
  }
  auto item = [](int32_t label, const std::string& value) {
    put_field(ui_text(label), 20);
    put_plain(value);
    new_lines(1);
  };
  new_lines(1);
  std::string type = row.text(full ? 4 : 5);
  item(MSG_TABLE_NAME, t.table);
  item(MSG_OWNER, row.text(0));
  item(MSG_ROW_SIZE, row.text(1));
  // A view gets a blank row count. The count has already run by then, as the type is known only
  // from the second query.
  item(MSG_ROW_COUNT, type == "V" ? "" : count);
  item(MSG_COLUMN_COUNT, row.text(2));
  item(MSG_CREATED, row.text(3));
  if (!full) item(MSG_AUDIT_PATH, row.text(4));
  return 0;
}
