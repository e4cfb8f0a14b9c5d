// The check constraint, column default and primary key / unique displays of
// the constraints menu.
#include <cstdio>
#include <cstring>
#include <string>

#include "messages/message_numbers.h"
#include "sqltool/info_internal.h"
#include "sqltool/sqltool.h"
#include "sqltool/statement_calls.h"

namespace {
// Shows a table's check constraints, column defaults and primary or unique keys. Each display
// resolves the table, starts the listing and queries the catalog, returning 0, -1 for an error or
// -2 when paging stops it. Checks and defaults collect their rows and close the cursor before they
// print, so no transaction of theirs stays open while the listing pages; keys print as they fetch.
// The constants are the screen columns where names end and texts begin.
constexpr int NAME_COLUMN = 19;
constexpr int CHECK_TEXT_INDENT = 19;
constexpr int DEFAULT_TEXT_INDENT = 27;

// The listing of a display and its resolved table; an empty owner is the
// login name.
int begin_display(int32_t heading, const char* name, resolved_table* t) {
  int rc = begin_table_display(heading, name, t);
  // The check and default queries compare the owner with =, where % would not act as a pattern.
  if (rc == 0 && (t->owner.empty() || t->owner == "%")) t->owner = login_owner();
  return rc;
}

// A name with a text cut into pieces of width bytes at indent (+ d), each
// piece on its own screen row, the first beside the name.
int write_wrapped_entry(const std::string& name, const std::string& text, int indent,
                        int width) {
  int d = width_shift(name);
  std::size_t at = 0;
  bool first = true;
  // An empty text still writes the name once. With width 61, a single-byte text of 150 bytes takes
  // rows of 61, 61 and 28.
  do {
    if (page_room(1) == 0 && tool_output.paging_state != 0) return -2;
    std::string piece = cut_to_bytes(text.substr(at), width);
    // A character longer than width would give an empty piece; taking one byte keeps the loop
    // moving.
    if (piece.empty() && at < text.size()) piece = text.substr(at, 1);
    if (first)
      put_field(name, indent + d);
    else
      put_blanks(indent + d);
    put_plain(piece);
    new_lines(1);
    at += piece.size();
    first = false;
  } while (at < text.size());
  return 0;
}

// What an 80-column line leaves after the indent: 61 for checks and 53 for defaults.
int screen_text_width(int indent) { return 80 - indent; }

int finish() {
  if (show_final_status() == 0) return 0;
  // Records the failure in the paging state, as begin_table_display does for a name that is not
  // resolved.
  tool_output.paging_state = -1;
  return -1;
}
}  // namespace

// The flag matters only for kinds D and S; the defaults display passes 0 and so gets message 32472
// for them. An unknown kind, such as the blank that replaces an empty one, gives an empty text.
const char* default_type_text(int kind, int flag) {
  switch (kind) {
    case 'C': return ui_text(32468);
    case 'D':
    case 'S': return ui_text(flag == 1 ? 32471 : 32472);
    case 'L': return ui_text(32466);
    case 'N': return ui_text(32469);
    case 'T': return ui_text(32470);
    case 'U': return ui_text(32467);
    default: return "";
  }
}

int info_checks(const char* name) {
  int width = screen_text_width(CHECK_TEXT_INDENT);
  if (width <= 0) return -1;
  resolved_table t;
  if (int rc = begin_display(MSG_CHECKS_HEADING, name, &t); rc != 0) return rc;
  std::string p = catalog_prefix(t.server, t.database);
  // Ordered by constraint and piece: the pieces of one text are joined in
  // the order they were stored.
  std::string text = "select constrname, checktext, " + p + "quorvane.syschecks.constrid from " +
                     p + "quorvane.sysconstraints, " + p + "quorvane.syschecks where " + p +
                     "quorvane.sysconstraints.constrid = " + p +
                     "quorvane.syschecks.constrid and " + p +
                     "quorvane.sysconstraints.constrtype = 'C' and " + p +
                     "quorvane.syschecks.type = 'T' and tabid = ? and owner = ? order by " + p +
                     "quorvane.syschecks.constrid, " + p + "quorvane.syschecks.seqno";
  struct check { std::string name, text; int32_t id; };
  std::vector<check> checks;
  catalog_cursor c("pchkcur", "chkcur");
  if (c.open(text, {std::to_string(t.tabid), t.owner}, true) == 0) {
    catalog_row row({20, 257, 0});
    while (c.fetch(&row) == 0) {
      // The query's order keeps the rows of one constraint together, so comparing with the last
      // entry is enough: ids 7, 7, 8 make two checks.
      if (!checks.empty() && checks.back().id == row.integer(2))
        checks.back().text += row.text(1);
      else
        checks.push_back({row.text(0), row.text(1), row.integer(2)});
    }
  }
  c.close();
  if (finish() != 0) return -1;
  for (const check& k : checks) {
    if (tool_output.paging_state != 0) return -2;
    if (write_wrapped_entry(k.name, k.text, CHECK_TEXT_INDENT, width) != 0) return -2;
  }
  return 0;
}

