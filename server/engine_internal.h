// The engine's records below engine.h: the SQLite connection of a session,
// tables as the catalog knows them, the plan of a translated statement, and
// the stored forms of values between rows and SQLite.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "server/engine.h"
#include "statement_types.h"

// A table, view or synonym as the catalog has it. Columns carry the type
// code (0x100: NOT NULL) and length word.
struct qvs_table {
  int32_t tabid = 0;
  std::string name;
  std::string owner;
  char tabtype = 'T';
  std::string schema;  // the SQLite schema: "main", "temp", or an attached database
  std::vector<qvs_engine_column> columns;
};

// The statement cache of an engine: statements freed by the session are kept
// by their text, their translation and SQLite statement made again only when
// what the text means may have changed (DDL, a rollback, a change of the
// client's environment, another connection's commit).
struct qvs_statement_cache {
  std::map<std::string, qvs_prepared*> parked;
  std::map<std::string, std::string> env;  // the client's environment of the entries
  int64_t data_version = -1;               // the database's when last looked at
  sqlite3_stmt* version_st = nullptr;
  uint64_t generation = 1;                 // bumped by every invalidation
};

struct qvs_engine {
  sqlite3* db = nullptr;
  qvs_store* store = nullptr;
  std::string name;
  qvs_db_info info;
  qvs_engine_context ctx;
  bool in_xact = false;                  // the session's transaction is open
  bool xact_locked = false;              // ... and holds SQLite's write transaction
  bool batch = false;                    // writes share one transaction (qvs_engine_batch_begin)
  bool batch_locked = false;             // ... and its write transaction is open
  bool batch_counted = false;            // ... counted in the store's rows_held
  bool statement_turn = false;           // a statement outside a transaction has the turn to write
  std::vector<qvs_prepared*> prepared;   // every statement, for hold rows at a rollback
  std::vector<std::string> attached;     // other databases of the store, attached by name
  int32_t serial_next = 0;               // SERIAL of the insert being run (0: none)
  int32_t serial_made = 0;               // the last serial value an insert made
  int32_t serial_tabid = 0;
  bool serial_loaded = false;
  std::vector<qvs_table> temp_tables;    // the session's temporary tables
  std::vector<qvs_table> temp_tables_at_lock;  // as they were when the write transaction began
  std::unordered_map<std::string, sqlite3_stmt*> kept;  // see qvs_sql_prepare
  int32_t busy_ms = -1;                  // the lock wait SQLite's busy handler has
  qvs_statement_cache cache;
};

// The monitoring database: its tables made on an engine connected to a new
// memory database.
bool qvs_monitor_build(qvs_engine* e, qvs_failure* failure);

// What a statement runs as.
enum qvs_plan_kind {
  QVS_PLAN_SQL,    // one SQLite statement
  QVS_PLAN_DDL,    // a catalog change run by a function of the catalog
  QVS_PLAN_NOOP,   // accepted, nothing to do (LOCK TABLE, SET ISOLATION, ...)
};

struct qvs_plan;
using qvs_ddl_fn = bool (*)(qvs_engine* e, const qvs_plan& plan, qvs_failure* failure);

// A column of CREATE TABLE and ALTER TABLE.
struct qvs_column_def {
  qvs_engine_column column;  // type with 0x100 for NOT NULL
  std::string default_sql;   // the SQLite default, empty for none
  bool unique = false;
  bool primary = false;
  int32_t serial_start = 1;
  std::string source;        // ALTER TABLE: the column it was, empty for a new one
  bool modified = false;     // ALTER TABLE: MODIFY gave its definition
  char default_type = 0;     // sysdefaults: L literal, U user, T today, C current, N null
  std::string default_text;  // of a literal, as written
  std::string blobspace;     // BYTE or TEXT IN a blobspace (not IN TABLE)
};

