// The keystroke script's choices, the keyboard after it, and the message
// line of menu mode.
#include <gtest/gtest.h>

#include <string>

#include "sqltool/editor_testing.h"

namespace {
// Items N(1), R(2), M(3) and a control-key item (no label) keyed 'X'.
menu_item test_items[] = {
    {'N', 0, "New", "d", 1},     {'R', 0, "Run", "d", 2}, {'M', 0, "Modify", "d", 3},
    {'X', 0, nullptr, nullptr, 4}, {-1, 0, nullptr, nullptr, 0},
};
ring_menu test_menu = {"SQL", &test_items[0], test_items, 0};

TEST(ScriptNextChoice, TakesOneKeyPerChoiceWithoutRegardToCase) {
  struct row {
    const char* script;
    int choice;
    const char* left;
  } rows[] = {
      {"r", 2, ""},     {"R", 2, ""},    {"n", 1, ""}, {"m", 3, ""},  // case folded
      {"qn", 0, "n"},                                                 // no match, key used up
      {"x", 0, ""},                                                   // control-key items are not chosen
      {"", 0, ""},                                                    // nothing left
  };
  for (const row& r : rows) {
    session.keystroke_script = r.script;
    EXPECT_EQ(script_next_choice(&test_menu), r.choice) << r.script;
    EXPECT_STREQ(session.keystroke_script, r.left) << r.script;
  }
  session.keystroke_script = nullptr;
  EXPECT_EQ(script_next_choice(&test_menu), 0);
  EXPECT_EQ(script_pending_key(), 0);
}

struct menu_choice : tool_screen {
  void TearDown() override {
    session.keystroke_script = nullptr;
    test_menu.current = &test_items[0];
    menu_state = menu_layout{"", "", 0, nullptr, nullptr, nullptr, false};
    tool_screen::TearDown();
  }
};

TEST_F(menu_choice, ScriptFirstThenKeyboard) {
  session.keystroke_script = "rq";
  int scripted = 0;
  EXPECT_EQ(menu_choose_scripted(&test_menu, &scripted), 2);
  EXPECT_EQ(scripted, 1);
  EXPECT_EQ(menu_loop_goes_on(scripted), 1);  // "q" is still left
  // "q" matches nothing: used up, and the keyboard answers.
  feed({fake_char('m')});
  ASSERT_EQ(menu_draw(&test_menu), 0);
  EXPECT_EQ(menu_choose_scripted(&test_menu, &scripted), 3);
  EXPECT_EQ(scripted, 0);
  EXPECT_EQ(script_pending_key(), 0);
  EXPECT_EQ(menu_loop_goes_on(1), 0);  // a used-up script leaves the menu
  EXPECT_EQ(menu_loop_goes_on(0), 1);
}

TEST_F(menu_choice, BottomLineInMenuMode) {
  session.menu_mode = 1;
  win_move(stdscr, 7, 3);
  show_bottom_line("Table dropped.\nsecond");
  EXPECT_EQ(row_text(LINES - 1), " Table dropped.");
  EXPECT_EQ(standout_mask(LINES - 1), std::string(16, 'S'));
  EXPECT_EQ(stdscr->cursor_row, 7);
  EXPECT_EQ(stdscr->cursor_col, 3);
  EXPECT_EQ(tool_output.message_lines_in_use, 1);
  // A long text is cut so that it and two blanks fit the line.
  show_bottom_line(std::string(100, 'a').c_str());
  EXPECT_EQ(row_text(LINES - 1), " " + std::string(COLS - 3, 'a'));
  clear_message_lines();
  EXPECT_EQ(row_text(LINES - 1), "");
  EXPECT_EQ(tool_output.message_lines_in_use, 0);
  session.menu_mode = 0;
}
}  // namespace
