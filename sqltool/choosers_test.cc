// The choosers on the in-memory console over the catalog of the server
// stand-in: tables paged past one screen, typed names looked up, dbspaces
// and servers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "server/client_testing.h"
#include "sqltool/editor_testing.h"
#include "sqltool/info_internal.h"

namespace {

// "table_00_xxxxxxxxx" to "table_59_xxxxxxxxx": 18 bytes each, so that three
// columns of them fill a page before the list ends.
std::string table_name(int i) {
  char name[32];
  std::snprintf(name, sizeof name, "table_%02d_xxxxxxxxx", i);
  return name;
}

qvs_test_options sixty_tables() {
  qvs_test_options o;
  o.schema = {"create database stores"};
  for (int i = 0; i < 60; ++i) o.schema.push_back("create table " + table_name(i) + " (a integer)");
  return o;
}

// The keys of one answer, ended by Enter; an empty text is Enter alone.
std::vector<pw_key_event> typed(const std::string& text) {
  std::vector<pw_key_event> keys;
  for (char c : text) keys.push_back(fake_char(c));
  keys.push_back(fake_vk(PW_VK_RETURN));
  return keys;
}

// The tests of a suite share one server with the sixty tables, and each test opens its own
// connection to it.
class Choosers : public tool_screen {
 protected:
  static void SetUpTestSuite() { server = new QvServer(sixty_tables()); }
  static void TearDownTestSuite() {
    delete server;
    server = nullptr;
  }
  void SetUp() override {
    tool_screen::SetUp();
    ASSERT_EQ(qvs_client_connect(*server, "stores@qvlocal"), "");
  }
  // The session is global. An ANSI flag left set would send the next test's listed names through
  // the table look-up instead of accepting them at once.
  void TearDown() override {
    sqli_disconnect(SQLI_DISCONNECT_ALL, nullptr, 1, 0);
    session.ansi_database = 0;
    tool_screen::TearDown();
  }
  static QvServer* server;
};
QvServer* Choosers::server = nullptr;

TEST_F(Choosers, TablesArePagedPastOneScreen) {
  // Page 1 holds 50 names and " ..."; "." and Enter in the field turn the
  // page, Enter takes the highlighted name.
  feed({fake_char('.'), fake_vk(PW_VK_RETURN), fake_vk(PW_VK_DOWN), fake_vk(PW_VK_RETURN)});
  std::string name;
  ASSERT_EQ(choose_table(PROMPT_DROP_TABLE, &name, 2), 0);
  // Page 1 ends with table_49, so page 2 starts highlighted on table_50 and Down moves to
  // table_51.
  EXPECT_EQ(name, table_name(51));
  EXPECT_TRUE(con.state().keys.empty());
}

TEST_F(Choosers, TypedNamesAreLookedUpAndAskedAgain) {
  struct {
    const char* what;
    // Answers typed one after another: a refused name makes the chooser ask again and take the
    // next one.
    std::vector<std::string> answers;
    int mode;
    int result;
    const char* name;
    // The error shown last. It remains after a later answer is accepted, so "nosuch" followed by a
    // listed name still gives -839.
    int last_code;
  } cases[] = {
      {"a catalog table typed", {"systables"}, 0, 0, "systables", 0},
      {"not found, then a listed name", {"nosuch", table_name(7)}, 0, 0, "table_07_xxxxxxxxx",
       -839},
      {"a name that is no identifier", {"a;b", "systables"}, 0, 0, "systables", -809},
      {"a database part for drop", {"stores:" + table_name(3)}, 2, -1, "", -556},
      {"a database part otherwise", {"stores:" + table_name(3)}, 0, 0,
       "stores:table_03_xxxxxxxxx", 0},
  };
  for (const auto& c : cases) {
    // Cleared for each case, because an accepted name does not reset the code of the case before.
    session.last_code = 0;
    for (const std::string& a : c.answers) feed(typed(a));
    std::string name;
    EXPECT_EQ(choose_table(PROMPT_DROP_TABLE, &name, c.mode), c.result) << c.what;
    EXPECT_EQ(name, c.name) << c.what;
    EXPECT_EQ(session.last_code, c.last_code) << c.what;
    EXPECT_TRUE(con.state().keys.empty()) << c.what;
    // Keys left over from a failed case would otherwise be read as answers by the next one.
    con.state().keys.clear();
  }
}

// With the ANSI flag set, being in the list is not enough: the name goes through check_table_name,
// which fills in the login name as the owner. The chooser still returns the name as typed, without
// an owner.
TEST_F(Choosers, InAnAnsiDatabaseAListedNameIsLookedUpWithTheLoginName) {
  session.ansi_database = 1;
  feed(typed(table_name(1)));
  std::string name;
  EXPECT_EQ(choose_table(PROMPT_DROP_TABLE, &name, 2), 0);
  EXPECT_EQ(name, table_name(1));
}

// No keys are queued, so the name can come from nowhere but first_answer. The pointer is cleared
// on use, and a second chooser would ask the user.
TEST_F(Choosers, FirstAnswerIsTakenOnce) {
  session.first_answer = "given";
  std::string name;
  EXPECT_EQ(choose_table(PROMPT_DROP_TABLE, &name, 2), 0);
  EXPECT_EQ(name, "given");
  EXPECT_EQ(session.first_answer, nullptr);
}

TEST_F(Choosers, DbspacesStartOnTheRootDbspace) {
  std::string root, of_database, chosen;
  root_dbspace_name(&root);
  EXPECT_EQ(root, "rootdbs");
  ASSERT_EQ(database_dbspace_name("stores", &of_database), 0);
  EXPECT_EQ(of_database, "rootdbs");
  // Enter alone accepts the name that the pick list was started with.
  feed({fake_vk(PW_VK_RETURN)});
  EXPECT_EQ(choose_dbspace(root.c_str(), &chosen), 0);
  EXPECT_EQ(chosen, "rootdbs");
  // Character 3 is Ctrl-C, which ends the pick list with the result for an interrupt.
  feed({fake_char(3)});
  EXPECT_EQ(choose_dbspace(nullptr, &chosen), -2);
}

// An empty procedure list ends the chooser before a pick list opens, with -2 and the caller's
// string untouched.
TEST_F(Choosers, NoProceduresChooseNothing) {
  std::string name = "kept";
  EXPECT_EQ(choose_procedure(&name), -2);
  EXPECT_EQ(name, "kept");
}

// Unlike the procedure chooser, an empty trigger list counts as success and clears the name, so
// the caller must test for an empty string.
TEST_F(Choosers, ATableWithoutTriggersGivesAnEmptyName) {
  std::string name = "kept";
  EXPECT_EQ(choose_trigger(table_name(0).c_str(), &name), 0);
  EXPECT_EQ(name, "");
}

TEST_F(Choosers, ServersAreTheSqlhostsEntriesSorted) {
  std::vector<std::string> servers = list_servers();
  EXPECT_TRUE(std::is_sorted(servers.begin(), servers.end()));
  EXPECT_NE(std::find(servers.begin(), servers.end(), "qvlocal"), servers.end());
  EXPECT_NE(std::find(servers.begin(), servers.end(), "qvlocal_pipe"), servers.end());
}

TEST_F(Choosers, DatabaseListOffersTheServersDatabases) {
  feed(typed("stores"));
  // The chooser copies its pick into the caller's array without being told a size, so the array
  // needs PICK_FIELD_SIZE bytes.
  char answer[PICK_FIELD_SIZE] = "";
  EXPECT_EQ(choose_database_to_drop(answer), 0);
  EXPECT_STREQ(answer, "stores");
}

}  // namespace