// A constraint of CREATE TABLE.
struct qvs_constraint_def {
  char type = 0;                     // 'P', 'U', 'C' or 'R'
  std::string name;                  // empty: made from the tabid and constrid
  std::vector<std::string> columns;  // P, U, R
  std::string check_text;            // C: the condition as written
  std::string check_sql;             // C: its SQLite text
  int32_t ref_tabid = 0;             // R: the table referenced and its columns
  std::vector<std::string> ref_columns;
  bool cascade = false;              // R: ON DELETE CASCADE
};

// A fragment of FRAGMENT BY or of an ALTER FRAGMENT clause.
struct qvs_fragment_def {
  char action = 0;         // ALTER FRAGMENT: 'A' add, 'D' drop, 'M' modify, 'T' attach
  std::string table;       // ATTACH: the table attached
  std::string dbspace;
  std::string expression;  // as written; "remainder"; empty for round robin
  std::string anchor;      // ADD ... BEFORE/AFTER it; the dbspace MODIFY changes
  bool after = false;
};

// What the translator made of a statement text.
struct qvs_plan {
  qvs_plan_kind kind = QVS_PLAN_SQL;
  qvs_statement_info info;
  std::string sql;                 // QVS_PLAN_SQL
  qvs_ddl_fn ddl = nullptr;        // QVS_PLAN_DDL
  // The object of a DDL statement and its parts.
  std::string object;              // table, index, view or synonym name
  std::string owner;
  std::string target;              // the table an index, synonym or ALTER acts on
  std::string text;                // a view's or procedure's text
  std::vector<qvs_column_def> columns;
  std::vector<qvs_constraint_def> constraints;
  std::vector<std::string> names;  // index columns, view columns, dropped columns
  std::vector<bool> descending;
  bool unique = false;
  bool cluster = false;
  bool temp = false;
  bool modifies = false;           // writes rows (rows processed counted)
  int32_t serial_tabid = 0;        // an INSERT into a table with a SERIAL column
  // An INSERT of every column, each from its placeholder in order: sql up to
  // its row of values, which a statement of many rows repeats. Else empty.
  std::string rows_head;
  int32_t lock_wait_ms = 0;        // SET LOCK MODE
  int repeatable = -1;             // SET ISOLATION: 1 repeatable reads, 0 not, -1 unchanged
  bool for_update = false;         // SELECT ... FOR UPDATE: in a transaction, takes the write lock
  char strategy = 0;               // FRAGMENT BY: 'R' round robin, 'E' expression
  std::vector<qvs_fragment_def> fragments;
  // ALTER TABLE: constraints dropped by name; ADD ROWIDS (1), DROP ROWIDS
  // (-1). CREATE TABLE and ALTER FRAGMENT ... INIT: WITH ROWIDS (1).
  std::vector<std::string> dropped_constraints;
  int rowids = 0;
  // A synonym's base: its database, owner, table and tabid there.
  std::string base_db, base_server, base_owner, base_table;
  int32_t base_tabid = 0;
};

// Translates a statement text of the dialect into a plan.
bool qvs_translate(qvs_engine* e, const std::string& text, qvs_plan* plan, qvs_failure* failure);

// Reads what remains of started hold statements into memory and ends the
// others: a rollback is coming.
void qvs_engine_keep_hold_rows(qvs_engine* e);
// SET LOCK MODE.
void qvs_engine_set_lock_wait(qvs_engine* e, int32_t ms);
// Takes the write lock a statement needs before it runs (writes: it writes
// the database). In the session's transaction the lock is kept to its end;
// a write outside one takes it for the statement alone and sets *own: end
// that with qvs_engine_unlock, which commits when ok and else rolls back.
bool qvs_engine_lock(qvs_engine* e, bool writes, bool* own, qvs_failure* failure);
// The turn of a statement outside a transaction to write its database,
// which it takes before SQLite's lock: statements of other sessions wait
// for it (NOT WAIT a short while) where a server with row locks would hold
// only the rows each changes, instead of failing at once.
bool qvs_engine_take_turn(qvs_engine* e, qvs_failure* failure);
void qvs_engine_give_turn(qvs_engine* e);
bool qvs_engine_unlock(qvs_engine* e, bool ok, qvs_failure* failure);
// The batch's write transaction is no more counted as rows held.
void qvs_engine_batch_uncount(qvs_engine* e);

