// The schema editor: the form-driven editor of one table.
#pragma once

#include <cstdint>

#include "sqltool/sqltool.h"

struct ring_menu;

// --- Menus ------------------------------------------------------------------------

enum : int { KORD_MENU_COUNT = 76 };
// Sorted by name in byte order.
extern menu_descriptor kord_menu_table[KORD_MENU_COUNT];
// The menu of that name ("_tabcopts"), or null.
ring_menu* kord_menu(const char* name);
// On the first call, "dbkord.lmk" into the editor's menus: 0, or 33344 after
// the failure was written to standard error. Later calls return 0.
int32_t kord_load_menus();
