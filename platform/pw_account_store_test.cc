#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"
#include "platform/pw_regsandbox.h"

TEST(PwAccountStore, LogonAgainstTheStoredHash) {
  RegSandbox reg;
  ASSERT_EQ(pw_account_set_password("alice", "pa55 word"), 0u);
  std::string dump = reg.dump("HKLM");
  EXPECT_EQ(dump.find("pa55"), std::string::npos);
  EXPECT_NE(dump.find("\"Hash\"=\"$"), std::string::npos);
  struct Case {
    const char* user;
    const char* domain;
    const char* password;
    uint32_t rc;
  } cases[] = {
      {"alice", "QVTESTHOST", "pa55 word", 0},
      {"alice", "qvtesthost", "pa55 word", 0},
      {"alice", ".", "pa55 word", 0},
      {"alice", nullptr, "pa55 word", 0},
      {"alice", "ELSEWHERE", "pa55 word", 1326},
      {"alice", nullptr, nullptr, 86},
      {"alice", nullptr, "", 1326},
      {"alice", nullptr, "pa55 word ", 1326},
      {"bob", nullptr, "pa55 word", 1326},
      {"a\\lice", nullptr, "pa55 word", 1326},
  };
  for (const Case& c : cases) {
    intptr_t token = 0;
    EXPECT_EQ(pw_logon_user(c.user, c.domain, c.password, &token), c.rc) << c.user;
    if (c.rc == 0) {
      EXPECT_EQ(pw_token_user(token), "alice");
      EXPECT_TRUE(pw_close_handle(token));
    } else {
      EXPECT_EQ(token, 0);
    }
  }
}

TEST(PwAccountStore, RefusesBadNamesAndEmptyPasswords) {
  RegSandbox reg;
  EXPECT_EQ(pw_account_set_password("", "x"), 87u);
  EXPECT_EQ(pw_account_set_password("a\\b", "x"), 87u);
  EXPECT_EQ(pw_account_set_password("alice", ""), 87u);
  EXPECT_EQ(pw_account_set_password("alice", nullptr), 87u);
}

TEST(PwAccountStore, AccountsAreKnownFromTheStoreOrTheSystem) {
  RegSandbox reg;
  ASSERT_EQ(pw_account_set_password("storeonly", "x1"), 0u);
  std::string domain;
  EXPECT_EQ(pw_lookup_account(nullptr, "storeonly", &domain), 0u);
  EXPECT_EQ(domain, "QVTESTHOST");
  EXPECT_EQ(pw_lookup_account(nullptr, "root", &domain), 0u);
  EXPECT_EQ(pw_lookup_account(nullptr, "nobody-known", &domain), PW_ERROR_NONE_MAPPED);
}
