// The layer's texts in the client locale: the '@' search by characters of a
// double-byte locale, and the current directory in the client's code set.
#include <gtest/gtest.h>

#include "locale/zm.h"
#include "netassoc/netassoc.h"
#include "values/locale_seam.h"
#include "values/values.h"

namespace {

// The double-byte test locale as the client locale. Its two-byte characters
// are 0x81 or 0x82 and a second byte of 0x21..0x7e, so a second byte can
// look like '@'.
class DoubleByteClient : public ::testing::Test {
 protected:
  void SetUp() override {
    // Started first, so that no later start-up replaces the test's locale.
    ASSERT_EQ(locale_ensure_init(), 0);
    ASSERT_EQ(_zm_lc_load(&loc, "xx_XX.sjis", nullptr, NET_TEST_LOCALE_DIR), 0);
    ASSERT_EQ(loc->single_byte, 0);
    saved = client_locale;
    client_locale = loc;
  }
  void TearDown() override {
    client_locale = saved;
    if (loc) _zm_lc_unload(loc);
  }
  zm_locale* loc = nullptr;
  zm_locale* saved = nullptr;
};

struct at_case {
  const char* text;
  int offset;
  int status;
};

TEST_F(DoubleByteClient, AtInsideACharacterIsNotFound) {
  const at_case cases[] = {
      {"db@server", 2, 0},    {"@server", 0, 0},  {"\x81@", 0, -1}, {"d\x81@b@server", 4, 0},
      {"\x82@\x81@@x", 4, 0}, {"nothing", 0, -1}, {"", 0, -1},
  };
  for (const at_case& c : cases) {
    int st = 9;
    EXPECT_EQ(asf_find_at(c.text, &st), c.offset) << c.text;
    EXPECT_EQ(st, c.status) << c.text;
  }
  int st = 9;
  EXPECT_EQ(asf_find_at(nullptr, &st), 0);
  EXPECT_EQ(st, 2);
}

// A text the locale cannot read gives the locale's error, not "no '@'".
TEST_F(DoubleByteClient, UnreadableTextGivesTheLocaleError) {
  int st = 0;
  EXPECT_EQ(asf_find_at("a\x81\x01@", &st), 0);
  EXPECT_NE(st, 0);
  EXPECT_NE(st, -1);
}

TEST(FindAt, LocaleStartUpFailureIsTheStatus) {
  ASSERT_EQ(locale_ensure_init(), 0);
  locale_seam_force_status(-1234);
  int st = 0;
  EXPECT_EQ(asf_find_at("db@server", &st), 0);
  EXPECT_EQ(st, -1234);
  locale_seam_force_status(0);
  EXPECT_EQ(asf_find_at("db@server", &st), 2);
  EXPECT_EQ(st, 0);
}

}  // namespace
