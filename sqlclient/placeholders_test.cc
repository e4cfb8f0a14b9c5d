// Placeholder counting by characters of a double-byte client locale.
#include <gtest/gtest.h>

#include "locale/zm.h"
#include "sqlclient/sqlclient.h"
#include "values/values.h"

namespace {

// The double-byte test locale as the client locale. Its two-byte characters
// are 0x81 or 0x82 and a second byte of 0x21..0x7e, so a second byte can
// look like '?', a quote, a brace or a minus sign.
class DoubleByteClient : public ::testing::Test {
 protected:
  void SetUp() override {
    // Started first, so that no later start-up replaces the test's locale.
    ASSERT_EQ(locale_ensure_init(), 0);
    ASSERT_EQ(_zm_lc_load(&loc, "xx_XX.sjis", nullptr, CLIENT_TEST_LOCALE_DIR), 0);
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

struct count_case {
  const char* text;
  int count;
};

TEST_F(DoubleByteClient, TrailBytesAreNotMarks) {
  const count_case cases[] = {
      {"select * from t where a = \x81? and b = ?", 1},  // "\x81?" is one character
      {"select \x81' ?", 1},                             // no quote opens
      {"select '\x81'' ? ?", 2},                         // "\x81'" does not close
      {"select \x81\" ?", 1},
      {"select \x81{ ?", 1},     // no comment opens
      {"select {\x81}?} ?", 1},  // "\x81}" does not close
      {"select \x81--?", 1},     // "\x81-" then "-?": no comment
      {"select a -\x81-?", 1},
      {"select -- \x81?\n ?", 1},
      {"\x81?\x81?\x81?", 0},
      {"? \x82?", 1},
      {"?\x81", 1},      // a lead byte cut by the end stands alone
      {"\x81\x01?", 1},  // a lead byte without a trail byte stands alone
      {"'\x81' ?", 0},   // the quote stays open
  };
  for (const count_case& c : cases) EXPECT_EQ(sqli_count_placeholders(c.text), c.count) << c.text;
  const char* pieces[] = {"a = \x81? and ", "b = ?", nullptr};
  EXPECT_EQ(sqli_count_placeholders_all(pieces), 1);
}

// Texts of one-byte characters count as in a single-byte locale.
TEST_F(DoubleByteClient, SingleByteTextsCountAsBefore) {
  const count_case cases[] = {
      {"select * from t where a = ? and b = ?", 2},
      {"select '?' from t where a = ?", 1},
      {"select a -- what?\n from t where b = ?", 1},
      {"select '{' ? '}' from t", 0},
      {"select {a -- b\n ?} ?", 2},
      {"", 0},
  };
  for (const count_case& c : cases) EXPECT_EQ(sqli_count_placeholders(c.text), c.count) << c.text;
}

}  // namespace
