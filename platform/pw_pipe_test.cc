/*
 * Checks which pipe directories pw_pipe_create accepts, by making a pipe in directories of varied
 * mode, kind and owner. The tests go through creates_pipe, which points the environment at a
 * directory, tries to create the pipe and removes it again on success. A refusal must also leave
 * no socket behind, which lstat confirms in the mode and link cases.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/platform.h"
#include "platform/pw_testing.h"

namespace {

// Creates the pipe "p" in the pipes directory dir; true when it listens.
bool creates_pipe(const std::string& dir) {
  EnvGuard env("QVPW_PIPEDIR", dir.c_str());
  pw_socket_t s = pw_pipe_create("p");
  if (s < 0) return false;
  pw_pipe_close(s);
  pw_pipe_remove("p");
  return true;
}

TEST(PwPipe, ExistingDirectoryMustKeepOthersFromReplacingTheSocket) {
  const struct {
    mode_t mode;
    bool accepted;
  } cases[] = {
      {0700, true}, {0755, true}, {01777, true}, {01770, true}, {0777, false}, {0770, false}, {0722, false},
  };
  for (const auto& c : cases) {
    TempDir tmp;
    std::string dir = tmp.path("pipes");
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    // The umask may cut the mode given to mkdir, so chmod sets the exact bits, the sticky one
    // included.
    ASSERT_EQ(chmod(dir.c_str(), c.mode), 0);
    EXPECT_EQ(creates_pipe(dir), c.accepted) << std::oct << c.mode;
    if (!c.accepted) {
      EXPECT_EQ(pw_last_error(), static_cast<uint32_t>(PW_ERROR_ACCESS_DENIED)) << std::oct << c.mode;
      struct stat st {};
      EXPECT_NE(lstat((dir + "/p").c_str(), &st), 0) << std::oct << c.mode;
    }
  }
}

TEST(PwPipe, SymbolicLinkInPlaceOfTheDirectoryIsRefused) {
  TempDir tmp;
  std::string real = tmp.path("real");
  ASSERT_EQ(mkdir(real.c_str(), 0700), 0);
  std::string link = tmp.path("pipes");
  ASSERT_EQ(symlink(real.c_str(), link.c_str()), 0);
  // The link's target would pass on its own, being private to this user. The refusal comes from
  // lstat, which looks at the link itself.
  EXPECT_FALSE(creates_pipe(link));
  struct stat st {};
  EXPECT_NE(lstat((real + "/p").c_str(), &st), 0);
}

TEST(PwPipe, MissingDirectoryIsMadeSharedAndSticky) {
  TempDir tmp;
  std::string dir = tmp.path("pipes");
  ASSERT_TRUE(creates_pipe(dir));
  struct stat st {};
  ASSERT_EQ(lstat(dir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 01777u);
}

TEST(PwPipe, DirectoryOfAnotherUserIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give the directory away";
  TempDir tmp;
  std::string dir = tmp.path("pipes");
  ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
  ASSERT_EQ(chown(dir.c_str(), 65534, 65534), 0);
  // Mode 0755 keeps others from writing, so the foreign owner is the sole reason for the refusal.
  EXPECT_FALSE(creates_pipe(dir));
  EXPECT_EQ(pw_last_error(), static_cast<uint32_t>(PW_ERROR_ACCESS_DENIED));
}

}  // namespace
