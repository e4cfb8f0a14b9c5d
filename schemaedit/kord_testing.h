// Test controls of the schema editor: the calls a test replaces with a fake.
// Each puts its fake in place; null puts the editor's own back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct kord_catalog_calls;
struct kord_kind_editor;
struct kord_session_calls;

// Allocation of the model's nodes and payloads (std::calloc).
void kord_test_set_calloc(void* (*fn)(size_t count, size_t size));
// Growth of the statement buffer (std::realloc).
void kord_test_set_realloc(void* (*fn)(void* p, size_t size));
// The statement executor (kord_sql_execute).
void kord_test_set_executor(int32_t (*fn)(const char* text));
// The progress line of the generation (kord_progress_message).
void kord_test_set_show_progress(void (*fn)(const char* text));
// The catalog calls of the load and the look-ups (kord_client_calls).
void kord_test_set_catalog(const kord_catalog_calls* calls);
// The steps of an editing session (find, lock, load, unlock, screens).
void kord_test_set_session(const kord_session_calls* calls);
// The field editors by kind (kord_kind_editors).
void kord_test_set_editors(const kord_kind_editor* table);
// The server's blob spaces (list_dbspaces): 0, or the failure (shown).
void kord_test_set_blob_spaces(int32_t (*fn)(std::vector<std::string>* names));
// The dbspace chooser (choose_dbspace): 0 with the name in answer
// (PICK_FIELD_SIZE bytes), -2 when nothing was chosen.
void kord_test_set_choose_dbspace(int (*fn)(const char* start, char* answer));
// The table chooser of the fragment screens (choose_table).
void kord_test_set_table_chooser(int (*fn)(std::string* out));
// The expression editor of the fragment expressions (kord_edit_text).
void kord_test_set_fragment_text_editor(int32_t (*fn)(const char* title, char** text,
                                                      const char* menu));
