// A session on the server stand-in: the lock of an existing table and its
// release, with and without transactions.
#include <string>
#include <vector>

#include "schemaedit/kord_screen_testing.h"
#include "server/client_testing.h"
#include "schemaedit/kord_testing.h"

namespace {

// Runs whole sessions through kord_edit_table with the real lookup, lock and unlock, while load
// and screens are replaced. The executor notes each statement in sent before running it, and the
// screens step adds a marker. Comparing sent then shows which statements came before and after the
// screens.
std::vector<std::string> sent;
int32_t recording_executor(const char* text) {
  sent.push_back(text);
  // Calls kord_sql_execute directly, because kord_executor would lead back into this function.
  return kord_sql_execute(text);
}
int32_t no_load(int32_t) {
  kord_reset_screens();
  return 0;
}
int32_t leave_screens(int32_t, int32_t) {
  sent.push_back("(screens)");
  return 0;
}

qvs_test_options two_databases() {
  qvs_test_options o;
  o.schema = {"create database stores", "create database logged with log"};
  return o;
}

struct session_server : kord_screen_test {
  void SetUp() override {
    kord_screen_test::SetUp();
    // Starts from the calls in force, so that find, lock and unlock keep their own functions.
    kord_session_calls calls = kord_session;
    calls.load = no_load;
    calls.screens = leave_screens;
    kord_test_set_session(&calls);
    kord_test_set_executor(recording_executor);
    sent.clear();
  }
  void TearDown() override {
    kord_test_set_session(nullptr);
    kord_test_set_executor(nullptr);
    kord_tabid_lookup = nullptr;
    kord_alter_mode = kord_create_mode = 0;
    sqli_disconnect(SQLI_DISCONNECT_ALL, nullptr, 1, 0);
    kord_screen_test::TearDown();
  }
  QvServer server{two_databases()};
};

TEST_F(session_server, AlterLocksAndReleasesCreateTakesNoLock) {
  // With a log, the commit releases the lock and no further statement is sent. Without one, the
  // commit reports -256 and kord_unlock_table sends unlock table.
  struct row {
    const char* database;
    std::vector<std::string> alter;
  } rows[] = {
      {"logged", {"lock table t1 in exclusive mode", "(screens)"}},
      {"stores", {"lock table t1 in exclusive mode", "(screens)", "unlock table t1"}},
  };
  for (const row& r : rows) {
    sqli_disconnect(SQLI_DISCONNECT_ALL, nullptr, 1, 0);
    ASSERT_EQ(qvs_client_connect(server, (std::string(r.database) + "@qvlocal").c_str()), "");
    ASSERT_EQ(qvs_client_run("create table t1(a integer)"), 0);
    sent.clear();
    EXPECT_EQ(kord_edit_table("qvlocal", r.database, "t1", 'a', 1), 0) << r.database;
    EXPECT_EQ(sent, r.alter) << r.database;
    EXPECT_GT(kord_options.tabid, 0);
    if (r.database == std::string("logged")) {
      // No work is left open: the next one begins.
      EXPECT_EQ(sqli_begin_work(), 0);
      sqli_rollback();
    }
    sent.clear();
    EXPECT_EQ(kord_edit_table("qvlocal", r.database, "t2", 'c', 1), 0) << r.database;
    // t2 does not exist, so the lookup leaves -1 and the session goes to the screens without a
    // lock.
    EXPECT_EQ(sent, std::vector<std::string>{"(screens)"}) << r.database;
    EXPECT_EQ(kord_options.tabid, -1);
  }
}

}  // namespace