// ---------------------------------------------------------------------------
// Catalog.

inline constexpr const char* QVS_CATALOG_OWNER = "quorvane";
enum : int32_t { QVS_FIRST_USER_TABID = 100, QVS_LOCALE_TABID = 91 };

// Makes the catalog tables of a new database and their rows.
bool qvs_catalog_create(qvs_engine* e, qvs_failure* failure);
// Finds a table by name (owner empty: any owner) in a schema of the
// connection; false when there is none.
bool qvs_catalog_find(qvs_engine* e, const std::string& schema, const std::string& owner,
                      const std::string& name, qvs_table* table);
// The systables and syscolumns rows of a table or view.
bool qvs_catalog_add_table(qvs_engine* e, int32_t tabid, const std::string& name,
                           const std::string& owner, char tabtype,
                           const std::vector<qvs_engine_column>& columns, qvs_failure* failure);
int32_t qvs_catalog_next_tabid(qvs_engine* e);
// The SQLite declaration of a column type ("TEXT COLLATE RTRIM", ...).
const char* qvs_catalog_sqlite_type(int16_t type);
bool qvs_catalog_find_id(qvs_engine* e, const std::string& schema, int32_t tabid,
                         qvs_table* table, int depth);
// A synonym's base table in place of the synonym (depth: synonyms followed).
bool qvs_catalog_synonym(qvs_engine* e, qvs_table* table, int depth);
// An index of a table: the SQLite index and its catalog row. parts are
// column numbers, negative for descending.
bool qvs_catalog_add_index(qvs_engine* e, int32_t tabid, const std::string& table,
                           const std::string& name, const std::string& owner, bool unique,
                           bool cluster, const std::vector<int16_t>& parts,
                           qvs_failure* failure);
// The columns an index takes: 16, 8 on the file-based kind.
int qvs_catalog_index_parts(const qvs_engine* e);
// Constraints of a new table or of ALTER TABLE ... ADD CONSTRAINT (over the
// columns of plan.columns); the defaults and blobspaces of a plan's columns
// (with new_only those ALTER TABLE adds or modifies); the SQLite CHECK
// clauses of a plan; all of a dropped table's constraints.
std::string qvs_catalog_checks_sql(const qvs_plan& plan);
bool qvs_catalog_add_constraints(qvs_engine* e, int32_t tabid, const std::string& owner,
                                 const qvs_plan& plan, qvs_failure* failure);
bool qvs_catalog_add_column_rows(qvs_engine* e, int32_t tabid, const qvs_plan& plan,
                                 bool new_only, qvs_failure* failure);
// ALTER TABLE ... DROP CONSTRAINT: the constraint of the table by name with
// its index and rows; a unique or primary key takes the references to it
// along.
bool qvs_catalog_drop_constraint(qvs_engine* e, int32_t tabid, const std::string& name,
                                 qvs_failure* failure);
// systables.flags: the table was given rowids (WITH ROWIDS, ADD ROWIDS).
enum : int32_t { QVS_TABLE_ROWIDS = 1 };
bool qvs_catalog_drop_constraints(qvs_engine* e, int32_t tabid, qvs_failure* failure);
// ALTER TABLE: the CHECK clauses whose columns all remain (the others are
// dropped), and the key constraints whose indexes went are dropped.
bool qvs_catalog_kept_checks(qvs_engine* e, int32_t tabid, const std::vector<std::string>& columns,
                             std::string* sql, qvs_failure* failure);
