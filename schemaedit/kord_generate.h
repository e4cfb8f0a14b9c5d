// Statement generation: CREATE, ALTER and the clauses they share.
#pragma once

#include <cstdint>
#include <string>

#include "schemaedit/kord_model.h"

// Seams of the generation: the progress line and the table-id look-up after
// CREATE TABLE.
void kord_show_progress(const char* text);
extern int32_t (*kord_tabid_lookup)(const char* name, int32_t* tabid);
extern int32_t kord_alter_needed_flag;
extern int32_t kord_fragment_clause_flag;

// A name as a statement writes it: in double quotes under DELIMIDENT.
std::string kord_identifier(const char* name);
// Runs text through the statement buffer and the executor: 0, or the status.
int32_t kord_run(const std::string& text);
// 0 when everything ran, else the status that stopped it.
int32_t kord_generate();
void kord_column_sql(std::string& out, const kord_list_node* column, bool catalog_name);
void kord_default_sql(std::string& out, const kord_column* column);
// The qualifier text with its first and third word capitalised ("Year to Second").
std::string kord_display_qualifier(const kord_column* column);
// appended: whether the statement already holds a clause (alter form only).
void kord_storage_sql(std::string& out, bool create_form, bool* appended);
void kord_fragment_by_sql(std::string& out);
void kord_key_clauses(std::string& out, int32_t kind);
void kord_check_clauses(std::string& out);
void kord_reference_clauses(std::string& out);
int32_t kord_build_create();
void kord_index_name(kord_column* column);
// CREATE INDEX of one column under its generated name: 0, or the status.
int32_t kord_index_status(kord_column* column);
// CREATE INDEX of one column: 0, or -1 after the error was shown.
int32_t kord_create_index(kord_column* column);

// --- ALTER ----------------------------------------------------------------------------

bool kord_column_changed(const kord_list_node* edited);
bool kord_index_unchanged(const kord_list_node* edited);
bool kord_alter_needed();
// The ALTER path: 0, or the status of the statement that failed.
int32_t kord_build_alter();
// Renames and index changes of an existing table without other changes.
int32_t kord_rename_path();
int32_t kord_rename_columns();
int32_t kord_drop_changed_indexes();
int32_t kord_create_changed_indexes();
int32_t kord_restore_indexes();
// The ALTER FRAGMENT statement; sets kord_fragment_clause_flag when it has content.
void kord_fragment_sql(std::string& out);
// The fragment action (-1 none, 1 to 6) the fragment lists now ask for.
int32_t kord_fragment_action();
