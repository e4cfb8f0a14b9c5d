/*
 * Checks that a hash accepts its own password and nothing close to it, that malformed hashes are
 * refused, and that the account names resolve.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "platform/platform.h"

TEST(PwAccount, HashVerifiesOnlyItsPassword) {
  std::string hash = pw_hash_password("s3cret pass");
  ASSERT_FALSE(hash.empty());
  EXPECT_EQ(hash.find("s3cret"), std::string::npos);
  EXPECT_EQ(hash[0], '$');
  EXPECT_TRUE(pw_verify_password("s3cret pass", hash));
  for (const char* wrong : {"s3cret pas", "s3cret pass ", "", "S3cret pass"})
    EXPECT_FALSE(pw_verify_password(wrong, hash)) << wrong;
  EXPECT_FALSE(pw_verify_password(nullptr, hash));
  EXPECT_NE(pw_hash_password("s3cret pass"), hash) << "salts must differ";
}

TEST(PwAccount, RejectsMalformedHashes) {
  // Four of these fail on the missing leading '$'; "$unknown$x$y" gets as far as crypt_r, which
  // must report the method as unusable.
  for (const char* bad : {"", "*", "plain", "$unknown$x$y", "!locked"})
    EXPECT_FALSE(pw_verify_password("plain", bad)) << bad;
}

TEST(PwAccount, ProcessAndSystemAccounts) {
  EXPECT_FALSE(pw_process_account_name().empty());
  EXPECT_EQ(pw_system_account_name(), "root");
  if (geteuid() == 0) {
    EXPECT_EQ(pw_process_account_name(), "root");
  }
}