namespace {

// Adds the loaded tool menus to the connected screen, for dialogs that run through several
// prompts.
class MenuDialogs : public Choosers {
 protected:
  void SetUp() override {
    Choosers::SetUp();
    int32_t loaded = -1;
    pwtest::on_fresh_thread([&] { loaded = load_tool_menus(); });
    ASSERT_EQ(loaded, 0);
  }
  bool logged(const std::string& text) {
    for (const std::string& line : server->log_lines())
      if (line.find(text) != std::string::npos) return true;
    return false;
  }
};

TEST_F(MenuDialogs, ConnectTakesAListedServerOrATypedDatabase) {
  // A server alone: the database chooser follows the connection.
  struct {
    const char* typed;
    const char* chosen;
    const char* database;
  } cases[] = {{"qvlocal", "stores", "stores"}, {"stores@qvlocal", nullptr, "stores"}};
  for (const auto& c : cases) {
    // Each case starts as if no connection had been made; otherwise the second would run on the
    // connection of the first.
    sqli_disconnect(SQLI_DISCONNECT_ALL, nullptr, 1, 0);
    session.connection_state = 0;
    feed(typed(c.typed));
    feed(typed(""));  // no user: no password asked
    // "qvlocal" names no database, so a third answer is needed. "stores@qvlocal" brings its own,
    // and the check for leftover keys shows that nothing more was asked.
    if (c.chosen) feed(typed(c.chosen));
    EXPECT_EQ(connect_dialog(), 0) << c.typed;
    EXPECT_EQ(session.connection_state, 2) << c.typed;
    EXPECT_STREQ(session.current_server, "qvlocal") << c.typed;
    EXPECT_STREQ(session.current_database, c.database) << c.typed;
    EXPECT_TRUE(con.state().keys.empty()) << c.typed;
  }
}

TEST_F(MenuDialogs, CreateForAnotherServerConnectsForTheDialogAndReturns) {
  // The implicit connection is on qvlocal; the new name names the pipe entry.
  sqli_disconnect(SQLI_DISCONNECT_ALL, nullptr, 1, 0);
  session.connection_state = 0;
  ASSERT_EQ(open_database("stores"), 0);
  ASSERT_EQ(session.connection_state, 3);
  ASSERT_STREQ(session.current_server, "qvlocal");
  // The whole dialog is queued beforehand, since database_menu keeps control until it returns.
  feed({fake_char('c')});
  feed(typed("newdb@qvlocal_pipe"));
  feed({fake_char('l'), fake_char('b'), fake_char('e'), fake_char('c'), fake_char('e')});
  database_menu();
  EXPECT_TRUE(con.state().keys.empty());
  // The doubled blanks come from create_database_text, whose pieces bring their own: the quoted
  // name ends in a blank, " with " has one on both sides and " buffered log " starts with one.
  EXPECT_TRUE(logged("create database 'newdb@qvlocal_pipe'  with  buffered log"));
  // The default connection is current again.
  EXPECT_EQ(session.connection_state, 3);
  EXPECT_STREQ(session.current_server, "qvlocal");
}

}  // namespace
