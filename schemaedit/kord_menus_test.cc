// The schema editor's menus from the installed "dbkord.lmk".
#include <gtest/gtest.h>

#include <cstring>

#include "platform/pw_testing.h"
#include "schemaedit/kord_menus.h"
#include "schemaedit/schemaedit.h"
#include "screen/screen.h"

namespace {

// Checks the order of the menu table and the menus that one load yields from the installed link
// file. The first test needs no load: it compares neighbouring names and looks up an unknown one.
// The second loads twice on a fresh thread while capturing descriptor 2, then reads the filled
// menus through kord_menu.
TEST(KordMenus, TheTableIsSortedForTheSearch) {
  for (int i = 1; i < KORD_MENU_COUNT; ++i)
    EXPECT_LT(std::strcmp(kord_menu_table[i - 1].name, kord_menu_table[i].name), 0)
        << kord_menu_table[i].name;
  EXPECT_EQ(kord_menu("_nosuchcomms"), nullptr);
}

TEST(KordMenus, LoadOnceFillsEveryMenu) {
  int32_t first = -1, second = -1;
  std::string errors;
  pwtest::on_fresh_thread([&] {
    CapturedFd err(2);
    first = kord_load_menus();
    // Returns 0 through the loaded flag, without a second read.
    second = kord_load_menus();
    errors = err.finish();
  });
  ASSERT_EQ(first, 0) << errors;
  EXPECT_EQ(second, 0);
  EXPECT_EQ(errors, "");
  // The counts the editor's option menus are read with.
  struct {
    const char* name;
    int items;
  } fixed[] = {{"_tabcopts", 5},     {"_tabaopts", 6},     {"_lockopts", 3},
               {"_strgcomms", 3},    {"_frgmtcomms", 4},   {"_afrgmticomms", 5},
               {"_afrgmtacomms", 3}, {"_anostrgcomms", 3}, {"_cnstcomms", 6},
               {"_alrowidcomms", 4}, {"_adrowidcomms", 2}, {"_drrowidcomms", 2}};
  for (const auto& f : fixed) {
    const ring_menu* m = kord_menu(f.name);
    ASSERT_NE(m, nullptr) << f.name;
    // The item just past the count must be the end mark and the one before it a real item, which
    // pins the count exactly.
    EXPECT_EQ(m->items[f.items].key, -1) << f.name;
    EXPECT_NE(m->items[f.items - 1].key, -1) << f.name;
  }
  // A screen menu answers the arrow keys through its control-key items.
  const ring_menu* columns = kord_menu("_ctabcomms");
  EXPECT_STREQ(columns->items[0].label, "Add");
  EXPECT_EQ(columns->items[7].key, SCR_KEY_UP);
  // Item numbers start at 1, so index 7 holds number 8.
  EXPECT_EQ(columns->items[7].number, 8);
  EXPECT_EQ(columns->items[7].label, nullptr);
}

}  // namespace
