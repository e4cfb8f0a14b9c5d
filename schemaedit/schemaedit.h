// The schema editor: the form-driven editor of one table, started from the
// tool's Table menu.
#pragma once

#include <cstdint>

// On the first call, "dbkord.lmk" into the editor's menus: 0, or 33344 after
// the failure was written to standard error. Later calls return 0.
int32_t kord_load_menus();

// The tool's Table menu entry: letter 'c' creates, 'a' alters; full_server
// 1 for the full server. 0, or what ended the session (shown).
int kord_edit_table(const char* server, const char* database, const char* table, int letter,
                    int full_server);
