#include <gtest/gtest.h>

#include "netassoc/netassoc.h"

namespace {

// The looks left out after each further miss, and none after a find.
TEST(SpinLooks, EachMissLeavesOutTwiceAsManyUpToTheMost) {
  asf_spin s;
  const int32_t skipped[] = {1, 2, 4, 8, 16, 32, 64, 64, 64};
  for (int32_t want : skipped) {
    SCOPED_TRACE(want);
    ASSERT_TRUE(asf_spin_start(&s));
    asf_spin_done(&s, false);
    for (int32_t i = 0; i < want; ++i) EXPECT_FALSE(asf_spin_start(&s)) << i;
  }
  ASSERT_TRUE(asf_spin_start(&s));
  asf_spin_done(&s, true);
  EXPECT_TRUE(asf_spin_start(&s));
  asf_spin_done(&s, false);
  EXPECT_FALSE(asf_spin_start(&s));  // counting starts over at one
  EXPECT_TRUE(asf_spin_start(&s));
}

// A window ends: a look never becomes a wait without end.
TEST(SpinLooks, TheWindowCloses) {
  asf_spin s;
  ASSERT_TRUE(asf_spin_start(&s));
  while (asf_spin_more(&s)) {
  }
  EXPECT_FALSE(asf_spin_more(&s));
}

}  // namespace
