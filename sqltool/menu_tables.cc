// The tool's menu table and its ring_menu objects, filled from "dalvq.lmk".
#include "screen/screen.h"
#include "sqltool/sqltool.h"

// Builds the tool's menus in memory and hands them out by id. menu_set_build lays out one block of
// items, one array of menus and a null-ended list of pointers to them; menu_set_list runs it when
// there is no list yet and afterwards returns the same one. tool_menu and load_tool_menus both go
// through that list, so whichever is called first builds the objects that the other then uses.
void menu_set_build(menu_set* set, const menu_descriptor* descriptors, int count) {
  int total = 0;
  // Each menu gets one slot more than its item count: with 3 items in the first descriptor, the
  // second menu starts at items + 4.
  for (int i = 0; i < count; ++i) total += descriptors[i].item_count + 1;
  set->items = new menu_item[static_cast<std::size_t>(total)]();
  set->menus = new ring_menu[static_cast<std::size_t>(count)]();
  set->list = new ring_menu*[static_cast<std::size_t>(count) + 1];
  menu_item* next = set->items;
  for (int i = 0; i < count; ++i) {
    next->key = -1;  // empty until loaded
    set->menus[i].items = next;
    set->list[i] = &set->menus[i];
    next += descriptors[i].item_count + 1;
  }
  set->list[count] = nullptr;
}

// Position is identity here: tool_menu uses its id as an index into the list built from this
// order, so moving a row changes which menu an id gives.
menu_descriptor tool_menu_table[TOOL_MENU_COUNT] = {
    {"_cnnctcomms", 3, 0, 0, 0},    {"_cnstinfocomms", 6, 0, 0, 0}, {"_contcomms", 3, 0, 0, 0},
    {"_createvqdb", 3, 0, 0, 0},    {"_createzdb", 3, 0, 0, 0},     {"_dbcomms", 6, 0, 0, 0},
    {"_dcnnctcomms", 3, 0, 0, 0},   {"_exitcdcomms", 3, 0, 0, 0},   {"_helpcomms", 2, 0, 0, 0},
    {"_logocomms", 5, 0, 0, 0},     {"_nowcomms", 2, 0, 0, 0},      {"_onoffansi", 3, 0, 0, 0},
    {"_onofflog", 3, 0, 0, 0},      {"_outcomms", 5, 0, 0, 0},      {"_refinfocomms", 3, 0, 0, 0},
    {"_rhelpcomms", 7, 0, 0, 0},    {"_tabcomms", 5, 0, 0, 0},      {"_tabinfocomms", 10, 0, 0, 0},
    {"_topcomms", 6, 0, 0, 0},      {"_vqdbinfocomms", 4, 0, 0, 0}, {"_vqtabinfocomms", 9, 0, 0, 0},
    {"_wvkqlcomms", 10, 0, 0, 0},   {"_yncomms", 2, 0, 0, 0},       {"_zdbinfocomms", 5, 0, 0, 0},
    {"commitcom", 3, 0, 0, 0},
};

ring_menu* const* menu_set_list(menu_set* set, const menu_descriptor* descriptors, int count) {
  // descriptors and count matter only until the list exists.
  if (!set->list) menu_set_build(set, descriptors, count);
  return set->list;
}

namespace {
menu_set tool_menus;
}  // namespace

ring_menu* tool_menu(tool_menu_id id) {
  return menu_set_list(&tool_menus, tool_menu_table, TOOL_MENU_COUNT)[id];
}

int32_t load_tool_menus() {
  return load_menu_link_file(menu_set_list(&tool_menus, tool_menu_table, TOOL_MENU_COUNT),
                             tool_menu_table, TOOL_MENU_COUNT, "dalvq.lmk");
}
