// Placeholder counting by characters of a double-byte client locale.
#include <gtest/gtest.h>

#include "sqlclient/client_internal.h"
#include "sqlclient/sqlclient.h"
#include "values/double_byte_client_testing.h"

namespace {

class DoubleByteClient : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(client.install(CLIENT_TEST_LOCALE_DIR)); }
  void TearDown() override { client.remove(); }
  double_byte_client client;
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
