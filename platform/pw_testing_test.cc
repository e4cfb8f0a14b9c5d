// The test-support helpers: what they make lies under $TMPDIR and goes with
// them, and what they change comes back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/pw_testing.h"

namespace fs = std::filesystem;

TEST(PwTesting, TempDirLiesUnderTmpdirAndGoesWithEverythingInIt) {
  TempDir outer;
  std::string made;
  {
    // dir is declared after the guard and so goes first, while TMPDIR still names outer.
    EnvGuard tmp("TMPDIR", outer.root.c_str());
    TempDir dir;
    ASSERT_FALSE(dir.root.empty());
    EXPECT_EQ(fs::path(dir.root).parent_path(), fs::path(outer.root));
    EXPECT_EQ(dir.path("a/b"), dir.root + "/a/b");
    // The explicit length 3 keeps the zero byte in the string, which shows that writing and
    // reading do not stop at it.
    EXPECT_EQ(pwtest::read_file(dir.write("a/b", std::string("x\0y", 3))), std::string("x\0y", 3));
    made = dir.root;
  }
  EXPECT_FALSE(fs::exists(made));
  EXPECT_TRUE(fs::is_empty(outer.root));
}

TEST(PwTesting, CapturedFdTakesWhatIsWrittenAndLeavesNoFile) {
  TempDir outer;
  EnvGuard tmp("TMPDIR", outer.root.c_str());
  CapturedFd out(1);
  CapturedFd err(2);
  std::fputs("to out", stdout);
  std::fputs("to err", stderr);
  // Both captures are still active here: their files were unlinked as soon as they were made, so
  // the directory lists nothing.
  EXPECT_TRUE(fs::is_empty(outer.root));
  EXPECT_EQ(err.finish(), "to err");
  EXPECT_EQ(out.finish(), "to out");
  // A second finish answers the kept text without reading again.
  EXPECT_EQ(out.finish(), "to out");
}

TEST(PwTesting, EnvironmentGuardsPutEverythingBack) {
  setenv("QVT_KEPT", "old", 1);
  unsetenv("QVT_NEW");
  {
    EnvGuard kept("QVT_KEPT", nullptr);
    EnvGuard added("QVT_NEW", "v");
    EXPECT_EQ(std::getenv("QVT_KEPT"), nullptr);
    EXPECT_STREQ(std::getenv("QVT_NEW"), "v");
  }
  EXPECT_STREQ(std::getenv("QVT_KEPT"), "old");
  EXPECT_EQ(std::getenv("QVT_NEW"), nullptr);
  {
    SavedEnvironment saved({"QVT_KEPT"});
    EXPECT_EQ(std::getenv("QVT_KEPT"), nullptr);
    // This variable is not among the saved entries, so it has to vanish with the scope, while
    // QVT_KEPT returns although it was unset by name.
    setenv("QVT_NEW", "made", 1);
  }
  EXPECT_STREQ(std::getenv("QVT_KEPT"), "old");
  EXPECT_EQ(std::getenv("QVT_NEW"), nullptr);
  unsetenv("QVT_KEPT");
}
