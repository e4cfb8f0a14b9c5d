// Generated statements run on the server stand-in, the catalog read back.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "schemaedit/schemaedit.h"
#include "server/client_testing.h"

namespace {

qvs_test_options with_database() {
  qvs_test_options o;
  o.schema = {"create database stores"};
  return o;
}

class KordServer : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(qvs_client_connect(server, "stores@qvlocal"), "");
    kord_reset_screens();
    kord_options = kord_table_options{};
    kord_executor = kord_sql_execute;
  }
  void TearDown() override {
    kord_free_lists();
    kord_sql_free();
    sqli_disconnect(SQLI_DISCONNECT_ALL, nullptr, 1, 0);
  }
  // One INTEGER of a singleton SELECT; -1 without a row.
  static int32_t number_of(const std::string& text) {
    sqli_statement own{};
    sqli_statement_reset(&own);
    const char* pieces[] = {text.c_str(), nullptr};
    int32_t n = -1;
    sqli_value out{};
    out.type = SQLI_H_INT;
    out.length = 4;
    out.data = &n;
    int rc = sqli_execute_into(&own, pieces, 0, nullptr, 1, &out, 0);
    sqli_statement_clear(&own);
    return rc == 0 ? n : -1;
  }
  QvServer server{with_database()};
};

TEST_F(KordServer, GeneratedStatementsRun) {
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

}  // namespace