bool qvs_catalog_prune_constraints(qvs_engine* e, int32_t tabid, qvs_failure* failure);
// The catalog rows of a table, view or synonym.
bool qvs_catalog_remove(qvs_engine* e, const qvs_table& table, qvs_failure* failure);
// DDL of the catalog, run by execute.
bool qvs_ddl_create_table(qvs_engine* e, const qvs_plan& plan, qvs_failure* failure);
bool qvs_ddl_drop_table(qvs_engine* e, const qvs_plan& plan, qvs_failure* failure);
bool qvs_ddl_create_index(qvs_engine* e, const qvs_plan& plan, qvs_failure* failure);
bool qvs_ddl_drop_index(qvs_engine* e, const qvs_plan& plan, qvs_failure* failure);
bool qvs_ddl_create_view(qvs_engine* e, const qvs_plan& plan, qvs_failure* failure);
bool qvs_ddl_create_synonym(qvs_engine* e, const qvs_plan& plan, qvs_failure* failure);
// DROP VIEW and DROP SYNONYM: the catalog rows, and a view's SQLite view.
bool qvs_ddl_drop_object(qvs_engine* e, const qvs_plan& plan, qvs_failure* failure);
// ALTER TABLE: plan.columns is the new column list, each with its source.
bool qvs_ddl_alter_table(qvs_engine* e, const qvs_plan& plan, qvs_failure* failure);
// Procedures and triggers: plan.text their statement, plan.columns a
// procedure's parameters; a trigger's table in base_tabid, its event in target
// and its old and new names in names.
bool qvs_ddl_create_procedure(qvs_engine* e, const qvs_plan& plan, qvs_failure* failure);
bool qvs_ddl_create_trigger(qvs_engine* e, const qvs_plan& plan, qvs_failure* failure);
// plan.target "P" a procedure, else a trigger; its id in base_tabid.
bool qvs_ddl_drop_routine(qvs_engine* e, const qvs_plan& plan, qvs_failure* failure);
// GRANT (plan.target "G") and REVOKE of table privileges: the tabauth
// letters in plan.text, the grantees as plan.columns' names, column
// privileges "place:colno" in plan.names, a grantor in plan.owner, WITH
// GRANT OPTION in plan.unique.
bool qvs_ddl_privileges(qvs_engine* e, const qvs_plan& plan, qvs_failure* failure);
// The privileges a new table gives to public in a database that is not ANSI.
bool qvs_catalog_default_privileges(qvs_engine* e, int32_t tabid, const std::string& owner,
                                    qvs_failure* failure);
// A table's fragments as a plan's FRAGMENT BY has them; ALTER FRAGMENT
// (plan.target "I" for INIT, else its clauses); RENAME TABLE (to plan.target)
// and RENAME COLUMN (plan.names: from, to).
bool qvs_catalog_set_fragments(qvs_engine* e, int32_t tabid, const qvs_plan& plan,
                               qvs_failure* failure);
bool qvs_ddl_fragments(qvs_engine* e, const qvs_plan& plan, qvs_failure* failure);
bool qvs_ddl_rename(qvs_engine* e, const qvs_plan& plan, qvs_failure* failure);
// SELECT ... INTO TEMP: plan.sql is the select, plan.columns the table's.
bool qvs_ddl_select_into_temp(qvs_engine* e, const qvs_plan& plan, qvs_failure* failure);
// Attaches another database of the store under its name (once); its schema.
bool qvs_engine_attach(qvs_engine* e, const std::string& database, std::string* schema,
                       qvs_failure* failure);

// ---------------------------------------------------------------------------
// SQLite helpers.

// A SQLite value held by the engine: kind SQLITE_NULL, _INTEGER, _FLOAT,
// _TEXT or _BLOB.
struct qvs_sql_value {
  int kind = SQLITE_NULL;
  int64_t integer = 0;
  double real = 0;
  std::string bytes;
};

// A statement of the engine's own SQL: kept prepared by its text (reset and
// its bindings cleared when this goes), or its own (finalized then).
struct qvs_sql_stmt {
  sqlite3_stmt* st = nullptr;
  bool own = false;
  qvs_sql_stmt() = default;
  qvs_sql_stmt(const qvs_sql_stmt&) = delete;
  qvs_sql_stmt& operator=(const qvs_sql_stmt&) = delete;
  ~qvs_sql_stmt();
};
// SQLite's result code of the prepare.
int qvs_sql_prepare(qvs_engine* e, const std::string& sql, qvs_sql_stmt* out);
// Finalizes the kept statements, before the connection closes.
void qvs_sql_forget(qvs_engine* e);

