/*
 * Runs ring menus against a fake console. The tests queue key events, draw a menu, read one
 * choice, and then compare the answer, the screen rows, the standout cells and the logged output.
 * Keys have to be queued before the choice is read, and the log is emptied after drawing where
 * only the output of the choice matters. Title prefix, title suffix and the message hook live
 * outside the single menu, so the fixture puts them back after every test.
 */
#include <string>
#include <vector>

#include "screen/scr_testing.h"

namespace {

// A ring menu over items given as (key, label, number); control-key items
// have a null label.
struct test_menu {
  // Ends with an entry of key -1. menu.items points into this vector, so adding an entry later
  // means setting that pointer again.
  std::vector<menu_item> items;
  // Owns the texts that the items' description pointers refer to, at the same index as the item.
  std::vector<std::string> descriptions;
  ring_menu menu{};

  test_menu(const char* title, std::initializer_list<menu_item> list) : items(list) {
    for (menu_item& it : items) {
      // An item without a label gets an empty string too, which keeps both vectors in step.
      descriptions.push_back(it.label != nullptr ? std::string("About ") + it.label : "");
      // Number 2 gets help 102, so help_number tells a test which item is current.
      it.help = 100 + it.number;
    }
    // Pointers are taken only once all strings are in place: a growing vector moves its strings,
    // and the characters of a short string move with it.
    for (std::size_t i = 0; i < items.size(); ++i)
      if (items[i].label != nullptr) items[i].description = descriptions[i].c_str();
    // The end mark goes in before items.data() is read, because push_back may move the storage.
    items.push_back(menu_item{-1, 0, nullptr, nullptr, 0});
    menu.title = title;
    menu.items = items.data();
    // With -1 the first item becomes current: a fresh three-item menu shows New in standout and
    // Enter answers 1.
    menu_set_current(&menu, -1);
  }
};

// Help and description are filled in later by the test_menu constructor.
menu_item item(char key, const char* label, int16_t number) {
  return menu_item{key, 0, label, nullptr, number};
}

// The key is wider than a char so that it can hold codes such as SCR_KEY_INTERRUPT.
menu_item control(int16_t key, int16_t number) {
  return menu_item{key, 0, nullptr, nullptr, number};
}

// Twelve items "Choice01" to "Choice12", keys A to L.
std::vector<std::string> choice_labels() {
  std::vector<std::string> labels;
  // The padding zero gives all labels eight characters, on which the page contents expected by the
  // paging test depend.
  for (int i = 1; i <= 12; ++i)
    labels.push_back("Choice" + std::string(i < 10 ? "0" : "") + std::to_string(i));
  return labels;
}

class MenuTest : public ScreenTest {
 protected:
  // The menu state is shared by all tests; without the reset, a prefix such as "<" would show up
  // in the titles of later tests.
  void TearDown() override {
    menu_state = menu_layout{"", "", 0, nullptr, nullptr, nullptr, false};
    scr_tool.clear_message_lines = nullptr;
    ScreenTest::TearDown();
  }
  // Returns what menu_get_choice returns. A failed draw is reported with EXPECT because ASSERT
  // cannot be used in a function that returns a value.
  int32_t choose(test_menu& m, std::initializer_list<pw_key_event> keys, int32_t* chosen) {
    con.keys(keys);
    EXPECT_EQ(menu_draw(&m.menu), 0);
    return menu_get_choice(&m.menu, chosen);
  }
};

// The menu is built directly in the caller's variable. A copy would keep pointers into the vectors
// of the object it was copied from.
test_menu three_items() {
  return test_menu("Title", {item('N', "New", 1), item('R', "Run", 2), item('E', "Exit", 3)});
}

TEST_F(MenuTest, TitleColonThenItemsWithTheFirstInStandout) {
  test_menu m = three_items();
  ASSERT_EQ(menu_draw(&m.menu), 0);
  EXPECT_EQ(row_text(0), "Title:   New  Run  Exit");
  // The title and colon fill columns 0 to 5 and New starts at 9. Standout covers the label and one
  // blank on either side, columns 8 to 12.
  EXPECT_EQ(standout_mask(0), "........SSSSS");
  EXPECT_EQ(row_text(1), "About New");
  // The key wait leaves the console cursor right after the colon.
  con.keys({fake_vk(PW_VK_RETURN)});
  int32_t chosen = 0;
  // Drops the output of the drawing, so that the log holds only what the choice wrote.
  con.take_log();
  EXPECT_EQ(menu_get_choice(&m.menu, &chosen), 1);
  std::string log = con.take_log();
  EXPECT_EQ(log.substr(log.size() - 14), "@0,6 flush key") << log;
}

TEST_F(MenuTest, WithoutTitleOneBlankAndTheCursorAtColumnZero) {
  test_menu m("", {item('N', "New", 1), item('E', "Exit", 2)});
  ASSERT_EQ(menu_draw(&m.menu), 0);
  EXPECT_EQ(row_text(0), "    New  Exit");
  con.keys({fake_vk(PW_VK_RETURN)});
  int32_t chosen = 0;
  con.take_log();
  menu_get_choice(&m.menu, &chosen);
  std::string log = con.take_log();
  EXPECT_EQ(log.substr(log.size() - 14), "@0,0 flush key") << log;
}

TEST_F(MenuTest, PrefixAndSuffixSurroundTheTitle) {
  test_menu m = three_items();
  menu_set_title_prefix("<");
  menu_set_title_suffix(" orders");
  ASSERT_EQ(menu_draw(&m.menu), 0);
  EXPECT_EQ(row_text(0), "<Title orders:   New  Run  Exit");
  // "<Title orders:" takes 14 columns and New starts at 17, so its standout begins on the blank at
  // 16.
  EXPECT_EQ(standout_mask(0).find('S'), 16u);
}

TEST_F(MenuTest, KeysChooseAndMove) {
  // Each case starts on New. Three times Right visits Run, Exit and New again, hence result 1;
  // Left and then Backspace go to Exit and back to Run, hence 2.
  struct {
    const char* what;
    std::vector<pw_key_event> keys;
    int32_t result;
    int bells;
  } cases[] = {
      {"lower-case letter", {fake_char('r')}, 2, 0},
      {"upper-case letter", {fake_char('E')}, 3, 0},
      {"unknown letter rings", {fake_char('z'), fake_vk(PW_VK_RETURN)}, 1, 1},
      {"blank moves on", {fake_char(' '), fake_vk(PW_VK_RETURN)}, 2, 0},
      {"right on the last wraps",
       {fake_vk(PW_VK_RIGHT), fake_vk(PW_VK_RIGHT), fake_vk(PW_VK_RIGHT), fake_vk(PW_VK_RETURN)},
       1,
       0},
      {"left on the first wraps", {fake_vk(PW_VK_LEFT), fake_vk(PW_VK_RETURN)}, 3, 0},
      {"backspace moves back",
       {fake_vk(PW_VK_LEFT), fake_vk(PW_VK_BACK), fake_vk(PW_VK_RETURN)},
       2,
       0},
      {"down on one page is next", {fake_vk(PW_VK_DOWN), fake_vk(PW_VK_RETURN)}, 2, 0},
      {"up on one page wraps to the last", {fake_vk(PW_VK_UP), fake_vk(PW_VK_RETURN)}, 3, 0},
      {"interrupt is ignored", {fake_char(3), fake_vk(PW_VK_RETURN)}, 1, 0},
      {"shell escape", {fake_char('!')}, 33, 0},
  };
  for (const auto& c : cases) {
    test_menu m = three_items();
    // Assigning replaces the queue, so keys left over from one case cannot reach the next.
    con.state().keys.assign(c.keys.begin(), c.keys.end());
    ASSERT_EQ(menu_draw(&m.menu), 0);
    con.take_log();
    // No case expects -7, so the check below also proves that chosen was written.
    int32_t chosen = -7;
    EXPECT_EQ(menu_get_choice(&m.menu, &chosen), c.result) << c.what;
    EXPECT_EQ(chosen, c.result) << c.what;
    std::string log = con.take_log();
    EXPECT_EQ(bells(log), c.bells) << c.what;
    // The shell escape answers 33, the code of '!', which belongs to no item and has no label to
    // look up.
    if (c.result >= 1 && c.result <= 3) {
      // The chosen item is the current one, in standout, with its description.
      const char* labels[] = {"New", "Run", "Exit"};
      EXPECT_EQ(row_text(1), std::string("About ") + labels[c.result - 1]) << c.what;
      // Standout starts on the blank before the label: Run is at column 14, its standout at 13.
      int col = std::string(text(0)).find(labels[c.result - 1]) - 1;
      EXPECT_EQ(standout_mask(0).find('S'), static_cast<std::size_t>(col)) << c.what;
      EXPECT_EQ(help_number, 100 + c.result) << c.what;
    }
  }
}

TEST_F(MenuTest, AControlKeyItemAnswersItsKey) {
  test_menu m("Title", {item('N', "New", 1), control(SCR_KEY_INTERRUPT, 2), item('E', "Exit", 3)});
  int32_t chosen = 0;
  // The answer is the item's key and not its number 2. In a menu without such an item the same key
  // is ignored.
  EXPECT_EQ(choose(m, {fake_char(3)}, &chosen), SCR_KEY_INTERRUPT);
  EXPECT_EQ(chosen, SCR_KEY_INTERRUPT);
  EXPECT_EQ(row_text(0), "Title:   New  Exit");
  // Moves step over it.
  EXPECT_EQ(choose(m, {fake_vk(PW_VK_RIGHT), fake_vk(PW_VK_RETURN)}, &chosen), 3);
}

TEST_F(MenuTest, ItemsThatDoNotFitArePagedWithDots) {
  // The items keep pointers into these strings, so the vector has to outlive the menu.
  std::vector<std::string> labels = choice_labels();
  std::vector<menu_item> list;
  for (int i = 0; i < 12; ++i)
    list.push_back(
        item(static_cast<char>('A' + i), labels[i].c_str(), static_cast<int16_t>(i + 1)));
  // Starts empty and gets its items afterwards, so the end mark, the items pointer and the current
  // item all have to be set again.
  test_menu m("Title", {});
  m.items = list;
  m.items.push_back(menu_item{-1, 0, nullptr, nullptr, 0});
  m.menu.items = m.items.data();
  menu_set_current(&m.menu, -1);

  // Title and blanks take 9 columns and each label 10 with its gap. Six labels and the dots end at
  // 72 columns; a seventh would push the dots past column 80.
  const std::string page1 =
      "Title:   Choice01  Choice02  Choice03  Choice04  Choice05  Choice06  ...";
  const std::string page2 =
      "Title:   ...  Choice07  Choice08  Choice09  Choice10  Choice11  Choice12";
  ASSERT_EQ(menu_draw(&m.menu), 0);
  EXPECT_EQ(row_text(0), page1);
  // Down: the next page, its first item current.
  con.keys({fake_vk(PW_VK_DOWN), fake_vk(PW_VK_RETURN)});
  int32_t chosen = 0;
  EXPECT_EQ(menu_get_choice(&m.menu, &chosen), 7);
  EXPECT_EQ(row_text(0), page2);
  // The leading dots stand at 9 to 11 and Choice07 at 14, so standout begins at 13.
  EXPECT_EQ(standout_mask(0).find('S'), 13u);
  // Left and Right cross a page edge to the neighbouring item, while Up and Down go to the first
  // item of the other page: Up from item 3 wraps to the last page and gives 7, not 12.
  struct {
    const char* what;
    int16_t start;
    pw_key_event key;
    int32_t result;
    const std::string& line;
  } cases[] = {
      {"right off the first page", 6, fake_vk(PW_VK_RIGHT), 7, page2},
      {"right from the last item", 12, fake_vk(PW_VK_RIGHT), 1, page1},
      {"left onto the previous page", 7, fake_vk(PW_VK_LEFT), 6, page1},
      {"left from the first item", 1, fake_vk(PW_VK_LEFT), 12, page2},
      {"down on the last page", 9, fake_vk(PW_VK_DOWN), 1, page1},
      {"up on the first page", 3, fake_vk(PW_VK_UP), 7, page2},
      {"up on a later page", 9, fake_vk(PW_VK_UP), 1, page1},
      {"a letter on another page", 2, fake_char('l'), 12, page2},
      {"a letter on the first page", 8, fake_char('a'), 1, page1},
  };
  for (const auto& c : cases) {
    // Set before drawing, because the page drawn is the one that holds the current item.
    menu_set_current(&m.menu, c.start);
    // A letter ends the choice; a move waits for Enter.
    con.keys({c.key});
    if (c.key.character != 'l' && c.key.character != 'a') con.keys({fake_vk(PW_VK_RETURN)});
    ASSERT_EQ(menu_draw(&m.menu), 0);
    EXPECT_EQ(menu_get_choice(&m.menu, &chosen), c.result) << c.what;
    EXPECT_EQ(row_text(0), c.line) << c.what;
  }
}

TEST_F(MenuTest, AnItemTooWideForAnyPageStopsTheSearch) {
  // With the 9 columns of the title, 76 characters need 85 of the 80 columns.
  std::string wide(76, 'W');
  test_menu m("Title", {item('N', "New", 1), item('R', "Run", 2), item('W', wide.c_str(), 3)});
  ASSERT_EQ(menu_draw(&m.menu), 0);
  EXPECT_EQ(row_text(0), "Title:   New  Run  ...");
  int32_t chosen = 0;
  // The letter would match the wide item, but the search cannot get to its page: the bell rings
  // and Enter still answers item 1.
  con.keys({fake_char('w'), fake_vk(PW_VK_RETURN)});
  con.take_log();
  EXPECT_EQ(menu_get_choice(&m.menu, &chosen), 1);
  EXPECT_NE(con.take_log().find("BEL"), std::string::npos);
  // Its page cannot be shown.
  menu_set_current(&m.menu, 3);
  EXPECT_EQ(menu_draw(&m.menu), -1);
}

TEST_F(MenuTest, MessageLinesAreClearedAfterTheFirstKey) {
  // Static, so that the lambda can count without a capture; only a lambda without captures
  // converts to a plain function pointer.
  static int calls;
  calls = 0;
  scr_tool.clear_message_lines = [] { ++calls; };
  test_menu m = three_items();
  int32_t chosen = 0;
  // Three keys are read, yet the hook may run only once, after the first.
  EXPECT_EQ(choose(m, {fake_vk(PW_VK_RIGHT), fake_vk(PW_VK_RIGHT), fake_vk(PW_VK_RETURN)}, &chosen),
            3);
  EXPECT_EQ(calls, 1);
}

TEST_F(MenuTest, SetCurrentByNumberAndFromTheEnd) {
  test_menu m("Title", {item('N', "New", 1), item('R', "Run", 2), control(SCR_KEY_UP, 3)});
  // A negative value selects by place instead of by number; -2 is the second of these three items.
  menu_set_current(&m.menu, -2);
  EXPECT_EQ(m.menu.current->number, 2);
  menu_set_current(&m.menu, 1);
  EXPECT_EQ(m.menu.current->number, 1);
  menu_set_current(&m.menu, 9);  // no such item: unchanged
  EXPECT_EQ(m.menu.current->number, 1);
}

}  // namespace
