// Statement generation: the clauses CREATE and ALTER share, CREATE TABLE and
// CREATE INDEX, and the entry point with its progress line.
#include <cctype>
#include <cstdio>
#include <cstring>

#include "oslib/oslib.h"
#include "platform/platform.h"
#include "schemaedit/kord_generate.h"
#include "schemaedit/kord_model.h"
#include "schemaedit/kord_screen.h"
#include "schemaedit/kord_sql.h"
#include "sqltool/sqltool.h"
#include "schemaedit/kord_testing.h"
#include "values/dates.h"
#include "values/sql_types.h"

// Builds SQL text from the lists of columns and constraints and from kord_options, then runs it.
// kord_generate numbers the columns and picks the path: alter or rename for a table that has an
// id, create_path for a new one. create_path runs CREATE TABLE first, because index names are made
// from the table id that kord_build_create looks up afterwards. The clause functions append to a
// string owned by the caller, and some of them clear options they have written, so their order
// matters.
int64_t kord_serial_start = -1;
int32_t kord_alter_needed_flag = 0;
int32_t kord_fragment_clause_flag = 0;

namespace {

// A directory path between double quotes: each of its quotes doubled.
std::string quotes_doubled(const char* text) {
  std::string out;
  for (const char* p = text; *p; ++p) {
    if (*p == '"') out += '"';
    out += *p;
  }
  return out;
}

// SQL keywords of the default kinds other than a literal.
const char* default_keyword(char kind) {
  switch (kind) {
    case 'U': return "USER";
    case 'C': return "CURRENT";
    case 'N': return "NULL";
    case 'T': return "TODAY";
    default: return "DBSERVERNAME";  // 'D' and 'S'
  }
}

std::string qualifier_text(const kord_column* c) {
  char text[64];
  int n = qualifier_to_text(c->type, c->length, text, sizeof text);
  // A zero or negative result gives an empty string; cast directly, a negative count would become
  // a huge size.
  return std::string(text, static_cast<size_t>(n > 0 ? n : 0));
}

const kord_column* column_of(const kord_list_node* node) {
  return static_cast<const kord_column*>(node->payload);
}

std::string number(int64_t n) { return std::to_string(n); }

// Column names of a key or reference group, separated by ",".
template <typename Row, typename Name>
std::string group_names(const kord_list_node* head, Name name) {
  std::string out;
  for (const kord_list_node* n = head; n; n = n->next) {
    auto* row = static_cast<const Row*>(n->payload);
    // The rows of a group stand next to each other, so the first row with another head ends the
    // list. The head itself is taken without a test.
    if (n != head && row->group_head != head) break;
    if (n != head) out += ",";
    out += kord_identifier(name(row));
  }
  return out;
}

}  // namespace

namespace {
void (*show_progress)(const char* text) = kord_progress_message;
}  // namespace

void kord_show_progress(const char* text) { show_progress(text); }
// Passing null puts kord_progress_message back.
void kord_test_set_show_progress(void (*fn)(const char* text)) {
  show_progress = fn ? fn : kord_progress_message;
}
// kord_build_create looks up the new table's id through this pointer, so the lookup can be
// exchanged without touching that function.
int32_t (*kord_tabid_lookup)(const char* name, int32_t* tabid) = kord_find_tabid;

// "year to second" as "Year to Second": first and third word capitalised.
std::string kord_display_qualifier(const kord_column* c) {
  std::string q = qualifier_text(c);
  int word = 0;
  for (size_t i = 0; i < q.size(); ++i) {
    // A word starts at index 0 or at a non-blank after a blank. In "year to second" the starts are
    // 0, 5 and 8; words one and three are changed, and "to" stays as it is.
    if (i == 0 || (q[i - 1] == ' ' && q[i] != ' ')) {
      ++word;
      if (word == 1 || word == 3) q[i] = static_cast<char>(std::toupper(q[i]));
    }
  }
  return q;
}

// Names go out unchanged unless DELIMIDENT is set in the environment. Then they are put in double
// quotes with inner quotes doubled: a"b becomes "a""b".
std::string kord_identifier(const char* name) {
  if (!qvn_getenv("DELIMIDENT")) return name;
  std::string out = "\"";
  for (const char* p = name; *p; ++p) {
    if (*p == '"') out += '"';
    out += *p;
  }
  return out + "\"";
}

