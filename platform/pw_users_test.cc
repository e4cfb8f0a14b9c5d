// The system's user records.
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <string>

#include "platform/platform.h"

TEST(PwUsers, RecordsOfAnIdAndANameAgree) {
  // The fields start with wrong values, so a lookup that left one unset would be noticed.
  pw_user_record by_id{"x", "x", 7};
  ASSERT_TRUE(pw_user_by_id(0, &by_id));
  EXPECT_EQ(by_id.name, "root");
  EXPECT_EQ(by_id.uid, 0u);
  pw_user_record by_name{};
  ASSERT_TRUE(pw_user_by_name("root", &by_name));
  EXPECT_EQ(by_name.uid, 0u);
  EXPECT_EQ(by_name.home, by_id.home);

  // The effective user, against the system's own answer.
  const passwd* own = getpwuid(geteuid());
  pw_user_record me{};
  // The effective user may have no entry at all, as in some containers; then both lookups must
  // fail alike.
  ASSERT_EQ(pw_user_by_id(geteuid(), &me), own != nullptr);
  if (own != nullptr) {
    EXPECT_EQ(me.name, own->pw_name);
    EXPECT_EQ(me.home, own->pw_dir);
  }
}

TEST(PwUsers, UnknownUsersHaveNoRecord) {
  pw_user_record r{"kept", "kept", 5};
  EXPECT_FALSE(pw_user_by_name("nobody-known", &r));
  EXPECT_FALSE(pw_user_by_name("", &r));
  EXPECT_FALSE(pw_user_by_name(nullptr, &r));
  EXPECT_FALSE(pw_user_by_id(4000000000u, &r));
  // A failed lookup leaves the caller's record as it was.
  EXPECT_EQ(r.name, "kept");
}