// Runs statements without results; false with the failure mapped from
// SQLite's error.
bool qvs_sql_exec(qvs_engine* e, const std::string& sql, qvs_failure* failure);
// Binds a value to a parameter (SQLite's result code); sets a function's result.
// With kept, SQLite uses the value's bytes in place: the caller keeps them
// unchanged until the parameter is bound again or the statement is finalized.
int qvs_sql_bind(sqlite3_stmt* st, int param, const qvs_sql_value& v, bool kept = false);
void qvs_sql_result(sqlite3_context* ctx, const qvs_sql_value& v);
// Runs one statement with arguments, stepping it to its end.
bool qvs_sql_run(qvs_engine* e, const std::string& sql, const std::vector<qvs_sql_value>& args,
                 qvs_failure* failure);
// The integer of the first column of the first row; false without a row.
bool qvs_sql_int_query(qvs_engine* e, const std::string& sql,
                       const std::vector<qvs_sql_value>& args, int64_t* value);
qvs_sql_value qvs_sql_int(int64_t v);
qvs_sql_value qvs_sql_text(const std::string& v);
// The failure of a SQLite result code of the connection.
qvs_failure qvs_sql_failure(qvs_engine* e, int rc);
// A text column of a result without its trailing blanks (CHAR columns).
std::string qvs_sql_column_trimmed(sqlite3_stmt* st, int col);
// An identifier quoted for SQLite.
std::string qvs_sql_ident(const std::string& name);
std::string qvs_sql_string(const std::string& text);

// ---------------------------------------------------------------------------
// Stored forms.

// A result column's way from the SQLite value it most often meets; any other
// value takes the general conversion. A blob column (BYTE, TEXT) has a
// descriptor in the row, its value beside the row.
enum qvs_form_path : uint8_t {
  QVS_FORM_INT32,    // INTEGER, SERIAL, DATE from an integer
  QVS_FORM_INT16,    // SMALLINT from an integer
  QVS_FORM_CHAR,     // CHAR, NCHAR from text
  QVS_FORM_VARCHAR,  // VARCHAR, NVARCHAR from text
  QVS_FORM_BLOB,     // BYTE, TEXT from anything
  QVS_FORM_DECIMAL,  // DECIMAL, MONEY, DATETIME, INTERVAL from a blob
  QVS_FORM_OTHER,
};
// The stored forms of a statement's result columns, worked out once for
// all its rows: each column's type, length word, size in the row and way.
struct qvs_form_slot {
  int16_t type = 0;  // without the flag bits
  uint16_t width = 0;
  int size = 0;
  qvs_form_path path = QVS_FORM_OTHER;
};
struct qvs_row_form {
  std::vector<qvs_form_slot> slots;
  std::size_t bytes = 0;  // of a row
  bool blobs = false;     // any slot a blob
};
// Makes the form of the columns in form, whose room is kept.
void qvs_row_form_make(const std::vector<qvs_engine_column>& columns, qvs_row_form* form);
// Appends the stored forms of the current result row of st to row; blobs
// becomes the values of its BYTE and TEXT columns.
bool qvs_form_put_row(sqlite3_stmt* st, const qvs_row_form& form, std::string* row,
                      std::vector<std::string>* blobs, qvs_failure* failure);
// The same, written at out, form.bytes bytes.
bool qvs_form_put_row_at(sqlite3_stmt* st, const qvs_row_form& form, unsigned char* out,
                         std::vector<std::string>* blobs, qvs_failure* failure);
// Binds a stored column form (size bytes) of the given type to a parameter.
bool qvs_form_bind(sqlite3_stmt* st, int param, const qvs_engine_column& type,
                   const unsigned char* form, std::size_t size, qvs_failure* failure);
// The SQLite value of a stored column form.
bool qvs_form_to_sql(const qvs_engine_column& type, const unsigned char* form,
                     std::size_t size, qvs_sql_value* out, qvs_failure* failure);