int32_t kord_run(const std::string& text) {
  if (int32_t rc = kord_sql_start(text.c_str())) return rc;
  if (kord_executor(kord_sql.text) == 0) return 0;
  int32_t status = kord_sql_status();
  // The executor has failed here, so a status of 0 is turned into -1; otherwise callers would take
  // the failure for success.
  return status != 0 ? status : -1;
}

// Appends the default clause; default_text matters for kind 'L' alone. Character and date literals
// are quoted, so say "hi" is written as "say ""hi""". Datetime and interval literals go in
// parentheses with their qualifier behind, and other types take the text as it stands.
void kord_default_sql(std::string& out, const kord_column* c) {
  out += " default ";
  if (c->default_kind != 'L') {
    out += default_keyword(c->default_kind);
    if (c->default_kind == 'C') out += " " + kord_display_qualifier(c);
    return;
  }
  if (!c->default_text) return;
  switch (c->type) {
    case KORD_CHAR: case KORD_DATE: case KORD_VARCHAR: case KORD_NCHAR: case KORD_NVARCHAR:
      out += '"';
      for (const char* p = c->default_text; *p; ++p) {
        if (*p == '"') out += '"';
        out += *p;
      }
      out += '"';
      return;
    case KORD_DATETIME:
    case KORD_INTERVAL:
      out += c->type == KORD_DATETIME ? "DATETIME (" : "INTERVAL (";
      out += c->default_text;
      out += ") " + kord_display_qualifier(c);
      return;
    default: out += c->default_text; return;
  }
}

void kord_column_sql(std::string& out, const kord_list_node* node, bool catalog_name) {
  const kord_column* c = column_of(node);
  // With catalog_name the name comes from the counterpart node, if there is one, while type,
  // length, default and nulls still come from node. A renamed column can so be written under the
  // name its counterpart holds.
  const kord_column* named = catalog_name && node->counterpart ? column_of(node->counterpart) : c;
  out += kord_identifier(named->name);
  out += " ";
  out += sqltype_name(c->type);
  switch (c->type) {
    case KORD_CHAR:
    case KORD_NCHAR: out += "(" + number(c->length) + ")"; break;
    case KORD_DECIMAL: case KORD_MONEY: case KORD_VARCHAR: case KORD_NVARCHAR:
      // A negative length leaves out the parentheses. Length 8 with scale 2 gives (8,2); a scale
      // of -1 means no scale and gives (8).
      if (c->length >= 0) {
        out += "(" + number(c->length);
        out += c->scale == -1 ? ")" : "," + number(c->scale) + ")";
      }
      break;
    // A start value of 0 or less, such as the initial -1, is written as 1.
    case KORD_SERIAL: out += "(" + number(kord_serial_start > 0 ? kord_serial_start : 1) + ")"; break;
    case KORD_DATETIME:
    case KORD_INTERVAL: out += " " + qualifier_text(c); break;
    case KORD_BYTE:
    case KORD_TEXT:
      if (c->blob_space[0]) out += std::string(" IN ") + c->blob_space;
      break;
    default: break;
  }
  // A blank kind marks a column without a default.
  if (c->default_kind != ' ') kord_default_sql(out, c);
  if (c->nulls == 'n') out += " not null";
}

// Appends the fragmentation clause. Action 4 takes its rows from the two init lists and writes
// init before the clause; strategy 1 is round robin and strategy 2 is by expression. With another
// strategy or an empty list nothing is written and add_rowids stays set.
void kord_fragment_by_sql(std::string& out) {
  kord_table_options& o = kord_options;
  bool init = o.fragment_action == 4;
  auto rowids = [&] {
    if (init) {
      out += " init ";
      kord_fragment_clause_flag = 1;
      if (o.add_rowids) out += "with rowids";
    } else if (o.add_rowids) {
      out += " with rowids ";
    }
    // The request for rowids is used up here, so that kord_storage_sql does not write it a second
    // time as " add rowids ".
    o.add_rowids = 0;
  };
  if (o.strategy == 1) {
    const kord_list_node* first = kord_screens[init ? KORD_INIT_RR : KORD_RR_FRAGMENTS].first;
    if (!first) return;
    rowids();
    out += " fragment by round robin in ";
    for (const kord_list_node* n = first; n; n = n->next) {
      if (n != first) out += ", ";
      out += kord_identifier(static_cast<const kord_rr_fragment*>(n->payload)->dbspace);
    }
  } else if (o.strategy == 2) {
    const kord_list_node* first = kord_screens[init ? KORD_INIT_EXPR : KORD_EXPR_FRAGMENTS].first;
    if (!first) return;
    rowids();
    out += " fragment by expression ";
    for (const kord_list_node* n = first; n; n = n->next) {
      auto* f = static_cast<const kord_expr_fragment*>(n->payload);
      if (n != first) out += ", ";
      out += std::string(f->expression ? f->expression : "") + " in " + kord_identifier(f->dbspace);
    }
  }
}

