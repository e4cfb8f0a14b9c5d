// The translator of the dialect onto SQLite: a parser over the statement's
// tokens that writes the SQLite statement as it goes, typing every
// expression by the catalog's columns. Shared by the sql_*.cc files.
#pragma once

#include <string>
#include <vector>

#include "server/engine_internal.h"
#include "server/statements.h"

// A table of the FROM clause in scope.
struct qvs_scope_table {
  std::string alias;  // the name columns are qualified with
  qvs_table table;
};

// A typed SQLite expression.
struct qvs_expr {
  std::string sql;
  int16_t type = 9;   // SQLT_NULL until known
  int16_t length = 0;
  int param = -1;     // a bare placeholder: its index in the inputs
  bool literal = false;
  bool text_literal = false;  // a quoted string, its text in raw
  bool boolean = false;       // a condition
  std::string raw;
  std::string name;           // a column's name, for the description
};

struct qvs_tr {
  qvs_engine* e;
  const std::string& text;
  std::vector<qvs_token> tk;
  std::size_t pos = 0;
  qvs_plan* plan;
  qvs_failure* f;
  bool failed = false;
  std::vector<std::vector<qvs_scope_table>> scopes;  // innermost last
  bool delimident = false;
  bool alias_outputs = false;  // select-list items named qc1, qc2, ... (INSERT ... SELECT)
  int nesting = 0;             // levels of the recursive readers entered
};

// The levels of nesting a statement may have: parentheses, subqueries, signs
// and NOTs each count one.
constexpr int QVS_MAX_NESTING = 200;

// One level of nesting while it lives; ok is false (and the translation has
// failed with -383) when it is one too many.
struct qvs_tr_level {
  qvs_tr* t;
  bool ok;
  explicit qvs_tr_level(qvs_tr* tr);
  ~qvs_tr_level() { --t->nesting; }
  qvs_tr_level(const qvs_tr_level&) = delete;
  qvs_tr_level& operator=(const qvs_tr_level&) = delete;
};

// Tokens.
const qvs_token* qvs_tr_peek(qvs_tr* t, std::size_t ahead = 0);
bool qvs_tr_is(qvs_tr* t, const char* word, std::size_t ahead = 0);  // a word or punctuation
bool qvs_tr_accept(qvs_tr* t, const char* word);
bool qvs_tr_expect(qvs_tr* t, const char* word);
bool qvs_tr_at_end(qvs_tr* t);
// -201 at the current token (or the end of the text); false.
bool qvs_tr_syntax(qvs_tr* t);
bool qvs_tr_fail(qvs_tr* t, qvs_error_id id, const std::string& argument, int32_t offset);
int32_t qvs_tr_offset(qvs_tr* t);
// The longest identifier, in bytes: the width of the catalog's names.
constexpr std::size_t QVS_IDENT_MAX = 18;
// An identifier: a word (folded to lower case) or, under DELIMIDENT, a
// double-quoted name as written; a longer one than QVS_IDENT_MAX fails with
// -379.
bool qvs_tr_ident(qvs_tr* t, std::string* name);
bool qvs_tr_is_ident(qvs_tr* t, std::size_t ahead = 0);

// [owner.]name of a new object; a quoted owner is kept as written.
bool qvs_tr_new_name(qvs_tr* t, std::string* owner, std::string* name);
// Makes the plan a catalog change run by fn.
bool qvs_tr_ddl(qvs_tr* t, qvs_ddl_fn fn, int16_t type);
// An optional database[@server]: prefix: the SQLite schema it names (the
// database attached when it is another of the stand-in's), "main" without one.
bool qvs_tr_database_prefix(qvs_tr* t, std::string* schema);
// A table name: [database[@server]:][owner.]name, found in the catalog.
bool qvs_tr_table(qvs_tr* t, qvs_table* table, std::string* written);
// A table of the session's own database (not a view, synonym or another
// database's); -206 at offset at otherwise.
bool qvs_tr_base_table(qvs_tr* t, int32_t at, qvs_table* table, std::string* written);
// The SQLite name of a table.
std::string qvs_tr_table_sql(const qvs_table& table);

// Expressions.
bool qvs_tr_expr(qvs_tr* t, qvs_expr* x);
bool qvs_tr_condition(qvs_tr* t, qvs_expr* x);
// Gives a placeholder its type from what it meets.
void qvs_tr_type_param(qvs_tr* t, qvs_expr* x, int16_t type, int16_t length);
// An expression converted to the SQLite form of a column type.
std::string qvs_tr_to_column(qvs_tr* t, const qvs_expr& x, const qvs_engine_column& column);
// The SQLite value of a literal put in a column of the given type.
bool qvs_tr_literal_value(qvs_tr* t, const qvs_expr& x, const qvs_engine_column& column,
                          qvs_sql_value* v, int32_t at);
// A SQLite literal of a stored value.
std::string qvs_sql_literal(const qvs_sql_value& v);

// A table constraint of CREATE TABLE or ALTER TABLE ... ADD CONSTRAINT, into
// the plan's constraints: [CONSTRAINT n] UNIQUE (..) | PRIMARY KEY (..) |
// CHECK (..) | FOREIGN KEY (..) REFERENCES t [(..)] [ON DELETE CASCADE]
// [CONSTRAINT n]. Check conditions range over the plan's columns.
bool qvs_tr_table_constraint(qvs_tr* t);
// What follows a column's type: NOT NULL, DEFAULT and column constraints.
bool qvs_tr_column_clauses(qvs_tr* t, qvs_column_def* d);
// A column type of DDL: CHAR(n), DECIMAL(p,s), DATETIME YEAR TO SECOND ...
bool qvs_tr_type(qvs_tr* t, qvs_column_def* def);
// A qualifier: start [ (n) ] TO end, into a length word for type 10 or 14.
bool qvs_tr_qualifier(qvs_tr* t, int16_t sql_type, int16_t* length);

// Statements.
bool qvs_tr_select(qvs_tr* t, std::vector<qvs_engine_column>* columns, std::string* sql);
bool qvs_tr_insert(qvs_tr* t);
bool qvs_tr_update(qvs_tr* t);
bool qvs_tr_delete(qvs_tr* t);
bool qvs_tr_create(qvs_tr* t);
bool qvs_tr_drop(qvs_tr* t);
// CREATE and DROP of indexes, views and synonyms (after the CREATE / DROP).
bool qvs_tr_create_more(qvs_tr* t);
bool qvs_tr_drop_more(qvs_tr* t);
bool qvs_tr_alter(qvs_tr* t);
// CREATE/DROP PROCEDURE and TRIGGER, EXECUTE PROCEDURE.
bool qvs_tr_is_routine(qvs_tr* t);
bool qvs_tr_routine(qvs_tr* t);
// FRAGMENT BY over a table's columns (into the plan), ALTER FRAGMENT, and
// RENAME TABLE / COLUMN.
bool qvs_tr_fragment_by(qvs_tr* t, const std::vector<qvs_engine_column>& columns);
bool qvs_tr_alter_fragment(qvs_tr* t);
bool qvs_tr_rename(qvs_tr* t);
// GRANT and REVOKE.
bool qvs_tr_privileges(qvs_tr* t);
