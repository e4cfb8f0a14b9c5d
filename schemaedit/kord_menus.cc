// The schema editor's menu table and its ring_menu objects, filled once
// from "dbkord.lmk".
#include "schemaedit/kord_menus.h"
#include "schemaedit/schemaedit.h"

#include "screen/screen.h"

// Finds the editor's menus by name once a single load has filled them from the menu-link file. The
// table and the menu list run in parallel: the index that the search yields in one picks the
// ring_menu in the other. The search relies on the rows standing in byte order of their names, so
// a new row goes in at its sorted place and KORD_MENU_COUNT grows with it. The number in a row
// counts the menu's items without the closing one of key -1: "_tabcopts" has 5 and closes at
// items[5]. kord_menu loads nothing itself, so kord_load_menus has to run first.
menu_descriptor kord_menu_table[KORD_MENU_COUNT] = {
    {"_ablobcomms", 8, 0, 0, 0}, {"_achkvalcomms", 4, 0, 0, 0}, {"_adfltvalcomms", 4, 0, 0, 0},
    {"_adrowidcomms", 2, 0, 0, 0}, {"_adupscomms", 8, 0, 0, 0}, {"_aexprcomms", 13, 0, 0, 0},
    {"_afloatcomms", 8, 0, 0, 0}, {"_afraccomms", 11, 0, 0, 0}, {"_afrgmtacomms", 3, 0, 0, 0},
    {"_afrgmticomms", 5, 0, 0, 0}, {"_aindexcomms", 8, 0, 0, 0}, {"_aintvlcomms", 14, 0, 0, 0},
    {"_alrowidcomms", 4, 0, 0, 0}, {"_anlscharcomms", 9, 0, 0, 0}, {"_anlsvcharcomms", 9, 0, 0, 0},
    {"_anostrgcomms", 3, 0, 0, 0}, {"_anullscomms", 8, 0, 0, 0}, {"_anumcomms", 10, 0, 0, 0},
    {"_apreccomms", 15, 0, 0, 0}, {"_aqualcomms", 14, 0, 0, 0}, {"_arndrbcomms", 12, 0, 0, 0},
    {"_atabcomms", 11, 0, 0, 0}, {"_atabecomms", 10, 0, 0, 0}, {"_atabrcomms", 10, 0, 0, 0},
    {"_atypecomms", 13, 0, 0, 0}, {"_avalucomms", 9, 0, 0, 0}, {"_avantacomms", 14, 0, 0, 0},
    {"_ayearcomms", 9, 0, 0, 0}, {"_cascdelcomms", 8, 0, 0, 0}, {"_checkcomms", 10, 0, 0, 0},
    {"_cnstcomms", 6, 0, 0, 0}, {"_ctabcomms", 12, 0, 0, 0}, {"_dattcomms", 9, 0, 0, 0},
    {"_defltcomms", 10, 0, 0, 0}, {"_delcomms", 3, 0, 0, 0}, {"_drrowidcomms", 2, 0, 0, 0},
    {"_edexcomms", 4, 0, 0, 0}, {"_exitcomms", 3, 0, 0, 0}, {"_exprcomms", 10, 0, 0, 0},
    {"_fkeycomms", 10, 0, 0, 0}, {"_frgmtcomms", 4, 0, 0, 0}, {"_lockopts", 3, 0, 0, 0},
    {"_losscomms", 3, 0, 0, 0}, {"_mblobcomms", 8, 0, 0, 0}, {"_mchkvalcomms", 4, 0, 0, 0},
    {"_mdfltvalcomms", 4, 0, 0, 0}, {"_mdupscomms", 8, 0, 0, 0}, {"_mfloatcomms", 8, 0, 0, 0},
    {"_mfraccomms", 11, 0, 0, 0}, {"_mindexcomms", 8, 0, 0, 0}, {"_mintvlcomms", 14, 0, 0, 0},
    {"_mnlscharcomms", 9, 0, 0, 0}, {"_mnlsvcharcomms", 9, 0, 0, 0}, {"_mnullscomms", 8, 0, 0, 0},
    {"_mnumcomms", 10, 0, 0, 0}, {"_mpreccomms", 15, 0, 0, 0}, {"_mqualcomms", 14, 0, 0, 0},
    {"_mtypecomms", 13, 0, 0, 0}, {"_mvalucomms", 9, 0, 0, 0}, {"_mvantacomms", 14, 0, 0, 0},
    {"_myearcomms", 9, 0, 0, 0}, {"_pkeycomms", 10, 0, 0, 0}, {"_rndrbcomms", 10, 0, 0, 0},
    {"_strgcomms", 3, 0, 0, 0}, {"_tabaopts", 6, 0, 0, 0}, {"_tabcopts", 5, 0, 0, 0},
    {"_tatabcomms", 12, 0, 0, 0}, {"_tctabcomms", 12, 0, 0, 0}, {"_ucdelcomms", 3, 0, 0, 0},
    {"_undelcomms", 3, 0, 0, 0}, {"_uniqcomms", 10, 0, 0, 0}, {"_vadeftypecomms", 11, 0, 0, 0},
    {"_vmdeftypecomms", 11, 0, 0, 0}, {"_yneditcomms", 2, 0, 0, 0}, {"_zadeftypecomms", 13, 0, 0, 0},
    {"_zmdeftypecomms", 13, 0, 0, 0},
};

namespace {
bool menus_loaded = false;
menu_set kord_menus;

ring_menu* const* kord_menu_list() {
  return menu_set_list(&kord_menus, kord_menu_table, KORD_MENU_COUNT);
}
}  // namespace

// A name that the table lacks gives a negative index, and null is returned before the list is
// indexed.
ring_menu* kord_menu(const char* name) {
  int i = menu_link_find(name, kord_menu_table, KORD_MENU_COUNT);
  return i < 0 ? nullptr : kord_menu_list()[i];
}

int32_t kord_load_menus() {
  if (menus_loaded) return 0;
  // Set ahead of the read, so the file is read at most once, even if that read fails. Only the
  // first call returns the load's result; later calls return 0.
  menus_loaded = true;
  return load_menu_link_file(kord_menu_list(), kord_menu_table, KORD_MENU_COUNT, "dbkord.lmk");
}
