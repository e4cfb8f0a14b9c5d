// The layer's texts in the client locale: the '@' search by characters of a
// double-byte locale, and the current directory in the client's code set.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "locale/zm.h"
#include "netassoc/asf_driver.h"
#include "netassoc/osl.h"
#include "platform/pw_testing.h"
#include "values/double_byte_client_testing.h"
#include "values/values.h"
#include "values/values_testing.h"

namespace {

class DoubleByteClient : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(client.install(NET_TEST_LOCALE_DIR)); }
  void TearDown() override { client.remove(); }
  double_byte_client client;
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
  values_test_force_locale_status(-1234);
  int st = 0;
  EXPECT_EQ(asf_find_at("db@server", &st), 0);
  EXPECT_EQ(st, -1234);
  values_test_force_locale_status(0);
  EXPECT_EQ(asf_find_at("db@server", &st), 2);
  EXPECT_EQ(st, 0);
}

// A fresh directory as the current one, and the installed conversion objects
// between Latin-1 and UTF-8.
class ConvertedDirectory : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(locale_ensure_init(), 0);
    ASSERT_NE(::getcwd(old_dir, sizeof old_dir), nullptr);
    char real[4096];
    ASSERT_NE(::realpath(dir.root.c_str(), real), nullptr);
    root = real;
    ASSERT_EQ(::chdir(root.c_str()), 0);
    ASSERT_EQ(_zm_cv_load(&to_utf8, "en_us.utf8", "en_us.819", nullptr, nullptr), 1);
    ASSERT_EQ(_zm_cv_load(&to_latin1, "en_us.819", "en_us.utf8", nullptr, nullptr), 1);
    saved = conv_server_to_client;
  }
  void TearDown() override {
    conv_server_to_client = saved;
    EXPECT_EQ(::chdir(old_dir), 0);
    if (to_utf8) _zm_cv_unload(to_utf8);
    if (to_latin1) _zm_cv_unload(to_latin1);
  }
  // Makes a directory below the current one and enters it.
  static bool enter(const std::string& name) {
    return ::mkdir(name.c_str(), 0700) == 0 && ::chdir(name.c_str()) == 0;
  }
  char old_dir[4096] = {};
  TempDir dir;
  std::string root;  // the directory's real path
  zm_cv* to_utf8 = nullptr;
  zm_cv* to_latin1 = nullptr;
  zm_cv* saved = nullptr;
};

TEST_F(ConvertedDirectory, NameArrivesInTheClientCodeSet) {
  ASSERT_TRUE(enter("caf\xe9"));
  char cwd[OSL_CWD_LEN];
  conv_server_to_client = nullptr;
  ASSERT_EQ(osl_getcwd(cwd), 0);
  EXPECT_EQ(std::string(cwd), root + "/caf\xe9");
  conv_server_to_client = to_utf8;
  ASSERT_EQ(osl_getcwd(cwd), 0);
  EXPECT_EQ(std::string(cwd), root + "/caf\xc3\xa9");
}

TEST_F(ConvertedDirectory, NameThatDoesNotConvertFails) {
  ASSERT_TRUE(enter("x\xff"));
  char cwd[OSL_CWD_LEN];
  conv_server_to_client = to_latin1;
  EXPECT_EQ(osl_getcwd(cwd), -1);
  EXPECT_STREQ(cwd, "");
}

// Every Latin-1 letter doubles in UTF-8: a name of some 620 bytes no longer
// fits after the conversion.
TEST_F(ConvertedDirectory, ConvertedNameThatDoesNotFitFails) {
  const std::string part(200, '\xe9');
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(enter(part));
  char cwd[OSL_CWD_LEN];
  conv_server_to_client = nullptr;
  ASSERT_EQ(osl_getcwd(cwd), 0);
  EXPECT_EQ(std::string(cwd), root + "/" + part + "/" + part + "/" + part);
  conv_server_to_client = to_utf8;
  EXPECT_EQ(osl_getcwd(cwd), -1);
  EXPECT_STREQ(cwd, "");
}

}  // namespace
