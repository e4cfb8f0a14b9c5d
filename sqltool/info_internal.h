// The information displays of INFO and the table-information menu: their
// catalog rows, the look-up of a table through its synonyms, and the writers
// they share.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "sqlclient/sqlclient.h"
#include "values/blob_temp.h"

// A table as the catalog names it after its synonyms are followed.
struct resolved_table {
  int32_t tabid = 0;
  char tabtype = ' ';
  std::string database, server, owner, table;
};

// Steps of a synonym chain before the look-up gives up (a loop).
enum : int { SYNONYM_STEPS_MAX = 16 };

// "db:" or "db@server:" (empty without a database).
std::string catalog_prefix(const std::string& server, const std::string& database);
// Database and server names as they may stand in a catalog query: letters,
// digits and "_", the database at most 18 bytes, the server at most 18 (an
// empty server is allowed, an empty database only with an empty server).
bool catalog_parts_valid(const std::string& database, const std::string& server);
// An owner or table name that may stand unquoted in SQL text.
bool plain_identifier(const std::string& name);
// An owner or table name of an object (with DELIMIDENT set, also one that
// must be quoted in SQL text).
bool object_name_part(const std::string& name);
// 1 on the full server (audpath is no column there), 0 on the file-based
// kind, or the negative status of another failure.
int probe_audpath();
// The table id (positive), 0 when no row matches, or the negative status of
// a failed prepare or open. On success owner and table hold the catalog's
// values and *type the table type.
int find_table(const std::string& database, const std::string& server, std::string* owner,
               std::string* table, char* type);
// The owner and name of a table id; -1 after the failure was shown.
int table_name_by_id(int32_t tabid, const std::string& database, const std::string& server,
                     std::string* owner, std::string* table);
// The name text (db@srv:owner.table) followed through its synonyms: 0 (tabid
// 0 when no such table outside an ANSI database), or -1 after a shown error.
int resolve_table(const char* name, resolved_table* out);
// The login name, or "%" when it cannot be had.
std::string login_owner();

// One fetched row of a catalog cursor: text columns of a width (bytes with
// the terminator), 32-bit integers (width 0) and TEXT values received into
// memory (TEXT_COLUMN).
enum : int { TEXT_COLUMN = -1 };
class catalog_row {
 public:
  explicit catalog_row(std::initializer_list<int> widths);
  ~catalog_row();
  catalog_row(const catalog_row&) = delete;
  catalog_row& operator=(const catalog_row&) = delete;
  int fetch(const char* cursor);
  // The text without its trailing blanks ("" when null).
  std::string text(int i) const;
  int32_t integer(int i) const;
  bool is_null(int i) const { return indicators_[i] < 0; }

 private:
  std::vector<sqli_value> values_;
  std::vector<int16_t> indicators_;
  std::vector<std::vector<char>> texts_;
  std::vector<int32_t> integers_;
  std::vector<blob_locator> locators_;
  void release_texts();
};

// A catalog cursor: prepared, declared and opened with text values. The
// destructor closes and frees it.
class catalog_cursor {
 public:
  catalog_cursor(const char* statement, const char* cursor);
  ~catalog_cursor();
  // 0 or the failing status (not shown).
  int open(const std::string& text, std::initializer_list<std::string> values,
           bool begin_work = false);
  int fetch(catalog_row* row) { return row->fetch(cursor_); }
  void close();

 private:
  const char* statement_;
  const char* cursor_;
  bool declared_ = false;
  bool begun_ = false;
};

// Writers of the displays: a field padded to n bytes, cut at a character
// boundary; a text as it stands.
void put_field(const std::string& text, int n);
void put_plain(const std::string& text);
// The text cut to at most n bytes at a character boundary.
std::string cut_to_bytes(const std::string& text, int n);
// The start of a listing: room for 4 lines, then two line ends and the
// heading. Non-zero when the output layer stopped the listing.
int start_listing();

// A final status other than 0 and 100 is shown: -1, else 0.
int show_final_status();
// What follows a name in a line moves right by this: its bytes minus its
// display width (0 when the width is not positive).
int width_shift(const std::string& name);
// The heading of a display, its table resolved and its listing started: 0,
// -1 (paging stopped) when the table cannot be had, -2 when paging stopped.
int begin_table_display(int32_t heading, const char* name, resolved_table* t);

// The displays; each returns 0, -1 after a shown failure, or -2 when the
// listing was stopped at a page break.
int info_tables();
int info_columns(const char* name);
int info_indexes(const char* name);
// mode 0 privileges, 1 references.
int info_privileges(const char* name, int mode);
int info_status(const char* name);
int info_fragments(const char* name);
// The text of a trigger of the table, picked with the trigger chooser.
int info_triggers(const char* name);

// The constraint displays of a table.
int info_checks(const char* name);
int info_defaults(const char* name);
// type 'P' primary key, 'U' unique constraints.
int info_keys(const char* name, char type);
int info_references(const char* name);
int info_referenced_by(const char* name);
// The text of a default kind letter; flag 1 chooses the longer text of a
// server-name default.
const char* default_type_text(int kind, int flag);
// The stored text of a procedure (db@srv:owner.name) and of a trigger of a
// table.
int info_procedure(const char* name);
int info_trigger_text(const char* table_name, const char* trigger_name);
// 0, or -1 when a part cannot stand in the catalog query.
int parse_procedure_name(const char* name, resolved_table* out);

// Storage: "hh:mm:ss" for a time of today, else "mm/dd/yy" (local time);
// the dbspace and catalog-rows displays (the space and database-dbspace
// look-ups are in sqltool.h).
std::string stamp_text(int64_t seconds);
int info_dbspace();
int catalog_row_text(int32_t tabid, std::string* out);
int info_catalog_rows();

// The lists of the choosers: names of another owner than the login user
// as "owner.name"; catalog tables (id below 100) apart from user tables.
// 0, or -1 after the failure was shown.
int list_tables(std::vector<std::string>* catalog_tables, std::vector<std::string>* user_tables);
int list_procedures(std::vector<std::string>* names);
int list_triggers(const char* table_name, std::vector<std::string>* names);
// The server names of the sqlhosts entries, sorted.
std::vector<std::string> list_servers();
// The statement form of a table name (db@srv:"owner".table, parts quoted
// where they are not plain): 0, or -809 for a database or server part that
// is no name.
int make_table_reference(const char* name, std::string* out);

// The columns of a table in column-number order.
struct column_entry {
  std::string name;
  uint16_t type = 0;
  int16_t length = 0;
};
// 0, or -1 after the failure was shown.
int load_column_list(const resolved_table& t, std::vector<column_entry>* out);
// The column name of a column number (1 up), or "#n" outside the list.
std::string column_name_of(const std::vector<column_entry>& list, int colno);

// Runs one display of a letter (t c i p r s f g) with its paging restarts.
int show_table_info(int letter, const char* name);
