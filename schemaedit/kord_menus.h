// The editor's menus, loaded from its menu-link file.
#pragma once

#include "sqltool/sqltool.h"

struct ring_menu;

enum : int { KORD_MENU_COUNT = 76 };
// Sorted by name in byte order.
extern menu_descriptor kord_menu_table[KORD_MENU_COUNT];
// The menu of that name ("_tabcopts"), or null.
ring_menu* kord_menu(const char* name);
