// Catalog rows and cursors of the information displays, the checks of names
// spliced into their queries, and the writers they share.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "sqltool/info_internal.h"
#include "sqltool/sqltool.h"
#include "sqltool/statement_calls.h"
#include "values/client_chars.h"
#include "values/identifiers.h"

// Fetches catalog rows into owned buffers, drives their cursors, and supplies the name checks and
// screen writers the displays share. A row takes one width per column: TEXT_COLUMN binds a memory
// locator, a positive width a string, other values a 32-bit integer. The bound values point into
// vectors sized once here, so these must not grow later. A display opens a cursor, fetches until
// the result is non-zero, closes it and then reads the status, which close preserves.
catalog_row::catalog_row(std::initializer_list<int> widths)
    : values_(widths.size()), indicators_(widths.size(), 0), texts_(widths.size()),
      integers_(widths.size(), 0), locators_(widths.size()) {
  std::size_t i = 0;
  for (int w : widths) {
    sqli_value& v = values_[i];
    if (w == TEXT_COLUMN) {
      blob_locator& loc = locators_[i];
      std::memset(&loc, 0, sizeof loc);
      loc.kind = BLOB_LOC_MEMORY;
      loc.buffer_size = -1;
      loc.column_type = 12;
      loc.file_handle = -1;
      v.type = SQLI_H_LOCATOR;
      v.length = sizeof(blob_locator);
      v.data = &loc;
    } else if (w > 0) {
      texts_[i].assign(static_cast<std::size_t>(w), '\0');
      v.type = SQLI_H_STRING;
      v.length = static_cast<int16_t>(w);
      v.data = texts_[i].data();
    } else {
      v.type = SQLI_H_LONG;
      v.length = sizeof(int32_t);
      v.data = &integers_[i];
    }
    v.indicator = &indicators_[i];
    ++i;
  }
}

catalog_row::~catalog_row() { release_texts(); }

// Frees a locator's buffer only when its allocated flag is set, then restores the empty state. It
// runs before each fetch, so a long text must be copied out through text() first.
void catalog_row::release_texts() {
  for (std::size_t i = 0; i < values_.size(); ++i) {
    if (values_[i].type != SQLI_H_LOCATOR) continue;
    blob_locator& loc = locators_[i];
    if (loc.allocated & BLOB_ALLOCATED) std::free(loc.buffer);
    loc.buffer = loc.position = nullptr;
    loc.allocated = 0;
    loc.buffer_size = -1;
    loc.size = 0;
  }
}

int catalog_row::fetch(const char* cursor) {
  release_texts();
  sqli_descriptor into{};
  into.count = static_cast<int16_t>(values_.size());
  into.values = values_.data();
  // Cleared so that a column the fetch leaves unwritten reads as empty or 0, not as the previous
  // row's value.
  for (auto& t : texts_)
    if (!t.empty()) t[0] = '\0';
  for (auto& n : integers_) n = 0;
  return tool_sql.fetch(cursor, &into);
}

