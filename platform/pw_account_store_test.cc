/*
 * Exercises the account store through its public calls: setting passwords, logging on, reading the
 * token's user and looking names up. Each test builds its own RegSandbox first, and the first test
 * also reads the accounts file under the sandbox root to check its text and modes.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>

#include "platform/platform.h"
#include "platform/pw_testing.h"

TEST(PwAccountStore, LogonAgainstTheStoredHash) {
  RegSandbox reg;
  ASSERT_EQ(pw_account_set_password("alice", "pa55 word"), 0u);
  // The hashes stay out of the registry, in a file only its owner reads.
  std::string dump = reg.dump("HKLM") + reg.dump("HKCU");
  // Finding no "Hash" in either dump shows that the value went to the accounts file and not into
  // the registry trees.
  EXPECT_EQ(dump.find("Hash"), std::string::npos) << dump;
  std::string file = reg.root() + "/local/accounts/accounts.reg";
  std::ostringstream text;
  text << std::ifstream(file, std::ios::binary).rdbuf();
  EXPECT_EQ(text.str().find("pa55"), std::string::npos);
  // Pins the file's layout: a section per user, then the value, whose text starts with the '$'
  // that pw_verify_password insists on.
  EXPECT_NE(text.str().find("\n[alice]\n\"Hash\"=\"$"), std::string::npos) << text.str();
  struct stat st;
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(stat((reg.root() + "/local/accounts").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // The domain cases cover the ways to name this machine: its name in either letter case, "." and
  // null. The trailing blank in one password shows that nothing is trimmed, and "bob" has no
  // stored hash.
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
      // The token must still be 0 after a refusal, since a caller may test it instead of the
      // return code.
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
  // Checks both sides of the limit: PW_PASSWORD_MAX characters are stored and log on, one more is
  // refused.
  std::string longest(PW_PASSWORD_MAX, 'p');
  EXPECT_EQ(pw_account_set_password("alice", (longest + "p").c_str()), 87u);
  ASSERT_EQ(pw_account_set_password("alice", longest.c_str()), 0u);
  intptr_t token = 0;
  EXPECT_EQ(pw_logon_user("alice", nullptr, longest.c_str(), &token), 0u);
  pw_close_handle(token);
}

TEST(PwAccountStore, AccountsAreKnownFromTheStoreOrTheSystem) {
  RegSandbox reg;
  // "storeonly" is found through its stored hash, while root has none in the sandbox and is found
  // through the system's user database.
  ASSERT_EQ(pw_account_set_password("storeonly", "x1"), 0u);
  std::string domain;
  EXPECT_EQ(pw_lookup_account(nullptr, "storeonly", &domain), 0u);
  EXPECT_EQ(domain, "QVTESTHOST");
  EXPECT_EQ(pw_lookup_account(nullptr, "root", &domain), 0u);
  EXPECT_EQ(pw_lookup_account(nullptr, "nobody-known", &domain), PW_ERROR_NONE_MAPPED);
}