// Has two forms. The create form strings the options together with blanks and leaves appended
// alone. The other form writes a comma list: appended tells whether an item is already in the
// statement and is set once one is added, so it must be carried from call to call.
void kord_storage_sql(std::string& out, bool create_form, bool* appended) {
  kord_table_options& o = kord_options;
  if (create_form) {
    if (o.dbspace[0])
      out += kord_full_server ? " in " + kord_identifier(o.dbspace) + " "
                              : " in \"" + quotes_doubled(o.dbspace) + "\" ";
    kord_fragment_by_sql(out);
    // In these options -1 means not set. For lock_mode 0 is row, and other values are page.
    if (o.extent_size != -1) out += " extent size " + number(o.extent_size) + " ";
    if (o.next_size != -1) out += " next size " + number(o.next_size) + " ";
    if (o.lock_mode != -1) out += std::string(" lock mode ") + (o.lock_mode ? "page" : "row") + " ";
    return;
  }
  auto item = [&](const std::string& text) {
    if (*appended) out += ",";
    out += text;
    *appended = true;
  };
  if (o.next_size != -1) item(" modify next size " + number(o.next_size) + " ");
  if (o.lock_mode != -1) item(std::string(" lock mode (") + (o.lock_mode ? "page" : "row") + ") ");
  if (o.add_rowids) item(" add rowids ");
  if (o.drop_rowids) item(" drop rowids ");
  // Cleared once written, so a later statement does not repeat them.
  o.add_rowids = o.drop_rowids = 0;
}

void kord_key_clauses(std::string& out, int32_t kind) {
  bool first_group = true;
  for (const kord_list_node* n = kord_screens[kind].first; n; n = n->next) {
    auto* row = static_cast<const kord_key_part*>(n->payload);
    // A row opens a clause if it is its own group head; the first row of the list does so in any
    // case. Later rows of a group are skipped here because group_names has already collected them.
    if (n->prev && row->group_head != n) continue;
    out += first_group ? "," : ", ";
    first_group = false;
    out += kind == KORD_UNIQUE ? " unique (" : " primary key (";
    out += group_names<kord_key_part>(
        n, [](const kord_key_part* r) { return column_of(r->column)->name; });
    out += ")";
    if (row->named) out += " constraint " + kord_identifier(row->name);
  }
}

// The comma is written before the list is looked at, so call this only when there are check rows,
// as kord_build_create does.
void kord_check_clauses(std::string& out) {
  out += ",";
  for (const kord_list_node* n = kord_screens[KORD_CHECKS].first; n; n = n->next) {
    auto* c = static_cast<const kord_check*>(n->payload);
    if (n->prev) out += ", ";
    out += std::string(" check ( ") + (c->text ? c->text : "") + ")";
    if (c->named) out += " constraint " + kord_identifier(c->name);
  }
}

// Both column lists are gathered over the same rows in the same order, which keeps each column
// beside the one it refers to. Table, cascade and name are read from the head row alone, so a
// change to them in a later row of the group has no effect.
void kord_reference_clauses(std::string& out) {
  bool first_group = true;
  for (const kord_list_node* n = kord_screens[KORD_REFERENCES].first; n; n = n->next) {
    auto* row = static_cast<const kord_reference_part*>(n->payload);
    if (n->prev && row->group_head != n) continue;
    out += first_group ? "," : ", ";
    first_group = false;
    out += " foreign key (";
    out += group_names<kord_reference_part>(
        n, [](const kord_reference_part* r) { return column_of(r->column)->name; });
    out += ") references " + kord_table_reference(row->ref_table) + " (";
    out += group_names<kord_reference_part>(
        n, [](const kord_reference_part* r) { return r->ref_column; });
    out += ")";
    if (row->cascade) out += " ON DELETE CASCADE";
    if (row->named) out += " constraint " + kord_identifier(row->name);
  }
}

