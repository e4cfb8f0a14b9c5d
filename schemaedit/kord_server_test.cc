// Generated statements run on the server stand-in, the catalog read back.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/pw_testing.h"
#include "schemaedit/kord_catalog_testing.h"
#include "schemaedit/kord_generate.h"
#include "schemaedit/kord_model.h"
#include "schemaedit/kord_sql.h"
#include "server/client_testing.h"
#include "schemaedit/kord_testing.h"

namespace {

qvs_test_options with_database() {
  qvs_test_options o;
  o.schema = {"create database stores", "create database logged with log"};
  return o;
}

class KordServer : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(qvs_client_connect(server, "stores@qvlocal"), "");
    kord_reset_screens();
    kord_options = kord_table_options{};
    kord_test_set_executor(nullptr);
  }
  void TearDown() override {
    kord_free_lists();
    kord_sql_free();
    kord_tabid_lookup = kord_find_tabid;
    sqli_disconnect(SQLI_DISCONNECT_ALL, nullptr, 1, 0);
  }
  // As a member, the server exists before SetUp connects and is destroyed after TearDown has
  // disconnected.
  QvServer server{with_database()};
};

TEST_F(KordServer, GeneratedStatementsRun) {
  // The order matters, since the statements share one database. Column x is added before it is
  // dropped, and index qv105_3 is made on c3 before that column is modified and renamed.
  const char* texts[] = {
      "create table t1(c1 char(10) default \"abc\",c2 serial(1) not null,c3 decimal(16), "
      "unique (c1) constraint u1)",
      "create unique index qv105_2 on t1(c2)",
      "create  index qv105_3 on t1(c3) fillfactor 80",
      "create table t2(a integer,b integer, check ( a > 0) constraint ck1,  check ( b < a), "
      "primary key (a,b)) extent size 16  next size 8  lock mode row ",
      "create table t3(u char(8) default USER,d date default TODAY,n integer default NULL,"
      "i smallint default -7,x text IN TABLE,f float)",
      "alter table t1 add(x integer before c3),modify(c3 char(30))",
      "alter table t1 drop (x)",
      "rename column t1.c3 to c4",
      "alter table t1 lock mode (row) ",
      "drop index qv105_3",
  };
  for (const char* t : texts) {
    EXPECT_EQ(kord_sql_execute(t), 0) << t << ": " << kord_sql_status() << " " << sqli_ca.message;
  }
}

TEST_F(KordServer, ANewTableIsCreatedAsTheModelSays) {
  kord_tabid_lookup = kord_find_tabid;
  // Sleeps return at once, so a wait during generation costs the test no time.
  static const pw_clock_ops no_sleep = pw_test_clock_with({.sleep_ms = [](int64_t) {}});
  ClockGuard clock(&no_sleep);
  std::strcpy(kord_options.name, "t9");
  kord_set_kind(KORD_COLUMNS);
  struct { const char* name; int16_t type; int32_t length, scale; char nulls; } cols[] = {
      {"c1", KORD_CHAR, 10, 0, 'y'}, {"c2", KORD_SERIAL, 4, 0, 'n'},
      {"c3", KORD_DECIMAL, 16, -1, 'y'}, {"c4", KORD_VARCHAR, 40, 2, 'n'}};
  for (auto& c : cols) {
    // With no current node the insert puts the new column at the end, which is why the payload is
    // then taken from last and why colno 1 to 4 follow the order of cols.
    kord_screens[KORD_COLUMNS].current = nullptr;
    ASSERT_EQ(kord_node_insert(), 0);
    auto* k = static_cast<kord_column*>(kord_screens[KORD_COLUMNS].last->payload);
    std::strcpy(k->name, c.name);
    k->type = c.type;
    k->length = c.length;
    k->scale = c.scale;
    k->nulls = c.nulls;
  }
  auto* c2 = static_cast<kord_column*>(kord_node_nth(2)->payload);
  // Column 2 asks for a unique index. The generator forms its name from the table id and the
  // column number, as the sysindexes query below expects.
  std::strcpy(c2->index_name, "y");
  c2->index_kind = 'U';
  ASSERT_EQ(kord_generate(), 0) << kord_sql_status() << " " << sqli_ca.message;
  int32_t tabid = kord_options.tabid;
  ASSERT_GT(tabid, 0);
  std::string where = " from quorvane.syscolumns where tabid = " + std::to_string(tabid);
  // 0x100 is added for the columns entered with nulls 'n': c2 is 6 + 256 = 262 and c4 is 13 + 256
  // = 269.
  const int32_t types[] = {0, 6 | 0x100, 5, 13 | 0x100};
  // Two lengths are packed into bytes. Decimal 16 with scale -1 gives 0x10 and 0xFF, and varchar
  // 40 with 2 gives 0x02 and 0x28.
  const int32_t lengths[] = {10, 4, 0x10FF, 0x0228};
  for (int n = 1; n <= 4; ++n) {
    std::string col = where + " and colno = " + std::to_string(n);
    EXPECT_EQ(catalog_number("select coltype" + col), types[n - 1]) << n;
    EXPECT_EQ(catalog_number("select collength" + col), lengths[n - 1]) << n;
  }
  EXPECT_EQ(catalog_number("select count(*) from quorvane.sysindexes where idxname = 'qv" +
                              std::to_string(tabid) + "_2' and idxtype = 'U'"),
            1);
  int32_t found = 0;
  // A missing table is no error: the result is 0 and the id is -1, so a caller has to test the id
  // as well.
  EXPECT_EQ(kord_find_tabid("nosuch", &found), 0);
  EXPECT_EQ(found, -1);
  EXPECT_EQ(kord_find_tabid("t%", &found), 0);  // no pattern in the table name
  EXPECT_EQ(found, -1);
}

TEST_F(KordServer, LockAndUnlockWithAndWithoutTransactions) {
  for (const char* db : {"stores@qvlocal", "logged@qvlocal"}) {
    sqli_disconnect(SQLI_DISCONNECT_ALL, nullptr, 1, 0);
    ASSERT_EQ(qvs_client_connect(server, db), "");
    ASSERT_EQ(kord_sql_execute("create table lk(a integer)"), 0) << db;
    EXPECT_EQ(kord_lock_table("lk"), 0) << db;
    int32_t id = 0;
    EXPECT_EQ(kord_find_tabid("lk", &id), 0) << db;  // inside the lock's work
    EXPECT_GT(id, 0) << db;
    EXPECT_EQ(kord_unlock_table("lk"), 0) << db;
    EXPECT_EQ(kord_sql_status(), 0) << db;
    // The lock's own status must come back even where the work begun for it has been rolled back.
    EXPECT_EQ(kord_lock_table("nosuch"), -206) << db;
  }
}

}  // namespace
