// SIGINT in menu mode: the next menu choice is the interrupt key, unless
// statements running took it; a statement list stops after the statement
// that ran; the query-language
// help hook leaves the help number as it found it.
#include <gtest/gtest.h>

#include <csignal>

#include "oslib/oslib.h"
#include "sqltool/editor_testing.h"
#include "sqltool/load_format.h"

namespace {

menu_item items[] = {{'N', 0, "New", "d", 1}, {-1, 0, nullptr, nullptr, 0}};
ring_menu menu = {"SQL", &items[0], items, 0};

struct interrupt_screen : tool_screen {
  void SetUp() override {
    tool_screen::SetUp();
    menu_interrupt_catch();
  }
  void TearDown() override {
    menu_interrupt_release();
    tool_screen::TearDown();
  }
};

TEST_F(interrupt_screen, TheSignalIsTakenAsTheInterruptKeyOnce) {
  EXPECT_EQ(std::raise(SIGINT), 0);
  EXPECT_EQ(menu_interrupt_pending(), 1);
  int scripted = 1;
  EXPECT_EQ(menu_choose_scripted(&menu, &scripted), SCR_KEY_INTERRUPT);
  EXPECT_EQ(scripted, 0);
  EXPECT_EQ(menu_interrupt_pending(), 0);
  // The keyboard answers the next choice.
  feed({fake_char('n')});
  ASSERT_EQ(menu_draw(&menu), 0);
  EXPECT_EQ(menu_choose_scripted(&menu, &scripted), 1);
}

TEST_F(interrupt_screen, AScriptedChoiceComesBeforeTheInterrupt) {
  session.keystroke_script = "n";
  EXPECT_EQ(std::raise(SIGINT), 0);
  int scripted = 0;
  EXPECT_EQ(menu_choose_scripted(&menu, &scripted), 1);
  EXPECT_EQ(scripted, 1);
  EXPECT_EQ(menu_choose_scripted(&menu, &scripted), SCR_KEY_INTERRUPT);
  session.keystroke_script = nullptr;
}

// While statements run the interrupt key is watched for; SIGINT stops
// them and LOAD, and ends with the outermost run instead of being left for
// the next menu choice.
TEST_F(interrupt_screen, StatementsTakeTheInterruptWhileTheyRun) {
  EXPECT_FALSE(con.state().interrupt_key_watched);
  {
    menu_statement_interrupt run;
    EXPECT_TRUE(con.state().interrupt_key_watched);
    { menu_statement_interrupt nested; }
    EXPECT_TRUE(con.state().interrupt_key_watched);
    EXPECT_FALSE(load_interrupted());
    EXPECT_EQ(std::raise(SIGINT), 0);
    EXPECT_EQ(menu_interrupt_pending(), 1);
    EXPECT_EQ(os_intr_state(), OS_INTR_CAUGHT);
    EXPECT_TRUE(load_interrupted());
  }
  EXPECT_FALSE(con.state().interrupt_key_watched);
  EXPECT_EQ(menu_interrupt_pending(), 0);
  EXPECT_EQ(os_intr_state(), OS_INTR_NONE);
  int scripted = 0;
  feed({fake_char('n')});
  ASSERT_EQ(menu_draw(&menu), 0);
  EXPECT_EQ(menu_choose_scripted(&menu, &scripted), 1);
  // Outside a run the signal is still the next choice's interrupt key.
  EXPECT_EQ(std::raise(SIGINT), 0);
  EXPECT_EQ(menu_choose_scripted(&menu, &scripted), SCR_KEY_INTERRUPT);
}

TEST_F(interrupt_screen, HelpHookPutsTheHelpNumberBack) {
  int32_t loaded = -1;
  pwtest::on_fresh_thread([&] { loaded = load_tool_menus(); });
  ASSERT_EQ(loaded, 0);
  help_set_menu(tool_menu(MENU_HELP));
  struct {
    const char* what;
    int32_t number;
    std::vector<pw_key_event> keys;
  } cases[] = {
      {"a general topic, its menu left", 32203, {fake_char('e')}},
      {"a text of its own, the viewer resumed", 32233, {fake_char('r')}},
  };
  for (const auto& c : cases) {
    help_set_number(500);
    feed(c.keys);
    query_help_hook(c.number, 0);
    EXPECT_EQ(help_current_number(), 500) << c.what;
    EXPECT_TRUE(con.state().keys.empty()) << c.what;
  }
  help_set_menu(nullptr);
}

struct interrupt_batch : tool_fixture {
  void SetUp() override {
    tool_fixture::SetUp();
    menu_interrupt_catch();
  }
  void TearDown() override {
    menu_interrupt_release();
    tool_fixture::TearDown();
  }
};

TEST_F(interrupt_batch, AStatementListStopsAfterTheStatementThatRan) {
  EXPECT_EQ(std::raise(SIGINT), 0);
  EXPECT_EQ(run_buffer_statements("create table a (x integer);\ncreate table b (x integer);"), -1);
  EXPECT_EQ(texts(), (std::vector<std::string>{"create table a (x integer)"}));
  menu_interrupt_take();
  handler_calls().clear();
  EXPECT_EQ(run_buffer_statements("create table a (x integer);\ncreate table b (x integer);"), 0);
  EXPECT_EQ(texts().size(), 2u);
}

}  // namespace