// NULL gives an empty string. A string column loses its trailing blanks, so "tab  " reads as
// "tab"; a locator's text keeps them and is measured by its size, not by a NUL.
std::string catalog_row::text(int i) const {
  if (values_[i].type == SQLI_H_LOCATOR) {
    const blob_locator& loc = locators_[i];
    if (loc.indicator < 0 || !loc.buffer || loc.size <= 0) return "";
    return std::string(loc.buffer, static_cast<std::size_t>(loc.size));
  }
  if (indicators_[i] < 0 || texts_[i].empty()) return "";
  std::string s(texts_[i].data());
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

int32_t catalog_row::integer(int i) const { return indicators_[i] < 0 ? 0 : integers_[i]; }

catalog_cursor::catalog_cursor(const char* statement, const char* cursor)
    : statement_(statement), cursor_(cursor) {}

catalog_cursor::~catalog_cursor() { close(); }

int catalog_cursor::open(const std::string& text, std::initializer_list<std::string> values,
                         bool begin_work) {
  if (int rc = tool_sql.prepare(statement_, text.c_str()); rc != 0) return rc;
  if (int rc = tool_sql.declare(cursor_, statement_); rc != 0) return rc;
  // From here close() has something to release, even if the open below fails.
  declared_ = true;
  if (begin_work) {
    // A database without a log refuses BEGIN WORK: no failure of the display.
    begun_ = tool_sql.begin_work() == 0;
    sqli_ca.code = 0;
  }
  std::vector<const char*> args;
  for (const std::string& v : values) args.push_back(v.c_str());
  return tool_sql.open(cursor_, args.data(), static_cast<int>(args.size()));
}

// Commits only work that open() itself began. A second call does nothing, so the destructor can
// follow an explicit close and also covers early returns.
void catalog_cursor::close() {
  if (!declared_) return;
  // The status of the display stays for its report.
  sqli_comm_area saved = sqli_ca;
  tool_sql.close(cursor_);
  tool_sql.free_cursor(cursor_);
  tool_sql.free_statement(statement_);
  if (begun_) tool_sql.commit();
  sqli_ca = saved;
  declared_ = begun_ = false;
}

// Database stores on server east gives "stores@east:"; without a database the server is ignored.
std::string catalog_prefix(const std::string& server, const std::string& database) {
  if (database.empty()) return "";
  return server.empty() ? database + ":" : database + "@" + server + ":";
}

namespace {
// An empty name passes, which lets catalog_parts_valid accept a database without a server.
bool name_chars(const std::string& s, std::size_t max) {
  if (s.size() > max) return false;
  for (unsigned char c : s)
    if (!(std::isalnum(c) || c == '_')) return false;
  return true;
}
}  // namespace

bool catalog_parts_valid(const std::string& database, const std::string& server) {
  if (database.empty()) return server.empty();
  return name_chars(database, IDENT_MAX_LEN) && name_chars(server, IDENT_MAX_LEN);
}

bool plain_identifier(const std::string& name) {
  if (name == "%") return true;  // the owner pattern of any owner
  char checked[64];
  return !name.empty() && ident_check(name.c_str(), nullptr, checked, sizeof checked) == 0;
}

// Differs from plain_identifier only in handing ident_check the DELIMIDENT setting; with the
// variable unset both pass null.
bool object_name_part(const std::string& name) {
  if (name == "%") return true;
  char checked[64];
  return !name.empty() &&
         ident_check(name.c_str(), std::getenv("DELIMIDENT"), checked, sizeof checked) == 0;
}

std::string login_owner() {
  char name[64] = "";
  if (tool_sql.login_name(name) != 0 || !name[0]) return "%";
  std::string s(name);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return cut_to_bytes(s, 8);
}

// Cuts between whole characters: with three-byte characters and n = 8 it keeps 6 bytes, as a third
// would end at 9. A step of 0 or less counts as 1, so the loop advances.
std::string cut_to_bytes(const std::string& text, int n) {
  if (static_cast<int>(text.size()) <= n) return text;
  std::size_t i = 0;
  while (i < text.size()) {
    int step = client_char_step(text.c_str() + i, CLIENT_TO_NUL);
    if (step <= 0) step = 1;
    if (i + static_cast<std::size_t>(step) > static_cast<std::size_t>(n)) break;
    i += static_cast<std::size_t>(step);
  }
  return text.substr(0, i);
}

void put_field(const std::string& text, int n) { put_padded_mb(cut_to_bytes(text, n).c_str(), n); }

void put_plain(const std::string& text) {
  if (tool_multibyte_locale())
    put_text_mb(text.c_str());
  else
    put_text(text.c_str());
}

int start_listing() {
  if (page_room(4) == 1) {
    new_lines(2);
    print_header();
  }
  return tool_output.paging_state;
}

// SQLI_NOTFOUND is the normal end of a fetch loop and counts as success.
int show_final_status() {
  if (sqli_ca.code != 0 && sqli_ca.code != SQLI_NOTFOUND) {
    show_sql_error();
    return -1;
  }
  return 0;
}

// The bytes a name has beyond its screen columns, which callers add to byte-counted field widths:
// 6 bytes shown in 4 columns give 2.
int width_shift(const std::string& name) {
  int width = text_display_width(name.c_str(), static_cast<int>(name.size()));
  if (width <= 0) return 0;
  int d = static_cast<int>(name.size()) - width;
  return d > 0 ? d : 0;
}

// Returns 0 to go on, -1 when the table is not resolved and -2 when paging has stopped the
// listing.
int begin_table_display(int32_t heading, const char* name, resolved_table* t) {
  std::snprintf(tool_output.header_line, sizeof tool_output.header_line, "%s", ui_text(heading));
  if (resolve_table(name, t) != 0) {
    tool_output.paging_state = -1;
    return -1;
  }
  return start_listing() != 0 ? -2 : 0;
}
