/*
 * Checks which paths the data-file search tries, in what order, and which error it leaves. The
 * fopen_recorder notes the host paths that reach the open hook, so a test can compare whole
 * sequences even when no file exists. ZM_PATH and QUORVANEDIR are set before a search, since they
 * decide which branch runs. The log test compares printed text instead and does so in a child
 * process.
 */
#include "locale/zm_testing.h"

using zmtest::env_guard;
using zmtest::fopen_recorder;
using zmtest::locale_test;
using zmtest::temp_tree;

using SearchTest = locale_test;

TEST_F(SearchTest, ZmPathIsExclusiveAndSkipsEmptyEntries) {
  temp_tree tree;
  const std::string a = tree.root() + "/a", b = tree.root() + "/b";
  env_guard path("ZM_PATH", (";;" + a + ";;;" + b + ";").c_str());
  env_guard qv("QUORVANEDIR", tree.root().c_str());
  tree.write("zms/lc11/en_us/0333.lco", "x");  // must not be found: ZM_PATH is exclusive
  fopen_recorder::install();
  int32_t error = 0;
  EXPECT_EQ(zm_open_data_file(&error, "en_us\\0333.lco", "lc", "11"), nullptr);
  EXPECT_EQ(error, 8);
  // The empty entries leave no trace: only a and b were tried, in list order, and the file under
  // QUORVANEDIR was not.
  EXPECT_EQ(fopen_recorder::paths,
            (std::vector<std::string>{a + "/en_us/0333.lco", b + "/en_us/0333.lco"}));

  tree.write("b/en_us/0333.lco", "x");
  fopen_recorder::paths.clear();
  error = 0;
  FILE* f = zm_open_data_file(&error, "en_us\\0333.lco", "lc", "11");
  ASSERT_NE(f, nullptr);
  fclose(f);
  EXPECT_EQ(error, 0);
  // a is tried again and fails before b opens, hence two paths.
  EXPECT_EQ(fopen_recorder::paths.size(), 2u);
}

TEST_F(SearchTest, InstallationTriesVersionedThenPlainKindDirectory) {
  temp_tree tree;
  // An empty ZM_PATH counts as unset, which opens the way to the QUORVANEDIR branch.
  env_guard path("ZM_PATH", "");
  env_guard qv("QUORVANEDIR", tree.root().c_str());
  fopen_recorder::install();
  EXPECT_EQ(zm_open_data_file(nullptr, "registry", "cm", "3"), nullptr);
  EXPECT_EQ(fopen_recorder::paths, (std::vector<std::string>{tree.root() + "/zms/cm3/registry",
                                                             tree.root() + "/zms/cm/registry"}));
  tree.write("zms/cm/registry", "plain");
  fopen_recorder::paths.clear();
  FILE* f = zm_open_data_file(nullptr, "registry", "cm", "3");
  ASSERT_NE(f, nullptr);
  // The first byte tells the files apart: p for the plain directory, v once the versioned one
  // exists and wins.
  EXPECT_EQ(fgetc(f), 'p');
  fclose(f);
  tree.write("zms/cm3/registry", "versioned");
  f = zm_open_data_file(nullptr, "registry", "cm", "3");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(fgetc(f), 'v');
  fclose(f);
}

TEST_F(SearchTest, WithoutQuorvanedirTheCompiledInBaseIsUsed) {
  env_guard path("ZM_PATH", nullptr);
  env_guard qv("QUORVANEDIR", nullptr);
  fopen_recorder::install();
  int32_t error = 0;
  EXPECT_EQ(zm_open_data_file(&error, "zz_zz\\ffff.lco", "lc", "11"), nullptr);
  EXPECT_EQ(error, 8);
  const std::string base = DALVQ_DEFAULT_QUORVANEDIR;
  EXPECT_EQ(fopen_recorder::paths, (std::vector<std::string>{base + "/zms/lc11/zz_zz/ffff.lco",
                                                             base + "/zms/lc/zz_zz/ffff.lco"}));
}

TEST_F(SearchTest, AbsoluteAndMarkedNamesAreOpenedOnlyAsGiven) {
  temp_tree tree;
  env_guard path("ZM_PATH", tree.root().c_str());
  fopen_recorder::install();
  struct Case {
    std::string name, opened;
  } cases[] = {
      {"/nonexistent/x.lco", "/nonexistent/x.lco"},
      {"\\nonexistent\\x.lco", "/nonexistent/x.lco"},
      {"c:/x.lco", "c:/x.lco"},
      {"Q:\\x.lco", "Q:/x.lco"},
      {"dir\xffx.lco", "dir/x.lco"},
      {tree.root() + "\xff" + "x.lco", tree.root() + "/x.lco"},
  };
  // One recorded path per name shows that ZM_PATH was not put in front, not even for the marked
  // name starting with dir, which has no leading slash or drive letter. Backslashes and the 0xff
  // mark come out as slashes.
  for (const Case& c : cases) {
    fopen_recorder::paths.clear();
    int32_t error = 0;
    EXPECT_EQ(zm_open_data_file(&error, c.name.c_str(), "lc", "11"), nullptr) << c.name;
    EXPECT_EQ(error, 8) << c.name;
    EXPECT_EQ(fopen_recorder::paths, std::vector<std::string>{c.opened}) << c.name;
  }
  tree.write("x.lco", "x");
  FILE* f = zm_open_data_file(nullptr, (tree.root() + "\xff" + "x.lco").c_str(), "lc", "11");
  ASSERT_NE(f, nullptr);
  fclose(f);
}

TEST_F(SearchTest, CrtVariantBypassesTheFopenHook) {
  temp_tree tree;
  env_guard path("ZM_PATH", tree.root().c_str());
  tree.write("registry", "x");
  fopen_recorder::install();
  FILE* f = zm_open_data_file_crt(nullptr, "registry", "cm", "3");
  ASSERT_NE(f, nullptr);
  fclose(f);
  // The open above succeeded, so an empty record means the hook was not used.
  EXPECT_TRUE(fopen_recorder::paths.empty());
}

TEST_F(SearchTest, AttemptsAreLoggedInOrder) {
  temp_tree tree;
  const std::string a = tree.root() + "/a";
  tree.write("b/n.lco", "x");
  // The block runs in a child process, so its environment changes and redirected stdout do not
  // reach other tests. The found file produces no closing line, whereas none.lco gets one with its
  // bare name after both attempts.
  EXPECT_EXIT(
      {
        zm_test_reset_log();
        setenv("ZMSDEBUG", "On", 1);
        unsetenv("ZMSLOG");
        setenv("ZM_PATH", (a + ";" + tree.root() + "/b").c_str(), 1);
        std::string out = tree.root() + "/out";
        if (!freopen(out.c_str(), "w", stdout)) _exit(3);
        FILE* f = zm_open_data_file(nullptr, "n.lco", "lc", "11");
        zm_open_data_file(nullptr, "none.lco", "lc", "11");
        fflush(stdout);
        std::ifstream in(out);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::string want = "ZMS: Could not open: " + a + "/n.lco\nZMS: Opened: " + tree.root() +
                           "/b/n.lco\nZMS: Could not open: " + a +
                           "/none.lco\nZMS: Could not open: " + tree.root() +
                           "/b/none.lco\nZMS: Could not open: none.lco\n";
        _exit(f != nullptr && text == want ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}