// The typed value of a SQLite value, read for a conversion into type t with
// length word w; character bytes stay owned by SQLite.
struct value_record;
void qvs_value_of_sql(sqlite3_value* v, int t, int w, value_record* r);
// A character value longer than a character column of type t and length
// word w, cut to the whole characters of the database's code set (that of
// the session's DB_LOCALE) that fit, so that the column form takes it as it
// is.
void qvs_fit_db_chars(value_record* r, int t, int w, const qvs_engine_context& ctx);
// BYTE and TEXT: in rows a descriptor, in SQLite a blob.
bool qvs_form_is_blob(const qvs_engine_column& type);
// Bytes of the stored form of a type in a row.
int qvs_form_size(const qvs_engine_column& type);

// How a column of the rows an insert cursor puts is bound
// (qvs_engine_bind_row): straight from its form, or as the value
// qvs_form_to_sql makes.
enum qvs_row_how { QVS_ROW_VALUE, QVS_ROW_CHAR, QVS_ROW_VARCHAR, QVS_ROW_INT16, QVS_ROW_INT32,
                   QVS_ROW_DECIMAL };
struct qvs_row_param {
  int how = QVS_ROW_VALUE;
  int w = 0;              // the column's length word
  std::size_t size = 0;   // of its form in a row
};

// Binds count rows of row_size bytes each, packed in the stored forms of the
// inputs, to the parameters of st in order: the rows stay where they are and
// unchanged until st is stepped. On a failure st is left without bindings.
bool qvs_engine_bind_rows(qvs_prepared* prepared, sqlite3_stmt* st, const unsigned char* rows,
                          std::size_t row_size, std::size_t count, qvs_failure* failure);
// Finalizes the statements of many rows of a prepared statement.
void qvs_engine_drop_many(qvs_prepared* prepared);

// A prepared statement: the plan and its SQLite statement.
struct qvs_prepared {
  qvs_engine* e = nullptr;
  qvs_plan plan;
  sqlite3_stmt* st = nullptr;
  bool started = false;
  bool hold = false;
  bool kept = false;              // the rows left at a rollback, read into rows_kept
  std::vector<std::string> rows_kept;
  std::size_t next_kept = 0;
  qvs_row_form form;               // of the result columns, made at the start
  std::vector<std::string> blobs;  // BYTE and TEXT values of the last row
  std::vector<std::vector<std::string>> blobs_kept;
  std::vector<qvs_sql_value> bound;  // the row values made and bound in place (qvs_engine_bind_row)
  std::vector<qvs_row_param> row_params;  // ... how each column is bound
  std::string row_bytes;             // ... and the row whose bytes are bound in place
  // Statements of 2, 4, 8, 16 and 32 rows of plan.rows_head, and of the
  // rows of a whole put (whole_st_rows), each made when first needed
  // (qvs_engine_insert_rows); stepped only right after all their parameters
  // were bound. whole_rows: the rows of the last whole put.
  sqlite3_stmt* many[5] = {};
  sqlite3_stmt* whole_st = nullptr;
  std::size_t whole_st_rows = 0;
  std::size_t whole_rows = 0;
  std::string text;                  // as prepared: its key in the statement cache
  uint64_t generation = 0;           // of the cache when translated
  int changes_meaning = -1;          // its runs drop the cache: 1, 0, -1 not known yet
};

// The statement cache. A statement of the text as freed before, valid
// still; null when none.
qvs_prepared* qvs_cache_take(qvs_engine* e, const std::string& text);
// A statement the session lets go: kept for its text, or finalized.
void qvs_cache_park(qvs_prepared* p);
// Before a statement runs: one that may change what texts mean (anything
// but a SELECT, INSERT, UPDATE or DELETE, or a write to the catalog) drops
// the cache.
void qvs_cache_note_run(qvs_prepared* p);
// Finalizes what is kept; later statements are translated anew.
void qvs_cache_drop(qvs_engine* e);
// At the engine's close: the cache and its own statement.
void qvs_cache_close(qvs_engine* e);