int32_t kord_build_create() {
  std::string sql = "create table " + kord_table_reference(kord_options.name) + "(";
  for (const kord_list_node* n = kord_screens[KORD_COLUMNS].first; n; n = n->next) {
    if (n->prev) sql += ",";
    kord_column_sql(sql, n, false);
  }
  // Each of these clauses brings its own leading comma, so they can follow the columns or one
  // another in any combination.
  if (kord_screens[KORD_UNIQUE].first) kord_key_clauses(sql, KORD_UNIQUE);
  if (kord_screens[KORD_CHECKS].first) kord_check_clauses(sql);
  if (kord_screens[KORD_PRIMARY].first) kord_key_clauses(sql, KORD_PRIMARY);
  if (kord_screens[KORD_REFERENCES].first) kord_reference_clauses(sql);
  sql += ")";
  bool appended = false;
  kord_storage_sql(sql, true, &appended);
  if (int32_t status = kord_run(sql)) return kord_sql_failure(status);
  // Stays -1 if the lookup succeeds without finding the table, which is then reported as -206. The
  // id is stored in kord_options only when it is known.
  int32_t tabid = -1;
  if (int32_t rc = kord_tabid_lookup(kord_options.name, &tabid)) return rc;
  if (tabid == -1) return kord_show_error(-206, kord_options.name, nullptr);
  kord_options.tabid = tabid;
  return 0;
}

// Needs the table id and the column number to be set: table 105 and column 3 give qv105_3.
// Whatever index_name held before is overwritten.
void kord_index_name(kord_column* c) {
  std::snprintf(c->index_name, sizeof c->index_name, "qv%d_%d", kord_options.tabid, c->number);
}

int32_t kord_index_status(kord_column* c) {
  kord_index_name(c);
  std::string sql = std::string("create ") + (c->index_kind == 'U' ? "unique" : "") + " index " +
                    kord_identifier(c->index_name) + " on " +
                    kord_table_reference(kord_options.name) + "(" + kord_identifier(c->name) + ")";
  if (c->fill_factor > 0) sql += " fillfactor " + number(c->fill_factor);
  return kord_run(sql);
}

// Reports a failure itself and returns -1, so callers need no message of their own. Status -371
// has a message that names the column alone; others also show the status number.
int32_t kord_create_index(kord_column* c) {
  int32_t status = kord_index_status(c);
  if (status == 0) return 0;
  // The generated name is another index's: the column keeps its marker, so
  // that a restore does not drop that index.
  if (status == -316) std::strcpy(c->index_name, "y");
  if (status == -371) kord_show_error(-47064, c->name, nullptr);
  else kord_show_error(-47065, c->name, number(status).c_str());
  return -1;
}

namespace {

int32_t create_path() {
  if (int32_t rc = kord_build_create()) return rc;
  for (kord_list_node* n = kord_screens[KORD_COLUMNS].first; n; n = n->next) {
    auto* c = static_cast<kord_column*>(n->payload);
    // A non-empty index_name is the request for an index, and the call replaces it with the
    // generated name. The first failure ends the loop, but the table exists by then and its id is
    // stored, so a further run takes the path for existing tables.
    if (c->index_name[0] && kord_create_index(c) != 0) return -1;
  }
  return 0;
}

}  // namespace

int32_t kord_generate() {
  if (!kord_screens[KORD_COLUMNS].first) {
    show_message(kord_message(47085).c_str(), 1);
    return -1;
  }
  bool existing = kord_options.tabid != -1;
  kord_alter_needed_flag = 0;
  if (existing) kord_alter_needed_flag = kord_alter_needed() ? 1 : 0;
  int64_t started = pw_clock()->now_s();
  kord_show_progress(kord_message(existing ? 47074 : 47071).c_str());
  show_message("", 1);
  int16_t next = 1;
  // Numbers follow the list order from 1. This must come before the paths below, since
  // kord_index_name uses them.
  for (kord_list_node* n = kord_screens[KORD_COLUMNS].first; n; n = n->next)
    static_cast<kord_column*>(n->payload)->number = next++;
  int32_t rc;
  if (kord_alter_needed_flag) rc = kord_build_alter();
  else if (existing) rc = kord_rename_path();
  else rc = create_path();
  int64_t passed = pw_clock()->now_s() - started;
  // Keeps the progress line up for about two seconds: after 0 whole seconds it waits 2000 ms,
  // after 1 it waits 1000 ms, and from 2 on not at all.
  if (passed < 2) pw_clock()->sleep_ms((2 - passed) * 1000);
  return rc;
}