int info_defaults(const char* name) {
  int width = screen_text_width(DEFAULT_TEXT_INDENT);
  if (width <= 0) return -1;
  resolved_table t;
  if (int rc = begin_display(MSG_DEFAULTS_HEADING, name, &t); rc != 0) return rc;
  std::string p = catalog_prefix(t.server, t.database);
  std::string text = "select colname, default, type, coltype from " + p + "quorvane.syscolumns, " +
                     p + "quorvane.sysdefaults ," + p + "quorvane.systables where " + p +
                     "quorvane.syscolumns.tabid = " + p + "quorvane.sysdefaults.tabid and " + p +
                     "quorvane.syscolumns.tabid = " + p + "quorvane.systables.tabid and " + p +
                     "quorvane.syscolumns.colno = " + p +
                     "quorvane.sysdefaults.colno and tabname = ? and owner = ?";
  struct column_default { std::string name; char kind; std::string text; };
  std::vector<column_default> defaults;
  catalog_cursor c("pdefcur", "defcur");
  if (c.open(text, {t.table, t.owner}, true) == 0) {
    catalog_row row({20, 257, 2, 0});
    while (c.fetch(&row) == 0) {
      std::string kind = row.text(2), value;
      // Only a literal default has a value to show; the other kinds are shown by their type text
      // alone.
      if (kind == "L") {
        value = row.text(1);
        int code = row.integer(3) & 0x1f;
        // For types other than CHAR (0) and VARCHAR (13) everything through the first blank is
        // dropped: "abc 42" shows as "42". A value without a blank stays whole.
        if (code != 0 && code != 13) {
          std::size_t blank = value.find(' ');
          value = blank == std::string::npos ? value : value.substr(blank + 1);
        }
      }
      defaults.push_back({row.text(0), kind.empty() ? ' ' : kind[0], value});
    }
  }
  c.close();
  if (finish() != 0) return -1;
  for (const column_default& k : defaults) {
    if (tool_output.paging_state != 0) return -2;
    int d = width_shift(k.name);
    // Also taken by a literal whose text is empty, which then shows only its type text.
    if (k.text.empty()) {
      if (page_room(1) == 0 && tool_output.paging_state != 0) return -2;
      put_field(k.name, CHECK_TEXT_INDENT + d);
      put_plain(default_type_text(k.kind, 0));
      new_lines(1);
      continue;
    }
    std::string head = cut_to_bytes(k.name, 18);
    // Pads the name out to screen column 19. The type text is then cut to 27 - 19 - 1 = 7 bytes,
    // which leaves a blank before the value at column 27.
    head.resize(static_cast<std::size_t>(CHECK_TEXT_INDENT + d), ' ');
    head += cut_to_bytes(default_type_text(k.kind, 0), DEFAULT_TEXT_INDENT - CHECK_TEXT_INDENT - 1);
    if (write_wrapped_entry(head, k.text, DEFAULT_TEXT_INDENT, width) != 0) return -2;
  }
  return 0;
}

int info_keys(const char* name, char type) {
  resolved_table t;
  if (int rc = begin_display(MSG_KEYS_HEADING, name, &t); rc != 0) return rc;
  std::string p = catalog_prefix(t.server, t.database);
  int parts = session.full_server ? 16 : 8;
  std::string text = "select c.constrname";
  for (int i = 1; i <= parts; ++i) text += ", i.part" + std::to_string(i);
  // The index is the constrained table's: an index of the same name on
  // another table is not the key's.
  text += " from " + p + "quorvane.sysconstraints c, " + p +
          "quorvane.sysindexes i where c.tabid = ? and c.constrtype = ? and c.idxname = "
          "i.idxname and i.tabid = c.tabid";
  std::vector<column_entry> columns;
  // Loaded before the key cursor is opened, so a failure here leaves that cursor nothing to
  // release.
  if (load_column_list(t, &columns) != 0) return -1;
  catalog_cursor c("pkeystmt", "pkeycursor");
  if (int rc = c.open(text, {std::to_string(t.tabid), std::string(1, type)}, true); rc != 0) {
    // Closing keeps sqli_ca, so the error shown is that of the failed open.
    c.close();
    show_sql_error();
    return -1;
  }
  catalog_row row({20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  std::string last;
  while (c.fetch(&row) == 0) {
    std::string constraint = row.text(0);
    // The parts end at the first 0, which is also how a NULL part reads.
    for (int i = 1; i <= parts && row.integer(i) != 0; ++i) {
      if (page_room(1) == 0 && tool_output.paging_state != 0) return -2;
      // A negative part is a descending column; the direction is not shown here, so -3 is simply
      // column 3.
      int part = row.integer(i) < 0 ? -row.integer(i) : row.integer(i);
      std::string column = column_name_of(columns, part);
      // The name is written when the constraint changes, and again whenever the page's line count
      // is 2; other rows get blanks so that their columns line up.
      if (tool_output.page_line_count == 2 || constraint != last) {
        put_field(constraint, NAME_COLUMN + width_shift(cut_to_bytes(constraint, 18)));
        last = constraint;
      } else {
        put_blanks(NAME_COLUMN);
      }
      put_plain(column);
      new_lines(1);
      flush_output();
    }
  }
  c.close();
  // Judges the last fetch, whose status close has put back.
  return finish();
}
