// Each session of the program qvserver converts text and values with the
// settings its client sent, whatever the server's own environment says.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "server/client_testing.h"

namespace {

// The server's own settings, unlike those of every client below.
struct ServerSettings {
  EnvGuard date{"DBDATE", "DMY4/"};
  EnvGuard money{"DBMONEY", ",EUR"};
  EnvGuard century{"DBCENTURY", "F"};
};

// A client's environment, unset where null.
struct client_case {
  const char* connection;
  const char* dbdate;
  const char* dbmoney;
  const char* dbcentury;
  const char* insert;      // the same values in the client's forms
  const char* date_text;   // DATE 2024-02-03 into a CHAR column
  const char* money_text;  // MONEY 1234.50 into a CHAR column
};

const client_case kClients[] = {
    {"a", "MDY4/", nullptr, "P", "insert into t (k, d, e, m) values (1, '02/03/2024', '12/25/99', '1234.5')",
     "02/03/2024", "$1234.50"},
    {"b", "Y4MD-", ",", nullptr,
     "insert into t (k, d, e, m) values (2, '2024-02-03', '1999-12-25', '1234,5')", "2024-02-03",
     "1234,50"},
};

// The text of a singleton SELECT's first column; what failed otherwise.
std::string text_of(const std::string& select) {
  sqli_statement own{};
  sqli_statement_reset(&own);
  const char* pieces[] = {select.c_str(), nullptr};
  char text[64] = {};
  sqli_value out{};
  out.type = SQLI_H_STRING;
  out.length = sizeof text;
  out.data = text;
  int rc = sqli_execute_into(&own, pieces, 0, nullptr, 1, &out, 0);
  sqli_statement_clear(&own);
  if (rc != 0) return "error " + std::to_string(rc);
  std::string t(text);
  return t.erase(t.find_last_not_of(' ') + 1);
}

// The server's settings while it starts (a base made before the server).
struct ServerStartsWithItsSettings {
  std::unique_ptr<ServerSettings> server_env = std::make_unique<ServerSettings>();
};

class ClientSettingsEndToEnd : protected ServerStartsWithItsSettings, public QvClientFixture {
 protected:
  ClientSettingsEndToEnd() : QvClientFixture({"create database stores"}) {}
  void SetUp() override {
    server_env.reset();
    QvClientFixture::SetUp();
  }
};

TEST_F(ClientSettingsEndToEnd, EachSessionReadsAndWritesInItsClientsForms) {
  ASSERT_EQ(qvs_client_connect(server, "stores@qvlocal"), "");
  ASSERT_EQ(qvs_client_run("create table t (k integer, d date, e date, m money(8,2), "
                           "dc char(20), mc char(20))"),
            0);
  ASSERT_EQ(sqli_disconnect(SQLI_DISCONNECT_ALL, nullptr, 0, 0), 0);
  // Both clients connected at once, each with its own environment.
  for (const client_case& c : kClients) {
    EnvGuard date("DBDATE", c.dbdate), money("DBMONEY", c.dbmoney),
        century("DBCENTURY", c.dbcentury);
    ASSERT_EQ(sqli_connect(SQLI_CONNECT_NAMED, "stores@qvlocal", c.connection, nullptr, nullptr, 0),
              0)
        << c.connection << " " << sqli_ca.message;
  }
  for (const client_case& c : kClients) {
    SCOPED_TRACE(c.connection);
    ASSERT_EQ(sqli_set_connection(SQLI_CONNECT_NAMED, c.connection), 0);
    EXPECT_EQ(qvs_client_run(c.insert), 0) << sqli_ca.message;
  }
  for (const client_case& c : kClients) {
    SCOPED_TRACE(c.connection);
    ASSERT_EQ(sqli_set_connection(SQLI_CONNECT_NAMED, c.connection), 0);
    // The stored values are the same whoever wrote them.
    EXPECT_EQ(qvs_client_number("select count(*) from t where d = mdy(2, 3, 2024) and "
                                "e = mdy(12, 25, 1999) and m * 100 = 123450"),
              2);
    EXPECT_EQ(qvs_client_run("update t set dc = d, mc = m"), 0) << sqli_ca.message;
    EXPECT_EQ(text_of("select dc from t where k = 1"), c.date_text);
    EXPECT_EQ(text_of("select mc from t where k = 2"), c.money_text);
  }
}

}  // namespace
